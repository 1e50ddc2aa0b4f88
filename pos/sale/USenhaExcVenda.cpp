/*
 * Asks for the release password and, when it matches, cancels the whole open sale before closing.
 * The stored password is read again at each show, so a change in the settings counts from the next
 * opening.
 */
#include "USenhaExcVenda.h"

#include "UDM.h"
#include "USenhaLiberacao.h"
#include "UVendasCaixa.h"

#include <QKeyEvent>

TFrmSenhaExcVenda::TFrmSenhaExcVenda(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    ui.EdtSenha->setValidator(new TValidadorMaiusculas(ui.EdtSenha));
    connect(ui.EdtSenha, &QLineEdit::returnPressed, this, &TFrmSenhaExcVenda::EdtSenhaEnter);
    if (DM)
        DM->ScaleForm(this, false);
}

void TFrmSenhaExcVenda::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FSenha = LeSenhaLiberacao(DM->IBDatabase.Banco());
    ui.EdtSenha->clear();
    ui.EdtSenha->setFocus();
}

void TFrmSenhaExcVenda::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape also clears the product name panel of the sale screen, when that screen exists.
        if (FrmVendasCaixa)
            FrmVendasCaixa->ui.PanelNomeProduto->clear();
        reject();
        return;
    }
    // Enter belongs to the password field (no default button to press).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void TFrmSenhaExcVenda::EdtSenhaEnter() {
    // A password that could not be read is refused here like a wrong one, so the sale stays open.
    if (!ConfereSenhaLiberacao(ui.EdtSenha->text(), FSenha)) {
        ShowMessage(QStringLiteral("Senha Inválida"));
        ui.EdtSenha->clear();
        ui.EdtSenha->setFocus();
        return;
    }
    // The cancel runs before accept(), so the caller finds it already done when the window
    // returns.
    if (FrmVendasCaixa)
        FrmVendasCaixa->CancelaTudo();
    accept();
}
