#pragma once
// The magnetic line (CMC-7) of a Brazilian cheque: three fields of 8, 10 and
// 12 digits between the reader's separators ("<", ">", ":").
#include <QString>

struct TFisCMC7 {
    bool Valido = false;
    int Banco = 0;
    QString Agencia, Compensacao, Numero, Conta;
};

TFisCMC7 LerLinhaCMC7(const QString& linha);
