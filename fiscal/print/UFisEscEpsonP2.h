#pragma once
// Epson dot-matrix printers of the ESC/P2 family: text, fonts and spacing only.
#include "UFisPosPrinter.h"

class TFisEscEpsonP2 : public TFisPosPrinterClass {
public:
    explicit TFisEscEpsonP2(TFisPosPrinter* owner);
};
