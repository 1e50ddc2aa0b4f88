#pragma once
// The run of one tax-authority web-service call, the same for every service:
// the SOAP 1.2 envelope, the certificate check, the hand-over to the transport
// facade, the saved request and answer files, the log lines and the error
// texts. Each service class fills in the steps that differ (endpoint, request
// data, reading of the answer, its log and error texts).
//
// A service's constructor ends by calling its own Clear: a base constructor
// cannot reach the derived one.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>

namespace velk {

class TFisDFe;
class TConfiguracoes;

class TDFeWebService {
public:
    explicit TDFeWebService(TFisDFe* AOwner);
    virtual ~TDFeWebService();
    TDFeWebService(const TDFeWebService&) = delete;
    TDFeWebService& operator=(const TDFeWebService&) = delete;

    // Name used in the log and in the error texts ("Inicio TNFeRecepcao").
    virtual QString ClassName() const { return QStringLiteral("TDFeWebService"); }

    // Resets the results of the previous call.
    virtual void Clear();
    // Runs one call: true when the service judged the answer a success.
    virtual bool Executar();

    const QString& SoapVersion() const { return FPSoapVersion; }
    const QString& SoapEnvelopeAtributtes() const { return FPSoapEnvelopeAtributtes; }
    const QString& HeaderElement() const { return FPHeaderElement; }
    const QString& BodyElement() const { return FPBodyElement; }
    const QString& CabMsg() const { return FPCabMsg; }
    // XML texts: UTF-8 bytes.
    const QByteArray& DadosMsg() const { return FPDadosMsg; }
    const QByteArray& EnvelopeSoap() const { return FPEnvelopeSoap; }
    const QByteArray& RetornoWS() const { return FPRetornoWS; }
    const QByteArray& RetWS() const { return FPRetWS; }
    const QString& Msg() const { return FPMsg; }
    const QString& URL() const { return FPURL; }
    const QString& VersaoServico() const { return FPVersaoServico; }
    const QString& Servico() const { return FPServico; }
    const QString& SoapAction() const { return FPSoapAction; }
    const QString& MimeType() const { return FPMimeType; }
    const QString& AuthorizationHeader() const { return FPAuthorizationHeader; }
    const QString& ArqEnv() const { return FPArqEnv; }
    const QString& ArqResp() const { return FPArqResp; }
    bool ValidateReturnCode() const { return FPValidateReturnCode; }

protected:
    virtual void FazerLogServico(const QString& Msg, bool Exibir);
    virtual void GerarExcecaoServico(const QString& Msg, const std::exception* E = nullptr);
    virtual void PrepararServico();
    virtual void DefinirServicoEAction();
    virtual void DefinirURL();
    virtual void DefinirDadosMsg();
    virtual void MontarEnvelopeSoap();
    virtual void SalvarRequisicao();
    virtual void EnviarRequisicao();
    virtual bool TratarResposta();
    virtual void SalvarRetorno();
    virtual void EncerrarServico();
    virtual void VerificarRetornoVazio();
    virtual QString ObterNameSpaceWsdl();
    virtual void AssinarDadosMsg(const QByteArray& ConteudoXML, const QString& docElement,
                                 const QString& infElement, const QString& MsgErro,
                                 const QString& SignatureNode = {},
                                 const QString& SelectionNamespaces = {},
                                 const QString& IdSignature = {});
    virtual QString MontarMsgLog();
    virtual QString MontarMsgErro(const std::exception& E);
    virtual QString MontarCabecalhoSoap();
    virtual QString GerarVersaoDadosSoap();
    virtual QString MontarUFSoap();
    virtual QString ObterPrefixoArquivo();

    // RetWS := the trimmed content of the first answer element found in
    // RetornoWS among `nomes`, tried in order (letter case ignored, with or
    // without a namespace prefix); an empty element counts as not found.
    void LerRetWS(const QStringList& nomes);

    TFisDFe* FPDFeOwner;
    TConfiguracoes* FPConfiguracoes;

    QString FPSoapVersion;
    QString FPSoapEnvelopeAtributtes;
    QString FPHeaderElement;
    QString FPBodyElement;
    QString FPCabMsg;
    QByteArray FPDadosMsg;
    QByteArray FPEnvelopeSoap;
    QByteArray FPRetornoWS;
    QByteArray FPRetWS;
    QString FPMsg;
    QString FPURL;
    QString FPVersaoServico;
    QString FPServico;
    QString FPSoapAction;
    QString FPMimeType;
    QString FPAuthorizationHeader;
    QString FPArqEnv;
    QString FPArqResp;
    bool FPValidateReturnCode = true;

private:
    // Saves one text into the folder for saved files.
    void GravarArquivo(const QString& sufixo, const QByteArray& conteudo);
};

// The answer element of step 7 out of a raw answer: see LerRetWS.
QByteArray ElementoDaResposta(const QByteArray& resposta, const QStringList& nomes);

} // namespace velk
