// Items of the NF-e writer: det, prod and the product groups.
#include "UFisChaveAcesso.h"
#include "UFisValidacao.h"
#include "UNFeXmlWriter.h"
#include "UNFeXmlWriterUtil.h"

namespace velk {

using namespace nfexml;

namespace {

// Serves both as the text written for a missing barcode and as the value the gtin helper in
// GerarProd compares against to skip the barcode checks. Changing one use without the other would
// make the placeholder itself raise an alert.
const QString kSemGTIN = QStringLiteral("SEM GTIN");
// Replaces the description of item 1 in GerarProd for consumer notes (model 65) issued in the test
// environment. It is longer than one word but well under the 120 characters allowed for xProd.
const QString kNomeHomologacaoProd =
    QStringLiteral("NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");

// Wraps a Currency in a QVariant so that amounts can go through the same AppendTypedField
// parameter as strings, dates and integers. QVariant has no built-in constructor for a custom
// type, hence fromValue.
QVariant M(Currency valor) {
    return QVariant::fromValue(valor);
}

} // namespace

// Builds one det element per item and returns them in collection order for the caller to attach.
// Each det gets its nItem attribute, then prod, the taxes, and the optional trailing groups. The
// NF-e schema defines these as an ordered sequence, so the order of the AppendChild calls is the
// order of the tags and must not be rearranged. The product groups are fetched again by index from
// FNFe, so the index passed down must be the position in Det, not nItem.
TFisXmlNodes TNFeXmlWriter::GerarDet() {
    TDetCollection& det = FNFe->Det;
    TFisXmlNodes nos;
    // From 4.00 a product without barcode is declared "SEM GTIN", for notes
    // issued after the day the rule came into force.
    const QDateTime emissao = DiasParaDataHora(FNFe->Ide.dEmi);
    // Stored in a member because GerarProd reads it for each item, so it has to be set before the
    // loop starts. The date comparison is strict: a note issued on the cut-off day itself still
    // gives false, and the following day gives true. An emission date that does not convert to a
    // valid one also gives false, whatever the layout version.
    FpSemGTIN =
        FNFe->infNFe.Versao >= 4.00 && emissao.isValid() && emissao.date() > QDate(2018, 12, 1);
    for (int i = 0; i < det.Count(); ++i) {
        const TDetCollectionItem& item = det[i];
        auto no = CreateWriterElement(QStringLiteral("det"));
        // The number comes from the item's own data, not from the loop index, so a gap or repeated
        // nItem in the model reaches the XML unchanged.
        no->SetAttribute(QStringLiteral("nItem"), QString::number(item.Prod.nItem));
        no->AppendChild(GerarProd(i));
        no->AppendChild(GerarImposto(i));
        // The returned-tax group depends on the returned percentage alone. With pDevol at zero the
        // call is skipped entirely, whatever other values the item holds.
        if (item.pDevol > Currency())
            no->AppendChild(GerarImpostoDevol(i));
        no->AppendChild(AppendTypedField(tcStr, "V01", "infAdProd", 1, 500, opt, item.infAdProd,
                                         "Informações Adicionais do Produto"));
        no->AppendChild(GerarObsItem(i));
        no->AppendChild(
            AppendTypedField(tcDe2, "VB01", "vItem", 1, 15, opt, M(item.vItem), "Valor do item"));
        no->AppendChild(GerarDFeReferenciado(item.DFeReferenciado));
        // The element is moved into the list, so everything that belongs to this item has to be
        // appended before this point. The same pattern closes the loops of the other list
        // builders.
        nos.push_back(std::move(no));
    }
    // Checked once after the loop, so a note with 991 items still yields 991 det elements plus one
    // occurrence alert. The limit reports and does not truncate, and the other list builders
    // follow the same rule.
    if (det.Count() > 990)
        AlertaOcorrencias("H02", "nItem", "Numero do item", 990);
    return nos;
}

// Builds prod for the item at position Idx, writing the simple fields itself and delegating the
// nested groups to the other Gerar methods. The product is held by non-const reference because
// this method also changes the model: empty barcodes and, in one case, the description are
// replaced in FNFe itself. Code that reads the note after generation sees the replaced values. Idx
// must be a valid position in Det, as no range check is made here.
TFisXmlElemento TNFeXmlWriter::GerarProd(int Idx) {
    TNFe& nfe = *FNFe;
    TProd& prod = nfe.Det[Idx].Prod;
    const double versao = nfe.infNFe.Versao;
    auto no = CreateWriterElement(QStringLiteral("prod"));

    const bool semGTIN = FpSemGTIN;
    // Shared by cEAN and cEANTrib so both follow the same rule. The value is taken by reference,
    // so the replacement stays in the product. With FpSemGTIN on, an empty cEAN becomes "SEM
    // GTIN", is written, and skips the checks. With it off, an empty code is passed on as empty,
    // also without checks.
    auto gtin = [&](const char* ID, const char* tag, QString& valor, const char* descricao) {
        if (semGTIN && Vazio(valor))
            valor = kSemGTIN;
        no->AppendChild(AppendTypedField(tcStr, ID, tag, 0, 14, req, valor, descricao));
        // A filled code has to pass both the GTIN check and the prefix check; failing either one
        // raises a single alert. The field has already been appended by then, so the alert
        // accompanies the value and does not remove it.
        if (!valor.isEmpty() && valor != kSemGTIN &&
            (!ValidarGTIN(valor) || !ValidarPrefixoGTIN(valor)))
            AddWriterAlert(ID, tag, descricao, kInvalido);
    };

    no->AppendChild(AppendTypedField(tcStr, "I02", "cProd", 1, 60, req, prod.cProd,
                                     "Código do produto ou serviço"));
    gtin("I03", "cEAN", prod.cEAN, "GTIN do produto");
    no->AppendChild(AppendTypedField(tcStr, "I03a", "cBarra", 3, 30, opt, prod.cBarra,
                                     "Código de barras diferente do padrão GTIN"));
    // Tests the item number and not Idx, so the replacement follows the item numbered 1 wherever
    // it sits in the collection. It overwrites prod.xProd and therefore has to run before the
    // xProd field is appended below. Other items, and notes of other models, keep their own
    // description.
    if (nfe.Ide.tpAmb == taHomologacao && nfe.Ide.modelo == 65 && prod.nItem == 1)
        prod.xProd = kNomeHomologacaoProd;
    no->AppendChild(AppendTypedField(tcStr, "I04", "xProd", 1, 120, req, prod.xProd,
                                     "Descrição do produto ou serviço"));
    // NCM is mandatory from layout 2.00 on and optional before it; the accepted length stays 2 to
    // 8 in both cases.
    no->AppendChild(AppendTypedField(tcStr, "I05", "NCM", 2, 8, versao >= 2.00 ? req : opt,
                                     prod.NCM, "Código NCM"));
    // NVE codes come back as loose elements without a group around them, so they become direct
    // children of prod, between NCM and CEST.
    AnexaTodos(no, GerarNVE(Idx));
    // Converted once here so that the emptiness test and both version branches work on the same
    // value.
    const QString cest = Digitos(prod.CEST);
    // From 4.00 the scale indicator and the manufacturer's CNPJ are written only alongside a CEST;
    // filling them on a product without CEST has no effect. cBenef and the presumed credit groups
    // do not depend on it. Inside the inner block CEST can be marked required because it is
    // already known to be filled, whereas the older layouts pass it as optional even when empty.
    if (versao >= 4.00) {
        if (!cest.isEmpty()) {
            no->AppendChild(
                AppendTypedField(tcStr, "I05c", "CEST", 7, 7, req, cest, "Código CEST"));
            no->AppendChild(AppendTypedField(tcStr, "I05d", "indEscala", 1, 1, opt,
                                             IndEscalaParaTexto(prod.indEscala),
                                             "Indicador de Escala Relevante"));
            no->AppendChild(AppendTypedField(tcStr, "I05e", "CNPJFab", 14, 14, opt, prod.CNPJFab,
                                             "CNPJ do Fabricante da Mercadoria"));
        }
        no->AppendChild(AppendTypedField(tcStr, "I05f", "cBenef", 8, 10, opt, prod.cBenef,
                                         "Código de Benefício Fiscal na UF"));
        AnexaTodos(no, GerarGCred(Idx));
    } else {
        no->AppendChild(AppendTypedField(tcStr, "I05c", "CEST", 7, 7, opt, cest, "Código CEST"));
    }
    no->AppendChild(AppendTypedField(tcStr, "I05k", "tpCredPresIBSZFM", 1, 1, opt,
                                     TpCredPresIBSZFMParaCodigo(prod.tpCredPresIBSZFM),
                                     "Tipo de crédito presumido da ZFM"));
    no->AppendChild(AppendTypedField(tcStr, "I06", "EXTIPI", 2, 3, opt, prod.EXTIPI, "EX TIPI"));
    no->AppendChild(AppendTypedField(tcEsp, "I08", "CFOP", 4, 4, req, Digitos(prod.CFOP),
                                     "Código Fiscal de Operações e Prestações"));
    no->AppendChild(
        AppendTypedField(tcStr, "I09", "uCom", 1, 6, req, prod.uCom, "Unidade Comercial"));
    no->AppendChild(
        AppendTypedField(tcDe4, "I10", "qCom", 0, 15, req, M(prod.qCom), "Quantidade Comercial"));
    // Unlike the neighbouring amounts, the unit price is not wrapped in M, whose parameter would
    // force it into a Currency. It shares its format with vUnTrib further down, so a change to
    // that format affects both unit prices.
    no->AppendChild(AppendTypedField(FormatoValor10ou4, "I10a", "vUnCom", 0, 21, req, prod.vUnCom,
                                     "Valor Unitário de Comercialização"));
    no->AppendChild(AppendTypedField(tcDe2, "I11", "vProd", 0, 15, req, M(prod.vProd),
                                     "Valor Total Bruto dos Produtos ou Serviços"));
    // Same rule as cEAN above, applied to the taxable unit separately: one barcode can be real
    // while the other is replaced by the placeholder.
    gtin("I12", "cEANTrib", prod.cEANTrib, "GTIN da unidade tributável");
    no->AppendChild(AppendTypedField(tcStr, "I12a", "cBarraTrib", 3, 30, opt, prod.cBarraTrib,
                                     "Código de barras da unidade tributável"));
    no->AppendChild(
        AppendTypedField(tcStr, "I13", "uTrib", 1, 6, req, prod.uTrib, "Unidade Tributável"));
    no->AppendChild(AppendTypedField(tcDe4, "I14", "qTrib", 0, 15, req, M(prod.qTrib),
                                     "Quantidade Tributável"));
    no->AppendChild(AppendTypedField(FormatoValor10ou4, "I14a", "vUnTrib", 0, 21, req, prod.vUnTrib,
                                     "Valor Unitário de tributação"));
    no->AppendChild(AppendTypedField(tcDe2, "I15", "vFrete", 0, 15, opt, M(prod.vFrete),
                                     "Valor Total do Frete"));
    no->AppendChild(
        AppendTypedField(tcDe2, "I16", "vSeg", 0, 15, opt, M(prod.vSeg), "Valor Total do Seguro"));
    no->AppendChild(
        AppendTypedField(tcDe2, "I17", "vDesc", 0, 15, opt, M(prod.vDesc), "Valor do Desconto"));
    no->AppendChild(AppendTypedField(tcDe2, "I17a", "vOutro", 0, 15, opt, M(prod.vOutro),
                                     "Outras despesas acessórias"));
    if (versao >= 2.00)
        no->AppendChild(AppendTypedField(tcStr, "I17b", "indTot", 1, 1, req,
                                         IndicadorTotalParaTexto(prod.IndTot),
                                         "Indica se valor do Item entra no valor total da NF-e"));
    // Only a positive answer produces the tag. For any other value of the indicator the tag is
    // left out; no explicit "no" is written.
    if (versao >= 4.00 && prod.indBemMovelUsado == tieSim)
        no->AppendChild(AppendTypedField(tcStr, "I17c", "indBemMovelUsado", 1, 1, req,
                                         IndicadorExParaTexto(prod.indBemMovelUsado),
                                         "Indicador de fornecimento de bem móvel usado"));
    // These builders return a list that is empty when the product has no such data, so no
    // condition is needed here and no tag results.
    AnexaTodos(no, GerarDI(Idx));
    AnexaTodos(no, GerarDetExport(Idx));
    no->AppendChild(AppendTypedField(tcStr, "I60", "xPed", 1, 15, opt, prod.xPed,
                                     "Número do Pedido de Compra"));
    no->AppendChild(AppendTypedField(tcStr, "I61", "nItemPed", 1, 6, opt, Digitos(prod.nItemPed),
                                     "Item do Pedido de Compra"));
    no->AppendChild(AppendTypedField(tcStr, "I70", "nFCI", 36, 36, opt, prod.nFCI,
                                     "Número de controle da FCI"));
    // Batch tracking has its own group from 4.00 on. In earlier layouts the batch number, quantity
    // and dates are written inside med instead, by the older branch of GerarMed, so the two
    // version tests have to stay in step.
    if (versao >= 4.00)
        AnexaTodos(no, GerarRastro(Idx));
    // Each product-specific group decides from its own data whether it appears; no product type
    // flag is consulted. GerarVeicProd and GerarComb return null when they do not apply, and that
    // null goes straight to AppendChild, while the medicine and weapon lists simply come back
    // empty.
    no->AppendChild(GerarVeicProd(Idx));
    AnexaTodos(no, GerarMed(Idx));
    AnexaTodos(no, GerarArma(Idx));
    no->AppendChild(GerarComb(Idx));
    no->AppendChild(
        AppendTypedField(tcStr, "LB01", "nRECOPI", 20, 20, opt, prod.nRECOPI, "Número do RECOPI"));
    // The field is optional, so the number is checked only when filled; an absent RECOPI raises no
    // alert.
    if (!Vazio(prod.nRECOPI) && !ValidarNumeroRECOPI(prod.nRECOPI))
        AddWriterAlert("LB01", "nRECOPI", "Número do RECOPI", kInvalido);
    return no;
}

// Returns one NVE element per code, without a parent group. Every entry is checked, and an invalid
// one is still written with an alert next to it. With 9 codes the result is 9 elements and one
// occurrence alert for the limit of 8.
TFisXmlNodes TNFeXmlWriter::GerarNVE(int Idx) {
    const TNVECollection& nve = FNFe->Det[Idx].Prod.NVE;
    TFisXmlNodes nos;
    for (int i = 0; i < nve.Count(); ++i) {
        nos.push_back(AppendTypedField(tcStr, "I05a", "NVE", 6, 6, opt, nve[i].NVE,
                                       "Nomenclatura de Valor aduaneio e Estatístico"));
        if (!ValidarCodigoNVE(nve[i].NVE))
            AddWriterAlert("I05a", "NVE", "Nomenclatura de Valor aduaneio e Estatístico",
                           kInvalido);
    }
    if (nve.Count() > 8)
        AlertaOcorrencias("I05a", "NVE", "Nomenclatura de Valor aduaneio e Estatístico", 8);
    return nos;
}

// Builds one DI group per import declaration, each with its additions nested at the end. The loop
// index is handed to GerarAdi because the additions belong to a declaration, not directly to the
// product.
TFisXmlNodes TNFeXmlWriter::GerarDI(int Idx) {
    const TDICollection& di = FNFe->Det[Idx].Prod.DI;
    const double versao = FNFe->infNFe.Versao;
    TFisXmlNodes nos;
    for (int i = 0; i < di.Count(); ++i) {
        const TDICollectionItem& d = di[i];
        auto no = CreateWriterElement(QStringLiteral("DI"));
        no->AppendChild(
            AppendTypedField(tcStr, "I19", "nDI", 1, 15, req, d.nDi, "Numero do Documento"));
        no->AppendChild(
            AppendTypedField(tcDat, "I20", "dDI", 10, 10, req, d.dDi, "Data de registro da DI"));
        no->AppendChild(AppendTypedField(tcStr, "I21", "xLocDesemb", 1, 60, req, d.xLocDesemb,
                                         "Local de desembaraço"));
        no->AppendChild(AppendTypedField(tcStr, "I22", "UFDesemb", 2, 2, req, d.UFDesemb,
                                         "UF onde ocorreu o desembaraço"));
        // UFDesemb is required, so it is checked without an emptiness test first, unlike
        // UFTerceiro below, which is optional and is checked only when filled.
        if (!ValidarSiglaUF(d.UFDesemb))
            AddWriterAlert("I22", "UFDesemb", "UF onde ocorreu o desembaraço", kInvalido);
        no->AppendChild(AppendTypedField(tcDat, "I23", "dDesemb", 10, 10, req, d.dDesemb,
                                         "Data do desembaraço"));
        // Transport route, AFRMM, intermediation form and the third-party data exist only from
        // layout 3.00 on. In older layouts, values filled in these fields are ignored and the
        // group goes straight from dDesemb to cExportador.
        if (versao >= 3.00) {
            no->AppendChild(AppendTypedField(tcStr, "I23a", "tpViaTransp", 2, 2, req,
                                             TipoViaTranspParaTexto(d.tpViaTransp),
                                             "Via de transporte internacional"));
            // The AFRMM amount is required only for sea transport. For any other route it is
            // passed as optional, so a zero there is not treated as a missing mandatory value.
            no->AppendChild(AppendTypedField(tcDe2, "I23b", "vAFRMM", 0, 15,
                                             d.tpViaTransp == tvMaritima ? req : opt, M(d.vAFRMM),
                                             "Valor da AFRMM"));
            no->AppendChild(AppendTypedField(tcStr, "I23c", "tpIntermedio", 1, 1, req,
                                             TipoIntermedioParaTexto(d.tpIntermedio),
                                             "Forma de importação quanto a intermediação"));
            no->AppendChild(AppendCnpjCpfField("I23d", "I23d", d.CNPJ, opt, true));
            no->AppendChild(AppendTypedField(tcStr, "I23e", "UFTerceiro", 2, 2, opt, d.UFTerceiro,
                                             "Sigla da UF do adquirente"));
            if (!d.UFTerceiro.isEmpty() && !ValidarSiglaUF(d.UFTerceiro))
                AddWriterAlert("I23e", "UFTerceiro", "Sigla da UF do adquirente", kInvalido);
        }
        no->AppendChild(AppendTypedField(tcStr, "I24", "cExportador", 1, 60, req, d.cExportador,
                                         "Código do exportador"));
        // The additions close the group, after cExportador, and have to be attached before the DI
        // element is moved into the list.
        AnexaTodos(no, GerarAdi(Idx, i));
        nos.push_back(std::move(no));
    }
    if (di.Count() > 100)
        AlertaOcorrencias("I18", "DI", "Declaração de Importação", 100);
    return nos;
}

// Idx is the item's position in Det and IdxDI the position of the declaration inside that item's
// DI list, both counted from zero. Swapping them would read the additions of another product or
// declaration. The limit of 999 is counted per declaration, not per item.
TFisXmlNodes TNFeXmlWriter::GerarAdi(int Idx, int IdxDI) {
    const TAdiCollection& adi = FNFe->Det[Idx].Prod.DI[IdxDI].adi;
    TFisXmlNodes nos;
    for (int i = 0; i < adi.Count(); ++i) {
        const TAdiCollectionItem& a = adi[i];
        auto no = CreateWriterElement(QStringLiteral("adi"));
        no->AppendChild(
            AppendTypedField(tcInt, "I26", "nAdicao", 1, 3, opt, a.nAdicao, "Numero da Adição"));
        no->AppendChild(AppendTypedField(tcInt, "I27", "nSeqAdic", 1, 3, req, a.nSeqAdi,
                                         "Numero sequencial do item dentro da Adição"));
        no->AppendChild(AppendTypedField(tcStr, "I28", "cFabricante", 1, 60, req, a.cFabricante,
                                         "Código do fabricante estrangeiro"));
        no->AppendChild(AppendTypedField(tcDe2, "I29", "vDescDI", 0, 15, opt, M(a.vDescDI),
                                         "Valor do desconto do item da DI"));
        no->AppendChild(AppendTypedField(tcStr, "I29a", "nDraw", 9, 20, opt, a.nDraw,
                                         "Número do ato concessório de Drawback"));
        // The drawback number is optional, so only a filled one is checked. GerarDetExport applies
        // the same check to its own nDraw under a different field ID.
        if (!Vazio(a.nDraw) && !ValidarNumeroDrawback(a.nDraw))
            AddWriterAlert("I29a", "nDraw", "Número do ato concessório de Drawback", kInvalido);
        nos.push_back(std::move(no));
    }
    if (adi.Count() > 999)
        AlertaOcorrencias("I25", "adi", "Adições", 999);
    return nos;
}

// Builds one detExport group per entry. The group is created even when the entry has no drawback
// number; the nested exportInd appears only when there is indirect export data.
TFisXmlNodes TNFeXmlWriter::GerarDetExport(int Idx) {
    const TdetExportCollection& exp = FNFe->Det[Idx].Prod.detExport;
    TFisXmlNodes nos;
    for (int i = 0; i < exp.Count(); ++i) {
        const TdetExportCollectionItem& e = exp[i];
        auto no = CreateWriterElement(QStringLiteral("detExport"));
        no->AppendChild(AppendTypedField(tcStr, "I51", "nDraw", 9, 20, opt, e.nDraw,
                                         "Número do ato concessório de Drawback"));
        if (!Vazio(e.nDraw) && !ValidarNumeroDrawback(e.nDraw))
            AddWriterAlert("I51", "nDraw", "Número do ato concessório de Drawback", kInvalido);
        // Either the export registration or the access key is enough to open exportInd. Once open,
        // all three of its fields are required: an entry with only nRE filled still passes its
        // empty key through the required field and the key check.
        if (!e.nRE.isEmpty() || !e.chNFe.isEmpty()) {
            // The new element is attached to its parent first and then filled through the handle
            // that AppendChild returns, so ind is used only while its parent is being built.
            auto ind = no->AppendChild(CreateWriterElement(QStringLiteral("exportInd")));
            ind->AppendChild(
                AppendTypedField(tcStr, "I53", "nRE", 0, 12, req, e.nRE, "Registro de Exportação"));
            if (!ValidarNumeroRE(e.nRE))
                AddWriterAlert("I53", "nRE", "Registro de Exportação", kInvalido);
            // Normalised once so that the key written and the key checked are the same text.
            const QString chave = SomenteChave(e.chNFe);
            ind->AppendChild(AppendTypedField(tcStr, "I54", "chNFe", 44, 44, req, chave,
                                              "Chave de Acesso da NF-e recebida para exportação"));
            if (!ValidarChaveAcesso(chave))
                AddWriterAlert("I54", "chNFe", "Chave de Acesso da NF-e recebida para exportação",
                               kInvalido);
            ind->AppendChild(AppendTypedField(tcDe4, "I55", "qExport", 0, 15, req, M(e.qExport),
                                              "Quantidade do item realmente exportado"));
        }
        nos.push_back(std::move(no));
    }
    if (exp.Count() > 500)
        AlertaOcorrencias("I50", "detExport", "Grupo de informações de exportação para o item",
                          500);
    return nos;
}

// Builds one rastro group per batch, with the aggregation code as the only optional field. It
// makes no version test of its own; GerarProd calls it only from layout 4.00 on.
TFisXmlNodes TNFeXmlWriter::GerarRastro(int Idx) {
    const TRastroCollection& rastro = FNFe->Det[Idx].Prod.rastro;
    TFisXmlNodes nos;
    for (int i = 0; i < rastro.Count(); ++i) {
        const TRastroCollectionItem& r = rastro[i];
        auto no = CreateWriterElement(QStringLiteral("rastro"));
        no->AppendChild(
            AppendTypedField(tcStr, "I81", "nLote", 1, 20, req, r.nLote, "Número do Lote"));
        no->AppendChild(AppendTypedField(tcDe3, "I82", "qLote", 0, 11, req, M(r.qLote),
                                         "Quantidade de produto no Lote"));
        no->AppendChild(
            AppendTypedField(tcDat, "I83", "dFab", 10, 10, req, r.dFab, "Data de fabricação"));
        no->AppendChild(
            AppendTypedField(tcDat, "I84", "dVal", 10, 10, req, r.dVal, "Data de validade"));
        no->AppendChild(
            AppendTypedField(tcStr, "I85", "cAgreg", 1, 20, opt, r.cAgreg, "Código de Agregação"));
        nos.push_back(std::move(no));
    }
    if (rastro.Count() > 500)
        AlertaOcorrencias("I80", "rastro", "Rastreabilidade do produto", 500);
    return nos;
}

// The chassis number decides whether the product is a vehicle: without it the method returns null
// and every other vehicle field is ignored. With it, all fields are written as required.
TFisXmlElemento TNFeXmlWriter::GerarVeicProd(int Idx) {
    const TveicProd& v = FNFe->Det[Idx].Prod.veicProd;
    if (Vazio(v.chassi))
        return nullptr;
    const bool desde200 = FNFe->infNFe.Versao >= 2.00;
    auto no = CreateWriterElement(QStringLiteral("veicProd"));
    no->AppendChild(AppendTypedField(tcStr, "J02", "tpOp", 1, 1, req, TipoOperacaoParaTexto(v.tpOP),
                                     "Tipo da Operação"));
    no->AppendChild(
        AppendTypedField(tcStr, "J03", "chassi", 17, 17, req, v.chassi, "Chassi do veículo"));
    no->AppendChild(AppendTypedField(tcStr, "J04", "cCor", 1, 4, req, v.cCor, "Cor"));
    no->AppendChild(AppendTypedField(tcStr, "J05", "xCor", 1, 40, req, v.xCor, "Descrição da Cor"));
    no->AppendChild(AppendTypedField(tcStr, "J06", "pot", 1, 4, req, v.pot, "Potência Motor (CV)"));
    // The layout change at 2.00 renamed the tag from CM3 to cilin, while the field ID, the length
    // and the source value stayed the same. CMKG and CMT below follow the same pattern.
    no->AppendChild(AppendTypedField(tcStr, "J07", desde200 ? "cilin" : "CM3", 4, 4, req, v.Cilin,
                                     "Cilindradas"));
    no->AppendChild(AppendTypedField(tcStr, "J08", "pesoL", 0, 9, req, v.pesoL, "Peso Líquido"));
    no->AppendChild(AppendTypedField(tcStr, "J09", "pesoB", 0, 9, req, v.pesoB, "Peso Bruto"));
    no->AppendChild(
        AppendTypedField(tcStr, "J10", "nSerie", 0, 9, req, v.nSerie, "Serial (série)"));
    no->AppendChild(
        AppendTypedField(tcStr, "J11", "tpComb", 1, 2, req, v.tpComb, "Tipo de combustível"));
    no->AppendChild(
        AppendTypedField(tcStr, "J12", "nMotor", 0, 21, req, v.nMotor, "Número de Motor"));
    no->AppendChild(AppendTypedField(tcStr, "J13", desde200 ? "CMT" : "CMKG", 9, 9, req, v.CMT,
                                     "Capacidade Máxima de Tração"));
    no->AppendChild(
        AppendTypedField(tcStr, "J14", "dist", 0, 4, req, v.dist, "Distância entre eixos"));
    no->AppendChild(
        AppendTypedField(tcInt, "J16", "anoMod", 0, 4, req, v.anoMod, "Ano Modelo de Fabricação"));
    no->AppendChild(
        AppendTypedField(tcInt, "J17", "anoFab", 0, 4, req, v.anoFab, "Ano de Fabricação"));
    no->AppendChild(
        AppendTypedField(tcStr, "J18", "tpPint", 0, 1, req, v.tpPint, "Tipo de Pintura"));
    no->AppendChild(
        AppendTypedField(tcInt, "J19", "tpVeic", 0, 2, req, v.tpVeic, "Tipo de Veículo"));
    no->AppendChild(
        AppendTypedField(tcInt, "J20", "espVeic", 0, 1, req, v.espVeic, "Espécie de Veículo"));
    no->AppendChild(AppendTypedField(tcStr, "J21", "VIN", 0, 1, req, v.VIN, "Condição do VIN"));
    no->AppendChild(AppendTypedField(tcStr, "J22", "condVeic", 0, 1, req,
                                     CondicaoVeiculoParaTexto(v.condVeic), "Condição do Veículo"));
    no->AppendChild(
        AppendTypedField(tcStr, "J23", "cMod", 0, 6, req, v.cMod, "Código Marca Modelo"));
    // DENATRAN colour, seating capacity and restriction are part of the group only from 2.00 on;
    // before that, condVeic is followed by cMod and the group ends there.
    if (desde200) {
        no->AppendChild(AppendTypedField(tcStr, "J24", "cCorDENATRAN", 0, 2, req, v.cCorDENATRAN,
                                         "Código da Cor DENATRAN"));
        no->AppendChild(AppendTypedField(tcInt, "J25", "lota", 1, 3, req, v.lota,
                                         "Capacidade máxima de lotação"));
        no->AppendChild(AppendTypedField(tcInt, "J26", "tpRest", 1, 1, req, v.tpRest, "Restrição"));
    }
    return no;
}

// Builds the medicine groups in one of two forms. From 4.00 a group identifies the product by its
// ANVISA code and optional exemption reason; before that it carries the batch data, which newer
// layouts hold in rastro. The maximum consumer price closes the group in both forms.
TFisXmlNodes TNFeXmlWriter::GerarMed(int Idx) {
    const TMedCollection& med = FNFe->Det[Idx].Prod.med;
    const bool desde400 = FNFe->infNFe.Versao >= 4.00;
    TFisXmlNodes nos;
    for (int i = 0; i < med.Count(); ++i) {
        const TMedCollectionItem& m = med[i];
        auto no = CreateWriterElement(QStringLiteral("med"));
        if (desde400) {
            no->AppendChild(AppendTypedField(tcStr, "K01a", "cProdANVISA", 6, 13, req,
                                             m.cProdANVISA, "Código de Produto da ANVISA"));
            no->AppendChild(AppendTypedField(tcStr, "K01b", "xMotivoIsencao", 1, 255, opt,
                                             m.xMotivoIsencao, "Motivo da isenção da ANVISA"));
        } else {
            no->AppendChild(
                AppendTypedField(tcStr, "K02", "nLote", 1, 20, req, m.nLote, "Número do lote"));
            no->AppendChild(AppendTypedField(tcDe3, "K03", "qLote", 0, 11, req, M(m.qLote),
                                             "Quantidade de produtos no lote"));
            no->AppendChild(
                AppendTypedField(tcDat, "K04", "dFab", 10, 10, req, m.dFab, "Data de fabricação"));
            no->AppendChild(
                AppendTypedField(tcDat, "K05", "dVal", 10, 10, req, m.dVal, "Data de validade"));
        }
        no->AppendChild(AppendTypedField(tcDe2, "K06", "vPMC", 0, 15, req, M(m.vPMC),
                                         "Preço máximo consumidor"));
        nos.push_back(std::move(no));
    }
    // The limit depends on the layout. Two entries raise an occurrence alert in 4.00, where only
    // one is allowed, but none in 3.10, where up to 500 are. Both entries are written in either
    // case.
    const int limite = desde400 ? 1 : 500;
    if (med.Count() > limite)
        AlertaOcorrencias("K01", "med", "Detalhamento de Medicamentos", limite);
    return nos;
}

// Builds one arma group per weapon with all four fields required. The same form is used for every
// layout version.
TFisXmlNodes TNFeXmlWriter::GerarArma(int Idx) {
    const TArmaCollection& arma = FNFe->Det[Idx].Prod.arma;
    TFisXmlNodes nos;
    for (int i = 0; i < arma.Count(); ++i) {
        const TArmaCollectionItem& a = arma[i];
        auto no = CreateWriterElement(QStringLiteral("arma"));
        no->AppendChild(AppendTypedField(tcStr, "L02", "tpArma", 1, 1, req,
                                         TipoArmaParaTexto(a.tpArma), "Indicador do tipo de arma"));
        no->AppendChild(AppendTypedField(tcStr, "L03", "nSerie", 1, 15, req, a.nSerie,
                                         "Número de série da arma"));
        no->AppendChild(AppendTypedField(tcStr, "L04", "nCano", 1, 15, req, a.nCano,
                                         "Número de série do cano"));
        no->AppendChild(
            AppendTypedField(tcStr, "L05", "descr", 1, 256, req, a.descr, "Descrição da arma"));
        nos.push_back(std::move(no));
    }
    if (arma.Count() > 500)
        AlertaOcorrencias("L01", "arma", "Detalhamento de Armas", 500);
    return nos;
}

// Builds the fuel group, or returns null when the ANP product code is below 1, which is how a
// product that is not fuel is recognised. The layout version then selects between the newer
// description fields and the older mixture percentage, and later between two different endings for
// the group.
TFisXmlElemento TNFeXmlWriter::GerarComb(int Idx) {
    const TComb& comb = FNFe->Det[Idx].Prod.comb;
    if (comb.cProdANP < 1)
        return nullptr;
    const double versao = FNFe->infNFe.Versao;
    auto no = CreateWriterElement(QStringLiteral("comb"));
    no->AppendChild(AppendTypedField(tcInt, "LA02", "cProdANP", 9, 9, req, comb.cProdANP,
                                     "Código de produto da ANP"));
    if (versao >= 4.00) {
        no->AppendChild(AppendTypedField(tcStr, "LA03", "descANP", 2, 95, req, comb.descANP,
                                         "Descrição do produto conforme ANP"));
        // Only this ANP code receives the origin shares and the starting value. For other fuels,
        // pGLP, pGNn, pGNi and vPart are ignored even when filled.
        if (comb.cProdANP == 210203001) {
            // A share of exactly 100% is written with two decimals.
            const Currency cem = Currency::DeInteiro(100);
            // The field allows at most 7 characters. A share of 60.5 fits with four decimals as
            // 60.5000, but 100 would become 100.0000, which has 8, so it is written as 100.00. A
            // zero share does not equal 100 and therefore takes the four-decimal, required form.
            auto parte = [&](const char* ID, const char* tag, Currency valor, const char* dsc) {
                no->AppendChild(valor == cem
                                    ? AppendTypedField(tcDe2, ID, tag, 1, 7, opt, M(valor), dsc)
                                    : AppendTypedField(tcDe4, ID, tag, 1, 7, req, M(valor), dsc));
            };
            parte("LA03a", "pGLP", comb.pGLP, "Percentual do GLP derivado do petróleo");
            parte("LA03b", "pGNn", comb.pGNn, "Percentual de Gás Natural Nacional");
            parte("LA03c", "pGNi", comb.pGNi, "Percentual de Gás Natural Importado");
            no->AppendChild(AppendTypedField(tcDe2, "LA03d", "vPart", 1, 15, opt, M(comb.vPart),
                                             "Valor de partida"));
        }
    } else {
        // Before 4.00 the ID LA03 belongs to the natural gas percentage; the newer branch uses the
        // same ID for descANP. An alert under LA03 therefore has to be read together with the
        // layout version.
        no->AppendChild(AppendTypedField(tcDe4, "LA03", "pMixGN", 0, 6, opt, M(comb.pMixGN),
                                         "Percentual de Gás Natural para o produto GLP"));
    }
    if (!Vazio(comb.CODIF))
        no->AppendChild(AppendTypedField(tcEsp, "LA04", "CODIF", 0, 21, req, comb.CODIF,
                                         "Código de autorização / registro do CODIF"));
    if (!comb.qTemp.EhZero())
        no->AppendChild(
            AppendTypedField(tcDe4, "LA05", "qTemp", 1, 16, req, M(comb.qTemp),
                             "Quantidade de combustível faturada à temperatura ambiente"));

    const Currency zero;
    // True when at least one of the eight ICMS amounts in the fuel data is positive. The CIDE
    // amounts and the state code in ICMSCons do not count.
    const bool valoresAntigos =
        comb.ICMS.vBCICMS > zero || comb.ICMS.vICMS > zero || comb.ICMS.vBCICMSST > zero ||
        comb.ICMS.vICMSST > zero || comb.ICMSInter.vBCICMSSTDest > zero ||
        comb.ICMSInter.vICMSSTDest > zero || comb.ICMSCons.vBCICMSSTCons > zero ||
        comb.ICMSCons.vICMSSTCons > zero;
    // Old layouts with ICMS amounts end the group here, so UFCons, the pump readings, pBio and the
    // fuel origins are not written. Layout 1.10 with vICMS of 12.00 takes this exit; the same
    // layout with all eight amounts at zero continues below, as does 2.00 whatever the amounts
    // are.
    if (versao < 2.00 && valoresAntigos) {
        no->AppendChild(GerarCIDE(Idx));
        no->AppendChild(GerarICMSComb(Idx));
        no->AppendChild(GerarICMSInter(Idx));
        no->AppendChild(GerarICMSCons(Idx));
        return no;
    }
    no->AppendChild(AppendTypedField(tcStr, "LA06", "UFCons", 2, 2, req, comb.UFcons,
                                     "Sigla da UF de consumo"));
    if (!ValidarSiglaUF(comb.UFcons))
        AddWriterAlert("LA06", "UFcons", "Sigla da UF de consumo", kInvalido);
    no->AppendChild(GerarCIDE(Idx));
    // The nozzle number stands for the presence of the whole pump group. The test has to stay
    // here, because GerarEncerrante always returns an element.
    if (comb.encerrante.nBico > 0)
        no->AppendChild(GerarEncerrante(Idx));
    no->AppendChild(AppendTypedField(tcDe4, "LA17", "pBio", 1, 7, opt, M(comb.pBio),
                                     "Percentual do índice de mistura do Biodiesel"));
    AnexaTodos(no, GerarOrigComb(Idx));
    return no;
}

// Returns null unless at least one of the three CIDE amounts is positive. A single one is enough
// for the whole group: a base of 100 with rate and value at zero still writes all three tags. Both
// endings of GerarComb call it, so the rule is the same for old and new layouts.
TFisXmlElemento TNFeXmlWriter::GerarCIDE(int Idx) {
    const TCIDE& cide = FNFe->Det[Idx].Prod.comb.CIDE;
    const Currency zero;
    if (!(cide.qBCProd > zero || cide.vAliqProd > zero || cide.vCIDE > zero))
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("CIDE"));
    no->AppendChild(
        AppendTypedField(tcDe4, "LA08", "qBCProd", 1, 16, req, M(cide.qBCProd), "BC da CIDE"));
    no->AppendChild(AppendTypedField(tcDe4, "LA09", "vAliqProd", 1, 15, req, M(cide.vAliqProd),
                                     "Valor da alíquota da CIDE"));
    no->AppendChild(
        AppendTypedField(tcDe2, "LA10", "vCIDE", 1, 15, req, M(cide.vCIDE), "Valor da CIDE"));
    return no;
}

// Writes the pump readings without checking whether they exist; the caller must first make sure
// that nBico is above zero. Only the pump number is optional, and the meter readings carry three
// decimals.
TFisXmlElemento TNFeXmlWriter::GerarEncerrante(int Idx) {
    const Tencerrante& enc = FNFe->Det[Idx].Prod.comb.encerrante;
    auto no = CreateWriterElement(QStringLiteral("encerrante"));
    no->AppendChild(AppendTypedField(tcInt, "LA12", "nBico", 1, 3, req, enc.nBico,
                                     "Número de identificação do Bico"));
    no->AppendChild(AppendTypedField(tcInt, "LA13", "nBomba", 1, 3, opt, enc.nBomba,
                                     "Número de identificação da bomba"));
    no->AppendChild(AppendTypedField(tcInt, "LA14", "nTanque", 1, 3, req, enc.nTanque,
                                     "Número de identificação do tanque"));
    no->AppendChild(AppendTypedField(tcDe3, "LA15", "vEncIni", 1, 15, req, M(enc.vEncIni),
                                     "Valor do Encerrante no início do abastecimento"));
    no->AppendChild(AppendTypedField(tcDe3, "LA16", "vEncFin", 1, 15, req, M(enc.vEncFin),
                                     "Valor do Encerrante no final do abastecimento"));
    return no;
}

// Builds one origComb group per origin of the fuel. These fields are passed without a description,
// and the occurrence alert receives an empty one, so alerts about them are identified by ID and
// tag alone.
TFisXmlNodes TNFeXmlWriter::GerarOrigComb(int Idx) {
    const TorigCombCollection& orig = FNFe->Det[Idx].Prod.comb.origComb;
    TFisXmlNodes nos;
    for (int i = 0; i < orig.Count(); ++i) {
        const TorigCombCollectionItem& o = orig[i];
        auto no = CreateWriterElement(QStringLiteral("origComb"));
        no->AppendChild(AppendTypedField(tcStr, "LA19", "indImport", 1, 1, req,
                                         IndImportParaTexto(o.indImport)));
        no->AppendChild(AppendTypedField(tcInt, "LA20", "cUFOrig", 2, 2, req, o.cUFOrig));
        no->AppendChild(AppendTypedField(tcDe4, "LA21", "pOrig", 1, 7, req, M(o.pOrig)));
        nos.push_back(std::move(no));
    }
    if (orig.Count() > 30)
        AlertaOcorrencias("LA18", "origComb", QString(), 30);
    return nos;
}

// Has no presence test, unlike its two companions below, and always returns an element. When
// GerarComb takes the old-layout exit because of an ICMSCons amount alone, this group is therefore
// still written, with zero amounts.
TFisXmlElemento TNFeXmlWriter::GerarICMSComb(int Idx) {
    const TICMSComb& icms = FNFe->Det[Idx].Prod.comb.ICMS;
    auto no = CreateWriterElement(QStringLiteral("ICMSComb"));
    no->AppendChild(
        AppendTypedField(tcDe2, "L121", "vBCICMS", 1, 15, req, M(icms.vBCICMS), "BC do ICMS"));
    no->AppendChild(
        AppendTypedField(tcDe2, "L122", "vICMS", 1, 15, req, M(icms.vICMS), "Valor do ICMS"));
    no->AppendChild(AppendTypedField(tcDe2, "L123", "vBCICMSST", 1, 15, req, M(icms.vBCICMSST),
                                     "BC do ICMS ST retido"));
    no->AppendChild(AppendTypedField(tcDe2, "L124", "vICMSST", 1, 15, req, M(icms.vICMSST),
                                     "Valor do ICMS ST retido"));
    return no;
}

// Returns null unless the base or the tax for the destination state is positive. One positive
// amount brings in both tags, the other one with zero.
TFisXmlElemento TNFeXmlWriter::GerarICMSInter(int Idx) {
    const TICMSInter& icms = FNFe->Det[Idx].Prod.comb.ICMSInter;
    const Currency zero;
    if (!(icms.vBCICMSSTDest > zero || icms.vICMSSTDest > zero))
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("ICMSInter"));
    no->AppendChild(AppendTypedField(tcDe2, "L126", "vBCICMSSTDest", 1, 15, req,
                                     M(icms.vBCICMSSTDest), "BC do ICMS ST da UF destino"));
    no->AppendChild(AppendTypedField(tcDe2, "L127", "vICMSSTDest", 1, 15, req, M(icms.vICMSSTDest),
                                     "Valor do ICMS ST da UF destino"));
    return no;
}

// Unlike ICMSInter, a filled state code alone is enough to produce this group, with both amounts
// at zero. GerarComb does not count that code when choosing the old-layout exit, so it matters
// only once some ICMS amount has already led there.
TFisXmlElemento TNFeXmlWriter::GerarICMSCons(int Idx) {
    const TICMSCons& icms = FNFe->Det[Idx].Prod.comb.ICMSCons;
    const Currency zero;
    if (!(icms.vBCICMSSTCons > zero || icms.vICMSSTCons > zero || !Vazio(icms.UFcons)))
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("ICMSCons"));
    no->AppendChild(AppendTypedField(tcDe2, "L129", "vBCICMSSTCons", 1, 15, req,
                                     M(icms.vBCICMSSTCons), "BC do ICMS ST da UF de consumo"));
    no->AppendChild(AppendTypedField(tcDe2, "L130", "vICMSSTCons", 1, 15, req, M(icms.vICMSSTCons),
                                     "Valor do ICMS ST da UF de consumo"));
    no->AppendChild(AppendTypedField(tcStr, "L131", "UFCons", 2, 2, req, icms.UFcons,
                                     "Sigla da UF de consumo"));
    // The group may have been opened by an amount alone, so the state code can still be empty
    // here; it is checked in that case too.
    if (!ValidarSiglaUF(icms.UFcons))
        AddWriterAlert("L131", "UFcons", "Sigla da UF de consumo", kInvalido);
    return no;
}

} // namespace velk
