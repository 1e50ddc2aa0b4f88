/*
 * Asks for the release password and records the answer in a shared flag chosen by Tag. The caller
 * sets Tag before showing the window, as it decides both the title and the flag. The flag is
 * written when Enter is pressed in the password field, by EdtSenhaEnter alone in this code.
 */
#include "USenhaLiberaVenda.h"

#include "UDM.h"
#include "USenhaLiberacao.h"
#include "UVendaAtual.h"

#include <QKeyEvent>
#include <QSqlDatabase>

namespace {

// Tag 1 gives the discount flag and any other value the supervisor flag, so callers test for 1 or
// 3 first.
bool& Flag(int Tag) {
    return Tag == 1 ? DescontoLiberado : LiberacaoSupervisor;
}

} // namespace

TFrmSenhaLiberaVenda::TFrmSenhaLiberaVenda(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    ui.EdtSenha->setValidator(new TValidadorMaiusculas(ui.EdtSenha));
    connect(ui.EdtSenha, &QLineEdit::returnPressed, this, &TFrmSenhaLiberaVenda::EdtSenhaEnter);
    if (DM)
        DM->ScaleForm(this, false);
}

void TFrmSenhaLiberaVenda::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (Tag == 1)
        setWindowTitle(QStringLiteral("Liberar Desconto"));
    else if (Tag == 3)
        setWindowTitle(QStringLiteral("Liberar Peso Balança"));
    // The window's own connection transaction, as the release is asked from
    // inside other steps.
    FSenha = LeSenhaLiberacao(DM->IBDatabase.Banco());
    ui.EdtSenha->clear();
    ui.EdtSenha->setFocus();
}

void TFrmSenhaLiberaVenda::keyPressEvent(QKeyEvent* event) {
    // Enter belongs to the password field (no default button to press).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void TFrmSenhaLiberaVenda::EdtSenhaEnter() {
    if (ConfereSenhaLiberacao(ui.EdtSenha->text(), FSenha)) {
        // With any other Tag no flag changes, and the accepted result is the only answer.
        if (Tag == 1 || Tag == 3)
            Flag(Tag) = true;
        accept();
        return;
    }
    // A wrong password also withdraws a release given earlier, so an old true does not outlast a
    // refused attempt.
    if (Tag == 1 || Tag == 3)
        Flag(Tag) = false;
    ShowMessage(QStringLiteral("Senha Inválida"));
    ui.EdtSenha->clear();
    ui.EdtSenha->setFocus();
}
