#pragma once
// Notice shown when a chosen client lacks what an NFC-e needs: it names the
// field and blinks its title until Esc closes it.
#include "ui_UCliErroCadastro.h"

#include <QDialog>
#include <QTimer>

class TFrmCliErroCadastro : public QDialog {
    Q_OBJECT
public:
    explicit TFrmCliErroCadastro(QWidget* parent = nullptr);

    Ui::TFrmCliErroCadastro ui;
    QTimer Timer1;

    void Timer1Timer();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
};
