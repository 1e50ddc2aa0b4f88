// Posting a sale of 100 items to the back office (stock, movements, marks
// and the sale export), as the closing window runs it after each sale, on
// copies of the upgraded demo terminal and back office.
#include "BenchBanco.h"
#include "MundoFechamento.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UFechaVendaEstoque.h"

#include <benchmark/benchmark.h>

namespace {

void PostagemCemItens(benchmark::State& state) {
    teste::MundoFechamento w;
    int cod = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        ++cod;
        QString itens;
        for (int ordem = 1; ordem <= 100; ++ordem)
            itens +=
                teste::MundoFechamento::Item(cod, 1 + ordem % 30, ordem, QStringLiteral("1.5"));
        w.sql(teste::MundoFechamento::Venda(cod, cod, itens));
        state.ResumeTiming();
        AtualizaEstoqueVenda(DM->IBDataVendaNFCe, DMVELK->IBDataVELKVenda, cod, true);
    }
}
BENCHMARK(PostagemCemItens)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    return velk::teste::RodaBenchmarksComBanco(argc, argv);
}
