// The mail component against a real SMTP server on 127.0.0.1.
#include "UFisMail.h"
#include "ServidorSmtpFalso.h"
#include "VelkTeste.h"

#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velk;
using ::testing::HasSubstr;
using ::testing::Not;
using velk::teste::ServidorSmtpFalso;

namespace {

// The login, the sender and, in the first test, the reply address. The expected From and Reply-To
// headers there spell it out, so they must change with it.
const QString kUsuario = QStringLiteral("loja@mercado.teste");
// The accented letters have different bytes in UTF-8 and Latin-1, so the login also depends on
// both ends encoding the password alike.
const QString kSenha = QStringLiteral("s3nh@-Secreta-Çá");

// The QFile closes when it goes out of scope, so the bytes are on disk by the time the caller gets
// the path. The file lives only as long as the temporary folder, which must outlast the sending.
QString Grava(const QTemporaryDir& pasta, const QString& nome, const QByteArray& dados) {
    const QString caminho = pasta.path() + u'/' + nome;
    QFile f(caminho);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dados);
    return caminho;
}

// Leaves the recipient, subject, body and SetSSL to each test. The port comes from the running
// server object, so that object must still be alive when the message is sent.
TFisMail Conectado(const ServidorSmtpFalso& s) {
    TFisMail m;
    m.Host = QStringLiteral("127.0.0.1");
    m.Port = QString::number(s.porta());
    m.Username = kUsuario;
    m.Password = kSenha;
    // Trust in the server's certificate comes from this file; the refusal test clears the field to
    // make the same server unknown.
    m.ArquivoCA = s.caminhoAc();
    m.TimeOut = 120000;
    m.From = kUsuario;
    return m;
}

// An empty result means that Send raised no EFisMailException. Another kind of exception passes
// through and fails the test by itself.
QString Erro(TFisMail& m) {
    try {
        m.Send();
    } catch (const EFisMailException& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

// STARTTLS, login after it, an HTML body in ISO-8859-1 with its plain
// alternative and two inline files, accented headers as encoded words.
TEST(FisMail, StartTlsHtmlComAnexosInline) {
    ServidorSmtpFalso s(ServidorSmtpFalso::Modo::StartTls, kUsuario, kSenha);
    QTemporaryDir pasta;
    const QByteArray xml = "<?xml version=\"1.0\"?><nfeProc>ação</nfeProc>\n";
    QByteArray pdf("%PDF-1.4\n");
    // The 3000 bytes run through the 256 byte values eleven times and then up to 183. NUL, CR and
    // LF are among them, so a transfer that treated the attachment as text would show in the
    // comparison.
    for (int i = 0; i < 3000; ++i)
        pdf += char(i % 256);
    TFisMail m = Conectado(s);
    m.FromName = QStringLiteral("PADARIA SÃO JOSÉ - NFC-e - VELK SISTEMAS");
    m.AddAddress(QStringLiteral("cliente@exemplo.teste"));
    m.AddReplyTo(kUsuario);
    m.Subject = QStringLiteral("NFC-e nº: 1305, Emissor: PADARIA SÃO JOSÉ LTDA, uma razão social "
                               "bem comprida para dobrar o cabeçalho");
    m.IsHTML = true;
    // Each character of the body exists in ISO-8859-1, which is why the part received can be
    // compared with toLatin1() below.
    m.DefaultCharset = QStringLiteral("ISO-8859-1");
    m.Body = QStringLiteral("<html><body><h4>Olá, segue anexo sua NFC-e! </h4></body></html>");
    m.AltBody = QStringLiteral("PDF chave-nfe.pdf");
    // The name on disk and the name given to the recipient differ on purpose: the checks below
    // expect chave-nfe.xml, not a.xml.
    m.AddAttachment(Grava(pasta, QStringLiteral("a.xml"), xml), QStringLiteral("chave-nfe.xml"),
                    TFisMailDisposicao::Inline);
    m.AddAttachment(Grava(pasta, QStringLiteral("a.pdf"), pdf), QStringLiteral("chave-nfe.pdf"),
                    TFisMailDisposicao::Inline);
    ASSERT_EQ(Erro(m), QString());

    const auto lista = s.mensagens();
    ASSERT_EQ(lista.size(), 1);
    const auto& msg = lista[0];
    EXPECT_EQ(msg.cabecalhos.value(QStringLiteral("Subject")), m.Subject);
    EXPECT_EQ(msg.cabecalhos.value(QStringLiteral("From")),
              QStringLiteral("PADARIA SÃO JOSÉ - NFC-e - VELK SISTEMAS <loja@mercado.teste>"));
    EXPECT_EQ(msg.cabecalhos.value(QStringLiteral("Reply-To")),
              QStringLiteral("<loja@mercado.teste>"));
    EXPECT_EQ(msg.destinatarios, QStringList{QStringLiteral("cliente@exemplo.teste")});
    // Order matters: the plain text comes before the HTML, as readers prefer the last alternative
    // they can show, and the attachments follow in the order they were added.
    ASSERT_EQ(msg.partes.size(), 4);
    EXPECT_EQ(msg.partes[0].tipo, QStringLiteral("text/plain"));
    EXPECT_EQ(msg.partes[0].conteudo, QByteArray("PDF chave-nfe.pdf"));
    EXPECT_EQ(msg.partes[1].tipo, QStringLiteral("text/html"));
    EXPECT_EQ(msg.partes[1].charset, QStringLiteral("iso-8859-1"));
    EXPECT_EQ(msg.partes[1].conteudo, m.Body.toLatin1());
    EXPECT_EQ(msg.partes[2].disposicao, QStringLiteral("inline"));
    EXPECT_EQ(msg.partes[2].nomeArquivo, QStringLiteral("chave-nfe.xml"));
    EXPECT_EQ(msg.partes[2].conteudo, xml);
    EXPECT_EQ(msg.partes[3].disposicao, QStringLiteral("inline"));
    EXPECT_EQ(msg.partes[3].nomeArquivo, QStringLiteral("chave-nfe.pdf"));
    EXPECT_EQ(msg.partes[3].conteudo, pdf);
    // Every header line stays within the line length mail allows.
    for (const QByteArray& linha : msg.bruta.split('\n'))
        EXPECT_LE(linha.size(), 998);
    EXPECT_THAT(s.eventos().join(u'\n').toStdString(), HasSubstr("TLS ACEITO"));
    EXPECT_THAT(msg.bruta.toStdString(), Not(HasSubstr(kSenha.toStdString())));
    s.guardaEm(velk::teste::PastaSaidaTeste(QStringLiteral("mail")), QStringLiteral("fismail"));
}

// With SetSSL the TLS handshake opens the connection, before any SMTP command, instead of being
// asked for by STARTTLS. The message has neither HTML nor attachments.
TEST(FisMail, SmtpsDoPrimeiroByte) {
    ServidorSmtpFalso s(ServidorSmtpFalso::Modo::Smtps, kUsuario, kSenha);
    TFisMail m = Conectado(s);
    m.SetSSL = true;
    m.AddAddress(QStringLiteral("contador@exemplo.teste"),
                 QStringLiteral("contador@exemplo.teste"));
    m.Subject = QStringLiteral("MERCADO (XML NFC-e CAIXA 1)");
    m.Body = QStringLiteral("texto");
    ASSERT_EQ(Erro(m), QString());
    ASSERT_EQ(s.mensagens().size(), 1);
    EXPECT_EQ(s.mensagens()[0].cabecalhos.value(QStringLiteral("Subject")), m.Subject);
    EXPECT_THAT(s.eventos().join(u'\n').toStdString(), HasSubstr("TLS ACEITO"));
}

// Refusals: the login must never reach a server that cannot protect it nor
// one whose certificate is not trusted; a refused login reports without the
// password.
TEST(FisMail, RecusasSemEntregarASenha) {
    // The server is always created with kSenha; senha is what the client tries. loginVisto tells
    // whether an AUTH command may appear among the server's events.
    struct Caso {
        const char* nome;
        ServidorSmtpFalso::Modo modo;
        bool confiaAc;
        QString senha;
        bool loginVisto;
    };
    const Caso casos[] = {
        {"sem STARTTLS", ServidorSmtpFalso::Modo::SemTls, true, kSenha, false},
        {"AC desconhecida", ServidorSmtpFalso::Modo::StartTls, false, kSenha, false},
        {"senha errada", ServidorSmtpFalso::Modo::StartTls, true, QStringLiteral("outra-senha"),
         true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorSmtpFalso s(c.modo, kUsuario, kSenha);
        TFisMail m = Conectado(s);
        m.Password = c.senha;
        m.SetTLS = false; // the switch off still demands STARTTLS
        // Conectado has already set the CA, so it is cleared here to leave the certificate without
        // a known issuer.
        if (!c.confiaAc)
            m.ArquivoCA.clear();
        m.AddAddress(QStringLiteral("cliente@exemplo.teste"));
        m.Subject = QStringLiteral("x");
        const QString erro = Erro(m);
        EXPECT_FALSE(erro.isEmpty());
        // Looks for the password that was tried, not for kSenha: in the third case "outra-senha"
        // is the one an error text could repeat.
        EXPECT_THAT(erro.toStdString(), Not(HasSubstr(c.senha.toStdString())));
        EXPECT_TRUE(s.mensagens().isEmpty());
        EXPECT_EQ(s.eventos().join(u'\n').contains(QStringLiteral("AUTH")), c.loginVisto);
    }
}

// No server and no Host here: the complaint must be about the address, before any connection.
// AddAddress runs outside Erro, so it must take the bad value quietly and leave the refusal to
// Send.
TEST(FisMail, EnderecosQueQuebrariamOCabecalhoSaoRecusados) {
    // The first would start a Bcc header of its own, the second has no at sign, the third closes
    // the angle bracket to slip in another recipient, and the last is empty.
    const QString casos[] = {QStringLiteral("a@b.teste\r\nBcc: x@y.teste"),
                             QStringLiteral("sem-arroba"), QStringLiteral("a@b.teste>, <c@d.teste"),
                             QString()};
    for (const QString& e : casos) {
        TFisMail m;
        m.From = kUsuario;
        m.AddAddress(e);
        EXPECT_THAT(Erro(m).toStdString(), HasSubstr("inválido")) << e.toStdString();
    }
}

TEST(FisMail, CabecalhoCodificado) {
    EXPECT_EQ(TFisMail::CodificaCabecalho(QStringLiteral("NFC-e 1")), QByteArray("NFC-e 1"));
    // The text is the UTF-8 bytes 6E C2 BA, which Base64 writes as bsK6.
    EXPECT_EQ(TFisMail::CodificaCabecalho(QStringLiteral("nº")), QByteArray("=?UTF-8?B?bsK6?="));
    // Long texts become several words, none longer than 75 characters.
    const QByteArray longo = TFisMail::CodificaCabecalho(QString(60, QChar(0xE7)));
    for (const QByteArray& palavra : longo.split('\n'))
        EXPECT_LE(palavra.trimmed().size(), 75);
    EXPECT_EQ(longo.count("=?UTF-8?B?"), 3);
}
