// The start-up sequence of the main data module, up to the login and the schema check.
#include "UDM.h"
#include "UPadraoNFCe.h"

#include "Func.h"
#include "TerminalTeste.h"
#include "UModal.h"
#include "VelkTeste.h"

#include <QLocale>
#include <gtest/gtest.h>

using teste::TerminalTeste;
using testing::ExitedWithCode;

namespace {

void Prepara() {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    DefineEnderecoVerificaInternet(QStringLiteral("https://127.0.0.1:1/"));
}

} // namespace

TEST(InicioDM, LoginComUsuarioDeDemonstracao) {
    Prepara();
    TerminalTeste t;
    velk::teste::RoteiroModal roteiro;
    roteiro.espera(QStringLiteral("Usuário e Senha"), teste::Entra("maria", "maria1"));
    TDM dm;
    dm.DataModuleCreate();
    EXPECT_EQ(CodEmpresa, 1);
    EXPECT_EQ(CodCaixa, 1);
    EXPECT_EQ(SerieNFCe, 1);
    EXPECT_EQ(CodUsuario, 2);
    EXPECT_EQ(CodVendedor, 2);
    EXPECT_EQ(NomeVendedor, QStringLiteral("MARIA"));
    EXPECT_EQ(VersaoBanco, QStringLiteral("1271"));
    EXPECT_EQ(VersaoPrograma, QStringLiteral(VELK_VERSAO_ESPERADA));
    EXPECT_EQ(SkinAtual, QStringLiteral("padrao"));
    EXPECT_TRUE(dm.FundoLogin.endsWith(QStringLiteral("/Skin/padrao/login.jpg")));
    EXPECT_EQ(roteiro.vistas(), 1);
}

TEST(InicioDM, BancoNaVersao1000Para) {
    Prepara();
    TerminalTeste t;
    t.sql("UPDATE SYSTEM SET BUILD = 1000;");
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            TDM dm;
            dm.DataModuleCreate();
        },
        ExitedWithCode(0),
        "\\[VELK NFC-e 1.0.0.0\\] Banco de Dados Desatualizado! Versão esperada 1001!\n\nContate o "
        "Suporte.");
}

TEST(InicioDM, SemConexaoParaComEnderecoEErro) {
    Prepara();
    teste::EscreveInstalacao();
    teste::EscreveConfIni(QStringLiteral(
        "[ConfiguracaoLocal]\nCaminhoBancoServer=127.0.0.1:/nao/existe/FRENTE.FDB\nEmpresa=1\n"));
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            TDM dm;
            dm.DataModuleCreate();
        },
        ExitedWithCode(0),
        "\\[VELK NFC-e \\] Não foi possível conectar ao Banco de Dados, verifique as "
        "configurações de conexão!\n\nIP: 127.0.0.1\nLocal: /nao/existe/FRENTE.FDB\n\nO VELK "
        "NFC-e será finalizado!\n\n.+");
}

TEST(InicioDM, SemCaixaAtivoPara) {
    Prepara();
    TerminalTeste t;
    t.sql("UPDATE CAIXA SET ATIVO = 'N';");
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            TDM dm;
            dm.DataModuleCreate();
        },
        ExitedWithCode(0),
        "\\[VELK NFC-e \\] Caixa não encontrado!\n\nNenhum caixa ativo encontrado no banco de "
        "dados.\n\nO NFC-e não pode continuar e será finalizado!");
}

TEST(InicioDM, OFimInesperadoDoProcessoFalhaOTeste) {
    // Without EsperaFimDoProcesso an end of the process is a failure (exit code 1).
    Prepara();
    TerminalTeste t;
    t.sql("UPDATE SYSTEM SET BUILD = 1000;");
    EXPECT_EXIT(
        {
            teste::RespondeEImprime();
            TDM dm;
            dm.DataModuleCreate();
        },
        ExitedWithCode(1), "o processo terminou sem que o teste esperasse");
}
