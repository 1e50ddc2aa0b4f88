#pragma once
// The receipt report linked to a fiscal component: the component prints and
// writes PDFs through it, and the report reads the component's QR code,
// consultation address and contingency key back. Reports derive from it.
#include "UFisConversaoGeral.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;

namespace velk {

class TFisNFe;
class TNFe;

class TFisDFeDANFeReport : public QObject {
public:
    explicit TFisDFeDANFeReport(QObject* AOwner = nullptr);
    ~TFisDFeDANFeReport() override;
    TFisDFeDANFeReport(const TFisDFeDANFeReport&) = delete;
    TFisDFeDANFeReport& operator=(const TFisDFeDANFeReport&) = delete;

    TFisNFe* FisNFe() const;
    // Only a TFisNFe is accepted ("FisDANFE.NFE deve ser do tipo TFisNFe");
    // the link is made on both sides.
    void SetFisNFe(QObject* AValue);

    // Copied into Ide.tpImp of every new note.
    TFisTipoImpressao TipoDANFE() const { return FTipoDANFE; }
    void SetTipoDANFE(TFisTipoImpressao valor) { FTipoDANFE = valor; }
    // The one note of the list a print is limited to (-1: all).
    int IndexImpressaoIndividual() const { return FIndexImpressaoIndividual; }
    void SetIndexImpressaoIndividual(int valor) { FIndexImpressaoIndividual = valor; }
    // The last PDF file written.
    const QString& ArquivoPDF() const { return FArquivoPDF; }

    // Each prints the given document, or every document of the component when
    // none is given.
    virtual void ImprimirDANFE(const TNFe* NFe = nullptr) = 0;
    virtual void ImprimirDANFECancelado(const TNFe* NFe = nullptr) = 0;
    virtual void ImprimirDANFEResumido(const TNFe* NFe = nullptr) = 0;
    virtual void ImprimirDANFEPDF(const TNFe* NFe = nullptr) = 0;
    virtual void ImprimirDANFEPDF(QIODevice& AStream, const TNFe* NFe = nullptr) = 0;
    virtual void ImprimirDANFEResumidoPDF(const TNFe* NFe = nullptr) = 0;
    virtual void ImprimirDANFEResumidoPDF(QIODevice& AStream, const TNFe* NFe = nullptr) = 0;
    virtual void ImprimirEVENTO(const TNFe* NFe = nullptr) = 0;
    virtual void ImprimirEVENTOPDF(const TNFe* NFe = nullptr) = 0;
    virtual void ImprimirINUTILIZACAO(const TNFe* NFe = nullptr) = 0;
    virtual void ImprimirINUTILIZACAOPDF(const TNFe* NFe = nullptr) = 0;

protected:
    void SetArquivoPDF(const QString& valor) { FArquivoPDF = valor; }

private:
    friend class TFisNFe;
    // The component's side of the link, set by TFisNFe::SetDANFE.
    void LigarComponente(TFisNFe* AValue);

    QPointer<TFisNFe> FFisNFe;
    TFisTipoImpressao FTipoDANFE = tiRetrato;
    int FIndexImpressaoIndividual = -1;
    QString FArquivoPDF;
};

} // namespace velk
