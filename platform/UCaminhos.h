#pragma once
// One place that turns every path text the system meets (defaults, INI values,
// database settings) into a path of this machine.
#include <QString>

namespace velk {

// Root under which Windows drive paths live ($VELK_ROOT, default /var/lib/velk).
QString RaizVelk();

// The program folder, always ending with "/" ($VELK_PROGRAM_DIR overrides the
// executable's own folder).
QString PastaPrograma();

// Linux absolute paths stay; "X:\a\b" becomes $VELK_ROOT/x/a/b; a relative path
// is relative to the program folder. Each component is matched against what
// exists without regard to case, as Windows would.
QString MapeiaCaminho(const QString& caminho);

} // namespace velk
