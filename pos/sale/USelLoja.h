#pragma once
// Pick of the store an item leaves from, with each store's stock of the
// product CodProdutoLoja: the back office's stores when it answers, the local
// copy otherwise. The choice is left in LojaItem and EstoqueLojaItem.
#include "ui_USelLoja.h"

#include <QDialog>
#include <QStandardItemModel>

class TfrmSelLoja : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelLoja(QWidget* parent = nullptr);
    Ui::TfrmSelLoja ui;
    void Seleciona();
    enum Coluna { NOME, ESTOQUE, Colunas };

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    QStandardItemModel FModelo;
};
