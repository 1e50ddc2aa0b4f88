/*
 * Shows a dialog whose title blinks: a timer started in the constructor swaps the panel text every
 * 550 ms.
 */
#include "UCliErroCadastro.h"

#include "UDM.h"

#include <QKeyEvent>

namespace {
const QString Titulo = QStringLiteral("VERIFIQUE O CADASTRO DO CLIENTE");
}

TFrmCliErroCadastro::TFrmCliErroCadastro(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    Timer1.setInterval(550);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1.start();
    FormCreate();
}

void TFrmCliErroCadastro::FormCreate() {
    if (DM)
        DM->ScaleForm(this, false);
}

void TFrmCliErroCadastro::Timer1Timer() {
    // The panel text itself is the blink state: any text other than Titulo becomes Titulo on the
    // next tick.
    ui.Panel1->setText(ui.Panel1->text() != Titulo ? Titulo : QString());
}

void TFrmCliErroCadastro::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
