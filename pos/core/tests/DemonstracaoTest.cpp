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
#include "UFisDFeSSL.h"
#include "UIniFile.h"
#include "ULog.h"
#include "UModal.h"
#include "UProcesso.h"
#include "UTermino.h"
#include "VelkTeste.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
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
    // The death test's child starts in the installation its parent made.
    if (!velk::teste::FilhoDeTesteDeMorte()) {
        Roda(QStringLiteral("demo-db"), {velk::PastaPrograma()});
        EXPECT_TRUE(Roda(QStringLiteral("demo-instalacao")).contains("from build 1001 to 1271"));
        EXPECT_FALSE(Roda(QStringLiteral("demo-instalacao")).contains("upgraded")) << "só uma vez";
        EXPECT_TRUE(QFile::permissions(ConfInstalacao::Arquivo()) ==
                    (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser));
        EXPECT_TRUE(ConfInstalacao::ConfereSenhaMestre(QStringLiteral("demo2024"), true));
        EXPECT_EQ(ConfInstalacao::CodAdministrador(), 9999);
    }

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
    // The death test's child starts in the installation its parent made.
    if (!velk::teste::FilhoDeTesteDeMorte()) {
        Roda(QStringLiteral("demo-db"), {velk::PastaPrograma()});
        Roda(QStringLiteral("demo-instalacao"));
        QFile::remove(velk::ArquivoLog());
    }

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

// The demo installation brings what a sale needs besides the databases: the
// demo's certificate, found by the serial number the demo names with the
// password the installation keeps; the local stand-in's addresses and
// authority in the installation settings only; the printer queue as the
// terminal's printer with its folder; the other programs' INI files. Made
// once: a second run keeps the certificate and its password.
TEST(Demonstracao, InstalacaoFazCertificadoImpressoraEConfiguracoes) {
    BancosDoDemo bancos;
    const QString raiz = velk::RaizVelk();
    Roda(QStringLiteral("demo-db"), {velk::PastaPrograma()});
    const QString primeira = Roda(QStringLiteral("demo-instalacao"));
    EXPECT_TRUE(primeira.contains(QStringLiteral("made the demo certificate ") + raiz +
                                  QStringLiteral("/certificados/demo.pfx")))
        << primeira.toStdString();

    const QString serie = QStringLiteral("5A3D1C0E9B7F2A4100C1D2E3");
    const QString senha = ConfInstalacao::SenhaCertificado(serie);
    EXPECT_EQ(senha.size(), 32);
    EXPECT_EQ(ConfInstalacao::PastaCertificados(), raiz + QStringLiteral("/certificados"));
    {
        velk::TDFeSSL ssl;
        ssl.SetSSLCryptLib(velk::cryOpenSSL);
        ssl.SetPastaCertificados(ConfInstalacao::PastaCertificados());
        ssl.SetNumeroSerie(serie);
        ssl.SetSenha(senha.toUtf8());
        ssl.CarregarCertificado();
        EXPECT_EQ(ssl.CertNumeroSerie(), serie);
        EXPECT_EQ(ssl.DadosCertificado().CNPJ(), QStringLiteral("11222333000181"));
        EXPECT_EQ(ssl.DadosCertificado().RazaoSocial(),
                  QStringLiteral("MERCADINHO BOA VISTA LTDA"));
    }
    for (const char* privado : {"certificados/demo.pfx", "sefaz/ac-chave.pem", "etc/velk.ini"})
        EXPECT_EQ(QFile::permissions(raiz + u'/' + QString::fromLatin1(privado)) &
                      (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions())
            << privado;

    // The stand-in: only this installation's settings name it.
    QFile porta(raiz + QStringLiteral("/sefaz/porta"));
    ASSERT_TRUE(porta.open(QIODevice::ReadOnly));
    const int numero = porta.readAll().trimmed().toInt();
    EXPECT_GT(numero, 0);
    EXPECT_EQ(ConfInstalacao::TabelaServicosNFe(), raiz + QStringLiteral("/sefaz/servicos.ini"));
    EXPECT_EQ(ConfInstalacao::ArquivoCAExtra(), raiz + QStringLiteral("/sefaz/ac.pem"));
    EXPECT_EQ(ConfInstalacao::EnderecoInternet(),
              QStringLiteral("http://127.0.0.1:%1/").arg(numero));

    // The printer and its folder; the other programs' settings.
    QString saida;
    velk::teste::RodaIsql(
        QStringLiteral("CONNECT '127.0.0.1:%1' USER '%2' PASSWORD '%3';\n"
                       "SELECT 'IMPRESSORA=' || NFCE_IMPRESSORA FROM CAIXA WHERE COD_CAI = 1;\n")
            .arg(raiz + QStringLiteral("/c/VELKFRENTE/Database/FRENTE.FDB"),
                 velk::teste::UsuarioBancoTeste(), velk::teste::SenhaBancoTeste()),
        &saida);
    EXPECT_TRUE(saida.contains(QStringLiteral("IMPRESSORA=VELK_Demo"))) << saida.toStdString();
    EXPECT_TRUE(QFileInfo(raiz + QStringLiteral("/impressora")).isDir());
    const struct {
        const char* arquivo;
        const char* secao;
        const char* chave;
        QString valor;
    } inis[] = {
        {"C:\\Windows\\Conf.ini", "DADOS", "Caminho_Dados",
         QStringLiteral("127.0.0.1:") + raiz +
             QStringLiteral("/c/Program Files/VELK/dados/VELK.FDB")},
        {"C:\\Windows\\Conf.ini", "DADOS", "Caminho_Backup", raiz + QStringLiteral("/backup")},
        {"C:\\VELKFRENTE\\CONF.INI", "ConfiguracaoLocal", "Caminho_Backup",
         raiz + QStringLiteral("/backup")},
        {"C:\\VELKFRENTE\\CONF.INI", "ConfiguracaoLocal", "CaminhoBancoServer",
         QStringLiteral("127.0.0.1:") + raiz + QStringLiteral("/c/VELKFRENTE/Database/FRENTE.FDB")},
    };
    for (const auto& c : inis) {
        const velk::TIniFile ini(velk::MapeiaCaminho(QString::fromLatin1(c.arquivo)));
        EXPECT_EQ(ini.ReadString(QString::fromLatin1(c.secao), QString::fromLatin1(c.chave), {}),
                  c.valor)
            << c.arquivo << " " << c.chave;
    }
    EXPECT_TRUE(QFileInfo(raiz + QStringLiteral("/backup")).isDir());

    const QString segunda = Roda(QStringLiteral("demo-instalacao"));
    EXPECT_FALSE(segunda.contains(QStringLiteral("certificate"))) << segunda.toStdString();
    EXPECT_EQ(ConfInstalacao::SenhaCertificado(serie), senha);
}
