// Main menu window: creation (clock and date), show after the login, switches,
// backup at close.
#include "UPadraoNFCe.h"
#include "UDM.h"

#include "Func.h"
#include "ServidorHttpsFalso.h"
#include "TerminalTeste.h"
#include "UCaminhos.h"
#include "UModal.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLocale>
#include <functional>
#include <gtest/gtest.h>

using teste::TerminalTeste;
using velk::teste::RoteiroModal;

namespace {

// The Brazilian locale is set because the status bar date is compared in the locale's short
// format. The internet check is pointed at the loopback address, so no test that calls this
// depends on an outside network.
void Prepara() {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    DefineEnderecoVerificaInternet(QStringLiteral("https://127.0.0.1:1/"));
}

// The program's start up to the shown main menu, logged in as `usuario`.
struct MenuPrincipal {
    // `terminal` runs before the window and the data module exist, so whatever SQL it applies is
    // already in the database when DataModuleCreate reads the settings and asks for the login. An
    // empty function is skipped. The window comes before the data module, and show() comes last,
    // once the user is logged in.
    MenuPrincipal(const QString& usuario, const QString& senha,
                  const std::function<void(TerminalTeste&)>& terminal = {}) {
        Prepara();
        if (terminal)
            terminal(t);
        {
            // The login is modal, so DataModuleCreate does not return until something answers it;
            // the script must therefore be waiting beforehand. It lives in its own block and is
            // gone before show() and before a test sets up a script of its own.
            RoteiroModal roteiro;
            roteiro.espera(QStringLiteral("Usuário e Senha"), teste::Entra(usuario, senha));
            janela = std::make_unique<TFrmPadraoNFCe>();
            dm = std::make_unique<TDM>();
            dm->DataModuleCreate();
        }
        janela->show();
    }
    // Looks the action up by its object name, so the strings used in the tests must match those of
    // the window's layout.
    QAction* acao(const char* nome) { return janela->findChild<QAction*>(nome); }
    // Members are destroyed in reverse order: the data module first, then the window, and the
    // terminal with its database last. Moving `t` below the others would take the database away
    // while they still exist.
    TerminalTeste t;
    std::unique_ptr<TFrmPadraoNFCe> janela;
    std::unique_ptr<TDM> dm;
};

// One program start caught by the fake launcher instead of being carried out. The launcher's third
// argument, a bool, is not kept.
struct Lancamento {
    QString programa;
    QStringList args;
};

} // namespace

TEST(MenuPrincipal, LoginComUsuarioDeDemonstracaoAbreOMenu) {
    MenuPrincipal m("MARIA", "maria1");
    EXPECT_TRUE(m.janela->isVisible());
    EXPECT_EQ(m.janela->windowTitle(), QStringLiteral("VELK NFC-e"));
    // The window's constructor must publish itself in this global, through which other code
    // reaches the main menu.
    EXPECT_EQ(FrmPadraoNFCe, m.janela.get());
    EXPECT_EQ(m.janela->Painel(0), QStringLiteral("Usuário"));
    EXPECT_EQ(m.janela->Painel(1), QStringLiteral("MARIA"));
    // The date is compared with velk::Hoje(), the program's own clock, and not with the system
    // date, since tests here fix that clock.
    EXPECT_EQ(m.janela->Painel(4), QLocale().toString(velk::Hoje(), QLocale::ShortFormat));
    // Terminal and company settings of the demo shop.
    EXPECT_EQ(TipoEmissor, 1);
    EXPECT_EQ(TipoImpressao, QStringLiteral("BOBINA"));
    EXPECT_EQ(PapelTamanho, QStringLiteral("80mm"));
    EXPECT_EQ(ModeloImpressora, 1);
    EXPECT_TRUE(ImpressaoResumida);
    EXPECT_FALSE(UsaTEF);
    EXPECT_EQ(EnvioTimeout, 20000);
    EXPECT_EQ(VersaoDFe, 3);
    EXPECT_EQ(IndiceBalanca, 0);
    EXPECT_FALSE(m.acao("AdministraoTEF1")->isVisible()) << "sem TEF";
    // A QMenu is a popup that counts as invisible until it is opened. Whether its entry shows in
    // the menu is told by menuAction().
    EXPECT_FALSE(m.janela->findChild<QMenu*>("M002")->menuAction()->isVisible());
    // Not the administrator.
    for (const char* nome : {"C1", "A2", "Sinc_VELK", "Reestruturar_NFCe"})
        EXPECT_FALSE(m.acao(nome)->isEnabled()) << nome;
    EXPECT_FALSE(m.acao("Sel_RecXML")->isVisible());
}

// The captions read as the cashier expects them, without typos.
TEST(MenuPrincipal, LegendasDoMenu) {
    MenuPrincipal m("MARIA", "maria1");
    EXPECT_EQ(m.janela->findChild<QMenu*>("L005")->title().toStdString(),
              "Sangria/Suprimento de Valores");
}

TEST(MenuPrincipal, AdministradorHabilitaAsOpcoes) {
    MenuPrincipal m("ADMIN", teste::SenhaMestre);
    EXPECT_EQ(CodUsuario, teste::CodAdministradorTeste);
    // (VenZero and SelCli are hidden in the delivered layout; Qt reports hidden
    // entries as disabled.)
    for (const char* nome : {"A2", "C1", "Reestruturar_NFCe", "Sel_RecXML", "Sinc_VELK",
                             "Sinc_user", "AtualizaEstoque2", "AtualizaClientes"})
        EXPECT_TRUE(m.acao(nome)->isEnabled()) << nome;
    EXPECT_TRUE(m.acao("Sel_RecXML")->isVisible());
    // Entries whose windows are not part of the program stay disabled.
    for (const char* nome : {"M001", "G1", "L013"})
        EXPECT_FALSE(m.acao(nome)->isEnabled()) << nome;
}

// On a terminal with card payment the card administration, which lives in the
// sale library, follows the registry and opens the registered window.
TEST(MenuPrincipal, AdministracaoTEFAbreAJanelaRegistrada) {
    // A counter stands in for the real window: the registered function just counts its calls and
    // returns 0. It holds a reference to this local variable, which is why it must be taken out of
    // the registry before the test ends.
    int aberturas = 0;
    RegistraJanela(QStringLiteral("AdministracaoTEF"), [&](int) {
        ++aberturas;
        return 0;
    });
    {
        // TEF_CAI is changed through the constructor's hook because UsaTEF and the visibility of
        // the entry are settled during start-up. Changing the row after the menu is built would
        // come too late.
        MenuPrincipal m("ADMIN", teste::SenhaMestre, [](TerminalTeste& t) {
            t.sql(QStringLiteral("UPDATE CAIXA SET TEF_CAI = 'S';"));
        });
        EXPECT_TRUE(UsaTEF);
        EXPECT_EQ(TipoTEF, 4);
        // Both states are asserted before the trigger, because trigger() on an action that is
        // switched off does nothing and the test would then end in an unexplained count of 0.
        ASSERT_TRUE(m.acao("AdministraoTEF1")->isVisible());
        ASSERT_TRUE(m.acao("AdministraoTEF1")->isEnabled());
        m.acao("AdministraoTEF1")->trigger();
    }
    // An empty function takes the window out of the registry again. UsaTEF and TipoTEF are globals
    // that outlive the menu, so they are put back too; otherwise the tests that expect a terminal
    // without TEF would depend on the order of execution.
    RegistraJanela(QStringLiteral("AdministracaoTEF"), {});
    UsaTEF = false;
    TipoTEF = 0;
    EXPECT_EQ(aberturas, 1);
}

// The manager lives in another library: its entry follows the registry and
// opens the registered window.
TEST(MenuPrincipal, GerenciamentoAbreOGerenciadorRegistrado) {
    int aberturas = 0;
    // The registration has to come before the menu is built. Without it G1 stays disabled even for
    // the administrator, as AdministradorHabilitaAsOpcoes checks.
    RegistraJanela(QStringLiteral("TFrmGerenciador"), [&](int) {
        ++aberturas;
        return 0;
    });
    {
        MenuPrincipal m("ADMIN", teste::SenhaMestre);
        ASSERT_TRUE(m.acao("G1")->isEnabled());
        m.acao("G1")->trigger();
    }
    RegistraJanela(QStringLiteral("TFrmGerenciador"), {});
    EXPECT_EQ(aberturas, 1);
}

TEST(MenuPrincipal, ConfiguracoesAbremAJanelaDeConfiguracoes) {
    MenuPrincipal m("ADMIN", teste::SenhaMestre);
    // trigger() blocks while the modal window is open, so the click on its exit button is arranged
    // first. vistas() then proves that one window really appeared.
    RoteiroModal roteiro;
    roteiro.clica(QStringLiteral("Configurações do VELK NFC-e"), QStringLiteral("cmd_sair"));
    m.acao("C1")->trigger();
    EXPECT_EQ(roteiro.vistas(), 1);
}

TEST(MenuPrincipal, ChaveDeEstoqueNegativoGravaEConfirma) {
    MenuPrincipal m("ADMIN", teste::SenhaMestre);
    RoteiroModal roteiro;
    // Two answers are queued, one for each trigger() below, since switching on and switching off
    // both ask for confirmation.
    roteiro.clica(TituloVELK(), QStringLiteral("Sim")).clica(TituloVELK(), QStringLiteral("Sim"));
    m.acao("VenZero")->trigger();
    EXPECT_TRUE(m.acao("VenZero")->isChecked());
    EXPECT_TRUE(VendeEstoqueNegativo);
    // The action's mark, the global and the database column are checked together, as the sale
    // depends on all three agreeing: S after the first switch, N after the second.
    EXPECT_EQ(m.t.valor("SELECT SAIDAS_ESTOQUE_NEGATIVO FROM PARAMETROS").toString().trimmed(),
              "S");
    m.acao("VenZero")->trigger();
    EXPECT_FALSE(m.acao("VenZero")->isChecked());
    EXPECT_FALSE(VendeEstoqueNegativo);
    EXPECT_EQ(m.t.valor("SELECT SAIDAS_ESTOQUE_NEGATIVO FROM PARAMETROS").toString().trimmed(),
              "N");
}

TEST(MenuPrincipal, ChaveDeClienteGravaNoConfIni) {
    MenuPrincipal m("ADMIN", teste::SenhaMestre);
    EXPECT_FALSE(m.acao("SelCli")->isChecked());
    // This switch asks nothing and goes to CONF.INI at once: the first trigger writes S, the
    // second N.
    m.acao("SelCli")->trigger();
    EXPECT_TRUE(m.acao("SelCli")->isChecked());
    EXPECT_EQ(TDM::LeIni(velk::PastaPrograma() + "CONF.INI", "VENDAS", "SELCLI"), "S");
    m.acao("SelCli")->trigger();
    EXPECT_EQ(TDM::LeIni(velk::PastaPrograma() + "CONF.INI", "VENDAS", "SELCLI"), "N");
}

TEST(MenuPrincipal, AlternarAmbienteGravaEEncerra) {
    MenuPrincipal m("ADMIN", teste::SenhaMestre);
    // EXPECT_EXIT runs the block in a child process, so ending the program there does not end the
    // test run. The exit code must be 0 and the printed message must match the pattern.
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            m.acao("A2")->trigger();
        },
        testing::ExitedWithCode(0),
        "Configurações modificadas para: PRODUÇÃO\n\nO VELK NFC-e será finalizado, execute "
        "novamente para continuar.");
    // Memory changed by the child is lost to this process, but its database write is not. Reading
    // 1 here shows that the new environment was stored before the program ended.
    EXPECT_EQ(m.t.valor("SELECT NFCE_AMBIENTE FROM PARAMETROS").toInt(), 1);
}

// `hora` is the clock at closing time, `aviso` the value of AvisoBackupClose, and `inicia` whether
// the backup program is expected to start.
struct CasoBackup {
    const char* hora;
    bool aviso;
    bool inicia;
};

// googletest finds this by argument-dependent lookup, so it must stay in the same namespace as
// CasoBackup. It makes a failing case readable by its hour and setting.
void PrintTo(const CasoBackup& c, std::ostream* os) {
    *os << c.hora << (c.aviso ? " com aviso" : " sem aviso");
}

class BackupAoFechar : public testing::TestWithParam<CasoBackup> {};

TEST_P(BackupAoFechar, DepoisDas17) {
    const CasoBackup& c = GetParam();
    Prepara();
    // The value is written with a space on both sides while the expected argument has none, so the
    // path must be trimmed on its way to the backup program. Its colons must survive as they are.
    teste::EscreveConfIni(QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoServer= "
                                         "127.0.0.1:C:\\VELKFRENTE\\Database\\FRENTE.FDB \n"));
    velk::FixaRelogio(QDateTime(QDate(2024, 3, 15), QTime::fromString(c.hora, "HH:mm:ss")));
    std::vector<Lancamento> lancados;
    // The fake launcher notes the request and reports success without starting anything. It refers
    // to `lancados`, hence the reset right after close(), ahead of the early return below.
    velk::DefineLancador([&](const QString& programa, const QStringList& args, bool) {
        lancados.push_back({programa, args});
        return velk::ResultadoProcesso{true, 0, {}};
    });
    TFrmPadraoNFCe janela;
    // No data module is created here to load the settings, so the flag and the terminal number are
    // set by hand, after the constructor and before the close that uses them.
    AvisoBackupClose = c.aviso;
    CodCaixa = 3;
    janela.close();
    velk::DefineLancador({});
    if (!c.inicia) {
        EXPECT_TRUE(lancados.empty());
        return;
    }
    ASSERT_EQ(lancados.size(), 1u);
    EXPECT_EQ(lancados[0].programa, velk::PastaPrograma() + "BackupVELK");
    EXPECT_EQ(lancados[0].args,
              QStringList({"127.0.0.1:C:\\VELKFRENTE\\Database\\FRENTE.FDB", "bkp_nfce", "3"}));
}

// The hour must be past 17:00:00, not equal to it: 17:00:01 starts the backup and 17:00:00 does
// not. The 23:10:00 case shows that a late hour alone is not enough when the setting is off.
INSTANTIATE_TEST_SUITE_P(Horas, BackupAoFechar,
                         testing::Values(CasoBackup{"17:00:01", true, true},
                                         CasoBackup{"17:00:00", true, false},
                                         CasoBackup{"16:59:59", true, false},
                                         CasoBackup{"23:10:00", false, false}));

TEST(MenuPrincipal, BackupPeloBotaoPerguntaEEncerra) {
    Prepara();
    teste::EscreveConfIni(
        QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoServer=/dados/FRENTE.FDB\n"));
    TFrmPadraoNFCe janela;
    CodCaixa = 1;
    {
        // Answering "Nao" must leave the program running. This part needs no expectation of its
        // own: had the program ended, the test would not reach the next step.
        RoteiroModal roteiro;
        roteiro.clica(TituloVELK(), QStringLiteral("Nao"));
        janela.findChild<QAbstractButton*>("Image1")->click();
    }
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            velk::DefineLancador([](const QString& programa, const QStringList& args, bool) {
                // A list filled in the child would never reach this process, so the launch is
                // printed to stderr, where EXPECT_EXIT looks. The arguments are joined by "|",
                // which the pattern below has to escape along with the brackets.
                std::fprintf(stderr, "lançado %s [%s]\n", programa.toUtf8().constData(),
                             args.join(u'|').toUtf8().constData());
                return velk::ResultadoProcesso{true, 0, {}};
            });
            teste::RespondeEImprime();
            janela.findChild<QAbstractButton*>("Image1")->click();
        },
        testing::ExitedWithCode(0), "lançado .*/BackupVELK \\[/dados/FRENTE.FDB\\|bkp_nfce\\|1\\]");
}

TEST(MenuPrincipal, DataDoComputadorAntigaEncerra) {
    Prepara();
    velk::FixaRelogio(QDateTime(QDate(2018, 5, 19), QTime(8, 0)));
    { TFrmPadraoNFCe segue; } // 19/05/2018 runs, without any message
    // The date decides, not the elapsed time: 18/05/2018 23:59 is refused although it is only
    // about eight hours before the accepted 19/05/2018 08:00. The check runs in the constructor,
    // so the window is created inside the child.
    velk::FixaRelogio(QDateTime(QDate(2018, 5, 18), QTime(23, 59)));
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            TFrmPadraoNFCe janela;
        },
        testing::ExitedWithCode(0),
        "\\[VELK NFC-e \\] O VELK NFC-e não pode continuar, corrija a Data do computador e tente "
        "novamente!");
}

// `local` is the clock before the window opens, `servidor` the body of the server's reply, and
// `fica` the clock expected afterwards.
struct CasoRelogio {
    const char* local;
    const char* servidor;
    const char* fica;
};

void PrintTo(const CasoRelogio& c, std::ostream* os) {
    *os << c.local << " / " << c.servidor;
}

class RelogioDoServidor : public testing::TestWithParam<CasoRelogio> {};

TEST_P(RelogioDoServidor, SoAdiantaORelogio) {
    const CasoRelogio& c = GetParam();
    Prepara();
    // The server is started first because its CA file and its address go into the settings, and
    // the window's constructor already makes the request. Without the extra CA, the test server's
    // certificate would have no known issuer.
    velk::teste::AcTeste ac;
    velk::teste::ServidorHttpsFalso servidor(ac, false);
    servidor.responde(QStringLiteral("/update/api/api.php"),
                      velk::teste::RespostaFalsa{200, "text/plain", QByteArray(c.servidor)});
    DefineArquivoCAExtra(servidor.caminhoAc());
    DefineEnderecoVerificaInternet(servidor.url() + QStringLiteral("/"));
    teste::EscreveInstalacao(QStringLiteral("[Servicos]\nAtualizacao=%1\n").arg(servidor.url()));
    const QString formato = QStringLiteral("dd/MM/yyyy HH:mm:ss");
    velk::FixaRelogio(QDateTime::fromString(c.local, formato));
    TFrmPadraoNFCe janela;
    EXPECT_EQ(velk::Agora().toString(formato).toStdString(), c.fica);
    // In two of the three cases the clock stays as it was, which would also happen if nobody asked
    // the server. Looking for the request rules that out.
    bool pediu = false;
    for (const auto& r : servidor.requisicoes())
        pediu = pediu || r.caminho == QStringLiteral("/update/api/api.php");
    EXPECT_TRUE(pediu);
}

// A clock one hour behind is moved from 09:00 to 10:00, one that is ahead keeps 11:00, and a reply
// that is no date leaves 09:00 alone.
INSTANTIATE_TEST_SUITE_P(Casos, RelogioDoServidor,
                         testing::Values(CasoRelogio{"15/03/2024 09:00:00", "15/03/2024 10:00:00",
                                                     "15/03/2024 10:00:00"},
                                         CasoRelogio{"15/03/2024 11:00:00", "15/03/2024 10:00:00",
                                                     "15/03/2024 11:00:00"},
                                         CasoRelogio{"15/03/2024 09:00:00", "ontem",
                                                     "15/03/2024 09:00:00"}));

// "Atendimento Mesas" (hidden as delivered): the table service with today's
// cash session open, the cash opening otherwise.
TEST(MenuPrincipal, AtendimentoMesasPedeOCaixaAberto) {
    QStringList abertas;
    // `nome` is captured by value because it changes with the loop, while `abertas` is shared by
    // both functions. They are unregistered at the end for that reason.
    for (const char* nome : {"TFrmMesas", "TFrmAberturaCaixa"})
        RegistraJanela(QString::fromLatin1(nome), [&abertas, nome](int) {
            abertas << QString::fromLatin1(nome);
            return 0;
        });
    {
        MenuPrincipal m("ADMIN", teste::SenhaMestre);
        QAction* a1 = m.acao("A1");
        EXPECT_FALSE(a1->isVisible());
        a1->setVisible(true); // as a layout that shows it would
        // No cash session of today exists yet, so this first trigger must lead to the cash
        // opening. The row inserted next, with today's date and the logged-in company and
        // terminal, makes the second one lead to the tables.
        a1->trigger();
        m.t.sql(QStringLiteral("INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, DATA_ABRE) "
                               "VALUES (990, %1, %2, '%3');")
                    .arg(CodEmpresa)
                    .arg(CodCaixa)
                    .arg(velk::Hoje().toString(Qt::ISODate)));
        a1->trigger();
    }
    for (const char* nome : {"TFrmMesas", "TFrmAberturaCaixa"})
        RegistraJanela(QString::fromLatin1(nome), {});
    EXPECT_EQ(abertas,
              (QStringList{QStringLiteral("TFrmAberturaCaixa"), QStringLiteral("TFrmMesas")}));
}
