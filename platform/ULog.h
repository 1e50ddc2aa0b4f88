#pragma once
// The program log: "<program>.log" in the program folder, one line per entry:
// date and time, " - ", program version, " - ", text.
#include <QString>

// Appends one line; never raises, never shows anything. Safe from any thread.
void GravaLog(const QString& texto);

namespace velk {

// The version text written in every line (empty until start-up sets it).
void DefineVersaoLog(const QString& versao);
// The log file of this process.
QString ArquivoLog();

} // namespace velk
