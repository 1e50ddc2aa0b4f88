#pragma once
// Reads the tax authority's answer to an event batch (retEnvEvento) and the
// other event documents the system meets: a processed event (procEventoNFe), a
// bare request (envEvento, evento) and a distribution wrapper (NFeDFe).
#include "UFisInfEvento.h"

#include <QByteArray>
#include <QString>

namespace velk {

class TFisXmlNode;

class TRetEventoNFe {
public:
    qint64 idLote = 0;
    QString versao;
    TFisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    int cOrgao = 0;
    QString xMotivo;
    TRetInfEventoCollection retEvento; // one result per event
    TInfEvento InfEvento;              // the request event of the document, when there is one
    TSignature signature;              // the signature directly under the root, when there is one
    // Not filled by LerXml: the processed event a consultation answer handed over.
    QByteArray XML;
    // Input: the document to read (UTF-8 bytes).
    QByteArray XmlRetorno;

    // Reads XmlRetorno into the fields. False when it is empty or anything
    // failed; what was read before a failure stays. It only adds to the lists,
    // so each document needs a fresh object.
    bool LerXml();

private:
    void LerResposta(const TFisXmlNode* no);
    void LerResultado(const TFisXmlNode* no);
    void LerPedido(const TFisXmlNode* no);
    void LerDetalhe(const TFisXmlNode* no);
};

} // namespace velk
