#pragma once
// Supervisor password before the whole open sale is cancelled.
#include "ui_USenhaExcVenda.h"

#include <QDialog>
#include <QString>
#include <optional>

class TFrmSenhaExcVenda : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSenhaExcVenda(QWidget* parent = nullptr);
    Ui::TFrmSenhaExcVenda ui;
    void EdtSenhaEnter();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<QString> FSenha;
};
