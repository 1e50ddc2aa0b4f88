#include "URelogio.h"

#include <QMutex>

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

} // namespace velk
