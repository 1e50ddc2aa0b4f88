/*
 * Ends the program on SIGTERM or SIGINT from a dedicated thread. InstalaTerminoPorSinal blocks
 * both signals, starts EsperaSinais and then installs Repassa as the handler. EsperaSinais takes
 * the first signal, queues the shutdown into the Qt event loop and stays on as a watchdog for the
 * case where the main thread does not finish it.
 */
#include "UTermino.h"

#include "ULog.h"
#include "UProcesso.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <csignal>
#include <ctime>
#include <pthread.h>
#include <thread>

namespace velk {

namespace {

pthread_t gThreadDoSinal;

sigset_t SinaisDeTermino() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    return s;
}

// A thread that existed before the signals were blocked may still get one:
// it is handed to the signal thread (pthread_kill is async-signal-safe).
void Repassa(int sinal) {
    pthread_kill(gThreadDoSinal, sinal);
}

QString NomeDoSinal(int sinal) {
    return sinal == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT");
}

void EsperaSinais(std::function<void()> encerrar, int prazoMs) {
    const sigset_t sinais = SinaisDeTermino();
    int sinal = 0;
    while (sigwait(&sinais, &sinal) != 0) {
    }
    GravaLog(QStringLiteral("Programa encerrado pelo sinal %1").arg(NomeDoSinal(sinal)));
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to queue into, so the process ends here
    // and encerrar does not run.
    if (!app)
        FinalizaProcesso(0);
    QMetaObject::invokeMethod(
        app,
        [encerrar] {
            if (encerrar)
                encerrar();
            FinalizaProcesso(0);
        },
        Qt::QueuedConnection);

    const timespec prazo{prazoMs / 1000, long(prazoMs % 1000) * 1000000L};
    siginfo_t info{};
    // sigtimedwait returns -1 when the time runs out, which selects the second text below.
    const int segundo = sigtimedwait(&sinais, &info, &prazo);
    GravaLog(segundo > 0
                 ? QStringLiteral("Encerramento forçado pelo sinal %1").arg(NomeDoSinal(segundo))
                 : QStringLiteral("Encerramento forçado: o programa não respondeu em %1 ms")
                       .arg(prazoMs));
    FinalizaProcesso(0);
}

} // namespace

void InstalaTerminoPorSinal(std::function<void()> encerrar, int prazoMs) {
    const sigset_t sinais = SinaisDeTermino();
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    std::thread espera(EsperaSinais, std::move(encerrar), prazoMs);
    // The handle is taken before detach clears it, and before the handlers are installed, because
    // Repassa reads it.
    gThreadDoSinal = espera.native_handle();
    espera.detach();
    struct sigaction acao {};
    acao.sa_handler = Repassa;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &acao, nullptr);
    sigaction(SIGINT, &acao, nullptr);
}

} // namespace velk
