#pragma once
// The authority's answer to a taxpayer registry query (retConsCad): the
// answer's header and the registrations found.
#include "UFisObjectList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace velk {

struct TInfCadCollectionItem {
    QString IE;
    QString CNPJ;
    QString CPF;
    QString UF;
    int cSit = 0;
    int indCredNFe = 0;
    int indCredCTe = 0;
    QString xNome;
    QString xFant;
    QString xRegApur;
    int CNAE = 0;
    QDateTime dIniAtiv;
    QDateTime dUltSit;
    QDateTime dBaixa;
    QString IEUnica;
    QString IEAtual;
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun = 0;
    QString xMun;
    int CEP = 0;
};
class TInfCadCollection : public TFisObjectList<TInfCadCollectionItem> {};

class TRetConsCad {
public:
    // Reads XmlRetorno; false when it is empty or not XML.
    bool LerXml();

    QByteArray XmlRetorno;

    QString versao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    QString UF;
    QString IE;
    QString CNPJ;
    QString CPF;
    QDateTime dhCons;
    int cUF = 0;
    TInfCadCollection InfCad;
};

} // namespace velk
