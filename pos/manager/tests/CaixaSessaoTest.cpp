// Opening and closing of the cash session, and the main menu's gating of the
// sale screen: real demo terminal, the windows driven by their own timers.
#include "MundoFechamento.h"
#include "MundoVenda.h"
#include "RoteiroCaixa.h"
#include "UAberturaCaixa.h"
#include "UDM.h"
#include "UFechamento.h"
#include "UJanelasCaixa.h"
#include "UModal.h"
#include "UPadraoNFCe.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

const QString CaixaPlana = QStringLiteral("VELK NFCe"); // ShowMessage's caption

// Puts the whole session table into one string, each session as "caixa|opening date|closing
// date|closing time" and sessions joined by ";". In SQL a NULL makes the whole concatenation NULL
// and LIST skips it, so without the COALESCE an open session would vanish from the result instead
// of showing "-|-". The ordered subquery gives LIST its order.
QString Sessoes(teste::MundoVenda& m) {
    return m
        .valor(QStringLiteral(
            "SELECT LIST(COD_CAI || '|' || DATA_ABRE || '|' || COALESCE(DATA_FECHA, '-') || '|' "
            "|| COALESCE(HORA_FECHA, '-'), ';') FROM (SELECT * FROM ABRE_FECHA_CAIXA ORDER BY "
            "COD_CAI, DATA_ABRE)"))
        .toString();
}

int Contagem(teste::MundoVenda& m, const QString& sql) {
    return m.valor(sql).toInt();
}

// In a process that is about to end: prints each message's text, presses OK.
void ImprimeMensagens() {
    // EXPECT_EXIT matches its pattern against the child's stderr, so the messages have to be
    // printed there to be checked by the parent.
    velk::DefineTratadorModal([](QDialog& janela) {
        if (auto* men = janela.findChild<QLabel*>(QStringLiteral("Men")))
            std::fprintf(stderr, "[%s] %s\n", janela.windowTitle().toUtf8().constData(),
                         men->text().toUtf8().constData());
        // Runs for a dialog without a "Men" label too: that one prints nothing but is still
        // accepted, so the child never waits for a key.
        janela.accept();
    });
}

} // namespace

// Opens the window twice over the same database. The first run must write exactly one session; the
// second must find it, show the refusal and leave the count at 1.
TEST(AberturaCaixa, PrimeiraMostraAbreASessaoESegundaRecusa) {
    teste::MundoVenda m;
    RegistraJanelasCaixa();
    {
        // The block ends this script before the second opening sets up its own.
        teste::RoteiroCaixa roteiro;
        ASSERT_TRUE(AbreJanela(QStringLiteral("TFrmAberturaCaixa")).has_value());
        EXPECT_EQ(roteiro.titulos(), QStringList{QStringLiteral("Abertura do Caixa")});
    }
    // With COUNT(*) equal to 1 each MAX is simply the value of the only row, so one string checks
    // all its columns at once.
    EXPECT_EQ(m.valor(QStringLiteral("SELECT COUNT(*) || '|' || MAX(DATA_ABRE) || '|' || "
                                     "MAX(HORA_ABRE) || '|' || MAX(COD_USU) || '|' || "
                                     "MAX(COD_CAI) || '|' || MAX(COD_EMP) FROM ABRE_FECHA_CAIXA"))
                  .toString(),
              QStringLiteral("1|2025-03-14|10:20:00.0000|2|1|1"));
    EXPECT_TRUE(DM->VerificaCaixaAberto());
    QString texto;
    {
        teste::RoteiroCaixa roteiro;
        // The text is written into the variable while the window runs, so the variable is declared
        // outside the script's block and read after it.
        roteiro.mensagem(CaixaPlana, texto);
        AbreJanela(QStringLiteral("TFrmAberturaCaixa"));
    }
    EXPECT_EQ(texto, QStringLiteral("Este Caixa já está Aberto"));
    EXPECT_EQ(Contagem(m, QStringLiteral("SELECT COUNT(*) FROM ABRE_FECHA_CAIXA")), 1);
}

TEST(AberturaCaixa, FalhaNaVerificacaoParaSemGravar) {
    teste::MundoVenda m;
    RegistraJanelasCaixa();
    // Without the table the check for an open session fails with a database error, which must not
    // be taken for "not open yet". The rows can't be counted afterwards, so the test judges by the
    // windows shown: a failed insert would add another message, as VendasSemConseguirAbrirAvisa
    // shows.
    m.sql(QStringLiteral("DROP TABLE ABRE_FECHA_CAIXA;"));
    QString texto;
    teste::RoteiroCaixa roteiro;
    roteiro.mensagem(CaixaPlana, texto);
    AbreJanela(QStringLiteral("TFrmAberturaCaixa"));
    EXPECT_EQ(texto, QStringLiteral("Erro ao verificar se o caixa está aberto"));
    // Only that message (wherever the window's own timer put it): no insert
    // was tried after the failed check.
    QStringList titulos = roteiro.titulos();
    titulos.sort();
    EXPECT_EQ(titulos, (QStringList{QStringLiteral("Abertura do Caixa"), CaixaPlana}));
}

TEST(AberturaCaixa, CaixaDesconhecidoCadastraEReinicia) {
    teste::MundoFechamento m;
    RegistraJanelasCaixa();
    CodCaixa = 7;
    // The statement runs in a child process, since the window ends the program. The parent only
    // sees the exit code and stderr, so everything to be checked inside the child is printed.
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            ImprimeMensagens();
            velk::DefineLancador([&m](const QString& programa, const QStringList& args, bool) {
                // Stands in for the relaunch and prints the counts as they are at that moment.
                // "caixa 7: 1 sessões: 0" therefore proves the order: the terminal is registered
                // before the restart, and no session has been opened for it.
                std::fprintf(
                    stderr, "lançado %s [%s] caixa 7: %s sessões: %s\n",
                    programa.toUtf8().constData(), args.join(u' ').toUtf8().constData(),
                    m.terminal(QStringLiteral("SELECT COUNT(*) FROM CAIXA WHERE COD_CAI = 7"))
                        .toUtf8()
                        .constData(),
                    m.terminal(QStringLiteral("SELECT COUNT(*) FROM ABRE_FECHA_CAIXA"))
                        .toUtf8()
                        .constData());
                return velk::ResultadoProcesso{true, 0, {}};
            });
            AbreJanela(QStringLiteral("TFrmAberturaCaixa"));
        },
        testing::ExitedWithCode(0),
        "\\] Caixa não encontrado!\r\rO NFC-e será reiniciado para configurar o Caixa 7, clique "
        "em OK para continuar!\nlançado .*manager_tests \\[\\] caixa 7: 1 sessões: 0\n");
}

TEST(FechamentoCaixa, FechaAsSessoesEsquecidasDoCaixa) {
    teste::MundoVenda m;
    RegistraJanelasCaixa();
    // Only 101 and 102 are due for closing: same company and terminal, earlier days. 103 is of the
    // current day, 104 belongs to terminal 2 and 105 to company 2, so each of these catches one
    // condition missing from the update.
    m.sql(QStringLiteral(
        "INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, COD_USU, DATA_ABRE, HORA_ABRE) "
        "VALUES (101, 1, 1, 2, '2024-03-14', '08:00');"
        "INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, COD_USU, DATA_ABRE, HORA_ABRE) "
        "VALUES (102, 1, 1, 2, '2024-03-15', '08:00');"
        "INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, COD_USU, DATA_ABRE, HORA_ABRE) "
        "VALUES (103, 1, 1, 2, '2024-03-16', '08:00');"
        "INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, COD_USU, DATA_ABRE, HORA_ABRE) "
        "VALUES (104, 1, 2, 2, '2024-03-14', '08:00');"
        "INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, COD_USU, DATA_ABRE, HORA_ABRE) "
        "VALUES (105, 2, 1, 2, '2024-03-14', '08:00');"));
    // The 37 seconds are there to be dropped: the closing time expected below is 10:42:00.
    velk::FixaRelogio(QDateTime(QDate(2024, 3, 16), QTime(10, 42, 37)));
    EXPECT_FALSE(DM->VerificaCaixaFechado());
    {
        teste::RoteiroCaixa roteiro;
        AbreJanela(QStringLiteral("TFrmFechamento"));
        EXPECT_EQ(roteiro.titulos(), QStringList{QStringLiteral("Fechamento do Caixa")});
    }
    // Both old sessions get the date and time of the closing, not those of their own day, and the
    // other three stay open ("- -").
    EXPECT_EQ(
        m.valor(
             QStringLiteral("SELECT LIST(CODIGO || ':' || COALESCE(DATA_FECHA, '-') || ' ' || "
                            "COALESCE(HORA_FECHA, '-'), ';') FROM (SELECT * FROM ABRE_FECHA_CAIXA "
                            "ORDER BY CODIGO)"))
            .toString(),
        QStringLiteral(
            "101:2024-03-16 10:42:00.0000;102:2024-03-16 10:42:00.0000;103:- -;104:- -;105:- -"));
    // True although 103 is still open: a session of the current day does not count as left
    // unclosed.
    EXPECT_TRUE(DM->VerificaCaixaFechado());
}

TEST(FechamentoCaixa, RelogioZeradoEncerraSemFechar) {
    teste::MundoVenda m;
    RegistraJanelasCaixa();
    // The child runs the test body again from its start, so without this condition it would insert
    // session 101 a second time.
    if (!velk::teste::FilhoDeTesteDeMorte()) // the child finds it in its parent's database
        m.sql(QStringLiteral(
            "INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, COD_USU, DATA_ABRE, "
            "HORA_ABRE) VALUES (101, 1, 1, 2, '2024-03-14', '08:00');"));
    // The date of a computer that lost its clock. Closing with it would stamp session 101 as
    // closed in 2000, long before it was opened, so the window warns and ends the program instead.
    velk::FixaRelogio(QDateTime(QDate(2000, 1, 1), QTime(0, 5)));
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            ImprimeMensagens();
            AbreJanela(QStringLiteral("TFrmFechamento"));
        },
        testing::ExitedWithCode(0),
        "\\] ATENÇÃO: Verifique a data e hora do computador e tente novamente.\r\rO VELK NFC-e "
        "será finalizado!\n");
    // Read by the parent after the child has ended: session 101 must still be open.
    EXPECT_EQ(Contagem(m, QStringLiteral(
                              "SELECT COUNT(*) FROM ABRE_FECHA_CAIXA WHERE DATA_FECHA IS NULL")),
              1);
}

TEST(FechamentoCaixa, DataDoMovimentoEmDoisDigitos) {
    // The years 00, 24 and 49 must come back in this century; 49 read as 1949 would fail the last
    // case.
    for (const QDate d : {QDate(2024, 3, 16), QDate(2000, 1, 2), QDate(2049, 12, 31)}) {
        velk::FixaRelogio(QDateTime(d, QTime(12, 0)));
        EXPECT_EQ(DataMovimento(), d);
    }
    // The loop leaves the clock fixed at the end of 2049, and no world object here puts it back
    // for the tests that follow.
    velk::DefineRelogio({});
}

namespace {

// The main menu over a demo terminal, with the sale screen replaced by a counter: `vendas` tells
// how many times the menu let the cashier through.
struct Menu {
    Menu() {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        RegistraJanelasCaixa();
        RegistraJanela(QStringLiteral("TFrmVendasCaixa"), [this](int) {
            ++vendas;
            return 0;
        });
        janela = std::make_unique<TFrmPadraoNFCe>();
    }
    // The registered function holds this object's address, so it is taken out before the object
    // goes.
    ~Menu() { RegistraJanela(QStringLiteral("TFrmVendasCaixa"), {}); }
    // Null when the window has no action of that name; the tests use the result at once, so the
    // names must match the object names exactly.
    QAction* acao(const char* nome) { return janela->findChild<QAction*>(nome); }
    // Declared before the window so that the database world exists when the window is built and
    // outlives it on destruction.
    teste::MundoVenda m;
    int vendas = 0;
    std::unique_ptr<TFrmPadraoNFCe> janela;
};

} // namespace

TEST(MenuCaixa, EntradasHabilitadasEAberturaRepetidaAvisa) {
    Menu menu;
    for (const char* nome : {"L001", "L007", "L013", "L014", "otaldeVendas1", "RelatrioporUsurio1"})
        EXPECT_TRUE(menu.acao(nome)->isEnabled()) << nome;
    menu.m.sql(QStringLiteral(
        "INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, COD_USU, DATA_ABRE, HORA_ABRE) "
        "VALUES (101, 1, 1, 2, '2025-03-14', '08:00');"));
    QString aberto, fechado;
    teste::RoteiroCaixa roteiro;
    // Both messages have the same caption, so only their order tells them apart: L001 is triggered
    // first and fills `aberto`, then L007 fills `fechado`.
    roteiro.mensagem(TituloVELK(), aberto).mensagem(TituloVELK(), fechado);
    menu.acao("L001")->trigger();
    menu.acao("L007")->trigger();
    EXPECT_EQ(aberto, QStringLiteral("O Caixa de hoje já foi Aberto!"));
    EXPECT_EQ(fechado, QStringLiteral("O Caixa de hoje já foi fechado!"));
}

TEST(MenuCaixa, VendasComSessaoDeOntemFechaAbreEEntra) {
    Menu menu;
    menu.m.sql(QStringLiteral(
        "INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, COD_USU, DATA_ABRE, HORA_ABRE) "
        "VALUES (101, 1, 1, 2, '2025-03-13', '08:00');"));
    {
        teste::RoteiroCaixa roteiro;
        // One click has to go through the whole chain: close yesterday's session, open today's,
        // enter the sale screen once.
        menu.janela->M001_Click();
        EXPECT_EQ(roteiro.titulos(), (QStringList{QStringLiteral("Fechamento do Caixa"),
                                                  QStringLiteral("Abertura do Caixa")}));
    }
    EXPECT_EQ(menu.vendas, 1);
    EXPECT_EQ(Sessoes(menu.m), QStringLiteral("1|2025-03-13|2025-03-14|10:20:00.0000;"
                                              "1|2025-03-14|-|-"));
}

TEST(MenuCaixa, VendasSemConseguirAbrirAvisa) {
    Menu menu;
    // The trigger refuses inserts but leaves the table readable, so the check for an open session
    // succeeds and the failure falls on the write. SET TERM changes the terminator because the
    // trigger's body contains semicolons.
    menu.m.sql(QStringLiteral("CREATE EXCEPTION E_RECUSA 'sessao recusada';\n"
                              "SET TERM ^ ;\n"
                              "CREATE TRIGGER T_RECUSA FOR ABRE_FECHA_CAIXA BEFORE INSERT AS\n"
                              "BEGIN EXCEPTION E_RECUSA; END^\n"
                              "SET TERM ; ^\n"));
    QString gravar, aviso;
    {
        teste::RoteiroCaixa roteiro;
        // Two messages in this order: the opening window reports the failed write, then the menu
        // finds no open session and stops before the sale screen.
        roteiro.mensagem(CaixaPlana, gravar).mensagem(TituloVELK(), aviso);
        menu.janela->M001_Click();
    }
    EXPECT_EQ(gravar, QStringLiteral("Erro ao gravar a Abertura do Caixa"));
    EXPECT_EQ(aviso, QStringLiteral("Caixa ainda não foi aberto!"));
    EXPECT_EQ(menu.vendas, 0);
}

TEST(AberturaCaixa, RetratosDasJanelasQueSeConduzem) {
    teste::MundoVenda m;
    // Shown without running the event loop: their timer has no chance to press OK.
    {
        TFrmAberturaCaixa janela;
        janela.show();
        teste::Retrato(janela, QStringLiteral("abertura_caixa"));
        janela.hide();
    }
    {
        TFrmFechamento janela;
        janela.show();
        teste::Retrato(janela, QStringLiteral("fechamento_caixa"));
        janela.hide();
    }
    // Confirms that neither window did its work while being pictured.
    EXPECT_EQ(Contagem(m, QStringLiteral("SELECT COUNT(*) FROM ABRE_FECHA_CAIXA")), 0);
}
