#pragma once
// The fiscal component: the one object through which the point of sale issues,
// signs, validates and sends NF-e and NFC-e documents. TFisDFe holds what every
// electronic fiscal document shares (settings, signing and transport facade,
// services table, schema list, logging and raising of errors, writing of XML
// files); TFisNFe adds the NF-e: status, code tests, schema names, contingency
// key, QR code, consultation address and the link to its receipt report.
// TFisDFe also sends e-mail through a linked mail component.
#include "UCurrency.h"
#include "UFisConversaoServicos.h"
#include "UFisDFeDANFeReport.h"
#include "UFisDFeSSL.h"
#include "UFisMail.h"
#include "UFisNFeConfiguracoes.h"
#include "UFisNFeServicos.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

class QIODevice;

namespace velk {

class TNFe;
class TCartaCorrecao;
class TNotasFiscais;
class TWebServices;
class TEventoNFe;
class TinutNFe;

class TFisDFe : public QObject {
public:
    // ALogLine in, Tratado in/out: a handler that sets it keeps the error from
    // being raised.
    using TFisGravarLog = std::function<void(const QString& ALogLine, bool& Tratado)>;
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    // Lets a host carry out the HTTP exchange of a service call itself.
    using TFisTransmitEvent =
        std::function<void(const QByteArray& Dados, const QString& URL, const QString& SoapAction,
                           const QString& MimeType, QByteArray& Resposta, int& HTTPResultCode,
                           int& InternalErrorCode)>;
    // A failed send: the handler may ask for a new try (Retentar) or take the
    // error (Tratado).
    using TFisTransmitErrorEvent = std::function<void(
        int HttpError, int InternalError, const QString& URL, const QByteArray& DadosEnviados,
        const QString& SoapAction, bool& Retentar, bool& Tratado)>;
    using TFisTransmittedEvent = std::function<void(const QByteArray& XML, int HTTPResultCode)>;

    explicit TFisDFe(QObject* AOwner = nullptr);
    ~TFisDFe() override;
    TFisDFe(const TFisDFe&) = delete;
    TFisDFe& operator=(const TFisDFe&) = delete;

    TConfiguracoes& Configuracoes() { return *FConfiguracoes; }
    const TConfiguracoes& Configuracoes() const { return *FConfiguracoes; }
    TDFeSSL& SSL() { return *FSSL; }

    const TFisGravarLog& OnGerarLog() const { return FOnGerarLog; }
    void SetOnGerarLog(TFisGravarLog valor) { FOnGerarLog = std::move(valor); }
    const TFisTransmitEvent& OnTransmit() const { return FOnTransmit; }
    void SetOnTransmit(TFisTransmitEvent valor) { FOnTransmit = std::move(valor); }
    const TFisTransmitErrorEvent& OnTransmitError() const { return FOnTransmitError; }
    void SetOnTransmitError(TFisTransmitErrorEvent valor) { FOnTransmitError = std::move(valor); }
    const TFisTransmittedEvent& OnTransmitted() const { return FOnTransmitted; }
    void SetOnTransmitted(TFisTransmittedEvent valor) { FOnTransmitted = std::move(valor); }
    const TNotifyEvent& OnStatusChange() const { return FOnStatusChange; }
    void SetOnStatusChange(TNotifyEvent valor) { FOnStatusChange = std::move(valor); }
    // Kept in the facade: when set, signing skips the certificate CNPJ check.
    const TDFeSSLAntesDeAssinar& OnAntesDeAssinar() const { return FSSL->AntesDeAssinar(); }
    void SetOnAntesDeAssinar(TDFeSSLAntesDeAssinar valor) {
        FSSL->SetAntesDeAssinar(std::move(valor));
    }

    // The mail component EnviarEmail sends through; the link reads empty once
    // the linked component is destroyed.
    TFisMail* MAIL() const { return FMAIL.expired() ? nullptr : FMAILPtr; }
    void SetMAIL(TFisMail* AValue);

    // Sends one message through MAIL: sPara and sAssunto, the lines of
    // sMensagem as body (and, without markup, as plain alternative), StreamNFe
    // attached as NomeArq, each file of Anexos, copies, blind copies and
    // reply-to addresses. Raises "Componente FisMail não associado" without MAIL;
    // a failed send raises the mail component's error.
    virtual void EnviarEmail(const QString& sPara, const QString& sAssunto,
                             const QStringList& sMensagem = {}, const QStringList& sCC = {},
                             const QStringList& Anexos = {}, QIODevice* StreamNFe = nullptr,
                             const QString& NomeArq = {}, const QStringList& sReplyTo = {},
                             const QStringList& sBCC = {});

    // Passes a line to OnGerarLog; Tratado says whether the handler took it.
    void FazerLog(const QString& Msg, bool& Tratado);
    // Logs "ERRO: " + the message (with E's after a line break) and raises
    // EFisDFeException with it, unless the log handler took it.
    void GerarException(const QString& Msg, const std::exception* E = nullptr);
    // How a file is kept: flushed to disk (documents, answers the system reads
    // again), or as a transcript of a request or answer that the next call of
    // the service replaces, which a power cut may lose.
    enum class TGravacao { Duravel, Transcricao };
    // Writes an XML file as UTF-8: into the folder of NomeArquivo, else aPath,
    // else Arquivos.PathSalvar (created when missing). The same bytes asked
    // again for the file this component last wrote, still as it was left,
    // are not written a second time.
    bool Gravar(const QString& NomeArquivo, const QByteArray& ConteudoXML,
                const QString& aPath = {}, bool ConteudoEhUTF8 = true,
                TGravacao Gravacao = TGravacao::Duravel);

    // ---- services table
    TIniMemoria& IniParams() { return FIniParams; }
    bool IniParamsCarregado() const { return FIniParamsCarregado; }
    // Loads the table once: WebServices.Params when set, else the file
    // Arquivos.IniServicos when it holds something, else the table built in.
    virtual void CarregarParams();
    void LerServicoChaveDeParams(const QString& NomeSessao, const QString& NomeServico,
                                 double& Versao, QString& URL);
    void LerDeParams(const QString& NomeSessao, const QString& NomeServico, double& Versao,
                     QString& Servico);
    // The address of a service for a model, authoriser and environment,
    // following the Usar redirections; Versao ends as the message version.
    void LerServicoDeParams(const QString& ModeloDFe, const QString& UF,
                            TFisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                            double& Versao, QString& URL, QString& Servico, QString& SoapAction);
    void LerServicoDeParams(const QString& ModeloDFe, const QString& UF,
                            TFisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                            double& Versao, QString& URL);
    virtual double LerVersaoDeParams(const QString& ModeloDFe, const QString& UF,
                                     TFisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                                     double VersaoBase);
    virtual QString LerURLDeParams(const QString& ModeloDFe, const QString& UF,
                                   TFisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                                   double VersaoBase);

    // ---- schema files
    const QStringList& ListaDeSchemas() const { return FListaDeSchemas; }
    static inline const QString SeparadorVersaoSchema = QStringLiteral("_v");
    virtual QString ObterNomeSchemaServico(const QString& Servico) const;
    // Finds the schema file of a name and version in Arquivos.PathSchemas: the
    // exact version, else the largest below it; Versao becomes the version
    // found (0 for none) and Arquivo the full path.
    virtual void AcharArquivoSchema(const QString& NomeSchema, double& Versao, QString& Arquivo);
    virtual QString ObterVersaoArquivoSchema(const QString& NomeArquivo) const;
    virtual QString VersaoSchemaParaTexto(double Versao) const;
    virtual double TextoParaVersaoSchema(const QString& Texto) const;

    virtual QString GetNomeModeloDFe() const { return {}; }
    virtual QString GetNameSpaceURI() const { return {}; }

protected:
    using TCriarConfiguracoes = std::unique_ptr<TConfiguracoes> (*)(TFisDFe&);
    TFisDFe(QObject* AOwner, TCriarConfiguracoes CriarConfiguracoes);

private:
    static std::unique_ptr<TConfiguracoes> CriarConfiguracoes(TFisDFe& dono);
    void CopiarConfiguracoesParaSSL();

    std::unique_ptr<TDFeSSL> FSSL;
    std::unique_ptr<TConfiguracoes> FConfiguracoes;
    TFisMail* FMAILPtr = nullptr;
    std::weak_ptr<const void> FMAIL;
    TFisGravarLog FOnGerarLog;
    TFisTransmitEvent FOnTransmit;
    TFisTransmitErrorEvent FOnTransmitError;
    TFisTransmittedEvent FOnTransmitted;
    TNotifyEvent FOnStatusChange;
    TIniMemoria FIniParams;
    bool FIniParamsCarregado = false;
    QStringList FListaDeSchemas;
    QString FPathSchemasLista;
    // The last file Gravar flushed: its path, bytes and what the disk said
    // of it right after.
    struct TUltimaGravacao {
        QString caminho;
        QByteArray conteudo;
        QByteArray estado;
    } FUltimaGravacao;
};

class TFisNFe : public TFisDFe {
public:
    explicit TFisNFe(QObject* AOwner = nullptr);
    ~TFisNFe() override;

    TConfiguracoesNFe& Configuracoes() {
        return static_cast<TConfiguracoesNFe&>(TFisDFe::Configuracoes());
    }
    const TConfiguracoesNFe& Configuracoes() const {
        return static_cast<const TConfiguracoesNFe&>(TFisDFe::Configuracoes());
    }

    // The documents being worked on, and one object per tax-authority service.
    TNotasFiscais& NotasFiscais() const { return *FNotasFiscais; }
    TWebServices& WebServices() const { return *FWebServices; }
    // The events to send, and the voiding request the voiding report reads.
    TEventoNFe& EventoNFe() const { return *FEventoNFe; }
    TinutNFe& InutNFe() const { return *FInutNFe; }
    // The correction letters EnviarCartaCorrecao sends.
    TCartaCorrecao& CartaCorrecao() const { return *FCartaCorrecao; }

    // Signs, validates and sends the loaded notes as one batch (at most 50),
    // then prints each confirmed note when Imprimir and a DANFE is linked.
    // True, or raises with the reason.
    bool Enviar(const QString& ALote, bool Imprimir = true, bool Sincrono = false,
                bool Zipado = false);
    bool Enviar(qint64 ALote, bool Imprimir = true, bool Sincrono = false, bool Zipado = false);
    // Cancels every loaded note: a consultation for its protocol, then one
    // cancellation event; raises with the authority's text when the event is
    // not registered.
    bool Cancelamento(const QString& AJustificativa, qint64 ALote);
    // Sends the events of CartaCorrecao.CCe as correction letters.
    bool EnviarCartaCorrecao(qint64 idLote);
    // Voids a range of numbers of the configured model.
    bool Inutilizar(const QString& ACNPJ, const QString& AJustificativa, int AAno, int ASerie,
                    int ANumInicial, int ANumFinal);
    // The event and voiding reports of the linked DANFE.
    void ImprimirEvento();
    void ImprimirEventoPDF();
    void ImprimirInutilizacao();
    void ImprimirInutilizacaoPDF();
    // Writes the event request of EventoNFe (built first when empty) into
    // AStream, replacing what it held.
    bool GravarStream(QIODevice& AStream);
    // EnviarEmail with the status stNFeEmail while it runs.
    void EnviarEmail(const QString& sPara, const QString& sAssunto,
                     const QStringList& sMensagem = {}, const QStringList& sCC = {},
                     const QStringList& Anexos = {}, QIODevice* StreamNFe = nullptr,
                     const QString& NomeArq = {}, const QStringList& sReplyTo = {},
                     const QStringList& sBCC = {}) override;
    // Mails the event request and the event's PDF (<key>-procEventoNFe.xml and
    // the report's PDF file) besides the files of Anexos.
    void EnviarEmailEvento(const QString& sPara, const QString& sAssunto,
                           const QStringList& sMensagem = {}, const QStringList& sCC = {},
                           const QStringList& Anexos = {}, const QStringList& sReplyTo = {});

    // Consults one key (after emptying the notes list) or every loaded note;
    // the result is the consultation's, false when one of them failed.
    bool Consultar(const QString& AChave = {}, bool AExtrairEventos = false);
    // Completes the events of EventoNFe from the loaded notes and sends them.
    bool EnviarEvento(qint64 idLote);
    // Queries, creates or revokes the NFC-e security code of a taxpayer;
    // raises with the authority's text when it refuses.
    bool AdministrarCSC(const QString& ARaizCNPJ, TpcnIndOperacao AIndOP, int AIdCSC,
                        const QString& ACodigoCSC);
    // Downloads the documents and events addressed to a CNPJ or CPF from the
    // national distribution service (from a last NSU on, one NSU, or one key);
    // raises with the authority's text when it refuses.
    bool DistribuicaoDFe(int AcUFAutor, const QString& ACNPJCPF, const QString& AultNSU,
                         const QString& ANSU, const QString& AchNFe);
    bool DistribuicaoDFePorUltNSU(int AcUFAutor, const QString& ACNPJCPF, const QString& AultNSU);
    bool DistribuicaoDFePorNSU(int AcUFAutor, const QString& ACNPJCPF, const QString& ANSU);
    bool DistribuicaoDFePorChaveNFe(int AcUFAutor, const QString& ACNPJCPF, const QString& AchNFe);

    TStatusFisNFe Status() const { return FStatus; }
    // Fires OnStatusChange when the value changes.
    void SetStatus(TStatusFisNFe stNewStatus);

    // The receipt report; the link is kept on both sides and cleared when
    // either is destroyed.
    TFisDFeDANFeReport* DANFE() const { return FDANFE.data(); }
    void SetDANFE(TFisDFeDANFeReport* AValue);

    static bool CstatConfirmada(int AValue);
    static bool CstatProcessado(int AValue);
    static bool CstatCancelada(int AValue);
    // Whether such a document goes to the authorisation service rather than
    // the old reception.
    static bool EhAutorizacao(TpcnVersaoDF AVersao, TpcnModeloDF AModelo, int AUFCodigo);

    QString GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico);
    QString GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico);
    static TSchemaNFe IdentificaSchema(const QString& AXML);
    // The 36 digits printed on a paper-form (FS-DA) receipt.
    static QString GerarChaveContingencia(const TNFe& FNFe);

    using TFisDFe::LerServicoDeParams;
    using TFisDFe::LerVersaoDeParams;
    // The service of a layout for this component's model, state (or
    // contingency authoriser) and environment.
    void LerServicoDeParams(TLayOut LayOutServico, double& Versao, QString& URL, QString& Servico,
                            QString& SoapAction);
    QString LerVersaoDeParams(TLayOut LayOutServico);

    // ---- QR code and consultation address
    static TpcnVersaoQrCode AjustarVersaoQRCode(TpcnVersaoQrCode AVersaoQRCode,
                                                TpcnVersaoDF AVersaoXML);
    QString GetURLQRCode(const TNFe& FNFe);
    QString GetURLQRCode(int CUF, TFisTipoAmbiente TipoAmbiente, const QString& AChaveNFe,
                         const QString& Destinatario, const QDateTime& DataHoraEmissao,
                         const Currency& ValorTotalNF, const Currency& ValorTotalICMS,
                         const QString& DigestValue, double Versao);
    QString GetURLConsultaNFCe(int CUF, TFisTipoAmbiente TipoAmbiente, double Versao);

    QString GetNomeModeloDFe() const override;
    QString GetNameSpaceURI() const override;
    QString ObterNomeSchemaServico(const QString& Servico) const override;

private:
    static std::unique_ptr<TConfiguracoes> CriarConfiguracoesNFe(TFisDFe& dono);
    QString URLBaseQRCode(int CUF, TFisTipoAmbiente TipoAmbiente, TpcnVersaoQrCode versao);
    // The CSC of the settings; building a hashed QR code without one fails.
    QString CSCConfigurado();
    // The linked report; without one "Componente DANFE não associado." goes
    // through GerarException (and nothing is printed when a handler takes it).
    TFisDFeDANFeReport* DANFEAssociado();

    TStatusFisNFe FStatus = stIdle;
    QPointer<TFisDFeDANFeReport> FDANFE;
    std::unique_ptr<TNotasFiscais> FNotasFiscais;
    std::unique_ptr<TCartaCorrecao> FCartaCorrecao;
    std::unique_ptr<TEventoNFe> FEventoNFe;
    std::unique_ptr<TinutNFe> FInutNFe;
    std::unique_ptr<TWebServices> FWebServices;
};

} // namespace velk
