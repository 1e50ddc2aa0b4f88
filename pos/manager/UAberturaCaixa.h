#pragma once
// Opening of today's cash session of this terminal ("Abertura do Caixa"): a
// self-driving window that, once shown, presses OK by itself and inserts the
// ABRE_FECHA_CAIXA row of the day.
#include "UCaixaBase.h"

class TFrmAberturaCaixa : public TFrmCaixaBase {
    Q_OBJECT
public:
    explicit TFrmAberturaCaixa(QWidget* parent = nullptr); // FormCreate

    void BtnOkClick() override;

protected:
    void FormShow() override;

private:
    QLineEdit* EdtData;
    QLineEdit* EdtHora;
    QLineEdit* EdtSuprimento;
};
