// The main menu's link to the back office: the settings fetched when the
// terminal has no certificate, and the two import entries.
#include "UPadraoNFCe.h"

#include "RetaguardaTeste.h"
#include "UModal.h"
#include "VelkTeste.h"

#include <QAction>
#include <QRegularExpression>
#include <gtest/gtest.h>

using teste::MundoVELK;
using teste::OpcoesMundoVELK;
using testing::ExitedWithCode;
using velk::teste::RoteiroModal;

namespace {

// The tail that the failure messages of the back-office link share. It uses \r for its line
// breaks, so the tests compare it exactly in that form.
const char* const Passos =
    "\r\rExecute os passos abaixo e tente novamente:\r1 - Verifique se o caminho do DB do VELK "
    "digitado no CONF.INI da NFC-e esta correto.\r2 - Verifique se VELK esta atualizado para "
    "última versão disponível.\r3 - Verifique se os parâmetros da NFC-e digitados no VELK estão "
    "preenchidos corretamente.\r4 - Verifique se o Firebird esta na versão correta (2.5), "
    "instalado e rodando no Servidor do VELK.\r\rFeche o NFC-e e tente novamente.";

// A message printed by a death test's child, as a pattern of its exact text.
std::string Impresso(const std::string& texto) {
    // The messages hold characters such as the parentheses and dot of "(2.5)", which a regular
    // expression would read as operators, so they are escaped before going to EXPECT_EXIT.
    return QRegularExpression::escape(QString::fromStdString(texto)).toStdString();
}

// Clearing the certificate's serial number is what makes the menu turn to the back office when it
// is shown.
OpcoesMundoVELK SemCertificado() {
    OpcoesMundoVELK o;
    o.sqlTerminal = QStringLiteral("UPDATE PARAMETROS SET NUMERO_SERIE_CERTIFICADO = NULL;");
    return o;
}

} // namespace

TEST(MenuVELK, SemCertificadoBuscaNoVELKAoMostrar) {
    MundoVELK m(SemCertificado());
    CodUsuario = 2;
    RoteiroModal roteiro; // no window
    TFrmPadraoNFCe janela;
    janela.show();
    EXPECT_TRUE(janela.isVisible());
    // The serial number was NULL before show(), so finding one in the terminal database proves
    // that it was fetched and saved, not just held in memory.
    EXPECT_EQ(m.terminal()
                  .valor(QStringLiteral("SELECT NUMERO_SERIE_CERTIFICADO FROM PARAMETROS"))
                  .toString()
                  .toStdString(),
              "5A3D1C0E9B7F2A4100C1D2E3");
}

TEST(MenuVELK, SemCertificadoESemVELKEncerra) {
    MundoVELK m(SemCertificado());
    // The address names a database that does not exist, so the fetch cannot succeed. It is written
    // before the child starts, as the window reads it there.
    teste::EscreveConfIni(QStringLiteral(
        "[ConfiguracaoLocal]\nCaminhoBancoVELK=127.0.0.1:/nao/existe/VELK.FDB\nEmpresa=1\n"));
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            TFrmPadraoNFCe janela;
            janela.show();
        },
        ExitedWithCode(0),
        Impresso(std::string("[VELK NFC-e 1.2.7.1] Não foi possível atualizar o VELK NFC-e") +
                 Passos));
}

namespace {

// A successful import tells so and ends the program.
void ImportacaoEncerra(const char* acao, const char* mensagem) {
    // The child tests the connection before triggering the import. If that fails, abort() ends it
    // by a signal instead of exit code 0, so a broken set-up cannot pass for a successful import.
    MundoVELK m;
    TFrmPadraoNFCe janela;
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            if (!m.velk().ConexaoVELK())
                std::abort();
            janela.findChild<QAction*>(QString::fromLatin1(acao))->trigger();
        },
        ExitedWithCode(0), Impresso(std::string("[VELK NFC-e 1.2.7.1] ") + mensagem));
}

} // namespace

TEST(MenuVELK, ImportarConfiguracoesComSucessoEncerra) {
    ImportacaoEncerra("Sinc_VELK", "Configurações atualizadas com sucesso!\r\rO VELK NFC-e será "
                                   "finalizada, execute novamente para continuar.");
}

TEST(MenuVELK, ImportarUsuariosComSucessoEncerra) {
    ImportacaoEncerra("Sinc_user", "Usuários atualizado com sucesso!\r\rO VELK NFC-e será "
                                   "finalizado, execute novamente para continuar.");
}

TEST(MenuVELK, ImportacoesComFalhaAvisamESeguem) {
    const struct {
        const char* acao;
        const char* mensagem;
    } casos[] = {
        {"Sinc_VELK", "Erro ao ler parâmetros NFC-e do VELK!"},
        {"Sinc_user", "Não foi possível atualizar os Usuários!"},
    };
    // The back office belongs to another company.
    OpcoesMundoVELK o;
    // The connection works but the company's tax number no longer matches the terminal's, so both
    // imports fail at that point and not at connecting.
    o.sqlRetaguarda = QStringLiteral("UPDATE EMPRESA SET CPF_CGC = '99888777000166';");
    MundoVELK m(o);
    TFrmPadraoNFCe janela;
    for (const auto& c : casos) {
        ASSERT_TRUE(m.velk().ConexaoVELK());
        QString texto;
        // A new script for each pass lets one message box answer one trigger. That the loop
        // reaches its second case also shows that a failed import does not end the program.
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("VELK NFC-e 1.2.7.1"), teste::GuardaTexto(texto));
        janela.findChild<QAction*>(QString::fromLatin1(c.acao))->trigger();
        EXPECT_EQ(texto.toStdString(), std::string(c.mensagem) + Passos);
    }
}
