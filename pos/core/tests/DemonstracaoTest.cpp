// What scripts/run prepares (demo databases, CONF.INI, installation settings)
// takes a demo user from the program's start to the main menu.
#include "UDM.h"
#include "UPadraoNFCe.h"
#include "UPrograma.h"

#include "BancosVelk.h"
#include "Func.h"
#include "TerminalTeste.h"
#include "UCaminhos.h"
#include "UConfInstalacao.h"
#include "ULog.h"
#include "UModal.h"
#include "UProcesso.h"
#include "UTermino.h"
#include "VelkTeste.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QString Roda(const QString& script, const QStringList& args = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELK_ROOT"), velk::RaizVelk());
    env.insert(QStringLiteral("VELK_DB_PASSWORD"), velk::teste::SenhaBancoTeste());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{qEnvironmentVariable("VELK_SOURCE_DIR") +
                                                QStringLiteral("/scripts/") + script} +
                                        args);
    EXPECT_TRUE(p.waitForStarted(10000) && p.waitForFinished(300000)) << script.toStdString();
    const QString saida = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << saida.toStdString();
    return saida;
}

// Drops the demo databases when the test ends.
struct BancosDoDemo {
    ~BancosDoDemo() {
        for (const char* arquivo :
             {"c/VELKFRENTE/Database/FRENTE.FDB", "c/Program Files/VELK/dados/VELK.FDB",
              "c/Program Files/VELK/dados/AUXILIAR.FDB"}) {
            const QString caminho = velk::RaizVelk() + u'/' + QString::fromLatin1(arquivo);
            if (!QFile::exists(caminho))
                continue;
            QString saida;
            velk::teste::RodaIsql(
                QStringLiteral("CONNECT '127.0.0.1:%1' USER '%2' PASSWORD '%3';\nDROP DATABASE;\n")
                    .arg(caminho, velk::teste::UsuarioBancoTeste(), velk::teste::SenhaBancoTeste()),
                &saida);
        }
    }
};

} // namespace

TEST(Demonstracao, UsuarioDeDemonstracaoChegaAoMenuPrincipal) {
    BancosDoDemo bancos;
    Roda(QStringLiteral("demo-db"), {velk::PastaPrograma()});
    EXPECT_TRUE(Roda(QStringLiteral("demo-instalacao")).contains("from build 1001 to 1271"));
    EXPECT_FALSE(Roda(QStringLiteral("demo-instalacao")).contains("upgraded")) << "só uma vez";
    EXPECT_TRUE(QFile::permissions(ConfInstalacao::Arquivo()) ==
                (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser));
    EXPECT_TRUE(ConfInstalacao::ConfereSenhaMestre(QStringLiteral("demo2024"), true));
    EXPECT_EQ(ConfInstalacao::CodAdministrador(), 9999);

    DefineEnderecoVerificaInternet(QStringLiteral("https://127.0.0.1:1/"));
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            // The login window is answered; any other window is counted.
            static int outrasJanelas = 0;
            velk::DefineTratadorModal([](QDialog& janela) {
                if (janela.objectName() == QStringLiteral("TFrmSenha")) {
                    teste::Entra(QStringLiteral("maria"), QStringLiteral("maria1"))(janela);
                    return;
                }
                ++outrasJanelas;
                teste::ImprimeJanela(janela);
            });
            // Once the message loop runs with the main window shown, say what it shows.
            auto* vigia = new QTimer;
            QObject::connect(vigia, &QTimer::timeout, [] {
                if (!FrmPadraoNFCe || !FrmPadraoNFCe->isVisible())
                    return;
                std::fprintf(stderr, "menu: %s | %s | caixa %d | outras janelas %d\n",
                             FrmPadraoNFCe->Painel(1).toUtf8().constData(),
                             FrmPadraoNFCe->windowTitle().toUtf8().constData(), CodCaixa,
                             outrasJanelas);
                std::fflush(stderr);
                velk::FinalizaProcesso(0);
            });
            vigia->start(20);
            ExecutaVELK({QStringLiteral("VELK_NFCe")});
        },
        testing::ExitedWithCode(0),
        "menu: MARIA \\| VELK NFC-e \\| caixa 1 \\| outras janelas 0\n");
}

// A shutdown or the updater sends SIGTERM while the login window waits: the
// program ends with 0 from its event loop and says why in its log.
TEST(Demonstracao, SigtermNaJanelaDeEntradaEncerraComZero) {
    BancosDoDemo bancos;
    Roda(QStringLiteral("demo-db"), {velk::PastaPrograma()});
    Roda(QStringLiteral("demo-instalacao"));
    QFile::remove(velk::ArquivoLog());

    DefineEnderecoVerificaInternet(QStringLiteral("https://127.0.0.1:1/"));
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            velk::InstalaTerminoPorSinal(EncerraConexoes, 600000);
            velk::DefineTratadorModal([](QDialog& janela) {
                if (janela.objectName() != QStringLiteral("TFrmSenha")) {
                    teste::ImprimeJanela(janela);
                    return;
                }
                std::fprintf(stderr, "janela de entrada\n");
                ::kill(::getpid(), SIGTERM);
                // The window waits for the operator, as exec() would.
                QEventLoop espera;
                espera.exec();
                std::fprintf(stderr, "a janela continuou aberta\n");
            });
            ExecutaVELK({QStringLiteral("VELK_NFCe")});
            std::fprintf(stderr, "o programa seguiu depois do sinal\n");
            std::_Exit(3);
        },
        testing::ExitedWithCode(0),
        // Qt's own warnings may come first; nothing may follow the window.
        "(^|\n)janela de entrada\n$");
    QFile log(velk::ArquivoLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(" - Programa encerrado pelo sinal SIGTERM"));
}
