#pragma once
// Client search on the back office for the open sale: choosing a client
// imports or refreshes it, checks what an NFC-e needs and hands it to the sale.
#include "ui_UConsCliVelk.h"

#include <QDialog>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <vector>

class TFrmConsCliVelk : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConsCliVelk(QWidget* parent = nullptr);
    ~TFrmConsCliVelk() override;

    Ui::TFrmConsCliVelk ui;

    void BtnBuscarClick();
    void BtnSelecionarClick();

    // Grid columns.
    enum Coluna { CODIGO, NOME, APELIDO, CPF, ENDERECO, BAIRRO, TELEFONE, Colunas };

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FormShow();
    void FormClose();
    void Preenche();

    QStandardItemModel m_modelo;
    std::vector<QSqlRecord> m_linhas;
    // The last search, run again after a client was imported.
    int m_tipo = -1;
    QString m_texto;
};

// The field a chosen client lacks for an NFC-e, the last failing check winning;
// empty when its registration is complete.
QString CampoFaltanteCliente(const QSqlRecord& cliente);
