#include "UFisDFeHttpCurl.h"

#include "UCaminhos.h"
#include "UFisDFeException.h"
#include "UFisRaizesTls.h"
#include "ULimiteResposta.h"
#include "UPontoQueda.h"

#include <QFile>
#include <QUrl>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace velk {

namespace {

void IniciaCurl() {
    static std::once_flag uma;
    std::call_once(uma, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct LiberaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using ListaPtr = std::unique_ptr<curl_slist, LiberaLista>;

const QString kUserAgent = QStringLiteral("VELK NFCe/1.0");

void Confere(CURLcode codigo) {
    if (codigo != CURLE_OK)
        throw EFisDFeException(QString::fromUtf8(curl_easy_strerror(codigo)));
}

size_t Acumula(char* dados, size_t tamanho, size_t n, void* destino) {
    // Past the limit libcurl stops the transfer with a write error.
    if (!AcumulaResposta(*static_cast<QByteArray*>(destino), dados,
                         static_cast<qsizetype>(tamanho * n)))
        return 0;
    return tamanho * n;
}

// Header lines of the last response only: an interim answer (100 Continue) or
// a new status line starts the list again.
size_t AcumulaCabecalho(char* dados, size_t tamanho, size_t n, void* destino) {
    auto* lista = static_cast<QStringList*>(destino);
    const QString linha = QString::fromLatin1(dados, static_cast<qsizetype>(tamanho * n)).trimmed();
    if (linha.startsWith(QLatin1String("HTTP/")))
        lista->clear();
    if (!linha.isEmpty())
        lista->append(linha);
    return tamanho * n;
}

int Progresso(void* abortado, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(abortado)->load() ? 1 : 0;
}

// TLS versions allowed for a setting: never below TLS 1.2; an exact 1.2 or 1.3
// setting allows that version only.
long VersaoTls(TSSLType tipo) {
    switch (tipo) {
    case LT_TLSv1_2:
        return static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
               static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);
    case LT_TLSv1_3:
        return static_cast<long>(CURL_SSLVERSION_TLSv1_3) |
               static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3);
    default:
        return static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
               static_cast<long>(CURL_SSLVERSION_MAX_DEFAULT);
    }
}

QString TextoDoErro(CURLcode codigo) {
    switch (codigo) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("TimeOut de Requisição");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("O nome do servidor não pode ser resolvido");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Conexão com o Servidor falhou");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("Falha no handshake TLS com o servidor");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("Um ou mais erros foram encontrados no certificado Secure Sockets "
                              "Layer (SSL) enviado pelo servidor");
    case CURLE_SSL_CERTPROBLEM:
        return QStringLiteral("Falha ajustando certificado na Conexão");
    case CURLE_SEND_ERROR:
        return QStringLiteral("Falha Enviando a Requisição");
    case CURLE_RECV_ERROR:
        return QStringLiteral("Falha ao Receber Resposta");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("A conexão com o servidor foi redefinida ou encerrada, ou um "
                              "protocolo SSL incompatível foi encontrado");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("Conexão foi abortada");
    default:
        return QString::fromUtf8(curl_easy_strerror(codigo));
    }
}

// The failures are reported with the numbers of the Windows HTTP layer, the
// numbers the point of sale's handling of a failed send looks for (time-out,
// name, connection, reset, receive, server certificate or TLS). Other
// failures keep libcurl's own code.
int CodigoDoErro(CURLcode codigo) {
    switch (codigo) {
    case CURLE_OPERATION_TIMEDOUT:
        return TDFeHttpCurl::CodigoTimeOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return 12007;
    case CURLE_COULDNT_CONNECT:
        return 12029;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
        return 12030;
    case CURLE_RECV_ERROR:
        return 12031;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return 12175;
    default:
        return static_cast<int>(codigo);
    }
}

// Scheme, host and port: a redirection elsewhere never gets the certificate.
QString Origem(const QUrl& url) {
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + u':' +
           QString::number(
               url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80));
}

bool EhHttps(const QUrl& url) {
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

} // namespace

struct TDFeHttpCurl::Pedido {
    QString url;
    QString metodo;
    QByteArray corpo;
    QString mimeType;
    QStringList cabecalhos;
};

TDFeHttpCurl::TDFeHttpCurl(TDFeSSL& ADFeSSL) : TDFeSSLHttpClass(ADFeSSL) {
    IniciaCurl();
}

TDFeHttpCurl::~TDFeHttpCurl() {
    if (FSessao)
        curl_easy_cleanup(static_cast<CURL*>(FSessao));
}

void TDFeHttpCurl::ConfigurarConexao() {
    TDFeSSLHttpClass::ConfigurarConexao();
    HeaderResp.clear();
    FUltimoErro.clear();
}

void TDFeHttpCurl::Abortar() {
    FAbortado = true;
}

void TDFeHttpCurl::Execute() {
    TDFeSSLHttpClass::Execute();
    if (FAbortado)
        throw EFisDFeException(QStringLiteral("Conexão foi abortada"));

    Pedido pedido{URL, Method.toUpper(), DataReq, MimeType, HeaderReq};
    const QString origem = Origem(QUrl(URL));
    for (int seguidos = 0;; ++seguidos) {
        const QUrl atual(pedido.url);
        const bool comCertificado =
            FpDFeSSL.UseCertificateHTTP() && EhHttps(atual) && Origem(atual) == origem;
        QString proxima;
        Trocar(pedido, comCertificado, proxima);
        const bool redirecao = HTTPResultCode == 301 || HTTPResultCode == 302 ||
                               HTTPResultCode == 303 || HTTPResultCode == 307;
        if (!redirecao || seguidos >= MaximoRedirecionamentos || proxima.isEmpty())
            break;
        const QUrl destino(proxima);
        // Never from HTTPS down to plain HTTP, never to another scheme.
        if (!destino.isValid() || (EhHttps(atual) && !EhHttps(destino)) ||
            (!EhHttps(destino) && destino.scheme().compare(u"http", Qt::CaseInsensitive) != 0))
            break;
        if (HTTPResultCode == 303 && pedido.metodo != u"GET")
            pedido.metodo = QStringLiteral("GET");
        if ((HTTPResultCode == 301 || HTTPResultCode == 302) && pedido.metodo == u"POST")
            pedido.metodo = QStringLiteral("GET");
        pedido.url = proxima;
        pedido.corpo.clear();
        pedido.cabecalhos.clear();
        pedido.mimeType = QStringLiteral("text/html");
        URL = proxima;
    }
}

void TDFeHttpCurl::Trocar(const Pedido& pedido, bool comCertificado, QString& proximaURL) {
    DataResp.clear();
    HeaderResp.clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
    FUltimoErro.clear();

    // One libcurl handle for the life of the back end: its open connections
    // serve the next requests; the trusted roots are the process's shared store.
    if (!FSessao)
        FSessao = curl_easy_init();
    if (!FSessao)
        throw EFisDFeException(QStringLiteral("Falha abrindo Sessão HTTP."));
    CURL* c = static_cast<CURL*>(FSessao);
    // Every option of this request points at locals: cleared when it ends.
    struct LimpaOpcoes {
        CURL* c;
        ~LimpaOpcoes() { curl_easy_reset(c); }
    } limpa{c};
    char erro[CURL_ERROR_SIZE] = {};
    const QByteArray url = pedido.url.toUtf8();

    Confere(curl_easy_setopt(c, CURLOPT_URL, url.constData()));
    Confere(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro));
    Confere(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
    Confere(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https"));
    // Redirections are followed here, one by one, to decide about the certificate.
    Confere(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L));
    Confere(curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1));

    // ---- method and body
    if (pedido.metodo == u"GET" && pedido.corpo.isEmpty()) {
        Confere(curl_easy_setopt(c, CURLOPT_HTTPGET, 1L));
    } else {
        if (pedido.metodo == u"POST") {
            Confere(curl_easy_setopt(c, CURLOPT_POST, 1L));
        } else {
            const QByteArray metodo = pedido.metodo.toLatin1();
            Confere(curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, metodo.constData()));
        }
        Confere(curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(pedido.corpo.size())));
        Confere(curl_easy_setopt(c, CURLOPT_POSTFIELDS, pedido.corpo.constData()));
    }

    // ---- headers, in the order the services expect: Host (libcurl's own, with
    // the port when it is not the scheme's), the extra headers, Content-Type,
    // Accept-Charset, SOAPAction.
    ListaPtr cabecalhos;
    const auto junta = [&cabecalhos](const QString& linha) {
        const QByteArray bytes = linha.toUtf8();
        curl_slist* nova = curl_slist_append(cabecalhos.get(), bytes.constData());
        if (!nova)
            throw EFisDFeException(QStringLiteral("Falha ajustando o Cabeçalho da Requisição."));
        cabecalhos.release();
        cabecalhos.reset(nova);
    };
    for (const QString& linha : pedido.cabecalhos)
        junta(linha);
    if (!pedido.mimeType.isEmpty()) {
        // The default MIME type already names its character set: not twice.
        const bool temCharset = pedido.mimeType.contains(u"charset=", Qt::CaseInsensitive);
        junta(QStringLiteral("Content-Type: ") + pedido.mimeType +
              (temCharset ? QString() : QStringLiteral("; charset=utf-8")));
    } else {
        junta(QStringLiteral("Content-Type:"));
    }
    junta(QStringLiteral("Accept-Charset: utf-8"));
    if (!SoapAction.isEmpty())
        junta(QStringLiteral("SOAPAction: \"") + SoapAction + u'"');
    junta(QStringLiteral("User-Agent: ") + kUserAgent);
    junta(QStringLiteral("Accept:"));
    junta(QStringLiteral("Expect:"));
    Confere(curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get()));

    // ---- TLS: the server is always checked
    Confere(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L));
    Confere(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L));
    Confere(curl_easy_setopt(c, CURLOPT_SSLVERSION, VersaoTls(FpDFeSSL.SSLType())));
    QByteArray arquivoCA;
    if (!FpDFeSSL.ArquivoCA().trimmed().isEmpty())
        arquivoCA = QFile::encodeName(MapeiaCaminho(FpDFeSSL.ArquivoCA().trimmed()));
    Confere(UsaRaizesTls(c, arquivoCA));

    // The PKCS#12 and its password go to libcurl in memory only; our copy of
    // the password is wiped as soon as libcurl has taken it.
    QByteArray pfx;
    if (comCertificado) {
        pfx = FpDFeSSL.SSLCryptClass().CertPFXData();
        if (!pfx.isEmpty()) {
            curl_blob blob{pfx.data(), static_cast<size_t>(pfx.size()), CURL_BLOB_NOCOPY};
            Confere(curl_easy_setopt(c, CURLOPT_SSLCERT_BLOB, &blob));
            Confere(curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "P12"));
            QByteArray senha = FpDFeSSL.Senha();
            senha.append('\0');
            const CURLcode r = curl_easy_setopt(c, CURLOPT_KEYPASSWD, senha.constData());
            LimparSenha(senha);
            Confere(r);
        }
    }

    // ---- time-out: the whole exchange, connection included
    if (FpDFeSSL.TimeOut() > 0) {
        Confere(curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(FpDFeSSL.TimeOut())));
        Confere(
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FpDFeSSL.TimeOut())));
    }

    // ---- proxy: the one named in the settings; without one, the system's
    // (the environment's proxy variables).
    QByteArray proxy, proxyUsuario, proxySenha;
    const QString host = FpDFeSSL.ProxyHost().trimmed();
    if (!host.isEmpty()) {
        bool numero = false;
        const int porta = FpDFeSSL.ProxyPort().trimmed().toInt(&numero);
        proxy =
            (host + (numero && porta != 0 ? u':' + QString::number(porta) : QString())).toUtf8();
        Confere(curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData()));
        Confere(curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost"));
        if (!FpDFeSSL.ProxyUser().trimmed().isEmpty()) {
            proxyUsuario = FpDFeSSL.ProxyUser().trimmed().toUtf8();
            Confere(curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUsuario.constData()));
            if (!FpDFeSSL.ProxyPass().trimmed().isEmpty()) {
                proxySenha = FpDFeSSL.ProxyPass().trimmed().toUtf8();
                const CURLcode r =
                    curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxySenha.constData());
                LimparSenha(proxySenha);
                Confere(r);
            }
        }
    }

    // ---- answer, and a way to stop from another thread
    Confere(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Acumula));
    Confere(curl_easy_setopt(c, CURLOPT_WRITEDATA, &DataResp));
    Confere(curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, AcumulaCabecalho));
    Confere(curl_easy_setopt(c, CURLOPT_HEADERDATA, &HeaderResp));
    Confere(curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L));
    Confere(curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progresso));
    Confere(curl_easy_setopt(c, CURLOPT_XFERINFODATA, &FAbortado));

    const CURLcode codigo = curl_easy_perform(c);
    PontoQueda(TPontoQueda::Http);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    HTTPResultCode = static_cast<int>(status);
    if (codigo != CURLE_OK) {
        InternalErrorCode = CodigoDoErro(codigo);
        QString texto = TextoDoErro(codigo);
        if (codigo == CURLE_WRITE_ERROR)
            texto = MensagemRespostaGrande(TamanhoMaximoResposta());
        // libcurl reports the server's "certificate expired" alert about our
        // own certificate as a failed check of the server's, with this detail
        // (the server's certificate itself having passed).
        if (codigo == CURLE_PEER_FAILED_VERIFICATION &&
            qstrcmp(erro, "SSL certificate verification failed") == 0)
            texto = QStringLiteral("Falha no handshake TLS com o servidor: o certificado do "
                                   "cliente foi recusado como vencido");
        FUltimoErro = QStringLiteral("Erro: %1 - ").arg(InternalErrorCode) + texto;
        if (erro[0])
            FUltimoErro += QStringLiteral(" (") + QString::fromUtf8(erro).trimmed() + u')';
        throw EFisDFeException(FUltimoErro);
    }
    char* redirecao = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &redirecao) == CURLE_OK && redirecao)
        proximaURL = QString::fromUtf8(redirecao);
}

} // namespace velk
