#pragma once
// Every read of the clock goes through here so that tests can set the time.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

namespace velk {

QDateTime Agora();
QDate Hoje();

// Tests: a fixed time, or a function that gives it; an empty function gives the
// real clock back.
void DefineRelogio(std::function<QDateTime()> relogio);
void FixaRelogio(const QDateTime& momento);

// Sets the clock to `momento`: under a test clock that clock is fixed there;
// otherwise the system clock is set, which only a process allowed to do so
// can. False with the reason when it could not be set.
[[nodiscard]] bool AcertaRelogio(const QDateTime& momento, QString* erro = nullptr);

} // namespace velk
