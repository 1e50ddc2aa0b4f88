#pragma once
// Helpers of the request messages built by concatenation: every value
// that goes between tags is escaped, so a free text typed by the operator (a
// justification with "<" or "&") cannot change the message's structure.
#include <QByteArray>
#include <QList>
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

// An attribute value: also the double quote that delimits it.
inline QString EscapaAtributoXml(const QString& texto) {
    return EscapaTextoXml(texto).replace(u'"', QStringLiteral("&quot;"));
}

// <tag>value</tag> with the value escaped.
inline QString ElementoXml(const QString& tag, const QString& valor) {
    return u'<' + tag + u'>' + EscapaTextoXml(valor) + QStringLiteral("</") + tag + u'>';
}

// Cutting answers and signed texts by tag, as they were written: the parts
// taken keep their bytes (a signed element must not be serialised again).

// Start of the element `nome` (its "<" followed by the name and a blank, ">"
// or "/") at or after `de`; -1 when there is none.
inline qsizetype InicioElemento(const QByteArray& texto, const QByteArray& nome, qsizetype de) {
    const QByteArray abre = '<' + nome;
    for (qsizetype i = texto.indexOf(abre, de); i >= 0; i = texto.indexOf(abre, i + 1)) {
        const qsizetype depois = i + abre.size();
        if (depois < texto.size() &&
            (texto.at(depois) == ' ' || texto.at(depois) == '>' || texto.at(depois) == '/' ||
             texto.at(depois) == '\t' || texto.at(depois) == '\r' || texto.at(depois) == '\n'))
            return i;
    }
    return -1;
}

// Every element `nome` of the text, start tag to end tag, as written.
inline QList<QByteArray> Elementos(const QByteArray& texto, const QByteArray& nome) {
    QList<QByteArray> r;
    const QByteArray fecha = "</" + nome + '>';
    qsizetype de = 0;
    for (;;) {
        const qsizetype i = InicioElemento(texto, nome, de);
        if (i < 0)
            break;
        const qsizetype f = texto.indexOf(fecha, i);
        if (f < 0)
            break;
        r.append(texto.mid(i, f + fecha.size() - i));
        de = f + fecha.size();
    }
    return r;
}

inline QByteArray Elemento(const QByteArray& texto, const QByteArray& nome) {
    const QList<QByteArray> todos = Elementos(texto, nome);
    return todos.isEmpty() ? QByteArray() : todos.first();
}

// What stands between the start and the end tag of the first element `nome`.
inline QByteArray Conteudo(const QByteArray& texto, const QByteArray& nome) {
    const QByteArray elemento = Elemento(texto, nome);
    const qsizetype abre = elemento.indexOf('>');
    const qsizetype fecha = elemento.lastIndexOf("</");
    if (abre < 0 || fecha < abre)
        return {};
    return elemento.mid(abre + 1, fecha - abre - 1);
}

} // namespace velk
