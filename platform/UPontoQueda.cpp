#include "UPontoQueda.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace velk {

namespace {

std::atomic<std::int64_t> Contador{0};

// The N of the setting; 0 when absent or not a positive number.
std::int64_t DaConfiguracao() {
    const char* texto = std::getenv("VELK_PONTO_QUEDA");
    if (!texto || !*texto)
        return 0;
    char* fim = nullptr;
    const long long n = std::strtoll(texto, &fim, 10);
    return fim && *fim == '\0' && n > 0 ? std::int64_t(n) : std::int64_t(0);
}

std::atomic<std::int64_t> AlvoDefinido{-1}; // -1: the setting decides

std::int64_t Alvo() {
    static const std::int64_t configurado = DaConfiguracao();
    const std::int64_t definido = AlvoDefinido.load(std::memory_order_relaxed);
    return definido >= 0 ? definido : configurado;
}

} // namespace

void PontoQueda(TPontoQueda ponto) {
    const std::int64_t n = ++Contador;
    const std::int64_t alvo = Alvo();
    if (alvo == 0 || n != alvo)
        return;
    // A line for the test's log (async-signal-safe write, no allocation).
    static const char* const nomes[] = {"commit\n", "arquivo\n", "http\n"};
    const char* nome = nomes[static_cast<int>(ponto)];
    const char prefixo[] = "VELK_PONTO_QUEDA: ";
    [[maybe_unused]] auto r1 = ::write(2, prefixo, sizeof prefixo - 1);
    std::size_t t = 0;
    while (nome[t])
        ++t;
    [[maybe_unused]] auto r2 = ::write(2, nome, t);
    ::kill(::getpid(), SIGKILL);
    ::pause();
}

std::int64_t PontosQuedaContados() {
    return Contador.load();
}

void DefinePontoQueda(std::int64_t n) {
    Contador = 0;
    AlvoDefinido = n < 0 ? 0 : n;
}

} // namespace velk
