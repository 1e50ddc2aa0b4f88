#pragma once
// The program's one message box: errors, information and yes/no questions.
#include "ui_UDialog.h"

#include <QDialog>
#include <QString>

class TfrmDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDialog(QWidget* parent = nullptr);

    int OP = 0;   // the answer: 1 = yes / OK
    QString Tipo; // "PERGUNTA", "ERRO", "INFO" or anything else (question layout)

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void SimClick();
    void NaoClick();

    Ui::TfrmDialog ui;

    friend bool MostraMensagem(const QString& Mensagem, const QString& Titulo, const QString& Tipo);
};

// The window being shown by MostraMensagem, null when none is.
inline TfrmDialog* frmDialog = nullptr;

// Shows `Mensagem` under the caption `Titulo` as a modal window of kind `Tipo`;
// true when the operator pressed Yes or OK.
bool MostraMensagem(const QString& Mensagem, const QString& Titulo, const QString& Tipo);
