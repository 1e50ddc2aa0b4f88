#pragma once
// The weighing dialog of the sale: reads the weight of a weighed product
// from the terminal's scale, shows it (or the scale's state) in large digits
// and closes three seconds after a good weight. Callers show it modally and
// read ErroBalanca and Quant.
#include "UCurrency.h"
#include "UFisBAL.h"
#include "ui_UFBalanca.h"

#include <QDialog>
#include <QTimer>

class TfrmBalanca : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBalanca(QWidget* parent = nullptr);
    ~TfrmBalanca() override;

    // True when the dialog ends without a good weight.
    bool ErroBalanca = false;
    // The weight read, in kilograms (4 decimals).
    velk::Currency Quant;

    // Controls, for the callers' and the tests' eyes.
    QLabel* Kilos() const { return ui.Kilos; }
    QLabel* Stat() const { return ui.Stat; }
    TFisBAL& Balanca() { return m_balanca; }
    const QTimer& Ler() const { return m_ler; }
    const QTimer& Fecha() const { return m_fecha; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormKeyDown(QKeyEvent* Key);
    void LerTimer();
    void FechaTimer();
    void BalancaLePeso(double Peso, const QByteArray& Resposta);
    // Lets pending window messages (Esc, repaints) run.
    static void ProcessaMensagens();

    Ui::TfrmBalanca ui;
    TFisBAL m_balanca;
    QTimer m_ler;
    QTimer m_fecha;
    int iFecha = 3;
};

// The caller's instance while the dialog is open (created, shown, read and
// freed by the caller).
inline TfrmBalanca* frmBalanca = nullptr;
