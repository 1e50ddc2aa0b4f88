/*
 * Collects the document data outside the item lines as separate value groups; no type here joins
 * them, so TTotal, TTransp, TCobr, TpagCollection, TInfAdic and the others are filled
 * independently. Totals are stored and not summed from the items, so the filling code has to set
 * them again after an item changes. Repeated groups derive from TFisObjectList, and
 * TpagCollection, which adds a field, also declares its own Assign and operator==. The totals of
 * IS, IBS and CBS are double and compare exactly, so rounding must be settled before they are
 * stored.
 */
#pragma once
// Document-level groups of an NF-e after the items: totals (ICMS, service tax,
// withheld taxes, IS, IBS and CBS), transport, billing, payment, additional
// information, export, purchase, sugar-cane supply, the NFC-e supplement, the
// farming group and infPAA. Value conventions are those of UFisNFe.h.
#include "UCurrency.h"
#include "UFisConversaoImpostos.h"
#include "UFisConversaoProduto.h"
#include "UFisNFeConversao.h"
#include "UFisNFeImpostos.h"
#include "UFisObjectList.h"

#include <QString>

namespace velk {

// --- totals ---------------------------------------------------------------------

// Totals of the layout; the model holds them and computes none.
struct TICMSTot {
    Currency vBC;
    Currency vICMS;
    Currency vICMSDeson;
    Currency vFCPUFDest;
    Currency vICMSUFDest;
    Currency vICMSUFRemet;
    Currency vFCP;
    Currency vBCST;
    // Takes the sum of the items' vICMSST despite the shorter name: items with 10.00 and 5.00 go
    // with 15.00 here.
    Currency vST;
    Currency vFCPST;
    Currency vFCPSTRet;
    Currency vProd;
    Currency vFrete;
    Currency vSeg;
    Currency vDesc;
    Currency vII;
    Currency vIPI;
    Currency vIPIDevol;
    Currency vPIS;
    Currency vCOFINS;
    Currency vOutro;
    Currency vNF;
    Currency vTotTrib;
    Currency vICMSMono;
    Currency vICMSMonoReten;
    Currency vICMSMonoRet;
    // The three qBCMono fields are quantities, although they share the Currency type with the
    // amounts around them; they must not be added into vNF.
    Currency qBCMono;
    Currency qBCMonoReten;
    Currency qBCMonoRet;

    void Assign(const TICMSTot& Source) { *this = Source; }
    bool operator==(const TICMSTot&) const = default;
};

struct TISSQNtot {
    Currency vServ;
    Currency vBC;
    Currency vISS;
    Currency vPIS;
    Currency vCOFINS;
    // Starts at 0 like the other date-time fields held as double; the number itself does not tell
    // an unset date from a stored 0.
    double dCompet = 0; // date-time
    Currency vDeducao;
    Currency vOutro;
    Currency vDescIncond;
    Currency vDescCond;
    Currency vISSRet;
    // Starts at a real regime and not at a none value, so the filler must set it where another
    // regime applies.
    TRegTribISSQN cRegTrib = RTISSMicroempresaMunicipal;

    void Assign(const TISSQNtot& Source) { *this = Source; }
    bool operator==(const TISSQNtot&) const = default;
};

// Withheld taxes.
struct TretTrib {
    Currency vRetPIS;
    Currency vRetCOFINS;
    Currency vRetCSLL;
    Currency vBCIRRF;
    Currency vIRRF;
    Currency vBCRetPrev;
    Currency vRetPrev;

    void Assign(const TretTrib& Source) { *this = Source; }
    bool operator==(const TretTrib&) const = default;
};

struct TISTot {
    double vIS = 0;

    void Assign(const TISTot& Source) { *this = Source; }
    bool operator==(const TISTot&) const = default;
};

// Amounts alone, without the rates found in the item's TgIBSUF. The types are unrelated, so totals
// are gathered field by field from the items.
struct TgIBSUFTot {
    double vDif = 0;
    double vDevTrib = 0;
    double vIBSUF = 0;

    void Assign(const TgIBSUFTot& Source) { *this = Source; }
    bool operator==(const TgIBSUFTot&) const = default;
};

struct TgIBSMunTot {
    double vDif = 0;
    double vDevTrib = 0;
    double vIBSMun = 0;

    void Assign(const TgIBSMunTot& Source) { *this = Source; }
    bool operator==(const TgIBSMunTot&) const = default;
};

// Element gIBS of the totals.
struct TgIBSTot {
    // The Tot ending belongs to the C++ member and not to the element, so code that derives
    // element names from members would go wrong here.
    TgIBSUFTot gIBSUFTot;   // element gIBSUF
    TgIBSMunTot gIBSMunTot; // element gIBSMun
    double vIBS = 0;
    double vCredPres = 0;
    double vCredPresCondSus = 0;

    void Assign(const TgIBSTot& Source) { *this = Source; }
    bool operator==(const TgIBSTot&) const = default;
};

// Element gCBS of the totals.
struct TgCBSTot {
    // CBS keeps vDif and vDevTrib directly, while IBS splits them one level lower. The IBS
    // counterpart of gCBS.vDif is gIBSUFTot.vDif plus gIBSMunTot.vDif, for example 3.00 + 1.00 =
    // 4.00.
    double vDif = 0;
    double vDevTrib = 0;
    double vCBS = 0;
    double vCredPres = 0;
    double vCredPresCondSus = 0;

    void Assign(const TgCBSTot& Source) { *this = Source; }
    bool operator==(const TgCBSTot&) const = default;
};

// Flat, unlike the item side, where the same names are spread over nested groups: the items'
// gIBSCBSMono.gMonoPadrao.vIBSMono is summed into vIBSMono, and gMonoRet.vIBSMonoRet into
// vIBSMonoRet.
struct TgMono {
    double vIBSMono = 0;
    double vCBSMono = 0;
    double vIBSMonoReten = 0;
    double vCBSMonoReten = 0;
    double vIBSMonoRet = 0;
    double vCBSMonoRet = 0;

    void Assign(const TgMono& Source) { *this = Source; }
    bool operator==(const TgMono&) const = default;
};

struct TIBSCBSTot {
    double vBCIBSCBS = 0;
    TgIBSTot gIBS;
    TgCBSTot gCBS;
    TgMono gMono;
    // The item type is reused, so one function can add up item reversals into this member without
    // converting between types.
    TgEstornoCred gEstornoCred;

    void Assign(const TIBSCBSTot& Source) { *this = Source; }
    bool operator==(const TIBSCBSTot&) const = default;
};

struct TTotal {
    TICMSTot ICMSTot;
    TISSQNtot ISSQNtot;
    TretTrib retTrib;
    TISTot ISTot;
    TIBSCBSTot IBSCBSTot;
    // double, while ICMSTot.vNF is Currency, so comparing the two involves a conversion. Setting
    // one does not change the other.
    double vNFTot = 0; // total with IBS, CBS and IS charged outside the price

    void Assign(const TTotal& Source) { *this = Source; }
    bool operator==(const TTotal&) const = default;
};

// --- transport --------------------------------------------------------------------

struct TTransporta {
    // One field for two elements and no flag beside it: the kind has to be told from the text
    // itself, a CPF having 11 digits and a CNPJ 14 characters.
    QString CNPJCPF; // element CNPJ or CPF
    QString xNome;
    QString IE;
    QString xEnder;
    QString xMun;
    QString UF;

    void Assign(const TTransporta& Source) { *this = Source; }
    bool operator==(const TTransporta&) const = default;
};

// ICMS withheld on the transport.
struct TretTransp {
    Currency vServ;
    Currency vBCRet;
    Currency pICMSRet;
    Currency vICMSRet;
    QString CFOP;
    int cMunFG = 0;

    void Assign(const TretTransp& Source) { *this = Source; }
    bool operator==(const TretTransp&) const = default;
};

struct TveicTransp {
    QString placa;
    QString UF;
    QString RNTC;

    void Assign(const TveicTransp& Source) { *this = Source; }
    bool operator==(const TveicTransp&) const = default;
};

// Same fields as TveicTransp but a separate type: TTransp holds one vehicle and a list of
// trailers, and a value passes between them field by field.
struct TReboqueCollectionItem {
    QString placa;
    QString UF;
    QString RNTC;

    void Assign(const TReboqueCollectionItem& Source) { *this = Source; }
    bool operator==(const TReboqueCollectionItem&) const = default;
};
class TReboqueCollection : public TFisObjectList<TReboqueCollectionItem> {};

struct TLacresCollectionItem {
    QString nLacre;

    void Assign(const TLacresCollectionItem& Source) { *this = Source; }
    bool operator==(const TLacresCollectionItem&) const = default;
};
class TLacresCollection : public TFisObjectList<TLacresCollectionItem> {};

// One volume (vol).
struct TVolCollectionItem {
    // A count stored within one entry. It depends neither on the number of entries in
    // TVolCollection nor on the number of seals in Lacres.
    int qVol = 0;
    QString esp;
    QString marca;
    QString nVol;
    Currency pesoL;
    Currency pesoB;
    TLacresCollection Lacres; // repeated lacres

    void Assign(const TVolCollectionItem& Source) { *this = Source; }
    bool operator==(const TVolCollectionItem&) const = default;
};
class TVolCollection : public TFisObjectList<TVolCollectionItem> {};

struct TTransp {
    TpcnModalidadeFrete modFrete = mfContaEmitente; // the filler sets the real one
    TTransporta Transporta;                         // element transporta
    TretTransp retTransp;
    TveicTransp veicTransp;
    TVolCollection Vol;         // repeated vol
    TReboqueCollection Reboque; // repeated reboque
    QString vagao;
    QString balsa;

    void Assign(const TTransp& Source) { *this = Source; }
    bool operator==(const TTransp&) const = default;
};

// --- billing and payment ------------------------------------------------------------

struct TFat {
    QString nFat;
    // Original 1000.00 less vDesc 50.00 goes with vLiq 950.00, set by the caller. The instalments
    // in TCobr::Dup are not checked against it.
    Currency vOrig;
    Currency vDesc;
    Currency vLiq;

    void Assign(const TFat& Source) { *this = Source; }
    bool operator==(const TFat&) const = default;
};

struct TDupCollectionItem {
    QString nDup;
    double dVenc = 0; // date-time
    Currency vDup;

    void Assign(const TDupCollectionItem& Source) { *this = Source; }
    bool operator==(const TDupCollectionItem&) const = default;
};
class TDupCollection : public TFisObjectList<TDupCollectionItem> {};

struct TCobr {
    TFat Fat;           // element fat
    TDupCollection Dup; // repeated dup

    void Assign(const TCobr& Source) { *this = Source; }
    bool operator==(const TCobr&) const = default;
};

// One payment (detPag).
struct TpagCollectionItem {
    // indPag has a none value to start from, but tPag starts at fpDinheiro: a payment whose form
    // was left unset cannot be told from one set to fpDinheiro.
    TpcnIndicadorPagamento indPag = ipNenhum;
    TpcnFormaPagamento tPag = fpDinheiro;
    QString xPag;
    Currency vPag;
    TtpIntegra tpIntegra = tiNaoInformado; // card
    // Three different CNPJ fields live in a payment: this one and CNPJReceb belong to the card
    // data, CNPJPag does not. Filling one leaves the others empty.
    QString CNPJ;                          // card
    // card; ValorNaoInformado (255) while no brand is given, written as no code
    TpcnBandeiraCartao tBand = static_cast<TpcnBandeiraCartao>(ValorNaoInformado);
    QString cAut;    // card
    double dPag = 0; // date-time
    QString CNPJPag;
    QString UFPag;
    QString CNPJReceb; // card
    QString idTermPag; // card

    void Assign(const TpagCollectionItem& Source) { *this = Source; }
    bool operator==(const TpagCollectionItem&) const = default;
};

// Element pag: the payments and the change given back.
class TpagCollection : public TFisObjectList<TpagCollectionItem> {
public:
    // Belongs to the whole list and not to one payment. A sale of 100.00 paid with 60.00 and 50.00
    // has two items and vTroco 10.00, which the caller must store.
    Currency vTroco;

    // Takes the whole TpagCollection, so the payments and vTroco are replaced together; assigning
    // through the base type alone would leave the old change in place.
    void Assign(const TpagCollection& Source) { *this = Source; }
    // Compares the base list first and then vTroco. Without this declaration the equality of the
    // base would be used and a difference in the change would go unnoticed.
    bool operator==(const TpagCollection&) const = default;
};

// --- additional information ---------------------------------------------------------

struct TobsContCollectionItem {
    QString xCampo; // attribute naming the field
    QString xTexto;

    void Assign(const TobsContCollectionItem& Source) { *this = Source; }
    bool operator==(const TobsContCollectionItem&) const = default;
};
class TobsContCollection : public TFisObjectList<TobsContCollectionItem> {};

// Same fields as TobsContCollectionItem, yet a distinct type, so the compiler refuses an entry of
// one list in the other.
struct TobsFiscoCollectionItem {
    QString xCampo; // attribute naming the field
    QString xTexto;

    void Assign(const TobsFiscoCollectionItem& Source) { *this = Source; }
    bool operator==(const TobsFiscoCollectionItem&) const = default;
};
class TobsFiscoCollection : public TFisObjectList<TobsFiscoCollectionItem> {};

struct TprocRefCollectionItem {
    QString nProc;
    // Starts at a real origin, whereas tpAto starts at taNenhum; an entry filled with nProc alone
    // therefore already counts as ipSEFAZ.
    TpcnIndicadorProcesso indProc = ipSEFAZ;
    TtpAto tpAto = taNenhum;

    void Assign(const TprocRefCollectionItem& Source) { *this = Source; }
    bool operator==(const TprocRefCollectionItem&) const = default;
};
class TprocRefCollection : public TFisObjectList<TprocRefCollectionItem> {};

struct TInfAdic {
    QString infAdFisco;
    QString infCpl;
    TobsContCollection obsCont;
    TobsFiscoCollection obsFisco;
    TprocRefCollection procRef;

    void Assign(const TInfAdic& Source) { *this = Source; }
    bool operator==(const TInfAdic&) const = default;
};

// --- export, purchase, sugar cane -------------------------------------------------------

struct TExporta {
    QString UFembarq;   // element UFEmbarq, below layout 3.10
    QString xLocEmbarq; // below layout 3.10
    QString UFSaidaPais;
    QString xLocExporta;
    QString xLocDespacho;

    void Assign(const TExporta& Source) { *this = Source; }
    bool operator==(const TExporta&) const = default;
};

struct TCompra {
    QString xNEmp;
    QString xPed;
    QString xCont;

    void Assign(const TCompra& Source) { *this = Source; }
    bool operator==(const TCompra&) const = default;
};

struct TForDiaCollectionItem {
    // 0 is no day of a month, so the filler must set it; the type checks neither the range nor a
    // day entered twice.
    int dia = 0; // attribute dia
    Currency qtde;

    void Assign(const TForDiaCollectionItem& Source) { *this = Source; }
    bool operator==(const TForDiaCollectionItem&) const = default;
};
class TForDiaCollection : public TFisObjectList<TForDiaCollectionItem> {};

struct TDeducCollectionItem {
    QString xDed;
    Currency vDed;

    void Assign(const TDeducCollectionItem& Source) { *this = Source; }
    bool operator==(const TDeducCollectionItem&) const = default;
};
class TDeducCollection : public TFisObjectList<TDeducCollectionItem> {};

struct Tcana {
    QString safra;
    QString ref;
    TForDiaCollection fordia; // repeated forDia
    // The three quantities are double and the three amounts below are Currency. Adding to fordia
    // or deduc updates none of them, so they must be set after both lists are complete.
    double qTotMes = 0;
    double qTotAnt = 0;
    double qTotGer = 0;
    TDeducCollection deduc;
    Currency vFor;
    Currency vTotDed;
    Currency vLiqFor;

    void Assign(const Tcana& Source) { *this = Source; }
    bool operator==(const Tcana&) const = default;
};

// --- NFC-e supplement, farming, infPAA -------------------------------------------------

// Filled after signing; printed on the receipt.
struct TinfNFeSupl {
    // Assign copies both texts along with the rest. A document copied and then changed still
    // carries the code of the earlier one until it is signed and filled again.
    QString qrCode;
    QString urlChave;

    void Assign(const TinfNFeSupl& Source) { *this = Source; }
    bool operator==(const TinfNFeSupl&) const = default;
};

struct TdefensivoCollectionItem {
    QString nReceituario;
    QString CPFRespTec;

    void Assign(const TdefensivoCollectionItem& Source) { *this = Source; }
    bool operator==(const TdefensivoCollectionItem&) const = default;
};
class TdefensivoCollection : public TFisObjectList<TdefensivoCollectionItem> {};

struct TguiaTransito {
    QString UFGuia;
    // Starts at tpgNenhum, so a guide nobody filled stays apart from one with a chosen type.
    TtpGuia tpGuia = tpgNenhum;
    QString serieGuia;
    QString nGuia;

    void Assign(const TguiaTransito& Source) { *this = Source; }
    bool operator==(const TguiaTransito&) const = default;
};

struct Tagropecuario {
    // The list can be empty, but guiaTransito is a plain member and exists in either case; its
    // presence has to be read from its fields.
    TdefensivoCollection defensivo;
    TguiaTransito guiaTransito;

    void Assign(const Tagropecuario& Source) { *this = Source; }
    bool operator==(const Tagropecuario&) const = default;
};

// Filled only when a document carrying it is read.
struct TinfPAA {
    QString CNPJPAA;
    // The signature and the two key parts are held as text; nothing here decodes them or ties them
    // to CNPJPAA.
    QString SignatureValue;
    QString Modulus;
    QString Exponent;

    void Assign(const TinfPAA& Source) { *this = Source; }
    bool operator==(const TinfPAA&) const = default;
};

} // namespace velk
