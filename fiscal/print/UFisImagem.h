#pragma once
// Monochrome images for printers. A raster is rows top to bottom, each row
// ceil(width/8) bytes, most significant bit leftmost, bit 1 = printed dot.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace FisImagem {

// "BM" with one colour plane and one bit per pixel (the 16-bit values at 26).
bool BMPMonocromatico(const QByteArray& bmp);
// A picture as raster: a dot where the brightness is below `limiar`.
void ImagemToRasterStr(const QImage& imagem, int limiar, QByteArray& raster, int& largura,
                       int& altura);
// A BMP stream as raster; an unreadable stream gives nothing.
void BMPToRasterStr(const QByteArray& bmp, QByteArray& raster, int& largura, int& altura);
// "0"/"1" art, one text line per row ("1" = dot); rows padded with "0" to a
// multiple of 8.
void AsciiArtToRasterStr(const QString& arte, QByteArray& raster, int& largura, int& altura);
// The column data of the rows [linhaInicial, linhaInicial + 8*bytesPorColuna):
// per dot column `bytesPorColuna` bytes, top byte first, top dot in the most
// significant bit; rows past the image are blank.
QByteArray ColunasDaFaixa(const QByteArray& raster, int largura, int altura, int linhaInicial,
                          int bytesPorColuna);

} // namespace FisImagem
