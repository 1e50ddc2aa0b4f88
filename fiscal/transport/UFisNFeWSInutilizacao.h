#pragma once
// Voiding of a range of document numbers that will never be used: the signed
// inutNFe request and, when the authority registers it, the voiding document
// saved in the voiding folder.
#include "UFisConversaoGeral.h"
#include "UFisNFeWebServices.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace velk {

class TNFeInutilizacao : public TNFeWebService {
public:
    explicit TNFeInutilizacao(TFisNFe* AOwner);

    QString ClassName() const override { return QStringLiteral("TNFeInutilizacao"); }
    // Resets the answer; the request fields, ID and NomeArquivo stay.
    void Clear() override;

    const QString& CNPJ() const { return FCNPJ; }
    void SetCNPJ(const QString& valor) { FCNPJ = valor; }
    int Modelo() const { return FModelo; }
    void SetModelo(int valor) { FModelo = valor; }
    int Serie() const { return FSerie; }
    void SetSerie(int valor) { FSerie = valor; }
    int Ano() const { return FAno; }
    void SetAno(int valor) { FAno = valor; }
    int NumeroInicial() const { return FNumeroInicial; }
    void SetNumeroInicial(int valor) { FNumeroInicial = valor; }
    int NumeroFinal() const { return FNumeroFinal; }
    void SetNumeroFinal(int valor) { FNumeroFinal = valor; }
    const QString& Justificativa() const { return FJustificativa; }
    // Trimmed; raises when empty or shorter than 15 characters.
    void SetJustificativa(const QString& valor);

    const QString& ID() const { return FID; }
    const QString& versao() const { return Fversao; }
    TFisTipoAmbiente TpAmb() const { return FTpAmb; }
    const QString& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    const QString& xMotivo() const { return FxMotivo; }
    int cUF() const { return FcUF; }
    const QDateTime& dhRecbto() const { return FdhRecbto; }
    const QString& Protocolo() const { return FProtocolo; }
    const QByteArray& XML_ProcInutNFe() const { return FXML_ProcInutNFe; }
    const QString& NomeArquivo() const { return FNomeArquivo; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString ObterPrefixoArquivo() override;

private:
    QString PrefixoModelo();

    QString FCNPJ;
    int FModelo = 0;
    int FSerie = 0;
    int FAno = 0;
    int FNumeroInicial = 0;
    int FNumeroFinal = 0;
    QString FJustificativa;
    QString FID;
    QString Fversao;
    TFisTipoAmbiente FTpAmb = taProducao;
    QString FverAplic;
    int FcStat = 0;
    QString FxMotivo;
    int FcUF = 0;
    QDateTime FdhRecbto;
    QString FProtocolo;
    QByteArray FXML_ProcInutNFe;
    QString FNomeArquivo;
};

} // namespace velk
