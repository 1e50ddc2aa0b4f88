#pragma once
// The walk-in customer of the open sale: name and CPF/CNPJ, optionally a full
// address found by its CEP, stored on the sale for the NFC-e.
#include "ui_UDadosClienteAvulso.h"

#include "UFisCEP.h"

#include <QDialog>

class TFrmDadosClienteAvulso : public QDialog {
    Q_OBJECT
public:
    explicit TFrmDadosClienteAvulso(QWidget* parent = nullptr);
    ~TFrmDadosClienteAvulso() override;

    Ui::TFrmDadosClienteAvulso ui;
    TFisCEP FisCEP1;

    void sSpeedButton1Click(); // CEP lookup
    void sSpeedButton4Click(); // city pick
    void BtnOkClick();
    void BitBtn1Click(); // "&Limpar"

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FormShow();
    void FormClose();
    void FisCEP1BuscaEfetuada(const QList<TFisEndereco>& enderecos);
    // A check of "&OK" failed: warning, focus on the field (or BtnOk again
    // for the fields only the lookups fill).
    void Falha(const QString& texto, QLineEdit* campo);
    void GravaVenda();
    void MostraClienteNaTela(const QString& nome);
};
