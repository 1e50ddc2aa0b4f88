// A back office's two years of receipts: 20,000 NFC-e XML files of about
// 8 KB in 24 month folders under Trevun/Arqs, collected into one folder and
// packed into XML.zip as a back-office run does.
#include "Func.h"
#include "UColetaXml.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// 20,000 files over 24 months: 833 each, and one more in the first eight.
constexpr int Arquivos = 20000;
constexpr int Meses = 24;

struct Arqs {
    Arqs() {
        QByteArray corpo = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\">";
        // Stops at the first size of 8000 bytes or more, so each file is slightly larger than
        // that.
        while (corpo.size() < 8000)
            corpo += "<det nItem=\"1\"><prod><cProd>123</cProd><xProd>PRODUTO "
                     "TESTE</xProd></prod></det>";
        corpo += "</nfeProc>";
        for (int n = 0; n < Arquivos; ++n) {
            // n = 0 gives 202301, n = 23 gives 202412 and n = 24 starts again at 202301.
            const QString mes = QStringLiteral("%1/Trevun/Arqs/%2%3")
                                    .arg(dir.path())
                                    .arg(2023 + (n % Meses) / 12)
                                    .arg((n % Meses) % 12 + 1, 2, 10, QChar(u'0'));
            QDir().mkpath(mes);
            // The nine-digit number keeps names unique across months, which matters because the
            // files end up in one folder.
            QFile f(
                mes +
                QStringLiteral("/35240312345678000195650010%1-nfe.xml").arg(n, 9, 10, QChar(u'0')));
            if (f.open(QIODevice::WriteOnly))
                f.write(corpo + QByteArray::number(n));
        }
    }
    QString raiz() const { return dir.path() + QStringLiteral("/Trevun/Arqs"); }
    QTemporaryDir dir;
};

// Built on first use and shared by both benchmarks; the temporary folder goes at program exit.
Arqs& Mundo() {
    static Arqs a;
    return a;
}

void Coleta(benchmark::State& estado) {
    for (auto _ : estado) {
        // A new target for each iteration, so no copy meets files of the one before.
        QTemporaryDir trabalho;
        int copiados = 0;
        backup::ColetaXml(Mundo().raiz(), trabalho.path() + QStringLiteral("/XML"), {}, &copiados);
        if (copiados != Arquivos)
            estado.SkipWithError("arquivos faltando");
    }
    estado.counters["arquivos"] = Arquivos;
}
BENCHMARK(Coleta)->Unit(benchmark::kMillisecond)->Iterations(3);

void Compacta(benchmark::State& estado) {
    QTemporaryDir trabalho;
    // Collected once, outside the measured loop, so only the packing is timed. Each iteration
    // writes the same XML.zip, and the counter reads the size of the last.
    backup::ColetaXml(Mundo().raiz(), trabalho.path() + QStringLiteral("/XML"));
    for (auto _ : estado) {
        if (!CompactaPasta(trabalho.path() + QStringLiteral("/XML"), trabalho.path(),
                           QStringLiteral("XML")))
            estado.SkipWithError("CompactaPasta falhou");
    }
    estado.counters["bytes_zip"] =
        double(QFileInfo(trabalho.path() + QStringLiteral("/XML.zip")).size());
}
BENCHMARK(Compacta)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Qt's application object has to exist before the benchmarks run, hence a main of its own.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
