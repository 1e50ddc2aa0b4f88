#include "URelogio.h"

#include <QMutex>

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

} // namespace velk
