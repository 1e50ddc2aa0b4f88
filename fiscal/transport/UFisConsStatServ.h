#pragma once
// The service-status request (consStatServ) and the reading of its answer
// (retConsStatServ).
#include "UFisConversaoGeral.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace velk {

class TConsStatServ {
public:
    // ANamespace is the whole declaration (xmlns="..."); AGrupo follows the
    // root's name; AGerarcUF writes the state code.
    TConsStatServ(const QString& AVersao, const QString& ANamespace, const QString& AGrupo,
                  bool AGerarcUF);

    QString GerarXML() const;
    // The current local date-time followed by "-ped-sta.xml".
    QString ObterNomeArquivo() const;

    TFisTipoAmbiente tpAmb = taProducao;
    int cUF = 0;

private:
    QString FVersao;
    QString FNamespace;
    QString FGrupo;
    bool FGerarcUF;
};

class TRetConsStatServ {
public:
    explicit TRetConsStatServ(const QString& AGrupo = {});

    // False for an empty answer, one that does not parse, or one whose
    // environment code is not "1" or "2" (what was read before stays).
    bool LerXml();

    QByteArray XmlRetorno;
    QString versao;
    TFisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    QDateTime dhRecbto;
    int tMed = 0;
    QDateTime dhRetorno;
    QString xObs;

private:
    QString FGrupo;
};

} // namespace velk
