/*
 * A repeating 550 ms timer blinks the caption and rereads the shared CamposFiscaisFaltantes, so
 * the field list first appears at the first tick.
 */
#include "UProdutoNaoCadastrado.h"

#include "UDM.h"
#include "UVendaAtual.h"

namespace {
const QString Verifique = QStringLiteral("VERIFIQUE O CADASTRO DO PRODUTO");
}

TFrmProdutoNaoCadastrado::TFrmProdutoNaoCadastrado(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    ui.Panel1->setText(QStringLiteral("\n") + Verifique);
    ui.lbl_msg->hide();
    ui.StatusBar1->showMessage(QStringLiteral("ESC p/ sair"));
    ui.StatusBar1->setSizeGripEnabled(false);
    Timer1.setInterval(550);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1.start();
    if (DM)
        DM->ScaleForm(this, false);
}

void TFrmProdutoNaoCadastrado::Timer1Timer() {
    // The initial caption starts with a line break and differs from Verifique, so the first tick
    // sets the text and the second blanks it.
    ui.Panel1->setText(ui.Panel1->text() == Verifique ? QString() : Verifique);
    ui.lbl_msg->setText(QStringLiteral("Campo(s): ") + CamposFiscaisFaltantes);
    ui.lbl_msg->setVisible(!CamposFiscaisFaltantes.isEmpty());
}
