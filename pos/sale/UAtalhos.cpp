/*
 * Opens as a frameless window with a translucent background; clicking the close picture rejects it
 * like Esc.
 */
#include "UAtalhos.h"

TfrmAtalhos::TfrmAtalhos(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    ui.setupUi(this);
    connect(ui.Image3, &QToolButton::clicked, this, &QDialog::reject);
}

void TfrmAtalhos::showEvent(QShowEvent* event) {
    setAttribute(Qt::WA_TranslucentBackground);
    QDialog::showEvent(event);
}
