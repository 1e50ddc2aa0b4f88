// One refresh round of the tables map with 300 tables (half of them with an
// open tab): the reads on the refresh thread's own connection and the hand-over
// of every item to the user-interface thread, as the map does twice a second.
#include "BenchBanco.h"
#include "MundoVenda.h"
#include "UAtualizaMesas.h"
#include "UBanco.h"
#include "UDM.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

std::unique_ptr<teste::MundoVenda> mundo;

void RodadaMapa(benchmark::State& state) {
    if (!mundo) {
        mundo = std::make_unique<teste::MundoVenda>();
        mundo->sql(QStringLiteral(
            "DELETE FROM MESAS_ADICIONAIS;\n"
            "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 300) DO "
            "BEGIN INSERT INTO MESAS_ADICIONAIS (COD, COD_EMP, DESCRICAO) VALUES (:I, 1, "
            "LPAD(:I, 6, '0')); IF (MOD(:I, 2) = 0) THEN INSERT INTO CONTA_CLIENTE (CODIGO, "
            "CONTA, COD_EMP, STATUS) VALUES (50000 + :I, :I, 1, 0); I = I + 1; END END^\n"
            "SET TERM ; ^\n"));
    }
    QListWidget mapa;
    std::atomic<int> pedidas{0}, feitas{0};
    std::atomic<bool> fim{false};
    const QString banco = mundo->banco().terminal().caminho();
    std::unique_ptr<QThread> th(QThread::create([&] {
        TConexaoFirebird c(QStringLiteral("BenchMapa"));
        c.Server = QStringLiteral("127.0.0.1");
        c.Database = banco;
        c.Connect();
        int f = 0;
        while (!fim) {
            if (pedidas > f) {
                TAtualizaMesas::AtualizaMapa(c, &mapa, [] { return false; });
                feitas = ++f;
            } else {
                QThread::usleep(50);
            }
        }
        c.Disconnect();
    }));
    th->start();
    const auto rodada = [&] {
        ++pedidas;
        while (feitas < pedidas)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    rodada(); // the first round creates the items; the others reuse them
    for (auto _ : state)
        rodada();
    state.counters["mesas"] = mapa.count();
    fim = true;
    th->wait();
}
BENCHMARK(RodadaMapa)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    return velk::teste::RodaBenchmarksComBanco(argc, argv, [] { mundo.reset(); });
}
