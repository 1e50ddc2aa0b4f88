#pragma once
// A SOAP 1.2 client of the fake tax authority for its own tests: it posts
// with the test certificate, as the point of sale would.
#include "SefazFalsa.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <memory>

namespace velk::teste {

inline const QString kSenha = QStringLiteral("1234");
inline const QByteArray kNFe = QByteArrayLiteral("http://www.portalfiscal.inf.br/nfe");

struct LiberaCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

inline size_t Junta(char* dados, size_t tamanho, size_t n, void* destino) {
    static_cast<QByteArray*>(destino)->append(dados, static_cast<qsizetype>(tamanho * n));
    return tamanho * n;
}

struct Resposta {
    long status = 0;
    QByteArray corpo;
};

// Posts a SOAP 1.2 request to `url` with `certificado`, trusting the server
// certificates issued by the CA of the PEM file `caminhoAc`.
inline Resposta
PostaSoap(const QString& url, const QString& caminhoAc, const CertificadoTeste& certificado,
          const QByteArray& envelope,
          const QByteArray& tipo = QByteArrayLiteral("application/soap+xml; charset=utf-8")) {
    std::unique_ptr<CURL, LiberaCurl> curl(curl_easy_init());
    CURL* c = curl.get();
    Resposta r;
    const QByteArray endereco = url.toUtf8();
    const QByteArray ca = QFile::encodeName(caminhoAc);
    const QByteArray pfx = certificado.pkcs12(kSenha);
    const QByteArray senha = kSenha.toUtf8();
    curl_blob blob{const_cast<char*>(pfx.constData()), static_cast<size_t>(pfx.size()),
                   CURL_BLOB_COPY};
    std::unique_ptr<curl_slist, LiberaLista> cabecalhos(
        curl_slist_append(nullptr, ("Content-Type: " + tipo).constData()));
    curl_easy_setopt(c, CURLOPT_URL, endereco.constData());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "P12");
    curl_easy_setopt(c, CURLOPT_SSLCERT_BLOB, &blob);
    curl_easy_setopt(c, CURLOPT_KEYPASSWD, senha.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, envelope.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(envelope.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Junta);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.corpo);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    EXPECT_EQ(curl_easy_perform(c), CURLE_OK);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    return r;
}

// `mensagem` in the SOAP 1.2 envelope of the service at `url`.
inline QByteArray EnvelopeSoap(const QString& url, const QByteArray& mensagem) {
    const QString ns = url.section(u'/', -1).remove(QStringLiteral(".asmx"));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
           "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>"
           "<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" +
           ns.toUtf8() + "\">" + mensagem + "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

// A SOAP 1.2 client with the test certificate.
struct Cliente {
    Cliente() : certificado(ac.emiteA1()), sefaz(ac) {}

    Resposta
    Posta(ServicoSefaz servico, const QByteArray& envelope,
          const QByteArray& tipo = QByteArrayLiteral("application/soap+xml; charset=utf-8")) {
        return PostaSoap(sefaz.url(servico), sefaz.caminhoAc(), certificado, envelope, tipo);
    }

    // The message of the answer to `mensagem` sent in a proper envelope.
    QByteArray Pede(ServicoSefaz servico, const QByteArray& mensagem) {
        const Resposta r = Posta(servico, Envelope(servico, mensagem));
        EXPECT_EQ(r.status, 200);
        return SefazFalsa::MensagemDaResposta(r.corpo);
    }

    QByteArray Envelope(ServicoSefaz servico, const QByteArray& mensagem) const {
        return EnvelopeSoap(sefaz.url(servico), mensagem);
    }

    AcTeste ac;
    CertificadoTeste certificado;
    SefazFalsa sefaz;
};

} // namespace velk::teste
