/*
 * Centres a frameless window on the primary screen and turns a left click into a flag that the
 * running batch polls.
 */
#include "UStatus.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

TfrmStatus::TfrmStatus(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    ui.setupUi(this);
    // Closing the window also deletes it, so a pointer kept to it is invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    if (QScreen* tela = QGuiApplication::primaryScreen()) {
        const QRect area = tela->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

// The labels leave mouse clicks to the window, so one handler serves them all.
void TfrmStatus::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void TfrmStatus::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing the button outside the window cancels nothing, so a press can still be taken back.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        FormClick();
    QWidget::mouseReleaseEvent(event);
}

void TfrmStatus::FormClick() {
    CancelaComunicacao = true;
}
