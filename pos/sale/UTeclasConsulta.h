#pragma once
// Small pieces the customer and product windows of the sale share: the
// keyboard filter of the digit-only fields, upper-case edits, Enter as Tab,
// and the standard warning and error boxes.
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>

class QDialog;
class QWidget;

namespace consulta {

// A key that a digit-only field refuses: any printable character but 0-9 and
// any control character but Backspace and the Ctrl+A, C, V, X (and Z with
// `comDesfazer`) editing keys. Movement keys and Enter pass.
bool TeclaRecusadaNumerica(const QKeyEvent* e, bool comDesfazer = false);

// Makes every text typed into the edit upper case, keeping the cursor.
void Maiusculas(QLineEdit* edit);

// Enter or Return.
bool EhEnter(const QKeyEvent* e);

// Moves the focus to the next control of the window (Enter as Tab).
void ProximoControle(QWidget* janela);

// The standard warning ("Aviso") and error ("Erro") boxes.
void CaixaAviso(const QString& texto);
void CaixaErro(const QString& texto);

} // namespace consulta
