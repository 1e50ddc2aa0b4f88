#pragma once
// The shortcut keys of the sale screen, closed by Esc or its close picture.
#include "ui_UAtalhos.h"

#include <QDialog>

class TfrmAtalhos : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAtalhos(QWidget* parent = nullptr);
    Ui::TfrmAtalhos ui;

protected:
    void showEvent(QShowEvent* event) override;
};
