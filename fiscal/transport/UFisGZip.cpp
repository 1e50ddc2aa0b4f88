#include "UFisGZip.h"

#include "UFisDFeException.h"

#include <memory>
#include <zlib.h>

namespace velk {

namespace {

// 15 + 16: a gzip header and trailer around the deflate data.
constexpr int kJanelaGzip = 15 + 16;
// A document of the distribution service is a few hundred kilobytes at most;
// a container that unpacks past this is refused rather than filling memory.
constexpr qsizetype kTamanhoMaximo = 64 * 1024 * 1024;

struct LiberaDeflate {
    void operator()(z_stream* z) const {
        deflateEnd(z);
        delete z;
    }
};

struct LiberaInflate {
    void operator()(z_stream* z) const {
        inflateEnd(z);
        delete z;
    }
};

} // namespace

QByteArray Gzip(const QByteArray& dados) {
    std::unique_ptr<z_stream, LiberaDeflate> z(new z_stream{});
    if (deflateInit2(z.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, kJanelaGzip, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw EFisDFeException(QStringLiteral("Erro ao compactar o lote"));
    QByteArray saida(static_cast<qsizetype>(deflateBound(z.get(), dados.size())) + 32, '\0');
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.constData()));
    z->avail_in = static_cast<uInt>(dados.size());
    z->next_out = reinterpret_cast<Bytef*>(saida.data());
    z->avail_out = static_cast<uInt>(saida.size());
    if (deflate(z.get(), Z_FINISH) != Z_STREAM_END)
        throw EFisDFeException(QStringLiteral("Erro ao compactar o lote"));
    saida.truncate(static_cast<qsizetype>(z->total_out));
    return saida;
}

bool Gunzip(const QByteArray& compactado, QByteArray& dados) {
    dados.clear();
    if (compactado.isEmpty())
        return false;
    std::unique_ptr<z_stream, LiberaInflate> z(new z_stream{});
    if (inflateInit2(z.get(), kJanelaGzip) != Z_OK)
        return false;
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compactado.constData()));
    z->avail_in = static_cast<uInt>(compactado.size());
    QByteArray saida;
    char bloco[16384];
    int r = Z_OK;
    do {
        z->next_out = reinterpret_cast<Bytef*>(bloco);
        z->avail_out = sizeof bloco;
        r = inflate(z.get(), Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END)
            return false;
        saida.append(bloco, static_cast<qsizetype>(sizeof bloco - z->avail_out));
        if (saida.size() > kTamanhoMaximo)
            return false;
        // No progress with input left means a cut-off container.
        if (r == Z_OK && z->avail_in == 0 && z->avail_out != 0)
            return false;
    } while (r != Z_STREAM_END);
    // Bytes after the container's end are not part of the document.
    if (z->avail_in != 0)
        return false;
    dados = saida;
    return true;
}

bool DecodificarDocZip(const QByteArray& base64, QByteArray& xml) {
    xml.clear();
    const auto decodificado = QByteArray::fromBase64Encoding(
        base64.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decodificado)
        return false;
    return Gunzip(*decodificado, xml);
}

} // namespace velk
