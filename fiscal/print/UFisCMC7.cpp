/*
 * Strips everything but digits from a cheque line and slices the 30 by position; any other count
 * returns Valido false, fields empty.
 */
#include "UFisCMC7.h"

TFisCMC7 LerLinhaCMC7(const QString& linha) {
    QString digitos;
    for (const QChar c : linha)
        if (c.isDigit())
            digitos += c;
    TFisCMC7 r;
    if (digitos.size() != 30)
        return r;
    r.Valido = true;
    r.Banco = digitos.left(3).toInt();
    r.Agencia = digitos.mid(3, 4);
    r.Compensacao = digitos.mid(8, 3);
    r.Numero = digitos.mid(11, 6);
    r.Conta = digitos.mid(19, 10);
    return r;
}
