#pragma once
// The blinking notice that a product cannot be sold: its registration lacks
// fiscal data (the fields are named) or it is inactive.
#include "ui_UProdutoNaoCadastrado.h"

#include <QDialog>
#include <QTimer>

class TFrmProdutoNaoCadastrado : public QDialog {
    Q_OBJECT
public:
    explicit TFrmProdutoNaoCadastrado(QWidget* parent = nullptr);

    Ui::TFrmProdutoNaoCadastrado ui;
    QTimer Timer1;

    // One blink: the caption alternates, the missing fields are (re)read.
    void Timer1Timer();
};
