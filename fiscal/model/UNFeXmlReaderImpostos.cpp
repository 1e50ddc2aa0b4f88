// Item taxes of the NF-e reader: ICMS in all its variants, ICMSUFDest, IPI,
// II, PIS, COFINS with their substitution groups, and ISSQN.
#include "UNFeXmlReader.h"
#include "UNFeXmlReaderComum.h"

#include <array>

namespace velk {

using namespace leitor_nfe;

// Fans the item's tax groups out to their own readers. Only vTotTrib is assigned on each call; a
// tax whose group is absent is left as the model had it. IS and IBSCBS come last and live in the
// reform unit, where strict codes can raise: by then the taxes above are already stored.
void TNFeXmlReader::LerImposto(const TFisXmlNode* no, TImposto& imposto) {
    imposto.vTotTrib = Moeda(no, "vTotTrib", tcDe2);
    if (const TFisXmlNode* icms = Filho(no, "ICMS"))
        LerICMS(icms, imposto.ICMS);
    if (const TFisXmlNode* uf = Filho(no, "ICMSUFDest"))
        LerICMSUFDest(uf, imposto.ICMSUFDest);
    if (const TFisXmlNode* ipi = Filho(no, "IPI"))
        LerIPI(ipi, imposto.IPI);
    if (const TFisXmlNode* ii = Filho(no, "II"))
        LerII(ii, imposto.II);
    if (const TFisXmlNode* pis = Filho(no, "PIS"))
        LerPIS(pis, imposto.PIS);
    if (const TFisXmlNode* pisst = Filho(no, "PISST"))
        LerPISST(pisst, imposto.PISST);
    if (const TFisXmlNode* cofins = Filho(no, "COFINS"))
        LerCOFINS(cofins, imposto.COFINS);
    if (const TFisXmlNode* cofinsst = Filho(no, "COFINSST"))
        LerCOFINSST(cofinsst, imposto.COFINSST);
    if (const TFisXmlNode* issqn = Filho(no, "ISSQN"))
        LerISSQN(issqn, imposto.ISSQN);
    if (const TFisXmlNode* is = Filho(no, "IS"))
        LerIS(is, imposto.ISel);
    if (const TFisXmlNode* ibscbs = Filho(no, "IBSCBS"))
        LerIBSCBS(ibscbs, imposto.IBSCBS);
}

// Finds the variant by trying the known group names, then adjusts the CST that the variant gave. A
// group whose name is not in the list is not read, so a new variant must be added there as well as
// its tags in LerVarianteICMS.
void TNFeXmlReader::LerICMS(const TFisXmlNode* no, TICMS& icms) {
    static constexpr std::array kVariantes{
        "ICMS00",    "ICMS02",    "ICMS10",    "ICMS15",    "ICMS20",    "ICMS30",   "ICMS40",
        "ICMS51",    "ICMS53",    "ICMS60",    "ICMS61",    "ICMS70",    "ICMS90",   "ICMSSN101",
        "ICMSSN102", "ICMSSN201", "ICMSSN202", "ICMSSN500", "ICMSSN900", "ICMSPart", "ICMSST"};
    // The search does not stop at the first hit. LerVarianteICMS rewrites nearly the whole of
    // icms, so if two groups were present the later one in this list would win, whatever their
    // order in the document.
    for (const char* nome : kVariantes)
        if (const TFisXmlNode* variante = Filho(no, nome))
            LerVarianteICMS(variante, icms);

    // The partition and transfer groups carry the plain CST; the writer needs
    // the marked value to choose those groups again.
    if (FilhoQualquerNs(no, "ICMSPart")) {
        // Must run after the loop, which sets the plain CST compared here. An ICMSPart read as
        // cst10 ends as cstPart10 and one read as cst90 as cstPart90; other values stay plain.
        if (icms.CST == cst10)
            icms.CST = cstPart10;
        else if (icms.CST == cst90)
            icms.CST = cstPart90;
    } else if (FilhoQualquerNs(no, "ICMSST")) {
        // The same step for ICMSST: cst41 becomes cstRep41 and cst60 becomes cstRep60. It is
        // reached only when there is no ICMSPart.
        if (icms.CST == cst41)
            icms.CST = cstRep41;
        else if (icms.CST == cst60)
            icms.CST = cstRep60;
    }
}

// One reader for the whole set of variants: it asks for the tags of them all, and those the
// present group lacks read as 0 or empty text. This also clears amounts left from an earlier read,
// so fields need no reset beforehand, motRedAdRem apart.
void TNFeXmlReader::LerVarianteICMS(const TFisXmlNode* no, TICMS& icms) {
    icms.orig = Leniente(TextoParaOrigemMercadoria, Texto(no, "orig"));
    // CST and CSOSN are both converted whichever of them the group carries, so the absent one is
    // made from empty text. Its value in the model is no proof that the document had that code.
    icms.CST = Leniente(TextoParaCSTIcms, Texto(no, "CST"));
    icms.CSOSN = Leniente(TextoParaCSOSNIcms, Texto(no, "CSOSN"));
    icms.modBC = Leniente(TextoParaDeterminacaoBaseIcms, Texto(no, "modBC"));
    icms.pRedBC = Moeda(no, "pRedBC", tcDe2);
    icms.vBC = Moeda(no, "vBC", tcDe2);
    icms.pICMS = Moeda(no, "pICMS", tcDe2);
    icms.vICMSOp = Moeda(no, "vICMSOp", tcDe2);
    icms.pDif = Moeda(no, "pDif", tcDe4);
    icms.vICMSDif = Moeda(no, "vICMSDif", tcDe2);
    icms.vICMS = Moeda(no, "vICMS", tcDe2);
    icms.vBCFCP = Moeda(no, "vBCFCP", tcDe2);
    icms.pFCP = Moeda(no, "pFCP", tcDe2);
    icms.vFCP = Moeda(no, "vFCP", tcDe2);
    icms.modBCST = Leniente(TextoParaDeterminacaoBaseIcmsST, Texto(no, "modBCST"));
    icms.pMVAST = Moeda(no, "pMVAST", tcDe2);
    icms.pRedBCST = Moeda(no, "pRedBCST", tcDe2);
    icms.vBCST = Moeda(no, "vBCST", tcDe2);
    icms.pICMSST = Moeda(no, "pICMSST", tcDe2);
    icms.vICMSST = Moeda(no, "vICMSST", tcDe2);
    icms.vBCFCPST = Moeda(no, "vBCFCPST", tcDe2);
    icms.pFCPST = Moeda(no, "pFCPST", tcDe2);
    icms.vFCPST = Moeda(no, "vFCPST", tcDe2);
    icms.UFST = Texto(no, "UFST");
    icms.pBCOp = Moeda(no, "pBCOp", tcDe2);
    icms.vBCSTRet = Moeda(no, "vBCSTRet", tcDe2);
    icms.vICMSSTRet = Moeda(no, "vICMSSTRet", tcDe2);
    icms.vICMSDeson = Moeda(no, "vICMSDeson", tcDe2);
    icms.vBCFCPSTRet = Moeda(no, "vBCFCPSTRet", tcDe2);
    icms.pFCPSTRet = Moeda(no, "pFCPSTRet", tcDe2);
    icms.vFCPSTRet = Moeda(no, "vFCPSTRet", tcDe2);
    icms.pST = Moeda(no, "pST", tcDe4);
    icms.motDesICMS = Leniente(TextoParaMotivoDesoneracaoICMS, Texto(no, "motDesICMS"));
    icms.pCredSN = Moeda(no, "pCredSN", tcDe2);
    icms.vCredICMSSN = Moeda(no, "vCredICMSSN", tcDe2);
    icms.vBCSTDest = Moeda(no, "vBCSTDest", tcDe2);
    icms.vICMSSTDest = Moeda(no, "vICMSSTDest", tcDe2);
    icms.pRedBCEfet = Moeda(no, "pRedBCEfet", tcDe2);
    icms.vBCEfet = Moeda(no, "vBCEfet", tcDe2);
    icms.pICMSEfet = Moeda(no, "pICMSEfet", tcDe2);
    icms.vICMSEfet = Moeda(no, "vICMSEfet", tcDe2);
    icms.vICMSSubstituto = Moeda(no, "vICMSSubstituto", tcDe2);
    icms.vICMSSTDeson = Moeda(no, "vICMSSTDeson", tcDe2);
    // Uses the same list of reasons as motDesICMS, but from its own tag, so the two may differ in
    // one item.
    icms.motDesICMSST = Leniente(TextoParaMotivoDesoneracaoICMS, Texto(no, "motDesICMSST"));
    icms.pFCPDif = Moeda(no, "pFCPDif", tcDe4);
    icms.vFCPDif = Moeda(no, "vFCPDif", tcDe2);
    icms.vFCPEfet = Moeda(no, "vFCPEfet", tcDe2);
    icms.adRemICMS = Moeda(no, "adRemICMS", tcDe4);
    icms.vICMSMono = Moeda(no, "vICMSMono", tcDe2);
    icms.adRemICMSReten = Moeda(no, "adRemICMSReten", tcDe4);
    icms.vICMSMonoReten = Moeda(no, "vICMSMonoReten", tcDe2);
    icms.vICMSMonoDif = Moeda(no, "vICMSMonoDif", tcDe2);
    icms.adRemICMSRet = Moeda(no, "adRemICMSRet", tcDe4);
    icms.vICMSMonoRet = Moeda(no, "vICMSMonoRet", tcDe2);
    icms.qBCMono = Moeda(no, "qBCMono", tcDe2);
    icms.qBCMonoReten = Moeda(no, "qBCMonoReten", tcDe2);
    icms.pRedAdRem = Moeda(no, "pRedAdRem", tcDe2);
    // The reason is read only along with a reduction. With pRedAdRem missing or 0 the tag is
    // ignored and motRedAdRem keeps its former value; with 10.00 it is converted.
    if (!icms.pRedAdRem.EhZero())
        icms.motRedAdRem = Leniente(TextoParaMotRedAdRem, Texto(no, "motRedAdRem"));
    icms.qBCMonoRet = Moeda(no, "qBCMonoRet", tcDe2);
    icms.vICMSMonoOp = Moeda(no, "vICMSMonoOp", tcDe2);
    // Compared by hand to keep three states: "1" gives tieSim, "0" gives tieNao, and a missing tag
    // or other text gives tieNenhum. An absent answer thus stays distinct from an explicit no.
    const QString deduz = Texto(no, "indDeduzDeson");
    icms.indDeduzDeson = deduz == u"1" ? tieSim : deduz == u"0" ? tieNao : tieNenhum;
    icms.cBenefRBC = Texto(no, "cBenefRBC");
}

// Shares and amounts are taken as the document states them; nothing is derived from the base and
// the rates. A missing tag sets its field to 0.
void TNFeXmlReader::LerICMSUFDest(const TFisXmlNode* no, TICMSUFDest& uf) {
    uf.vBCUFDest = Moeda(no, "vBCUFDest", tcDe2);
    uf.vBCFCPUFDest = Moeda(no, "vBCFCPUFDest", tcDe2);
    uf.pFCPUFDest = Moeda(no, "pFCPUFDest", tcDe2);
    uf.pICMSUFDest = Moeda(no, "pICMSUFDest", tcDe2);
    uf.pICMSInter = Moeda(no, "pICMSInter", tcDe2);
    uf.pICMSInterPart = Moeda(no, "pICMSInterPart", tcDe2);
    uf.vFCPUFDest = Moeda(no, "vFCPUFDest", tcDe2);
    uf.vICMSUFDest = Moeda(no, "vICMSUFDest", tcDe2);
    uf.vICMSUFRemet = Moeda(no, "vICMSUFRemet", tcDe2);
}

// Depends on FNFe->Ide.tpNF, so the identification must be read before the items. The CST is
// settled in steps, each overriding the one before: default by direction, then IPITrib, then
// IPINT. An outgoing document with neither group ends with ipi03, an incoming one with ipi53.
void TNFeXmlReader::LerIPI(const TFisXmlNode* no, TIPI& ipi) {
    ipi.clEnq = Texto(no, "clEnq");
    ipi.CNPJProd = Texto(no, "CNPJProd");
    ipi.cSelo = Texto(no, "cSelo");
    ipi.qSelo = Inteiro(no, "qSelo");
    ipi.cEnq = Texto(no, "cEnq");
    // Without a situation group the direction of the document decides it.
    if (FNFe->Ide.tpNF == tnEntrada)
        ipi.CST = ipi53;
    else if (FNFe->Ide.tpNF == tnSaida)
        ipi.CST = ipi03;
    // Has to follow the default above, or the default would replace the code the document wrote.
    // The amounts are assigned only here, so without IPITrib they keep their former values.
    if (const TFisXmlNode* trib = Filho(no, "IPITrib")) {
        ipi.CST = Leniente(TextoParaCstIpi, Texto(trib, "CST"));
        ipi.vBC = Moeda(trib, "vBC", tcDe2);
        ipi.qUnid = Moeda(trib, "qUnid", tcDe4);
        ipi.vUnid = Moeda(trib, "vUnid", tcDe4);
        ipi.pIPI = Moeda(trib, "pIPI", tcDe2);
        ipi.vIPI = Moeda(trib, "vIPI", tcDe2);
    }
    if (const TFisXmlNode* nt = Filho(no, "IPINT"))
        ipi.CST = Leniente(TextoParaCstIpi, Texto(nt, "CST"));
}

// The model spells the base vBc while the tag is vBC; tag names are matched exactly, so the two
// spellings must not be unified in the lookup.
void TNFeXmlReader::LerII(const TFisXmlNode* no, TII& ii) {
    ii.vBc = Moeda(no, "vBC", tcDe2);
    ii.vDespAdu = Moeda(no, "vDespAdu", tcDe2);
    ii.vII = Moeda(no, "vII", tcDe2);
    ii.vIOF = Moeda(no, "vIOF", tcDe2);
}

// The tax comes in one of four groups, and the CST is read from inside the group found. The tests
// are not exclusive: with more than one present, the last tested sets the CST. Fields that the
// group does not define are left alone, so PISAliq does not touch qBCProd or vAliqProd.
void TNFeXmlReader::LerPIS(const TFisXmlNode* no, TPIS& pis) {
    if (const TFisXmlNode* aliq = Filho(no, "PISAliq")) {
        pis.CST = Leniente(TextoParaCSTPis, Texto(aliq, "CST"));
        pis.vBC = Moeda(aliq, "vBC", tcDe2);
        pis.pPIS = Moeda(aliq, "pPIS", tcDe2);
        pis.vPIS = Moeda(aliq, "vPIS", tcDe2);
    }
    if (const TFisXmlNode* qtde = Filho(no, "PISQtde")) {
        pis.CST = Leniente(TextoParaCSTPis, Texto(qtde, "CST"));
        pis.qBCProd = Moeda(qtde, "qBCProd", tcDe4);
        pis.vAliqProd = Moeda(qtde, "vAliqProd", tcDe4);
        pis.vPIS = Moeda(qtde, "vPIS", tcDe2);
    }
    // This group yields a situation code and no amounts; base, rate and value stay as they were.
    if (const TFisXmlNode* nt = Filho(no, "PISNT"))
        pis.CST = Leniente(TextoParaCSTPis, Texto(nt, "CST"));
    // Asks for both ways of charging, base with percentage and quantity with unit rate. The
    // document may use just one; the tags of the other read as 0.
    if (const TFisXmlNode* outr = Filho(no, "PISOutr")) {
        pis.CST = Leniente(TextoParaCSTPis, Texto(outr, "CST"));
        pis.vBC = Moeda(outr, "vBC", tcDe2);
        pis.pPIS = Moeda(outr, "pPIS", tcDe2);
        pis.qBCProd = Moeda(outr, "qBCProd", tcDe4);
        pis.vAliqProd = Moeda(outr, "vAliqProd", tcDe4);
        pis.vPIS = Moeda(outr, "vPIS", tcDe2);
    }
}

// Flat, unlike PIS: the tags sit directly in PISST, with no inner group and no CST to read. Both
// ways of charging are asked for, and the unused one becomes 0. The members vBc and pPis differ in
// case from their tags.
void TNFeXmlReader::LerPISST(const TFisXmlNode* no, TPISST& pisst) {
    pisst.vBc = Moeda(no, "vBC", tcDe2);
    pisst.pPis = Moeda(no, "pPIS", tcDe2);
    pisst.qBCProd = Moeda(no, "qBCProd", tcDe4);
    pisst.vAliqProd = Moeda(no, "vAliqProd", tcDe4);
    pisst.vPIS = Moeda(no, "vPIS", tcDe2);
    pisst.indSomaPISST = Leniente(TextoParaIndSomaPISST, Texto(no, "indSomaPISST"));
}

// Mirrors LerPIS group by group, with COFINS in the tag names; a change to how one handles its
// groups normally belongs in the other too.
void TNFeXmlReader::LerCOFINS(const TFisXmlNode* no, TCOFINS& cofins) {
    if (const TFisXmlNode* aliq = Filho(no, "COFINSAliq")) {
        cofins.CST = Leniente(TextoParaCSTCofins, Texto(aliq, "CST"));
        cofins.vBC = Moeda(aliq, "vBC", tcDe2);
        cofins.pCOFINS = Moeda(aliq, "pCOFINS", tcDe2);
        cofins.vCOFINS = Moeda(aliq, "vCOFINS", tcDe2);
    }
    if (const TFisXmlNode* qtde = Filho(no, "COFINSQtde")) {
        cofins.CST = Leniente(TextoParaCSTCofins, Texto(qtde, "CST"));
        cofins.qBCProd = Moeda(qtde, "qBCProd", tcDe4);
        cofins.vAliqProd = Moeda(qtde, "vAliqProd", tcDe4);
        cofins.vCOFINS = Moeda(qtde, "vCOFINS", tcDe2);
    }
    if (const TFisXmlNode* nt = Filho(no, "COFINSNT"))
        cofins.CST = Leniente(TextoParaCSTCofins, Texto(nt, "CST"));
    // As in PISOutr, percentage and quantity tags are both read, and those absent clear their
    // fields to 0.
    if (const TFisXmlNode* outr = Filho(no, "COFINSOutr")) {
        cofins.CST = Leniente(TextoParaCSTCofins, Texto(outr, "CST"));
        cofins.vBC = Moeda(outr, "vBC", tcDe2);
        cofins.pCOFINS = Moeda(outr, "pCOFINS", tcDe2);
        cofins.qBCProd = Moeda(outr, "qBCProd", tcDe4);
        cofins.vAliqProd = Moeda(outr, "vAliqProd", tcDe4);
        cofins.vCOFINS = Moeda(outr, "vCOFINS", tcDe2);
    }
}

// The counterpart of LerPISST, again flat and without CST; here the member names match the tags
// letter by letter.
void TNFeXmlReader::LerCOFINSST(const TFisXmlNode* no, TCOFINSST& cofinsst) {
    cofinsst.vBC = Moeda(no, "vBC", tcDe2);
    cofinsst.pCOFINS = Moeda(no, "pCOFINS", tcDe2);
    cofinsst.qBCProd = Moeda(no, "qBCProd", tcDe4);
    cofinsst.vAliqProd = Moeda(no, "vAliqProd", tcDe4);
    cofinsst.vCOFINS = Moeda(no, "vCOFINS", tcDe2);
    cofinsst.indSomaCOFINSST = Leniente(TextoParaIndSomaCOFINSST, Texto(no, "indSomaCOFINSST"));
}

// Municipality and country codes become integers, 0 when the tag is missing. cListServ, cServico
// and nProcesso stay text, which keeps leading zeros and punctuation: "07.02" remains "07.02".
void TNFeXmlReader::LerISSQN(const TFisXmlNode* no, TISSQN& issqn) {
    issqn.vBC = Moeda(no, "vBC", tcDe2);
    issqn.vAliq = Moeda(no, "vAliq", tcDe2);
    issqn.vISSQN = Moeda(no, "vISSQN", tcDe2);
    issqn.cMunFG = Inteiro(no, "cMunFG");
    issqn.cListServ = Texto(no, "cListServ");
    // This code, indISS and indIncentivo are converted leniently, so an unknown one falls to the
    // first value of its list and the read goes on.
    issqn.cSitTrib = Leniente(TextoParaISSQNcSitTrib, Texto(no, "cSitTrib"));
    issqn.vDeducao = Moeda(no, "vDeducao", tcDe2);
    issqn.vOutro = Moeda(no, "vOutro", tcDe2);
    issqn.vDescIncond = Moeda(no, "vDescIncond", tcDe2);
    issqn.vDescCond = Moeda(no, "vDescCond", tcDe2);
    issqn.vISSRet = Moeda(no, "vISSRet", tcDe2);
    issqn.indISS = Leniente(TextoParaIndISS, Texto(no, "indISS"));
    issqn.cServico = Texto(no, "cServico");
    issqn.cMun = Inteiro(no, "cMun");
    issqn.cPais = Inteiro(no, "cPais");
    issqn.nProcesso = Texto(no, "nProcesso");
    issqn.indIncentivo = Leniente(TextoParaIndIncentivo, Texto(no, "indIncentivo"));
}

} // namespace velk
