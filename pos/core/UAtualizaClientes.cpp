/*
 * Keeps one progress window, shared through the atomic frmAtualizaClientes. MostraAtualizaClientes
 * creates or reuses it, closing it clears the pointer and deletes the window, and the cancel
 * button only raises CancelaAtualizacao, leaving the window open.
 */
#include "UAtualizaClientes.h"

#include "UDM.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

TfrmAtualizaClientes::TfrmAtualizaClientes(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    ui.setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui.cmd_cancelar, &QPushButton::clicked, this, [this] { cmd_cancelarClick(); });
    connect(ui.cmd_sair, &QPushButton::clicked, this, [this] { cmd_sairClick(); });
}

TfrmAtualizaClientes::~TfrmAtualizaClientes() {
    TfrmAtualizaClientes* eu = this;
    // Clears the pointer only if it still names this window, so a newer one stays registered. The
    // local copy is needed because a failed exchange writes the current value into it.
    frmAtualizaClientes.compare_exchange_strong(eu, nullptr);
}

void TfrmAtualizaClientes::cmd_cancelarClick() {
    CancelaAtualizacao = true;
}

void TfrmAtualizaClientes::cmd_sairClick() {
    close();
}

void TfrmAtualizaClientes::FormClose() {
    TfrmAtualizaClientes* eu = this;
    frmAtualizaClientes.compare_exchange_strong(eu, nullptr);
}

void TfrmAtualizaClientes::closeEvent(QCloseEvent* event) {
    // Unregisters before the deletion that WA_DeleteOnClose defers, so the next call creates a new
    // window.
    FormClose();
    QWidget::closeEvent(event);
}

TfrmAtualizaClientes* MostraAtualizaClientes() {
    TfrmAtualizaClientes* janela = frmAtualizaClientes.load();
    if (!janela) {
        janela = new TfrmAtualizaClientes;
        frmAtualizaClientes = janela;
        if (QScreen* tela = QGuiApplication::primaryScreen())
            janela->move(tela->geometry().center() - janela->rect().center());
    }
    if (!janela->isVisible())
        janela->show();
    janela->ui.PBClientes->repaint();
    return janela;
}
