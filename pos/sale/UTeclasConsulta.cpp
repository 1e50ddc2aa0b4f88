/*
 * Classifies key events, rewrites typed text in upper case and turns Enter into a click or a focus
 * move for whatever window calls it. EnterComoTab asks EhEnter first, then either presses the
 * focused button or hands over to ProximoControle. The helpers keep no state between calls.
 */
#include "UTeclasConsulta.h"

#include "UModal.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace consulta {

bool TeclaRecusadaNumerica(const QKeyEvent* e, bool comDesfazer) {
    // Keys that do not type: the window and the field need them (Esc closes,
    // Tab moves on, Enter confirms, Backspace and Delete erase).
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return false;
    default:
        break;
    }
    if (e->modifiers().testFlag(Qt::ControlModifier)) {
        const int k = e->key();
        return !(k == Qt::Key_A || k == Qt::Key_C || k == Qt::Key_V || k == Qt::Key_X ||
                 (comDesfazer && k == Qt::Key_Z));
    }
    const QString t = e->text();
    if (t.isEmpty())
        return false; // movement and function keys
    for (const QChar c : t)
        if (c.category() == QChar::Other_Control)
            return false; // any other key that types no character
    // One character outside 0-9 refuses the whole text of the key. The comparison is with the
    // ASCII digits, so digits of other scripts are refused too.
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return true;
    return false;
}

void Maiusculas(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& t) {
        const QString m = t.toUpper();
        if (m == t)
            return;
        // setText moves the cursor to the end, so its place is saved and put back. It does not
        // emit textEdited, so this handler does not call itself.
        const int pos = edit->cursorPosition();
        edit->setText(m);
        edit->setCursorPosition(pos);
    });
}

bool EhEnter(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

void ProximoControle(QWidget* janela) {
    if (QWidget* atual = janela->focusWidget()) {
        QWidget* w = atual->nextInFocusChain();
        // Ends on a null link or after a full round back to the starting control, so a window with
        // no other usable control keeps its focus.
        while (w && w != atual &&
               (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled() ||
                !janela->isAncestorOf(w)))
            w = w->nextInFocusChain();
        if (w)
            w->setFocus(Qt::TabFocusReason);
    }
}

bool EnterComoTab(QWidget* janela, const QKeyEvent* e) {
    if (!EhEnter(e))
        return false;
    if (auto* b = qobject_cast<QPushButton*>(janela->focusWidget()))
        b->click();
    else
        ProximoControle(janela);
    return true;
}

void CaixaAviso(const QString& texto) {
    QMessageBox caixa(QMessageBox::Warning, QStringLiteral("Aviso"), texto, QMessageBox::Ok);
    velk::ExecModal(caixa);
}

void CaixaErro(const QString& texto) {
    QMessageBox caixa(QMessageBox::Critical, QStringLiteral("Erro"), texto, QMessageBox::Ok);
    velk::ExecModal(caixa);
}

} // namespace consulta
