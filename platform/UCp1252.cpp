/*
 * Converts text between QString and CP1252 bytes, with UTF-8 as the step between them in both
 * directions. Both public functions go through one helper, which opens an iconv descriptor per
 * call, fills an oversized buffer and cuts it to the length written. A conversion iconv cannot
 * open gives an empty result, just as empty input does.
 */
#include "UCp1252.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace velk {

namespace {

struct FechaIconv {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Iconv = std::unique_ptr<void, FechaIconv>;

QByteArray converte(const char* para, const char* de, const QByteArray& entrada) {
    Iconv cd(iconv_open(para, de));
    // iconv_open reports failure as (void*)-1, not null, so the pointer is released to keep the
    // deleter from passing it to iconv_close.
    if (cd.get() == reinterpret_cast<void*>(-1)) {
        cd.release();
        return {};
    }
    QByteArray saida;
    saida.resize(entrada.size() * 4 + 16);
    char* in = const_cast<char*>(entrada.constData());
    size_t inLeft = entrada.size();
    char* out = saida.data();
    size_t outLeft = saida.size();
    while (inLeft > 0) {
        if (iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &out, &outLeft) ==
            static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                break; // cannot happen: the buffer holds 4 bytes per input byte
            // A byte or character that has no form at all: write "?" and go on.
            ++in;
            --inLeft;
            if (outLeft > 0) {
                *out++ = '?';
                --outLeft;
            }
        }
    }
    saida.resize(saida.size() - static_cast<qsizetype>(outLeft));
    return saida;
}

} // namespace

QByteArray ParaCp1252(const QString& texto) {
    return converte("CP1252//TRANSLIT", "UTF-8", texto.toUtf8());
}

QString DeCp1252(const QByteArray& bytes) {
    return QString::fromUtf8(converte("UTF-8", "CP1252", bytes));
}

} // namespace velk
