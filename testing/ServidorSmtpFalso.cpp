/*
 * Runs a Python SMTP server as a child process and reads what it leaves in a temporary folder. The
 * constructor puts the certificates in that folder, starts the script and waits for the port
 * number on its standard output. From then on the folder is the only channel for results: messages
 * and events are read from its files again on each call, so two calls can differ while mail
 * arrives.
 */
#include "ServidorSmtpFalso.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace velk::teste {

namespace {

// A file that is missing or cannot be opened reads as empty, so eventos() gives an empty list
// before the log exists.
QByteArray LeArquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void GravaArquivo(const QString& caminho, const QByteArray& dados) {
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size())
        throw std::runtime_error("não foi possível gravar " + caminho.toStdString());
}

} // namespace

// If this throws, the destructor does not run, but QProcess's own destructor kills a child already
// started.
ServidorSmtpFalso::ServidorSmtpFalso(Modo modo, const QString& usuario, const QString& senha) {
    const QString pasta = m_pasta.path();
    QStringList args{QStringLiteral(VELK_TESTING_DIR "/smtp_falso.py"),
                     QStringLiteral("--pasta"),
                     pasta,
                     QStringLiteral("--usuario"),
                     usuario,
                     QStringLiteral("--senha"),
                     senha};
    // Written in every mode, so caminhoAc() names an existing file even when the server offers no
    // TLS.
    m_ac.gravaPem(caminhoAc());
    switch (modo) {
    case Modo::StartTls:
        args << QStringLiteral("--modo") << QStringLiteral("starttls");
        break;
    case Modo::Smtps:
        args << QStringLiteral("--modo") << QStringLiteral("smtps");
        break;
    case Modo::SemTls:
        args << QStringLiteral("--modo") << QStringLiteral("semtls");
        break;
    }
    // The certificate and key must be on disk before the process starts, as their paths are among
    // its arguments.
    if (modo != Modo::SemTls) {
        const CertificadoTeste servidor = m_ac.emiteServidor();
        GravaArquivo(pasta + QStringLiteral("/servidor.pem"), servidor.certificadoPem());
        GravaArquivo(pasta + QStringLiteral("/servidor-chave.pem"), servidor.chavePem());
        args << QStringLiteral("--certificado") << pasta + QStringLiteral("/servidor.pem")
             << QStringLiteral("--chave") << pasta + QStringLiteral("/servidor-chave.pem");
    }
    // The system's interpreter: the server library is a Debian package.
    m_processo.setProcessChannelMode(QProcess::SeparateChannels);
    m_processo.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_processo.waitForStarted(60000))
        throw std::runtime_error("servidor SMTP falso não iniciou");
    // The first line is the port, written once the server listens.
    while (!m_processo.canReadLine()) {
        // One read may bring only part of the line, hence the loop; the 120 s apply to each wait.
        // The wait also fails when the child ends early, and its standard error, kept on a
        // separate channel, then goes into the message.
        if (!m_processo.waitForReadyRead(120000))
            throw std::runtime_error("servidor SMTP falso não respondeu: " +
                                     m_processo.readAllStandardError().toStdString());
    }
    // Text that is not a number converts to 0 and is refused below: "2525" with its line break
    // gives 2525.
    m_porta = m_processo.readLine().trimmed().toInt();
    if (m_porta <= 0)
        throw std::runtime_error("servidor SMTP falso sem porta");
}

ServidorSmtpFalso::~ServidorSmtpFalso() {
    // The child sees the end of its standard input; if it still runs 10 s later it is killed.
    m_processo.closeWriteChannel();
    if (!m_processo.waitForFinished(10000)) {
        m_processo.kill();
        m_processo.waitForFinished(10000);
    }
}

QList<MensagemSmtp> ServidorSmtpFalso::mensagens() const {
    QList<MensagemSmtp> lista;
    // Messages are numbered from 1 and the first missing .json ends the list: with 1, 2 and 4
    // present, two are returned.
    for (int n = 1;; ++n) {
        const QString base = m_pasta.path() + QStringLiteral("/%1").arg(n);
        if (!QFile::exists(base + QStringLiteral(".json")))
            break;
        MensagemSmtp m;
        m.bruta = LeArquivo(base + QStringLiteral(".eml"));
        const QJsonObject o =
            QJsonDocument::fromJson(LeArquivo(base + QStringLiteral(".json"))).object();
        m.remetente = o.value(QStringLiteral("remetente")).toString();
        for (const QJsonValue& d : o.value(QStringLiteral("destinatarios")).toArray())
            m.destinatarios << d.toString();
        const QJsonObject cab = o.value(QStringLiteral("cabecalhos")).toObject();
        for (auto it = cab.begin(); it != cab.end(); ++it)
            m.cabecalhos.insert(it.key(), it.value().toString());
        for (const QJsonValue& v : o.value(QStringLiteral("partes")).toArray()) {
            const QJsonObject p = v.toObject();
            // The values must follow the field order of ParteMime. The content comes in Base64
            // because JSON cannot hold raw bytes.
            m.partes << ParteMime{
                p.value(QStringLiteral("tipo")).toString(),
                p.value(QStringLiteral("charset")).toString(),
                p.value(QStringLiteral("disposicao")).toString(),
                p.value(QStringLiteral("nome")).toString(),
                QByteArray::fromBase64(p.value(QStringLiteral("conteudo")).toString().toLatin1())};
        }
        lista << m;
    }
    return lista;
}

QStringList ServidorSmtpFalso::eventos() const {
    return QString::fromUtf8(LeArquivo(m_pasta.path() + QStringLiteral("/eventos.log")))
        .split(u'\n', Qt::SkipEmptyParts);
}

void ServidorSmtpFalso::guardaEm(const QString& pasta, const QString& prefixo) const {
    QDir().mkpath(pasta);
    const QList<MensagemSmtp> lista = mensagens();
    for (int i = 0; i < lista.size(); ++i) {
        // The list index starts at 0 and the file names at 1, so the copies keep the server's own
        // numbers.
        const QString destino = pasta + QStringLiteral("/%1-%2.eml").arg(prefixo).arg(i + 1);
        QFile::remove(destino);
        GravaArquivo(destino, lista[i].bruta);
    }
}

} // namespace velk::teste
