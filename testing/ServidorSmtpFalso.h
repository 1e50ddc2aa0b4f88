#pragma once
// A real SMTP server on 127.0.0.1 (testing/smtp_falso.py on the system's
// python3-aiosmtpd) with a server certificate of a test CA. It requires a
// login; each message it accepts is kept as a file the test can read.
#include "CertificadoTeste.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace velk::teste {

// One leaf part of a received message, as Python's own mail parser reads it.
struct ParteMime {
    QString tipo;        // "text/html"
    QString charset;     // "iso-8859-1" (lower case), empty when none
    QString disposicao;  // "inline", "attachment" or empty
    QString nomeArquivo; // filename parameter, decoded
    QByteArray conteudo; // body with the transfer encoding undone
};

// A message the server accepted.
struct MensagemSmtp {
    QByteArray bruta;                  // as received
    QString remetente;                 // envelope MAIL FROM
    QStringList destinatarios;         // envelope RCPT TO
    QMap<QString, QString> cabecalhos; // From, To, Reply-To, Subject... decoded
    QList<ParteMime> partes;
};

class ServidorSmtpFalso {
public:
    enum class Modo {
        StartTls, // plain connection that offers STARTTLS; login only after it
        Smtps,    // TLS from the first byte
        SemTls,   // no TLS offered; a login sent here travelled in clear
    };
    ServidorSmtpFalso(Modo modo, const QString& usuario, const QString& senha);
    ~ServidorSmtpFalso();
    ServidorSmtpFalso(const ServidorSmtpFalso&) = delete;
    ServidorSmtpFalso& operator=(const ServidorSmtpFalso&) = delete;

    int porta() const { return m_porta; }
    // PEM of the CA that signed the server's certificate.
    QString caminhoAc() const { return m_pasta.path() + QStringLiteral("/ac.pem"); }
    // Messages received so far, in order.
    QList<MensagemSmtp> mensagens() const;
    // Lines of the server's event log ("AUTH LOGIN TLS ACEITO", "MENSAGEM 1 ...").
    QStringList eventos() const;
    // Copies every message received into `pasta` as <prefixo>-<n>.eml.
    void guardaEm(const QString& pasta, const QString& prefixo) const;

private:
    AcTeste m_ac;
    QTemporaryDir m_pasta;
    QProcess m_processo;
    int m_porta = 0;
};

} // namespace velk::teste
