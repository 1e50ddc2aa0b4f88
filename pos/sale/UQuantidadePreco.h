#pragma once
// The prompt of the item being entered: its quantity, its unit price or both.
// The caller proposes the values, shows it modally and on OK reads them back.
#include "ui_UQuantidadePreco.h"

#include "UCurrency.h"

#include <QDialog>

enum TTipoQP { tPQ, tP, tQ };

class TfrmQuantidadePreco : public QDialog {
    Q_OBJECT
public:
    explicit TfrmQuantidadePreco(QWidget* parent = nullptr);

    Ui::TfrmQuantidadePreco ui;

    TTipoQP Tipo = tPQ;
    // In: proposed; out (on OK): typed. A text that is no number gives 0.
    velk::Currency Quantidade;
    velk::Currency Valor;

    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
};
