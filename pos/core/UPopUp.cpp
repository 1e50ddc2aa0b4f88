/*
 * Shows a frameless note that stays on top and closes on a timer or on a left click on its close
 * picture. Titulo and Mensagen are copied to the labels when the window is shown, so a later
 * change to them does not appear.
 */
#include "UPopUp.h"

#include <QMouseEvent>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

TPopup::TPopup(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      Timer1(new QTimer(this)) {
    ui.setupUi(this);
    // Closing deletes the object, so it must be created with new and not used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette cores = palette();
    cores.setColor(QPalette::Window, QColor(255, 255, 191));
    setPalette(cores);
    setAutoFillBackground(true);

    ui.Image2->setPixmap(
        style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this).pixmap(16, 16));
    ui.Image2->installEventFilter(this);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(20000);
    connect(Timer1, &QTimer::timeout, this, &TPopup::Timer1Timer);
}

void TPopup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example after a restore; they must
    // not start the 20 seconds again.
    if (!event->spontaneous())
        FormShow();
}

bool TPopup::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == ui.Image2 && evento->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton) {
        // A press that slides off the picture is no click.
        if (ui.Image2->rect().contains(static_cast<QMouseEvent*>(evento)->position().toPoint()))
            Image2Click();
        return true;
    }
    return QWidget::eventFilter(objeto, evento);
}

void TPopup::FormShow() {
    ui.Tit->setText(Titulo);
    ui.Men->setText(Mensagen);
    Timer1->start();
}

void TPopup::Timer1Timer() {
    close();
}

void TPopup::Image2Click() {
    close();
}
