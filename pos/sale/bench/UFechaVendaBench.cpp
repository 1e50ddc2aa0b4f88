// OK in the closing window to the sale screen idle again, for a sale of 10
// items paid in cash with change, against the fake tax authority over HTTPS
// and the demo back office on the test server. The whole sequence is timed
// as the cashier presses OK; on other sales of the same kind its parts are
// timed alone, called in the order of the sequence: the issue (payments
// registered, receipt closed), the stored payments with the cash movement,
// and the posting to the back office. What the parts leave is the checks and
// the return to idle.
#include "BenchBanco.h"
#include "MundoCaixa.h"
#include "UECF.h"
#include "UFechaVenda.h"
#include "UModal.h"
#include "UPagamentosEfetuados.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"

#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using velk::Currency;

namespace {

// The sale of 10 items of 4.80 (48.00), open as the sale screen leaves it at
// F11.
void AbreVendaDezItens() {
    PagamentosEfetuados.Inicia();
    TotalPagoVenda = {};
    PagamentosRegistrados = false;
    CodVendaAtual = AbreCupom(0, 0, 0, 1, 2, 1, 0);
    for (int i = 0; i < 10; ++i)
        VendeItem(CodVendaAtual, 1 + i, i + 1, 2, 0, 0, Currency::DeInteiro(1),
                  Currency::DeEscalado(48000), {}, QStringLiteral("$"), false);
    TotalVenda = Currency::DeInteiro(48);
}

// The closing window of that sale with 50.00 typed on the cash form.
std::unique_ptr<TFrmFechaVenda> JanelaComCinquenta() {
    auto j = std::make_unique<TFrmFechaVenda>();
    j->show();
    j->CDSFormas.setData(j->CDSFormas.index(0, TModeloFormas::VALOR), QStringLiteral("50,00"));
    return j;
}

struct Tempos {
    std::vector<double> ms;
    void Mede(const std::function<void()>& passo) {
        QElapsedTimer relogio;
        relogio.start();
        passo();
        ms.push_back(relogio.nsecsElapsed() / 1e6);
    }
    double Mediana() {
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }
    double P99() {
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
};

// The world of every run: the demo terminal issuing to the fake authority,
// the back office linked, the sale screen open. Questions of the sequence
// (print the DANFE?) are answered No at once; the change display is left out
// (it waits for the cashier).
struct Caixa {
    teste::MundoCaixa mundo;
    Caixa() {
        mundo.AbreTela();
        frmTroco = nullptr;
        velk::DefineTratadorModal([](QDialog& d) { d.reject(); });
    }
    ~Caixa() { velk::DefineTratadorModal({}); }
};

std::unique_ptr<Caixa> caixa;

void OkAteCaixaLivre(benchmark::State& state) {
    if (!caixa)
        caixa = std::make_unique<Caixa>();
    const int vendas = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Tempos total, emissao, pagamentos, baixa;
        for (int i = 0; i < vendas; ++i) {
            AbreVendaDezItens();
            auto j = JanelaComCinquenta();
            total.Mede([&] { j->BtnOkClick(); });
            if (CodVendaAtual != 0)
                state.SkipWithError("venda não fechada");
        }
        for (int i = 0; i < vendas; ++i) {
            AbreVendaDezItens();
            auto j = JanelaComCinquenta();
            AtualizaTotalVenda(CodVendaAtual, NomeClienteVenda, CNPJClienteVenda, {}, TotalVenda);
            emissao.Mede([&] {
                j->TotalizaCupom();
                j->EfetuaPagamentos();
                j->FazPagamentosVirtuais();
                if (j->FechaCupom() != 0)
                    state.SkipWithError("NFC-e não autorizada");
            });
            TotalPagoVenda = {};
            pagamentos.Mede([&] { j->AtualizaVenda(); });
            baixa.Mede([&] { j->AtualizaEstoque(); });
            FrmVendasCaixa->LimpaNovaVenda();
        }
        state.counters["ok_a_livre_mediana_ms"] = total.Mediana();
        state.counters["ok_a_livre_p99_ms"] = total.P99();
        state.counters["emissao_mediana_ms"] = emissao.Mediana();
        state.counters["pagamentos_mediana_ms"] = pagamentos.Mediana();
        state.counters["baixa_mediana_ms"] = baixa.Mediana();
        state.counters["verificacoes_e_volta_ms"] =
            total.Mediana() - emissao.Mediana() - pagamentos.Mediana() - baixa.Mediana();
    }
}
BENCHMARK(OkAteCaixaLivre)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    return velk::teste::RodaBenchmarksComBanco(argc, argv, [] { caixa.reset(); });
}
