#pragma once
// The receipt report linked to a fiscal component: the component prints and
// writes PDFs through it, and the report reads the component's QR code,
// consultation address and contingency key back. Reports derive from it.
// It also holds the text rules that turn item and additional-information data
// into printable text, and the item value calculations.
#include "UCurrency.h"
#include "UFisConversaoGeral.h"
#include "UFisConversaoImpostos.h"
#include "UFisDFeReport.h"
#include "UFisNFeConversao.h"

#include <QPointer>
#include <QString>

class QIODevice;

namespace velk {

class TFisNFe;
class TNFe;

enum TpcnTributos : std::uint8_t { trbNenhum, trbNormal, trbSeparadamente };
enum TinfAdcProd : std::uint8_t { infNenhum, infDescricao, infSeparadamente };

class TFisDFeDANFeReport : public TFisDFeReport {
public:
    explicit TFisDFeDANFeReport(QObject* AOwner = nullptr);
    ~TFisDFeDANFeReport() override;
    TFisDFeDANFeReport(const TFisDFeDANFeReport&) = delete;
    TFisDFeDANFeReport& operator=(const TFisDFeDANFeReport&) = delete;

    QString NomeClasse() const override { return QStringLiteral("TFisDFeDANFeReport"); }

    TFisNFe* FisNFe() const;
    // Only a TFisNFe is accepted ("FisDANFE.NFE deve ser do tipo TFisNFe");
    // the link is made on both sides.
    void SetFisNFe(QObject* AValue);

    // Copied into Ide.tpImp of every new note.
    TFisTipoImpressao TipoDANFE() const { return FTipoDANFE; }
    virtual void SetTipoDANFE(TFisTipoImpressao valor) { FTipoDANFE = valor; }

    bool QuebraLinhaEmDetalhamentos() const { return FQuebraLinhaEmDetalhamentos; }
    void SetQuebraLinhaEmDetalhamentos(bool v) { FQuebraLinhaEmDetalhamentos = v; }
    bool ImprimeTotalLiquido() const { return FImprimeTotalLiquido; }
    void SetImprimeTotalLiquido(bool v) { FImprimeTotalLiquido = v; }
    TpcnTributos ImprimeTributos() const { return FImprimeTributos; }
    void SetImprimeTributos(TpcnTributos v) { FImprimeTributos = v; }
    bool ExibeICMSDesoneradoComoDesconto() const { return FExibeICMSDesoneradoComoDesconto; }
    void SetExibeICMSDesoneradoComoDesconto(bool v) { FExibeICMSDesoneradoComoDesconto = v; }
    bool ExibeTotalTributosItem() const { return FExibeTotalTributosItem; }
    void SetExibeTotalTributosItem(bool v) { FExibeTotalTributosItem = v; }
    TinfAdcProd ExibeInforAdicProduto() const { return FExibeInforAdicProduto; }
    void SetExibeInforAdicProduto(TinfAdcProd v) { FExibeInforAdicProduto = v; }
    bool ImprimeCodigoEan() const { return FImprimeCodigoEan; }
    void SetImprimeCodigoEan(bool v) { FImprimeCodigoEan = v; }
    bool ImprimeInfContr() const { return FImprimeInfContr; }
    void SetImprimeInfContr(bool v) { FImprimeInfContr = v; }
    bool ImprimeNomeFantasia() const { return FImprimeNomeFantasia; }
    void SetImprimeNomeFantasia(bool v) { FImprimeNomeFantasia = v; }
    bool ImprimeXPedNItemPed() const { return FImprimeXPedNItemPed; }
    void SetImprimeXPedNItemPed(bool v) { FImprimeXPedNItemPed = v; }

    // An authorisation protocol to print instead of the document's own.
    QString Protocolo;
    // Print as cancelled.
    bool Cancelada = false;
    Currency vTribFed, vTribEst, vTribMun;
    QString FonteTributos, ChaveTributos;

    // "|", or the line-break setting of the linked component.
    QString CaractereQuebraDeLinha() const;
    // "" for an empty text, else " CNPJ: " (14 characters) or " CPF: " and the
    // formatted number.
    QString TrataDocumento(const QString& sCNPJCPF) const;

    // Each prints the given document, or every document of the component when
    // none is given. Here they raise "<name> não implementado em: <class>".
    virtual void ImprimirDANFE(const TNFe* NFe = nullptr);
    // Sets Cancelada, prints, and clears it again whatever happens.
    virtual void ImprimirDANFECancelado(const TNFe* NFe = nullptr);
    virtual void ImprimirDANFEResumido(const TNFe* NFe = nullptr);
    virtual void ImprimirDANFEPDF(const TNFe* NFe = nullptr);
    virtual void ImprimirDANFEPDF(QIODevice& AStream, const TNFe* NFe = nullptr);
    virtual void ImprimirDANFEResumidoPDF(const TNFe* NFe = nullptr);
    virtual void ImprimirDANFEResumidoPDF(QIODevice& AStream, const TNFe* NFe = nullptr);
    virtual void ImprimirEVENTO(const TNFe* NFe = nullptr);
    virtual void ImprimirEVENTOPDF(const TNFe* NFe = nullptr);
    virtual void ImprimirEVENTOPDF(QIODevice& AStream, const TNFe* NFe = nullptr);
    virtual void ImprimirINUTILIZACAO(const TNFe* NFe = nullptr);
    virtual void ImprimirINUTILIZACAOPDF(const TNFe* NFe = nullptr);
    virtual void ImprimirINUTILIZACAOPDF(QIODevice& AStream, const TNFe* NFe = nullptr);
    virtual void ImprimirCupomVerde(const QString& QRCode, const QString& MsgRodape);

    // ---- text rules
    virtual QString SeparadorDetalhamentos() const;
    virtual QString ManterCodigo(const QString& scEAN, const QString& scProd) const;
    virtual QString ManterNomeImpresso(const QString& sXNome, const QString& sXFant) const;
    virtual QString ManterUnidades(const QString& sUCom, const QString& sUTrib) const;
    virtual QString ManterQuantidades(double dQCom, double dQTrib) const;
    virtual QString ManterValoresUnitarios(double dVCom, double dVTrib) const;
    virtual QString ManterInfAdFisco(const TNFe& ANFe) const;
    virtual QString ManterinfAdProd(const TNFe& ANFe, int inItem) const;
    virtual QString ManterXPedNItemPed(const TNFe& ANFe, int inItem) const;
    virtual QString ManterInfCompl(const TNFe& ANFe) const;
    virtual QString ManterInfContr(const TNFe& ANFe) const;
    virtual QString ManterObsFisco(const TNFe& ANFe) const;
    virtual QString ManterProcreferenciado(const TNFe& ANFe) const;
    virtual QString ManterVprod(Currency dVDesc, Currency dVProd) const;
    virtual QString ManterCst(TpcnCRT dCRT, TCSOSNIcms dCSOSN, TCSTIcms dCST) const;
    virtual QString ManterdvTotTrib(Currency dvTotTrib) const;
    QString ManterXProd(const TNFe& ANFe, int inItem) const;

    // ---- item and total values (indexes from 0)
    Currency CalcularValorLiquidoItem(const TNFe& ANFe, int inItem) const;
    Currency CalcularValorDescontoItem(const TNFe& ANFe, int inItem) const;
    Currency CalcularValorDescontoTotal(const TNFe& ANFe) const;

    // The linked component's folder rule for the note being printed.
    QString AplicarSubpastaPDF(const QString& APath) override;

protected:
    [[noreturn]] void NaoImplementado(const char* operacao) const;

private:
    friend class TFisNFe;
    // The component's side of the link, set by TFisNFe::SetDANFE.
    void LigarComponente(TFisNFe* AValue);

    QPointer<TFisNFe> FFisNFe;
    TFisTipoImpressao FTipoDANFE = tiRetrato;
    bool FQuebraLinhaEmDetalhamentos = true;
    bool FImprimeTotalLiquido = false;
    TpcnTributos FImprimeTributos = trbNormal;
    bool FExibeICMSDesoneradoComoDesconto = false;
    bool FExibeTotalTributosItem = false;
    TinfAdcProd FExibeInforAdicProduto = infDescricao;
    bool FImprimeCodigoEan = false;
    bool FImprimeInfContr = true;
    bool FImprimeNomeFantasia = false;
    bool FImprimeXPedNItemPed = false;
};

} // namespace velk
