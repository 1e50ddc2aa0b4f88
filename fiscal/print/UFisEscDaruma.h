/*
 * Declares the driver for Daruma printers, which reads the model's data once connected and
 * configures itself from it.
 */
#pragma once
// Daruma printers.
#include "UFisPosPrinter.h"

class TFisEscDaruma : public TFisPosPrinterClass {
public:
    explicit TFisEscDaruma(TFisPosPrinter* owner);

    // Set by Configurar after its string went out; while false, ComandoInicializa puts a default
    // configuration string first.
    bool FConfigurado = false;

    void Configurar() override;
    QByteArray ComandoInicializa() override;
    QByteArray ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo) override;
    QByteArray ComandoQrCode(const QByteArray& codigo) override;
    QByteArray ComandoLogo() override;
    QByteArray ComandoGaveta(int numGaveta) override;
    void LerStatus(TFisPosPrinterStatus& status) override;
    QString LerInfo() override;

    // 1B C6, 30 "X", the flag byte, 9 "X".
    static QByteArray StringConfiguracao(char flag);
};
