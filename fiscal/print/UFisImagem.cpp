/*
 * Packs pictures and "0"/"1" text art into one-bit rasters and cuts bands of rows out of a raster
 * for printers that want column bytes. BMP streams are decoded and handed on to ImagemToRasterStr,
 * while text art is packed directly. ColunasDaFaixa works on a raster from either path, as long as
 * it gets the width and height that came with it.
 */
#include "UFisImagem.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

namespace FisImagem {

bool BMPMonocromatico(const QByteArray& bmp) {
    // Offsets 28 and 29 hold the last value read, so 30 bytes are the least that can be tested.
    if (bmp.size() < 30 || !bmp.startsWith("BM"))
        return false;
    const auto* p = reinterpret_cast<const uchar*>(bmp.constData());
    return qFromLittleEndian<quint16>(p + 26) == 1 && qFromLittleEndian<quint16>(p + 28) == 1;
}

void ImagemToRasterStr(const QImage& imagem, int limiar, QByteArray& raster, int& largura,
                       int& altura) {
    raster.clear();
    largura = imagem.width();
    altura = imagem.height();
    if (imagem.isNull())
        return;
    const QImage rgb = imagem.convertToFormat(QImage::Format_RGB32);
    // A width of 10 takes (10 + 7) / 8 = 2 bytes, and the 6 spare bits at the end stay blank.
    const int bytesLinha = (largura + 7) / 8;
    raster.fill('\0', qsizetype(bytesLinha) * altura);
    for (int y = 0; y < altura; ++y) {
        const auto* linha = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < largura; ++x)
            if (qGray(linha[x]) < limiar)
                raster[y * bytesLinha + x / 8] =
                    char(raster[y * bytesLinha + x / 8] | (0x80 >> (x % 8)));
    }
}

void BMPToRasterStr(const QByteArray& bmp, QByteArray& raster, int& largura, int& altura) {
    ImagemToRasterStr(QImage::fromData(bmp, "BMP"), 127, raster, largura, altura);
}

void AsciiArtToRasterStr(const QString& arte, QByteArray& raster, int& largura, int& altura) {
    raster.clear();
    QStringList linhas = arte.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    while (!linhas.isEmpty() && linhas.last().trimmed().isEmpty())
        linhas.removeLast();
    largura = 0;
    for (QString& l : linhas) {
        l = l.trimmed();
        largura = std::max(largura, int(l.size()));
    }
    // A longest line of 10 characters gives 17 / 8 * 8 = 16 dots, so each row fills whole bytes.
    largura = (largura + 7) / 8 * 8;
    altura = int(linhas.size());
    if (largura == 0)
        return;
    const int bytesLinha = largura / 8;
    for (const QString& l : linhas) {
        QByteArray linha(bytesLinha, '\0');
        for (int x = 0; x < l.size(); ++x)
            if (l[x] == u'1')
                linha[x / 8] = char(linha[x / 8] | (0x80 >> (x % 8)));
        raster += linha;
    }
}

QByteArray ColunasDaFaixa(const QByteArray& raster, int largura, int altura, int linhaInicial,
                          int bytesPorColuna) {
    const int bytesLinha = (largura + 7) / 8;
    QByteArray colunas(qsizetype(largura) * bytesPorColuna, '\0');
    for (int x = 0; x < largura; ++x) {
        const uchar mascara = uchar(0x80 >> (x % 8));
        for (int k = 0; k < bytesPorColuna * 8; ++k) {
            const int y = linhaInicial + k;
            if (y >= altura)
                break;
            // Dot x = 10 of a row sits in byte 1 under mask 0x20. With k = 9 it lands in byte 1 of
            // its column, under 0x40.
            const qsizetype i = qsizetype(y) * bytesLinha + x / 8;
            if (i < raster.size() && (uchar(raster[i]) & mascara))
                colunas[x * bytesPorColuna + k / 8] =
                    char(colunas[x * bytesPorColuna + k / 8] | (0x80 >> (k % 8)));
        }
    }
    return colunas;
}

} // namespace FisImagem
