// The HTTPS back end: the client certificate from the PKCS#12 in memory, the
// server always checked, the headers in their order, the proxy, redirections,
// the time-out and the send thread with its deadline.
#include "SSLTeste.h"
#include "ServidorBruto.h"
#include "ServidorHttpsFalso.h"
#include "UFisDFeException.h"
#include "UFisDFeHttpCurl.h"
#include "UFisRaizesTls.h"
#include "ULimiteResposta.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;
using testing::HasSubstr;

namespace {

const QString kSenha = QStringLiteral("senha do pfx");
const QByteArray kEnvelope = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope><soap12:Body>Ação</soap12:Body>"
    "</soap12:Envelope>");

// A facade on the curl back end with the test certificate, trusting the CA
// of the test servers.
struct Cliente {
    explicit Cliente(const AcTeste& ac, const CertificadoTeste& certificado) {
        ssl.SetSSLCryptLib(cryOpenSSL);
        ssl.SetSSLHttpLib(httpWinHttp);
        ssl.SetSenha(kSenha.toUtf8());
        ssl.SetDadosPFX(certificado.pkcs12(kSenha));
        ssl.SetArquivoCA(ac.gravaPem(pasta.filePath(QStringLiteral("ac.pem"))));
    }
    QByteArray Envia(const QString& url, const QString& soapAction = {}) {
        QByteArray envelope = kEnvelope;
        return ssl.Enviar(envelope, url, soapAction);
    }
    QTemporaryDir pasta;
    TDFeSSL ssl;
};

RespostaFalsa Ok(const QByteArray& corpo = QByteArrayLiteral("<ok/>")) {
    RespostaFalsa r;
    r.tipo = QByteArrayLiteral("application/soap+xml; charset=utf-8");
    r.corpo = corpo;
    return r;
}

RespostaFalsa Redireciona(int status, const QString& destino) {
    RespostaFalsa r;
    r.status = status;
    r.cabecalhos = {{QByteArrayLiteral("Location"), destino.toUtf8()}};
    return r;
}

// The header lines of a raw request, without the request line.
QList<QByteArray> Cabecalhos(const QByteArray& pedido) {
    QList<QByteArray> linhas = pedido.left(pedido.indexOf("\r\n\r\n")).split('\n');
    linhas.removeFirst();
    for (QByteArray& linha : linhas)
        linha = linha.trimmed();
    return linhas;
}

} // namespace

TEST(HttpCurl, TodaEscolhaDeTransporteUsaOBackEndCurl) {
    for (const TSSLHttpLib lib : {httpWinINet, httpWinHttp, httpOpenSSL, httpIndy}) {
        TDFeSSL ssl;
        ssl.SetSSLHttpLib(lib);
        EXPECT_EQ(ssl.SSLHttpClass().ClassName(), QStringLiteral("TDFeHttpCurl")) << int(lib);
    }
    TDFeSSL ssl;
    EXPECT_EQ(ssl.SSLHttpClass().ClassName(), QStringLiteral("TDFeSSLHttpClass"));
}

// The POST carries the envelope byte for byte with the SOAP 1.2 content type,
// the action and the shop's certificate, which the server sees.
TEST(HttpCurl, PostComCertificadoDoCliente) {
    AcTeste ac;
    const CertificadoTeste certificado = ac.emiteA1();
    ServidorHttpsFalso servidor(ac, true);
    servidor.responde(QStringLiteral("/ws"), Ok(QByteArrayLiteral("<resposta>olá</resposta>")));
    Cliente cliente(ac, certificado);

    EXPECT_EQ(cliente.Envia(servidor.url() + QStringLiteral("/ws"), QStringLiteral("urn:acao")),
              QByteArrayLiteral("<resposta>olá</resposta>"));
    EXPECT_EQ(cliente.ssl.HTTPResultCode(), 200);
    EXPECT_EQ(cliente.ssl.InternalErrorCode(), 0);
    const std::vector<RequisicaoRecebida> recebidas = servidor.requisicoes();
    ASSERT_EQ(recebidas.size(), 1u);
    const RequisicaoRecebida& r = recebidas.front();
    EXPECT_EQ(r.metodo, QStringLiteral("POST"));
    EXPECT_EQ(r.corpo, kEnvelope);
    EXPECT_EQ(r.cabecalho("Content-Type"),
              QByteArrayLiteral("application/soap+xml; charset=utf-8"));
    EXPECT_EQ(r.cabecalho("SOAPAction"), QByteArrayLiteral("\"urn:acao\""));
    EXPECT_EQ(r.cabecalho("Accept-Charset"), QByteArrayLiteral("utf-8"));
    EXPECT_EQ(r.assuntoCertificado, certificado.assunto());
}

// Without the certificate, or with one of another CA, the server refuses the
// TLS handshake: nothing reaches it and the error says so.
TEST(HttpCurl, ServidorRecusaOHandshakeSemOCertificadoCerto) {
    AcTeste ac;
    AcTeste outraAc(QStringLiteral("OUTRA AC"));
    ServidorHttpsFalso servidor(ac, true);
    servidor.responde(QStringLiteral("/ws"), Ok());
    struct Caso {
        const char* nome;
        bool usaCertificado;
        const AcTeste& emissor;
        const char* alerta;
    };
    const Caso casos[] = {
        {"sem certificado", false, ac, "alert handshake failure"},
        {"certificado de outra AC", true, outraAc, "alert unknown ca"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Cliente cliente(ac, c.emissor.emiteA1());
        cliente.ssl.SetUseCertificateHTTP(c.usaCertificado);
        const QString erro = MensagemDe([&] { cliente.Envia(servidor.url() + "/ws"); });
        EXPECT_THAT(erro.toStdString(),
                    HasSubstr("Erro: 12175 - Falha no handshake TLS com o servidor"));
        EXPECT_THAT(erro.toStdString(), HasSubstr(c.alerta));
        EXPECT_EQ(cliente.ssl.InternalErrorCode(), 12175);
    }
    EXPECT_TRUE(servidor.requisicoes().empty());
}

// The server is always checked: one whose CA is not trusted is refused even
// though the client would present its certificate.
TEST(HttpCurl, ServidorNaoConfiavelERecusado) {
    AcTeste ac;
    AcTeste outraAc(QStringLiteral("AC DESCONHECIDA"));
    ServidorHttpsFalso servidor(outraAc, false);
    servidor.responde(QStringLiteral("/ws"), Ok());
    Cliente cliente(ac, ac.emiteA1());
    const QString erro = MensagemDe([&] { cliente.Envia(servidor.url() + "/ws"); });
    EXPECT_THAT(erro.toStdString(),
                HasSubstr("Erro: 12175 - Um ou mais erros foram encontrados no certificado Secure "
                          "Sockets Layer (SSL) enviado pelo servidor"));
    EXPECT_TRUE(servidor.requisicoes().empty());
}

// The trusted roots are read once per process and shared by every
// connection: clients of their own, each on a new connection, build one store
// for their extra authorities file. A file changed on disk is read again, and
// the authority it now holds is trusted instead.
TEST(HttpCurl, RaizesLidasUmaVezPorArquivo) {
    AcTeste ac;
    AcTeste outraAc(QStringLiteral("OUTRA AC"));
    ServidorHttpsFalso servidor(ac, false);
    servidor.responde(QStringLiteral("/ws"), Ok());
    ServidorHttpsFalso outro(outraAc, false);
    outro.responde(QStringLiteral("/ws"), Ok());
    QTemporaryDir pasta;
    const QString extra = ac.gravaPem(pasta.filePath(QStringLiteral("extra.pem")));
    const CertificadoTeste certificado = ac.emiteA1();
    const auto envia = [&](const ServidorHttpsFalso& s) {
        Cliente cliente(ac, certificado);
        cliente.ssl.SetArquivoCA(extra);
        return MensagemDe([&] { EXPECT_EQ(cliente.Envia(s.url() + "/ws"), "<ok/>"); });
    };

    const std::int64_t lojas = LojasRaizesMontadas();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(envia(servidor), QString()) << i;
    EXPECT_EQ(servidor.requisicoes().size(), 4u);
    EXPECT_EQ(LojasRaizesMontadas() - lojas, 1);
    EXPECT_THAT(envia(outro).toStdString(), HasSubstr("Erro: 12175 - "));
    EXPECT_EQ(LojasRaizesMontadas() - lojas, 1);

    outraAc.gravaPem(extra);
    EXPECT_EQ(envia(outro), QString());
    EXPECT_THAT(envia(servidor).toStdString(), HasSubstr("Erro: 12175 - "));
    EXPECT_EQ(outro.requisicoes().size(), 1u);
    EXPECT_EQ(servidor.requisicoes().size(), 4u);
    EXPECT_EQ(LojasRaizesMontadas() - lojas, 2);
    // However many stores and connections, the system's bundle was read once.
    EXPECT_EQ(LeiturasRaizesSistema(), 1);

    // An extra file that cannot be read fails the connection, as a bad root would.
    ASSERT_TRUE(QFile::remove(extra));
    EXPECT_THAT(envia(outro).toStdString(), HasSubstr("Erro: 12175 - "));
}

// Host (with the port that is not the scheme's), the extra headers,
// Content-Type, Accept-Charset and SOAPAction go out in this order, and an
// empty action sends no SOAPAction at all.
TEST(HttpCurl, OrdemDosCabecalhos) {
    ServidorBruto servidor(
        QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n<a/>"));
    TDFeSSL ssl;
    ssl.SetSSLHttpLib(httpWinHttp);
    ssl.SetUseCertificateHTTP(false);
    const QString url = QStringLiteral("http://127.0.0.1:%1/ws/servico.asmx").arg(servidor.porta());
    QByteArray envelope = kEnvelope;
    EXPECT_EQ(ssl.Enviar(envelope, url, QStringLiteral("urn:acao"), {}, QStringLiteral("Bearer x")),
              QByteArrayLiteral("<a/>"));
    EXPECT_EQ(ssl.Enviar(envelope, url, QString(), QStringLiteral("text/xml")),
              QByteArrayLiteral("<a/>"));

    const QList<QByteArray> pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 2);
    EXPECT_TRUE(pedidos[0].startsWith("POST /ws/servico.asmx HTTP/1.1\r\n"));
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(servidor.porta());
    EXPECT_EQ(Cabecalhos(pedidos[0]),
              (QList<QByteArray>{host, "Authorization: Bearer x",
                                 "Content-Type: application/soap+xml; charset=utf-8",
                                 "Accept-Charset: utf-8", "SOAPAction: \"urn:acao\"",
                                 "User-Agent: VELK NFCe/1.0",
                                 "Content-Length: " + QByteArray::number(kEnvelope.size())}));
    EXPECT_TRUE(pedidos[0].endsWith(kEnvelope));
    // A MIME type without character set gets the UTF-8 one.
    EXPECT_EQ(Cabecalhos(pedidos[1]),
              (QList<QByteArray>{host, "Content-Type: text/xml; charset=utf-8",
                                 "Accept-Charset: utf-8", "User-Agent: VELK NFCe/1.0",
                                 "Content-Length: " + QByteArray::number(kEnvelope.size())}));
}

// The proxy of the settings is asked for a tunnel to the service, with its
// user and password.
TEST(HttpCurl, ProxyComUsuarioESenha) {
    ServidorBruto proxy(QByteArrayLiteral(
        "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n"));
    TDFeSSL ssl;
    ssl.SetSSLHttpLib(httpWinHttp);
    ssl.SetUseCertificateHTTP(false);
    ssl.SetProxyHost(QStringLiteral("127.0.0.1"));
    ssl.SetProxyPort(QString::number(proxy.porta()));
    ssl.SetProxyUser(QStringLiteral("caixa"));
    ssl.SetProxyPass(QStringLiteral("s3gr3do"));
    QByteArray envelope = kEnvelope;
    EXPECT_FALSE(MensagemDe([&] {
                     ssl.Enviar(envelope, QStringLiteral("https://127.0.0.1:9/ws"), {});
                 }).isEmpty());
    const QList<QByteArray> pedidos = proxy.pedidos();
    ASSERT_FALSE(pedidos.isEmpty());
    EXPECT_TRUE(pedidos[0].startsWith("CONNECT 127.0.0.1:9 HTTP/1.1\r\n"));
    EXPECT_TRUE(
        Cabecalhos(pedidos[0])
            .contains("Proxy-Authorization: Basic " + QByteArray("caixa:s3gr3do").toBase64()));
}

// A redirection on the same host is followed with the certificate (a POST
// after 302 becomes a GET without body); one to another host never gets the
// certificate, so a server there that demands it refuses the handshake.
TEST(HttpCurl, RedirecionamentoSoLevaOCertificadoAoMesmoHost) {
    AcTeste ac;
    const CertificadoTeste certificado = ac.emiteA1();
    ServidorHttpsFalso origem(ac, true);
    ServidorHttpsFalso outro(ac, true);
    outro.responde(QStringLiteral("/destino"), Ok(QByteArrayLiteral("<outro/>")));
    origem.responde(QStringLiteral("/ws"), Redireciona(302, QStringLiteral("/novo")));
    origem.responde(QStringLiteral("/novo"), Ok(QByteArrayLiteral("<novo/>")));
    origem.responde(
        QStringLiteral("/fora"),
        Redireciona(307, QStringLiteral("https://localhost:%1/destino").arg(outro.porta())));
    Cliente cliente(ac, certificado);

    EXPECT_EQ(cliente.Envia(origem.url() + QStringLiteral("/ws")), QByteArrayLiteral("<novo/>"));
    std::vector<RequisicaoRecebida> recebidas = origem.requisicoes();
    ASSERT_EQ(recebidas.size(), 2u);
    EXPECT_EQ(recebidas[1].caminho, QStringLiteral("/novo"));
    EXPECT_EQ(recebidas[1].metodo, QStringLiteral("GET"));
    EXPECT_TRUE(recebidas[1].corpo.isEmpty());
    EXPECT_EQ(recebidas[1].assuntoCertificado, certificado.assunto());

    const QString erro = MensagemDe([&] { cliente.Envia(origem.url() + QStringLiteral("/fora")); });
    EXPECT_THAT(erro.toStdString(), HasSubstr("Falha no handshake TLS com o servidor"));
    EXPECT_TRUE(outro.requisicoes().empty());
}

// Ten redirections are followed; the status of an eleventh is the result.
TEST(HttpCurl, DezRedirecionamentosNoMaximo) {
    AcTeste ac;
    ServidorHttpsFalso servidor(ac, true);
    servidor.responde(QStringLiteral("/laco"), Redireciona(302, QStringLiteral("/laco")));
    Cliente cliente(ac, ac.emiteA1());
    const QString erro = MensagemDe([&] { cliente.Envia(servidor.url() + "/laco"); });
    EXPECT_THAT(erro.toStdString(), HasSubstr("Erro HTTP: 302"));
    EXPECT_EQ(servidor.requisicoes().size(), 11u);
}

// The facade judges the status: outside 200-202 fails when asked to check.
TEST(HttpCurl, StatusForaDe200a202) {
    AcTeste ac;
    ServidorHttpsFalso servidor(ac, true);
    RespostaFalsa resposta = Ok(QByteArrayLiteral("<quase/>"));
    resposta.status = 203;
    servidor.responde(QStringLiteral("/ws"), resposta);
    Cliente cliente(ac, ac.emiteA1());
    const QString url = servidor.url() + QStringLiteral("/ws");
    EXPECT_EQ(MensagemDe([&] { cliente.Envia(url); }),
              QStringLiteral("Erro Interno: 0\r\nErro HTTP: 203\r\nURL: ") + url +
                  QStringLiteral("\r\n\r\n<quase/>"));
    QByteArray envelope = kEnvelope;
    EXPECT_EQ(cliente.ssl.Enviar(envelope, url, {}, {}, {}, false), QByteArrayLiteral("<quase/>"));
}

// A server that hangs: the request ends at the time-out with the socket
// time-out code; through the send thread the caller stops waiting at its
// deadline (whole seconds of the time-out).
TEST(HttpCurl, TempoLimite) {
    AcTeste ac;
    ServidorHttpsFalso servidor(ac, true);
    RespostaFalsa lenta = Ok();
    lenta.atraso = std::chrono::seconds(20);
    servidor.responde(QStringLiteral("/lento"), lenta);
    servidor.responde(QStringLiteral("/rapido"), Ok(QByteArrayLiteral("<rapido/>")));
    Cliente cliente(ac, ac.emiteA1());
    cliente.ssl.SetTimeOut(1500);

    QElapsedTimer relogio;
    relogio.start();
    const QString erro = MensagemDe([&] { cliente.Envia(servidor.url() + "/lento"); });
    // Well below the server's 20 s delay, with room for a loaded machine.
    EXPECT_LT(relogio.elapsed(), 15000);
    EXPECT_THAT(erro.toStdString(), HasSubstr("Erro Interno: 12002"));
    EXPECT_THAT(erro.toStdString(), HasSubstr("Erro: 12002 - TimeOut de Requisição"));
    EXPECT_EQ(cliente.ssl.InternalErrorCode(), TDFeHttpCurl::CodigoTimeOut);

    // The caller's deadline drops the fraction (1 s here) while the request
    // itself keeps the whole 1.999 s: the widest margin between the two.
    cliente.ssl.SetTimeOut(1999);
    cliente.ssl.SetTimeOutPorThread(true);
    relogio.restart();
    EXPECT_EQ(MensagemDe([&] { cliente.Envia(servidor.url() + "/lento"); }),
              QStringLiteral("Timeout - Não foi possível obter a resposta do servidor"));
    EXPECT_LT(relogio.elapsed(), 15000);
    // The same client still answers after its time-outs; its new handshake
    // gets the room of a loaded or instrumented run (one second did not
    // always suffice).
    cliente.ssl.SetTimeOut(10000);
    EXPECT_EQ(cliente.Envia(servidor.url() + "/rapido"), QByteArrayLiteral("<rapido/>"));
}

TEST(HttpCurl, ThreadDeEnvioRecusaParametrosInvalidos) {
    TDFeSSL ssl;
    const struct {
        TDFeSSL* ssl;
        QByteArray envelope;
        QString url;
    } casos[] = {{nullptr, "<a/>", "https://127.0.0.1/ws"},
                 {&ssl, {}, "https://127.0.0.1/ws"},
                 {&ssl, "<a/>", {}}};
    for (const auto& c : casos)
        EXPECT_EQ(
            MensagemDe([&] { TDFeSendThread(c.ssl, httpWinHttp, c.envelope, c.url, {}, {}); }),
            QStringLiteral("TDFeSendThread, parâmetros inválidos"));
}

// An answer past the limit is cut off with a clear error instead of filling
// the memory.
TEST(HttpCurl, RespostaMaiorQueOLimite) {
    AcTeste ac;
    ServidorHttpsFalso servidor(ac, true);
    servidor.responde(QStringLiteral("/ws"), Ok(QByteArray(4096, 'x')));
    Cliente cliente(ac, ac.emiteA1());
    DefineTamanhoMaximoResposta(4095);
    const QString erro = MensagemDe([&] { cliente.Envia(servidor.url() + "/ws"); });
    DefineTamanhoMaximoResposta(4096);
    const QByteArray inteira = cliente.Envia(servidor.url() + "/ws");
    DefineTamanhoMaximoResposta(0);
    EXPECT_THAT(erro.toStdString(),
                HasSubstr("Resposta do servidor maior que o limite de 4095 bytes"));
    EXPECT_EQ(inteira, QByteArray(4096, 'x'));
}

// Failures of the transport carry the Windows HTTP numbers that the point of
// sale's handling of a failed send looks for.
TEST(HttpCurl, NumerosDasFalhasDeTransporte) {
    ServidorBruto mudo{QByteArray()}; // reads the request and closes without a word
    const struct {
        const char* nome;
        QString url;
        int codigo;
        const char* texto;
    } casos[] = {
        {"porta fechada", QStringLiteral("http://127.0.0.1:1/ws"), 12029,
         "Erro: 12029 - Conexão com o Servidor falhou"},
        {"fechada sem resposta", QStringLiteral("http://127.0.0.1:%1/ws").arg(mudo.porta()), 12030,
         "Erro: 12030 - A conexão com o servidor foi redefinida ou encerrada"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TDFeSSL ssl;
        ssl.SetSSLHttpLib(httpWinHttp);
        ssl.SetUseCertificateHTTP(false);
        ssl.SetTimeOut(20000);
        QByteArray envelope = kEnvelope;
        const QString erro = MensagemDe([&] { ssl.Enviar(envelope, c.url, {}); });
        EXPECT_THAT(erro.toStdString(), HasSubstr(c.texto));
        EXPECT_EQ(ssl.InternalErrorCode(), c.codigo);
    }
}
