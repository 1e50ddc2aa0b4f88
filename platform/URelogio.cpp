/*
 * Gives the current time from a replaceable function, or from the system clock when none is set.
 * Agora, DefineRelogio and AcertaRelogio share one state under a mutex; Hoje and FixaRelogio go
 * through them.
 */
#include "URelogio.h"

#include <QMutex>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace velk {

namespace {
// Never destroyed: worker threads may read the clock while the process ends.
struct Estado {
    QMutex trava;
    std::function<QDateTime()> relogio;
};
Estado& estado() {
    static Estado* e = new Estado;
    return *e;
}
} // namespace

QDateTime Agora() {
    Estado& e = estado();
    // The test function is called under this lock, so it must not call Agora or DefineRelogio.
    QMutexLocker l(&e.trava);
    return e.relogio ? e.relogio() : QDateTime::currentDateTime();
}

QDate Hoje() {
    return Agora().date();
}

void DefineRelogio(std::function<QDateTime()> relogio) {
    Estado& e = estado();
    QMutexLocker l(&e.trava);
    e.relogio = std::move(relogio);
}

void FixaRelogio(const QDateTime& momento) {
    DefineRelogio([momento] { return momento; });
}

bool AcertaRelogio(const QDateTime& momento, QString* erro) {
    {
        Estado& e = estado();
        QMutexLocker l(&e.trava);
        if (e.relogio) {
            e.relogio = [momento] { return momento; };
            return true;
        }
    }
    const qint64 ms = momento.toMSecsSinceEpoch();
    timespec ts{};
    // Milliseconds split into seconds and nanoseconds: 1500 gives 1 s and 500000000 ns.
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    if (clock_settime(CLOCK_REALTIME, &ts) == 0)
        return true;
    if (erro)
        *erro = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace velk
