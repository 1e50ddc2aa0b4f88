/*
 * Base of the receipt reports: it keeps the link to the fiscal component, offers print operations
 * that raise until a derived report overrides them, and turns note data into printable text and
 * values. The text and value rules take the note as a parameter and depend on the options set in
 * the report; some also use the line-break character, which comes from the linked component. A
 * product's full description is put together by ManterXProd from the name, the additional
 * information and the order reference. Item indexes start at 0, but the index of the note being
 * printed starts at 1.
 */
#include "UFisDFeDANFeReport.h"

#include "UFisCampo.h"
#include "UFisConversaoImpostos.h"
#include "UFisDFeException.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"
#include "URelogio.h"

#include <QRegularExpression>

namespace velk {

namespace {

const QString kCRLF = QStringLiteral("\r\n");

QString TextoMoeda(Currency valor) {
    return valor.ParaTextoBr(2);
}

// Callers test this before Items, so an index outside the list gives a zero value or an empty
// text.
bool DentroDosItens(const TNFe& ANFe, int inItem) {
    return inItem >= 0 && inItem < ANFe.Det.Count();
}

// "xCampo: xTexto" of each observation, separated by the line-break
// character, with the line-break character and one space after the last.
template <typename Lista> QString Observacoes(const Lista& lista, const QString& quebra) {
    // Without this an empty list would still give a lone line break and a space.
    if (lista.Count() == 0)
        return {};
    QString r;
    for (int i = 0; i < lista.Count(); ++i) {
        if (i > 0)
            r += quebra;
        r += lista.Items(i).xCampo + QStringLiteral(": ") + lista.Items(i).xTexto;
    }
    // With "|" as the break, the observations A: 1 and B: 2 give "A: 1|B: 2| ".
    return r + quebra + u' ';
}

} // namespace

TFisDFeDANFeReport::TFisDFeDANFeReport(QObject* AOwner) : TFisDFeReport(AOwner) {}

// The component watches the report: its link clears itself.
TFisDFeDANFeReport::~TFisDFeDANFeReport() = default;

TFisNFe* TFisDFeDANFeReport::FisNFe() const {
    return FFisNFe.data();
}

// Sets this side only and does not call the component back, so SetDANFE can use it without
// starting another round of linking.
void TFisDFeDANFeReport::LigarComponente(TFisNFe* AValue) {
    FFisNFe = AValue;
}

void TFisDFeDANFeReport::SetFisNFe(QObject* AValue) {
    if (AValue == FFisNFe.data())
        return;
    // Casting null gives null, so passing nullptr unlinks the report, while an object of another
    // type is refused before anything has changed.
    auto* nfe = dynamic_cast<TFisNFe*>(AValue);
    if (AValue && !nfe)
        throw EFisNFeException(QStringLiteral("FisDANFE.NFE deve ser do tipo TFisNFe"));
    TFisNFe* anterior = FFisNFe.data();
    // The field is set before either component is called, so a nested call with the same component
    // ends at the first test. The former component is then released only if it still points to
    // this report, and the new one is told only if it does not yet do so.
    FFisNFe = nfe;
    if (anterior && anterior->DANFE() == this)
        anterior->SetDANFE(nullptr);
    if (nfe && nfe->DANFE() != this)
        nfe->SetDANFE(this);
}

QString TFisDFeDANFeReport::CaractereQuebraDeLinha() const {
    // The QPointer becomes null when the component is destroyed, and the report then goes back to
    // "|".
    if (const TFisNFe* nfe = FFisNFe.data())
        return nfe->Configuracoes().WebServices().QuebradeLinha();
    return QStringLiteral("|");
}

QString TFisDFeDANFeReport::TrataDocumento(const QString& sCNPJCPF) const {
    if (sCNPJCPF.isEmpty())
        return {};
    // The length is counted on the text as given, so bare characters are expected: a CNPJ with its
    // punctuation has 18 and would be labelled CPF.
    return (sCNPJCPF.size() == 14 ? QStringLiteral(" CNPJ: ") : QStringLiteral(" CPF: ")) +
           FormatarCNPJouCPF(sCNPJCPF);
}

// ---- print operations -------------------------------------------------------------

void TFisDFeDANFeReport::NaoImplementado(const char* operacao) const {
    // NomeClasse is virtual, so the message names the derived report that lacks the operation.
    throw EFisNFeException(QString::fromLatin1(operacao) +
                           QStringLiteral(" não implementado em: ") + NomeClasse());
}

void TFisDFeDANFeReport::ImprimirDANFE(const TNFe*) {
    NaoImplementado("ImprimirDANFE");
}

void TFisDFeDANFeReport::ImprimirDANFECancelado(const TNFe* NFe) {
    // The flag has to be set before the virtual ImprimirDANFE runs, because that call has no
    // parameter for it. Afterwards it becomes false on both paths, even if the caller had set it
    // to true beforehand.
    Cancelada = true;
    try {
        ImprimirDANFE(NFe);
    } catch (...) {
        Cancelada = false;
        throw;
    }
    Cancelada = false;
}

void TFisDFeDANFeReport::ImprimirDANFEResumido(const TNFe*) {
    NaoImplementado("ImprimirDANFEResumido");
}

void TFisDFeDANFeReport::ImprimirDANFEPDF(const TNFe*) {
    NaoImplementado("ImprimirDANFEPDF");
}

void TFisDFeDANFeReport::ImprimirDANFEPDF(QIODevice&, const TNFe*) {
    NaoImplementado("ImprimirDANFEPDF");
}

void TFisDFeDANFeReport::ImprimirDANFEResumidoPDF(const TNFe*) {
    NaoImplementado("ImprimirDANFEResumidoPDF");
}

void TFisDFeDANFeReport::ImprimirDANFEResumidoPDF(QIODevice&, const TNFe*) {
    NaoImplementado("ImprimirDANFEResumidoPDF");
}

void TFisDFeDANFeReport::ImprimirEVENTO(const TNFe*) {
    NaoImplementado("ImprimirEVENTO");
}

void TFisDFeDANFeReport::ImprimirEVENTOPDF(const TNFe*) {
    NaoImplementado("ImprimirEVENTOPDF");
}

void TFisDFeDANFeReport::ImprimirEVENTOPDF(QIODevice&, const TNFe*) {
    NaoImplementado("ImprimirEVENTOPDF");
}

void TFisDFeDANFeReport::ImprimirINUTILIZACAO(const TNFe*) {
    NaoImplementado("ImprimirINUTILIZACAO");
}

void TFisDFeDANFeReport::ImprimirINUTILIZACAOPDF(const TNFe*) {
    NaoImplementado("ImprimirINUTILIZACAOPDF");
}

void TFisDFeDANFeReport::ImprimirINUTILIZACAOPDF(QIODevice&, const TNFe*) {
    NaoImplementado("ImprimirINUTILIZACAOPDF");
}

void TFisDFeDANFeReport::ImprimirCupomVerde(const QString&, const QString&) {
    NaoImplementado("ImprimirCupomVerde");
}

// ---- PDF folder -------------------------------------------------------------------

QString TFisDFeDANFeReport::AplicarSubpastaPDF(const QString& APath) {
    TFisNFe* nfe = FFisNFe.data();
    if (!nfe || nfe->NotasFiscais().Count() < 1)
        return APath;
    // The index counts from 1, and a value below that is corrected in the field itself. The upper
    // limit applies only to this call: with 3 notes, an index of 5 gives min(5, 3) - 1 = 2, the
    // last note.
    if (FIndexImpressaoIndividual < 1)
        FIndexImpressaoIndividual = 1;
    const int indice = qMin(FIndexImpressaoIndividual, nfe->NotasFiscais().Count()) - 1;
    const TNFe& nota = nfe->NotasFiscais().Items(indice).NFe();
    TArquivosConfNFe& arquivos = nfe->Configuracoes().Arquivos();
    // The dated part of the path follows either the note's issue date or the current time,
    // depending on the setting.
    const QDateTime data = arquivos.EmissaoPathNFe() ? DiasParaDataHora(nota.Ide.dEmi) : Agora();
    const QString modelo = nota.Ide.modelo == 65 ? QStringLiteral("NFCe") : QStringLiteral("NFe");
    // The setting empties only the literal; the model name is still passed as the last argument.
    const QString literal = arquivos.AdicionarLiteral() ? modelo : QString();
    return arquivos.GetPath(APath, literal, nota.Emit.CNPJCPF, nota.Emit.IE, data, modelo);
}

// ---- item and total values -------------------------------------------------------

Currency TFisDFeDANFeReport::CalcularValorLiquidoItem(const TNFe& ANFe, int inItem) const {
    if (!DentroDosItens(ANFe, inItem))
        return {};
    const TDetCollectionItem& det = ANFe.Det.Items(inItem);
    // With vProd 100, vDesc 10, vOutro 2, vFrete 3 and vSeg 1 the result is 96. If vICMSDeson is 5
    // and shown as a discount, it is 91.
    Currency r = det.Prod.vProd - det.Prod.vDesc;
    if (FExibeICMSDesoneradoComoDesconto)
        r -= det.Imposto.ICMS.vICMSDeson;
    return r + det.Prod.vOutro + det.Prod.vFrete + det.Prod.vSeg;
}

Currency TFisDFeDANFeReport::CalcularValorDescontoItem(const TNFe& ANFe, int inItem) const {
    if (!DentroDosItens(ANFe, inItem))
        return {};
    const TDetCollectionItem& det = ANFe.Det.Items(inItem);
    // Uses the same option as the net value, so the relieved ICMS that is subtracted there appears
    // here as discount: 10 + 5 = 15.
    Currency r = det.Prod.vDesc;
    if (FExibeICMSDesoneradoComoDesconto)
        r += det.Imposto.ICMS.vICMSDeson;
    return r;
}

Currency TFisDFeDANFeReport::CalcularValorDescontoTotal(const TNFe& ANFe) const {
    // Taken from the note's own totals, not added up from the items.
    Currency r = ANFe.Total.ICMSTot.vDesc;
    if (FExibeICMSDesoneradoComoDesconto)
        r += ANFe.Total.ICMSTot.vICMSDeson;
    return r;
}

// ---- text rules -------------------------------------------------------------------

QString TFisDFeDANFeReport::SeparadorDetalhamentos() const {
    return FQuebraLinhaEmDetalhamentos ? kCRLF : QStringLiteral(" - ");
}

QString TFisDFeDANFeReport::ManterCodigo(const QString& scEAN, const QString& scProd) const {
    const QString ean = scEAN.trimmed();
    // "SEM GTIN" is the text a note carries for a product without a barcode, so the shop's own
    // code is printed instead. The comparison is case-sensitive.
    if (FImprimeCodigoEan && !ean.isEmpty() && ean != QStringLiteral("SEM GTIN"))
        return ean;
    return scProd.trimmed();
}

QString TFisDFeDANFeReport::ManterNomeImpresso(const QString& sXNome, const QString& sXFant) const {
    return FImprimeNomeFantasia && !sXFant.isEmpty() ? sXFant : sXNome;
}

QString TFisDFeDANFeReport::ManterUnidades(const QString& sUCom, const QString& sUTrib) const {
    QString r = sUCom.trimmed();
    // The taxable unit goes on a second line: "CX" and "UN" give "CX", CR LF, "UN". Quantities and
    // unit values are stacked in the same way, so the three columns line up when each has its
    // second value.
    if (!sUTrib.trimmed().isEmpty())
        r += kCRLF + sUTrib.trimmed();
    return r;
}

QString TFisDFeDANFeReport::ManterQuantidades(double dQCom, double dQTrib) const {
    QString r = FormatarQuantidade(dQCom, true);
    // Zero or a negative number means no second line, as in ManterValoresUnitarios.
    if (dQTrib > 0)
        r += kCRLF + FormatarQuantidade(dQTrib, true);
    return r;
}

QString TFisDFeDANFeReport::ManterValoresUnitarios(double dVCom, double dVTrib) const {
    QString r = FormatarValorUnitario(dVCom);
    if (dVTrib > 0)
        r += kCRLF + FormatarValorUnitario(dVTrib);
    return r;
}

QString TFisDFeDANFeReport::ManterVprod(Currency dVDesc, Currency dVProd) const {
    // The discount is the first parameter. With 5 and 50 the net option prints 45; freight,
    // insurance and other charges are left out, unlike in CalcularValorLiquidoItem.
    return TextoMoeda(FImprimeTotalLiquido ? dVProd - dVDesc : dVProd);
}

QString TFisDFeDANFeReport::ManterdvTotTrib(Currency dvTotTrib) const {
    // With the option off the result is a formatted zero, not an empty text.
    return TextoMoeda(FExibeTotalTributosItem ? dvTotTrib : Currency());
}

QString TFisDFeDANFeReport::ManterCst(TpcnCRT dCRT, TCSOSNIcms dCSOSN, TCSTIcms dCST) const {
    // Simples Nacional and MEI issuers normally show a CSOSN. The single-phase codes 02, 15, 53
    // and 61 are the exception: a crtMEI item with cst61 prints its CST.
    const bool simples = dCRT == crtSimplesNacional || dCRT == crtMEI;
    const bool cstMonofasico = dCST == cst02 || dCST == cst15 || dCST == cst53 || dCST == cst61;
    return simples && !cstMonofasico ? CSOSNIcmsParaTexto(dCSOSN) : CSTIcmsParaTexto(dCST);
}

QString TFisDFeDANFeReport::ManterinfAdProd(const TNFe& ANFe, int inItem) const {
    if (FExibeInforAdicProduto != infDescricao || !DentroDosItens(ANFe, inItem))
        return {};
    QString r = ANFe.Det.Items(inItem).infAdProd.trimmed();
    const QString quebra = CaractereQuebraDeLinha();
    // QString::replace matches an empty search text at every position, which would put a separator
    // between all the characters.
    if (!quebra.isEmpty())
        r.replace(quebra, SeparadorDetalhamentos(), Qt::CaseInsensitive);
    // The separator in front lets the text follow the product name directly. With "|" as the break
    // and " - " as the separator, "Azul|Grande" becomes " - Azul - Grande".
    if (!r.isEmpty())
        r.prepend(SeparadorDetalhamentos());
    return r;
}

QString TFisDFeDANFeReport::ManterXPedNItemPed(const TNFe& ANFe, int inItem) const {
    if (!FImprimeXPedNItemPed || !DentroDosItens(ANFe, inItem))
        return {};
    const TProd& prod = ANFe.Det.Items(inItem).Prod;
    if (prod.xPed.isEmpty() && prod.nItemPed.isEmpty())
        return {};
    QString r =
        QStringLiteral(";N.Pedido = ") + prod.xPed + QStringLiteral("  N.Item = ") + prod.nItemPed;
    // The leading semicolon stands for the separator, so order 12, item 3 gives " - N.Pedido = 12
    // N.Item = 3" when details stay on one line. The replacement covers the whole text, including
    // a semicolon inside xPed or nItemPed.
    return r.replace(u';', SeparadorDetalhamentos());
}

QString TFisDFeDANFeReport::ManterXProd(const TNFe& ANFe, int inItem) const {
    if (!DentroDosItens(ANFe, inItem))
        return {};
    // Both added parts are either empty or begin with their own separator, so nothing is needed
    // between them.
    return ANFe.Det.Items(inItem).Prod.xProd + ManterinfAdProd(ANFe, inItem) +
           ManterXPedNItemPed(ANFe, inItem);
}

QString TFisDFeDANFeReport::ManterInfAdFisco(const TNFe& ANFe) const {
    QString r = ANFe.InfAdic.infAdFisco;
    // One CR LF at the end is removed first, so that the break added below follows the text
    // itself.
    if (r.endsWith(kCRLF))
        r.chop(2);
    const TInfAdic& adic = ANFe.InfAdic;
    const bool maisInformacoes = !adic.infCpl.isEmpty() || adic.obsFisco.Count() > 0 ||
                                 adic.procRef.Count() > 0 || adic.obsCont.Count() > 0;
    const QString quebra = CaractereQuebraDeLinha();
    // The break is added only when there is text here and something else to print after it, and it
    // is not doubled: "Texto" with a filled infCpl becomes "Texto|", and "Texto|" stays as it is.
    if (!r.isEmpty() && maisInformacoes && !r.endsWith(quebra))
        r += quebra;
    return r;
}

QString TFisDFeDANFeReport::ManterObsFisco(const TNFe& ANFe) const {
    return Observacoes(ANFe.InfAdic.obsFisco, CaractereQuebraDeLinha());
}

QString TFisDFeDANFeReport::ManterInfContr(const TNFe& ANFe) const {
    // This option affects only the issuer's observations; ManterObsFisco has no such switch.
    if (!FImprimeInfContr)
        return {};
    return Observacoes(ANFe.InfAdic.obsCont, CaractereQuebraDeLinha());
}

QString TFisDFeDANFeReport::ManterProcreferenciado(const TNFe& ANFe) const {
    const TprocRefCollection& lista = ANFe.InfAdic.procRef;
    if (lista.Count() == 0)
        return {};
    const QString quebra = CaractereQuebraDeLinha();
    QString r;
    for (int i = 0; i < lista.Count(); ++i) {
        if (i > 0)
            r += quebra;
        r += QStringLiteral("PROCESSO OU ATO CONCESSÓRIO Nº: ") + lista.Items(i).nProc +
             QStringLiteral(" - ORIGEM: ") + IndicadorProcessoParaDescricao(lista.Items(i).indProc);
    }
    // Ends like Observacoes, with a break and a space, so text that follows starts on a new line.
    return r + quebra + u' ';
}

QString TFisDFeDANFeReport::ManterInfCompl(const TNFe& ANFe) const {
    // Line-break characters stay in the text here; ManterinfAdProd, by contrast, replaces them.
    return ANFe.InfAdic.infCpl;
}

} // namespace velk
