#pragma once
// Small pieces shared by the back-office exchange routines: statements whose
// column lists are built from the program's own lists, and calls that must
// run on the user-interface thread.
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

// One item of a sale posted ("S") or returned ("E") in the open back-office
// transaction on `velk`: with `comKit` a kit's components instead of the kit
// (true), otherwise Est1 (row "M", only with `baixaMedio`) and EstMedio (row
// "A") with their ES rows. The item record holds COD_PRO, NOME_PRO_V, QUANT,
// VALOR_CUSTO, VALOR, DATA_VEN, NFCE_NUM, COD_USU, COD_CLI. Throws EBancoErro.
bool PostaItemVELK(const QSqlDatabase& velk, const QSqlRecord& item, const QString& tipo,
                   bool baixaMedio, bool comKit);

// Returns the items of a cancelled sale (records as for PostaItemVELK) to the
// back-office stock in one transaction on `velk`, committed here; a collision
// with another writer is rolled back and the return runs again. Throws
// EBancoErro (nothing of the return is then left).
void DevolveItensVELK(const QSqlDatabase& velk, const std::vector<QSqlRecord>& itens, bool comKit);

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
