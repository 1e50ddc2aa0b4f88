#pragma once
// Supervisor release: a discount above the maximum (closing window, Tag 1,
// "Liberar Desconto") or a typed weight (sale screen, Tag 3, "Liberar Peso
// Balança"). The caller reads its flag after the window closes.
#include "ui_USenhaLiberaVenda.h"

#include <QDialog>
#include <QString>
#include <optional>

// Discount above the maximum released (Tag 1).
inline bool DescontoLiberado = false;

class TFrmSenhaLiberaVenda : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSenhaLiberaVenda(QWidget* parent = nullptr);
    int Tag = 0;
    Ui::TFrmSenhaLiberaVenda ui;
    void EdtSenhaEnter();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<QString> FSenha;
};
