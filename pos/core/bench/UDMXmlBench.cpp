// Time of storing the authorised XML of a 100-item receipt in its sale, which
// the closing of a sale runs before the cashier can go on.
#include "BancosVelk.h"
#include "BenchPartida.h"
#include "NfceTeste.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "URestruturaBanco.h"
#include "VelkTeste.h"

#include <benchmark/benchmark.h>

using namespace velk::teste;

namespace {

void GravaXMLBancoCemItens(benchmark::State& state) {
    TerminalBench banco;
    if (!banco.atualizado) {
        state.SkipWithError("banco não atualizado");
        return;
    }
    banco.terminal.executaSql(QStringLiteral("INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, "
                                             "DATA_VEN) VALUES (1, 1, 1, CURRENT_DATE);\n"));
    const QByteArray xml = NfceComItens(100);
    TDMVELK dmvelk;
    TDM dm;
    dm.IBDatabase.Database = banco.terminal.caminho();
    dm.IBDatabase.Connect();
    for (auto _ : state)
        dm.GravaXMLBanco(1, xml);
    state.counters["bytes"] = static_cast<double>(xml.size());
    dm.IBDatabase.Disconnect();
}
BENCHMARK(GravaXMLBancoCemItens)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
