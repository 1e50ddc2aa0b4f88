// Time from the weighing dialog's show to its weight, with a fake Toledo that
// answers at once: the cashier waits for it at every weighed item.
#include "BalancaFalsa.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UFBalanca.h"
#include "UModal.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// The counters run from just before ExecModal to the weight, while the library's own time also
// includes building and destroying the dialog.
void DoShowAoPeso(benchmark::State& state) {
    velk::teste::BalancaFalsa balanca;
    if (!balanca.ativa()) {
        state.SkipWithError("socat");
        return;
    }
    // The reply is written as two adjacent literals because a hex escape takes in every hex digit
    // after it; joined, \x02 would swallow the digits of the weight.
    balanca.responde(QByteArray("\x05"), {QByteArray("\x02"
                                                     "001250\x03")});
    QFile ini(velk::PastaPrograma() + "CONF.INI");
    if (!ini.open(QIODevice::WriteOnly)) {
        state.SkipWithError("CONF.INI");
        return;
    }
    // The COM3 entry points at the fake's port and has to agree with PortaBalanca = 3 below.
    // Closing the file flushes it before the first dialog is built.
    ini.write("[Portas]\r\nCOM3=" + balanca.porta().toLatin1() + "\r\n");
    ini.close();
    IndiceBalanca = 2;
    PortaBalanca = 3;
    BaudBalanca = 9600;
    std::vector<double> tempos;
    // The dialog is shown; the handler waits for the weight and closes it.
    QElapsedTimer relogio;
    // The handler holds references to relogio and tempos, locals of this function, so it must be
    // removed again before they go out of scope.
    velk::DefineTratadorModal([&](QDialog& janela) {
        auto& dlg = static_cast<TfrmBalanca&>(janela);
        // The visibility test ends the wait if the dialog closes without a weight; the quantity
        // check after ExecModal then reports the run.
        while (dlg.Quant.Escalado() <= 0 && dlg.isVisible())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        tempos.push_back(relogio.nsecsElapsed() / 1e6);
        dlg.reject();
    });
    for (auto _ : state) {
        TfrmBalanca dlg;
        relogio.start();
        velk::ExecModal(dlg);
        // The digits 001250 stand for 1.250, and Currency counts in ten-thousandths, hence 12500.
        if (dlg.Quant != velk::Currency::DeEscalado(12500))
            state.SkipWithError("peso errado");
    }
    velk::DefineTratadorModal({});
    std::sort(tempos.begin(), tempos.end());
    // Without any recorded time the indexing below would read past the end of an empty vector.
    if (!tempos.empty()) {
        state.counters["mediana_ms"] = tempos[tempos.size() / 2];
        state.counters["p99_ms"] = tempos[std::min(tempos.size() - 1, tempos.size() * 99 / 100)];
    }
}
BENCHMARK(DoShowAoPeso)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is being constructed, so this has to be set
    // earlier.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    velk::teste::RaizTemporaria raiz;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
