// Time of the whole upgrade chain on a delivered (empty) terminal database,
// and of loading a whole published tax-estimate table (11,832 rows) into NCM.
#include "BancosVelk.h"
#include "BenchPartida.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "URestruturaBanco.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

using namespace velk::teste;

namespace {

// Each iteration builds a fresh pair of databases with the clock paused, because a chain that has
// already run would leave nothing to upgrade. Only the two Avancar calls are timed.
void CadeiaCompleta(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto terminal = std::make_unique<BancoTerminalTeste>();
        OpcoesRetaguarda opcoes;
        opcoes.colunasNFCe = false;
        auto retaguarda = std::make_unique<BancoRetaguardaTeste>(opcoes);
        Configura(terminal->caminho(), retaguarda->endereco());
        {
            TDM dm;
            TDMVELK dmvelk;
            TConexaoFirebird janela(QStringLiteral("janela"));
            for (TConexaoFirebird* c : {&dm.IBDatabase, &janela}) {
                c->Database = terminal->caminho();
                c->Connect();
            }
            AtualizaBanco = QStringLiteral("S");
            TRestruturaBanco cadeia(janela, 1001);
            state.ResumeTiming();
            cadeia.Avancar();
            cadeia.Avancar();
            state.PauseTiming();
            // A chain that stopped midway is reported as an error, so a partial run never passes
            // for a fast one.
            if (cadeia.EtapaInterrompida != 0)
                state.SkipWithError("a cadeia parou");
            state.counters["passos"] = cadeia.TotalPassos;
            // The connections go first: this one by hand, those of dm and dmvelk at the end of the
            // block, and only then are the databases released below.
            janela.Disconnect();
        }
        retaguarda.reset();
        terminal.reset();
        // The clock must be running again when the body ends, since the next iteration begins by
        // pausing it.
        state.ResumeTiming();
    }
}
BENCHMARK(CadeiaCompleta)->Unit(benchmark::kMillisecond)->Iterations(3);

void ImportaTabelaCompleta(benchmark::State& state) {
    BancoTerminalTeste terminal;
    Configura(terminal.caminho(), QString());
    QDir().mkpath(velk::PastaPrograma() + QStringLiteral("IBPT"));
    // QFile::copy does not overwrite, so a table already at the destination would stay in use.
    QFile::copy(QStringLiteral(VELK_BENCH_DADOS "/impostos-aproximados-completa.csv"),
                velk::PastaPrograma() + QStringLiteral("IBPT/TabelaIBPTaxSP.csv"));
    TConexaoFirebird janela(QStringLiteral("janela"));
    janela.Database = terminal.caminho();
    janela.Connect();
    TRestruturaBanco cadeia(janela, 1271);
    cadeia.ExecutandoComandos = 1;
    for (auto _ : state) {
        state.PauseTiming();
        // Empties the table off the clock, so each of the three iterations loads into an empty
        // NCM.
        terminal.executaSql(QStringLiteral("DELETE FROM NCM;"));
        state.ResumeTiming();
        cadeia.GravarIBPT(QStringLiteral("TabelaIBPTaxSP.csv"), QStringLiteral("SP"));
    }
    janela.Disconnect();
}
BENCHMARK(ImportaTabelaCompleta)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
