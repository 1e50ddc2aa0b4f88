/*
 * Runs one SOAP call from request data to the answer element a service reads. Executar sets the
 * order: PrepararServico resets the results and obtains the address, service and action,
 * DefinirDadosMsg fills FPDadosMsg, MontarEnvelopeSoap wraps it into FPEnvelopeSoap, and
 * EnviarRequisicao puts the raw answer in FPRetornoWS. TratarResposta then judges that answer,
 * with LerRetWS at hand to cut the wanted element into FPRetWS. The steps pass data only through
 * these members, so each relies on the ones before it. Several base steps just throw, and a
 * service has to override those that its call reaches.
 */
#include "UFisDFeWebService.h"

#include "UFisDFeHttpCurl.h"

#include "UFisAssinatura.h"
#include "UFisDFeException.h"
#include "UFisNFeComponente.h"
#include "UModal.h"
#include "URelogio.h"

#include <QMessageBox>
#include <QRegularExpression>

namespace velk {

namespace {

const QString kCRLF = QStringLiteral("\r\n");
const QByteArray kDeclaracaoUtf8 = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// The library's own exceptions carry their text as a QString, which is taken directly; for others
// what() is read as UTF-8.
QString MensagemDe(const std::exception& e) {
    if (const auto* fis = dynamic_cast<const EFisException*>(&e))
        return fis->Mensagem();
    return QString::fromUtf8(e.what());
}

// Letters and digits only: a prefix built from answer fields or a key never
// reaches the file system as a path.
QString SoLetrasEDigitos(const QString& texto) {
    // The limit of 128 is needed because isLetterOrNumber alone also accepts accented letters.
    // "../35-1" becomes "351", and a text with no such characters becomes empty.
    QString r;
    for (const QChar c : texto)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            r += c;
    return r;
}

// The start tag of `nome` (no prefix, then any prefix) at or after `de`, in the
// text taken one character per byte; -1 when absent. `fimAbertura` ends just
// after its ">" and `etiqueta` is the tag name as written.
qsizetype AchaAbertura(const QString& texto, const QString& nome, qsizetype de,
                       qsizetype& fimAbertura, QString& etiqueta) {
    // The lookahead demands a space or ">" after the name, so a search for "ret" does not stop at
    // "<retEnvi>". "<ret/>" does not match either.
    const QRegularExpression semPrefixo(u'<' + QRegularExpression::escape(nome) +
                                            QStringLiteral("(?=[\\s>])"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression comPrefixo(QStringLiteral("<([A-Za-z_][\\w.-]*:") +
                                            QRegularExpression::escape(nome) +
                                            QStringLiteral(")(?=[\\s>])"),
                                        QRegularExpression::CaseInsensitiveOption);
    // The form without prefix is tried over the whole text first, so a later "<ret>" wins over an
    // earlier "<s:ret>".
    for (const QRegularExpression* re : {&semPrefixo, &comPrefixo}) {
        const QRegularExpressionMatch m = re->match(texto, de);
        if (!m.hasMatch())
            continue;
        // The lookahead consumes nothing, so the search starts right behind the name and passes
        // over attributes. In "<a><ret>x</ret></a>" the match starts at 3 and ends at 7, the ">"
        // is at 7 and fimAbertura becomes 8.
        const qsizetype fechaTag = texto.indexOf(u'>', m.capturedEnd(0));
        if (fechaTag < 0)
            return -1;
        fimAbertura = fechaTag + 1;
        // The tag name keeps its prefix because the caller looks for the end tag with the same
        // one.
        etiqueta =
            re == &semPrefixo ? texto.mid(m.capturedStart(0) + 1, nome.size()) : m.captured(1);
        return m.capturedStart(0);
    }
    return -1;
}

} // namespace

QByteArray ElementoDaResposta(const QByteArray& resposta, const QStringList& nomes) {
    // Latin-1 gives one character per byte, so positions found in the text are also valid offsets
    // in the raw bytes. Decoding as UTF-8 would shift them after the first accented letter.
    const QString texto = QString::fromLatin1(resposta);
    for (const QString& nome : nomes) {
        qsizetype fimAbertura = 0;
        QString etiqueta;
        if (AchaAbertura(texto, nome, 0, fimAbertura, etiqueta) < 0)
            continue;
        const qsizetype fim =
            texto.indexOf(QStringLiteral("</") + etiqueta, fimAbertura, Qt::CaseInsensitive);
        // An element without an end tag is passed over like an absent one, and the next name gets
        // its turn.
        if (fim < 0)
            continue;
        const QByteArray conteudo = resposta.mid(fimAbertura, fim - fimAbertura).trimmed();
        if (!conteudo.isEmpty())
            return conteudo;
    }
    return {};
}

// A null owner is accepted here and leaves FPConfiguracoes null as well, but Executar uses both
// pointers without a test, so a call needs an owner. FPSoapVersion doubles as the tag prefix of
// the envelope and must match the prefix declared in FPSoapEnvelopeAtributtes.
TDFeWebService::TDFeWebService(TFisDFe* AOwner)
    : FPDFeOwner(AOwner), FPConfiguracoes(AOwner ? &AOwner->Configuracoes() : nullptr),
      FPSoapVersion(QStringLiteral("soap12")),
      FPSoapEnvelopeAtributtes(
          QStringLiteral("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                         "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"")),
      FPHeaderElement(QStringLiteral("nfeCabecMsg")), FPBodyElement(QStringLiteral("nfeDadosMsg")) {
    TDFeWebService::Clear();
}

TDFeWebService::~TDFeWebService() = default;

// The envelope, the URL and the service names are not reset here; they keep their old values until
// the next call's steps replace them.
void TDFeWebService::Clear() {
    FPDadosMsg.clear();
    FPRetornoWS.clear();
    FPRetWS.clear();
    FPMsg.clear();
}

bool TDFeWebService::Executar() {
    FazerLogServico(QStringLiteral("Inicio ") + ClassName(), false);
    // This stands outside the try: when preparation fails, the exception goes straight to the
    // caller and EncerrarServico does not run.
    PrepararServico();
    bool resultado = false;
    // The outer try makes EncerrarServico run whether the call returns or throws. Failures in the
    // three steps before sending pass only through it, without the "ERRO" log line.
    try {
        DefinirDadosMsg();
        MontarEnvelopeSoap();
        SalvarRequisicao();
        try {
            EnviarRequisicao();
            // The log line and the answer files come also when reading fails.
            try {
                resultado = TratarResposta();
                if (FPDFeOwner->OnTransmitted())
                    FPDFeOwner->OnTransmitted()(FPEnvelopeSoap, FPDFeOwner->SSL().HTTPResultCode());
            } catch (...) {
                FazerLogServico(MontarMsgLog(), true);
                SalvarRetorno();
                throw;
            }
            FazerLogServico(MontarMsgLog(), true);
            SalvarRetorno();
        } catch (const EFisDFeException& e) {
            // The owner's log handler can mark the error as handled; the call then returns false
            // instead of throwing.
            bool tratado = false;
            FPDFeOwner->FazerLog(QStringLiteral("ERRO: ") + e.Mensagem(), tratado);
            if (!tratado)
                throw;
            resultado = false;
        } catch (const std::exception& e) {
            resultado = false;
            // Other exceptions are reported with the service's own text from MontarMsgErro, which
            // is empty in the base class. Should an override of GerarExcecaoServico return, the
            // call ends with false.
            GerarExcecaoServico(MontarMsgErro(e), &e);
        }
    } catch (...) {
        EncerrarServico();
        throw;
    }
    EncerrarServico();
    return resultado;
}

// An empty text leaves no trace, so a service that keeps the base MontarMsgLog gets no line after
// the answer. The message box needs three things: a log handler that did not take the message,
// Exibir, and the Visualizar setting.
void TDFeWebService::FazerLogServico(const QString& Msg, bool Exibir) {
    if (Msg.isEmpty())
        return;
    bool tratado = false;
    FPDFeOwner->FazerLog(Msg, tratado);
    if (!tratado && Exibir && FPConfiguracoes->WebServices().Visualizar()) {
        QMessageBox caixa(QMessageBox::Information, ClassName(), Msg, QMessageBox::Ok);
        // Plain text keeps markup quoted in a message from being rendered as rich text.
        caixa.setTextFormat(Qt::PlainText);
        ExecModal(caixa);
    }
}

// An override must not return normally: PrepararServico relies on the throw to stop before it goes
// on with an empty URL, service or action.
void TDFeWebService::GerarExcecaoServico(const QString& Msg, const std::exception* E) {
    FPDFeOwner->GerarException(Msg, E);
}

void TDFeWebService::PrepararServico() {
    // The virtual call reaches the service's own Clear, so its results are reset too.
    Clear();
    DefinirURL();
    if (FPURL.isEmpty())
        GerarExcecaoServico(QStringLiteral("URL não definida para: ") + ClassName());
    DefinirServicoEAction();
    if (FPServico.isEmpty())
        GerarExcecaoServico(QStringLiteral("Servico não definido para: ") + ClassName());
    // The test for an empty action comes before "*" is turned into an empty one; in the other
    // order such a service would be rejected as undefined.
    if (FPSoapAction.isEmpty())
        GerarExcecaoServico(QStringLiteral("SoapAction não definido para: ") + ClassName());
    // "*" in the table: the service takes no action header.
    if (FPSoapAction == u"*")
        FPSoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction() {
    FPServico.clear();
    FPSoapAction.clear();
    throw EFisDFeException(QStringLiteral("DefinirServicoEAction não implementado para: ") +
                           ClassName());
}

void TDFeWebService::DefinirURL() {
    throw EFisDFeException(QStringLiteral("DefinirURL não implementado para: ") + ClassName());
}

// An override leaves UTF-8 bytes in FPDadosMsg, since MontarEnvelopeSoap inserts them without
// conversion.
void TDFeWebService::DefinirDadosMsg() {
    FPDadosMsg.clear();
    throw EFisDFeException(QStringLiteral("DefinirDadosMsg não implementado para: ") + ClassName());
}

void TDFeWebService::MontarEnvelopeSoap() {
    const QString& s = FPSoapVersion;
    QByteArray envelope =
        (u'<' + s + QStringLiteral(":Envelope ") + FPSoapEnvelopeAtributtes + u'>').toUtf8();
    // An empty FPHeaderElement drops the whole header, and MontarCabecalhoSoap is then not called,
    // so such a service needs no GerarVersaoDadosSoap.
    if (!FPHeaderElement.isEmpty())
        envelope += (u'<' + s + QStringLiteral(":Header>") + u'<' + FPHeaderElement +
                     QStringLiteral(" xmlns=\"") + FPServico + QStringLiteral("\">") +
                     MontarCabecalhoSoap() + QStringLiteral("</") + FPHeaderElement + u'>' +
                     QStringLiteral("</") + s + QStringLiteral(":Header>"))
                        .toUtf8();
    envelope += (u'<' + s + QStringLiteral(":Body>") + u'<' + FPBodyElement +
                 QStringLiteral(" xmlns=\"") + FPServico + QStringLiteral("\">"))
                    .toUtf8();
    // The data goes in byte for byte: re-encoding or reformatting a signed document could
    // invalidate its signature.
    envelope += FPDadosMsg;
    envelope += (QStringLiteral("</") + FPBodyElement + u'>' + QStringLiteral("</") + s +
                 QStringLiteral(":Body>") + QStringLiteral("</") + s + QStringLiteral(":Envelope>"))
                    .toUtf8();
    FPEnvelopeSoap = envelope;
}

// The clock is read at each save, so a request saved at 14:30:00 and its answer at 14:30:07 get
// prefixes ending in 143000 and 143007. A service that wants both under one prefix overrides this.
QString TDFeWebService::ObterPrefixoArquivo() {
    return Agora().toString(QStringLiteral("yyyyMMddHHmmss"));
}

void TDFeWebService::GravarArquivo(const QString& sufixo, const QByteArray& conteudo) {
    const QString prefixo = SoLetrasEDigitos(ObterPrefixoArquivo());
    // The texts are UTF-8 bytes already: they are written as they are, never
    // converted a second time. They are transcripts for support, replaced by
    // the next call: not worth a flush to disk each.
    FPDFeOwner->Gravar(prefixo + u'-' + sufixo, conteudo, {}, true,
                       TFisDFe::TGravacao::Transcricao);
}

// The two settings are independent: one saves the bare data, the other the envelope. Saving before
// sending leaves the request on disk even when the transport fails. The envelope is stored as
// built, before EnviarRequisicao may put a declaration in front.
void TDFeWebService::SalvarRequisicao() {
    if (FPArqEnv.isEmpty())
        return;
    if (FPConfiguracoes->Geral().Salvar())
        GravarArquivo(FPArqEnv + QStringLiteral(".xml"), FPDadosMsg);
    if (FPConfiguracoes->WebServices().Salvar())
        GravarArquivo(FPArqEnv + QStringLiteral("-soap.xml"), FPEnvelopeSoap);
}

// Has to follow TratarResposta, where a service fills FPRetWS. It is not reached when
// EnviarRequisicao throws.
void TDFeWebService::SalvarRetorno() {
    if (FPArqResp.isEmpty())
        return;
    if (FPConfiguracoes->Geral().Salvar())
        GravarArquivo(FPArqResp + QStringLiteral(".xml"), FPRetWS);
    if (FPConfiguracoes->WebServices().Salvar())
        GravarArquivo(FPArqResp + QStringLiteral("-soap.xml"), FPRetornoWS);
}

// Sends the envelope and leaves the raw answer in FPRetornoWS. FPEnvelopeSoap itself may change
// here, when a declaration is put in front; a signed one goes out as it is.
void TDFeWebService::EnviarRequisicao() {
    FPRetWS.clear();
    FPRetornoWS.clear();
    TDFeSSL& ssl = FPDFeOwner->SSL();

    const TCertificadosConf& certificados = FPConfiguracoes->Certificados();
    // Any one of the three settings counts as a certificate. With none, the expiry date is not
    // asked for and the call goes on.
    const bool temCertificado = !certificados.NumeroSerie().isEmpty() ||
                                !certificados.DadosPFX().isEmpty() ||
                                !certificados.ArquivoPFX().isEmpty();
    if (temCertificado && certificados.VerificarValidade()) {
        const QDateTime vencimento = ssl.CertDataVenc();
        if (Agora() > vencimento)
            throw EFisDFeException(QStringLiteral("Data de Validade do Certificado já expirou: ") +
                                   vencimento.toString(QStringLiteral("dd/MM/yyyy")));
    }

    // Envelopes without a signed document travel headed by the UTF-8
    // declaration; the text is UTF-8 already, so only the declaration changes.
    if ((FPMimeType.isEmpty() || FPMimeType.toLower().contains(u"xml")) &&
        !FPEnvelopeSoap.isEmpty() && !XmlEstaAssinado(QString::fromUtf8(FPEnvelopeSoap)) &&
        !DeclaraUtf8(FPEnvelopeSoap))
        FPEnvelopeSoap = kDeclaracaoUtf8 + RemoverDeclaracaoXML(FPEnvelopeSoap);

    bool retentar = false;
    do {
        // Reset on each pass, so the error handler has to ask again for every further attempt; it
        // alone decides when to stop.
        retentar = false;
        bool tratado = false;
        FPRetWS.clear();
        FPRetornoWS.clear();
        int codigoHttp = 0;
        int codigoInterno = 0;
        try {
            // A handler set here replaces the built-in transport. It signals failure by a nonzero
            // codigoInterno; the HTTP code is passed on to the error event but not judged here.
            if (const auto& transmitir = FPDFeOwner->OnTransmit()) {
                QByteArray resposta;
                transmitir(FPEnvelopeSoap, FPURL, FPSoapAction, FPMimeType, resposta, codigoHttp,
                           codigoInterno);
                FPRetornoWS = resposta;
                if (codigoInterno != 0)
                    throw EFisDFeException(QStringLiteral("Erro ao Transmitir"));
            } else {
                try {
                    FPRetornoWS = ssl.Enviar(FPEnvelopeSoap, FPURL, FPSoapAction, FPMimeType,
                                             FPAuthorizationHeader, FPValidateReturnCode);
                } catch (...) {
                    // The codes are copied before the exception leaves, otherwise the error event
                    // would see zeros and a timeout would not be recognised below.
                    codigoHttp = ssl.HTTPResultCode();
                    codigoInterno = ssl.InternalErrorCode();
                    throw;
                }
                codigoHttp = ssl.HTTPResultCode();
                codigoInterno = ssl.InternalErrorCode();
            }
        } catch (const std::exception&) {
            if (const auto& erro = FPDFeOwner->OnTransmitError())
                erro(codigoHttp, codigoInterno, FPURL, FPEnvelopeSoap, FPSoapAction, retentar,
                     tratado);
            // Tested after the event but before its reply is used: a timeout ends the call even if
            // the handler asked for a retry or marked it as handled.
            if (codigoInterno == TDFeHttpCurl::CodigoTimeOut)
                throw EFisDFeExceptionTimeOut(QStringLiteral("Connection Time Out"));
            // An error marked as handled leaves the loop without an exception, and Executar goes
            // on to TratarResposta, which must then cope with an empty FPRetornoWS.
            if (!retentar && !tratado)
                throw;
        }
    } while (retentar);
}

bool TDFeWebService::TratarResposta() {
    throw EFisDFeException(QStringLiteral("TratarResposta não implementado para: ") + ClassName());
}

// Runs once after each successful preparation, also while an exception is on its way out; an
// override that throws there would replace the original error.
void TDFeWebService::EncerrarServico() {}

// Belongs after LerRetWS in a service's TratarResposta. The raw answer, if there is one, is added
// on a new line, so the error shows what came back in place of the expected element.
void TDFeWebService::VerificarRetornoVazio() {
    if (!FPRetWS.isEmpty())
        return;
    QString texto = QStringLiteral("Erro ao obter resposta do webservice.");
    if (!FPRetornoWS.isEmpty())
        texto += kCRLF + QString::fromUtf8(FPRetornoWS);
    throw EFisDFeException(texto);
}

void TDFeWebService::LerRetWS(const QStringList& nomes) {
    // The old value is overwritten even when no name is found, so FPRetWS is then empty.
    FPRetWS = ElementoDaResposta(FPRetornoWS, nomes);
}

QString TDFeWebService::ObterNameSpaceWsdl() {
    return FPDFeOwner->GetNameSpaceURI() + QStringLiteral("/wsdl/");
}

void TDFeWebService::AssinarDadosMsg(const QByteArray& ConteudoXML, const QString& docElement,
                                     const QString& infElement, const QString& MsgErro,
                                     const QString& SignatureNode,
                                     const QString& SelectionNamespaces,
                                     const QString& IdSignature) {
    try {
        // The assignment happens only when signing succeeds; after a failure FPDadosMsg still
        // holds its earlier content.
        FPDadosMsg = FPDFeOwner->SSL().Assinar(ConteudoXML, docElement, infElement, SignatureNode,
                                               SelectionNamespaces, IdSignature, {}, {});
    } catch (const std::exception& e) {
        // The caller's text comes first and the cause on the next line; with an empty MsgErro the
        // cause stands alone.
        GerarExcecaoServico(MsgErro + (MsgErro.isEmpty() ? QString() : kCRLF) + MensagemDe(e));
    }
}

QString TDFeWebService::MontarMsgLog() {
    return {};
}

QString TDFeWebService::MontarMsgErro(const std::exception&) {
    return {};
}

// The state code comes first, then the version. A service that keeps the header must override this
// method or GerarVersaoDadosSoap, whose base version throws.
QString TDFeWebService::MontarCabecalhoSoap() {
    return MontarUFSoap() + GerarVersaoDadosSoap();
}

QString TDFeWebService::GerarVersaoDadosSoap() {
    throw EFisDFeException(QStringLiteral("GerarVersaoDadosSoap não implementado para: ") +
                           ClassName());
}

// A configured code of 35 gives "<cUF>35</cUF>".
QString TDFeWebService::MontarUFSoap() {
    return QStringLiteral("<cUF>") + QString::number(FPConfiguracoes->WebServices().UFCodigo()) +
           QStringLiteral("</cUF>");
}

} // namespace velk
