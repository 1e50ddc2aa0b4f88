// The program's start on a shop's year of sales (100,000 sales, 1,000,000
// items), as the program runs it: main window, data modules, the terminal's
// database, the start-up checks with their pauses and the back-office link
// (users imported automatically), up to the login window; then MARIA's login
// up to the main window on the screen (argument 1; argument 0: the demo shop
// without sales). Each repetition is one start; the
// database server's cache is warm after the first, as on a shop's server.
#include "BaseVendasBench.h"
#include "BenchBanco.h"
#include "Func.h"
#include "TerminalTeste.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UModal.h"
#include "UPadraoNFCe.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The shop of the run: the year of sales (argument 1) or the demo shop
// without sales (argument 0), for the part of the start that does not
// depend on the sales.
std::unique_ptr<velk::teste::TerminalDemonstracao> Base;
int BaseAtual = -1;

void Prepara(int comVendas) {
    if (Base && BaseAtual == comVendas)
        return;
    Base.reset();
    if (comVendas)
        Base = std::make_unique<velk::teste::BaseVendasBench>();
    else
        Base = std::make_unique<velk::teste::TerminalDemonstracao>();
    BaseAtual = comVendas;
    // The shop takes its users from the back office at every start.
    Base->sql(QStringLiteral("UPDATE PARAMETROS SET IMPORTA_USER_AUTO = 'S';"));
    DefineEnderecoVerificaInternet(QStringLiteral("https://127.0.0.1:1/"));
}

struct TTempos {
    double AteLogin = 0; // seconds from the start to the login window
    double AteMenu = 0;  // seconds from the login window to the main window
};

// One start of the program up to the main window, then its end.
TTempos UmaPartida() {
    TTempos t;
    QElapsedTimer relogio;
    relogio.start();
    new TFrmPadraoNFCe;
    DMVELK = new TDMVELK;
    DM = new TDM;
    velk::DefineTratadorModal([&](QDialog& janela) {
        if (janela.objectName() == QStringLiteral("TFrmSenha")) {
            t.AteLogin = relogio.nsecsElapsed() / 1e9;
            relogio.restart();
            teste::Entra(QStringLiteral("maria"), QStringLiteral("maria1"))(janela);
            return;
        }
        teste::ImprimeJanela(janela);
    });
    DM->DataModuleCreate();
    FrmPadraoNFCe->show();
    QApplication::processEvents();
    t.AteMenu = relogio.nsecsElapsed() / 1e9;
    velk::DefineTratadorModal({});
    delete DM;
    delete DMVELK;
    delete FrmPadraoNFCe;
    QApplication::processEvents();
    return t;
}

void PartidaAteLogin(benchmark::State& state) {
    Prepara(int(state.range(0)));
    for (auto _ : state)
        state.SetIterationTime(UmaPartida().AteLogin);
}
BENCHMARK(PartidaAteLogin)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("p99", velk::teste::Percentil99)
    ->ReportAggregatesOnly(true);

void LoginAteMenu(benchmark::State& state) {
    Prepara(int(state.range(0)));
    for (auto _ : state)
        state.SetIterationTime(UmaPartida().AteMenu);
}
BENCHMARK(LoginAteMenu)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("p99", velk::teste::Percentil99)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    return velk::teste::RodaBenchmarksComBanco(argc, argv, [] { Base.reset(); });
}
