#pragma once
// Login window: shown once per start by the main data module; only a
// successful login or leaving the program ends it.
#include "ui_USenha.h"

#include <QDialog>

class TFrmSenha : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSenha(QWidget* parent = nullptr); // FormCreate

    // Loads the company into the state variables and refreshes some CONF.INI keys.
    void GravarINI();

    void BtnOKClick();
    void BtnCancelarClick();
    void BtnAlterarSenhaClick();

    // Whether the window may close now (set by a login attempt and by leaving).
    bool PodeFechar() const { return FFechar; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

public slots:
    void done(int resultado) override;
    void reject() override;

private:
    void FormCreate();
    void FormShow();
    void SenhaDeNovo();
    // The start-up checks and the back-office link run here, before the window
    // is ever shown: upgrade window, company and terminal captions, first-run
    // installation, back-office imports and the sales-table repairs.
    void VerificacoesIniciais();

    bool FFechar = false;
    Ui::TFrmSenha ui;
};
