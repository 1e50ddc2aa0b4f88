#pragma once
// Every read of the clock goes through here so that tests can set the time.
#include <QDate>
#include <QDateTime>
#include <functional>

namespace velk {

QDateTime Agora();
QDate Hoje();

// Tests: a fixed time, or a function that gives it; an empty function gives the
// real clock back.
void DefineRelogio(std::function<QDateTime()> relogio);
void FixaRelogio(const QDateTime& momento);

} // namespace velk
