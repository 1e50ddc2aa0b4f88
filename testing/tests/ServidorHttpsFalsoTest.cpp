/*
 * Drives the fake HTTPS server with a real libcurl client over TLS. Each test makes a certificate
 * authority, starts a server on it, registers a route, sends one or more requests through Pede and
 * compares two views: what the client got back, and what the server recorded. Routes are
 * registered before the request that needs them, and the record is read once the transfer has
 * ended. The tests cover client certificate checks, scripted and unknown routes, and a route that
 * outlasts the client's time limit.
 */
#include "ServidorHttpsFalso.h"

#include <chrono>
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace velk::teste;

namespace {

// Makes a deleter type out of a C release function. The function is part of the type, so the smart
// pointer stores only the raw pointer and needs no deleter passed in when it is built.
template <auto Funcao> struct Libera {
    template <class T> void operator()(T* p) const noexcept { Funcao(p); }
};
using CurlPtr = std::unique_ptr<CURL, Libera<curl_easy_cleanup>>;
using ListaPtr = std::unique_ptr<curl_slist, Libera<curl_slist_free_all>>;

// The tests fill this by position in a braced list, so a field added or moved here changes the
// meaning of those lists.
struct Pedido {
    QString url;
    QString caminhoAc;
    QByteArray pkcs12; // empty: no client certificate
    QString senha;
    std::optional<QByteArray> corpo; // set: POST
    QList<QByteArray> cabecalhos;
    // Zero leaves libcurl's own default, which sets no limit on the whole transfer.
    long tempoLimiteMs = 0;
};

// Two separate outcomes: codigo says whether the transfer worked, status is what the server
// answered. An HTTP 404 or 500 still comes with CURLE_OK, because Pede does not ask libcurl to
// fail on HTTP errors.
struct Resultado {
    CURLcode codigo = CURLE_OK;
    long status = 0;
    QByteArray tipo;
    QByteArray corpo;
    QString erro;
};

// libcurl may deliver one body in several pieces, so each is appended. Returning any count other
// than the bytes handed over would make libcurl abort the transfer with a write error.
size_t Junta(char* dados, size_t tamanho, size_t n, void* destino) {
    static_cast<QByteArray*>(destino)->append(dados, static_cast<qsizetype>(tamanho * n));
    return tamanho * n;
}

// A client as the program will be: libcurl, server checked against the CA,
// client certificate given as PKCS#12 bytes.
Resultado Pede(const Pedido& pedido) {
    CurlPtr curl(curl_easy_init());
    EXPECT_TRUE(curl);
    // EXPECT_TRUE only records the failure and goes on, and the ASSERT macros cannot be used in a
    // function that returns a value, hence the explicit return.
    if (!curl)
        return {CURLE_FAILED_INIT, 0, {}, {}, {}};
    Resultado resultado;
    // Zeroed so that it reads as an empty text when libcurl has no message to write.
    char erro[CURL_ERROR_SIZE] = {};
    const QByteArray url = pedido.url.toUtf8();
    const QByteArray ac = pedido.caminhoAc.toLocal8Bit();
    const QByteArray senha = pedido.senha.toUtf8();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_CAINFO, ac.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Junta);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &resultado.corpo);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (!pedido.pkcs12.isEmpty()) {
        // CURL_BLOB_COPY makes libcurl take its own copy during the call, so the blob may end with
        // this block. The const_cast is there only because the struct holds a non-const pointer.
        curl_blob blob{const_cast<char*>(pedido.pkcs12.constData()),
                       static_cast<size_t>(pedido.pkcs12.size()), CURL_BLOB_COPY};
        // libcurl expects PEM unless told otherwise.
        curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "P12");
        curl_easy_setopt(c, CURLOPT_SSLCERT_BLOB, &blob);
        curl_easy_setopt(c, CURLOPT_KEYPASSWD, senha.constData());
    }
    if (pedido.corpo) {
        // Setting the body also turns the request into a POST. libcurl keeps only the pointer,
        // which holds because pedido outlives the transfer.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, pedido.corpo->constData());
        // The explicit size keeps libcurl from measuring the body with strlen, which would stop at
        // a zero byte.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(pedido.corpo->size()));
    }
    ListaPtr cabecalhos;
    // Appending takes the current head and returns the head of the list, so ownership is given up
    // before the call and taken back from its result. The first pass starts from null, which
    // creates the list.
    for (const QByteArray& cabecalho : pedido.cabecalhos)
        cabecalhos.reset(curl_slist_append(cabecalhos.release(), cabecalho.constData()));
    // The handle does not copy the list; it has to live until the transfer is over.
    if (cabecalhos)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
    if (pedido.tempoLimiteMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, pedido.tempoLimiteMs);

    resultado.codigo = curl_easy_perform(c);
    resultado.erro = QString::fromUtf8(erro);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resultado.status);
    char* tipo = nullptr;
    // The text belongs to the handle and is null when the answer had no content type, so it is
    // checked and then copied before the handle is released on return.
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &tipo) == CURLE_OK && tipo)
        resultado.tipo = tipo;
    return resultado;
}

// Used both to pack the PKCS#12 data and to open it in Pede; the two must match for the client to
// load its certificate.
const QString Senha = QStringLiteral("1234");

} // namespace

// A server that requires a client certificate refuses a request without one (or
// with one of another CA) and answers one made with the test certificate.
TEST(ServidorHttpsFalso, ExigeCertificadoDoClienteDaAcDeTeste) {
    AcTeste ac;
    AcTeste outraAc(QStringLiteral("OUTRA AC"));
    const QByteArray daAc = ac.emiteA1().pkcs12(Senha);
    const QByteArray deOutraAc = outraAc.emiteA1().pkcs12(Senha);

    struct Caso {
        const char* nome;
        bool exige;
        QByteArray pkcs12;
        bool recusa;
        QString assunto;
    };
    const std::vector<Caso> casos{
        {"sem certificado", true, {}, true, {}},
        {"de outra AC", true, deOutraAc, true, {}},
        {"da AC de teste",
         true,
         daAc,
         {},
         QStringLiteral("CN=EMPRESA TESTE LTDA:12345678000195,O=ICP-Brasil,C=BR")},
        {"servidor que não exige", false, {}, false, {}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // A new server for each case starts with an empty record, so the counts below belong to
        // this case alone.
        ServidorHttpsFalso servidor(ac, caso.exige);
        servidor.responde(
            QStringLiteral("/servico"),
            {200, QByteArrayLiteral("text/plain; charset=utf-8"), QByteArrayLiteral("olá")});
        const Resultado r = Pede({servidor.url() + QStringLiteral("/servico"),
                                  servidor.caminhoAc(),
                                  caso.pkcs12,
                                  Senha,
                                  std::nullopt,
                                  {},
                                  0});
        const std::vector<RequisicaoRecebida> recebidas = servidor.requisicoes();
        if (caso.recusa) {
            // With TLS 1.3 the refusal may reach the client as an alert or as a
            // closed connection, depending on timing; never as a failed check of
            // the server's own certificate.
            EXPECT_THAT(r.codigo,
                        testing::AnyOf(CURLE_SSL_CONNECT_ERROR, CURLE_RECV_ERROR, CURLE_SEND_ERROR))
                << r.erro.toStdString();
            // The refusal comes at the TLS level, so no HTTP request may have been recorded.
            EXPECT_TRUE(recebidas.empty());
            continue;
        }
        // A failed ASSERT ends the whole test, including the remaining cases; the size check below
        // likewise guards the access to the first element.
        ASSERT_EQ(r.codigo, CURLE_OK) << r.erro.toStdString();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.corpo, QByteArrayLiteral("olá"));
        ASSERT_EQ(recebidas.size(), 1u);
        EXPECT_EQ(recebidas[0].metodo, QStringLiteral("GET"));
        EXPECT_EQ(recebidas[0].caminho, QStringLiteral("/servico"));
        EXPECT_EQ(recebidas[0].assuntoCertificado, caso.assunto);
    }
}

// A scripted route sees method, path, headers, body and the client certificate;
// a path nobody answers gives 404; both are recorded in order.
TEST(ServidorHttpsFalso, TratadorRecebeARequisicaoERegistraTudo) {
    AcTeste ac;
    const CertificadoTeste certificado = ac.emiteA1();
    ServidorHttpsFalso servidor(ac);
    // The answer is built from the request itself, so one comparison of the body shows that
    // method, header, content and certificate subject all reached the handler. The header is asked
    // for in lower case although the client sends "X-Lote".
    servidor.trata(QStringLiteral("/ws/eco"), [](const RequisicaoRecebida& req) {
        return RespostaFalsa{500, QByteArrayLiteral("application/soap+xml; charset=utf-8"),
                             req.metodo.toUtf8() + ' ' + req.cabecalho("x-lote") + ' ' + req.corpo +
                                 ' ' + req.assuntoCertificado.toUtf8()};
    });
    Pedido pedido{servidor.url() + QStringLiteral("/ws/eco"),
                  servidor.caminhoAc(),
                  certificado.pkcs12(Senha),
                  Senha,
                  std::nullopt,
                  {},
                  0};
    pedido.corpo = QByteArrayLiteral("<env>ação</env>");
    pedido.cabecalhos = {QByteArrayLiteral("X-Lote: 42"),
                         QByteArrayLiteral("Content-Type: application/soap+xml; charset=utf-8")};
    const Resultado r = Pede(pedido);
    ASSERT_EQ(r.codigo, CURLE_OK) << r.erro.toStdString();
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.tipo, QByteArrayLiteral("application/soap+xml; charset=utf-8"));
    EXPECT_EQ(r.corpo, QByteArrayLiteral("POST 42 <env>ação</env> "
                                         "CN=EMPRESA TESTE LTDA:12345678000195,O=ICP-Brasil,C=BR"));

    pedido.url = servidor.url() + QStringLiteral("/outro");
    // With no body the same request goes out as a GET; the certificate stays in it for the new
    // handshake.
    pedido.corpo.reset();
    pedido.cabecalhos.clear();
    const Resultado semRota = Pede(pedido);
    ASSERT_EQ(semRota.codigo, CURLE_OK) << semRota.erro.toStdString();
    EXPECT_EQ(semRota.status, 404);

    const std::vector<RequisicaoRecebida> recebidas = servidor.requisicoes();
    ASSERT_EQ(recebidas.size(), 2u);
    EXPECT_EQ(recebidas[0].metodo, QStringLiteral("POST"));
    EXPECT_EQ(recebidas[0].caminho, QStringLiteral("/ws/eco"));
    EXPECT_EQ(recebidas[0].corpo, QByteArrayLiteral("<env>ação</env>"));
    EXPECT_EQ(recebidas[0].cabecalho("content-type"),
              QByteArrayLiteral("application/soap+xml; charset=utf-8"));
    EXPECT_EQ(recebidas[1].metodo, QStringLiteral("GET"));
    EXPECT_EQ(recebidas[1].caminho, QStringLiteral("/outro"));
    EXPECT_TRUE(recebidas[1].corpo.isEmpty());
}

// A route that hangs makes the client's time-out happen; stopping the server
// cuts the wait short instead of holding the test for the whole delay. The
// client's limit leaves room for the TLS handshake of a loaded (or
// instrumented) run, where half a second did not always reach the route, and
// stays far below the route's hang.
TEST(ServidorHttpsFalso, RotaQuePenduraEstouraOTempoDoCliente) {
    AcTeste ac;
    const CertificadoTeste certificado = ac.emiteA1();
    // Held by pointer so the test can destroy the server at a chosen moment and time it.
    auto servidor = std::make_unique<ServidorHttpsFalso>(ac);
    RespostaFalsa pendura;
    pendura.atraso = ServidorHttpsFalso::AtrasoMaximo;
    servidor->responde(QStringLiteral("/lento"), pendura);

    const Resultado r = Pede({servidor->url() + QStringLiteral("/lento"),
                              servidor->caminhoAc(),
                              certificado.pkcs12(Senha),
                              Senha,
                              std::nullopt,
                              {},
                              5000});
    EXPECT_EQ(r.codigo, CURLE_OPERATION_TIMEDOUT) << r.erro.toStdString();
    // One recorded request shows that the time ran out inside the route and not during the
    // handshake.
    EXPECT_EQ(servidor->requisicoes().size(), 1u);

    const auto inicio = std::chrono::steady_clock::now();
    servidor.reset();
    // The bound is taken from the route's own delay, so it follows that constant if it changes.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, ServidorHttpsFalso::AtrasoMaximo / 2);
}
