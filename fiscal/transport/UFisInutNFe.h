#pragma once
// The number-voiding request (inutNFe) and its answer (retInutNFe, alone or
// inside the voiding document procInutNFe).
#include "UFisAssinatura.h"
#include "UFisConversaoGeral.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

namespace velk {

class TRetInutNFe {
public:
    // False for an empty answer or one that does not parse.
    bool LerXml();

    QByteArray XmlRetorno;
    QString versao;
    QString Id;
    TFisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    QString xJust;
    int cUF = 0;
    int ano = 0;
    QString CNPJ;
    int Modelo = 0;
    int Serie = 0;
    int nNFIni = 0;
    int nNFFin = 0;
    QDateTime dhRecbto;
    QString nProt;
};

class TinutNFe {
public:
    TinutNFe();
    ~TinutNFe();
    TinutNFe(const TinutNFe&) = delete;
    TinutNFe& operator=(const TinutNFe&) = delete;

    // Computes ID and turns a four-digit ano into two digits; the text carries
    // no signature (the voiding service signs infInut).
    QString GerarXML();
    // The digits of ID followed by "-ped-inu.xml".
    QString ObterNomeArquivo() const;
    // Reads back a request or a voiding document; false when it does not parse.
    bool LerXML(const QString& CaminhoArquivo);
    bool LerXMLFromString(const QByteArray& AXML);

    TRetInutNFe& RetInutNFe() const { return *FRetInutNFe; }
    TSignature& signature() const { return *FSignature; }

    TFisTipoAmbiente tpAmb = taProducao;
    int cUF = 0;
    int ano = 0;
    QString CNPJ;
    int modelo = 0;
    int serie = 0;
    int nNFIni = 0;
    int nNFFin = 0;
    QString xJust;
    QString ID;
    QString Versao;
    QByteArray XML;

private:
    std::unique_ptr<TRetInutNFe> FRetInutNFe;
    std::unique_ptr<TSignature> FSignature;
};

} // namespace velk
