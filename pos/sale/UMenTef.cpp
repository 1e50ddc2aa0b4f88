/*
 * Provides the small windows shown during a card operation and the wait that keeps the interface
 * responsive. Each window publishes itself in a global pointer on creation and clears it on
 * destruction, so other code can test whether it exists.
 */
#include "UMenTef.h"

#include "UDM.h"
#include "UFechaVenda.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QVBoxLayout>

void FundoTEF(QWidget& janela, const QString& arquivo) {
    if (!DM || arquivo.isEmpty())
        return;
    const QImage imagem = DM->CarregaImagem(arquivo);
    if (imagem.isNull())
        return;
    QPalette p = janela.palette();
    // The picture is stretched to the size the window has now, so the window must get its size
    // before this call.
    p.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(imagem).scaled(janela.size())));
    janela.setPalette(p);
    janela.setAutoFillBackground(true);
}

QLabel* RotuloTEF(QWidget& janela, const char* nome, int pontos) {
    auto* l = new QLabel(&janela);
    l->setObjectName(QLatin1String(nome));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSize(pontos);
    f.setBold(true);
    l->setFont(f);
    return l;
}

TJanelaTEF::TJanelaTEF(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint) {}

void TJanelaTEF::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Shadow), 2));
    // The pen is 2 wide and centred on the line, so the rectangle is pulled in by 1. In a window
    // of 446 by 155 it measures 444 by 153 and the whole stroke stays inside.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

TfrmMenTef::TfrmMenTef(QWidget* parent)
    : TJanelaTEF(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmMenTef"));
    // Closing deletes the object, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(446, 155);
    lMensagemOperador = RotuloTEF(*this, "lMensagemOperador", 14);
    lMensagemCliente = RotuloTEF(*this, "lMensagemCliente", 12);
    subMen = RotuloTEF(*this, "subMen", 9);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lMensagemOperador);
    layout->addWidget(lMensagemCliente);
    layout->addWidget(subMen);
    lMensagemOperador->hide();
    lMensagemCliente->hide();
    if (DM)
        FundoTEF(*this, DM->FundoMenTef);
    frmMenTef = this;
}

TfrmMenTef::~TfrmMenTef() {
    // The pointer is cleared only if it still names this window, so a newer one is not lost when
    // an older one goes.
    if (frmMenTef == this)
        frmMenTef = nullptr;
}

void TfrmMenTef::MostraMensagens(const QString& operador, const QString& cliente) {
    lMensagemOperador->setText(operador);
    lMensagemOperador->setVisible(!operador.isEmpty());
    lMensagemCliente->setText(cliente);
    lMensagemCliente->setVisible(!cliente.isEmpty());
}

void TfrmMenTef::keyPressEvent(QKeyEvent* event) {
    // Esc asks the running card operation to stop; the window stays.
    if (event->key() == Qt::Key_Escape) {
        // The return keeps the key from QDialog, whose Esc handling would close the window.
        if (FrmFechaVenda)
            FrmFechaVenda->fCancelado = true;
        return;
    }
    QDialog::keyPressEvent(event);
}

TfrmTEFDiscado::TfrmTEFDiscado(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTEFDiscado"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Aguarde..."));
    setFixedSize(300, 90);
    Men = RotuloTEF(*this, "Men", 12);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Men);
    frmTEFDiscado = this;
}

TfrmTEFDiscado::~TfrmTEFDiscado() {
    if (frmTEFDiscado == this)
        frmTEFDiscado = nullptr;
}

void EsperaTEF(int milissegundos) {
    // The scale is a percentage: 1000 ms at 50 waits 500 ms, and at 0 the pending events are
    // handled once without a pause. The 64-bit product cannot overflow.
    const qint64 ms = qint64(milissegundos) * EscalaEsperaTEF / 100;
    QCoreApplication::processEvents();
    if (ms <= 0)
        return;
    const QDeadlineTimer prazo(ms);
    while (!prazo.hasExpired()) {
        // Events are handled during the wait, so slots and key presses may run before the caller
        // continues. The short sleep keeps the loop from using a whole processor core.
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}
