/*
 * Takes an item number and a password, deletes that row of the current sale and lowers the running
 * total by what the row was worth. Enter in the number field moves to the password, and Enter
 * there runs EdtSenhaEnter, which does all the work. The row's value is read before anything is
 * changed, because it can't be worked out once the row is gone. The database, the total and the
 * sale screen are then updated in that order.
 */
#include "UCancelaItem.h"

#include "UBanco.h"
#include "UDM.h"
#include "UECF.h"
#include "UEntradaVenda.h"
#include "ULog.h"
#include "USenhaLiberacao.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QSqlQuery>

using velk::Currency;

// For example, 2 units at 3.50 with a discount of 1.00 give 7.00 - 1.00 = 6.00. A cancelled row
// gives zero, so its value isn't taken off twice.
Currency ValorItemCancelado(Currency quantidade, Currency valor, Currency desconto,
                            bool jaCancelado, bool truncar) {
    if (jaCancelado)
        return {};
    return velk::TotalQuantidadePreco(quantidade, valor, truncar) - desconto;
}

TFrmCancelaItem::TFrmCancelaItem(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    // Up to three digits; the pattern also accepts an empty field, which EdtSenhaEnter tests for
    // itself.
    ui.EdtItem->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
    connect(ui.EdtItem, &QLineEdit::returnPressed, this, [this] { ui.EdtSenha->setFocus(); });
    connect(ui.EdtSenha, &QLineEdit::returnPressed, this, &TFrmCancelaItem::EdtSenhaEnter);
    if (DM)
        DM->ScaleForm(this, false);
}

void TFrmCancelaItem::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Read again at each opening, so a password changed in the meantime applies without a restart.
    FSenha = LeSenhaLiberacao(DM->IBDatabase.Banco());
    ui.EdtItem->clear();
    ui.EdtSenha->clear();
    ui.EdtItem->setFocus();
}

void TFrmCancelaItem::keyPressEvent(QKeyEvent* event) {
    // Enter belongs to the fields (no default button to press).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

// Accepting, rejecting and Esc all end up here, so the product name on the sale screen is cleared
// whichever way the window closes.
void TFrmCancelaItem::done(int r) {
    if (FrmVendasCaixa)
        FrmVendasCaixa->ui.PanelNomeProduto->clear();
    QDialog::done(r);
}

// Checks the number, then the row, then the password; each failure shows a message, puts the focus
// on the field to correct and changes nothing.
void TFrmCancelaItem::EdtSenhaEnter() {
    const QString texto = ui.EdtItem->text().trimmed();
    if (texto.isEmpty()) {
        ShowMessage(QStringLiteral("Digite a Ordem do Item na NFC-e"));
        ui.EdtItem->setFocus();
        return;
    }
    bool numero = false;
    const int ordem = texto.toInt(&numero);
    // Only a row of this sale can be cancelled: a number without a row
    // leaves the window open for another try.
    std::optional<Currency> valor;
    if (numero) {
        // An error is logged and leaves valor empty, so the cashier gets the same message as for a
        // number without a row.
        try {
            QSqlDatabase db = DM->IBDatabase.Banco();
            auto t = NovaTransacao(db);
            QSqlQuery q = ExecutaSql(db,
                                     QStringLiteral("SELECT COD_PRO, CANCELADO, QUANT, VALOR, "
                                                    "DESCONTO FROM ITENS_VENDA WHERE COD_VEN = "
                                                    ":CODVEN AND ORDEM = :ORD"),
                                     {{"CODVEN", CodVendaAtual}, {"ORD", ordem}});
            if (q.next())
                valor = ValorItemCancelado(ValorMonetario(q.value(2)), ValorMonetario(q.value(3)),
                                           ValorMonetario(q.value(4)), q.value(1).toInt() == 1,
                                           TruncarValores);
            q.finish();
            t->Commit();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Item a cancelar: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!valor) {
        ShowMessage(QStringLiteral("Verifique o Número do item"));
        ui.EdtItem->setFocus();
        return;
    }
    if (!ConfereSenhaLiberacao(ui.EdtSenha->text(), FSenha)) {
        ShowMessage(QStringLiteral("Senha Inválida"));
        ui.EdtSenha->clear();
        ui.EdtSenha->setFocus();
        return;
    }
    CancelaItemECF();
    // The table-tab selection list learns of the cancel through its own routine.
    if (FrmVendasCaixa && FrmVendasCaixa->Tag == 3)
        AbreJanela(QStringLiteral("CanceladoNoCupom"), ordem);
    // A row already marked as cancelled is deleted too, with a value of zero.
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        ExecutaSql(
            db, QStringLiteral("DELETE FROM ITENS_VENDA WHERE COD_VEN = :CODVEN AND ORDEM = :ORD"),
            {{"CODVEN", CodVendaAtual}, {"ORD", ordem}});
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao cancelar o item: ") + QString::fromUtf8(e.what()));
        ShowMessage(QStringLiteral("Erro ao cancelar o item"));
        return;
    }
    // Reached only after the delete was committed; a failed one returned above with the total
    // untouched. valor is known to be set here.
    TotalVenda -= *valor;
    if (FrmVendasCaixa) {
        FrmVendasCaixa->ui.MemoItens->appendPlainText(
            QStringLiteral("  *  Cancelamento do Item: ") + texto);
        FrmVendasCaixa->ui.EdtTotalVenda->setText(velk::FormataValor(TotalVenda, 2));
    }
    accept();
}
