// The login window's checks of the back-office link: same company, minimum
// back-office version.
#include "USenha.h"

#include "RetaguardaTeste.h"
#include "UConsCliVelk.h"
#include "ULog.h"
#include "UModal.h"
#include "UVendasCaixaVELK.h"
#include "VelkTeste.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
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

// The start-up closes the back-office connection; what the sale screen and
// the menu ask of the back office afterwards reconnects it, also after the
// connection was closed or dropped by the server: the company check of the
// sale screen's start, the client search (F2), the product update of the
// price check (Ctrl+O) and "Importar usuários do VELK".
TEST(LoginVELK, ConsultasAoVELKDepoisDaPartida) {
    MundoVELK m(VersaoVELK("9.4.4.4"));
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Usuário e Senha"), teste::Entra("maria", "maria1"));
        m.dm().DataModuleCreate();
    }
    ASSERT_TRUE(ConectadoVELK);
    ASSERT_FALSE(m.velk().IBDataVELK.Connected());
    enum class Situacao { DepoisDaPartida, Desconectada, DerrubadaPeloServidor };
    const struct {
        const char* nome;
        Situacao situacao;
    } casos[] = {{"depois da partida", Situacao::DepoisDaPartida},
                 {"desconectada", Situacao::Desconectada},
                 {"derrubada pelo servidor", Situacao::DerrubadaPeloServidor}};
    int usuario = 60;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        QFile::remove(velk::ArquivoLog());
        if (c.situacao == Situacao::Desconectada) {
            m.velk().IBDataVELK.Disconnect();
        } else if (c.situacao == Situacao::DerrubadaPeloServidor) {
            QSqlQuery id =
                ExecutaSql(m.velk().IBDataVELK.Banco(),
                           QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
            ASSERT_TRUE(id.next());
            m.sqlRetaguarda(
                QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = %1;")
                    .arg(id.value(0).toLongLong()));
            // The sale screen's clock probes the link: it answers again.
            EXPECT_TRUE(m.velk().ConexaoVELK());
        }
        // The sale screen's start.
        EXPECT_TRUE(m.velk().Verifica_CNPJ());
        EXPECT_TRUE(ConectadoVELK);
        // F2: the back office's clients.
        {
            TFrmConsCliVelk j;
            j.show();
            j.ui.ComboCons->setCurrentIndex(1);
            j.ui.EdtCons->setText(QStringLiteral("ANA PAULA"));
            j.BtnBuscarClick();
            ASSERT_GE(j.ui.DBGrid->model()->rowCount(), 1);
            EXPECT_EQ(j.ui.DBGrid->model()->index(0, TFrmConsCliVelk::CODIGO).data().toString(),
                      QStringLiteral("2"));
            j.grab().save(velk::teste::PastaSaidaTeste(QStringLiteral("screens")) +
                          QStringLiteral("/velk-clientes-%1.png").arg(int(c.situacao)));
        }
        // Ctrl+O: the product's new price comes from the back office.
        const QString preco = QStringLiteral("%1.90").arg(30 + int(c.situacao));
        m.sqlRetaguarda(
            QStringLiteral("UPDATE PRODUTO SET PVENDA = %1, DATAATUALIZACAO = DATEADD(%2 MINUTE TO "
                           "CURRENT_TIMESTAMP) WHERE CODIGO = 1;")
                .arg(preco)
                .arg(int(c.situacao) + 1));
        EXPECT_TRUE(AtualizaProdutoVELK(QStringLiteral("1"), true));
        EXPECT_EQ(m.linhaTerminal(QStringLiteral("SELECT CAST(VALOR_PRO AS NUMERIC(18,2)) FROM "
                                                 "PRODUTO WHERE COD_PRO = 1")),
                  preco);
        // "Importar usuários do VELK".
        ++usuario;
        m.sqlRetaguarda(QStringLiteral("INSERT INTO CONSPW (NREG, USUARIO, SENHA) VALUES (%1, "
                                       "'CAIXA%1', 'senha%1');")
                            .arg(usuario));
        EXPECT_TRUE(m.velk().AtualizaUser());
        EXPECT_EQ(
            m.linhaTerminal(
                QStringLiteral("SELECT NOME_USU FROM USUARIO WHERE COD_USU = %1").arg(usuario)),
            QStringLiteral("CAIXA%1").arg(usuario));
        QFile arquivoLog(velk::ArquivoLog());
        const QString log = arquivoLog.open(QIODevice::ReadOnly)
                                ? QString::fromUtf8(arquivoLog.readAll())
                                : QString();
        EXPECT_FALSE(log.contains(QStringLiteral("fechada"))) << log.toStdString();
    }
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
