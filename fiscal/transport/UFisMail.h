#pragma once
// The fiscal pack's mail component: one message (sender, recipients, reply-to,
// subject, HTML or plain body with a plain alternative, attachments) sent
// through an SMTP server with libcurl.
//
// The connection is always encrypted: with SetSSL the server is reached over
// TLS from the first byte (SMTPS); otherwise the server must offer STARTTLS,
// and a server that does not is refused before the login is sent. The
// server's certificate and name are verified against the system's roots plus
// an optional extra CA file. The password goes to libcurl only and never into
// a message or a log line.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

namespace velk {

class EFisMailException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TFisMailDisposicao { Anexo, Inline };

struct TFisMailAnexo {
    QString Arquivo;   // path of the file sent
    QString Descricao; // file name the recipient sees; empty: the file's own name
    TFisMailDisposicao Disposicao = TFisMailDisposicao::Anexo;
    // Content held in memory instead of a file (then Descricao names it).
    bool EmMemoria = false;
    QByteArray Dados;
};

struct TFisMailEndereco {
    QString Email;
    QString Nome;
};

class TFisMail {
public:
    // The refusal of a send without sender address or server.
    static inline const QString MensagemSemConfiguracao = QStringLiteral(
        "E-mail da empresa não configurado: informe o servidor SMTP e o e-mail remetente nas "
        "configurações.");
    // Whether a sender address and a server are set: without them no send
    // is tried.
    static bool Configurado(const QString& remetente, const QString& servidor) {
        return !remetente.trimmed().isEmpty() && !servidor.trimmed().isEmpty();
    }

    // Connection (defaults of the data module's component).
    QString Host = QStringLiteral("127.0.0.1");
    QString Port = QStringLiteral("25");
    QString Username;
    QString Password;
    bool SetTLS = true;  // STARTTLS (required whenever SetSSL is off)
    bool SetSSL = false; // SMTPS
    int Tentativas = 3;  // attempts when the server cannot be reached
    int TimeOut = 60000; // ms, the whole exchange
    // PEM file of CAs trusted besides the system's roots; empty for none.
    QString ArquivoCA;

    // Message.
    QString From;
    QString FromName;
    QString Subject;
    bool IsHTML = false;
    QString Body;
    QString AltBody;
    // Charset of the body texts; headers always go as RFC 2047 UTF-8 words.
    QString DefaultCharset = QStringLiteral("UTF-8");

    void AddAddress(const QString& email, const QString& nome = {});
    // A copy recipient (in the Cc header) and a blind one (envelope only).
    void AddCC(const QString& email, const QString& nome = {});
    void AddBCC(const QString& email);
    void AddReplyTo(const QString& email, const QString& nome = {});
    void AddAttachment(const QString& arquivo, const QString& descricao = {},
                       TFisMailDisposicao disposicao = TFisMailDisposicao::Anexo);
    // Content from memory, sent under `nome`.
    void AddAttachment(const QByteArray& dados, const QString& nome);
    void ClearAddresses() {
        FDestinatarios.clear();
        FCopias.clear();
        FCopiasOcultas.clear();
    }
    void ClearReplyTo() { FResponderPara.clear(); }
    void ClearAttachments() { FAnexos.clear(); }
    // Recipients, reply-to and attachments: what belongs to one message only.
    void LimpaMensagem();
    // The whole message (LimpaMensagem, subject and bodies); connection and
    // sender stay.
    void Clear();

    const QList<TFisMailEndereco>& Destinatarios() const { return FDestinatarios; }
    const QList<TFisMailEndereco>& Copias() const { return FCopias; }
    const QList<TFisMailEndereco>& CopiasOcultas() const { return FCopiasOcultas; }
    const QList<TFisMailEndereco>& ResponderPara() const { return FResponderPara; }
    const QList<TFisMailAnexo>& Anexos() const { return FAnexos; }

    // Sends the message; throws EFisMailException with the reason.
    void Send();

    // A header value as RFC 2047 encoded words when it holds anything but
    // printable ASCII (lines of at most 76 characters).
    static QByteArray CodificaCabecalho(const QString& texto);
    // The text of an HTML body without its markup, for the plain alternative.
    static QString TextoSemMarcacao(const QString& html);

    // Expires when this object is destroyed: lets a component that links to it
    // know the link is gone. A copy has a life of its own.
    std::weak_ptr<const void> Vida() const { return FVida.token; }

private:
    struct TVida {
        std::shared_ptr<const void> token = std::make_shared<char>(0);
        TVida() = default;
        TVida(const TVida&) : TVida() {}
        TVida& operator=(const TVida&) { return *this; }
    };

    QList<TFisMailEndereco> FDestinatarios;
    QList<TFisMailEndereco> FCopias;
    QList<TFisMailEndereco> FCopiasOcultas;
    QList<TFisMailEndereco> FResponderPara;
    QList<TFisMailAnexo> FAnexos;
    TVida FVida;
};

} // namespace velk
