#pragma once
// Change password: a user replaces the password of a USUARIO row after
// proving the current one.
#include "ui_UAlterarSenha.h"

#include <QDialog>

class TFrmAlterarSenha : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAlterarSenha(QWidget* parent = nullptr);

    void BtnOKClick();
    void BtnCancelarClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LimpaCampos();

    Ui::TFrmAlterarSenha ui;
};
