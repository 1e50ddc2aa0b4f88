// A back-office DAV of 100 items turned into an NFC-e without the operator:
// the import into the quote tables (with the refresh of each product from
// the back office) and the automatic sale and closing against the fake tax
// authority, each timed on its own, for several documents in a row.
#include "BenchBanco.h"
#include "MundoCaixa.h"
#include "UConsOrcamentoVelk.h"
#include "UDM.h"
#include "UFechaVenda.h"
#include "UModal.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "UVendasCaixaDocumentos.h"

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 100 lines of the demo's first 20 products, 1 unit of 2.00 each.
void CriaDav(teste::MundoCaixa& m, int numero) {
    QString sql;
    for (int i = 0; i < 100; ++i)
        sql += QStringLiteral("INSERT INTO MOVPROD (CODLANC, NUMERO, CODP, DESCRICAO, QTDEMOV, "
                              "VALORUNIT, VAL_DESC, VALORTOTAL) VALUES (%1, %2, %3, 'ITEM', 1, 2, "
                              "0, 2);\n")
                   .arg(numero * 1000 + i)
                   .arg(numero)
                   .arg(1 + i % 20);
    sql += QStringLiteral("INSERT INTO MOV (NUMERO, CODC, NOMECLI, DATAMOV, DATAFECHAMENTO, "
                          "CODFUNC, COD_CAIXA, STATUS, CONDPGTP, FORMAPGTO, ACRECDESCONT, "
                          "DESCONTO, VALORVENDA, SELECAO) VALUES (%1, 1, 'CONSUMIDOR', "
                          "CURRENT_DATE, CURRENT_DATE, 2, 1, 'FECHADO', 'VENDA', 'A VISTA', 'D', "
                          "0, 200, 0);\nINSERT INTO FORPGTO (NREG, DAV, ID_CONDPGTO, VALOR) "
                          "VALUES (%1, %1, 1, 200);\n")
               .arg(numero);
    m.fechamento().sqlRetaguarda(sql);
}

struct Caixa {
    teste::MundoCaixa mundo;
    Caixa() {
        RegistraDocumentosVenda();
        mundo.AbreTela();
        frmTroco = nullptr;
        VendeEstoqueNegativo = true;
        // The closing window closes by itself; any other window is refused.
        velk::DefineTratadorModal([](QDialog& d) {
            if (d.windowTitle() == u"Fechamento da Venda")
                QTest::qWaitFor([&d] { return !d.isVisible(); }, 120000);
            else
                d.reject();
        });
    }
    ~Caixa() { velk::DefineTratadorModal({}); }
};

std::unique_ptr<Caixa> caixa;

void DavCemItens(benchmark::State& state) {
    if (!caixa)
        caixa = std::make_unique<Caixa>();
    const int documentos = static_cast<int>(state.range(0));
    static int numero = 700;
    for (auto _ : state) {
        std::vector<double> importa, vende;
        for (int i = 0; i < documentos; ++i) {
            const int n = ++numero;
            CriaDav(caixa->mundo, n);
            TFrmConsOrcamentoVelk janela(FrmVendasCaixa);
            janela.show();
            janela.ui.ComboCons->setCurrentIndex(0);
            janela.ComboConsChange();
            janela.ui.EdtCons->setText(QString::number(n));
            janela.BtnOkClick();
            QElapsedTimer relogio;
            relogio.start();
            janela.ImportaDAV(QString::number(n));
            importa.push_back(relogio.nsecsElapsed() / 1e6);
            relogio.restart();
            if (!FrmVendasCaixa->GeraNFCE_Orcamento(n, true) || CodVendaAtual != 0)
                state.SkipWithError("DAV não vendida");
            vende.push_back(relogio.nsecsElapsed() / 1e6);
        }
        state.counters["importacao_mediana_ms"] = Mediana(importa);
        state.counters["venda_e_fechamento_mediana_ms"] = Mediana(vende);
    }
}
BENCHMARK(DavCemItens)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    return velk::teste::RodaBenchmarksComBanco(argc, argv, [] { caixa.reset(); });
}
