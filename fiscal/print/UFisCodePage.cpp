/*
 * Turns Unicode text into the bytes of the page chosen for the printer. UTF-8 is passed on
 * directly, pcNone is reduced here to plain ASCII, and the remaining pages go through iconv one
 * character at a time. Both reduced paths share the same accent stripping, so a character that
 * does not fit becomes its base letter where it has one.
 */
#include "UFisCodePage.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace {

const char* nomeIconv(TFisPosPaginaCodigo pagina) {
    switch (pagina) {
    case pc437:
        return "IBM437";
    case pc850:
        return "IBM850";
    case pc852:
        return "IBM852";
    case pc860:
        return "IBM860";
    case pc1252:
        return "CP1252";
    default:
        return nullptr;
    }
}

// The letter without its accents ("ã" -> "a"); empty when it has none.
QString letraBase(QChar c) {
    const QString decomposto = QString(c).normalized(QString::NormalizationForm_D);
    QString base;
    for (const QChar d : decomposto)
        if (d.category() != QChar::Mark_NonSpacing)
            base += d;
    // A letter that does not decompose comes back unchanged and so yields an empty string, which
    // tells callers to pick another substitute.
    return base != QString(c) ? base : QString();
}

struct FechaIconv {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

QByteArray converte(const QString& texto, const char* destino) {
    std::unique_ptr<void, FechaIconv> cd(iconv_open(destino, "UTF-8"));
    if (cd.get() == reinterpret_cast<void*>(-1)) {
        // iconv_open reports failure as -1, not null, so the pointer is released to keep the
        // deleter from closing an invalid descriptor.
        cd.release();
        return texto.toLatin1();
    }
    QByteArray saida;
    char buffer[8];
    for (const char32_t u : texto.toUcs4()) {
        QString caractere = QString::fromUcs4(&u, 1);
        for (int tentativa = 0; tentativa < 3; ++tentativa) {
            QByteArray entrada = caractere.toUtf8();
            char* in = entrada.data();
            size_t inLen = size_t(entrada.size());
            char* out = buffer;
            size_t outLen = sizeof buffer;
            // Resets the conversion state, so a failed attempt cannot affect the next one.
            iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
            if (iconv(static_cast<iconv_t>(cd.get()), &in, &inLen, &out, &outLen) != size_t(-1)) {
                saida.append(buffer, int(out - buffer));
                break;
            }
            // Not in the code page: its base letter, then "?".
            const QString base =
                tentativa == 0 && caractere.size() == 1 ? letraBase(caractere[0]) : QString();
            caractere = base.isEmpty() ? QStringLiteral("?") : base;
        }
    }
    return saida;
}

} // namespace

QByteArray FisCodificaTexto(const QString& texto, TFisPosPaginaCodigo pagina) {
    if (pagina == pcUTF8)
        return texto.toUtf8();
    if (pagina == pcNone) {
        QByteArray saida;
        saida.reserve(texto.size());
        for (const QChar c : texto) {
            QChar letra = c;
            const QString base = letraBase(c);
            if (!base.isEmpty())
                letra = base[0];
            const char16_t u = letra.unicode();
            // One byte leaves per UTF-16 unit, which keeps column counts: "ã" gives "a", while ESC
            // (27) gives a space.
            saida += (u == 8 || u == 10 || u == 13 || (u >= 0x20 && u <= 0x7E)) ? char(u) : ' ';
        }
        return saida;
    }
    return converte(texto, nomeIconv(pagina));
}
