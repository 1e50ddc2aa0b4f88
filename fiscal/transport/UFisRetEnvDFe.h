#pragma once
// Reads the answer to a batch submitted for later processing (retEnviNFe with
// a receipt): the batch status and the receipt the receipt query needs.
#include "UFisConversaoGeral.h"

#include <QByteArray>
#include <QString>

namespace velk {

struct TInfRec {
    QString nRec;
    double dhRecbto = 0;
    int tMed = 0;
};

class TretEnvDFe {
public:
    // Input: the answer text (UTF-8 bytes).
    QByteArray XmlRetorno;

    QString versao;
    TFisTipoAmbiente tpAmb = taProducao;
    int cStat = 0;
    int cUF = 0;
    QString verAplic;
    QString xMotivo;
    TInfRec infRec;

    // False for an empty or malformed answer and for an environment code other
    // than 1 and 2; never raises.
    bool LerXml();
};

} // namespace velk
