#pragma once
// Closing of the cash sessions of this terminal left open on earlier days
// ("Fechamento do Caixa"): a self-driving window that, once shown, presses OK
// by itself and closes them all with today's date and the current time.
#include "UCaixaBase.h"

#include <QDate>

class TFrmFechamento : public TFrmCaixaBase {
    Q_OBJECT
public:
    explicit TFrmFechamento(QWidget* parent = nullptr); // FormCreate

    void BtnOkClick() override;

protected:
    void FormShow() override;

private:
    QLineEdit* EdtData;
    QLineEdit* EdtHora;
};

// Today's date taken as "dd/MM/yy" and read back (two-digit years in the
// century around today); an invalid date when it cannot be read.
QDate DataMovimento();
