#pragma once
// What the NFC-e receipt reports add to the DANFE base: receipt flags, the
// change to print, the consumer's copy and the payment description.
#include "UFisDFeDANFeReport.h"

#include <QSet>

namespace velk {

struct TpagCollectionItem;

enum TpcnInformacoesDePagamento : std::uint8_t { icaTipo, icaBandeira, icaAutorizacao };
using TDescricaoPagamentos = QSet<TpcnInformacoesDePagamento>;

class TFisNFeDANFCEClass : public TFisDFeDANFeReport {
public:
    explicit TFisNFeDANFCEClass(QObject* AOwner = nullptr);
    ~TFisNFeDANFCEClass() override;

    QString NomeClasse() const override { return QStringLiteral("TFisNFeDANFCEClass"); }

    int LarguraBobina() const { return FLarguraBobina; }
    void SetLarguraBobina(int v) { FLarguraBobina = v; }
    bool ImprimeDescAcrescItem() const { return FImprimeDescAcrescItem; }
    void SetImprimeDescAcrescItem(bool v) { FImprimeDescAcrescItem = v; }
    bool ImprimeItens() const { return FImprimeItens; }
    void SetImprimeItens(bool v) { FImprimeItens = v; }
    bool ImprimeQRCodeLateral() const { return FImprimeQRCodeLateral; }
    void SetImprimeQRCodeLateral(bool v) { FImprimeQRCodeLateral = v; }
    bool ImprimeLogoLateral() const { return FImprimeLogoLateral; }
    void SetImprimeLogoLateral(bool v) { FImprimeLogoLateral = v; }
    int EspacoFinal() const { return FEspacoFinal; }
    void SetEspacoFinal(int v) { FEspacoFinal = v; }
    const TDescricaoPagamentos& DescricaoPagamentos() const { return FDescricaoPagamentos; }
    void SetDescricaoPagamentos(const TDescricaoPagamentos& v) { FDescricaoPagamentos = v; }
    // The two are exclusive: turning one on turns the other off.
    bool ImprimeEmUmaLinha() const { return FImprimeEmUmaLinha; }
    void SetImprimeEmUmaLinha(bool v);
    bool ImprimeEmDuasLinhas() const { return FImprimeEmDuasLinhas; }
    void SetImprimeEmDuasLinhas(bool v);
    bool FormularioContinuo() const { return FFormularioContinuo; }
    void SetFormularioContinuo(bool v) { FFormularioContinuo = v; }
    bool FormatarNumeroDocumento() const { return FFormatarNumeroDocumento; }
    void SetFormatarNumeroDocumento(bool v) { FFormatarNumeroDocumento = v; }

    // Change to print when the document carries none.
    Currency vTroco;
    // The consumer's copy.
    bool ViaConsumidor = false;

    // Payment form, card brand and authorisation, as DescricaoPagamentos asks.
    virtual QString ManterDescricaoPagamentos(const TpagCollectionItem& aPagto) const;

private:
    int FLarguraBobina = 302;
    bool FImprimeDescAcrescItem = true;
    bool FImprimeItens = true;
    bool FImprimeQRCodeLateral = false;
    bool FImprimeLogoLateral = false;
    int FEspacoFinal = 38;
    TDescricaoPagamentos FDescricaoPagamentos{icaTipo, icaBandeira};
    bool FImprimeEmUmaLinha = false;
    bool FImprimeEmDuasLinhas = false;
    bool FFormularioContinuo = false;
    bool FFormatarNumeroDocumento = true;
};

} // namespace velk
