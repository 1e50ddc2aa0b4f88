#pragma once
// Unicode text in a printer's code page (glibc iconv). A character the code
// page lacks never fails a print: its base letter, else "?".
#include "UFisPosPrinter.h"

#include <QByteArray>
#include <QString>

QByteArray FisCodificaTexto(const QString& texto, TFisPosPaginaCodigo pagina);
