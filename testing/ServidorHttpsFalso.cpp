/*
 * Runs an HTTPS server on a thread of its own and answers each request from a table of handlers
 * keyed by exact path. The constructor prepares TLS, sends six HTTP methods to one entry point,
 * binds the port and returns only once the accept loop runs. Worker threads then go through
 * Impl::atende, which records the request, looks up its handler and runs it. The test's thread and
 * the workers share the routes, the record and the stop flag under one mutex. The destructor
 * raises that flag before it stops the server, so that a delayed answer ends early.
 */
#include "ServidorHttpsFalso.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <httplib.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <pthread.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velk::teste {

QByteArray RequisicaoRecebida::cabecalho(const QByteArray& nome) const {
    for (const auto& [chave, valor] : cabecalhos)
        if (chave.compare(nome, Qt::CaseInsensitive) == 0)
            return valor;
    return {};
}

// The zeroed sin_port asks the kernel to choose a port, which getsockname reads back in network
// byte order. The socket is closed before returning so that another process can bind the number.
int PortaLivre() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    int porta = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0)
        porta = ntohs(endereco.sin_port);
    ::close(s);
    return porta;
}

namespace {
// Entries the HTTP library adds to the headers by itself; no client sent them.
bool PseudoCabecalho(const std::string& nome) {
    return nome == "REMOTE_ADDR" || nome == "REMOTE_PORT" || nome == "LOCAL_ADDR" ||
           nome == "LOCAL_PORT";
}
} // namespace

struct ServidorHttpsFalso::Impl {
    // The SSLServer constructor runs this callback, which needs servidorCert: the certificate must
    // stay declared before the server. The callback must not touch the fields declared after the
    // server, which do not exist yet.
    Impl(const AcTeste& ac, bool exige)
        : servidorCert(ac.emiteServidor()),
          servidor([this, &ac, exige](SSL_CTX& ctx) { return configura(ctx, ac.x509(), exige); }) {}

    // Returning false leaves the server without a TLS context; is_valid() then fails and the outer
    // constructor throws.
    bool configura(SSL_CTX& ctx, X509* ac, bool exige) {
        // OpenSSL needs a session id context to resume sessions when client certificates are
        // verified. The length passed is 10, the text without its final zero.
        static const unsigned char contexto[] = "velk-teste";
        if (SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION) != 1 ||
            SSL_CTX_use_certificate(&ctx, servidorCert.x509()) != 1 ||
            SSL_CTX_use_PrivateKey(&ctx, servidorCert.chave()) != 1 ||
            SSL_CTX_check_private_key(&ctx) != 1 ||
            SSL_CTX_set_session_id_context(&ctx, contexto, sizeof contexto - 1) != 1)
            return false;
        if (exige) {
            // The store is what the client's certificate is verified against; the client CA list
            // is sent in the handshake, so that the client can choose a certificate of that
            // issuer.
            if (X509_STORE_add_cert(SSL_CTX_get_cert_store(&ctx), ac) != 1 ||
                SSL_CTX_add_client_CA(&ctx, ac) != 1)
                return false;
            // SSL_VERIFY_PEER alone would still accept a client that shows no certificate.
            SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        } else {
            SSL_CTX_set_verify(&ctx, SSL_VERIFY_NONE, nullptr);
        }
        return true;
    }

    // Runs on worker threads, possibly several at once. The request is recorded before its handler
    // runs, so a handler that reads the record finds its own request there, and a request that
    // gets 404 is recorded too.
    void atende(const httplib::Request& req, httplib::Response& res) {
        RequisicaoRecebida recebida;
        recebida.metodo = QString::fromStdString(req.method);
        recebida.caminho = QString::fromStdString(req.path);
        // The library's path lacks the query, so it is cut from the raw target: "/a?b=1" gives
        // "b=1".
        if (const auto q = req.target.find('?'); q != std::string::npos)
            recebida.consulta = QString::fromStdString(req.target.substr(q + 1));
        for (const auto& [nome, valor] : req.headers)
            if (!PseudoCabecalho(nome))
                recebida.cabecalhos.append(
                    {QByteArray::fromStdString(nome), QByteArray::fromStdString(valor)});
        recebida.corpo = QByteArray::fromStdString(req.body);
        if (req.ssl)
            if (const X509* cliente = SSL_get0_peer_certificate(req.ssl))
                recebida.assuntoCertificado = TextoAssunto(cliente);

        TratadorFalso tratador;
        {
            // The handler is copied out and called after the lock is released. It may then take
            // long, or call trata or requisicoes, which lock this same non-recursive mutex.
            std::lock_guard trava(mutex);
            recebidas.push_back(recebida);
            if (auto it = rotas.find(recebida.caminho); it != rotas.end())
                tratador = it->second;
        }
        RespostaFalsa resposta;
        if (tratador) {
            resposta = tratador(recebida);
        } else {
            resposta.status = 404;
            resposta.corpo = "caminho sem resposta: " + recebida.caminho.toUtf8();
        }
        // Waits on the condition variable instead of sleeping, so the destructor can wake it; if
        // parando is already set it does not wait at all. A delay of 300000 ms is held to 180000,
        // one of 200 ms stays as it is.
        if (resposta.atraso > std::chrono::milliseconds::zero()) {
            const auto espera = std::min<std::chrono::milliseconds>(resposta.atraso, AtrasoMaximo);
            std::unique_lock trava(mutex);
            parada.wait_for(trava, espera, [this] { return parando; });
        }
        res.status = resposta.status;
        for (const auto& [nome, valor] : resposta.cabecalhos)
            res.set_header(nome.toStdString(), valor.toStdString());
        res.set_content(resposta.corpo.toStdString(), resposta.tipo.toStdString());
    }

    CertificadoTeste servidorCert;
    httplib::SSLServer servidor;
    QTemporaryDir pasta;
    QString caminhoAc;
    int porta = 0;
    std::thread linha;
    // Set by the server thread when the accept loop returns; atomic because the constructor polls
    // it without the mutex.
    std::atomic<bool> terminou = false;

    // Guards parando, rotas and recebidas.
    mutable std::mutex mutex;
    std::condition_variable parada;
    bool parando = false;
    std::map<QString, TratadorFalso> rotas;
    std::vector<RequisicaoRecebida> recebidas;
};

ServidorHttpsFalso::ServidorHttpsFalso(const AcTeste& ac, bool exigeCertificadoCliente, int porta)
    : d(std::make_unique<Impl>(ac, exigeCertificadoCliente)) {
    if (!d->servidor.is_valid())
        throw std::runtime_error("servidor HTTPS de teste: contexto TLS inválido");
    if (!d->pasta.isValid())
        throw std::runtime_error("servidor HTTPS de teste: sem pasta temporária");
    d->caminhoAc = ac.gravaPem(QDir(d->pasta.path()).filePath(QStringLiteral("ac.pem")));

    // Short keep-alive so that stopping does not wait for idle connections.
    d->servidor.set_keep_alive_timeout(1);
    // Answers go out at once: with Nagle's algorithm each answer would wait for
    // the client's delayed acknowledgement and the receipt benchmarks would
    // measure that wait instead of our side. Set before binding, as the
    // accepted sockets take it from the listening one.
    d->servidor.set_tcp_nodelay(true);
    const auto atende = [this](const httplib::Request& req, httplib::Response& res) {
        d->atende(req, res);
    };
    // Matches every path, so that unknown ones also reach atende and get its own 404.
    const char* const todos = "/.*";
    d->servidor.Get(todos, atende);
    d->servidor.Post(todos, atende);
    d->servidor.Put(todos, atende);
    d->servidor.Patch(todos, atende);
    d->servidor.Delete(todos, atende);
    d->servidor.Options(todos, atende);

    if (porta > 0) {
        // A fixed port is not shared: the library's default would let a second
        // server bind it too and take half the connections.
        d->servidor.set_socket_options([](socket_t s) {
            // SO_REUSEADDR still allows binding while connections of an earlier server linger in
            // TIME_WAIT.
            int sim = 1;
            ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
        });
        if (!d->servidor.bind_to_port("127.0.0.1", porta))
            throw std::runtime_error("servidor HTTPS de teste: porta " + std::to_string(porta) +
                                     " de 127.0.0.1 ocupada");
        d->porta = porta;
    } else {
        d->porta = d->servidor.bind_to_any_port("127.0.0.1");
    }
    if (d->porta <= 0)
        throw std::runtime_error("servidor HTTPS de teste: nenhuma porta livre em 127.0.0.1");
    // The socket already listens: connections made before the accept loop runs
    // wait in the backlog.
    d->linha = std::thread([this] {
        // Writing to a client that gave up must not kill the test with SIGPIPE:
        // blocked here, and so in the worker threads this thread starts.
        sigset_t sinais;
        sigemptyset(&sinais);
        sigaddset(&sinais, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
        d->servidor.listen_after_bind();
        d->terminou = true;
    });
    // stop() does nothing before the loop runs; wait for it so that the
    // destructor can always end it.
    while (!d->servidor.is_running() && !d->terminou)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop ended before it was seen running. The thread must be joined before the throw: the
    // destructor does not run for a half-built object, and destroying a joinable std::thread ends
    // the program.
    if (d->terminou) {
        d->linha.join();
        throw std::runtime_error("servidor HTTPS de teste: falha ao atender em 127.0.0.1");
    }
}

ServidorHttpsFalso::~ServidorHttpsFalso() {
    {
        // Set under the lock, so that a worker about to wait cannot miss the notification.
        std::lock_guard trava(d->mutex);
        d->parando = true;
    }
    d->parada.notify_all();
    d->servidor.stop();
    if (d->linha.joinable())
        d->linha.join();
}

// The lambda owns a copy of the answer and gives it to every request on that path.
void ServidorHttpsFalso::responde(const QString& caminho, const RespostaFalsa& resposta) {
    trata(caminho, [resposta](const RequisicaoRecebida&) { return resposta; });
}

// Can be called while the server runs; a request already being answered keeps the handler it
// copied.
void ServidorHttpsFalso::trata(const QString& caminho, TratadorFalso tratador) {
    std::lock_guard trava(d->mutex);
    d->rotas[caminho] = std::move(tratador);
}

QString ServidorHttpsFalso::url() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(d->porta);
}

int ServidorHttpsFalso::porta() const {
    return d->porta;
}

QString ServidorHttpsFalso::caminhoAc() const {
    return d->caminhoAc;
}

// Returns a copy made under the lock, which the caller can walk through while new requests arrive.
std::vector<RequisicaoRecebida> ServidorHttpsFalso::requisicoes() const {
    std::lock_guard trava(d->mutex);
    return d->recebidas;
}

} // namespace velk::teste
