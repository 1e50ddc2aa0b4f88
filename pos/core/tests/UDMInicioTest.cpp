// The start-up sequence of the main data module, up to the login and the schema check.
#include "UDM.h"
#include "UPadraoNFCe.h"

#include "Func.h"
#include "TerminalTeste.h"
#include "UCaminhos.h"
#include "ULog.h"
#include "UModal.h"
#include "VelkTeste.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

using teste::TerminalTeste;
using testing::ExitedWithCode;

namespace {

void Prepara() {
    // The versions are process state: a case before this one may have set them.
    VersaoBanco.clear();
    VersaoPrograma.clear();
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

// A connection the server drops is opened again on use; a database that is
// shut down after the login cannot be reached, and the start says which.
TEST(InicioDM, BancoDesligadoAoLerAVersaoMostraOErroDoBanco) {
    Prepara();
    TerminalTeste t;
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            velk::DefineTratadorModal([&t](QDialog& janela) {
                if (janela.objectName() != QStringLiteral("TFrmSenha")) {
                    teste::ImprimeJanela(janela);
                    return;
                }
                teste::Entra(QStringLiteral("maria"), QStringLiteral("maria1"))(janela);
                // Logged in; then the administrator shuts the database down.
                t.banco().desliga();
            });
            TDM dm;
            dm.DataModuleCreate();
        },
        ExitedWithCode(0),
        "\\[VELK NFC-e [0-9.]*\\] Não foi possível ler a versão do Banco de Dados!\n\nO VELK "
        "NFC-e será finalizado!\n\nNão foi possível conectar ao Banco de Dados, verifique as "
        "configurações de conexão!\n\nIP: [^\n]*\nLocal: [^\n]*\n\n[^\n]*shutdown");
    t.banco().religa();
}

TEST(InicioDM, LogDuranteOLoginLevaAVersaoDoPrograma) {
    Prepara();
    TerminalTeste t;
    QFile::remove(velk::ArquivoLog());
    QStringList linhas;
    velk::teste::RoteiroModal roteiro;
    roteiro.espera(QStringLiteral("Usuário e Senha"), [&](QDialog& janela) {
        GravaLog(QStringLiteral("linha escrita com o login aberto"));
        QFile log(velk::ArquivoLog());
        if (log.open(QIODevice::ReadOnly))
            linhas = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        teste::Entra(QStringLiteral("maria"), QStringLiteral("maria1"))(janela);
    });
    TDM dm;
    dm.DataModuleCreate();
    ASSERT_FALSE(linhas.isEmpty());
    // The login shows the version with dots while it is open.
    const QString pontos = VersaoComPontos(QStringLiteral(VELK_VERSAO_ESPERADA));
    EXPECT_EQ(linhas.last().section(QStringLiteral(" - "), 1, 1), pontos);
    EXPECT_TRUE(linhas.last().endsWith(QStringLiteral(" - linha escrita com o login aberto")));
    // Lines of the checks run while the window was created carry it too.
    for (const QString& linha : linhas) {
        const QString versao = linha.section(QStringLiteral(" - "), 1, 1);
        EXPECT_TRUE(versao == pontos || versao == QStringLiteral(VELK_VERSAO_ESPERADA))
            << linha.toStdString();
    }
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

// A CONF.INI of random bytes, an empty one and one without the database: the
// message names the file and what is wrong with it, never an empty address.
TEST(InicioDM, ConfIniIlegivelOuSemBancoDizOQueHa) {
    const char* const danificado =
        "\\[VELK NFC-e \\] O arquivo de configuração CONF.INI não pôde ser lido ou está "
        "danificado!\n\n[^\n]*/CONF.INI\n\nO VELK NFC-e será finalizado!\n";
    const char* const semBanco =
        "\\[VELK NFC-e \\] O arquivo de configuração CONF.INI não informa o Banco de Dados "
        "\\(CaminhoBancoServer\\)!\n\n[^\n]*/CONF.INI\n\nO VELK NFC-e será finalizado!\n";
    QByteArray aleatorio(2048, Qt::Uninitialized);
    for (int i = 0; i < aleatorio.size(); ++i)
        aleatorio[i] = char((i * 7919 + 13) % 256); // every byte value, NUL included
    const struct {
        const char* nome;
        QByteArray conteudo;
        const char* mensagem;
    } casos[] = {
        {"bytes aleatórios", aleatorio, danificado},
        {"vazio", QByteArray(), semBanco},
        {"sem o banco", QByteArray("[ConfiguracaoLocal]\r\nEmpresa=1\r\n"), semBanco},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Prepara();
        teste::EscreveInstalacao();
        QFile conf(velk::PastaPrograma() + QStringLiteral("CONF.INI"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(c.conteudo);
        conf.close();
        EXPECT_EXIT(
            {
                velk::teste::EsperaFimDoProcesso();
                teste::RespondeEImprime();
                TDM dm;
                dm.DataModuleCreate();
            },
            ExitedWithCode(0), c.mensagem);
        // A damaged file is left as it was found.
        if (c.mensagem == danificado) {
            ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
            EXPECT_EQ(conf.readAll(), c.conteudo);
            conf.close();
        }
    }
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
