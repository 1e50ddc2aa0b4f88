#pragma once
// Program start of the updater: the mode from the first argument, one
// instance at a time, the data module, then the panel whose creation runs the
// whole job.
#include <QString>
#include <QStringList>

namespace atualizador {

// Name of the lock that keeps one updater running at a time.
inline const QString NomeInstancia = QStringLiteral("VELK NFCe Update");

// `argumentos` as the command line gives them (program first). Gives the exit
// code; most runs end the process from inside.
int ExecutaAtualizador(const QStringList& argumentos);

} // namespace atualizador
