#pragma once
// The ESC/POS Epson dialect and the printer families that speak it with a
// few differences. Also the byte builders other families borrow.
#include "UFisPosPrinter.h"

namespace EscPos {
// Byte values as a string: Bytes({0x1B, 0x40}).
QByteArray Bytes(std::initializer_list<int> valores);
bool Bit(uchar valor, int n);
// How one bit of a status byte reads: set (or clear, `ligado` false) -> status.
struct BitStatus {
    int bit;
    bool ligado;
    TFisPosTipoStatus status;
};
void AplicaBits(TFisPosPrinterStatus& status, uchar valor, std::initializer_list<BitStatus> regras);
QByteArray LE2(int v);
QByteArray LE4(qint64 v);
// Barcode, ESC/POS form (GS w, GS h, GS H, GS k m n data); other tags: the code.
QByteArray CodBarras(const TFisPosPrinter& pp, const QByteArray& tag, const QByteArray& codigo);
// The Code 128 form without the "{x" subset prefix, for families that set it themselves.
QByteArray CodBarras128SemSubconjunto(const TFisPosPrinter& pp, const QByteArray& tag,
                                      const QByteArray& codigo);
// QR code pieces: module size, error level, data and print, with `gs` as lead byte.
QByteArray QrCodeCorpo(const TFisPosPrinter& pp, const QByteArray& codigo, char gs = 0x1D);
QByteArray PaginaCodigo(TFisPosPaginaCodigo pagina);
// Images as 24-dot bands of column data (ESC *), optionally a line feed per band.
QByteArray ImagemEmColunas(TFisPosPrinterClass& d, const QByteArray& raster, int largura,
                           int altura, bool comLF);
// Logos of older printers (FS p / FS q), logo number n.
QByteArray LogoLegado(const TFisPosPrinter& pp, int n);
QByteArray GravaLogoLegado(int n, const QByteArray& raster, int largura, int altura);
// The number written by the two key-code characters; `padrao` when not one.
int NumeroKeyCodes(const TFisConfigLogo& logo, int padrao);
} // namespace EscPos

class TFisEscPosEpson : public TFisPosPrinterClass {
public:
    explicit TFisEscPosEpson(TFisPosPrinter* owner);

    QByteArray ComandoFonte(TFisPosTipoFonte tipo, bool ligar) override;
    QByteArray ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo) override;
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QByteArray ComandoPaginaCodigo(TFisPosPaginaCodigo pagina) override;
    QByteArray ComandoGaveta(int numGaveta) override;
    QByteArray ComandoConfiguraModoPagina() override;
    QByteArray ComandoPosicionaModoPagina(QPoint posicao) override;
    QByteArray ComandoCarregaCheque(bool lerMICR, int segundos) override;
    QByteArray ComandoEjetarCheque() override;
    void LerStatus(TFisPosPrinterStatus& status) override;
    QString LerInfo() override;
    QByteArray ComandoLerCMC7(int segundos) override;
    QByteArray LeituraCheque() override;
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura,
                                              int altura) override;
    QByteArray ComandoLogo() override;
    QByteArray ComandoGravarLogoRasterStr(const QByteArray& raster, int largura,
                                          int altura) override;
    QByteArray ComandoApagarLogo() override;
    virtual void VerificarKeyCodes();

protected:
    // 1B 21 n from the font state with the kind set or cleared.
    QByteArray fonteCombinada(TFisPosTipoFonte tipo, bool ligar, bool italicoNoByte,
                              bool fonteBNoByte);
    QByteArray esperaCheque(int segundos) const;
};

class TFisEscDiebold : public TFisEscPosEpson {
public:
    explicit TFisEscDiebold(TFisPosPrinter* owner);
    QByteArray ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo) override;
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QByteArray ComandoLogo() override;
    QString LerInfo() override;
};

class TFisEscCustomPos : public TFisEscPosEpson {
public:
    explicit TFisEscCustomPos(TFisPosPrinter* owner);
    QByteArray ComandoFonte(TFisPosTipoFonte tipo, bool ligar) override;
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QByteArray ComandoConfiguraModoPagina() override { return {}; }
    void VerificarKeyCodes() override;
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura,
                                              int altura) override;
    QByteArray ComandoGravarLogoRasterStr(const QByteArray& raster, int largura,
                                          int altura) override;
    QByteArray ComandoApagarLogo() override;
    QString LerInfo() override;
};

class TFisEscPosStar : public TFisEscPosEpson {
public:
    explicit TFisEscPosStar(TFisPosPrinter* owner);
    QByteArray ComandoPaginaCodigo(TFisPosPaginaCodigo pagina) override;
    QByteArray ComandoGaveta(int numGaveta) override;
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura,
                                              int altura) override;
    void LerStatus(TFisPosPrinterStatus& status) override;
};

class TFisEscZJiang : public TFisEscPosEpson {
public:
    explicit TFisEscZJiang(TFisPosPrinter* owner);
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    void VerificarKeyCodes() override;
};

class TFisEscGPrinter : public TFisEscPosEpson {
public:
    explicit TFisEscGPrinter(TFisPosPrinter* owner);
};

class TFisEscDatecs : public TFisEscPosEpson {
public:
    explicit TFisEscDatecs(TFisPosPrinter* owner);
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    void VerificarKeyCodes() override;
    QString LerInfo() override;
};

class TFisEscSunmi : public TFisEscPosEpson {
public:
    explicit TFisEscSunmi(TFisPosPrinter* owner);
    QByteArray ComandoFonte(TFisPosTipoFonte tipo, bool ligar) override;
    QByteArray ComandoPaginaCodigo(TFisPosPaginaCodigo pagina) override;
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura,
                                              int altura) override;
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QByteArray ComandoLogo() override { return {}; }
    QByteArray ComandoGravarLogoRasterStr(const QByteArray&, int, int) override { return {}; }
    QByteArray ComandoApagarLogo() override { return {}; }
    QString LerInfo() override;
};
