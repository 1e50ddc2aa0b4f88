#pragma once
// Client search on the terminal's own clients: the cashier finds a client by
// code, name or document and, when its registration has what an NFC-e needs,
// makes it the client of the sale (paid in cash).
#include "ui_UConsCli.h"

#include <QDialog>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <vector>

class TFrmConsCli : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConsCli(QWidget* parent = nullptr);
    ~TFrmConsCli() override;

    Ui::TFrmConsCli ui;

    void BtnOkClick();        // "&Buscar"
    void BtnLocalizarClick(); // "&Selecionar"

    // Grid columns.
    enum Coluna { CODIGO, NOME, CPF, ENDERECO, BAIRRO, TELEFONE, TP, CONVENIO, Colunas };

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FormShow();

    QStandardItemModel m_modelo;
    std::vector<QSqlRecord> m_linhas;
};

// The message of the first check a client's registration fails before it can
// be the client of an NFC-e; empty when it passes them all.
QString VerificaCadastroCliente(const QSqlRecord& cliente);
