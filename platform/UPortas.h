#pragma once
// Names of the devices the point of sale talks to, as the Windows settings
// give them, turned into what this machine knows.
#include <QString>

namespace velk {

// "COMn" (any letter case) becomes the device of CONF.INI section "Portas"
// key "COMn" in the program folder, default /dev/ttyS<n-1>; "COM0" maps to no
// device (empty text) unless CONF.INI names one. Any other text
// (a tty path) is returned as it is.
QString MapeiaPortaSerial(const QString& porta);

// A Windows printer name as a CUPS queue name: every character CUPS refuses
// in a queue name (control characters, space, DEL, "/", "\", "?", "'", """,
// "#", "@") becomes "_", and the name is cut to the 127 bytes CUPS allows.
QString NomeFilaCups(const QString& impressora);

} // namespace velk
