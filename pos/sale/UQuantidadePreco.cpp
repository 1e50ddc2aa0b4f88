/*
 * Each showing loads both edits from Quantidade and Valor, and only BitBtn1Click parses them back,
 * so a cancel leaves the proposals untouched. Tipo and the values must be set before the dialog is
 * shown.
 */
#include "UQuantidadePreco.h"

#include "UEntradaVenda.h"
#include "UTeclasConsulta.h"

#include <QKeyEvent>
#include <QPushButton>

using velk::Currency;

namespace {
// The decimals of the sale screen's own quantity and unit-price edits.
constexpr int CasasQuantidade = 3;
constexpr int CasasValor = 2;
} // namespace

TfrmQuantidadePreco::TfrmQuantidadePreco(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    connect(ui.BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(ui.BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
}

void TfrmQuantidadePreco::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfrmQuantidadePreco::FormShow() {
    ui.EdtValorUnitario->setText(velk::FormataValor(Valor, CasasValor));
    ui.EdtQuant->setText(velk::FormataValor(Quantidade, CasasQuantidade));
    // tP hides the quantity, tQ the price, and tPQ shows both with the focus on the quantity.
    ui.pnlQuantidade->setVisible(Tipo != tP);
    ui.pnlValor->setVisible(Tipo != tQ);
    QLineEdit* foco = Tipo == tP ? ui.EdtValorUnitario : ui.EdtQuant;
    foco->setFocus();
    foco->selectAll();
}

void TfrmQuantidadePreco::BitBtn1Click() {
    // Both edits are read whatever Tipo is; the hidden one returns the text FormShow formatted.
    Valor = velk::ValorDigitado(ui.EdtValorUnitario->text()).value_or(Currency());
    Quantidade = velk::ValorDigitado(ui.EdtQuant->text()).value_or(Currency());
    accept();
}

void TfrmQuantidadePreco::keyPressEvent(QKeyEvent* event) {
    // QDialog would take Enter as a click on the default button, so EnterComoTab gets the key
    // first.
    if (!consulta::EnterComoTab(this, event))
        QDialog::keyPressEvent(event); // Esc rejects
}
