#pragma once
// The receipt query of a batch processed later: the request (consReciNFe) and
// the answer with one protocol per document (retConsReciNFe). The document
// kind is a suffix of the tag names ("NFe").
#include "UFisConversaoGeral.h"
#include "UFisGerador.h"
#include "UFisLeitor.h"
#include "UFisObjectList.h"

#include <QString>

namespace velk {

class TConsReciDFe {
public:
    // AVersao "4.00", ASufixo "NFe", ANamespace the declaration written into
    // the start tag (xmlns="...").
    TConsReciDFe(const QString& AVersao, const QString& ASufixo, const QString& ANamespace);

    TFisTipoAmbiente tpAmb = taProducao;
    QString nRec;
    // Its ArquivoFormatoXML holds the request after GerarXML.
    TGerador Gerador;

    // False when the generator gave alerts (a receipt number that is not 15
    // digits); the request is written all the same.
    bool GerarXML();
    // The digits of nRec followed by "-ped-rec.xml".
    QString ObterNomeArquivo() const;

private:
    QString FVersao;
    QString FSufixo;
    QString FNamespace;
};

// One document's protocol of a receipt answer.
struct TProtDFeCollectionItem {
    QString Id;
    TFisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString chDFe;
    double dhRecbto = 0;
    QString nProt;
    QString digVal;
    int cStat = 0;
    QString xMotivo;
    QString XMLprotDFe; // the whole protocol group as the answer carried it
    int cMSg = 0;
    QString xMsg;
};
class TProtDFeCollection : public TFisObjectList<TProtDFeCollectionItem> {};

class TRetConsReciDFe {
public:
    explicit TRetConsReciDFe(const QString& ASufixo);

    // The caller puts the answer text into Leitor.Arquivo.
    TLeitor Leitor;
    TProtDFeCollection ProtDFe;
    QString versao;
    TFisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString nRec;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    int cMsg = 0;
    QString xMsg;

    // False when the answer holds no result group; never raises.
    bool LerXML();

private:
    QString FSufixo;
};

} // namespace velk
