#pragma once
// Pieces of file and folder names made from outside text (answer fields, keys,
// names typed by the operator): only ASCII letters and digits pass, so such a
// text never reaches the file system as a path ("/", "..", drive letters).
#include <QString>

namespace velk {

inline QString SoLetrasEDigitos(const QString& texto) {
    QString r;
    for (const QChar c : texto)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            r += c;
    return r;
}

inline QString SoDigitos(const QString& texto) {
    QString r;
    for (const QChar c : texto)
        if (c >= u'0' && c <= u'9')
            r += c;
    return r;
}

} // namespace velk
