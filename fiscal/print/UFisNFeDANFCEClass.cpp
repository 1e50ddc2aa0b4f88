/*
 * Keeps the two line-layout flags exclusive and builds the text that describes a payment. The text
 * joins the parts chosen in FDescricaoPagamentos in a fixed order: form, brand, authorisation.
 */
#include "UFisNFeDANFCEClass.h"

#include "UFisConversaoProduto.h"
#include "UFisNFe.h"

namespace velk {

TFisNFeDANFCEClass::TFisNFeDANFCEClass(QObject* AOwner) : TFisDFeDANFeReport(AOwner) {}

TFisNFeDANFCEClass::~TFisNFeDANFCEClass() = default;

void TFisNFeDANFCEClass::SetImprimeEmUmaLinha(bool v) {
    FImprimeEmUmaLinha = v;
    if (v)
        FImprimeEmDuasLinhas = false;
}

void TFisNFeDANFCEClass::SetImprimeEmDuasLinhas(bool v) {
    FImprimeEmDuasLinhas = v;
    if (v)
        FImprimeEmUmaLinha = false;
}

QString TFisNFeDANFCEClass::ManterDescricaoPagamentos(const TpagCollectionItem& aPagto) const {
    // Taken outside the try, so the handler still has the payment form to return if a later lookup
    // throws.
    const QString forma = FormaPagamentoParaDescricao(aPagto.tPag, aPagto.xPag);
    try {
        // A brand not given becomes empty text, but its space is still added: with the default set
        // the form is then followed by two spaces.
        const QString bandeira = aPagto.tBand == static_cast<TpcnBandeiraCartao>(ValorNaoInformado)
                                     ? QString()
                                     : BandeiraCartaoParaDescricao(aPagto.tBand);
        const QString autorizacao =
            aPagto.cAut.isEmpty() ? QString() : QStringLiteral("- Aut: ") + aPagto.cAut;
        QString r;
        if (FDescricaoPagamentos.contains(icaTipo))
            r += forma + u' ';
        if (FDescricaoPagamentos.contains(icaBandeira))
            r += bandeira + u' ';
        if (FDescricaoPagamentos.contains(icaAutorizacao))
            r += autorizacao;
        return r;
    } catch (const std::exception&) {
        return forma + u' ';
    }
}

} // namespace velk
