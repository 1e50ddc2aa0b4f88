// A month of a busy terminal: 3,000 NFC-e files loaded into the grid, then
// compared with 3,000 sales (one query per receipt, one grouped query per
// sale and a scan of the grid for each sale).
#include "MundoBrindor.h"
#include "UModal.h"
#include "UPrincipal.h"

#include <QApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <memory>

using namespace brindor;
using namespace brindor::teste;

namespace {

constexpr int Notas = 3000;

struct Mes {
    Mes() {
        mundo = std::make_unique<MundoBrindor>();
        QList<Venda> vendas;
        for (int n = 1; n <= Notas; ++n) {
            const QDateTime aut(QDate(2024, 1, 1 + n % 31), QTime(8 + n % 12, n % 60));
            EscreveNFCe(mundo->pastaXml(), {n, {{"5102", "10.00"}, {"5405", "5.50"}}, aut});
            vendas.push_back({n, "15.50", {{5102, "1", "10.00"}, {5405, "1", "5.50"}}, aut});
        }
        mundo->vendas(vendas);
        janela = std::make_unique<TfrmPrincipal>();
        janela->show();
        janela->findChild<QDateEdit*>(QStringLiteral("DTi"))->setDate(QDate(2024, 1, 1));
        janela->findChild<QDateEdit*>(QStringLiteral("DTf"))->setDate(QDate(2024, 1, 31));
        primeiro = EscreveNFCe(mundo->pastaXml(), {1, {{"5102", "10.00"}, {"5405", "5.50"}}});
        velk::DefineTratadorModal([this](QDialog& d) {
            if (auto* f = qobject_cast<QFileDialog*>(&d)) {
                // Chosen without the dialog's own check of the typed name.
                f->selectFile(primeiro);
                d.done(QDialog::Accepted);
                return;
            }
            d.accept();
        });
    }
    std::unique_ptr<MundoBrindor> mundo;
    std::unique_ptr<TfrmPrincipal> janela;
    QString primeiro;
};

Mes& UmMes() {
    static Mes mes;
    return mes;
}

// "Localizar": the folder chosen and its 3,000 files read into grid 1.
void CarregaPasta(benchmark::State& estado) {
    Mes& m = UmMes();
    for (auto _ : estado)
        m.janela->SpeedButton1Click();
}
BENCHMARK(CarregaPasta)->Unit(benchmark::kMillisecond)->Iterations(1);

// "Comparar BD x XML": reload, receipt check, output ledger and period total.
void Compara(benchmark::State& estado) {
    Mes& m = UmMes();
    for (auto _ : estado)
        m.janela->Button3Click();
}
BENCHMARK(Compara)->Unit(benchmark::kMillisecond)->Iterations(1);

// The output ledger alone (3,000 grouped queries and grid scans).
void LivroDeSaida(benchmark::State& estado) {
    Mes& m = UmMes();
    for (auto _ : estado)
        m.janela->Comprar_BD_x_XML();
}
BENCHMARK(LivroDeSaida)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    UmMes().janela.reset();
    UmMes().mundo.reset();
    benchmark::Shutdown();
    return 0;
}
