// Writing items of one sale, and spreading the sale discount over a sale of
// 100 items and storing it, on a copy of the upgraded demo terminal.
#include "BenchBanco.h"
#include "MundoVenda.h"
#include "UBanco.h"
#include "UDM.h"
#include "UECF.h"
#include "URateioDesconto.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

using velk::Currency;

namespace {

// The result of DeTextoXml is dereferenced unchecked, so the text must be a literal number that
// parses.
Currency M(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

// Per-item time of VendeItem over 500 items of one sale: median and 99th
// percentile as counters (milliseconds).
void VendeItem500(benchmark::State& state) {
    teste::MundoVenda mundo;
    // Product codes are cycled as 1 + ordem % produtos, which needs a table that is not empty and
    // codes running from 1 to produtos without gaps. With 30 products, item 29 takes code 30 and
    // item 30 starts again at 1.
    const int produtos = mundo.valor(QStringLiteral("SELECT COUNT(*) FROM PRODUTO")).toInt();
    for (auto _ : state) {
        // All 500 items go into this one sale, so any cost that grows with the length of a sale
        // shows up in the 99th percentile.
        const int cod = AbreCupom(0, 0, 0, 1, 2, 1, 0);
        std::vector<double> tempos;
        tempos.reserve(500);
        for (int ordem = 1; ordem <= 500; ++ordem) {
            QElapsedTimer relogio;
            relogio.start();
            const bool ok = VendeItem(cod, 1 + ordem % produtos, ordem, 2, 0, 0, M("1.5"),
                                      M("3.99"), M("10"), "%", false);
            tempos.push_back(relogio.nsecsElapsed() / 1e6);
            // SkipWithError marks the run as failed but does not leave the loop; the remaining
            // items are still written and timed.
            if (!ok)
                state.SkipWithError("item não gravado");
        }
        // Both counters index the sorted times: with 500 of them the median is element 250 and the
        // 99th percentile element 495.
        std::sort(tempos.begin(), tempos.end());
        state.counters["mediana_ms"] = tempos[tempos.size() / 2];
        state.counters["p99_ms"] = tempos[tempos.size() * 99 / 100];
    }
}
// One iteration is a whole sale, so the time the library prints covers all 500 items, and the
// per-item figures are in the counters.
BENCHMARK(VendeItem500)->Iterations(1)->Unit(benchmark::kMillisecond);

// Computing and storing the apportionment of a sale of 100 items, as the
// issue does on every send: per-round median and 99th percentile as counters
// (milliseconds).
void RateioCemItens(benchmark::State& state) {
    teste::MundoVenda mundo;
    const int produtos = mundo.valor(QStringLiteral("SELECT COUNT(*) FROM PRODUTO")).toInt();
    const int cod = AbreCupom(0, 0, 0, 1, 2, 1, 0);
    // Kept in the order of the sale, because the storing loop pairs result k with item k of this
    // list.
    std::vector<TItemRateio> itens;
    Currency total;
    for (int ordem = 1; ordem <= 100; ++ordem) {
        const Currency q = M("2"), v = M("4.35"), d = ordem % 3 ? M("0") : M("0.50");
        VendeItem(cod, 1 + ordem % produtos, ordem, 2, 0, 0, q, v, d, "$", false);
        itens.push_back({1 + ordem % produtos, ordem, q, v, d});
        // Each item adds 2 x 4.35 = 8.70 and every third one loses 0.50. With 33 such items the
        // total is 870.00 - 16.50 = 853.50, net of item discounts but before the discount to be
        // spread.
        total += CentavosDoProduto(q, v, false) - d;
    }
    const Currency D = M("12.34");
    const int rodadas = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<double> tempos;
        tempos.reserve(rodadas);
        for (int i = 0; i < rodadas; ++i) {
            QElapsedTimer relogio;
            relogio.start();
            const auto r = CalculaRateio(D, total + D, itens, false, true);
            QSqlDatabase db = DM->IBDatabase.Banco();
            // Every round has its own transaction, opened before the rows are written and
            // committed inside the timed stretch, so the cost of the commit counts.
            auto t = ecf::NovaTransacao(db);
            TGravaRateio grava(db);
            for (size_t k = 0; k < r.size(); ++k)
                grava.Grava(cod, itens[k].ORDEM, r[k].Numero, itens[k].COD_PRO,
                            r[k].RATEIO_PERCDESC, r[k].RATEIO_VALORDESC, r[k].VALOR_LIQUIDO);
            t->Commit();
            tempos.push_back(relogio.nsecsElapsed() / 1e6);
        }
        // With the 30 rounds asked for below, 30 * 99 / 100 is 29, the last element, so the 99th
        // percentile is simply the slowest round.
        std::sort(tempos.begin(), tempos.end());
        state.counters["mediana_ms"] = tempos[tempos.size() / 2];
        state.counters["p99_ms"] = tempos[tempos.size() * 99 / 100];
    }
}
BENCHMARK(RateioCemItens)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);

// The computation alone.
void RateioCemItensSoCalculo(benchmark::State& state) {
    std::vector<TItemRateio> itens;
    for (int ordem = 1; ordem <= 100; ++ordem)
        itens.push_back({ordem, ordem, M("2"), M("4.35"), ordem % 3 ? M("0") : M("0.50")});
    // DoNotOptimize keeps the otherwise unused result alive, so the compiler cannot drop the call
    // being measured.
    for (auto _ : state)
        benchmark::DoNotOptimize(CalculaRateio(M("12.34"), M("860.34"), itens, false, true));
}
BENCHMARK(RateioCemItensSoCalculo)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // A directory already given in the environment wins; VELK_BENCH_BUILD is only the fallback.
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    return velk::teste::RodaBenchmarksComBanco(argc, argv);
}
