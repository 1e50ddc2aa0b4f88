#include "URelogio.h"

#include <QMutex>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace velk {

namespace {
QMutex trava;
std::function<QDateTime()> relogioAtual;
} // namespace

QDateTime Agora() {
    QMutexLocker l(&trava);
    return relogioAtual ? relogioAtual() : QDateTime::currentDateTime();
}

QDate Hoje() {
    return Agora().date();
}

void DefineRelogio(std::function<QDateTime()> relogio) {
    QMutexLocker l(&trava);
    relogioAtual = std::move(relogio);
}

void FixaRelogio(const QDateTime& momento) {
    DefineRelogio([momento] { return momento; });
}

bool AcertaRelogio(const QDateTime& momento, QString* erro) {
    {
        QMutexLocker l(&trava);
        if (relogioAtual) {
            relogioAtual = [momento] { return momento; };
            return true;
        }
    }
    const qint64 ms = momento.toMSecsSinceEpoch();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    if (clock_settime(CLOCK_REALTIME, &ts) == 0)
        return true;
    if (erro)
        *erro = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace velk
