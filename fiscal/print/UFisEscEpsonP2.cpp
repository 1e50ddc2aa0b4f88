/*
 * Fills the command table for ESC/P2 dot-matrix printers and lists the tags they cannot serve,
 * leaving the rest to the base class.
 */
#include "UFisEscEpsonP2.h"

TFisEscEpsonP2::TFisEscEpsonP2(TFisPosPrinter* owner) : TFisPosPrinterClass(owner) {
    ModeloStr = QStringLiteral("EscEpsonP2");
    // Reset followed by 0F, so the printer is back in condensed type after each reset.
    Cmd.Zera = QByteArray("\x1B\x40\x0F", 3);
    Cmd.EspacoEntreLinhasPadrao = QByteArray("\x1B\x32", 2);
    Cmd.EspacoEntreLinhas = QByteArray("\x1B\x30", 2);
    Cmd.LigaCondensado = QByteArray("\x0F", 1);
    Cmd.DesligaCondensado = QByteArray("\x12", 1);
    // Copies of the two entries above, so those must be set first. Normal type is condensed here,
    // the same as font B, while font A switches condensed off.
    Cmd.FonteNormal = Cmd.LigaCondensado;
    Cmd.FonteB = Cmd.LigaCondensado;
    Cmd.FonteA = Cmd.DesligaCondensado;
    Cmd.LigaNegrito = QByteArray("\x1B\x47", 2);
    Cmd.DesligaNegrito = QByteArray("\x1B\x48", 2);
    Cmd.LigaExpandido = QByteArray("\x1B\x57\x31", 3);
    Cmd.DesligaExpandido = QByteArray("\x1B\x57\x30", 3);
    Cmd.LigaSublinhado = QByteArray("\x1B\x2D\x01", 3);
    // The explicit length matters: without it the array would end before the 00 and lose the
    // parameter.
    Cmd.DesligaSublinhado = QByteArray("\x1B\x2D\x00", 3);
    Cmd.LigaItalico = QByteArray("\x1B\x34", 2);
    Cmd.DesligaItalico = QByteArray("\x1B\x35", 2);
    TagsNaoSuportadas = {"<ean8>",         "<ean13>",
                         "<std>",          "<inter>",
                         "<code11>",       "<code39>",
                         "<code93>",       "<code128>",
                         "<upca>",         "<upce>",
                         "<codabar>",      "<msi>",
                         "<code128a>",     "<code128b>",
                         "<code128c>",     "<qrcode>",
                         "<ad>",           "<ae>",
                         "<ce>",           "<in>",
                         "</in>",          "</corte_parcial>",
                         "</corte_total>", "<logo_imprimir>",
                         "</abre_gaveta>", "<abre_gaveta>",
                         "</beep>",        "<mp>"};
}
