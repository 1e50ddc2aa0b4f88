#pragma once
// The price check: the cashier reads or types a barcode (or a scale label)
// and sees the product's name, unit and the price the sale would charge,
// without touching the sale.
#include "ui_UConsProdCodBarra.h"

#include "UCurrency.h"

#include <QDialog>

class TFrmConsProdCodBarra : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConsProdCodBarra(QWidget* parent = nullptr);
    ~TFrmConsProdCodBarra() override;

    Ui::TFrmConsProdCodBarra ui;

    // Enter in EdtCodBarra with a code.
    void BuscaCodigo();

    // Kept while the program runs: the digits of a scale label's product
    // code (PARAMETROS.TAMANHO_CODIGO_BALANCA) and the last result.
    static int TamanhoCodigo;
    static velk::Currency QuantidadeEmbalagem;
    static velk::Currency Preco;
    static QString Unidade;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FormShow();
    void Foca();
};
