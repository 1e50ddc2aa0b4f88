#pragma once
// Whether the authority's authorisation service is in operation (status), and
// the situation of one document by its access key (consultation).
#include "UFisConversaoGeral.h"
#include "UFisNFeWebServices.h"
#include "UFisRetConsSitNFe.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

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

class TNotasFiscais;
class NotaFiscal;
class TProcNFe;

class TNFeConsulta : public TNFeWebService {
public:
    TNFeConsulta(TFisNFe* AOwner, TNotasFiscais& ANotasFiscais);
    ~TNFeConsulta() override;

    QString ClassName() const override { return QStringLiteral("TNFeConsulta"); }
    // Resets the answer; NFeChave and ExtrairEventos stay.
    void Clear() override;

    const QString& NFeChave() const { return FNFeChave; }
    // Stores the key from its first two consecutive digits on; raises
    // EFisNFeException for a key that is not valid (the previous one stays).
    void SetNFeChave(const QString& valor);
    bool ExtrairEventos() const { return FExtrairEventos; }
    void SetExtrairEventos(bool valor) { FExtrairEventos = valor; }

    // The protocol of the document's present state: the cancellation when it
    // is cancelled, else the authorisation.
    const QString& Protocolo() const { return FProtocolo; }
    const QDateTime& DhRecbto() const { return FDhRecbto; }
    const QString& XMotivo() const { return FXMotivo; }
    const QString& versao() const { return Fversao; }
    TFisTipoAmbiente TpAmb() const { return FTpAmb; }
    const QString& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    int cUF() const { return FcUF; }
    // The document with its events as one NFeDFe text, or empty.
    const QByteArray& RetNFeDFe() const { return FRetNFeDFe; }
    // Replaced at every call: references must not be kept across calls.
    TProcNFe& protNFe() const { return *FprotNFe; }
    TRetCancNFe& retCancNFe() const { return *FretCancNFe; }
    TRetEventoNFeCollection& procEventoNFe() const { return *FprocEventoNFe; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString MontarUFSoap() override;
    QString ObterPrefixoArquivo() override;

private:
    // The events of the answer as one text, and each saved as its own
    // procEventoNFe file.
    QByteArray TextoEventos() const;
    void SalvarEventos();
    void AtualizarNota(NotaFiscal& nota, const TRetConsSitNFe& resposta);

    TNotasFiscais& FNotasFiscais;
    QString FNFeChave;
    bool FExtrairEventos = false;
    QString FProtocolo;
    QDateTime FDhRecbto;
    QString FXMotivo;
    QString Fversao;
    TFisTipoAmbiente FTpAmb = taProducao;
    QString FverAplic;
    int FcStat = 0;
    int FcUF = 0;
    QByteArray FRetNFeDFe;
    std::unique_ptr<TProcNFe> FprotNFe;
    std::unique_ptr<TRetCancNFe> FretCancNFe;
    std::unique_ptr<TRetEventoNFeCollection> FprocEventoNFe;
};

// Brazilian summer time as the status answer's clock correction sees it: the
// southern, south-eastern and central states, from the third Sunday of
// October to the third Sunday of February (a week later at Carnival), and
// never after the 2018-2019 season.
bool HorarioDeVeraoBrasil(const QDateTime& momento, const QString& UF);

} // namespace velk
