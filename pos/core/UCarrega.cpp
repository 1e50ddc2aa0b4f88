/*
 * Keeps one wait window, reached through frmCarrega, on screen while the calling thread is busy.
 * AbreCarrega creates or reuses it, TextoCarrega and PausaCarrega change its line, and
 * FechaCarrega closes it. Events are pumped by hand after showing it or changing the text, since
 * the caller's work holds up the event loop.
 */
#include "UCarrega.h"

#include "UDM.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QThread>

TfrmCarrega::TfrmCarrega(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    ui.setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    if (QScreen* tela = QGuiApplication::primaryScreen()) {
        const QRect area = tela->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

TfrmCarrega::~TfrmCarrega() {
    // A closed window may be freed after AbreCarrega has made a new one; the test keeps that newer
    // reference.
    if (frmCarrega == this)
        frmCarrega = nullptr;
}

void TfrmCarrega::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events, such as a restore from minimised, do not load the picture again.
    if (!event->spontaneous())
        FormShow();
}

void TfrmCarrega::closeEvent(QCloseEvent* event) {
    // The window is freed later by the event loop; from now on it is gone for callers.
    if (frmCarrega == this)
        frmCarrega = nullptr;
    QWidget::closeEvent(event);
}

void TfrmCarrega::FormShow() {
    if (!DM)
        return;
    DM->CriaImg();
    DM->CarregaImagem2(DM->FundoCarrega, *DM->ImgTempCia);
    if (!DM->ImgTempCia->isNull())
        ui.Image1->setPixmap(QPixmap::fromImage(*DM->ImgTempCia));
    DM->DestroyImg();
}

TfrmCarrega* AbreCarrega() {
    if (!frmCarrega)
        frmCarrega = new TfrmCarrega;
    frmCarrega->show();
    frmCarrega->raise();
    QCoreApplication::processEvents();
    return frmCarrega;
}

void TextoCarrega(const QString& texto) {
    if (!frmCarrega)
        return;
    frmCarrega->Men()->setText(texto);
    frmCarrega->repaint();
    QCoreApplication::processEvents();
}

void PausaCarrega(const QString& texto, int ms) {
    TextoCarrega(texto);
    // Blocks the calling thread, so the text has to be painted before this; the wait also happens
    // when there is no window.
    QThread::msleep(static_cast<unsigned long>(ms));
}

void FechaCarrega() {
    if (frmCarrega)
        frmCarrega->close();
}
