#pragma once
// Base search window: a search kind, a text, a grid of results; derived
// windows supply the search and the selection.
#include "ui_UConsNovo.h"

#include <QDialog>

class TFrmConsNovo : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConsNovo(QWidget* parent = nullptr);
    int Tag = 0;
    Ui::TFrmConsNovo ui;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    virtual void FormShow();
    virtual void BtnOKClick() {}
    virtual void BtnLocalizarClick() {}
    void ComboConsChange(int indice);
};
