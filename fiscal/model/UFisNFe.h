#pragma once
// One NF-e or NFC-e document of layout 4.00 in memory (with the tax-reform
// groups IBS, CBS and IS). Plain data: it checks and computes nothing; the
// filler, the XML writer and reader, signing and printing work on it.
//
// Conventions of every group of the model:
// - a group of the layout is one struct whose public fields carry the element
//   names in layout order; a comment names the element where it differs;
// - text: QString, empty = absent; integer: int, 0 = absent unless a code;
// - money and quantities of the classic groups: velk::Currency (four decimals);
//   unit prices, the tax-reform groups and their totals: double;
// - date-time: double counting days since 1899-12-30, the time of day as the
//   fraction; 0 = absent;
// - coded fields: the one-byte enumerations of the UFisConversao* units, their
//   first identifier unless a default is given; ValorNaoInformado (255) where
//   a code may be left out;
// - sub-groups and collections are members: always present, created with their
//   owner and freed with it; an optional group is absent when its fields are empty;
// - collections (TFisObjectList) own their items; New/Add append one;
// - Assign (and copy) makes a deep copy: the two trees share nothing.
#include "UFisAssinatura.h"
#include "UFisNFeIdentificacao.h"
#include "UFisNFeImpostos.h"
#include "UFisNFeItens.h"
#include "UFisNFeTotais.h"
#include "UFisProcNFe.h"

namespace velk {

class TNFe {
public:
    // The empty document: both addresses with country 1058 "BRASIL".
    TNFe();

    void Assign(const TNFe& Source) { *this = Source; }
    bool operator==(const TNFe& Outro) const;

    TinfNFe infNFe;
    TIde Ide;
    TEmit Emit;
    TAvulsa Avulsa;
    TDest Dest;
    TRetirada Retirada;
    TEntrega Entrega;
    TautXMLCollection autXML;
    TDetCollection Det;
    TTotal Total;
    TTransp Transp;
    TCobr Cobr;
    TpagCollection pag;
    TinfIntermed infIntermed;
    TInfAdic InfAdic;
    TExporta exporta;
    TCompra compra;
    Tcana cana;
    TinfNFeSupl infNFeSupl;
    TSignature signature;
    TProcNFe procNFe;
    TinfRespTec infRespTec;
    Tagropecuario agropecuario;
    TinfPAA infPAA; // read from files only
};

} // namespace velk
