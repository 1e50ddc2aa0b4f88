#pragma once
// The one codec for "ANSI" files (CONF.INI, TEF files, CSV, TXT layout).
#include <QByteArray>
#include <QString>

namespace velk {

// Characters CP1252 cannot hold become their closest form or "?".
QByteArray ParaCp1252(const QString& texto);
QString DeCp1252(const QByteArray& bytes);

} // namespace velk
