/*
 * Shows a single progress window, registered in the atomic frmAtualizaEstoque from its creation
 * until it closes. Cancelling sets CancelaAtualizacao without closing; leaving closes and deletes
 * the window.
 */
#include "UAtualizaEstoque.h"

#include "UDM.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

TfrmAtualizaEstoque::TfrmAtualizaEstoque(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    ui.setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui.cmd_cancelar, &QPushButton::clicked, this, [this] { cmd_cancelarClick(); });
    connect(ui.cmd_sair, &QPushButton::clicked, this, [this] { cmd_sairClick(); });
}

TfrmAtualizaEstoque::~TfrmAtualizaEstoque() {
    TfrmAtualizaEstoque* eu = this;
    frmAtualizaEstoque.compare_exchange_strong(eu, nullptr);
}

void TfrmAtualizaEstoque::cmd_cancelarClick() {
    CancelaAtualizacao = true;
}

void TfrmAtualizaEstoque::cmd_sairClick() {
    close();
}

void TfrmAtualizaEstoque::FormClose() {
    TfrmAtualizaEstoque* eu = this;
    frmAtualizaEstoque.compare_exchange_strong(eu, nullptr);
}

void TfrmAtualizaEstoque::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

TfrmAtualizaEstoque* MostraAtualizaEstoque() {
    TfrmAtualizaEstoque* janela = frmAtualizaEstoque.load();
    if (!janela) {
        janela = new TfrmAtualizaEstoque;
        frmAtualizaEstoque = janela;
        if (QScreen* tela = QGuiApplication::primaryScreen())
            janela->move(tela->geometry().center() - janela->rect().center());
    }
    if (!janela->isVisible())
        janela->show();
    // repaint draws the bar at once, without waiting for the event loop as update would.
    janela->ui.PBEstoque->repaint();
    return janela;
}
