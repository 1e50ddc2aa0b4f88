/*
 * Holds the tax figures of one item as plain values, with TImposto as the root and the other
 * structs nested in it by value, at its deepest along TIBSCBS, TgIBSCBS, TgIBSUF and TgDif.
 * Nothing is calculated or checked: bases, rates and amounts are independent fields that the
 * filling code must keep consistent. Assign and the defaulted operator== run through the members
 * of a struct and so reach the nested ones. IS, IBS and CBS amounts are double, the other taxes
 * use Currency.
 */
#pragma once
// Taxes of one item of an NF-e (group imposto): one object per tax holding the
// fields of all its variants; the XML writer picks the variant from the
// situation code. Value conventions are those of UFisNFe.h.
#include "UCurrency.h"
#include "UFisConversaoGeral.h"
#include "UFisConversaoIBSCBS.h"
#include "UFisConversaoImpostos.h"

#include <QString>

namespace velk {

// One class for every ICMS variant (CST of the normal regime, CSOSN of the
// simplified one, partition, repasse and single-phase groups).
struct TICMS {
    TOrigemMercadoria orig = oeNacional;
    // CST and CSOSN start at their Vazio values and are separate fields, so setting one does not
    // reset the other. When an object is reused for another variant, the caller has to put the
    // former code and its amounts back.
    TCSTIcms CST = cstVazio;
    TCSOSNIcms CSOSN = csosnVazio;
    // modBC, modBCST, motDesICMS, motDesICMSST and motRedAdRem start at real choices. Their
    // content alone does not show that somebody chose it: motDesICMS reads mdiTaxi on a new
    // object.
    TpcnDeterminacaoBaseIcms modBC = dbiMargemValorAgregado;
    // Currency and QString members carry no initializer and start with what those types give on
    // default construction. A plain int or double added here would need its own "= 0", or it could
    // hold an indeterminate value.
    Currency pRedBC;
    Currency vBC;
    Currency pICMS;
    Currency vICMS;
    TpcnDeterminacaoBaseIcmsST modBCST = dbisPrecoTabelado;
    Currency pMVAST;
    Currency pRedBCST;
    Currency vBCST;
    Currency pICMSST;
    Currency vICMSST;
    QString UFST;
    Currency pBCOp;
    Currency vBCSTRet;
    Currency vICMSSTRet;
    TpcnMotivoDesoneracaoICMS motDesICMS = mdiTaxi;
    Currency pCredSN;
    Currency vCredICMSSN;
    Currency vBCSTDest;
    Currency vICMSSTDest;
    Currency vICMSDeson;
    Currency vICMSOp;
    Currency pDif;
    Currency vICMSDif;
    Currency vBCFCP;
    Currency pFCP;
    Currency vFCP;
    Currency vBCFCPST;
    Currency pFCPST;
    Currency vFCPST;
    Currency vBCFCPSTRet;
    Currency pFCPSTRet;
    Currency vFCPSTRet;
    Currency pST;
    Currency pRedBCEfet;
    Currency vBCEfet;
    Currency pICMSEfet;
    Currency vICMSEfet;
    Currency vICMSSubstituto;
    Currency vICMSSTDeson;
    TpcnMotivoDesoneracaoICMS motDesICMSST = mdiTaxi;
    Currency pFCPDif;
    Currency vFCPDif;
    Currency vFCPEfet;
    Currency adRemICMS;
    Currency vICMSMono;
    Currency qBCMono;
    Currency adRemICMSReten;
    Currency vICMSMonoReten;
    Currency qBCMonoReten;
    Currency pRedAdRem;
    TmotRedAdRem motRedAdRem = motTranspColetivo;
    Currency vICMSMonoOp;
    Currency vICMSMonoDif;
    Currency adRemICMSRet;
    Currency vICMSMonoRet;
    Currency qBCMonoRet;
    TIndicadorEx indDeduzDeson = tieNenhum;
    QString cBenefRBC;

    // Uses the implicit copy assignment, so a new member is copied with no edit here. It is no
    // merge: members the source left at their defaults overwrite the target too, and assigning a
    // new TICMS resets it.
    void Assign(const TICMS& Source) { *this = Source; }
    // Compares in declaration order and stops at the first difference. Fields the present variant
    // does not use count as well: with the same CST, a vBCST left from earlier use makes two
    // objects unequal. A member type without operator== would make this one deleted.
    bool operator==(const TICMS&) const = default;
};

// Has room for both ways of charging, base with rate (vBC, pIPI) and quantity with amount per unit
// (qUnid, vUnid), and nothing excludes filling both. CST starts at ipi00, so an untouched object
// looks like one set to that code.
struct TIPI {
    QString clEnq;
    QString CNPJProd;
    QString cSelo;
    int qSelo = 0;
    QString cEnq;
    TpcnCstIpi CST = ipi00;
    Currency vBC;
    Currency qUnid;
    Currency vUnid;
    Currency pIPI;
    Currency vIPI;

    void Assign(const TIPI& Source) { *this = Source; }
    bool operator==(const TIPI&) const = default;
};

// The base is spelled vBc here and in TPISST but vBC in the other taxes. C++ tells the two apart,
// so a template over several taxes cannot use one name.
struct TII {
    Currency vBc; // element vBC
    Currency vDespAdu;
    Currency vII;
    Currency vIOF;

    void Assign(const TII& Source) { *this = Source; }
    bool operator==(const TII&) const = default;
};

// Base 200.00 with pPIS 1.65 goes with vPIS 3.30; by quantity, 100 units at vAliqProd 0.05 go with
// 5.00. The result is stored as given and stays the same when a base or rate is changed later.
struct TPIS {
    TCSTPis CST = pis01;
    Currency vBC;
    Currency pPIS;
    Currency vPIS;
    Currency qBCProd;
    Currency vAliqProd;

    void Assign(const TPIS& Source) { *this = Source; }
    bool operator==(const TPIS&) const = default;
};

// A type of its own, with vBc and pPis spelled unlike those of TPIS, so values pass between the
// two field by field and not through Assign.
struct TPISST {
    Currency vBc;  // element vBC
    Currency pPis; // element pPIS
    Currency qBCProd;
    Currency vAliqProd;
    Currency vPIS;
    TIndSomaPISST indSomaPISST = ispNenhum;

    void Assign(const TPISST& Source) { *this = Source; }
    bool operator==(const TPISST&) const = default;
};

struct TCOFINS {
    TCSTCofins CST = cof01;
    Currency vBC;
    Currency pCOFINS;
    Currency vCOFINS;
    // Still counts in operator==: two objects that differ in this field alone are unequal,
    // although their XML elements would agree.
    Currency vBCProd; // kept and copied; no element of the layout
    Currency vAliqProd;
    Currency qBCProd;

    void Assign(const TCOFINS& Source) { *this = Source; }
    bool operator==(const TCOFINS&) const = default;
};

struct TCOFINSST {
    Currency vBC;
    Currency pCOFINS;
    Currency qBCProd;
    Currency vAliqProd;
    Currency vCOFINS;
    TIndSomaCOFINSST indSomaCOFINSST = iscNenhum;

    void Assign(const TCOFINSST& Source) { *this = Source; }
    bool operator==(const TCOFINSST&) const = default;
};

// indISSRet, indISS and indIncentivo start at real answers (iirSim, iiExigivel, iiSim), so the
// filler must set them where the answer is another. indISSRet takes part in operator== even
// without an element.
struct TISSQN {
    Currency vBC;
    Currency vAliq;
    Currency vISSQN;
    int cMunFG = 0;
    QString cListServ;
    TpcnISSQNcSitTrib cSitTrib = ISSQNcSitTribVazio; // layout 2.00 only
    Currency vDeducao;
    Currency vOutro;
    Currency vDescIncond;
    Currency vDescCond;
    TpcnindISSRet indISSRet = iirSim; // kept and copied; no element of layout 4.00
    Currency vISSRet;
    TpcnindISS indISS = iiExigivel;
    QString cServico;
    int cMun = 0;
    int cPais = 0;
    QString nProcesso;
    TindIncentivo indIncentivo = iiSim;

    void Assign(const TISSQN& Source) { *this = Source; }
    bool operator==(const TISSQN&) const = default;
};

// With vBCUFDest 1000.00, pICMSUFDest 18, pICMSInter 12 and pICMSInterPart 100, the 6 percent
// difference goes with vICMSUFDest 60.00 and vICMSUFRemet 0. The caller stores these results; none
// is worked out here.
struct TICMSUFDest {
    Currency vBCUFDest;
    Currency vBCFCPUFDest;
    Currency pFCPUFDest;
    Currency pICMSUFDest;
    Currency pICMSInter;
    Currency pICMSInterPart;
    Currency vFCPUFDest;
    Currency vICMSUFDest;
    Currency vICMSUFRemet;

    void Assign(const TICMSUFDest& Source) { *this = Source; }
    bool operator==(const TICMSUFDest&) const = default;
};

// Selective tax (element IS).
struct TgIS {
    QString CSTIS;
    QString cClassTribIS;
    // Doubles are compared exactly: 0.1 + 0.2 does not equal 0.3, so two groups that print alike
    // can be unequal. Values must be rounded the same way before storing if operator== is to
    // detect real changes.
    double vBCIS = 0;
    double pIS = 0;
    double adRemIS = 0;
    QString uTrib;
    double qTrib = 0;
    double vIS = 0;

    void Assign(const TgIS& Source) { *this = Source; }
    bool operator==(const TgIS&) const = default;
};

// --- IBS and CBS -------------------------------------------------------------

struct TgDif {
    // TgIBSUF, TgIBSMun and TgCBS hold separate copies of this type, so a field added here appears
    // in all three.
    double pDif = 0;
    double vDif = 0;

    void Assign(const TgDif& Source) { *this = Source; }
    bool operator==(const TgDif&) const = default;
};

struct TgDevTrib {
    double pDevTrib = 0;
    double vDevTrib = 0;

    void Assign(const TgDevTrib& Source) { *this = Source; }
    bool operator==(const TgDevTrib&) const = default;
};

// The full rate lies in the enclosing struct. A pCBS of 10 with pRedAliq 60 goes with pAliqEfet 4,
// and whoever changes the rate must store the new pAliqEfet too.
struct TgRed {
    double pRedAliq = 0;
    double pAliqEfet = 0;

    void Assign(const TgRed& Source) { *this = Source; }
    bool operator==(const TgRed&) const = default;
};

struct TgALCZFMCBS {
    TtpALCZFMCBS tpALCZFMCBS = tpALCZFMCBSnOpInd;
    QString nProcSuframa;
    double pAliqEfetRegCBS = 0;
    double vTribRegCBS = 0;

    void Assign(const TgALCZFMCBS& Source) { *this = Source; }
    bool operator==(const TgALCZFMCBS&) const = default;
};

struct TgIBSUF {
    double pIBSUF = 0;
    TgDif gDif;
    TgDevTrib gDevTrib;
    TgRed gRed;
    double vIBSUF = 0;

    void Assign(const TgIBSUF& Source) { *this = Source; }
    bool operator==(const TgIBSUF&) const = default;
};

// Same shape as TgIBSUF but an unrelated type, so Assign cannot mix up the two shares.
struct TgIBSMun {
    double pIBSMun = 0;
    TgDif gDif;
    TgDevTrib gDevTrib;
    TgRed gRed;
    double vIBSMun = 0;

    void Assign(const TgIBSMun& Source) { *this = Source; }
    bool operator==(const TgIBSMun&) const = default;
};

struct TgCBS {
    double pCBS = 0;
    TgDif gDif;
    TgDevTrib gDevTrib;
    TgRed gRed;
    double vCBS = 0;
    TgALCZFMCBS gALCZFMCBS;

    void Assign(const TgCBS& Source) { *this = Source; }
    bool operator==(const TgCBS&) const = default;
};

// Regular taxation beside a special one.
struct TgTribRegular {
    // Separate from TIBSCBS::CST; setting one leaves the other as it was.
    TCSTIBSCBS CSTReg = cstNenhum;
    QString cClassTribReg;
    double pAliqEfetRegIBSUF = 0;
    double vTribRegIBSUF = 0;
    double pAliqEfetRegIBSMun = 0;
    double vTribRegIBSMun = 0;
    double pAliqEfetRegCBS = 0;
    double vTribRegCBS = 0;

    void Assign(const TgTribRegular& Source) { *this = Source; }
    bool operator==(const TgTribRegular&) const = default;
};

// Taxation of a government purchase.
struct TgTribCompraGov {
    double pAliqIBSUF = 0;
    double vTribIBSUF = 0;
    double pAliqIBSMun = 0;
    double vTribIBSMun = 0;
    double pAliqCBS = 0;
    double vTribCBS = 0;

    void Assign(const TgTribCompraGov& Source) { *this = Source; }
    bool operator==(const TgTribCompraGov&) const = default;
};

// The single vBC stands beside all three shares. vIBS is not summed: with gIBSUF.vIBSUF 8.00 and
// gIBSMun.vIBSMun 2.00 the caller has to store 10.00 itself.
struct TgIBSCBS {
    double vBC = 0;
    double vIBS = 0;
    TgIBSUF gIBSUF;
    TgIBSMun gIBSMun;
    TgCBS gCBS;
    TgTribRegular gTribRegular;
    TgTribCompraGov gTribCompraGov;

    void Assign(const TgIBSCBS& Source) { *this = Source; }
    bool operator==(const TgIBSCBS&) const = default;
};

// Both rates come before both amounts here, while TgMonoReten and TgMonoRet alternate rate and
// amount. Filling by position is therefore risky: in {100, 2, 3} the 3 becomes adRemCBS here but
// vIBSMonoReten in TgMonoReten.
struct TgMonoPadrao {
    double qBCMono = 0;
    double adRemIBS = 0;
    double adRemCBS = 0;
    double vIBSMono = 0;
    double vCBSMono = 0;

    void Assign(const TgMonoPadrao& Source) { *this = Source; }
    bool operator==(const TgMonoPadrao&) const = default;
};

struct TgMonoReten {
    double qBCMonoReten = 0;
    double adRemIBSReten = 0;
    double vIBSMonoReten = 0;
    double adRemCBSReten = 0;
    double vCBSMonoReten = 0;

    void Assign(const TgMonoReten& Source) { *this = Source; }
    bool operator==(const TgMonoReten&) const = default;
};

struct TgMonoRet {
    double qBCMonoRet = 0;
    double adRemIBSRet = 0;
    double vIBSMonoRet = 0;
    double adRemCBSRet = 0;
    double vCBSMonoRet = 0;

    void Assign(const TgMonoRet& Source) { *this = Source; }
    bool operator==(const TgMonoRet&) const = default;
};

struct TgMonoDif {
    double pDifIBS = 0;
    double vIBSMonoDif = 0;
    double pDifCBS = 0;
    double vCBSMonoDif = 0;

    void Assign(const TgMonoDif& Source) { *this = Source; }
    bool operator==(const TgMonoDif&) const = default;
};

// Single-phase IBS and CBS (fuels).
struct TgIBSCBSMono {
    TgMonoPadrao gMonoPadrao;
    TgMonoReten gMonoReten;
    TgMonoRet gMonoRet;
    TgMonoDif gMonoDif;
    // Item totals kept apart from the four groups above; changing a group does not update them.
    double vTotIBSMonoItem = 0;
    double vTotCBSMonoItem = 0;

    void Assign(const TgIBSCBSMono& Source) { *this = Source; }
    bool operator==(const TgIBSCBSMono&) const = default;
};

struct TgTransfCred {
    double vIBS = 0;
    double vCBS = 0;

    void Assign(const TgTransfCred& Source) { *this = Source; }
    bool operator==(const TgTransfCred&) const = default;
};

struct TgAjusteCompet {
    double competApur = 0; // date-time
    double vIBS = 0;
    double vCBS = 0;

    void Assign(const TgAjusteCompet& Source) { *this = Source; }
    bool operator==(const TgAjusteCompet&) const = default;
};

// Credit reversal; the document totals use it too.
struct TgEstornoCred {
    // The same type serves items and document totals, so a field added here shows up in TIBSCBSTot
    // as well.
    double vIBSEstCred = 0;
    double vCBSEstCred = 0;

    void Assign(const TgEstornoCred& Source) { *this = Source; }
    bool operator==(const TgEstornoCred&) const = default;
};

struct TgIBSCBSCredPres {
    double pCredPres = 0;
    double vCredPres = 0;
    double vCredPresCondSus = 0;

    void Assign(const TgIBSCBSCredPres& Source) { *this = Source; }
    bool operator==(const TgIBSCBSCredPres&) const = default;
};

struct TgCredPresOper {
    // Held once for both credits below, which carry their own percentage and amounts.
    double vBCCredPres = 0;
    TcCredPres cCredPres = cpNenhum;
    TgIBSCBSCredPres gIBSCredPres;
    TgIBSCBSCredPres gCBSCredPres;

    void Assign(const TgCredPresOper& Source) { *this = Source; }
    bool operator==(const TgCredPresOper&) const = default;
};

// Presumed IBS credit of the Manaus free zone.
struct TCredPresIBSZFM {
    double competApur = 0; // date-time
    TTpCredPresIBSZFM tpCredPresIBSZFM = tcpNenhum;
    double vCredPresIBSZFM = 0;

    void Assign(const TCredPresIBSZFM& Source) { *this = Source; }
    bool operator==(const TCredPresIBSZFM&) const = default;
};

// The ordinary group gIBSCBS and the single-phase gIBSCBSMono exist side by side. Changing CST
// clears neither, so values of an earlier choice stay, are copied by Assign and count in
// operator==.
struct TIBSCBS {
    TCSTIBSCBS CST = cstNenhum;
    QString cClassTrib;
    TIndicadorEx indDoacao = tieNenhum;
    TgIBSCBS gIBSCBS;
    TgIBSCBSMono gIBSCBSMono;
    TgTransfCred gTransfCred;
    TgAjusteCompet gAjusteCompet;
    TgEstornoCred gEstornoCred;
    TgCredPresOper gCredPresOper;
    TCredPresIBSZFM gCredPresIBSZFM;

    void Assign(const TIBSCBS& Source) { *this = Source; }
    bool operator==(const TIBSCBS&) const = default;
};

// --- the tax group of an item ---------------------------------------------------

struct TImposto {
    // The taxes are members and not pointers, so an item without a given tax still has its object,
    // filled with defaults. Whether a tax applies must be read from its fields.
    Currency vTotTrib;
    TICMS ICMS;
    TIPI IPI;
    TII II;
    TPIS PIS;
    TPISST PISST;
    TCOFINS COFINS;
    TCOFINSST COFINSST;
    TISSQN ISSQN;
    TICMSUFDest ICMSUFDest;
    TgIS ISel; // element IS
    TIBSCBS IBSCBS;

    void Assign(const TImposto& Source) { *this = Source; }
    bool operator==(const TImposto&) const = default;
};

} // namespace velk
