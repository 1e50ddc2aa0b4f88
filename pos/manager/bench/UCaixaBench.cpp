// The withdrawal window's cash summary and the sales totals by payment form
// on a terminal with 3,000 sales on the day and a year of history before it.
#include "BenchBanco.h"
#include "MundoVenda.h"
#include "UConsVendasCaixa.h"
#include "UDM.h"
#include "UEntradaValores.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

std::unique_ptr<teste::MundoVenda> Mundo;

// Sales of MARIA on terminal 1, each paid in cash with change and by card:
// 3,000 on 14/03/2025 and 300 a day on the 365 days before.
void Prepara() {
    if (Mundo)
        return;
    Mundo = std::make_unique<teste::MundoVenda>();
    Mundo->sql(QStringLiteral(
        "SET TERM ^ ;\n"
        "EXECUTE BLOCK AS\n"
        "DECLARE D INTEGER = 0; DECLARE N INTEGER; DECLARE C INTEGER = 100000;\n"
        "DECLARE M TIMESTAMP;\n"
        "BEGIN\n"
        "  WHILE (D <= 365) DO BEGIN\n"
        "    N = IIF(D = 0, 3000, 300);\n"
        "    WHILE (N > 0) DO BEGIN\n"
        "      C = C + 1;\n"
        "      M = DATEADD(MOD(N, 720) MINUTE TO DATEADD(-D DAY TO TIMESTAMP '2025-03-14 "
        "08:00:00'));\n"
        "      INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, COD_EMP, COD_CAI, COD_CLI, "
        "COD_USU, COD_VEND, TOTAL_VEN, DESCONTO_VEN, CANCELADA_VEN, NFCE_DATA_AUT) VALUES (:C, "
        "CAST(:M AS DATE), :M, 1, 1, 1, 2, 1, 30, 0, 0, DATEADD(5 SECOND TO :M));\n"
        "      INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (:C, 1, "
        "20);\n"
        "      INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (:C, 2, "
        "5);\n"
        "      INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (:C, 4, "
        "15);\n"
        "      N = N - 1;\n"
        "    END\n"
        "    D = D + 1;\n"
        "  END\n"
        "END^\n"
        "SET TERM ; ^\n"));
}

void ConsultaCaixaDoDia(benchmark::State& state) {
    Prepara();
    for (auto _ : state) {
        const TResumoCaixa r = ResumoCaixa(DM->IBDatabase.Banco(), QDate(2025, 3, 14), 2, 1, 1);
        benchmark::DoNotOptimize(r.Total);
    }
}
BENCHMARK(ConsultaCaixaDoDia)->Unit(benchmark::kMillisecond)->MinTime(2);

void TotaisVendasDoDia(benchmark::State& state) {
    Prepara();
    const QDateTime dia(QDate(2025, 3, 14), QTime(0, 0));
    for (auto _ : state) {
        const TTotaisVendas r = TotaisVendasCaixa(DM->IBDatabase.Banco(), dia, dia, true, 1, 1);
        benchmark::DoNotOptimize(r.Total);
    }
}
BENCHMARK(TotaisVendasDoDia)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    return velk::teste::RodaBenchmarksComBanco(argc, argv, [] { Mundo.reset(); });
}
