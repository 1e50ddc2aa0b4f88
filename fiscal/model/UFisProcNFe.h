#pragma once
// Authorisation protocol of one document (procNFe of TNFe): what the tax
// authority answered, and the two texts the processed document nfeProc is
// composed from. Owns the text generator the composition writes into.
#include "UFisConversaoGeral.h"

#include <QString>
#include <memory>

namespace velk {

class TGerador;

class TProcNFe {
public:
    TProcNFe();
    // A copy has the source's data and a generator of its own.
    TProcNFe(const TProcNFe& Source);
    TProcNFe& operator=(const TProcNFe& Source);
    ~TProcNFe();

    // Copies every data field; the generator stays this object's own.
    void Assign(const TProcNFe& Source);
    // Equal data fields (generators are not compared).
    bool operator==(const TProcNFe& Outro) const;

    // Composes nfeProc from XML_NFe and XML_prot into Gerador().ArquivoFormatoXML:
    // the NFe element as it stands, then the protocol unchanged. False, with the
    // reason in Gerador().ListaDeAlertas and nothing composed, when an input is
    // empty or XML_NFe holds no NFe element.
    bool GerarXML();

    TGerador& Gerador() { return *FGerador; }
    const TGerador& Gerador() const { return *FGerador; }

    QString PathNFe;
    QString PathRetConsReciNFe;
    QString PathRetConsSitNFe;
    TFisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString chNFe;
    double dhRecbto = 0; // date-time
    QString nProt;       // not empty: the document is written as nfeProc
    QString digVal;
    int cStat = 0;
    QString xMotivo;
    QString Versao; // attribute versao of nfeProc ("4.00")
    int cMsg = 0;
    QString xMsg;
    QString XML_NFe;  // signed NF-e the composition starts from
    QString XML_prot; // protNFe as the authority sent it

private:
    std::unique_ptr<TGerador> FGerador;
};

} // namespace velk
