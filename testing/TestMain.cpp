// Main of every test program: a Qt application (offscreen) and a world of the
// test's own: program folder and VELK_ROOT in a temp folder.
//
// Death tests start the test program again for the statement ("threadsafe")
// instead of forking this process: a copy made by fork keeps only the calling
// thread, so a lock another thread held (Firebird client, glib, the painting
// pool) stays locked in the child for ever and the test hangs.
#include "BancoTeste.h"
#include "UProcesso.h"
#include "VelkTeste.h"
#include "VelkTesteConfig.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
void padrao(const char* nome, const char* valor) {
    if (qgetenv(nome).isEmpty())
        qputenv(nome, valor);
}
} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    padrao("QT_QPA_PLATFORM", "offscreen");
    padrao("VELK_TEST_OUTPUT", VELK_TESTE_SAIDA);
    padrao("VELK_TEST_DB_PASSWORD", VELK_TESTE_SENHA_BANCO);
    padrao("VELK_SOURCE_DIR", VELK_TESTE_FONTES);
    padrao("VELK_BUILD_DIR", VELK_TESTE_BUILD);
    // One per process: ctest runs each case alone. A death test's child keeps
    // its parent's, and ends itself within ctest's limit for the case, so
    // that the parent's wait ends and its failure shows what the child did.
    velk::teste::RaizTemporaria raiz(velk::teste::RaizTemporaria::DoPrograma);
    if (velk::teste::FilhoDeTesteDeMorte())
        velk::teste::LimitaFilhoDeTesteDeMorte(600);
    // Qt wants a private runtime folder and warns on stderr when there is
    // none: a death test's child, which starts Qt again, would show that
    // before the text its parent matches. Children inherit the parent's.
    QTemporaryDir execucao;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(execucao.path()));
    velk::teste::RegistraBancosDosTestes();
    QApplication app(argc, argv);
    velk::DefineAoFinalizarProcesso(velk::teste::AoFinalizarProcessoTeste);
    return RUN_ALL_TESTS();
}
