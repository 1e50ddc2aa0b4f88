#pragma once
// The owner of the card-payment component in tests: a small fiscal printer
// (state letter, subtotal, amount to pay) that moves V -> P -> L as commands
// come, answers every event of the component and of the CliSiTef kind, and
// records what it was asked.
#include "UFisTEFD.h"

#include <QStringList>
#include <deque>

namespace velk::teste {

class TDonoTEFFalso {
public:
    explicit TDonoTEFFalso(TFisTEFD& tef, bool comAguardaResp = true);

    QChar Estado = QLatin1Char('V');
    Currency SubTotal;
    QString TotalAPagar = QStringLiteral("0");
    Currency Pago;

    // How many times opening a linked receipt fails before it works.
    int FalhasAbreVinculado = 0;
    // Answers of Yes/No questions in turn; when none is left the answer is No.
    std::deque<int> RespostasSimNao;
    // The option the operator picks in each menu (-1: none).
    int ItemMenu = -1;
    // Typed answers in turn; when none is left a preset answer is confirmed.
    std::deque<QString> Campos;

    QStringList Comandos;                // ECF commands and events, in order
    QStringList Mensagens;               // "<operation>: <text>"
    QStringList Vias;                    // "<type> <via>: <first line>"
    QStringList Menus;                   // title and options of each menu
    QStringList Titulos;                 // titles of the typed fields
    QList<int> Contagem;                 // seconds OnAguardaResp was given
    QStringList Confirmados, Cancelados; // NSUs the after-events received

    // Messages of one operation.
    QStringList MensagensDe(TFisTEFDOperacaoMensagem op) const;

private:
    TFisTEFD& FTEF;
};

} // namespace velk::teste
