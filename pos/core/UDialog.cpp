/*
 * Shows one modal message and reports the operator's answer. MostraMensagem fills in the text,
 * caption and kind before the window runs, because the show event sizes the window from that text
 * and picks icon and buttons from that kind. The buttons leave their answer in OP, which is read
 * after the window closes.
 */
#include "UDialog.h"

#include "UModal.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

TfrmDialog::TfrmDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    ui.setupUi(this);
    const auto icone = [this](QStyle::StandardPixmap qual) {
        return style()->standardIcon(qual, nullptr, this).pixmap(48, 48);
    };
    ui.ICOQ->setPixmap(icone(QStyle::SP_MessageBoxQuestion));
    ui.IcoE->setPixmap(icone(QStyle::SP_MessageBoxCritical));
    ui.IcoI->setPixmap(icone(QStyle::SP_MessageBoxInformation));
    connect(ui.Sim, &QPushButton::clicked, this, &TfrmDialog::SimClick);
    connect(ui.Nao, &QPushButton::clicked, this, &TfrmDialog::NaoClick);
}

void TfrmDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising; the
    // layout is done only when the program shows the window.
    if (!event->spontaneous())
        FormShow();
}

void TfrmDialog::FormShow() {
    // The label keeps the width it was drawn with as its widest line and grows
    // downwards; a short text shrinks it to the text.
    QLabel* men = ui.Men;
    // The height of 100000 leaves room for wrapping at the label's width.
    const QRect texto = men->fontMetrics().boundingRect(
        QRect(0, 0, men->width(), 100000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
        men->text());
    men->resize(texto.width(), texto.height());

    const int altura = men->height() + 120;
    // A label of 300 by 40 gives a window of 380 by 160; one 50 wide would give 130, so the
    // minimum of 200 applies.
    const int largura = qMax(men->width() + 80, 200);
    setFixedSize(largura, altura);
    ui.Panel1->setGeometry(0, altura - ui.Panel1->height(), largura, ui.Panel1->height());

    const QString tipo = Tipo.trimmed();
    // Any other kind keeps the form as designed, with both buttons.
    if (tipo == QStringLiteral("ERRO") || tipo == QStringLiteral("INFO")) {
        ui.ICOQ->setVisible(false);
        ui.IcoE->setVisible(tipo == QStringLiteral("ERRO"));
        ui.IcoI->setVisible(tipo == QStringLiteral("INFO"));
        ui.Nao->setVisible(false);
        ui.Sim->setText(QStringLiteral("OK"));
    }

    if (QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = tela->availableGeometry();
        move(area.x() + (area.width() - largura) / 2, area.y() + (area.height() - altura) / 2);
    }
}

void TfrmDialog::SimClick() {
    OP = 1;
    accept();
}

void TfrmDialog::NaoClick() {
    OP = 0;
    reject();
}

bool MostraMensagem(const QString& Mensagem, const QString& Titulo, const QString& Tipo) {
    TfrmDialog janela;
    frmDialog = &janela;
    // Clears the global pointer before the local window is destroyed, also when an exception
    // leaves the function.
    const auto solta = qScopeGuard([] { frmDialog = nullptr; });
    // Closing the window without a button leaves this 0, which reads as no.
    janela.OP = 0;
    janela.ui.Men->setText(Mensagem);
    janela.setWindowTitle(Titulo);
    janela.Tipo = Tipo;
    velk::ExecModal(janela);
    return janela.OP != 0;
}
