// SIGTERM and SIGINT end a program of the suite with 0 and a log line, from its
// event loop or, when the main thread does not answer, by force.
#include "UTermino.h"
#include "ULog.h"
#include "UProcesso.h"
#include "VelkTeste.h"

#include <QEventLoop>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velk;

namespace {

QString Log() {
    QFile f(ArquivoLog());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(Termino, SinalEncerraPeloLacoDeEventos) {
    for (const int sinal : {SIGTERM, SIGINT}) {
        QFile::remove(ArquivoLog());
        EXPECT_EXIT(
            {
                teste::EsperaFimDoProcesso();
                // A wide limit: only the event loop can end it here.
                InstalaTerminoPorSinal([] { std::fprintf(stderr, "conexoes fechadas\n"); }, 600000);
                ::kill(::getpid(), sinal);
                QEventLoop laco;
                laco.exec();
                std::fprintf(stderr, "o laço terminou sem encerrar o programa\n");
                std::_Exit(3);
            },
            testing::ExitedWithCode(0), "^conexoes fechadas\n$");
        const QString nome =
            sinal == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT");
        EXPECT_TRUE(Log().contains(QStringLiteral(" - Programa encerrado pelo sinal ") + nome))
            << Log().toStdString();
    }
}

// A main thread stuck in a call: the signal thread ends the process itself.
TEST(Termino, ChamadaTravadaEncerraAForca) {
    QFile::remove(ArquivoLog());
    EXPECT_EXIT(
        {
            teste::EsperaFimDoProcesso();
            InstalaTerminoPorSinal([] { std::fprintf(stderr, "não devia chegar aqui\n"); }, 100);
            ::kill(::getpid(), SIGTERM);
            for (;;)
                ::pause();
        },
        testing::ExitedWithCode(0), "^$");
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("Programa encerrado pelo sinal SIGTERM")))
        << log.toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Encerramento forçado: o programa não respondeu em 100 ms")))
        << log.toStdString();
}
