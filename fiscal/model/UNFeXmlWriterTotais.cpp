// Document totals (total), charges (cobr with fat and dup) and payments (pag
// with detPag, card and vTroco).
#include "UNFeXmlWriter.h"
#include "UNFeXmlWriterUtil.h"

namespace velk {

using namespace nfexml;

// Turns the totals, charges and payments held in FNFe into XML elements, each method returning a
// tree or list that its caller attaches. The order of the append calls is the order of the
// children in the document, so a new field has to be inserted at its place and not added at the
// end. Sub-builders such as GerarISSQNtot return null when their amounts are empty, and that null
// goes straight into AppendChild. The layout version in infNFe.Versao decides which fields exist
// and which are required. Count limits only raise alerts and never shorten the output.
TFisXmlElemento TNFeXmlWriter::GerarTotal() {
    auto no = CreateWriterElement(QStringLiteral("total"));
    no->AppendChild(GerarICMSTot());
    no->AppendChild(GerarISSQNtot());
    no->AppendChild(GerarRetTrib());
    no->AppendChild(GerarISTot());
    no->AppendChild(GerarIBSCBSTot());
    no->AppendChild(AppendTypedField(tcDe2, "W60", "vNFTot", 1, 15, opt, FNFe->Total.vNFTot,
                                     "Valor total da NF-e com IBS / CBS / IS"));
    return no;
}

// Has no empty test, unlike GerarISSQNtot and GerarRetTrib: an element comes back even when the
// amounts are all zero.
TFisXmlElemento TNFeXmlWriter::GerarICMSTot() {
    const TICMSTot& t = FNFe->Total.ICMSTot;
    // Kept as a double because it is compared with double literals below. A version that had
    // passed through single precision as 3.10 would arrive as about 3.0999999 and miss the 3.10
    // branch.
    const double versao = FNFe->infNFe.Versao;
    auto no = CreateWriterElement(QStringLiteral("ICMSTot"));
    // Fixes what the totals have in common (two-decimal type, 1 to 15 characters) and leaves only
    // the id, tag, occurrence and amount to each call. It captures by reference and appends to the
    // local element at once, so the sequence of calls below is the sequence of tags.
    const auto campo = [&](const char* ID, const char* TAG, int16_t ocorrencia, Currency valor,
                           const char* descricao) {
        no->AppendChild(AppendTypedField(tcDe2, ID, TAG, 1, 15, ocorrencia, Valor(valor),
                                         QString::fromUtf8(descricao)));
    };
    campo("W03", "vBC", req, t.vBC, "Base de Cálculo do ICMS");
    campo("W04", "vICMS", req, t.vICMS, "Valor Total do ICMS");
    // The version tests are cumulative: 3.10 gets this block but none of the 4.00 fields, while
    // 4.00 gets both.
    if (versao >= 3.10) {
        campo("W04a", "vICMSDeson", req, t.vICMSDeson, "Valor Total do ICMS desonerado");
        campo("W04c", "vFCPUFDest", opt, t.vFCPUFDest,
              "Valor total do ICMS relativo ao Fundo de Combate à Pobreza (FCP) para a UF de "
              "destino");
        campo("W04e", "vICMSUFDest", opt, t.vICMSUFDest,
              "Valor total do ICMS de partilha para a UF do destinatário");
        campo("W04g", "vICMSUFRemet", opt, t.vICMSUFRemet,
              "Valor total do ICMS de partilha para a UF do remetente");
    }
    // The 4.00 fields are spread over three separate tests, here, after vST and after vIPI,
    // because each has to stand between particular older fields. Merging them into one block would
    // change the order of the tags.
    if (versao >= 4.00)
        campo("W04h", "vFCP", req, t.vFCP, "Valor Total do FCP");
    campo("W05", "vBCST", req, t.vBCST, "Base de Cálculo do ICMS ST");
    campo("W06", "vST", req, t.vST, "Valor Total do ICMS ST");
    // The two FCP amounts are required from 4.00 on, while the single-phase fuel quantities and
    // amounts that follow are optional.
    if (versao >= 4.00) {
        campo("W06a", "vFCPST", req, t.vFCPST, "Valor Total do FCP retido por ST");
        campo("W06b", "vFCPSTRet", req, t.vFCPSTRet,
              "Valor Total do FCP retido anteriormente por ST");
        // The single-phase quantities go out with two decimals, as the totals do.
        campo("W06b1", "qBCMono", opt, t.qBCMono,
              "Quantidade total de combustível sujeito ao ICMS monofásico próprio");
        campo("W06c", "vICMSMono", opt, t.vICMSMono, "Valor total do ICMS monofásico próprio");
        campo("W06c1", "qBCMonoReten", opt, t.qBCMonoReten,
              "Quantidade total de combustível sujeito ao ICMS monofásico com retenção");
        campo("W06d", "vICMSMonoReten", opt, t.vICMSMonoReten,
              "Valor total do ICMS monofásico sujeito a retenção");
        campo("W06d1", "qBCMonoRet", opt, t.qBCMonoRet,
              "Quantidade total de combustível sujeito ao ICMS monofásico retido anteriormente");
        campo("W06e", "vICMSMonoRet", opt, t.vICMSMonoRet,
              "Valor do ICMS monofásico retido anteriormente");
    }
    campo("W07", "vProd", req, t.vProd, "Valor Total dos produtos e serviços");
    campo("W08", "vFrete", req, t.vFrete, "Valor Total do Frete");
    campo("W09", "vSeg", req, t.vSeg, "Valor Total do Seguro");
    campo("W10", "vDesc", req, t.vDesc, "Valor Total do Desconto");
    campo("W11", "vII", req, t.vII, "Valor Total do II");
    campo("W12", "vIPI", req, t.vIPI, "Valor Total do IPI");
    if (versao >= 4.00)
        campo("W12a", "vIPIDevol", req, t.vIPIDevol, "Valor Total do IPI devolvido");
    campo("W13", "vPIS", req, t.vPIS, "Valor do PIS");
    campo("W14", "vCOFINS", req, t.vCOFINS, "Valor do COFINS");
    campo("W15", "vOutro", req, t.vOutro, "Outras Despesas acessórias");
    campo("W16", "vNF", req, t.vNF, "Valor Total da NF-e");
    campo("W16a", "vTotTrib", opt, t.vTotTrib, "Valor aproximado total de tributos");
    return no;
}

// Builds the service totals, or returns null when the document has none. The document-wide ICMSTot
// is built separately and does not depend on this result.
TFisXmlElemento TNFeXmlWriter::GerarISSQNtot() {
    const TISSQNtot& t = FNFe->Total.ISSQNtot;
    // Only these five amounts open the group. The deduction, discounts, withheld ISS, date and
    // regime written further down do not: a document whose sole service total is a vISSRet of
    // 50.00 gets no ISSQNtot.
    if (!Positivo(t.vServ) && !Positivo(t.vBC) && !Positivo(t.vISS) && !Positivo(t.vPIS) &&
        !Positivo(t.vCOFINS))
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("ISSQNtot"));
    const auto campo = [&](const char* ID, const char* TAG, Currency valor, const char* descricao) {
        no->AppendChild(AppendTypedField(tcDe2, ID, TAG, 1, 15, opt, Valor(valor),
                                         QString::fromUtf8(descricao)));
    };
    campo("W18", "vServ", t.vServ,
          "Valor Total dos Serviços sob não-incidência ou não tributados "
          "pelo ICMS");
    campo("W19", "vBC", t.vBC, "Base de Cálculo do ISS");
    campo("W20", "vISS", t.vISS, "Valor Total do ISS");
    campo("W21", "vPIS", t.vPIS, "Valor do PIS sobre serviços");
    campo("W22", "vCOFINS", t.vCOFINS, "Valor do COFINS sobre serviços");
    // The 3.10 additions follow the five older amounts. Among them dCompet is the one required
    // field, so it is requested whenever the group is open, even if the amounts after it are zero.
    if (FNFe->infNFe.Versao >= 3.10) {
        no->AppendChild(AppendTypedField(tcDat, "W22a", "dCompet", 10, 10, req, t.dCompet,
                                         "Data da prestação do serviço"));
        campo("W22b", "vDeducao", t.vDeducao, "Valor dedução para redução da Base de Cálculo");
        campo("W22c", "vOutro", t.vOutro, "Valor outras retenções");
        campo("W22d", "vDescIncond", t.vDescIncond, "Valor desconto incondicionado");
        campo("W22e", "vDescCond", t.vDescCond, "Valor desconto condicionado");
        campo("W22f", "vISSRet", t.vISSRet, "Valor total retenção ISS");
        // RTISSNenhum means that no special regime was chosen. The test keeps that value from
        // being converted to a code at all.
        if (t.cRegTrib != RTISSNenhum)
            no->AppendChild(AppendTypedField(tcStr, "W22g", "cRegTrib", 1, 1, opt,
                                             RegTribISSQNParaTexto(t.cRegTrib),
                                             "Código do Regime Especial de Tributação"));
    }
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarRetTrib() {
    const TretTrib& t = FNFe->Total.retTrib;
    // The seven amounts tested are the same seven written below, so the group is opened only when
    // at least one of them has something to show. An amount added to the group belongs in this
    // test too.
    if (!Positivo(t.vRetPIS) && !Positivo(t.vRetCOFINS) && !Positivo(t.vRetCSLL) &&
        !Positivo(t.vBCIRRF) && !Positivo(t.vIRRF) && !Positivo(t.vBCRetPrev) &&
        !Positivo(t.vRetPrev))
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("retTrib"));
    const auto campo = [&](const char* ID, const char* TAG, Currency valor, const char* descricao) {
        no->AppendChild(AppendTypedField(tcDe2, ID, TAG, 1, 15, opt, Valor(valor),
                                         QString::fromUtf8(descricao)));
    };
    campo("W24", "vRetPIS", t.vRetPIS, "Valor Retido de PIS");
    campo("W25", "vRetCOFINS", t.vRetCOFINS, "Valor Retido de COFINS");
    campo("W26", "vRetCSLL", t.vRetCSLL, "Valor Retido de CSLL");
    campo("W27", "vBCIRRF", t.vBCIRRF, "Base de Cálculo do IRRF");
    campo("W28", "vIRRF", t.vIRRF, "Valor Retido do IRRF");
    campo("W29", "vBCRetPrev", t.vBCRetPrev, "Base de Cálculo da Retenção da Previdência Social");
    campo("W30", "vRetPrev", t.vRetPrev, "Valor da Retenção da Previdência Social");
    return no;
}

// --- charges -------------------------------------------------------------------------

TFisXmlElemento TNFeXmlWriter::GerarCobr() {
    const TCobr& cobr = FNFe->Cobr;
    const TFat& fat = cobr.Fat;
    // One instalment is enough to open cobr, even without invoice data. In that case GerarFat
    // repeats the same four invoice tests, returns null, and cobr holds only dup elements. The two
    // conditions have to stay in step, or an invoice field could open cobr and then be missing
    // from it.
    if (Vazio(fat.nFat) && !Positivo(fat.vOrig) && !Positivo(fat.vDesc) && !Positivo(fat.vLiq) &&
        cobr.Dup.Count() == 0)
        return nullptr;
    auto no = CreateWriterElement(QStringLiteral("cobr"));
    no->AppendChild(GerarFat());
    AnexaTodos(no, GerarDup());
    return no;
}

TFisXmlElemento TNFeXmlWriter::GerarFat() {
    const TFat& fat = FNFe->Cobr.Fat;
    if (Vazio(fat.nFat) && !Positivo(fat.vOrig) && !Positivo(fat.vDesc) && !Positivo(fat.vLiq))
        return nullptr;
    // The conditional operator binds last, so both conditions must hold for the fields to be
    // required. With the option on, version 3.10 still gives opt and version 4.00 gives req; with
    // the option off, both give opt. The one result applies to all four fields.
    const int16_t ocorrencia =
        Opcoes().CamposFatObrigatorios && FNFe->infNFe.Versao >= 4.00 ? req : opt;
    auto no = CreateWriterElement(QStringLiteral("fat"));
    no->AppendChild(
        AppendTypedField(tcStr, "Y03", "nFat", 1, 60, ocorrencia, fat.nFat, "Número da fatura"));
    no->AppendChild(AppendTypedField(tcDe2, "Y04", "vOrig", 1, 15, ocorrencia, Valor(fat.vOrig),
                                     "Valor original da fatura"));
    no->AppendChild(AppendTypedField(tcDe2, "Y05", "vDesc", 1, 15, ocorrencia, Valor(fat.vDesc),
                                     "Valor do desconto da fatura"));
    no->AppendChild(AppendTypedField(tcDe2, "Y06", "vLiq", 1, 15, ocorrencia, Valor(fat.vLiq),
                                     "Valor líquido da fatura"));
    return no;
}

// Makes one dup for each instalment in collection order, without skipping blank ones. The number
// and due date become required at 4.00, while the amount is required in every version.
TFisXmlNodes TNFeXmlWriter::GerarDup() {
    const TDupCollection& dups = FNFe->Cobr.Dup;
    const int16_t ocorrencia = FNFe->infNFe.Versao >= 4.00 ? req : opt;
    TFisXmlNodes nos;
    nos.reserve(dups.Count());
    for (int i = 0; i < dups.Count(); ++i) {
        const TDupCollectionItem& dup = dups[i];
        auto no = CreateWriterElement(QStringLiteral("dup"));
        no->AppendChild(AppendTypedField(tcStr, "Y08", "nDup", 1, 60, ocorrencia, dup.nDup,
                                         "Número da duplicata"));
        no->AppendChild(AppendTypedField(tcDat, "Y09", "dVenc", 10, 10, ocorrencia, dup.dVenc,
                                         "Data de vencimento"));
        no->AppendChild(AppendTypedField(tcDe2, "Y10", "vDup", 1, 15, req, Valor(dup.vDup),
                                         "Valor da duplicata"));
        // The element is moved into the list, so it must be complete by now; the local variable is
        // not to be used afterwards.
        nos.push_back(std::move(no));
    }
    // The limit is reported after the loop and nothing is cut: 120 instalments pass silently,
    // while 121 give 121 elements and one alert.
    if (dups.Count() > 120)
        AlertaOcorrencias("Y07", "dup", "Numero do item", 120);
    return nos;
}

// --- payments --------------------------------------------------------------------------

namespace {

// The children every form of a payment shares: from tPag to the card group.
void DadosPagamento(TFisXmlWriter& w, TFisXmlElemento& no, const TpagCollectionItem& p) {
    // The fields are created through the writer passed in, because this is a free function and not
    // a member. Both layouts of GerarPag call it, with detPag as the parent in one and pag in the
    // other.
    no->AppendChild(w.AppendTypedField(tcStr, "YA02", "tPag", 2, 2, req,
                                       FormaPagamentoParaTexto(p.tPag), "Forma de Pagamento"));
    no->AppendChild(w.AppendTypedField(tcStr, "YA02a", "xPag", 2, 60, opt, p.xPag,
                                       "Descrição do Meio de Pagamento"));
    no->AppendChild(
        w.AppendTypedField(tcDe2, "YA03", "vPag", 1, 15, req, Valor(p.vPag), "Valor do Pagamento"));
    no->AppendChild(
        w.AppendTypedField(tcDat, "YA03a", "dPag", 10, 10, opt, p.dPag, "Data do Pagamento"));
    // The two fields travel as a pair: if either is filled, both are written as required. A
    // payment with UFPag "SP" and no CNPJPag therefore still requests the CNPJPag field.
    if (!p.CNPJPag.isEmpty() || !p.UFPag.isEmpty()) {
        no->AppendChild(w.AppendTypedField(tcStr, "YA03b", "CNPJPag", 14, 14, req, p.CNPJPag,
                                           "CNPJ transacional do pagamento"));
        no->AppendChild(w.AppendTypedField(tcStr, "YA03c", "UFPag", 2, 2, req, p.UFPag,
                                           "UF do CNPJ do estabelecimento onde o pagamento foi "
                                           "processado"));
    }
    // The integration type alone decides whether there is a card group; a filled brand or
    // authorisation number does not open it. Because of this early return, a field meant for every
    // payment has to be added above this line.
    if (p.tpIntegra == tiNaoInformado)
        return;
    // The card element is attached first and filled through the pointer AppendChild returns, so no
    // separate append is needed at the end.
    auto card = no->AppendChild(w.CreateWriterElement(QStringLiteral("card")));
    card->AppendChild(w.AppendTypedField(tcStr, "YA04a", "tpIntegra", 1, 1, req,
                                         TpIntegraParaTexto(p.tpIntegra),
                                         "Tipo de Integração para pagamento"));
    card->AppendChild(w.AppendTypedField(tcStr, "YA05", "CNPJ", 14, 14, opt, p.CNPJ,
                                         "CNPJ da instituição de pagamento"));
    // A brand never given has no code and is left out rather than written as
    // some brand the customer did not use.
    card->AppendChild(w.AppendTypedField(tcStr, "YA06", "tBand", 2, 2, opt,
                                         BandeiraCartaoParaTexto(p.tBand),
                                         "Bandeira da operadora de cartão"));
    card->AppendChild(w.AppendTypedField(tcStr, "YA07", "cAut", 1, 128, opt, p.cAut,
                                         "Número de autorização da operação"));
    card->AppendChild(w.AppendTypedField(tcStr, "YA07a", "CNPJReceb", 14, 14, opt, p.CNPJReceb,
                                         "CNPJ do beneficiário do pagamento"));
    card->AppendChild(w.AppendTypedField(tcStr, "YA07b", "idTermPag", 0, 40, opt, p.idTermPag,
                                         "Identificador do terminal de pagamento"));
}

} // namespace

TFisXmlNodes TNFeXmlWriter::GerarPag() {
    const TpagCollection& pag = FNFe->pag;
    TFisXmlNodes nos;
    // The version changes the nesting and not just the fields. Three payments give one pag with
    // three detPag children from 4.00 on, but three separate pag elements before that. With no
    // payments, the newer layout still returns one pag, while the older returns an empty list.
    if (FNFe->infNFe.Versao >= 4.00) {
        auto no = CreateWriterElement(QStringLiteral("pag"));
        for (int i = 0; i < pag.Count(); ++i) {
            const TpagCollectionItem& p = pag[i];
            auto det = no->AppendChild(CreateWriterElement(QStringLiteral("detPag")));
            // The indicator exists only in the newer layout and precedes tPag, so it is written
            // here and not in the shared function.
            det->AppendChild(AppendTypedField(tcStr, "YA01b", "indPag", 1, 1, opt,
                                              IndicadorPagamentoParaTexto(p.indPag),
                                              "Indicador da Forma de Pagamento"));
            DadosPagamento(*this, det, p);
        }
        // The change belongs to the collection and not to one payment, hence a single vTroco after
        // the loop, behind the last detPag.
        no->AppendChild(AppendTypedField(tcDe2, "YA09", "vTroco", 1, 15, opt, Valor(pag.vTroco),
                                         "Valor do troco"));
        nos.push_back(std::move(no));
    } else {
        for (int i = 0; i < pag.Count(); ++i) {
            auto no = CreateWriterElement(QStringLiteral("pag"));
            DadosPagamento(*this, no, pag[i]);
            nos.push_back(std::move(no));
        }
    }
    // The payments are counted, not the returned elements, because the newer layout returns a
    // single pag however many payments it holds.
    if (pag.Count() > 100)
        AlertaOcorrencias("YA01", "pag", QString(), 100);
    return nos;
}

} // namespace velk
