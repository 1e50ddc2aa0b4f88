// Main of every test program: a Qt application (offscreen) and a world of the
// test's own: program folder and VELK_ROOT in a temp folder.
#include "UProcesso.h"
#include "VelkTeste.h"
#include "VelkTesteConfig.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {
void padrao(const char* nome, const char* valor) {
    if (qgetenv(nome).isEmpty())
        qputenv(nome, valor);
}
} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    padrao("QT_QPA_PLATFORM", "offscreen");
    padrao("VELK_TEST_OUTPUT", VELK_TESTE_SAIDA);
    padrao("VELK_TEST_DB_PASSWORD", VELK_TESTE_SENHA_BANCO);
    padrao("VELK_SOURCE_DIR", VELK_TESTE_FONTES);
    padrao("VELK_BUILD_DIR", VELK_TESTE_BUILD);
    velk::teste::RaizTemporaria raiz; // one per process: ctest runs each case alone
    QApplication app(argc, argv);
    velk::DefineAoFinalizarProcesso(velk::teste::AoFinalizarProcessoTeste);
    return RUN_ALL_TESTS();
}
