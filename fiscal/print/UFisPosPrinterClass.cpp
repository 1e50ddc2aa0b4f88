// The dialect base: the plain-text printer.
#include "UFisImagem.h"
#include "UFisPosPrinter.h"

#include <QFile>
#include <QImage>

// Keeps the owner pointer as given. ComandoInicializa reads the owner's settings through it
// without a null check, so it must point to a live owner by then.
TFisPosPrinterClass::TFisPosPrinterClass(TFisPosPrinter* owner) : m_posPrinter(owner) {}

TFisPosPrinterClass::~TFisPosPrinterClass() = default;

// Gives the barcode back as plain characters and ignores the tag, so the content still prints as
// readable text.
QByteArray TFisPosPrinterClass::ComandoCodBarras(const QByteArray& /*tag*/,
                                                 const QByteArray& codigo) {
    return codigo;
}

QByteArray TFisPosPrinterClass::ComandoQrCode(const QByteArray& codigo) {
    return codigo;
}

// 0 selects the default spacing. Any other value is appended to the command prefix as one raw
// byte, so 30 sends the prefix followed by byte 0x1E.
QByteArray TFisPosPrinterClass::ComandoEspacoEntreLinhas(quint8 espacos) {
    if (espacos == 0)
        return Cmd.EspacoEntreLinhasPadrao;
    // Without a prefix the spacing byte would go out alone and be taken as text or as some other
    // control code.
    if (Cmd.EspacoEntreLinhas.isEmpty())
        return {};
    return Cmd.EspacoEntreLinhas + char(espacos);
}

QByteArray TFisPosPrinterClass::ComandoPaginaCodigo(TFisPosPaginaCodigo /*pagina*/) {
    return {};
}

QByteArray TFisPosPrinterClass::ComandoGaveta(int /*numGaveta*/) {
    return {};
}

// Builds the start-up bytes from the owner's current settings, line spacing first and then the
// code page. The code page part is empty here, since ComandoPaginaCodigo returns nothing.
QByteArray TFisPosPrinterClass::ComandoInicializa() {
    return ComandoEspacoEntreLinhas(m_posPrinter->EspacoEntreLinhas) +
           ComandoPaginaCodigo(m_posPrinter->PaginaDeCodigo);
}

// Each skipped line is a blank followed by the line feed command. A count of zero or less gives an
// empty result.
QByteArray TFisPosPrinterClass::ComandoPuloLinhas(int numLinhas) {
    QByteArray r;
    for (int i = 0; i < numLinhas; ++i)
        r += ' ' + Cmd.PuloDeLinha;
    return r;
}

// Maps a style and its on/off state to a command. Font B has no "off" command of its own: turning
// it off selects font A. Styles not listed give no bytes.
QByteArray TFisPosPrinterClass::ComandoFonte(TFisPosTipoFonte tipo, bool ligar) {
    switch (tipo) {
    case ftCondensado:
        return ligar ? Cmd.LigaCondensado : Cmd.DesligaCondensado;
    case ftExpandido:
        return ligar ? Cmd.LigaExpandido : Cmd.DesligaExpandido;
    case ftNegrito:
        return ligar ? Cmd.LigaNegrito : Cmd.DesligaNegrito;
    case ftSublinhado:
        return ligar ? Cmd.LigaSublinhado : Cmd.DesligaSublinhado;
    case ftInvertido:
        return ligar ? Cmd.LigaInvertido : Cmd.DesligaInvertido;
    case ftItalico:
        return ligar ? Cmd.LigaItalico : Cmd.DesligaItalico;
    case ftFonteB:
        return ligar ? Cmd.FonteB : Cmd.FonteA;
    case ftAlturaDupla:
        return ligar ? Cmd.LigaAlturaDupla : Cmd.DesligaAlturaDupla;
    default:
        return {};
    }
}

// The outputs are reset first, so a blank name returns an empty raster and size 0 x 0, which
// doRaster turns into no command. A name that is given but not found throws instead.
void TFisPosPrinterClass::ArquivoImagemToRasterStr(const QString& arquivo, QByteArray& raster,
                                                   int& largura, int& altura) {
    raster.clear();
    largura = altura = 0;
    const QString nome = arquivo.trimmed();
    if (nome.isEmpty())
        return;
    if (!QFile::exists(nome))
        throw EPosPrinterException(QStringLiteral("Arquivo: %1 não encontrado").arg(nome));
    FisImagem::ImagemToRasterStr(QImage(nome), 127, raster, largura, altura);
}

namespace {
// A picture (file or BMP stream) as raster, then the dialect's builder for it.
using Construtor = QByteArray (TFisPosPrinterClass::*)(const QByteArray&, int, int);
// The pointer to member lets printing and logo storing share one path. An empty raster stops here,
// so the builder is not called without picture data.
QByteArray doRaster(TFisPosPrinterClass& d, Construtor construtor, const QByteArray& raster,
                    int largura, int altura) {
    return raster.isEmpty() ? QByteArray() : (d.*construtor)(raster, largura, altura);
}
QByteArray deArquivo(TFisPosPrinterClass& d, Construtor construtor, const QString& arquivo) {
    QByteArray raster;
    int largura = 0, altura = 0;
    TFisPosPrinterClass::ArquivoImagemToRasterStr(arquivo, raster, largura, altura);
    return doRaster(d, construtor, raster, largura, altura);
}
QByteArray deBmp(TFisPosPrinterClass& d, Construtor construtor, const QByteArray& bmp) {
    QByteArray raster;
    int largura = 0, altura = 0;
    FisImagem::BMPToRasterStr(bmp, raster, largura, altura);
    return doRaster(d, construtor, raster, largura, altura);
}
} // namespace

QByteArray TFisPosPrinterClass::ComandoImprimirImagemArquivo(const QString& arquivo) {
    return deArquivo(*this, &TFisPosPrinterClass::ComandoImprimirImagemRasterStr, arquivo);
}

QByteArray TFisPosPrinterClass::ComandoGravarLogoArquivo(const QString& arquivo) {
    return deArquivo(*this, &TFisPosPrinterClass::ComandoGravarLogoRasterStr, arquivo);
}

QByteArray TFisPosPrinterClass::ComandoImprimirImagemStream(const QByteArray& bmp) {
    return deBmp(*this, &TFisPosPrinterClass::ComandoImprimirImagemRasterStr, bmp);
}

QByteArray TFisPosPrinterClass::ComandoGravarLogoStream(const QByteArray& bmp) {
    return deBmp(*this, &TFisPosPrinterClass::ComandoGravarLogoRasterStr, bmp);
}

// The "=" belongs to the prefix, so looking up "Serie" does not hit "SerieX=1". For "Serie=123"
// the first 6 characters are skipped, leaving "123". The first match wins, and a missing name
// gives an empty text.
QString TFisPosPrinterClass::valorInfo(const QString& nome) const {
    for (const QString& l : Info)
        if (l.startsWith(nome + u'='))
            return l.mid(nome.size() + 1);
    return {};
}

// Drops one leading "_" or ":" from the value, so "_ABC" is stored as "ABC". A value with nothing
// left, such as "_", adds no entry. Repeated names are appended, and valorInfo keeps returning the
// earliest.
void TFisPosPrinterClass::adicionaInfo(const QString& nome, const QString& valor) {
    QString v = valor.trimmed();
    if (v.startsWith(u'_') || v.startsWith(u':'))
        v = v.mid(1);
    if (!v.trimmed().isEmpty())
        Info << nome + u'=' + v;
}
