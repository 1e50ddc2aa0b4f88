#pragma once
// The change display: the change of the sale just closed in large type and
// its breakdown into pictured notes and coins; F10 adds the change in the
// foreign currencies of MOEDAS. Created once by the main window and reused.
#include "UCalculaTroco.h"
#include "UCurrency.h"
#include "ui_UTroco.h"

#include <QDialog>
#include <QPixmap>

class TfrmTroco : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTroco(QWidget* parent = nullptr);

    // The change in reais, set before showing.
    velk::Currency Troco;
    TCalculaTroco* CT = nullptr;

    int ShowModal();
    // F10: the change in each currency of MOEDAS ("D" divides by the rate,
    // "M" multiplies); a row per currency, updated in place when shown again.
    void AbreMoedas();

    // Our pictures of a note (reais) and a coin (centavos).
    static QPixmap ImagemNota(int valor);
    static QPixmap ImagemMoeda(int centavos);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void FormShow();

    Ui::TfrmTroco ui;
};

// The change display of the program, owned by the main window; null before
// it is created.
inline TfrmTroco* frmTroco = nullptr;
