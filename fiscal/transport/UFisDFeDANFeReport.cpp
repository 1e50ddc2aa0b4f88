#include "UFisDFeDANFeReport.h"

#include "UFisDFeException.h"
#include "UFisNFeComponente.h"

namespace velk {

TFisDFeDANFeReport::TFisDFeDANFeReport(QObject* AOwner) : QObject(AOwner) {}

// The component watches the report: its link clears itself.
TFisDFeDANFeReport::~TFisDFeDANFeReport() = default;

TFisNFe* TFisDFeDANFeReport::FisNFe() const {
    return FFisNFe.data();
}

void TFisDFeDANFeReport::LigarComponente(TFisNFe* AValue) {
    FFisNFe = AValue;
}

void TFisDFeDANFeReport::SetFisNFe(QObject* AValue) {
    if (AValue == FFisNFe.data())
        return;
    auto* nfe = dynamic_cast<TFisNFe*>(AValue);
    if (AValue && !nfe)
        throw EFisDFeException(QStringLiteral("FisDANFE.NFE deve ser do tipo TFisNFe"));
    TFisNFe* anterior = FFisNFe.data();
    FFisNFe = nfe;
    if (anterior && anterior->DANFE() == this)
        anterior->SetDANFE(nullptr);
    if (nfe && nfe->DANFE() != this)
        nfe->SetDANFE(this);
}

} // namespace velk
