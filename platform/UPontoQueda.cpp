#include "UPontoQueda.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

const char* const Nomes[] = {"commit", "arquivo", "http"};

// The file of VELK_PONTO_QUEDA_REGISTRO, opened once for appending; -1 when
// the setting is absent. A test that walks the points reads its last line to
// say where a child was when it stopped or had to be killed.
int Registro() {
    static const int fd = [] {
        const char* caminho = std::getenv("VELK_PONTO_QUEDA_REGISTRO");
        if (!caminho || !*caminho)
            return -1;
        return ::open(caminho, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    }();
    return fd;
}

// Writes "<n> <tipo>\n" with one write: no allocation, no stdio lock.
void Registra(std::int64_t n, const char* tipo) {
    const int fd = Registro();
    if (fd < 0)
        return;
    char linha[48];
    char digitos[24];
    int d = 0;
    std::uint64_t v = n < 0 ? 0 : std::uint64_t(n);
    do {
        digitos[d++] = char('0' + v % 10);
        v /= 10;
    } while (v && d < 20);
    int t = 0;
    while (d)
        linha[t++] = digitos[--d];
    linha[t++] = ' ';
    for (const char* c = tipo; *c && t < 46; ++c)
        linha[t++] = *c;
    linha[t++] = '\n';
    [[maybe_unused]] auto r = ::write(fd, linha, std::size_t(t));
}

} // namespace

void PontoQueda(TPontoQueda ponto) {
    const std::int64_t n = ++Contador;
    Registra(n, Nomes[static_cast<int>(ponto)]);
    const std::int64_t alvo = Alvo();
    if (alvo == 0 || n != alvo)
        return;
    // A line for the test's log (async-signal-safe write, no allocation).
    const char* nome = Nomes[static_cast<int>(ponto)];
    const char prefixo[] = "VELK_PONTO_QUEDA: ";
    [[maybe_unused]] auto r1 = ::write(2, prefixo, sizeof prefixo - 1);
    std::size_t t = 0;
    while (nome[t])
        ++t;
    [[maybe_unused]] auto r2 = ::write(2, nome, t);
    [[maybe_unused]] auto r3 = ::write(2, "\n", 1);
    ::kill(::getpid(), SIGKILL);
    ::pause();
}

std::int64_t PontosQuedaContados() {
    return Contador.load();
}

void DefinePontoQueda(std::int64_t n) {
    Contador = 0;
    AlvoDefinido = n < 0 ? 0 : n;
    Registra(0, "inicio");
}

void RegistraFimPontoQueda() {
    Registra(Contador.load(), "fim");
}

} // namespace velk
