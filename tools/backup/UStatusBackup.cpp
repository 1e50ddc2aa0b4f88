#include "UStatusBackup.h"

#include "UCaminhos.h"

#include <QGuiApplication>
#include <QMovie>
#include <QScreen>

namespace backup {

TfrmStatus::TfrmStatus(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    ui.setupUi(this);
    // The animated picture of the installation; without it the window shows none.
    auto* animacao =
        new QMovie(velk::MapeiaCaminho(QStringLiteral("C:\\Projetos\\BackupVELK\\img\\giphy.gif")),
                   QByteArray(), this);
    if (animacao->isValid()) {
        ui.Image1->setMovie(animacao);
        animacao->start();
    }
    if (const QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->geometry().center() - rect().center());
}

} // namespace backup
