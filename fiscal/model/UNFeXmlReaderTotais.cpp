// Document-level groups after the items: totals, transport, charges, payment,
// intermediary, additional information, export, purchase, sugar cane and the
// technical responsible.
#include "UNFeXmlReader.h"
#include "UNFeXmlReaderComum.h"

namespace velk {

using namespace leitor_nfe;

// A null node leaves FNFe->Total untouched. The groups are optional and independent, so a note
// with services but no ICMSTot still gets its ISSQNtot. infNFe.Versao must be set before the call,
// since part of ISSQNtot depends on it.
void TNFeXmlReader::LerTotal(const TFisXmlNode* no) {
    if (!no)
        return;
    TTotal& total = FNFe->Total;
    if (const TFisXmlNode* icms = Filho(no, "ICMSTot")) {
        // A reference into the model, so the assignments below go straight into FNFe->Total. A tag
        // missing from the file still has its line executed; the absent group is the case that
        // skips them.
        TICMSTot& t = total.ICMSTot;
        t.vBC = Moeda(icms, "vBC", tcDe2);
        t.vICMS = Moeda(icms, "vICMS", tcDe2);
        t.vICMSDeson = Moeda(icms, "vICMSDeson", tcDe2);
        t.vFCPUFDest = Moeda(icms, "vFCPUFDest", tcDe2);
        t.vICMSUFDest = Moeda(icms, "vICMSUFDest", tcDe2);
        t.vICMSUFRemet = Moeda(icms, "vICMSUFRemet", tcDe2);
        t.vFCP = Moeda(icms, "vFCP", tcDe2);
        t.vBCST = Moeda(icms, "vBCST", tcDe2);
        t.vST = Moeda(icms, "vST", tcDe2);
        t.vFCPST = Moeda(icms, "vFCPST", tcDe2);
        t.vFCPSTRet = Moeda(icms, "vFCPSTRet", tcDe2);
        t.qBCMono = Moeda(icms, "qBCMono", tcDe2);
        t.vICMSMono = Moeda(icms, "vICMSMono", tcDe2);
        t.qBCMonoReten = Moeda(icms, "qBCMonoReten", tcDe2);
        t.vICMSMonoReten = Moeda(icms, "vICMSMonoReten", tcDe2);
        t.qBCMonoRet = Moeda(icms, "qBCMonoRet", tcDe2);
        t.vICMSMonoRet = Moeda(icms, "vICMSMonoRet", tcDe2);
        t.vProd = Moeda(icms, "vProd", tcDe2);
        t.vFrete = Moeda(icms, "vFrete", tcDe2);
        t.vSeg = Moeda(icms, "vSeg", tcDe2);
        t.vDesc = Moeda(icms, "vDesc", tcDe2);
        t.vII = Moeda(icms, "vII", tcDe2);
        t.vIPI = Moeda(icms, "vIPI", tcDe2);
        t.vIPIDevol = Moeda(icms, "vIPIDevol", tcDe2);
        t.vPIS = Moeda(icms, "vPIS", tcDe2);
        t.vCOFINS = Moeda(icms, "vCOFINS", tcDe2);
        t.vOutro = Moeda(icms, "vOutro", tcDe2);
        t.vNF = Moeda(icms, "vNF", tcDe2);
        t.vTotTrib = Moeda(icms, "vTotTrib", tcDe2);
    }
    if (const TFisXmlNode* iss = Filho(no, "ISSQNtot")) {
        // vBC, vPIS, vCOFINS and vOutro also exist in ICMSTot. Searching under iss and storing in
        // this t keeps the two sets apart.
        TISSQNtot& t = total.ISSQNtot;
        t.vServ = Moeda(iss, "vServ", tcDe2);
        t.vBC = Moeda(iss, "vBC", tcDe2);
        t.vISS = Moeda(iss, "vISS", tcDe2);
        t.vPIS = Moeda(iss, "vPIS", tcDe2);
        t.vCOFINS = Moeda(iss, "vCOFINS", tcDe2);
        // These tags are read from layout 3.00 on; for a 2.00 file just the five fields above are
        // filled.
        if (FNFe->infNFe.Versao >= 3.0) {
            t.dCompet = Data(iss, "dCompet", tcDat);
            t.vDeducao = Moeda(iss, "vDeducao", tcDe2);
            t.vOutro = Moeda(iss, "vOutro", tcDe2);
            t.vDescIncond = Moeda(iss, "vDescIncond", tcDe2);
            t.vDescCond = Moeda(iss, "vDescCond", tcDe2);
            t.vISSRet = Moeda(iss, "vISSRet", tcDe2);
            // An absent or empty cRegTrib is handed on as "0", so the converter does not get an
            // empty text.
            const QString regime = Texto(iss, "cRegTrib");
            t.cRegTrib =
                Leniente(TextoParaRegTribISSQN, regime.isEmpty() ? QStringLiteral("0") : regime);
        }
    }
    if (const TFisXmlNode* ret = Filho(no, "retTrib")) {
        TretTrib& t = total.retTrib;
        t.vRetPIS = Moeda(ret, "vRetPIS", tcDe2);
        t.vRetCOFINS = Moeda(ret, "vRetCOFINS", tcDe2);
        t.vRetCSLL = Moeda(ret, "vRetCSLL", tcDe2);
        t.vBCIRRF = Moeda(ret, "vBCIRRF", tcDe2);
        t.vIRRF = Moeda(ret, "vIRRF", tcDe2);
        t.vBCRetPrev = Moeda(ret, "vBCRetPrev", tcDe2);
        t.vRetPrev = Moeda(ret, "vRetPrev", tcDe2);
    }
    LerGruposReformaTotal(no);
    // vNFTot is a direct child of total and not part of ICMSTot. It goes through Decimal, while
    // vNF goes through Moeda.
    total.vNFTot = Decimal(no, "vNFTot", tcDe2);
}

// A null node leaves FNFe->Transp untouched. Direct tags are read first, then the single optional
// groups, then reboque and vol, which can repeat and are rebuilt from empty lists.
void TNFeXmlReader::LerTransp(const TFisXmlNode* no) {
    if (!no)
        return;
    TTransp& transp = FNFe->Transp;
    transp.modFrete = Leniente(TextoParaModalidadeFrete, Texto(no, "modFrete"));
    transp.vagao = Texto(no, "vagao");
    transp.balsa = Texto(no, "balsa");
    if (const TFisXmlNode* t = Filho(no, "transporta")) {
        transp.Transporta.CNPJCPF = ObterCNPJCPF(t);
        transp.Transporta.xNome = Nome(t);
        transp.Transporta.IE = Texto(t, "IE");
        transp.Transporta.xEnder = Texto(t, "xEnder");
        transp.Transporta.xMun = Texto(t, "xMun");
        transp.Transporta.UF = Texto(t, "UF");
    }
    if (const TFisXmlNode* ret = Filho(no, "retTransp")) {
        transp.retTransp.vServ = Moeda(ret, "vServ", tcDe2);
        transp.retTransp.vBCRet = Moeda(ret, "vBCRet", tcDe2);
        transp.retTransp.pICMSRet = Moeda(ret, "pICMSRet", tcDe2);
        transp.retTransp.vICMSRet = Moeda(ret, "vICMSRet", tcDe2);
        transp.retTransp.CFOP = ObterConteudo(Filho(ret, "CFOP"), tcEsp).toString();
        transp.retTransp.cMunFG = Inteiro(ret, "cMunFG");
    }
    if (const TFisXmlNode* veic = Filho(no, "veicTransp")) {
        transp.veicTransp.placa = Texto(veic, "placa");
        transp.veicTransp.UF = Texto(veic, "UF");
        transp.veicTransp.RNTC = Texto(veic, "RNTC");
    }
    // Cleared before the loop, so a transp without reboque gives an empty list instead of older
    // entries.
    transp.Reboque.Clear();
    for (const TFisXmlNode* r : Filhos(no, "reboque")) {
        TReboqueCollectionItem& item = transp.Reboque.New();
        item.placa = Texto(r, "placa");
        item.UF = Texto(r, "UF");
        item.RNTC = Texto(r, "RNTC");
    }
    transp.Vol.Clear();
    for (const TFisXmlNode* v : Filhos(no, "vol")) {
        TVolCollectionItem& vol = transp.Vol.New();
        vol.qVol = Inteiro(v, "qVol");
        vol.esp = Texto(v, "esp");
        vol.marca = Texto(v, "marca");
        vol.nVol = Texto(v, "nVol");
        vol.pesoL = Moeda(v, "pesoL", tcDe3);
        vol.pesoB = Moeda(v, "pesoB", tcDe3);
        vol.Lacres.Clear();
        // The lacres element repeats, despite its plural name, and each one holds a single nLacre:
        // a vol with three of them gets three entries in its own list.
        for (const TFisXmlNode* l : Filhos(v, "lacres"))
            vol.Lacres.New().nLacre = Texto(l, "nLacre");
    }
}

// Takes infNFe and finds cobr itself, unlike the methods that are handed their group node. Without
// cobr it returns before touching FNFe->Cobr.
void TNFeXmlReader::LerCobr(const TFisXmlNode* infNFe) {
    const TFisXmlNode* cobr = FilhoQualquerNs(infNFe, "cobr");
    if (!cobr)
        return;
    TCobr& destino = FNFe->Cobr;
    if (const TFisXmlNode* fat = FilhoQualquerNs(cobr, "fat")) {
        destino.Fat.nFat = Texto(fat, "nFat");
        destino.Fat.vOrig = Moeda(fat, "vOrig", tcDe2);
        destino.Fat.vDesc = Moeda(fat, "vDesc", tcDe2);
        destino.Fat.vLiq = Moeda(fat, "vLiq", tcDe2);
    }
    // dup is a sibling of fat, so the instalments are read even when fat is missing.
    destino.Dup.Clear();
    for (const TFisXmlNode* d : Filhos(cobr, "dup")) {
        TDupCollectionItem& dup = destino.Dup.New();
        dup.nDup = Texto(d, "nDup");
        dup.dVenc = Data(d, "dVenc", tcDat);
        dup.vDup = Moeda(d, "vDup", tcDe2);
    }
}

// Brings two layouts into one list. From 4.00 there is one pag group whose detPag children are the
// payments; in 3.x each pag directly under infNFe is a payment. A 4.00 file with two detPag and a
// 3.10 file with two pag both give two entries. infNFe.Versao must already be set.
void TNFeXmlReader::LerPag(const TFisXmlNode* infNFe) {
    const double versao = FNFe->infNFe.Versao;
    if (versao < 3.0)
        return; // no payment group before layout 3.00
    TpagCollection& pag = FNFe->pag;
    // Cleared before the group is searched, so a 4.00 note without pag ends with an empty list.
    pag.Clear();
    TFisXmlNodeArray pagamentos;
    if (versao >= 4.0) {
        const TFisXmlNode* grupo = FilhoQualquerNs(infNFe, "pag");
        if (!grupo)
            return;
        // vTroco belongs to the group as a whole, so it is stored on the collection and not on a
        // payment. The 3.x branch does not read it.
        pag.vTroco = Moeda(grupo, "vTroco", tcDe2);
        pagamentos = FilhosQualquerNs(grupo, "detPag");
    } else {
        pagamentos = FilhosQualquerNs(infNFe, "pag");
    }
    for (const TFisXmlNode* no : pagamentos)
        LerDetPag(no, pag.New());
}

// The node is a detPag from 4.00 on and a pag in 3.x; the tags inside are read alike. Here pag is
// a single payment, whereas in LerPag the same name is the collection.
void TNFeXmlReader::LerDetPag(const TFisXmlNode* no, TpagCollectionItem& pag) {
    // This converter is called directly, without the Leniente wrapper used for tPag on the next
    // line.
    pag.indPag = CodigoParaIndicadorPagamentoEstrito(Texto(no, "indPag"));
    pag.tPag = Leniente(TextoParaFormaPagamento, Texto(no, "tPag"));
    pag.xPag = Texto(no, "xPag");
    pag.vPag = Moeda(no, "vPag", tcDe2);
    pag.dPag = Data(no, "dPag", tcDat);
    pag.CNPJPag = Texto(no, "CNPJPag");
    pag.UFPag = Texto(no, "UFPag");
    // The CNPJ inside card goes to pag.CNPJ and must not be mixed up with CNPJPag, which is read
    // from the payment itself. Without card these fields keep the values New() gave them.
    if (const TFisXmlNode* card = Filho(no, "card")) {
        pag.tpIntegra = Leniente(TextoParaTpIntegra, Texto(card, "tpIntegra"));
        pag.CNPJ = Texto(card, "CNPJ");
        pag.tBand = Leniente(TextoParaBandeiraCartao, Texto(card, "tBand"));
        pag.cAut = Texto(card, "cAut");
        pag.CNPJReceb = Texto(card, "CNPJReceb");
        pag.idTermPag = Texto(card, "idTermPag");
    }
}

// A null node leaves infIntermed as it is.
void TNFeXmlReader::LerInfIntermed(const TFisXmlNode* no) {
    if (!no)
        return;
    FNFe->infIntermed.CNPJ = Texto(no, "CNPJ");
    FNFe->infIntermed.idCadIntTran = Texto(no, "idCadIntTran");
}

// The three lists are cleared after the null test, so a note without this group leaves InfAdic
// wholly untouched.
void TNFeXmlReader::LerInfAdic(const TFisXmlNode* no) {
    if (!no)
        return;
    TInfAdic& adic = FNFe->InfAdic;
    adic.infAdFisco = Texto(no, "infAdFisco");
    adic.infCpl = Texto(no, "infCpl");
    // Shared by both observation loops. xCampo is an attribute, not a child element; when it is
    // missing the result is an empty QString, so the observation is still kept with its text.
    const auto campo = [](const TFisXmlNode* obs) {
        const TFisXmlAttribute* a = obs->Attributes().GetItem(QStringLiteral("xCampo"));
        return a ? a->Content() : QString();
    };
    adic.obsCont.Clear();
    for (const TFisXmlNode* obs : Filhos(no, "obsCont")) {
        TobsContCollectionItem& item = adic.obsCont.New();
        item.xCampo = campo(obs);
        item.xTexto = Texto(obs, "xTexto");
    }
    adic.obsFisco.Clear();
    for (const TFisXmlNode* obs : Filhos(no, "obsFisco")) {
        TobsFiscoCollectionItem& item = adic.obsFisco.New();
        item.xCampo = campo(obs);
        item.xTexto = Texto(obs, "xTexto");
    }
    adic.procRef.Clear();
    for (const TFisXmlNode* proc : Filhos(no, "procRef")) {
        TprocRefCollectionItem& item = adic.procRef.New();
        item.nProc = Texto(proc, "nProc");
        item.indProc = Leniente(TextoParaIndicadorProcesso, Texto(proc, "indProc"));
        item.tpAto = Leniente(TextoParaTpAto, Texto(proc, "tpAto"));
    }
}

// UFEmbarq and xLocEmbarq are read as well as UFSaidaPais, xLocExporta and xLocDespacho, with no
// version test, so the method serves files that use either set of tags.
void TNFeXmlReader::LerExporta(const TFisXmlNode* no) {
    if (!no)
        return;
    FNFe->exporta.UFembarq = Texto(no, "UFEmbarq");
    FNFe->exporta.xLocEmbarq = Texto(no, "xLocEmbarq");
    FNFe->exporta.UFSaidaPais = Texto(no, "UFSaidaPais");
    FNFe->exporta.xLocExporta = Texto(no, "xLocExporta");
    FNFe->exporta.xLocDespacho = Texto(no, "xLocDespacho");
}

void TNFeXmlReader::LerCompra(const TFisXmlNode* no) {
    if (!no)
        return;
    FNFe->compra.xNEmp = Texto(no, "xNEmp");
    FNFe->compra.xPed = Texto(no, "xPed");
    FNFe->compra.xCont = Texto(no, "xCont");
}

// The three quantity totals go through Decimal with ten decimals, the money values through Moeda
// with two. Reading can stop with an exception here, because the day of a forDia is mandatory.
void TNFeXmlReader::LerCana(const TFisXmlNode* no) {
    if (!no)
        return;
    Tcana& cana = FNFe->cana;
    cana.safra = Texto(no, "safra");
    cana.ref = Texto(no, "ref");
    cana.qTotMes = Decimal(no, "qTotMes", tcDe10);
    cana.qTotAnt = Decimal(no, "qTotAnt", tcDe10);
    cana.qTotGer = Decimal(no, "qTotGer", tcDe10);
    cana.vFor = Moeda(no, "vFor", tcDe2);
    cana.vTotDed = Moeda(no, "vTotDed", tcDe2);
    cana.vLiqFor = Moeda(no, "vLiqFor", tcDe2);
    cana.fordia.Clear();
    for (const TFisXmlNode* dia : Filhos(no, "forDia")) {
        const TFisXmlAttribute* atributo = dia->Attributes().GetItem(QStringLiteral("dia"));
        // Trimmed before the test, so an attribute made of blanks counts as missing.
        const QString texto = atributo ? atributo->Content().trimmed() : QString();
        // A missing day throws, while LerInfAdic accepts a missing attribute. The test stands
        // before New(), so no entry is added for a forDia without a day. The quotes in the message
        // are empty in this case.
        if (texto.isEmpty())
            throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
        TForDiaCollectionItem& item = cana.fordia.New();
        item.dia = static_cast<int>(LeInteiroEstrito(texto, false));
        item.qtde = Moeda(dia, "qtde", tcDe10);
    }
    cana.deduc.Clear();
    for (const TFisXmlNode* d : Filhos(no, "deduc")) {
        TDeducCollectionItem& item = cana.deduc.New();
        item.xDed = Texto(d, "xDed");
        item.vDed = Moeda(d, "vDed", tcDe2);
    }
}

// A null node leaves infRespTec untouched. idCSRT is stored as a number, so "01" is held as 1 and
// its leading zero is not kept.
void TNFeXmlReader::LerInfRespTec(const TFisXmlNode* no) {
    if (!no)
        return;
    TinfRespTec& resp = FNFe->infRespTec;
    resp.CNPJ = Texto(no, "CNPJ");
    resp.xContato = Texto(no, "xContato");
    resp.email = Texto(no, "email");
    resp.fone = Texto(no, "fone");
    resp.idCSRT = Inteiro(no, "idCSRT");
    resp.hashCSRT = Texto(no, "hashCSRT");
}

} // namespace velk
