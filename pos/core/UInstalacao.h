#pragma once
// First-run wizard of a terminal without certificate or CSC: terminal number
// and series (optionally continuing another program's numbering), the
// back-office database, and the company, certificate and CSC the back office
// holds. Finishing registers the terminal, imports the back-office settings
// and starts the program again; "&Cancelar" ends it.
#include "ui_UInstalacao.h"

#include <QDialog>

class TfrmInstalacao : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInstalacao(QWidget* parent = nullptr);

    void btn_avancarClick();
    void btn_cancelarClick();
    // "Testa conexão e busca os dados da empresa no VELK".
    void btn_testarClick();
    // "Localizar banco de dados do VELK".
    void btn_localizarClick();
    void chk_continuarClick();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    bool AvancarCaixa();
    bool AvancarConexao();
    void Finaliza();
    // Fills the company, certificate and CSC fields from the back office's
    // EMPRESA on its open connection.
    void LeEmpresaVELK();
    void Erro(const QString& texto);

    Ui::TfrmInstalacao ui;
};
