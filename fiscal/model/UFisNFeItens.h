/*
 * Describes the item lines as nested value types, from TDetCollection through TDetCollectionItem
 * down to TProd and TImposto. Repeated groups are lists derived from TFisObjectList, while single
 * groups are plain members that exist even in a product with no use for them. Assign and
 * operator== of an item run down through these members and lists. Apart from the fuel label of
 * TveicProd nothing is derived: numbers, quantities and amounts stay as the filling code left
 * them.
 */
#pragma once
// Items of an NF-e (repeated det): the product with its special-product groups
// (imports, exports, traceability, vehicle, medicine, weapons, fuel, presumed
// credit) and the item's taxes. Value conventions are those of UFisNFe.h.
#include "UCurrency.h"
#include "UFisConversaoGeral.h"
#include "UFisConversaoIBSCBS.h"
#include "UFisConversaoProduto.h"
#include "UFisNFeImpostos.h"
#include "UFisObjectList.h"

#include <QString>

namespace velk {

// Observation of one item (obsCont or obsFisco of obsItem).
struct TobsItem {
    // TDetCollectionItem holds one such pair for obsCont and one for obsFisco. The document-level
    // observations in UFisNFeTotais.h have types of their own, so Assign does not pass between
    // them.
    QString xCampo;
    QString xTexto;

    void Assign(const TobsItem& Source) { *this = Source; }
    bool operator==(const TobsItem&) const = default;
};

struct TDFeReferenciado {
    QString chaveAcesso;
    // Independent of TProd::nItem, the number of the line that holds this reference.
    int nItem = 0;

    void Assign(const TDFeReferenciado& Source) { *this = Source; }
    bool operator==(const TDFeReferenciado&) const = default;
};

struct TNVECollectionItem {
    QString NVE;

    void Assign(const TNVECollectionItem& Source) { *this = Source; }
    bool operator==(const TNVECollectionItem&) const = default;
};
// A named list with nothing added. Equality comes from the base class, so a field added to this
// class would be left out of comparisons unless the class declared its own operator==, as
// TpagCollection does.
class TNVECollection : public TFisObjectList<TNVECollectionItem> {};

struct TAdiCollectionItem {
    int nAdicao = 0;
    int nSeqAdi = 0; // element nSeqAdic
    QString cFabricante;
    Currency vDescDI;
    QString nDraw;

    void Assign(const TAdiCollectionItem& Source) { *this = Source; }
    bool operator==(const TAdiCollectionItem&) const = default;
};
class TAdiCollection : public TFisObjectList<TAdiCollectionItem> {};

// One import declaration (DI).
struct TDICollectionItem {
    QString nDi;    // element nDI
    double dDi = 0; // element dDI, date-time
    QString xLocDesemb;
    QString UFDesemb;
    double dDesemb = 0; // date-time
    // tpViaTransp and tpIntermedio start at real choices, so a declaration where they were left
    // untouched reads as tvMaritima and tiContaPropria.
    TpcnTipoViaTransp tpViaTransp = tvMaritima;
    Currency vAFRMM;
    TpcnTipoIntermedio tpIntermedio = tiContaPropria;
    QString CNPJ;
    QString UFTerceiro;
    QString cExportador;
    // A list inside a list item: copying or comparing a declaration takes its additions along.
    TAdiCollection adi;

    void Assign(const TDICollectionItem& Source) { *this = Source; }
    bool operator==(const TDICollectionItem&) const = default;
};
class TDICollection : public TFisObjectList<TDICollectionItem> {};

struct TdetExportCollectionItem {
    QString nDraw;
    // The exportInd group has no struct and no flag of its own; whether it is present has to be
    // judged from nRE, chNFe and qExport.
    QString nRE;      // inside exportInd
    QString chNFe;    // inside exportInd
    Currency qExport; // inside exportInd

    void Assign(const TdetExportCollectionItem& Source) { *this = Source; }
    bool operator==(const TdetExportCollectionItem&) const = default;
};
class TdetExportCollection : public TFisObjectList<TdetExportCollectionItem> {};

// Shares nLote, qLote, dFab and dVal with TMedCollectionItem, but nothing keeps the two in step; a
// batch recorded in both lists has to be changed in both.
struct TRastroCollectionItem {
    QString nLote;
    Currency qLote;
    double dFab = 0; // date-time
    double dVal = 0; // date-time
    QString cAgreg;

    void Assign(const TRastroCollectionItem& Source) { *this = Source; }
    bool operator==(const TRastroCollectionItem&) const = default;
};
class TRastroCollection : public TFisObjectList<TRastroCollectionItem> {};

// New vehicle (veicProd).
struct TveicProd {
    TpcnTipoOperacao tpOP = toVendaConcessionaria; // element tpOp
    QString chassi;
    QString cCor;
    QString xCor;
    QString pot;
    QString Cilin; // element cilin
    QString pesoL;
    QString pesoB;
    QString nSerie;
    // Text, unlike the int codes tpVeic and espVeic, so "02" keeps its leading zero.
    QString tpComb;
    QString nMotor;
    QString CMT;
    QString dist;
    int anoMod = 0;
    int anoFab = 0;
    QString tpPint;
    int tpVeic = 0;
    int espVeic = 0;
    QString VIN;
    TpcnCondicaoVeiculo condVeic = cvAcabado;
    QString cMod;
    QString cCorDENATRAN;
    int lota = 0;
    int tpRest = 0;

    // Description of the fuel code tpComb ("02 - GASOLINA"); a code outside
    // 1 to 18, or a text that is no number, gives tpComb back.
    QString CombDescricao() const;

    void Assign(const TveicProd& Source) { *this = Source; }
    bool operator==(const TveicProd&) const = default;
};

struct TMedCollectionItem {
    QString cProdANVISA;
    QString xMotivoIsencao;
    QString nLote;
    Currency qLote;
    double dFab = 0; // date-time
    double dVal = 0; // date-time
    Currency vPMC;

    void Assign(const TMedCollectionItem& Source) { *this = Source; }
    bool operator==(const TMedCollectionItem&) const = default;
};
class TMedCollection : public TFisObjectList<TMedCollectionItem> {};

struct TArmaCollectionItem {
    TpcnTipoArma tpArma = taUsoPermitido;
    QString nSerie;
    QString nCano;
    QString descr;

    void Assign(const TArmaCollectionItem& Source) { *this = Source; }
    bool operator==(const TArmaCollectionItem&) const = default;
};
class TArmaCollection : public TFisObjectList<TArmaCollectionItem> {};

// --- fuel ------------------------------------------------------------------------

struct TCIDE {
    Currency qBCProd;
    Currency vAliqProd;
    Currency vCIDE;

    void Assign(const TCIDE& Source) { *this = Source; }
    bool operator==(const TCIDE&) const = default;
};

struct TICMSComb {
    Currency vBCICMS;
    Currency vICMS;
    Currency vBCICMSST;
    Currency vICMSST;

    void Assign(const TICMSComb& Source) { *this = Source; }
    bool operator==(const TICMSComb&) const = default;
};

struct TICMSInter {
    Currency vBCICMSSTDest;
    Currency vICMSSTDest;

    void Assign(const TICMSInter& Source) { *this = Source; }
    bool operator==(const TICMSInter&) const = default;
};

struct TICMSCons {
    Currency vBCICMSSTCons;
    Currency vICMSSTCons;
    QString UFcons;

    void Assign(const TICMSCons& Source) { *this = Source; }
    bool operator==(const TICMSCons&) const = default;
};

// Pump totaliser readings.
struct Tencerrante {
    // The readings are stored alone: vEncIni 1000 and vEncFin 1040 mean 40 went through, but that
    // difference is neither kept here nor checked against the item's quantity.
    int nBico = 0;
    int nBomba = 0;
    int nTanque = 0;
    Currency vEncIni;
    Currency vEncFin;

    void Assign(const Tencerrante& Source) { *this = Source; }
    bool operator==(const Tencerrante&) const = default;
};

struct TorigCombCollectionItem {
    TindImport indImport = iiNacional;
    int cUFOrig = 0;
    // Share of one origin. Nothing verifies that the shares of the list add up to 100.
    Currency pOrig;

    void Assign(const TorigCombCollectionItem& Source) { *this = Source; }
    bool operator==(const TorigCombCollectionItem&) const = default;
};
class TorigCombCollection : public TFisObjectList<TorigCombCollectionItem> {};

struct TComb {
    int cProdANP = 0;
    Currency pMixGN;
    QString descANP;
    Currency pGLP;
    Currency pGNn;
    Currency pGNi;
    Currency vPart;
    QString CODIF;
    Currency qTemp;
    // TICMSCons has a UFcons of its own inside ICMSCons; setting one does not set the other.
    QString UFcons; // element UFCons
    TCIDE CIDE;
    // Type TICMSComb, with four amounts, and unrelated to the TICMS object that TImposto holds
    // under the same member name.
    TICMSComb ICMS; // element ICMSComb
    TICMSInter ICMSInter;
    TICMSCons ICMSCons;
    Tencerrante encerrante;
    Currency pBio;
    TorigCombCollection origComb;

    void Assign(const TComb& Source) { *this = Source; }
    bool operator==(const TComb&) const = default;
};

// One presumed credit (gCred).
struct TCredPresumidoCollectionItem {
    QString cCredPresumido;
    double pCredPresumido = 0;
    double vCredPresumido = 0;

    void Assign(const TCredPresumidoCollectionItem& Source) { *this = Source; }
    bool operator==(const TCredPresumidoCollectionItem&) const = default;
};
class TCredPresumidoCollection : public TFisObjectList<TCredPresumidoCollectionItem> {};

// --- product and item ---------------------------------------------------------------

struct TProd {
    QString cProd;
    // Stored, not taken from the position in TDetCollection. Removing or reordering items leaves
    // the old numbers, so the caller must renumber them.
    int nItem = 0; // attribute nItem of det, from 1
    QString cEAN;
    QString cBarra;
    QString xProd;
    QString NCM;
    TNVECollection NVE;
    QString EXTIPI;
    QString CFOP;
    QString uCom;
    Currency qCom;
    // double, while qCom and vProd are Currency, so multiplying mixes the two types. vProd is not
    // recalculated: 3 units at 0.50 need 1.50 stored by the caller.
    double vUnCom = 0;
    Currency vProd;
    QString cEANTrib;
    QString cBarraTrib;
    QString uTrib;
    Currency qTrib;
    double vUnTrib = 0;
    Currency vFrete;
    Currency vSeg;
    Currency vDesc;
    Currency vOutro;
    // A new product starts as itSomaTotalNFe; one that must stay out of the total needs another
    // value set explicitly.
    TpcnIndicadorTotal IndTot = itSomaTotalNFe; // element indTot
    TDICollection DI;
    QString xPed;
    QString nItemPed;
    TdetExportCollection detExport;
    TRastroCollection rastro;
    // veicProd and comb are single members and exist in every product, whereas med and arma are
    // lists and can be empty. The default tpOP is therefore no sign that the product is a vehicle.
    TveicProd veicProd;
    TMedCollection med;
    TArmaCollection arma;
    TComb comb;
    QString nRECOPI;
    QString nFCI;
    QString CEST;
    TpcnIndEscala indEscala = ieNenhum;
    QString CNPJFab;
    QString cBenef;
    TCredPresumidoCollection CredPresumido; // repeated gCred
    TIndicadorEx indBemMovelUsado = tieNenhum;
    TTpCredPresIBSZFM tpCredPresIBSZFM = tcpNenhum;

    void Assign(const TProd& Source) { *this = Source; }
    bool operator==(const TProd&) const = default;
};

// One item (det); its number is Prod.nItem.
struct TDetCollectionItem {
    TProd Prod;
    TImposto Imposto;
    // pDevol and vIPIDevol lie beside Imposto and not in it, so copying Imposto alone leaves them
    // behind.
    Currency pDevol;    // impostoDevol
    Currency vIPIDevol; // impostoDevol
    QString infAdProd;
    TobsItem obsCont;  // obsItem
    TobsItem obsFisco; // obsItem
    Currency vItem;
    TDFeReferenciado DFeReferenciado;

    // Copies Prod.nItem too. An item duplicated within one document needs a new number afterwards,
    // or two lines share the same one.
    void Assign(const TDetCollectionItem& Source) { *this = Source; }
    bool operator==(const TDetCollectionItem&) const = default;
};
class TDetCollection : public TFisObjectList<TDetCollectionItem> {};

} // namespace velk
