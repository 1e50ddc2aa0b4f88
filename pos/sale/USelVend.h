#pragma once
// The seller of this terminal: OK leaves the code shown in the seller chosen
// on the terminal (CodVendedor).
#include "ui_USelVend.h"

#include <QDialog>

class TfrmSelVend : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelVend(QWidget* parent = nullptr);
    int cod_vendi = 0; // the current seller, set by the caller
    Ui::TfrmSelVend ui;
    void BtnConsVendClick();
    void BtnOKClick();

protected:
    void showEvent(QShowEvent* event) override;
};
