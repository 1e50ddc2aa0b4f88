// VELK NFCe: the point of sale.
#include "ULog.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VELK NFCe"));
    GravaLog(QStringLiteral("Início do programa"));
    QMessageBox::information(nullptr, QStringLiteral("VELK NFCe"), QStringLiteral("VELK NFCe"));
    return 0;
}
