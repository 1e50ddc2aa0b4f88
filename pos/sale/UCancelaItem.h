#pragma once
// Removing one item of the open sale, after the supervisor's password.
#include "ui_UCancelaItem.h"

#include "UCurrency.h"

#include <QDialog>
#include <QString>
#include <optional>

class TFrmCancelaItem : public QDialog {
    Q_OBJECT
public:
    explicit TFrmCancelaItem(QWidget* parent = nullptr);
    Ui::TFrmCancelaItem ui;
    void EdtSenhaEnter();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int r) override;

private:
    std::optional<QString> FSenha;
};

// What cancelling an item takes off the sale total: its line value (cut to
// whole cents when the terminal truncates, else four decimals) minus its
// discount; nothing for a row already cancelled.
velk::Currency ValorItemCancelado(velk::Currency quantidade, velk::Currency valor,
                                  velk::Currency desconto, bool jaCancelado, bool truncar);
