// Signing and validating one NFC-e with the compiled schema kept in memory, and
// one bare RSA-2048 signature: the floor of the signing work.
#include "AmbienteAssinatura.h"
#include "CertificadoTeste.h"
#include "NfceTeste.h"
#include "UFisDFeSSL.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <memory>
#include <openssl/evp.h>

namespace {

using namespace velk;

const QString kSchema = QStringLiteral(VELK_SCHEMAS_DIR "/nfe_v4.00.xsd");

using Ambiente = bench::AmbienteAssinatura;

Ambiente& Unico() {
    static Ambiente ambiente;
    return ambiente;
}

void BM_Assinar(benchmark::State& estado) {
    Ambiente& a = Unico();
    const QByteArray nfce = teste::NfceComItens(static_cast<int>(estado.range(0)));
    for (auto _ : estado)
        benchmark::DoNotOptimize(
            a.ssl.Assinar(nfce, QStringLiteral("NFe"), QStringLiteral("infNFe")));
}

void BM_AssinarValidar(benchmark::State& estado) {
    Ambiente& a = Unico();
    const QByteArray nfce = teste::NfceComItens(static_cast<int>(estado.range(0)));
    QString erro;
    // The first validation compiles the schema; the timed ones find it compiled.
    a.ssl.Validar(a.ssl.Assinar(nfce, QStringLiteral("NFe"), QStringLiteral("infNFe")), kSchema,
                  erro);
    for (auto _ : estado) {
        const QByteArray assinado =
            a.ssl.Assinar(nfce, QStringLiteral("NFe"), QStringLiteral("infNFe"));
        if (!a.ssl.Validar(assinado, kSchema, erro))
            estado.SkipWithError(erro.toStdString().c_str());
    }
}

void BM_AssinaturaRSA2048(benchmark::State& estado) {
    bench::AssinaturaRSA2048(estado, Unico().certificado.chave());
}

// Validation alone of a text other than the last one signed, so it is parsed.
void BM_Validar(benchmark::State& estado) {
    Ambiente& a = Unico();
    const QByteArray assinado =
        a.ssl.Assinar(teste::NfceComItens(static_cast<int>(estado.range(0))), QStringLiteral("NFe"),
                      QStringLiteral("infNFe"));
    a.ssl.Assinar(teste::NfceComItens(1), QStringLiteral("NFe"), QStringLiteral("infNFe"));
    QString erro;
    for (auto _ : estado)
        if (!a.ssl.Validar(assinado, kSchema, erro))
            estado.SkipWithError(erro.toStdString().c_str());
}

// The facade's own RSA path: digest and signature of a short text.
void BM_CalcHashAssinado(benchmark::State& estado) {
    Ambiente& a = Unico();
    for (auto _ : estado)
        benchmark::DoNotOptimize(
            a.ssl.CalcHash(QByteArray("SignedInfo"), dgstSHA1, outBinary, true));
}

} // namespace

BENCHMARK(BM_CalcHashAssinado)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssinaturaRSA2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Assinar)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssinarValidar)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Validar)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
