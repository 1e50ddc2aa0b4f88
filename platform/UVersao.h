#pragma once
// The four-number version of each program of the suite travels inside its own
// executable, in an ELF section of its own, so that another program (the
// updater, the start-up check) can read it from the file.
#include <QString>

#define VELK_SECAO_VERSAO ".velk_versao"

// Used once per program (CMake generates the line): the text "a.b.c.d".
#define VELK_VERSAO_ARQUIVO(a, b, c, d)                                                            \
    extern "C" __attribute__((used, section(VELK_SECAO_VERSAO)))                                   \
    const char velk_versao_arquivo[32] = #a "." #b "." #c "." #d;

namespace velk {

// "a.b.c.d" as stored in the file, or empty when the file carries none.
QString LeVersaoExecutavel(const QString& arquivo);

} // namespace velk
