// One cash-drawer call (activate, print the drawer tag, deactivate) per
// destination of the device layer: a file, a TCP listener, a pty pair and a
// raw CUPS queue of a private scheduler.
#include "CupsPrivado.h"
#include "ImpressoraPosFalsa.h"
#include "UFisPosPrinter.h"
#include "UPortas.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Activation and deactivation are part of the measured call, so the figure is for a whole drawer
// opening and not for the tag alone.
void gaveta(TFisPosPrinter& pp, const QString& porta) {
    pp.Desativar();
    pp.SetPorta(porta);
    pp.SetModelo(ppEscPosEpson);
    pp.Ativar();
    pp.Imprimir(QStringLiteral("</abre_gaveta>"), false, true, true, 1);
    pp.Desativar();
}

void roda(benchmark::State& state, const QString& porta) {
    // One printer object serves all passes, and building it is not timed.
    TFisPosPrinter pp;
    for (auto _ : state)
        gaveta(pp, porta);
}

void Arquivo(benchmark::State& state) {
    // Lives until roda returns, then takes the written file with it.
    QTemporaryDir dir;
    roda(state, dir.path() + "/gaveta.prn");
}

void Tcp(benchmark::State& state) {
    velk::teste::ImpressoraPosFalsa fake(velk::teste::ImpressoraPosFalsa::Meio::Tcp);
    roda(state, fake.porta());
}

void Pty(benchmark::State& state) {
    velk::teste::ImpressoraPosFalsa fake(velk::teste::ImpressoraPosFalsa::Meio::Pty);
    roda(state, fake.porta());
}

void CupsRaw(benchmark::State& state) {
    velk::teste::CupsPrivado cups;
    const QString impressora = QStringLiteral("Gaveta Bench");
    // The name has a blank on purpose of the mapping: the queue is created under what NomeFilaCups
    // returns, while the port below carries the plain name.
    if (!cups.ativo() || !cups.criaFila(velk::NomeFilaCups(impressora))) {
        // SkipWithError only marks the run as failed; the return is what keeps roda from starting
        // without a queue.
        state.SkipWithError("cupsd privado não iniciou");
        return;
    }
    roda(state, "RAW:" + impressora);
}

} // namespace

// Each repetition calls the function anew, with its own directory, fake printer or scheduler.
BENCHMARK(Arquivo)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(Tcp)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pty)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(CupsRaw)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
