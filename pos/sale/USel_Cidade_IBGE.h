#pragma once
// Picks a city and its IBGE code for the walk-in customer's address.
#include "ui_USel_Cidade_IBGE.h"

#include <QDialog>
#include <QPointer>
#include <QStandardItemModel>

class QLineEdit;

class TFrmSel_Cidade_IBGE : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSel_Cidade_IBGE(QWidget* parent = nullptr);

    Ui::TFrmSel_Cidade_IBGE ui;

    // The walk-in window's fields that "Selecionar" fills.
    QPointer<QLineEdit> EdtIBGE, EdtCidRes, EdtUF;

    void BTBuscarClick();
    void BTSelecionarClick();

    enum Coluna { CODIGO, CIDADE, UF, ESTADO, Colunas };

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FormShow();
    // Lists the cities whose name contains `texto` (all for an empty one);
    // the number listed.
    int Lista(const QString& texto);

    QStandardItemModel m_modelo;
};
