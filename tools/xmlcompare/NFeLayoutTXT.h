#pragma once
// Layout texts of the NF-e TXT format, one per layout version: one line per
// kind of record, in the published order, naming the record's fields in the
// order their values stand in a file line. The TXT reader finds a value by
// the position of its tag in the line of the record's identifier.
#include <QString>

namespace brindor {

// The layout text of "1.10", "2.00", "3.10" or "4.00" (exactly these texts):
// every line upper case and followed by a line break; the first two lines
// stand for the header and record A. Any other version gives an empty text.
QString MontaLayoutTXT(const QString& versao);

} // namespace brindor
