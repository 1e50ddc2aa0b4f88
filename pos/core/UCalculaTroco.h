#pragma once
// The breakdown of a change into bank notes and coins, as the change display
// shows it: one row per denomination used, largest first.
#include "UCurrency.h"

#include <QObject>
#include <QString>
#include <vector>

// One row of the breakdown: "N" note (VALOR in reais) or "M" coin (VALOR in
// centavos), QUANT pieces.
struct TLinhaTroco {
    QString TIPO;
    int QUANT = 0;
    int VALOR = 0;
};

class TCalculaTroco : public QObject {
    Q_OBJECT
public:
    explicit TCalculaTroco(QObject* parent = nullptr) : QObject(parent) {}

    // Show a new change window after calculating.
    bool MostraTela = false;
    // The breakdown as text after the last calculation.
    QString TrocoSTR;
    // The rows of the last calculation, in the order computed.
    std::vector<TLinhaTroco> DBtroco;

    // Notes 100, 50, 20, 10, 5, 2, 1 reais; coins 50, 25, 10, 5, 1 centavos.
    static const int Notas[7];
    static const int Moedas[5];

    void CalcularTroco(velk::Currency Troco);
};

// A value as the run-time's plain float text under the Brazilian settings the
// program runs with: decimal comma, no thousands, no trailing zeros ("187,45", "3").
QString TextoDecimalSimples(velk::Currency valor);
