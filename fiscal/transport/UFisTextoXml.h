#pragma once
// Small pieces for the request messages built by concatenation: every value
// that goes between tags is escaped, so a free text typed by the operator (a
// justification with "<" or "&") cannot change the message's structure.
#include <QString>

namespace velk {

// The text with "&", "<" and ">" as entity references.
inline QString EscapaTextoXml(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    for (const QChar c : texto) {
        switch (c.unicode()) {
        case u'&':
            r += QStringLiteral("&amp;");
            break;
        case u'<':
            r += QStringLiteral("&lt;");
            break;
        case u'>':
            r += QStringLiteral("&gt;");
            break;
        default:
            r += c;
        }
    }
    return r;
}

// <tag>value</tag> with the value escaped.
inline QString ElementoXml(const QString& tag, const QString& valor) {
    return u'<' + tag + u'>' + EscapaTextoXml(valor) + QStringLiteral("</") + tag + u'>';
}

} // namespace velk
