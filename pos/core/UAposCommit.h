#pragma once
// Work that must follow the commit of what was just written on a connection
// in its open transaction (TTransacao), such as telling another database of
// it: done after the commit, so that the other side reads what was committed
// and never waits on a lock this transaction still holds.
#include <QSqlDatabase>
#include <QString>
#include <functional>

// That transaction's Commit runs `acao`, on the committing thread, once the
// commit succeeded, in the order given; a rollback forgets it. `chave` names
// the work: given twice in one transaction it runs once. On a connection
// without an open TTransacao it runs at once. The work must not raise.
void AposCommit(const QSqlDatabase& banco, const QString& chave, std::function<void()> acao);
