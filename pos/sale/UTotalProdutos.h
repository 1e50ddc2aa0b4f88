#pragma once
// F2 of the closing window: the sale's totals of promotional and other items.
#include "UCurrency.h"
#include "ui_UTotalProdutos.h"

#include <QDialog>

class TFrmTotalProdutos : public QDialog {
    Q_OBJECT
public:
    TFrmTotalProdutos(velk::Currency Promocao, velk::Currency ForaPromocao,
                      QWidget* parent = nullptr);

    // Shown modally; the window goes away when closed.
    static void Mostra(velk::Currency Promocao, velk::Currency ForaPromocao,
                       QWidget* parent = nullptr);

private:
    Ui::TFrmTotalProdutos ui;
};
