// The internet probe and the HTTPS download against TLS servers on 127.0.0.1;
// nothing here leaves the machine.
#include "Func.h"
#include "ULimiteResposta.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using testing::HasSubstr;

namespace {

// A self-signed certificate for the given subject alternative name.
bool geraCertificado(const QString& pasta, const QString& nome, const QString& san) {
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // The key is written without a passphrase (-nodes) so that the server can load it unattended.
    // Clients match the host against the subject alternative name, so that argument decides
    // whether a server passes the name check.
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "2", "-subj", "/CN=VELK teste " + nome, "-addext",
                   "subjectAltName=" + san, "-keyout", pasta + "/" + nome + ".key", "-out",
                   pasta + "/" + nome + ".pem"});
    // A program that cannot be started makes waitForFinished return false, so a missing openssl
    // counts as a failure just like a bad exit code.
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

// An HTTPS server that runs on its own thread from the end of the constructor to the destructor.
// It records the path of each request and the last User-Agent and Accept headers. The handlers run
// on the server's threads while the test reads the records, hence the lock on both sides; they
// capture this, so the object must stay at its address.
class ServidorTls {
public:
    ServidorTls(const QString& pasta, const QString& nome)
        : m_srv((pasta + "/" + nome + ".pem").toStdString().c_str(),
                (pasta + "/" + nome + ".key").toStdString().c_str()) {
        // Recorded before the answer goes out, so the client never sees an
        // answer whose request is not recorded yet.
        m_srv.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard t(m_trava);
            m_pedidos.push_back(req.path);
            m_agente = req.get_header_value("User-Agent");
            m_aceita = req.get_header_value("Accept");
            // Unhandled passes the request on to the routes below, so a path without a route is
            // recorded too.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_srv.Get("/texto", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("Olá, VELK: ação", "text/plain; charset=utf-8");
        });
        // Gives n redirects and then a body: /salto/2 leads to /salto/1, then to /salto/0, which
        // answers "fim", three requests in all.
        m_srv.Get(R"(/salto/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1]);
            if (n == 0)
                res.set_content("fim", "text/plain");
            else
                res.set_redirect("/salto/" + std::to_string(n - 1));
        });
        m_srv.Get(R"(/grande/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
        });
        m_srv.Get(R"(/para/(.+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect(std::string(req.matches[1]));
        });
        m_srv.Get("/falta", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("não há", "text/plain");
        });
        // The system picks the port here, before the thread starts, so url() has its final value
        // once the constructor returns.
        m_porta = m_srv.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_srv.listen_after_bind(); });
        // Waiting for the server to run lets a test connect at once and makes sure that stop() has
        // a running server to act on.
        while (!m_srv.is_running())
            std::this_thread::yield();
    }
    ~ServidorTls() {
        // stop() makes listen_after_bind return; the join must follow, as destroying a thread that
        // is still joinable ends the program.
        m_srv.stop();
        m_thread.join();
    }
    QString url(const QString& caminho) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_porta).arg(caminho);
    }
    std::vector<std::string> pedidos() {
        std::lock_guard t(m_trava);
        // Returns a copy, so the caller can go through it while new requests arrive.
        return m_pedidos;
    }
    std::string agente() {
        std::lock_guard t(m_trava);
        return m_agente;
    }
    std::string aceita() {
        std::lock_guard t(m_trava);
        return m_aceita;
    }

private:
    httplib::SSLServer m_srv;
    int m_porta = 0;
    std::thread m_thread;
    std::mutex m_trava;
    std::vector<std::string> m_pedidos;
    std::string m_agente, m_aceita;
};

// A port of 127.0.0.1 on which nobody listens.
int portaFechada() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so bind asks for port 0 and the system picks a free one. getsockname then writes
    // that port into this structure, where it remains after the socket is closed.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

// Gives each test three servers, a trust file and a probe address. SetUp sets the address and the
// trust file anew each time, so a test in this fixture may change them without putting them back.
class FuncHttp : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const QString p = m_dir.path();
        // Each certificate but the first fails exactly one check: "estranho" has the right address
        // but is not trusted, "outronome" is trusted but names another host.
        ASSERT_TRUE(geraCertificado(p, "confiavel", "IP:127.0.0.1"));
        ASSERT_TRUE(geraCertificado(p, "estranho", "IP:127.0.0.1"));
        ASSERT_TRUE(geraCertificado(p, "outronome", "DNS:outro.velk.invalid"));
        // The extra trust file holds the first and the third, not the second.
        QFile ca(p + "/ca.pem");
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        // PEM certificates can simply be written one after another to form a file with several
        // trusted ones.
        for (const char* n : {"confiavel", "outronome"}) {
            QFile f(p + "/" + n + ".pem");
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            ca.write(f.readAll());
        }
        // Closing flushes the buffer; the file is later opened by its path and must be complete by
        // then.
        ca.close();
        m_confiavel = std::make_unique<ServidorTls>(p, "confiavel");
        m_estranho = std::make_unique<ServidorTls>(p, "estranho");
        m_outroNome = std::make_unique<ServidorTls>(p, "outronome");
        DefineArquivoCAExtra(p + "/ca.pem");
        DefineEnderecoVerificaInternet(m_confiavel->url("/"));
    }

    // Declared before the servers, so the folder with their certificates is removed only after
    // they are gone.
    QTemporaryDir m_dir;
    std::unique_ptr<ServidorTls> m_confiavel, m_estranho, m_outroNome;
};

// Returns the message of the error raised, or a marker that no expected message contains when the
// call succeeds.
std::string erroDe(const QString& url) {
    try {
        HttpGetTexto(url);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<sem erro>";
}

} // namespace

TEST_F(FuncHttp, SemInternetDevolveVazioSemPedido) {
    DefineEnderecoVerificaInternet(QStringLiteral("https://127.0.0.1:%1/").arg(portaFechada()));
    // Set beforehand, so the false below can only come from the probe.
    InternetAtiva = true;
    EXPECT_FALSE(VerificaInternet());
    EXPECT_FALSE(InternetAtiva);
    // This server is up and trusted, so the empty text comes from the offline state and not from a
    // failed connection.
    EXPECT_EQ(HttpGetTexto(m_confiavel->url("/texto")), "");
    EXPECT_TRUE(m_confiavel->pedidos().empty());
}

TEST_F(FuncHttp, VerificaInternetConfereOCertificado) {
    EXPECT_TRUE(VerificaInternet());
    EXPECT_TRUE(InternetAtiva);
    DefineEnderecoVerificaInternet(m_estranho->url("/"));
    EXPECT_FALSE(VerificaInternet());
    EXPECT_FALSE(InternetAtiva);
    // Back to the server that passed above, so only the missing trust file can explain the next
    // failure.
    DefineEnderecoVerificaInternet(m_confiavel->url("/"));
    DefineArquivoCAExtra(QString()); // the system's store alone does not know it
    EXPECT_FALSE(VerificaInternet());
    // The probe sends no request.
    EXPECT_TRUE(m_confiavel->pedidos().empty());
}

TEST_F(FuncHttp, HttpGetTextoDevolveOCorpoEmUtf8) {
    EXPECT_EQ(HttpGetTexto(m_confiavel->url("/texto")), QString::fromUtf8("Olá, VELK: ação"));
    EXPECT_EQ(m_confiavel->agente(), "Mozilla/5.0 (Windows NT 10.0; Win32)");
    EXPECT_EQ(m_confiavel->aceita(), "*/*");
}

TEST_F(FuncHttp, HttpGetTextoSegueAte35Redirecionamentos) {
    EXPECT_EQ(HttpGetTexto(m_confiavel->url("/salto/35")), "fim");
    // 35 redirects take 36 requests, /salto/35 down to /salto/0; starting at 36 needs one redirect
    // too many and raises.
    EXPECT_EQ(m_confiavel->pedidos().size(), 36u);
    EXPECT_EQ(erroDe(m_confiavel->url("/salto/36")), "Maximum (35) redirects followed");
}

TEST_F(FuncHttp, HttpGetTextoLevantaOsErros) {
    // The 404 answer has a body, but the status raises an error and that body is not returned.
    EXPECT_EQ(erroDe(m_confiavel->url("/falta")), "The requested URL returned error: 404");
    EXPECT_THAT(erroDe(m_estranho->url("/texto")), HasSubstr("SSL certificate problem"));
    EXPECT_THAT(erroDe(m_outroNome->url("/texto")),
                HasSubstr("no alternative certificate subject name matches target host name "
                          "'127.0.0.1'"));
    // The certificate is refused during the handshake, so not even the path reaches these servers.
    EXPECT_TRUE(m_estranho->pedidos().empty());
    EXPECT_TRUE(m_outroNome->pedidos().empty());
    EXPECT_THAT(erroDe(QStringLiteral("https://127.0.0.1:%1/").arg(portaFechada())),
                HasSubstr("Failed to connect to 127.0.0.1"));
}

// A redirection from HTTPS to plain HTTP is not followed: the plain server
// never sees a request.
TEST_F(FuncHttp, HttpGetTextoNaoDesceParaHttp) {
    httplib::Server simples;
    std::atomic<int> pedidos{0};
    simples.Get("/texto", [&](const httplib::Request&, httplib::Response& res) {
        ++pedidos;
        res.set_content("trocado no caminho", "text/plain");
    });
    const int porta = simples.bind_to_any_port("127.0.0.1");
    std::thread t([&] { simples.listen_after_bind(); });
    while (!simples.is_running())
        std::this_thread::yield();
    const QString destino = QStringLiteral("http://127.0.0.1:%1/texto").arg(porta);
    // The message is kept and checked after the plain server has stopped, when its counter can no
    // longer change.
    const std::string erro = erroDe(m_confiavel->url("/para/" + destino));
    simples.stop();
    t.join();
    EXPECT_THAT(erro, HasSubstr("\"http\" not supported or disabled"));
    EXPECT_EQ(pedidos.load(), 0);
    // HTTPS to HTTPS is still followed.
    EXPECT_EQ(HttpGetTexto(m_confiavel->url("/para/" + m_confiavel->url("/texto"))),
              QString::fromUtf8("Olá, VELK: ação"));
}

TEST_F(FuncHttp, HttpGetTextoLimitaOTamanhoDaResposta) {
    velk::DefineTamanhoMaximoResposta(1000);
    EXPECT_EQ(HttpGetTexto(m_confiavel->url("/grande/1000")).size(), 1000);
    // The limit is inclusive: 1000 bytes pass and 1001 raise.
    EXPECT_EQ(erroDe(m_confiavel->url("/grande/1001")),
              "Resposta do servidor maior que o limite de 1000 bytes");
    // Zero brings back the default of 8 MiB (8388608 bytes), which also keeps the small limit from
    // reaching later tests.
    velk::DefineTamanhoMaximoResposta(0);
    EXPECT_EQ(velk::TamanhoMaximoResposta(), 8 * 1024 * 1024);
    EXPECT_EQ(HttpGetTexto(m_confiavel->url("/grande/100000")).size(), 100000);
}
