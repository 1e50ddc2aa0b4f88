// The sale screen from Enter in the entry line to the item listed, on a
// catalogue of 20,000 products, 500 scanned items in one sale.
#include "BenchBanco.h"
#include "MundoVenda.h"
#include "UMultiThreadNew.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// 20,000 products (codes 1001 to 21000, barcodes 7890000001001...) with stock.
const char* const Catalogo =
    "SET TERM ^ ;\n"
    "EXECUTE BLOCK AS DECLARE I INTEGER = 1001; BEGIN\n"
    "  WHILE (I <= 21000) DO BEGIN\n"
    "    INSERT INTO PRODUTO (COD_PRO, NOME_PRO, DESC_CUPOM, REFERENCIA_PRO, COD_LAB, COD_SEC,\n"
    "      CODIGO_SETOR_ESTOQUE, CODIGO_TIPO, COD_PRODUTO_ESTOQUE, CODIGO_BARRA_PRO,\n"
    "      CODIGO_UNIDADE_SAIDA, CODIGO_UNIDADE_ENTRADA, VALOR_PRO, PROMOCAO_PRO, "
    "PRECO_PRAZO_PRO,\n"
    "      PRECO_CUSTO, ATIVO_PRO, CONTROLA_ESTOQUE_PRO, PRODUTO_PESADO_PRO, COMPLEMENTO_PRO,\n"
    "      ST_CONT_EST, ISENTO_PIS_COFINS_PRO, TIPO_PRODUCAO, ICMS_CF_EST, ICMS_CF_FORA,\n"
    "      CST_CF_EST, CST_CF_FORA, CSOSN, CFOP_VENDAS_CF_EST, CFOP_VENDAS_CF_FORA, COD_NCM,\n"
    "      NCM_EX, CST_PIS, CST_COFINS)\n"
    "    VALUES (:I, 'PRODUTO ' || :I, 'PRODUTO ' || :I, 'R' || :I, 1, 1, 1, 1, :I,\n"
    "      '789' || LPAD(:I, 10, '0'), 1, 1, 4.99, 0, 4.99, 3, 'S', 'S', 'N', 'N', 'N', 'S',\n"
    "      '1', 22, 22, '000', '000', '102', 5102, 6102, '10063021', 0, '01', '01');\n"
    "    INSERT INTO ESTOQUE (COD_EMP, COD_PRO, ESTOQUE, CODIGO_LOCAL_ESTOQUE)\n"
    "      VALUES (1, :I, 1000, 1);\n"
    "    I = I + 1;\n"
    "  END\n"
    "END^\n"
    "SET TERM ; ^\n";

// The catalogue is loaded once, outside the loop. Each iteration then opens a new sale screen and
// feeds it barcodes through the entry field, as a scanner would, timing every Enter separately.
void TelaVenda500Itens(benchmark::State& state) {
    teste::MundoVenda mundo;
    mundo.sql(QString::fromLatin1(Catalogo));
    // The directory and the image in it are deleted when this function returns, so FundoCaixa
    // names a valid file only while the benchmark runs.
    QTemporaryDir pasta;
    QImage fundo(64, 48, QImage::Format_RGB32);
    fundo.fill(Qt::white);
    // Path and file must both be in place before the sale screen is created in the loop.
    DM->FundoCaixa = pasta.path() + QStringLiteral("/fundo.png");
    fundo.save(DM->FundoCaixa);
    VersaoBanco = QStringLiteral("1271");
    for (auto _ : state) {
        TFrmVendasCaixa w;
        w.Tag = 4;
        w.show();
        // Stopped only after show, together with the background threads below, so that their work
        // does not fall inside the timed keystrokes.
        w.Timer1.stop();
        w.RecadoGerente.stop();
        w.TROCA_MEN.stop();
        ListaMultiThread.TerminarTodos();
        std::vector<double> tempos;
        tempos.reserve(500);
        for (int i = 0; i < 500; ++i) {
            // Steps of 40 give 500 different products spread over the catalogue: i = 0 is code
            // 1001 and i = 499 is 20961, still below the last code, 21000. Padding the code to ten
            // digits reproduces the LPAD of the insert, so 1001 becomes 7890000001001.
            const QString barras = QStringLiteral("789%1").arg(1001 + i * 40, 10, 10, QChar(u'0'));
            w.ui.EdtCodBarra->setText(barras);
            QElapsedTimer relogio;
            relogio.start();
            // The key event is delivered directly to the field, so its handlers have finished when
            // keyClick returns. Work they merely post to the event loop, such as repaints, is not
            // part of the time.
            QTest::keyClick(w.ui.EdtCodBarra, Qt::Key_Return);
            tempos.push_back(relogio.nsecsElapsed() / 1e6);
        }
        // Single scans are not checked; a barcode that sold nothing is noticed only here, because
        // the order number then falls short of 500.
        if (OrdemItem != 500)
            state.SkipWithError("itens não vendidos");
        std::sort(tempos.begin(), tempos.end());
        state.counters["mediana_ms"] = tempos[tempos.size() / 2];
        state.counters["p99_ms"] = tempos[tempos.size() * 99 / 100];
        // These globals outlive the window. They are reset while w still exists, so that neither
        // its destruction nor a later screen finds a sale in progress.
        CaixaLivre = true;
        TotalVenda = {};
        CodVendaAtual = 0;
    }
}
// A single iteration already holds 500 measurements, which is what the counters are drawn from.
BENCHMARK(TelaVenda500Itens)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Only an empty or unset variable is replaced, so a caller can point the benchmark at another
    // build directory.
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    return velk::teste::RodaBenchmarksComBanco(argc, argv);
}
