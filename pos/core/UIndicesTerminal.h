#pragma once
// Indexes of the terminal database that let the start-up checks, the NFC-e
// numbering, the manager and the cash reports read only the sales they need
// on a shop with years of sales. They are not part of a schema build: they
// are made after the upgrade chain, on a database at the program's build,
// each once (a missing one is made, an existing one left alone). An index
// never holds its caller: it waits a moment at most for a table another
// attachment is writing, and a failure is logged and tried again at the
// next start.
#include <QSqlDatabase>
#include <QStringList>

// Makes the indexes missing from the terminal database on `banco` (an open
// connection without a transaction of its own), once the program's own
// columns and tables are there (GaranteEsquemaTerminal); gives the names of
// the indexes made.
QStringList GaranteIndicesTerminal(const QSqlDatabase& banco);

// Adds to the terminal database on `banco` (an open connection without a
// transaction of its own) the columns and tables the program uses that a
// delivered database lacks, each once. True when it made any: another
// attachment that read a changed table before may not see the change until
// it connects again. Throws EBancoErro naming each one it could not make
// (after trying them all): the program cannot sell without them. Every start
// runs it before it looks at the sales, and so does the upgrade.
bool GaranteEsquemaTerminal(const QSqlDatabase& banco);

// Names of every index GaranteIndicesTerminal keeps.
QStringList IndicesTerminal();
