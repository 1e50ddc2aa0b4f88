#pragma once
// Whether the authority's authorisation service is in operation (status), and
// the situation of one document by its access key (consultation).
#include "UFisConversaoGeral.h"
#include "UFisNFeWebServices.h"

#include <QDateTime>
#include <QString>

namespace velk {

class TNFeStatusServico : public TNFeWebService {
public:
    explicit TNFeStatusServico(TFisNFe* AOwner);

    QString ClassName() const override { return QStringLiteral("TNFeStatusServico"); }
    void Clear() override;

    const QString& versao() const { return Fversao; }
    TFisTipoAmbiente tpAmb() const { return FtpAmb; }
    const QString& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    const QString& xMotivo() const { return FxMotivo; }
    int cUF() const { return FcUF; }
    const QDateTime& dhRecbto() const { return FdhRecbto; }
    // Average answer time, in seconds.
    int TMed() const { return FTMed; }
    const QDateTime& dhRetorno() const { return FdhRetorno; }
    const QString& xObs() const { return FxObs; }

protected:
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString MontarMsgErro(const std::exception& E) override;

private:
    QString Fversao;
    TFisTipoAmbiente FtpAmb = taProducao;
    QString FverAplic;
    int FcStat = 0;
    QString FxMotivo;
    int FcUF = 0;
    QDateTime FdhRecbto;
    int FTMed = 0;
    QDateTime FdhRetorno;
    QString FxObs;
};

// Brazilian summer time as the status answer's clock correction sees it: the
// southern, south-eastern and central states, from the third Sunday of
// October to the third Sunday of February (a week later at Carnival), and
// never after the 2018-2019 season.
bool HorarioDeVeraoBrasil(const QDateTime& momento, const QString& UF);

} // namespace velk
