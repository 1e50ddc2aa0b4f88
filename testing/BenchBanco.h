#pragma once
// The main of a benchmark program that works on databases of the test
// server: the server's password, a program folder of its own, offscreen Qt.
// Header only, so the test library does not depend on the benchmark library.
#include "VelkTeste.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>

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

} // namespace velk::teste
