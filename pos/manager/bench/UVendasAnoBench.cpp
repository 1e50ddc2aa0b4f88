// The manager's month list by authorisation time and its total, and the
// cash reports of a day, on a shop's year of sales (100,000 sales,
// 1,000,000 items). Each repetition is one call, as the window makes it.
#include "BaseVendasBench.h"
#include "BenchBanco.h"
#include "UConsVendasCaixa.h"
#include "UDM.h"
#include "UEntradaValores.h"
#include "UGerenciadorDados.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The order of the members matters: base is built before dm, which connects to its database file,
// and is destroyed after dm, so the file's owner outlives the connection.
struct TMundo {
    velk::teste::BaseVendasBench base;
    TDM dm;
    QDate dia; // the last day of sales
    TMundo() {
        dm.IBDatabase.Server = QStringLiteral("127.0.0.1");
        dm.IBDatabase.Database = base.terminal().caminho();
        dm.IBDatabase.Connect();
        CodEmpresa = 1;
        CodCaixa = 1;
        // Taken from the data and not from the clock, so the reports meet a day with sales
        // whenever the benchmark is run.
        dia = base.valor(QStringLiteral("SELECT MAX(DATA_VEN) FROM VENDAS")).toDate();
    }
};

std::unique_ptr<TMundo> Mundo;

// Built on the first call and reused by later benchmarks and repetitions. The callers ask for it
// before their timed loop, so building it is not measured.
TMundo& Prepara() {
    if (!Mundo)
        Mundo = std::make_unique<TMundo>();
    return *Mundo;
}

TConsultaNFce MesPorAutorizacao(const QDate& dia) {
    TConsultaNFce c;
    c.DataIni = QDate(dia.year(), dia.month(), 1);
    // One month on and one day back gives the last day for any month length: 01/02/2025 becomes
    // 01/03/2025 and then 28/02/2025.
    c.DataFin = c.DataIni.addMonths(1).addDays(-1);
    c.PorAutorizacao = true;
    c.CodEmpresa = 1;
    c.Serie = 1;
    c.Hoje = dia;
    return c;
}

void ListaMesPorAutorizacao(benchmark::State& state) {
    TMundo& m = Prepara();
    // The whole previous month: a full month of a shop's receipts.
    const TConsultaNFce c = MesPorAutorizacao(m.dia.addMonths(-1));
    // Kept outside the loop so that the number of rows can be reported next to the time.
    qsizetype linhas = 0;
    for (auto _ : state)
        linhas = ListaNFce(m.dm.IBDatabase.Banco(), c).size();
    state.counters["linhas"] = double(linhas);
}

void TotalMes(benchmark::State& state) {
    TMundo& m = Prepara();
    // addMonths clamps the day, so 31/03 gives 28/02 or 29/02 and still falls in the previous
    // month.
    const TConsultaNFce c = MesPorAutorizacao(m.dia.addMonths(-1));
    for (auto _ : state)
        benchmark::DoNotOptimize(TotalAutorizadas(m.dm.IBDatabase.Banco(), c));
}

void TotaisCaixaDia(benchmark::State& state) {
    TMundo& m = Prepara();
    // The same day is passed as start and end, which asks for the totals of that single day.
    const QDateTime d(m.dia, QTime(0, 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TotaisVendasCaixa(m.dm.IBDatabase.Banco(), d, d, true, 1, 1).Total);
}

void ResumoCaixaDia(benchmark::State& state) {
    TMundo& m = Prepara();
    for (auto _ : state)
        benchmark::DoNotOptimize(ResumoCaixa(m.dm.IBDatabase.Banco(), m.dia, 2, 1, 1).Total);
}

} // namespace

// One iteration per repetition makes each sample the time of a single call. The p99 is then taken
// over 40 such calls; with more iterations it would be taken over averages, which hide slow calls.
#define VELK_REPETICOES(f)                                                                         \
    BENCHMARK(f)                                                                                   \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(1)                                                                            \
        ->Repetitions(40)                                                                          \
        ->ComputeStatistics("p99", velk::teste::Percentil99)                                       \
        ->ReportAggregatesOnly(true)
VELK_REPETICOES(ListaMesPorAutorizacao);
VELK_REPETICOES(TotalMes);
VELK_REPETICOES(TotaisCaixaDia);
VELK_REPETICOES(ResumoCaixaDia);

int main(int argc, char** argv) {
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    // The callback destroys the shared world on request, so its release need not wait for the
    // static objects at program exit.
    return velk::teste::RodaBenchmarksComBanco(argc, argv, [] { Mundo.reset(); });
}
