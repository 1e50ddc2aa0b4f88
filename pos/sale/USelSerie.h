#pragma once
// Pick of a free serial number of the product CodProdutoSerie; the choice is
// left in NumeroSerieItem (empty: none).
#include "ui_USelSerie.h"

#include <QDialog>
#include <QStandardItemModel>

class TfrmSelSerie : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelSerie(QWidget* parent = nullptr);
    Ui::TfrmSelSerie ui;
    // `grade`: Enter in the grid (its own empty-choice text).
    void Seleciona(bool grade);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    QStandardItemModel FModelo;
};
