#pragma once
// The main of a benchmark program that works on databases of the test
// server: the server's password, a program folder of its own, offscreen Qt.
// Header only, so the test library does not depend on the benchmark library.
#include "VelkTeste.h"

#include <QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <vector>

namespace velk::teste {

// Runs the registered benchmarks; `aoFim` releases what they kept (windows,
// databases) while the application and the folder still exist.
inline int RodaBenchmarksComBanco(int argc, char** argv, const std::function<void()>& aoFim = {}) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("VELK_TEST_DB_PASSWORD").isEmpty())
        qputenv("VELK_TEST_DB_PASSWORD", qgetenv("VELK_DB_PASSWORD").isEmpty()
                                             ? QByteArray("masterkey")
                                             : qgetenv("VELK_DB_PASSWORD"));
    RaizTemporaria raiz;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (aoFim)
        aoFim();
    return 0;
}

// The 99th percentile of a benchmark's repetitions, for
// ComputeStatistics("p99", Percentil99).
inline double Percentil99(const std::vector<double>& v) {
    if (v.empty())
        return 0;
    std::vector<double> ordenado = v;
    std::sort(ordenado.begin(), ordenado.end());
    return ordenado[std::min(ordenado.size() - 1, size_t(0.99 * double(ordenado.size())))];
}

} // namespace velk::teste
