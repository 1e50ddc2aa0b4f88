/*
 * Replaces the password hash of a USUARIO row once the user has proved the current password.
 * BtnOKClick checks the typed fields first, reads the row in one transaction, compares the current
 * password with the stored hash, and writes the new hash in a second transaction. A rejected entry
 * leaves the dialog open with the focus on a field to correct. The constructor scales the form
 * only when DM is set, while BtnOKClick needs DM for its connection.
 */
#include "UAlterarSenha.h"

#include "UDM.h"
#include "ULog.h"
#include "USenhaHash.h"

#include <QKeyEvent>

TFrmAlterarSenha::TFrmAlterarSenha(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    ui.setupUi(this);
    for (QLineEdit* senha : {ui.EdtSenhaAtual, ui.EdtNovaSenha, ui.EdtNovaSenha1})
        senha->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    // textEdited is not emitted by setText, so the conversion does not trigger itself. setText
    // moves the cursor to the end, hence the saved position: typing "b" inside "AC" gives "AbC",
    // then "ABC" with the cursor still at 2.
    connect(ui.EdtUsuario, &QLineEdit::textEdited, this, [this](const QString& texto) {
        const QString maiusculo = texto.toUpper();
        if (maiusculo != texto) {
            const int cursor = ui.EdtUsuario->cursorPosition();
            ui.EdtUsuario->setText(maiusculo);
            ui.EdtUsuario->setCursorPosition(cursor);
        }
    });
    connect(ui.BtnOK, &QPushButton::clicked, this, &TFrmAlterarSenha::BtnOKClick);
    connect(ui.BtnCancelar, &QPushButton::clicked, this, &TFrmAlterarSenha::BtnCancelarClick);
    if (DM)
        DM->ScaleForm(this, false);
}

void TFrmAlterarSenha::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    // Enter moves to the next field; passed on to QDialog it could press the default button.
    case Qt::Key_Enter:
        focusNextChild();
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TFrmAlterarSenha::LimpaCampos() {
    for (QLineEdit* campo : {ui.EdtUsuario, ui.EdtSenhaAtual, ui.EdtNovaSenha, ui.EdtNovaSenha1})
        campo->clear();
}

void TFrmAlterarSenha::BtnCancelarClick() {
    close();
}

void TFrmAlterarSenha::BtnOKClick() {
    const QString usuario = ui.EdtUsuario->text().trimmed();
    if (usuario.isEmpty()) {
        ShowMessage(QStringLiteral("Digite o Nome do Usuário"));
        ui.EdtUsuario->setFocus();
        return;
    }
    if (ui.EdtNovaSenha->text().isEmpty() || ui.EdtNovaSenha1->text().isEmpty()) {
        ShowMessage(QStringLiteral("Digite a Nova Senha"));
        ui.EdtNovaSenha->setFocus();
        return;
    }
    const QString nova = ui.EdtNovaSenha->text().trimmed();
    if (nova != ui.EdtNovaSenha1->text().trimmed()) {
        ShowMessage(QStringLiteral("Nova Senha não Confere"));
        ui.EdtNovaSenha->setFocus();
        return;
    }

    // Stays 0 when no row matches the name, which the check after the query reads as an unknown
    // user.
    int codigo = 0;
    QString hash;
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(
            db, QStringLiteral("SELECT COD_USU, SENHA_USU FROM USUARIO WHERE NOME_USU = :NOME"),
            {{"NOME", usuario}});
        if (q.next()) {
            codigo = q.value(0).toInt();
            hash = q.value(1).toString();
        }
        // Ends the read before the messages below, so no transaction stays open while the user
        // reads them.
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao buscar os dados do usuário: ") +
                 QString::fromUtf8(e.what()));
        ShowMessage(QStringLiteral("Erro ao buscar os dados do usuário"));
        return;
    }
    if (codigo <= 0) {
        ShowMessage(QStringLiteral("Usuário não Cadastrado"));
        LimpaCampos();
        ui.EdtUsuario->setFocus();
        return;
    }
    // Trimmed like the new password before hashing, so outer spaces never count.
    if (!ConfereSenha(ui.EdtSenhaAtual->text().trimmed(), hash)) {
        ShowMessage(QStringLiteral("Senha atual não confere"));
        ui.EdtSenhaAtual->setFocus();
        return;
    }
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        ExecutaSql(db,
                   QStringLiteral("UPDATE USUARIO SET SENHA_USU = :SENHA WHERE COD_USU = :COD_USU"),
                   {{"SENHA", GeraHashSenha(nova)}, {"COD_USU", codigo}});
        t.Commit();
        ShowMessage(QStringLiteral("Senha Atualizada com sucesso"));
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao atualizar a senha: ") + QString::fromUtf8(e.what()));
        ShowMessage(QStringLiteral("Erro ao atualizar a senha"));
    }
    LimpaCampos();
    close();
}
