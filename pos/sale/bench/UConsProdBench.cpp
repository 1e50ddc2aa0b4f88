// Product search by name on 20,000 products, from Enter in the search field
// to the filled grid: the terminal's search and the back office's, matching at
// the start of the name and anywhere in it (PROD_QPS). Copies of the upgraded
// demo terminal and back office, each with 20,000 extra products.
#include "BenchBanco.h"
#include "MundoFechamento.h"
#include "UConsProd.h"
#include "UConsProdVelk.h"
#include "UDM.h"

#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Names "PRODUTO 00001 MARCA 1" ... "PRODUTO 20000 MARCA 0".
const QString Nome = QStringLiteral("'PRODUTO ' || LPAD(:I, 5, '0') || ' MARCA ' || MOD(:I, 50)");

QString Bloco(const QString& corpo) {
    return QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= "
                          "20000) DO BEGIN %1 I = I + 1; END END^\nSET TERM ; ^\n")
        .arg(corpo);
}

// Built at the first benchmark, released before the application ends.
std::unique_ptr<teste::MundoFechamento> mundo;

teste::MundoFechamento& Mundo() {
    if (!mundo) {
        auto w = std::make_unique<teste::MundoFechamento>();
        w->sql(Bloco(QStringLiteral(
                         "INSERT INTO PRODUTO (COD_PRO, NOME_PRO, CODIGO_BARRA_PRO, VALOR_PRO, "
                         "ATIVO_PRO, REFERENCIA_PRO) VALUES (100000 + :I, %1, 7800000000000 + :I, "
                         "9.99, 'S', 'R' || :I); INSERT INTO ESTOQUE (COD_EMP, COD_PRO, ESTOQUE) "
                         "VALUES (1, 100000 + :I, MOD(:I, 7));")
                         .arg(Nome)));
        w->sqlRetaguarda(
            Bloco(QStringLiteral("INSERT INTO PRODUTO (CODIGO, DESCRICAO, CODIGOBARRA, PVENDA, "
                                 "ESTMEDIO, REFERENCIA) VALUES (100000 + :I, %1, 7800000000000 + "
                                 ":I, 9.99, MOD(:I, 7), 'R' || :I);")
                      .arg(Nome)));
        mundo = std::move(w);
    }
    return *mundo;
}

template <typename Janela> void BuscaNome(benchmark::State& state) {
    Mundo();
    const bool qualquerParte = state.range(0) != 0;
    ProdQPS = qualquerParte;
    SomenteComEstoque = false;
    Janela j;
    j.show();
    j.DefineModo(TFrmConsProdBase::mNome);
    // At the start: 100 names; anywhere: 400 names.
    const QString texto = qualquerParte ? QStringLiteral("MARCA 7") : QStringLiteral("PRODUTO 123");
    for (auto _ : state) {
        j.ui.EdtConsulta->setText(texto);
        QTest::keyClick(j.ui.EdtConsulta, Qt::Key_Return);
        benchmark::DoNotOptimize(j.ui.DBGrid->model()->rowCount());
    }
    state.counters["linhas"] = double(j.Linhas().size());
    ProdQPS = false;
}

void NomeLocal(benchmark::State& state) {
    BuscaNome<TFrmConsProd>(state);
}
void NomeRetaguarda(benchmark::State& state) {
    BuscaNome<TFrmConsProdVelk>(state);
}
BENCHMARK(NomeLocal)
    ->ArgName("qps")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(NomeRetaguarda)
    ->ArgName("qps")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    return velk::teste::RodaBenchmarksComBanco(argc, argv, [] { mundo.reset(); });
}
