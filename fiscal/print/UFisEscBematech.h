/*
 * Declares the drivers for the Bematech command set; they override the parts of
 * TFisPosPrinterClass that depend on settings or on the printer's replies.
 */
#pragma once
// Bematech printers and the Elgin ones that follow their command set.
#include "UFisPosPrinter.h"

// Overrides return command bytes; LerStatus adds flags to the caller's status, and LerInfo returns
// its lines as one text.
class TFisEscBematech : public TFisPosPrinterClass {
public:
    explicit TFisEscBematech(TFisPosPrinter* owner);

    QByteArray ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo) override;
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QByteArray ComandoPaginaCodigo(TFisPosPaginaCodigo pagina) override;
    QByteArray ComandoGaveta(int numGaveta) override;
    QByteArray ComandoInicializa() override;
    QByteArray ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura,
                                              int altura) override;
    QByteArray ComandoLogo() override;
    QByteArray ComandoGravarLogoRasterStr(const QByteArray& raster, int largura,
                                          int altura) override;
    QByteArray ComandoApagarLogo() override;
    void LerStatus(TFisPosPrinterStatus& status) override;
    QString LerInfo() override;

private:
    // Throws unless the configured key codes are 1 and 0.
    void exigeLogoUmZero() const;
};

// Replaces the drawer, QR code and status handling only; the command table, barcodes, images,
// logos and LerInfo come from the base class.
class TFisEscElgin : public TFisEscBematech {
public:
    explicit TFisEscElgin(TFisPosPrinter* owner);
    QByteArray ComandoGaveta(int numGaveta) override;
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    void LerStatus(TFisPosPrinterStatus& status) override;
};
