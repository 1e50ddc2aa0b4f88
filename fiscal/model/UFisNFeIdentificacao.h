#pragma once
// Groups of an NF-e that identify the document and name the parties: infNFe,
// ide with its referenced documents and the government-purchase and prepayment
// groups, emit, avulsa, dest, retirada, entrega, autXML, infIntermed and
// infRespTec. Value conventions are those of UFisNFe.h.
#include "UCurrency.h"
#include "UFisConversaoGeral.h"
#include "UFisConversaoIBSCBS.h"
#include "UFisNFeConversao.h"
#include "UFisObjectList.h"

#include <QString>

namespace velk {

// Attributes of the element infNFe.
struct TinfNFe {
    QString ID;        // attribute Id: "NFe" and the access key
    double Versao = 0; // attribute versao (4.0 for layout 4.00)

    void Assign(const TinfNFe& Source) { *this = Source; }
    bool operator==(const TinfNFe&) const = default;
};

// --- referenced documents ----------------------------------------------------------

// Referenced paper note (refNF).
struct TRefNF {
    int cUF = 0;
    QString AAMM;
    QString CNPJ;
    int modelo = 0; // element mod
    int serie = 0;
    int nNF = 0;

    void Assign(const TRefNF& Source) { *this = Source; }
    bool operator==(const TRefNF&) const = default;
};

// Referenced fiscal-printer coupon (refECF).
struct TRefECF {
    TpcnECFModRef modelo = ECFModRefVazio; // element mod
    QString nECF;
    QString nCOO;

    void Assign(const TRefECF& Source) { *this = Source; }
    bool operator==(const TRefECF&) const = default;
};

// Referenced rural producer's note (refNFP).
struct TRefNFP {
    int cUF = 0;
    QString AAMM;
    QString CNPJCPF; // element CNPJ or CPF
    QString IE;
    QString modelo; // element mod
    int serie = 0;
    int nNF = 0;

    void Assign(const TRefNFP& Source) { *this = Source; }
    bool operator==(const TRefNFP&) const = default;
};

struct TNFrefCollectionItem {
    QString refNFe;
    QString refNFeSig;
    QString refCTe;
    TRefNF RefNF;   // element refNF
    TRefECF RefECF; // element refECF
    TRefNFP RefNFP; // element refNFP

    void Assign(const TNFrefCollectionItem& Source) { *this = Source; }
    bool operator==(const TNFrefCollectionItem&) const = default;
};
class TNFrefCollection : public TFisObjectList<TNFrefCollectionItem> {};

// One access key of a refDFeAnt or refNFe element.
struct TDFErefCollectionItem {
    QString refDFEChave;

    void Assign(const TDFErefCollectionItem& Source) { *this = Source; }
    bool operator==(const TDFErefCollectionItem&) const = default;
};
// Offers New only.
class TDFErefCollection : public TFisObjectList<TDFErefCollectionItem> {
public:
    TDFErefCollectionItem& Add() = delete;
};

// Government purchase.
struct TgCompraGov {
    TtpEnteGov tpEnteGov = tcgNenhum;
    double pRedutor = 0;
    TtpOperGov tpOperGov = togNenhum;
    TDFErefCollection refDFeAnt;

    void Assign(const TgCompraGov& Source) { *this = Source; }
    bool operator==(const TgCompraGov&) const = default;
};

// Prepayment.
struct TgPagAntecipado {
    TDFErefCollection refNFe;

    void Assign(const TgPagAntecipado& Source) { *this = Source; }
    bool operator==(const TgPagAntecipado&) const = default;
};

// Identification (ide). The filler sets tpNF, tpAmb, tpImp, tpEmis and modelo.
struct TIde {
    int cUF = 0;
    int cNF = 0;
    QString natOp;
    TpcnIndicadorPagamento indPag = ipVista; // written below layout 4.00 only
    int modelo = 0;                          // element mod
    int serie = 0;
    int nNF = 0;
    double dEmi = 0;    // dhEmi (dEmi below layout 3)
    double dSaiEnt = 0; // dhSaiEnt (dSaiEnt below layout 3)
    double hSaiEnt = 0; // below layout 3 only
    TTipoNFe tpNF = tnEntrada;
    TpcnDestinoOperacao idDest = doInterna;
    int cMunFG = 0;
    TNFrefCollection NFref;
    TFisTipoImpressao tpImp = tiSemGeracao;
    TFisTipoEmissao tpEmis = teNormal;
    int cDV = 0;
    TFisTipoAmbiente tpAmb = taProducao;
    TpcnFinalidadeNFe finNFe = fnNormal;
    TpcnConsumidorFinal indFinal = cfNao;
    TpcnPresencaComprador indPres = pcNao;
    TindIntermed indIntermed = iiSemOperacao;
    QString cIndOp;
    TFisProcessoEmissao procEmi = peAplicativoContribuinte;
    QString verProc;
    double dhCont = 0;
    QString xJust;
    double dPrevEntrega = 0;
    int cMunFGIBS = 0;
    TtpNFDebito tpNFDebito = tdNenhum;
    TtpNFCredito tpNFCredito = tcNenhum;
    TgCompraGov gCompraGov;
    TgPagAntecipado gPagAntecipado;

    void Assign(const TIde& Source) { *this = Source; }
    bool operator==(const TIde&) const = default;
};

// --- parties -----------------------------------------------------------------------

struct TenderEmit {
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun = 0;
    QString xMun;
    QString UF;
    int CEP = 0;
    int cPais = 0;
    QString xPais;
    QString fone;

    void Assign(const TenderEmit& Source) { *this = Source; }
    bool operator==(const TenderEmit&) const = default;
};

struct TEnderDest {
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun = 0;
    QString xMun;
    QString UF;
    int CEP = 0;
    int cPais = 0;
    QString xPais;
    QString fone;

    void Assign(const TEnderDest& Source) { *this = Source; }
    bool operator==(const TEnderDest&) const = default;
};

struct TEmit {
    QString CNPJCPF; // element CNPJ or CPF
    QString xNome;
    QString xFant;
    TenderEmit EnderEmit; // element enderEmit
    QString IE;
    QString IEST;
    QString IM;
    QString CNAE;
    TpcnCRT CRT = crtRegimeNormal;
    QString ISUFEmit;

    void Assign(const TEmit& Source) { *this = Source; }
    bool operator==(const TEmit&) const = default;
};

// Note issued by the tax office.
struct TAvulsa {
    QString CNPJ;
    QString xOrgao;
    QString matr;
    QString xAgente;
    QString fone;
    QString UF;
    QString nDAR;
    double dEmi = 0; // date-time
    Currency vDAR;
    QString repEmi;
    double dPag = 0; // date-time

    void Assign(const TAvulsa& Source) { *this = Source; }
    bool operator==(const TAvulsa&) const = default;
};

struct TDest {
    QString CNPJCPF; // element CNPJ or CPF
    QString idEstrangeiro;
    QString xNome;
    TEnderDest EnderDest; // element enderDest
    TindIEDest indIEDest = inContribuinte;
    QString IE;
    QString ISUF;
    QString IM;
    QString Email; // element email

    void Assign(const TDest& Source) { *this = Source; }
    bool operator==(const TDest&) const = default;
};

// Pick-up place when it differs from the issuer's address.
struct TRetirada {
    QString CNPJCPF; // element CNPJ or CPF
    QString xNome;
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun = 0;
    QString xMun;
    QString UF;
    int CEP = 0;
    int cPais = 0;
    QString xPais;
    QString fone;
    QString Email; // element email
    QString IE;

    void Assign(const TRetirada& Source) { *this = Source; }
    bool operator==(const TRetirada&) const = default;
};

// Delivery place when it differs from the recipient's address.
struct TEntrega {
    QString CNPJCPF; // element CNPJ or CPF
    QString xNome;
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun = 0;
    QString xMun;
    QString UF;
    int CEP = 0;
    int cPais = 0;
    QString xPais;
    QString fone;
    QString Email; // element email
    QString IE;

    void Assign(const TEntrega& Source) { *this = Source; }
    bool operator==(const TEntrega&) const = default;
};

// A party allowed to download the XML.
struct TautXMLCollectionItem {
    QString CNPJCPF; // element CNPJ or CPF

    void Assign(const TautXMLCollectionItem& Source) { *this = Source; }
    bool operator==(const TautXMLCollectionItem&) const = default;
};
class TautXMLCollection : public TFisObjectList<TautXMLCollectionItem> {};

// Sales intermediary.
struct TinfIntermed {
    QString CNPJ;
    QString idCadIntTran;

    void Assign(const TinfIntermed& Source) { *this = Source; }
    bool operator==(const TinfIntermed&) const = default;
};

// Technical responsible.
struct TinfRespTec {
    QString CNPJ;
    QString xContato;
    QString email;
    QString fone;
    int idCSRT = 0;
    QString hashCSRT;

    void Assign(const TinfRespTec& Source) { *this = Source; }
    bool operator==(const TinfRespTec&) const = default;
};

} // namespace velk
