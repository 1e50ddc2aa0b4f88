#pragma once
// Small helpers the customer and product windows of the sale share: the
// keyboard filter of the digit-only fields, upper-case edits, Enter as Tab,
// the standard warning and error boxes, and the rows of a search.
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>

class QDialog;
class QWidget;

namespace consulta {

// A key that a digit-only field refuses: any printable character but 0-9,
// and with Ctrl any key but the Ctrl+A, C, V, X (and Z with `comDesfazer`)
// editing keys. Keys that type nothing pass: Esc, Tab, Enter, Backspace,
// Delete, movement and function keys.
bool TeclaRecusadaNumerica(const QKeyEvent* e, bool comDesfazer = false);

// Makes every text typed into the edit upper case, keeping the cursor.
void Maiusculas(QLineEdit* edit);

// Enter or Return.
bool EhEnter(const QKeyEvent* e);

// Moves the focus to the next control of the window (Enter as Tab).
void ProximoControle(QWidget* janela);
// Enter in a window that moves on with it: a focused button is pressed, any
// other control passes the focus on. False for other keys.
bool EnterComoTab(QWidget* janela, const QKeyEvent* e);

// The standard warning ("Aviso") and error ("Erro") boxes.
void CaixaAviso(const QString& texto);
void CaixaErro(const QString& texto);

} // namespace consulta
