#pragma once
// What the signing benchmarks share: the signing facade loaded with a
// throwaway certificate, and the bare RSA-2048 signature they compare with.
#include "CertificadoTeste.h"
#include "UFisDFeSSL.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <memory>
#include <openssl/evp.h>

namespace velk::bench {

struct AmbienteAssinatura {
    teste::AcTeste ac;
    teste::CertificadoTeste certificado = ac.emiteA1();
    TDFeSSL ssl;

    AmbienteAssinatura() {
        ssl.SetSSLCryptLib(cryOpenSSL);
        ssl.SetSSLXmlSignLib(xsLibXml2);
        // The throwaway certificate made for this run.
        const QString protecao = QStringLiteral("1234");
        ssl.SetSenha(protecao.toUtf8());
        ssl.SetDadosPFX(certificado.pkcs12(protecao));
        ssl.CarregarCertificado();
    }
};

inline void AssinaturaRSA2048(benchmark::State& estado, EVP_PKEY* chave) {
    const unsigned char dados[] = "SignedInfo";
    unsigned char assinatura[512];
    for (auto _ : estado) {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
        size_t tamanho = sizeof assinatura;
        if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, chave) != 1 ||
            EVP_DigestSign(ctx.get(), assinatura, &tamanho, dados, sizeof dados) != 1)
            estado.SkipWithError("EVP_DigestSign");
        benchmark::DoNotOptimize(assinatura);
    }
}

} // namespace velk::bench
