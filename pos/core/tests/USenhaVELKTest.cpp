// The login window's checks of the back-office link: same company, minimum
// back-office version.
#include "USenha.h"

#include "RetaguardaTeste.h"
#include "UModal.h"
#include "VelkTeste.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using teste::MundoVELK;
using teste::OpcoesMundoVELK;
using velk::teste::RoteiroModal;

namespace {

OpcoesMundoVELK VersaoVELK(const char* versao) {
    OpcoesMundoVELK o;
    o.sqlRetaguarda =
        QStringLiteral("UPDATE TAB_AUXILIAR SET VAL_RETORNO = '%1' WHERE TITULO = 'VERSAO_VELK';")
            .arg(QString::fromLatin1(versao));
    return o;
}

} // namespace

TEST(LoginVELK, VersaoMinimaDoVELKSegue) {
    MundoVELK m(VersaoVELK("9.4.4.4"));
    RoteiroModal roteiro;
    roteiro.espera(QStringLiteral("Usuário e Senha"), teste::Entra("maria", "maria1"));
    m.dm().DataModuleCreate();
    EXPECT_EQ(CodUsuario, 2);
    EXPECT_EQ(VersaoMinimaVELK, 9444);
    EXPECT_TRUE(ConectadoVELK);
    // The checks leave the back-office connection closed.
    EXPECT_FALSE(m.velk().IBDataVELK.Connected());
}

TEST(LoginVELK, VELKDesatualizadoEncerra) {
    MundoVELK m(VersaoVELK("9.4.4.3"));
    m.dm().IBDatabase.Disconnect(); // the child connects on its own
    const QString esperado =
        QStringLiteral("[Erro] Atenção: VELK desatualizado!\r\rVersão mínima requerida: 9444\r\r"
                       "Atualize o VELK para continuar!\r\rO VELK NFC-e não pode continuar e será "
                       "encerrado!\r\rDB: ") +
        m.retaguarda().caminho() + u'\n';
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            m.dm().DataModuleCreate();
        },
        testing::ExitedWithCode(0), QRegularExpression::escape(esperado).toStdString());
}

TEST(LoginVELK, OutraEmpresaDesativaOSincronismoESegue) {
    OpcoesMundoVELK o;
    o.sqlRetaguarda = QStringLiteral("UPDATE EMPRESA SET CPF_CGC = '99888777000166';");
    MundoVELK m(o);
    QString texto;
    RoteiroModal roteiro;
    roteiro.espera(QStringLiteral("Erro"), teste::GuardaTexto(texto));
    roteiro.espera(QStringLiteral("Usuário e Senha"), teste::Entra("maria", "maria1"));
    m.dm().DataModuleCreate();
    EXPECT_EQ(
        texto.toStdString(),
        "Atenção: Sincronismo desativado!\r\rCNPJ do servidor VELK diferente da NFC-e;\r\r"
        "Confira os dados da empresa ou caminho do banco de dados do VELK e tente novamente!");
    EXPECT_FALSE(ConectadoVELK);
    EXPECT_EQ(CodUsuario, 2);
}

// A terminal that still needs its configuration (no certificate, no
// company CNPJ) goes to the first-run installation instead of the link checks;
// leaving it ends the program.
TEST(LoginVELK, SemCertificadoAbreAConfiguracaoInicial) {
    OpcoesMundoVELK o;
    o.sqlTerminal = QStringLiteral("UPDATE PARAMETROS SET NUMERO_SERIE_CERTIFICADO = NULL; UPDATE "
                                   "EMPRESA SET CNPJ_EMP = NULL;");
    MundoVELK m(o);
    m.dm().IBDatabase.Disconnect(); // the child connects on its own
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            m.dm().DataModuleCreate();
        },
        testing::ExitedWithCode(0),
        QRegularExpression::escape(
            QStringLiteral("[VELK NFC-e - v1.2.7.1 - Configuração inicial] \n"))
            .toStdString());
}
