#pragma once
// Price table and payment form of the sale being opened: sets
// TabelaPrecoVenda and CodFormaPadrao.
#include "ui_UFormasPagamento.h"

#include <QDialog>
#include <QStandardItemModel>

class TFrmFormasPagamento : public QDialog {
    Q_OBJECT
public:
    explicit TFrmFormasPagamento(QWidget* parent = nullptr);
    Ui::TFrmFormasPagamento ui;
    enum Coluna { DESCRICAO, CALC_TABELA, Colunas };
    void Seleciona();
    QStandardItemModel CDSFormas;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
};

// "TABELA - A VISTA" for 0, "TABELA - A PRAZO" for 1, empty otherwise.
QString CalcTabela(int tabelaPreco);
