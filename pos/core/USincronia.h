#pragma once
// Small pieces shared by the back-office exchange routines: statements whose
// column lists are built from the program's own lists, and calls that must
// run on the user-interface thread.
#include "UCurrency.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

using ValoresSql = QList<QPair<QString, QVariant>>;

// Prepares `sql`, binds each named value and executes it; throws EBancoErro
// with the driver's text.
QSqlQuery ExecutaSqlValores(const QSqlDatabase& db, const QString& sql, const ValoresSql& valores);

// "UPDATE OR INSERT INTO tabela (c1, c2) VALUES (:c1, :c2) MATCHING (k)". The
// names are the program's own (never outside text).
QString TextoAtualizaOuInsere(const QString& tabela, const QStringList& colunas,
                              const QStringList& chaves);

// Every row of a statement, read before the caller writes anything.
std::vector<QSqlRecord> LinhasSql(const QSqlDatabase& db, const QString& sql,
                                  std::initializer_list<std::pair<const char*, QVariant>> p = {});

// Moves the components of kit `CodigoComposicao` ("S" sale, "E" return) of
// `Qtde` kits sold on receipt `Num_NFCe`: EstMedio and one ES row each; true
// when the kit has components. With `transacaoDoChamador` in the open
// transaction on `velk` (a collision is passed on), otherwise each statement
// commits by itself. Without `estrito` other failures are logged and end the
// components (a failed ES row only its own); with it they are passed on.
// `Movimento` receives the CONTREG of the first movement row written.
bool MovimentaKitVELK(const QSqlDatabase& velk, bool transacaoDoChamador, bool estrito,
                      const QString& Num_NFCe, const QString& CodigoComposicao, const QString& E_S,
                      velk::Currency Qtde, int* Movimento = nullptr);

// The values of `colunas` taken from a record (by name, case-insensitive).
ValoresSql ValoresDoRegistro(const QSqlRecord& r, const QStringList& colunas);

// Runs `f` on the user-interface thread: at once when already there, else
// queued and, with `espera`, waiting for it to finish.
void NaInterface(const std::function<void()>& f, bool espera = true);
// Runs `f` on the user-interface thread and waits for it, but stops waiting
// when the program is closing (its event loop quits or the application goes
// away): a job must never hold up the exit. True when `f` ran to its end;
// when the wait was given up before `f` started, `f` never runs.
bool NaInterfaceAteEncerrar(const std::function<void()>& f);
bool EhThreadDaInterface();
