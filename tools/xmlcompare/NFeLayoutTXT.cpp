/*
 * Holds the field order of each record for the 1.10, 2.00, 3.10 and 4.00 versions of the NF-e TXT
 * format and writes the chosen one out as text. The 4.00 table is spelled out in full; Deriva
 * computes the other three directly from it through sets of differences, and 1.10 starts from
 * copies of the 2.00 differences. Each table is built on first use and then kept. A change to a
 * 4.00 record therefore reaches the older versions too, unless their differences drop or replace
 * that record.
 */
#include "NFeLayoutTXT.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <utility>
#include <vector>

namespace brindor {

namespace {

// One kind of record: its identifier and its fields separated by "|".
struct TRegistroLayout {
    // Spelled as in the published layout, for example BA02 or C02a; MontaLayoutTXT upper-cases it
    // at the end. Comparisons inside this file are case-sensitive, so a difference must spell the
    // id exactly as the base table does, or Deriva does not find it.
    QString id;
    // Names in file order with no bar at either end; empty for a group record. The place of a name
    // is the place of its value in a file line, so adding or removing one shifts the values behind
    // it: mod is the fourth value of B in 4.00 but the fifth in 3.10, where indPag stands before
    // it.
    QString campos;
};
using TLayout = std::vector<TRegistroLayout>;

// Every record of layout 4.00 in the published order (group records with no
// fields included; the header and record A are added when the text is built).
const TLayout& Layout400() {
    // Built on the first call, which C++ makes thread-safe, and shared from then on. Keep the ids
    // unique: Deriva would apply a difference to both entries of a repeated id, and the reader
    // keeps only the first layout line of an id.
    static const TLayout layout = {
        {"B", "cUF|cNF|NatOp|mod|serie|nNF|dhEmi|dhSaiEnt|tpNF|idDest|cMunFG|tpImp|tpEmis|CDV|"
              "tpAmb|finNFe|indFinal|indPres|procEmi|verProc|dhCont|xJust"},
        {"BA02", "refNFe"},
        {"BA03", "cUF|AAMM|CNPJ|Mod|serie|nNF"},
        {"BA10", "cUF|AAMM|IE|Mod|serie|nNF|refCTe"},
        {"BA13", "CNPJ"},
        {"BA14", "CPF"},
        {"BA20", "mod|nECF|nCOO"},
        {"C", "XNome|XFant|IE|IEST|IM|CNAE|CRT"},
        {"C02", "CNPJ"},
        {"C02a", "CPF"},
        {"C05", "XLgr|Nro|xCpl|xBairro|CMun|XMun|UF|CEP|CPais|XPais|Fone"},
        {"D", "CNPJ|XOrgao|Matr|XAgente|Fone|UF|NDAR|DEmi|VDAR|RepEmi|DPag"},
        {"E", "XNome|indIEDest|IE|ISUF|IM|EMAIL"},
        {"E02", "CNPJ"},
        {"E03", "CPF"},
        {"E03a", "idEstrangeiro"},
        {"E05", "XLgr|Nro|XCpl|XBairro|CMun|XMun|UF|CEP|CPais|XPais|Fone"},
        {"F", "XLgr|Nro|XCpl|XBairro|CMun|XMun|UF|CEP|CPais|XPais|Fone|Email|IE"},
        {"F02", "CNPJ"},
        {"F02a", "CPF"},
        {"F02b", "XNome"},
        {"G", "XLgr|Nro|XCpl|XBairro|CMun|XMun|UF|CEP|CPais|XPais|Fone|Email|IE"},
        {"G02", "CNPJ"},
        {"G02a", "CPF"},
        {"G02b", "XNome"},
        {"GA02", "CNPJ"},
        {"GA03", "CPF"},
        {"H", "NItem|InfAdProd"},
        {"I", "CProd|CEAN|XProd|NCM|EXTIPI|CFOP|UCom|QCom|VUnCom|VProd|CEANTrib|UTrib|QTrib|"
              "VUnTrib|VFrete|VSeg|VDesc|VOutro|indTot|xPed|nItemPed|nFCI|indEscala|CNPJFab|"
              "cBenef"},
        {"I05a", "NVE"},
        {"I05c", "CEST"},
        {"I18", "NDI|DDI|XLocDesemb|UFDesemb|DDesemb|tpViaTransp|vAFRMM|tpIntermedio|CNPJ|"
                "UFTerceiro|CExportador"},
        {"I25", "NAdicao|NSeqAdic|CFabricante|VDescDI|nDraw"},
        {"I50", "nDraw"},
        {"I52", "nRE|chNFe|qExport"},
        {"I80", "nLote|qLote|dFab|dVal|cAgreg"},
        {"JA", "tpOp|chassi|cCor|xCor|pot|Cilin|pesoL|pesoB|NSerie|TpComb|NMotor|CMT|Dist|AnoMod|"
               "AnoFab|TpPint|TpVeic|EspVeic|VIN|CondVeic|CMod|cCorDENATRAN|lota|tpRest"},
        {"K", "cProdANVISA|xMotivoIsencao|vPMC"},
        {"L", "TpArma|NSerie|NCano|Descr"},
        {"LA", "cProdANP|descANP|pGLP|pGNn|pGNi|vPart|CODIF|qTemp|UFCons"},
        {"LA07", "QBCProd|VAliqProd|VCIDE"},
        {"LA11", "nBico|nBomba|nTanque|vEncIni|vEncFin"},
        {"LB", "nRECOPI"},
        {"M", "VTotTrib"},
        // The ICMS group line is written with its separator in this version.
        {"N|", ""},
        {"N02", "Orig|CST|ModBC|VBC|PICMS|VICMS|pFCP|vFCP"},
        {"N03", "Orig|CST|ModBC|VBC|PICMS|VICMS|vBCFCP|pFCP|vFCP|ModBCST|PMVAST|PRedBCST|VBCST|"
                "PICMSST|VICMSST|vBCFCPST|pFCPST|vFCPST"},
        {"N04", "Orig|CST|ModBC|PRedBC|VBC|PICMS|VICMS|vBCFCP|pFCP|vFCP|VICMSDeson|MotDesICMS"},
        {"N05", "Orig|CST|ModBCST|PMVAST|PRedBCST|VBCST|PICMSST|VICMSST|vBCFCPST|pFCPST|vFCPST|"
                "VICMSDeson|MotDesICMS"},
        {"N06", "Orig|CST|vICMSDeson|MotDesICMS"},
        {"N07", "Orig|CST|ModBC|PRedBC|VBC|PICMS|VICMSOp|PDif|VICMSDif|VICMS|vBCFCP|pFCP|vFCP"},
        {"N08", "Orig|CST|VBCSTRet|pST|vICMSSubstituto|vICMSSTRet|vBCFCPSTRet|pFCPSTRet|"
                "vFCPSTRet|pRedBCEfet|vBCEfet|pICMSEfet|vICMSEfet"},
        {"N09", "Orig|CST|ModBC|PRedBC|VBC|PICMS|VICMS|vBCFCP|pFCP|vFCP|ModBCST|PMVAST|PRedBCST|"
                "VBCST|PICMSST|VICMSST|vBCFCPST|pFCPST|vFCPST|VICMSDeson|MotDesICMS"},
        {"N10", "Orig|CST|ModBC|VBC|PRedBC|PICMS|VICMS|vBCFCP|pFCP|vFCP|ModBCST|PMVAST|PRedBCST|"
                "VBCST|PICMSST|VICMSST|vBCFCPST|pFCPST|vFCPST|VICMSDeson|MotDesICMS"},
        {"N10a", "Orig|CST|ModBC|VBC|PRedBC|PICMS|VICMS|ModBCST|PMVAST|PRedBCST|VBCST|PICMSST|"
                 "VICMSST|pBCOp|UFST"},
        {"N10b", "Orig|CST|vBCSTRet|pST|vICMSSubstituto|vICMSSTRet|vBCFCPSTRet|pFCPSTRet|"
                 "vFCPSTRet|vBCSTDest|vICMSSTDest|pRedBCEfet|vBCEfet|pICMSEfet|vICMSEfet"},
        {"N10c", "Orig|CSOSN|pCredSN|vCredICMSSN"},
        {"N10d", "Orig|CSOSN"},
        {"N10e", "Orig|CSOSN|modBCST|pMVAST|pRedBCST|vBCST|pICMSST|vICMSST|vBCFCPST|pFCPST|"
                 "vFCPST|pCredSN|vCredICMSSN"},
        {"N10f", "Orig|CSOSN|modBCST|pMVAST|pRedBCST|vBCST|pICMSST|vICMSST|vBCFCPST|pFCPST|"
                 "vFCPST"},
        {"N10g", "Orig|CSOSN|vBCSTRet|pST|vICMSSubstituto|vICMSSTRet|vBCFCPSTRet|pFCPSTRet|"
                 "vFCPSTRet|pRedBCEfet|vBCEfet|pICMSEfet|vICMSEfet"},
        {"N10h", "Orig|CSOSN|modBC|vBC|pRedBC|pICMS|vICMS|modBCST|pMVAST|pRedBCST|vBCST|pICMSST|"
                 "vICMSST|vBCFCPST|pFCPST|vFCPST|pCredSN|vCredICMSSN"},
        {"NA", "vBCUFDest|vBCFCPUFDest|pFCPUFDest|pICMSUFDest|pICMSInter|pICMSInterPart|"
               "vFCPUFDest|vICMSUFDest|vICMSUFRemet"},
        {"O", "CNPJProd|CSelo|QSelo|CEnq"},
        {"O07", "CST|VIPI"},
        {"O10", "VBC|PIPI|VIPI"},
        {"O11", "QUnid|VUnid|VIPI"},
        {"O08", "CST"},
        {"P", "VBC|VDespAdu|VII|VIOF"},
        {"Q", ""},
        {"Q02", "CST|VBC|PPIS|VPIS"},
        {"Q03", "CST|QBCProd|VAliqProd|VPIS"},
        {"Q04", "CST"},
        {"Q05", "CST|VPIS"},
        {"Q07", "VBC|PPIS|VPIS"},
        {"Q10", "QBCProd|VAliqProd"},
        {"R", "VPIS"},
        {"R02", "VBC|PPIS|VPIS"},
        {"R04", "QBCProd|VAliqProd|VPIS"},
        {"S", ""},
        {"S02", "CST|VBC|PCOFINS|VCOFINS"},
        {"S03", "CST|QBCProd|VAliqProd|VCOFINS"},
        {"S04", "CST"},
        {"S05", "CST|VCOFINS"},
        {"S07", "VBC|PCOFINS"},
        {"S09", "QBCProd|VAliqProd"},
        {"T", "VCOFINS"},
        {"T02", "VBC|PCOFINS"},
        {"T04", "QBCProd|VAliqProd"},
        {"U", "VBC|VAliq|VISSQN|CMunFG|CListServ|VDeducao|VOutro|VDescIncond|VDescCond|VISSRet|"
              "IndISS|CServico|CMun|CPais|NProcesso|IndIncentivo"},
        {"UA", "PDevol"},
        {"UA3", "vIPIDevol"},
        {"W", ""},
        {"W02", "vBC|vICMS|vICMSDeson|vFCP|vBCST|vST|vFCPST|vFCPSTRet|vProd|vFrete|vSeg|vDesc|vII|"
                "vIPI|vIPIDevol|vPIS|vCOFINS|vOutro|vNF|vTotTrib"},
        {"W04c", "vFCPUFDest"},
        {"W04e", "vICMSUFDest"},
        {"W04g", "vICMSUFRemet"},
        {"W17", "VServ|VBC|VISS|VPIS|VCOFINS|dCompet|vDeducao|vOutro|vDescIncond|vDescCond|"
                "vISSRet|cRegTrib"},
        {"W23", "VRetPIS|VRetCOFINS|VRetCSLL|VBCIRRF|VIRRF|VBCRetPrev|VRetPrev"},
        {"X", "ModFrete"},
        {"X03", "XNome|IE|XEnder|XMun|UF"},
        {"X04", "CNPJ"},
        {"X05", "CPF"},
        {"X11", "VServ|VBCRet|PICMSRet|VICMSRet|CFOP|CMunFG"},
        {"X18", "Placa|UF|RNTC"},
        {"X22", "Placa|UF|RNTC"},
        {"X25a", "Vagao"},
        {"X25b", "Balsa"},
        {"X26", "QVol|Esp|Marca|NVol|PesoL|PesoB"},
        {"X33", "NLacre"},
        {"Y", ""},
        {"Y02", "NFat|VOrig|VDesc|VLiq"},
        {"Y07", "NDup|DVenc|VDup"},
        {"YA", ""},
        {"YA01", "indPag|tPag|vPag"},
        {"YA04", "CNPJ|tBand|cAut"},
        {"YA09", "vTroco"},
        {"Z", "InfAdFisco|InfCpl"},
        {"Z04", "XCampo|XTexto"},
        {"Z07", "XCampo|XTexto"},
        {"Z10", "NProc|IndProc"},
        {"ZA", "UFSaidaPais|XLocExporta|XLocDespacho"},
        {"ZB", "XNEmp|XPed|XCont"},
        {"ZC", "Safra|Ref|QTotMes|QTotAnt|QTotGer|VFor|VTotDed|VLiqFor"},
        {"ZC04", "Dia|Qtde"},
        {"ZC10", "XDed|VDed"},
        {"ZD01", "CNPJ|xContato|email|fone"},
        {"ZD07", "idCSRT|hashCSRT"},
    };
    return layout;
}

// How an older version differs from the one it is derived from: records left
// out, records whose fields differ, and records of its own placed before a
// record of the base (or replacing a group record).
struct TDiferencas {
    // Base ids that get no line of their own. Records tied to such an id through antesDe are still
    // placed, which is how one record takes over the place of another.
    QSet<QString> ausentes;
    // Whole replacement lists by base id, not additions. An id without an entry keeps the base
    // fields, and an entry for an id that is also in ausentes has no effect.
    QHash<QString, QString> campos;
    // Pairs of a base id and the records to insert where it stands. Layout110 also reaches these
    // pairs by index, so their order matters beyond this struct.
    std::vector<std::pair<QString, TLayout>> antesDe;
};

// Walks the base once, so the result keeps the base order. For 2.00, reaching BA02 first appends
// B13 to B20j, then skips BA02 itself because it is in ausentes; BA03 to BA20 are skipped
// likewise, which leaves the seven older records in their place.
TLayout Deriva(const TLayout& base, const TDiferencas& d) {
    TLayout r;
    for (const TRegistroLayout& reg : base) {
        // Has to run before the test for ausentes: the anchors used by 2.00 and 1.10 (BA02, JA and
        // LA) are themselves absent, and with the two steps swapped their replacements would be
        // lost.
        for (const auto& [antes, novos] : d.antesDe)
            if (antes == reg.id)
                r.insert(r.end(), novos.begin(), novos.end());
        if (d.ausentes.contains(reg.id))
            continue;
        // Below 4.00 the ICMS group line carries no separator.
        const QString id = reg.id == QStringLiteral("N|") ? QStringLiteral("N") : reg.id;
        // The fields are looked up by the id of the base, not by the changed one, so a difference
        // for the ICMS group would need the key with the bar. Without an entry the base list
        // passes through, as for record C in 3.10.
        r.push_back({id, d.campos.value(reg.id, reg.campos)});
    }
    return r;
}

// Lists shared by several older tables. These globals are set at program start while the tables
// are built at the first call, so MontaLayoutTXT must not be called from the initialiser of a
// global in another source file: the lists could still be empty then.
const QString N02Antigo = QStringLiteral("Orig|CST|ModBC|VBC|PICMS|VICMS");
const QString N03Antigo =
    QStringLiteral("Orig|CST|ModBC|VBC|PICMS|VICMS|ModBCST|PMVAST|PRedBCST|VBCST|PICMSST|VICMSST");
// Also serves N10 in 2.00 and 1.10, where pRedBC stands before vBC. In 3.10 and 4.00 N10 has those
// two the other way round and needs a list of its own.
const QString N09Antigo = QStringLiteral("Orig|CST|ModBC|PRedBC|VBC|PICMS|VICMS|ModBCST|PMVAST|"
                                         "PRedBCST|VBCST|PICMSST|VICMSST");
// The 4.00 list without the three FCP fields that stand in its middle. Because of them pCredSN is
// the ninth value here and the twelfth in 4.00.
const QString N10e310 =
    QStringLiteral("Orig|CSOSN|modBCST|pMVAST|pRedBCST|vBCST|pICMSST|vICMSST|pCredSN|vCredICMSSN");
const QString N10f310 = QStringLiteral("Orig|CSOSN|modBCST|pMVAST|pRedBCST|vBCST|pICMSST|vICMSST");
const QString N10h310 = QStringLiteral("Orig|CSOSN|modBC|vBC|pRedBC|pICMS|vICMS|modBCST|pMVAST|"
                                       "pRedBCST|vBCST|pICMSST|vICMSST|pCredSN|vCredICMSSN");
const QString I310 =
    QStringLiteral("CProd|CEAN|XProd|NCM|EXTIPI|CFOP|UCom|QCom|VUnCom|VProd|CEANTrib|UTrib|"
                   "QTrib|VUnTrib|VFrete|VSeg|VDesc|VOutro|indTot|xPed|nItemPed|nFCI");
// Has only vPMC in common with the K of 4.00, and at another place: fifth here, third there.
const QString K310 = QStringLiteral("NLote|QLote|DFab|DVal|VPMC");
// The first seven fields of F and G in 4.00, which goes on with CEP, country, phone, e-mail and
// IE. 1.10 puts CNPJ in front of this list.
const QString FG310 = QStringLiteral("XLgr|Nro|XCpl|XBairro|CMun|XMun|UF");
const QString O310 = QStringLiteral("ClEnq|CNPJProd|CSelo|QSelo|CEnq");

const TLayout& Layout310() {
    // The last of the three parts is empty because 3.10 has no records of its own. Where 4.00
    // spreads payments over YA01, YA04 and YA09, those are dropped and YA, a bare group in 4.00,
    // receives the fields. W02 loses the FCP totals, so vBCST is its fourth value instead of the
    // fifth.
    static const TLayout layout = Deriva(
        Layout400(),
        {{"F02b", "G02b", "I80", "LA11", "UA3", "X25a", "X25b", "YA01", "YA04", "YA09", "ZD01",
          "ZD07"},
         {
             {"B", "cUF|cNF|NatOp|indPag|mod|serie|nNF|dhEmi|dhSaiEnt|tpNF|idDest|cMunFG|tpImp|"
                   "tpEmis|CDV|tpAmb|finNFe|indFinal|indPres|procEmi|verProc|dhCont|xJust"},
             {"F", FG310},
             {"G", FG310},
             {"I", I310},
             {"K", K310},
             {"LA", "CProdANP|pMixGN|CODIF|QTemp|UFCons"},
             {"N02", N02Antigo},
             {"N03", N03Antigo},
             {"N04", "Orig|CST|ModBC|PRedBC|VBC|PICMS|VICMS|VICMSDeson|MotDesICMS"},
             {"N05", "Orig|CST|ModBCST|PMVAST|PRedBCST|VBCST|PICMSST|VICMSST|VICMSDeson|"
                     "MotDesICMS"},
             {"N07", "Orig|CST|ModBC|PRedBC|VBC|PICMS|VICMSOp|PDif|VICMSDif|VICMS"},
             {"N08", "Orig|CST|VBCSTRet|VICMSSTRet"},
             {"N09", N09Antigo + "|VICMSDeson|MotDesICMS"},
             {"N10", "Orig|CST|ModBC|VBC|PRedBC|PICMS|VICMS|ModBCST|PMVAST|PRedBCST|VBCST|"
                     "PICMSST|VICMSST|VICMSDeson|MotDesICMS"},
             {"N10b", "Orig|CST|vBCSTRet|vICMSSTRet|vBCSTDest|vICMSSTDest"},
             {"N10e", N10e310},
             {"N10f", N10f310},
             {"N10g", "Orig|CSOSN|vBCSTRet|vICMSSTRet"},
             {"N10h", N10h310},
             {"NA", "vBCUFDest|pFCPUFDest|pICMSUFDest|pICMSInter|pICMSInterPart|vFCPUFDest|"
                    "vICMSUFDest|vICMSUFRemet"},
             {"O", O310},
             {"R02", "VBC|PPIS"},
             {"R04", "QBCProd|VAliqProd"},
             {"UA", "ImpostoDevol|PDevol|IPI|VIPIDevol"},
             {"W02", "vBC|vICMS|vICMSDeson|vBCST|vST|vProd|vFrete|vSeg|vDesc|vII|vIPI|vPIS|"
                     "vCOFINS|vOutro|vNF|vTotTrib"},
             {"X22", "Placa|UF|RNTC|Vagao|Balsa"},
             {"YA", "TPag|VPag|Card|CNPJ|TBand|CAut"},
         },
         {}});
    return layout;
}

// Fields of 2.00 that 1.10 shares.
const QHash<QString, QString>& Campos200() {
    // Layout110 copies this map and then overwrites some entries, so an edit here changes 1.10 as
    // well, except for those ids. A record with no entry in either version, such as X26, keeps its
    // 4.00 fields in both.
    static const QHash<QString, QString> campos = {
        {"B", "cUF|cNF|NatOp|indPag|mod|serie|nNF|dEmi|dSaiEnt|hSaiEnt|tpNF|cMunFG|TpImp|TpEmis|"
              "CDV|TpAmb|FinNFe|ProcEmi|VerProc|dhCont|xJust"},
        {"E", "XNome|IE|ISUF|EMAIL"},
        {"F", FG310},
        {"G", FG310},
        {"I", I310},
        {"I18", "NDI|DDI|XLocDesemb|UFDesemb|DDesemb|CExportador"},
        {"I25", "NAdicao|NSeqAdic|CFabricante|VDescDI"},
        {"K", K310},
        {"N02", N02Antigo},
        {"N03", N03Antigo},
        {"N04", "Orig|CST|ModBC|PRedBC|VBC|PICMS|VICMS"},
        {"N05", "Orig|CST|ModBCST|PMVAST|PRedBCST|VBCST|PICMSST|VICMSST"},
        {"N06", "Orig|CST"},
        {"N07", "Orig|CST|ModBC|PRedBC|VBC|PICMS|VICMS"},
        {"N08", "Orig|CST|VBCSTRet|VICMSSTRet"},
        {"N09", N09Antigo},
        {"N10", N09Antigo},
        {"N10a", N09Antigo + "|pBCOp|UFST"},
        {"N10b", "Orig|CST|vBCSTRet|vICMSSTRet|vBCSTDest|vICMSSTDest"},
        {"N10e", N10e310},
        {"N10f", N10f310},
        {"N10g", "Orig|CSOSN|modBCST|vBCSTRet|vICMSSTRet"},
        {"N10h", N10h310},
        {"O", O310},
        {"O10", "VBC|PIPI"},
        {"O11", "QUnid|VUnid"},
        {"Q07", "VBC|PPIS"},
        {"R02", "VBC|PPIS"},
        {"R04", "QBCProd|VAliqProd"},
        {"U", "VBC|VAliq|VISSQN|CMunFG|CListServ|CSitTrib"},
        {"W02", "VBC|VICMS|VBCST|VST|VProd|VFrete|VSeg|VDesc|VII|VIPI|VPIS|VCOFINS|VOutro|VNF|"
                "VTotTrib"},
        {"W17", "VServ|VBC|VISS|VPIS|VCOFINS"},
        {"X03", "XNome|IE|XEnder|UF|XMun"},
        {"ZA", "UFEmbarq|XLocEmbarq"},
    };
    return campos;
}

// BA02, JA and LA are listed although Proprios200 uses them as anchors: their own lines go, the
// records inserted at their place stay. LA07, for one, comes back there as L105 with the same
// fields. Layout110 adds more ids to a copy of this set.
const QSet<QString> Ausentes200 = {"BA02", "BA03", "BA10", "BA13", "BA14", "BA20", "E03a", "F02b",
                                   "G02b", "GA02", "GA03", "I05a", "I05c", "I50",  "I52",  "I80",
                                   "JA",   "LA",   "LA07", "LA11", "LB",   "NA",   "UA",   "UA3",
                                   "W04c", "W04e", "W04g", "X25a", "X25b", "YA",   "YA01", "YA04",
                                   "YA09", "ZC",   "ZC04", "ZC10", "ZD01", "ZD07"};

// Records of 2.00 in place of the referenced-document, vehicle and fuel
// records of the later versions.
std::vector<std::pair<QString, TLayout>> Proprios200() {
    // The order of the three pairs is relied on: Layout110 changes them as index 0 (references), 1
    // (vehicle) and 2 (fuel). Put a new pair at the end, or move those indexes with it.
    return {
        {"BA02",
         {{"B13", "refNFe"},
          {"B14", "cUF|AAMM|CNPJ|Mod|serie|nNF"},
          {"B20a", "cUF|AAMM|IE|Mod|serie|nNF"},
          {"B20d", "CNPJ"},
          {"B20e", "CPF"},
          {"B20i", "refCTe"},
          {"B20j", "mod|nECF|nCOO"}}},
        {"JA",
         {{"J", "tpOp|chassi|cCor|xCor|pot|Cilin|pesoL|pesoB|NSerie|TpComb|NMotor|CMT|Dist|AnoMod|"
                "AnoFab|TpPint|TpVeic|EspVeic|VIN|CondVeic|CMod|cCorDENATRAN|lota|tpRest"}}},
        {"LA",
         {{"L01", "CProdANP|CODIF|QTemp|UFCons"},
          {"L105", "QBCProd|VAliqProd|VCIDE"},
          {"L109", "VBCICMS|VICMS|VBCICMSST|VICMSST"},
          {"L114", "VBCICMSSTDest|VICMSSTDest"},
          {"L117", "VBCICMSSTCons|VICMSSTCons|UFCons"}}},
    };
}

const TLayout& Layout200() {
    // Derived from 4.00 and not from 3.10, so a correction in the 3.10 differences arrives here
    // only when it is made in one of the shared constants.
    static const TLayout layout = Deriva(Layout400(), {Ausentes200, Campos200(), Proprios200()});
    return layout;
}

const TLayout& Layout110() {
    // The lambda lets the differences be put together step by step and still run only once, for
    // the static table. It changes copies, so the 2.00 table is the same whichever version is
    // asked for first.
    static const TLayout layout = [] {
        QHash<QString, QString> campos = Campos200();
        // QHash::insert replaces the value of an existing key, so these calls overwrite the 2.00
        // lists; C has none there and gains one. This B lacks hSaiEnt, which makes tpNF the tenth
        // value instead of the eleventh.
        campos.insert("B", "cUF|cNF|NatOp|indPag|mod|serie|nNF|dEmi|dSaiEnt|tpNF|cMunFG|TpImp|"
                           "TpEmis|CDV|TpAmb|FinNFe|ProcEmi|VerProc");
        campos.insert("C", "XNome|XFant|IE|IEST|IM|CNAE");
        campos.insert("E", "XNome|IE|ISUF");
        // CNPJ is the first field of F and G themselves in this version, so XLgr becomes the
        // second value. The separate records F02, F02a, G02 and G02a are taken out below.
        campos.insert("F", "CNPJ|" + FG310);
        campos.insert("G", "CNPJ|" + FG310);
        // Genero after EXTIPI moves CFOP from the sixth to the seventh place, and the list ends at
        // vDesc.
        campos.insert("I", "CProd|CEAN|XProd|NCM|EXTIPI|Genero|CFOP|UCom|QCom|VUnCom|VProd|"
                           "CEANTrib|UTrib|QTrib|VUnTrib|VFrete|VSeg|VDesc");
        campos.insert("N08", "Orig|CST|VBCST|VICMSST");
        campos.insert("N10", N09Antigo);
        campos.insert("U", "VBC|VAliq|VISSQN|CMunFG|CListServ");
        QSet<QString> ausentes = Ausentes200;
        // Some of these ids still have a field list copied from 2.00, such as N10e. Deriva tests
        // ausentes before it looks at the lists, so those entries are not used.
        for (const char* id : {"F02", "F02a", "G02", "G02a", "N10a", "N10b", "N10c", "N10d", "N10e",
                               "N10f", "N10g", "N10h", "Z07"})
            ausentes.insert(id);
        auto proprios = Proprios200();
        // Only the records of the pair are replaced; its anchor BA02 stays, so the two lines
        // appear where 2.00 has seven.
        proprios[0].second = {{"B13", "refNFe"}, {"B14", "cUF|AAMM|CNPJ|Mod|serie|nNF"}};
        proprios[1].second = {
            {"J", "TpOp|Chassi|CCor|XCor|Pot|CM3|PesoL|PesoB|NSerie|TpComb|NMotor|CMKG|Dist|"
                  "RENAVAM|AnoMod|AnoFab|TpPint|TpVeic|EspVeic|VIN|CondVeic|CMod"}};
        // Touches the first fuel record alone, which loses UFCons; L105 to L117 stay as in 2.00.
        proprios[2].second[0] = {"L01", "CProdANP|CODIF|QTemp"};
        return Deriva(Layout400(), {ausentes, campos, proprios});
    }();
    return layout;
}

} // namespace

// Picks a table by the exact version text, so 4.0 is not taken for 4.00. Each field adds a bar,
// its name and U+00A8 to the line, and the reader needs both marks to match a whole name: CST must
// not be found inside a longer one.
QString MontaLayoutTXT(const QString& versao) {
    const TLayout* layout = nullptr;
    if (versao == QStringLiteral("4.00"))
        layout = &Layout400();
    else if (versao == QStringLiteral("3.10"))
        layout = &Layout310();
    else if (versao == QStringLiteral("2.00"))
        layout = &Layout200();
    else if (versao == QStringLiteral("1.10"))
        layout = &Layout110();
    else
        return {};

    // These two lines carry no U+00A8, so the reader finds no field in them and does not count the
    // fields of record A. For 4.00 the second one is A|4.00|^ID^.
    QString texto = QStringLiteral("NOTA FISCAL|1\n") +
                    (QStringLiteral("A|") + versao + QStringLiteral("|^id^")).toUpper() + u'\n';
    for (const TRegistroLayout& reg : *layout) {
        QString linha = reg.id;
        // Splitting an empty text still gives one empty name, which would add a field mark to the
        // group records. Without it W stays a bare W, while the ICMS group of 4.00 has a bar
        // because its id brings one.
        if (!reg.campos.isEmpty())
            for (const QString& campo : reg.campos.split(u'|'))
                linha += u'|' + campo + QChar(0x00A8);
        // Ids and names are in mixed case in the tables, C02a or cUF for instance. The reader
        // upper-cases what it looks for and compares exactly, so this step is what makes the two
        // meet.
        texto += linha.toUpper() + u'\n';
    }
    return texto;
}

} // namespace brindor
