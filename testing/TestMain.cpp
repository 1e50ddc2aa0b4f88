// Main of every test program: a Qt application (offscreen) and a world of the
// test's own: program folder and VELK_ROOT in a temp folder.
#include "VelkTeste.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    velk::teste::RaizTemporaria raiz; // one per process: ctest runs each case alone
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
