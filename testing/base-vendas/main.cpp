// Makes (or finds up to date) the benchmarks' year of sales in the build
// tree and says where it is and how long the making took, so a benchmark
// run does not pay for it.
#include "BaseVendasBench.h"
#include "VelkTeste.h"

#include <QApplication>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    if (qgetenv("VELK_TEST_DB_PASSWORD").isEmpty())
        qputenv("VELK_TEST_DB_PASSWORD", qgetenv("VELK_DB_PASSWORD").isEmpty()
                                             ? QByteArray("masterkey")
                                             : qgetenv("VELK_DB_PASSWORD"));
    velk::teste::RaizTemporaria raiz;
    QApplication app(argc, argv);
    try {
        const QString pasta = velk::teste::BaseVendasBench::PastaModelo();
        std::printf("%s\n%.1f s\n", qPrintable(pasta),
                    velk::teste::BaseVendasBench::SegundosConstrucao());
        // A copy as a benchmark gets it.
        velk::teste::BaseVendasBench base;
        std::printf("%d vendas\n",
                    base.valor(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).toInt());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
