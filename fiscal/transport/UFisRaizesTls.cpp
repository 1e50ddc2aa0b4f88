#include "UFisRaizesTls.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velk {

namespace {

struct LiberaLoja {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
using LojaPtr = std::unique_ptr<X509_STORE, LiberaLoja>;

struct LiberaCertificado {
    void operator()(X509* x) const { X509_free(x); }
};
using CertificadoPtr = std::unique_ptr<X509, LiberaCertificado>;

std::atomic<std::int64_t> gLeiturasSistema{0};
std::atomic<std::int64_t> gLojasMontadas{0};

// What identifies one version of an extra file on disk.
struct Versao {
    dev_t dispositivo = 0;
    ino_t inode = 0;
    off_t tamanho = 0;
    long long mudanca = 0; // nanoseconds of the last change
    bool operator==(const Versao&) const = default;
};

struct Entrada {
    Versao versao;
    LojaPtr loja;
};

class Raizes {
public:
    static Raizes& Unica() {
        static Raizes r;
        return r;
    }

    // The built-in places libcurl would read, asked of a fresh handle once.
    void ConhecePadroes() {
        std::call_once(m_padroes, [this] {
            CURL* c = curl_easy_init();
            if (!c)
                return;
            char* arquivo = nullptr;
            char* pasta = nullptr;
            if (curl_easy_getinfo(c, CURLINFO_CAINFO, &arquivo) == CURLE_OK && arquivo)
                m_arquivoSistema = arquivo;
            if (curl_easy_getinfo(c, CURLINFO_CAPATH, &pasta) == CURLE_OK && pasta)
                m_pastaSistema = pasta;
            curl_easy_cleanup(c);
        });
    }

    // Puts the store for `extra` into `ctx`; false when a roots file is unreadable.
    bool Aplica(SSL_CTX* ctx, const std::string& extra) {
        std::lock_guard trava(m_trava);
        if (!CarregaSistema())
            return false;
        Versao versao;
        if (!extra.empty()) {
            struct stat st {};
            if (::stat(extra.c_str(), &st) != 0)
                return false;
            versao = {st.st_dev, st.st_ino, st.st_size,
                      static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL +
                          st.st_ctim.tv_nsec};
        }
        Entrada& e = m_lojas[extra];
        if (!e.loja || !(e.versao == versao)) {
            LojaPtr nova = Monta(extra);
            if (!nova)
                return false;
            e.loja = std::move(nova);
            e.versao = versao;
        }
        // The connection takes its own reference; a later rebuild of this
        // entry leaves the store alive until the connection ends.
        SSL_CTX_set1_cert_store(ctx, e.loja.get());
        return true;
    }

private:
    bool CarregaSistema() {
        if (m_sistemaLido)
            return m_sistemaOk;
        m_sistemaLido = true;
        m_sistemaOk = true;
        if (m_arquivoSistema.empty())
            return true;
        ++gLeiturasSistema;
        LojaPtr leitura(X509_STORE_new());
        if (!leitura || X509_STORE_load_file(leitura.get(), m_arquivoSistema.c_str()) != 1) {
            m_sistemaOk = false;
            return false;
        }
        // Kept as certificates, before any store is shared: every store made
        // later takes references to them instead of reading the bundle again.
        STACK_OF(X509_OBJECT)* objetos = X509_STORE_get0_objects(leitura.get());
        for (int i = 0; i < sk_X509_OBJECT_num(objetos); ++i) {
            X509* x = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objetos, i));
            if (x && X509_up_ref(x) == 1)
                m_certificadosSistema.emplace_back(x);
        }
        return true;
    }

    LojaPtr Monta(const std::string& extra) {
        LojaPtr loja(X509_STORE_new());
        if (!loja)
            return {};
        for (const CertificadoPtr& x : m_certificadosSistema)
            if (X509_STORE_add_cert(loja.get(), x.get()) != 1)
                return {};
        if (!m_pastaSistema.empty() &&
            X509_STORE_load_path(loja.get(), m_pastaSistema.c_str()) != 1)
            return {};
        if (!extra.empty() && X509_STORE_load_file(loja.get(), extra.c_str()) != 1)
            return {};
        // As libcurl sets up the stores it fills itself: chains are built from
        // the trusted roots first, and a trusted intermediate ends a chain.
        X509_STORE_set_flags(loja.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        ++gLojasMontadas;
        return loja;
    }

    std::once_flag m_padroes;
    std::string m_arquivoSistema;
    std::string m_pastaSistema;
    std::mutex m_trava;
    bool m_sistemaLido = false;
    bool m_sistemaOk = false;
    std::vector<CertificadoPtr> m_certificadosSistema;
    std::map<std::string, Entrada> m_lojas;
};

CURLcode AoIniciarTls(CURL*, void* contexto, void* extra) {
    return Raizes::Unica().Aplica(static_cast<SSL_CTX*>(contexto), static_cast<const char*>(extra))
               ? CURLE_OK
               : CURLE_SSL_CACERT_BADFILE;
}

} // namespace

CURLcode UsaRaizesTls(CURL* c, const QByteArray& arquivoCAExtra) {
    Raizes::Unica().ConhecePadroes();
    // libcurl reads nothing itself: the connection gets the shared store.
    for (const CURLoption opcao : {CURLOPT_CAINFO, CURLOPT_CAPATH})
        if (const CURLcode r = curl_easy_setopt(c, opcao, static_cast<char*>(nullptr));
            r != CURLE_OK)
            return r;
#if LIBCURL_VERSION_NUM >= 0x075700
    // Its own cache would only keep the empty store it starts each connection with.
    if (const CURLcode r = curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L); r != CURLE_OK)
        return r;
#endif
    if (const CURLcode r = curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, AoIniciarTls);
        r != CURLE_OK)
        return r;
    return curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, const_cast<char*>(arquivoCAExtra.constData()));
}

std::int64_t LeiturasRaizesSistema() {
    return gLeiturasSistema.load();
}

std::int64_t LojasRaizesMontadas() {
    return gLojasMontadas.load();
}

} // namespace velk
