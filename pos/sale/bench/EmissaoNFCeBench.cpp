// The NFC-e of stored sales: from the stored sale to the authorised nfeProc
// saved in the sale (against the fake tax authority over HTTPS), and the
// document of a stored sale built, signed and validated without sending
// (offline contingency), for sales of 10 and 100 items.
#include "BenchBanco.h"
#include "Func.h"
#include "MundoEmissao.h"
#include "UECF.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

using velk::Currency;

namespace {

std::vector<int> Produtos(int itens) {
    std::vector<int> p;
    for (int i = 0; i < itens; ++i)
        p.push_back(1 + i % 10);
    return p;
}

int Venda(teste::MundoEmissao& m, int itens) {
    return m.NovaVenda(Produtos(itens), Currency::DeInteiro(10), Currency::DeInteiro(1),
                       {{1, QStringLiteral("DINHEIRO"), Currency::DeInteiro(10 * itens)}},
                       Currency::DeInteiro(1));
}

void Percentis(benchmark::State& state, std::vector<double> tempos) {
    std::sort(tempos.begin(), tempos.end());
    state.counters["mediana_ms"] = tempos[tempos.size() / 2];
    state.counters["p99_ms"] = tempos[std::min(tempos.size() - 1, tempos.size() * 99 / 100)];
}

// Issues each sale once, timed; `erro` marks a sale that did not come out.
void Cronometra(benchmark::State& state, const std::vector<int>& codigos, const char* erro) {
    for (auto _ : state) {
        std::vector<double> tempos;
        for (const int v : codigos) {
            CodVendaAtual = v;
            QElapsedTimer relogio;
            relogio.start();
            if (!EmiteNFCe(v, false))
                state.SkipWithError(erro);
            tempos.push_back(relogio.nsecsElapsed() / 1e6);
        }
        Percentis(state, tempos);
    }
}

// Stored sale of 10 items to authorised nfeProc stored: the sales are stored
// first, then each one is issued and timed.
void EmiteAutorizada(benchmark::State& state) {
    const int vendas = static_cast<int>(state.range(0));
    teste::MundoEmissao m;
    std::vector<int> codigos;
    for (int i = 0; i < vendas; ++i)
        codigos.push_back(Venda(m, 10));
    Cronometra(state, codigos, "venda não autorizada");
}
BENCHMARK(EmiteAutorizada)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The document built, signed, validated and stored in contingency.
void DocumentoSemEnvio(benchmark::State& state) {
    const int itens = static_cast<int>(state.range(0));
    teste::MundoEmissao m;
    InternetAtiva = false;
    std::vector<int> codigos;
    // Storing the sales is the slow part (one commit per item): few of them.
    const int vendas = itens >= 100 ? 3 : 10;
    for (int i = 0; i < vendas; ++i)
        codigos.push_back(Venda(m, itens));
    Cronometra(state, codigos, "documento não gerado");
    InternetAtiva = true;
}
BENCHMARK(DocumentoSemEnvio)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    return velk::teste::RodaBenchmarksComBanco(argc, argv);
}
