// Time of the sales-table repairs that every start runs, on a terminal
// database as the upgrade leaves it holding 100,000 clean (authorised,
// complete) sales: what the checks cost when there is nothing to repair.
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

constexpr int Vendas = 100000;

void DezReparos(benchmark::State& state) {
    TerminalBench banco;
    if (!banco.atualizado) {
        state.SkipWithError("banco não atualizado");
        return;
    }
    BancoTerminalTeste& terminal = banco.terminal;
    // Authorised receipts with every field the repairs look at filled in,
    // each with one item and one payment.
    terminal.executaSql(
        QStringLiteral("SET TERM ^ ;\n"
                       "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
                       "  WHILE (I <= %1) DO BEGIN\n"
                       "    INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, DATA_VEN, NFCE_NUM, "
                       "NFCE_SERIE, CHAVE_NFCE, NFCE_PROTOCOLO, TOTAL_VEN, NFCE_STATUS, "
                       "NFCE_CSTAT, NFCE_RETORNO, R04_NOME_CLIENTE, OFFLINE, NFCE_CANCELADA, "
                       "CANCELADA_VEN) VALUES (:I, 1, 1, DATEADD(-MOD(:I, 400) DAY TO "
                       "CURRENT_DATE), :I, 1, '312605112223330001816500100' || LPAD(:I, 17, "
                       "'0'), '13126' || LPAD(:I, 10, '0'), 10, 'Autorizada', 100, 'Autorizado "
                       "o uso da NF-e', 'VENDA AO CONSUMIDOR', 0, 'N', 0);\n"
                       "    INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, QUANT, VALOR) "
                       "VALUES (:I, 1, 1, 1, 10);\n"
                       "    INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) "
                       "VALUES (:I, 1, 10);\n"
                       "    I = I + 1;\n"
                       "  END\n"
                       "END^\n"
                       "SET TERM ; ^\n")
            .arg(Vendas));
    CodEmpresa = 1;
    CodCaixa = 1;
    TDMVELK dmvelk;
    TDM dm;
    dm.IBDatabase.Database = terminal.caminho();
    dm.IBDatabase.Connect();
    for (auto _ : state) {
        dm.ReparaNFCeEmitidas();
        dm.ReparaVendas();
    }
    state.counters["vendas"] = Vendas;
    dm.IBDatabase.Disconnect();
}
BENCHMARK(DezReparos)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
