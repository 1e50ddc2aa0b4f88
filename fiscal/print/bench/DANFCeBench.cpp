// Time to fill the eighteen tables and write the 80 mm PDF of one receipt of
// 10 and of 100 items (in memory, no printer). Reports median and 99th
// percentile over the repetitions. Run by hand: velk_danfce_bench.
#include "NFeDocumentosTeste.h"
#include "UFisNFe.h"
#include "UFisNFeDANFCEFR.h"
#include "VelkTeste.h"

#include <QBuffer>
#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace velk;
using namespace velk::teste;

namespace {

// Fills in key, QR code, protocol and status 100 by hand, so the receipt looks authorised without
// being signed or sent. NFCeBase must supply at least one item, since the first is the pattern for
// all the others.
TNFe Recibo(int itens) {
    TNFe nfe = NFCeBase();
    nfe.infNFe.ID = QStringLiteral("NFe35240511222333000181650010000010011123456780");
    nfe.infNFeSupl.qrCode =
        QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p="
                       "35240511222333000181650010000010011123456780|2|2|1|"
                       "0123456789ABCDEF0123456789ABCDEF01234567");
    nfe.procNFe.nProt = QStringLiteral("135240000000001");
    nfe.procNFe.dhRecbto = nfe.Ide.dEmi;
    nfe.procNFe.cStat = 100;
    // A copy, not a reference: Clear empties the list the item comes from.
    const TDetCollectionItem modelo = nfe.Det.Items(0);
    nfe.Det.Clear();
    for (int i = 1; i <= itens; ++i) {
        TDetCollectionItem& det = nfe.Det.New();
        det = modelo;
        det.Prod.nItem = i;
        det.Prod.xProd = QStringLiteral("PRODUTO DE TESTE %1").arg(i);
    }
    return nfe;
}

void PdfDoRecibo(benchmark::State& estado) {
    // Receipt and report are set up outside the timed loop; what is measured is the printing into
    // a fresh buffer.
    const TNFe nfe = Recibo(int(estado.range(0)));
    TFisNFeDANFCEFR danfe;
    danfe.SetFastFile(QStringLiteral(VELK_REPORT_DIR "/DANFeNFCe5_00.fr3"));
    for (auto _ : estado) {
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        danfe.ImprimirDANFEPDF(pdf, &nfe);
        benchmark::DoNotOptimize(pdf.data().size());
    }
}

double Percentil99(const std::vector<double>& v) {
    std::vector<double> ordenado = v;
    std::sort(ordenado.begin(), ordenado.end());
    // With 200 sorted samples the index is 198, the second largest; min keeps it within the list.
    return ordenado[std::min(ordenado.size() - 1, size_t(0.99 * double(ordenado.size())))];
}

} // namespace

// One iteration per repetition makes each sample a single print by a new report object; more
// iterations would average the slow prints away and flatten the 99th percentile.
BENCHMARK(PdfDoRecibo)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(200)
    ->ComputeStatistics("p99", Percentil99)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    RaizTemporaria raiz;
    // Must come before QGuiApplication, which picks its platform when constructed; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
