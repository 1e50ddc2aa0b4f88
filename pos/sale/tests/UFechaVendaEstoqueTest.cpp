// The stock posting after a sale, on the demo terminal and its back office:
// movements, serials, kits, stores, the DAV mark, two terminals posting at
// once and a posting whose terminal commit failed.
#include "UFechaVendaEstoque.h"
#include "MundoFechamento.h"
#include "TerminalDemonstracao.h"
#include "UBaixaEstoqueVenda.h"
#include "UDM.h"
#include "ULog.h"
#include "VelkTeste.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QThread>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

using teste::MundoFechamento;
using velk::teste::RoteiroModal;

namespace {

// Converts to std::string so that a failed comparison prints readable text.
std::string s(const QString& t) {
    return t.toStdString();
}

// Gives an empty string when the log cannot be opened, so a search for a message then simply
// fails.
QString Log() {
    QFile f(velk::ArquivoLog());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Posts one sale the way the closing window does, over the connections held by DM and DMVELK. It
// is called only while a MundoFechamento is alive.
void Posta(int codVenda) {
    AtualizaEstoqueVenda(DM->IBDataVendaNFCe, DMVELK->IBDataVELKVenda, codVenda, false);
}

// Ordering by CONTREG puts the movements in the order they were posted; the expected rows list
// these columns joined by a bar.
const QString ConsultaES = QStringLiteral(
    "SELECT CODES, DATAES, TIPO, ESTATUAL_MEDIO, ESTOQUE, ESTANTERIOR, QTDEES, HISTORICO, "
    "NNOTA, CODIGO FROM ES ORDER BY CONTREG");

} // namespace

// Selling 1.5 of a stock of 120 leaves 118.5. With SIM the posting writes two movements, types M
// and A, and lowers both EST1 and ESTMEDIO; with NAO it writes only the A row and EST1 stays at
// 120.
TEST(AtualizaEstoque, MovimentosConformeOSinalizadorEQuantidadeFracionaria) {
    struct Caso {
        const char* sinalizador;
        QStringList es;
    };
    const Caso casos[] = {
        {"SIM",
         {QStringLiteral("1|2025-03-14|S|M|118.5|120|1.5|NFC-e: 301, CX: 1, F: 2|301|1"),
          QStringLiteral("1|2025-03-14|S|A|118.5|120|1.5|NFC-e: 301, CX: 1, F: 2|301|1")}},
        {"NAO", {QStringLiteral("1|2025-03-14|S|A|118.5|120|1.5|NFC-e: 301, CX: 1, F: 2|301|1")}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sinalizador);
        MundoFechamento w;
        // Both balances start at 120, so the final query shows which of them the flag let move.
        w.sqlRetaguarda(QStringLiteral("UPDATE CONFTELA SET STATUS = '%1' WHERE SIGLA = "
                                       "'NFCE_BAIXAREST_MEDIO'; UPDATE PRODUTO SET EST1 = 120, "
                                       "ESTMEDIO = 120 WHERE CODIGO = 1;")
                            .arg(QLatin1String(c.sinalizador)));
        w.sql(
            MundoFechamento::Venda(1, 301, MundoFechamento::Item(1, 1, 1, QStringLiteral("1.5"))));
        Posta(1);
        EXPECT_EQ(w.linhasRetaguarda(ConsultaES), c.es);
        EXPECT_EQ(s(w.retaguarda(QStringLiteral(
                      "SELECT EST1, ESTMEDIO, DT_ULTFISCAL FROM PRODUTO WHERE CODIGO = 1"))),
                  QStringLiteral("%1|118.5|2025-03-14")
                      .arg(QLatin1String(c.sinalizador) == u"SIM" ? QStringLiteral("118.5")
                                                                  : QStringLiteral("120"))
                      .toStdString());
        // The first mark belongs to the sale, the second to its line; 1 on both means posted.
        EXPECT_EQ(s(w.terminal(QStringLiteral(
                      "SELECT V.STATUS_EXPORTA || '|' || I.STATUS_EXPORTA FROM VENDAS V JOIN "
                      "ITENS_VENDA I ON I.COD_VEN = V.COD_VEN WHERE V.COD_VEN = 1"))),
                  "1|1");
        // The posting also leaves the last receipt number of cashier 1 in the back office, here
        // 301.
        EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT VAL_RETORNO, STATUS, SEQUENCIA FROM "
                                                "TAB_AUXILIAR WHERE TITULO = 'NUM_NFCE_CX1'"))),
                  "301|ATUALIZAR|1");
        // The connections are closed after the posting.
        EXPECT_FALSE(DM->IBDataVendaNFCe.Connected());
        EXPECT_FALSE(DMVELK->IBDataVELKVenda.Connected());
    }
}

// Both databases hold SN-1 and SN-2 for product 1, but the sale names only SN-1. The second line
// sells product 2 without a serial, so SN-2 must stay unmarked on both sides.
TEST(AtualizaEstoque, NumeroDeSerieMarcadoNosDoisBancos) {
    MundoFechamento w;
    w.sql(QStringLiteral("DELETE FROM PRODUTO_SERIE; INSERT INTO PRODUTO_SERIE (ID, COD_PRO, "
                         "NSERIE) VALUES (1, 1, 'SN-1'); INSERT INTO PRODUTO_SERIE (ID, COD_PRO, "
                         "NSERIE) VALUES (2, 1, 'SN-2');\n") +
          MundoFechamento::Venda(
              1, 301,
              MundoFechamento::Item(1, 1, 1, QStringLiteral("1"), QStringLiteral("SN-1")) +
                  MundoFechamento::Item(1, 2, 2, QStringLiteral("1"))));
    w.sqlRetaguarda(QStringLiteral(
        "DELETE FROM PROD_SERIE; INSERT INTO PROD_SERIE (ID, COD_PROD, NSERIE) VALUES (1, 1, "
        "'SN-1'); INSERT INTO PROD_SERIE (ID, COD_PROD, NSERIE) VALUES (2, 1, 'SN-2');"));
    Posta(1);
    // The COALESCE calls matter because joining NULL to text gives NULL, and LIST leaves NULLs
    // out: SN-2 would vanish instead of showing as 0 and a dash. The inner ORDER BY fixes the
    // order of the list.
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT LIST(NSERIE || ':' || COALESCE(NFCE, 0) || ':' "
                                          "|| COALESCE(CAST(DATA_VENDA AS DATE), '-')) FROM "
                                          "(SELECT * FROM PRODUTO_SERIE ORDER BY ID)"))),
              "SN-1:301:2025-03-14,SN-2:0:-");
    EXPECT_EQ(w.linhasRetaguarda(QStringLiteral(
                  "SELECT NSERIE, NF_SAIDA, MODELO_SAIDA, DT_SAIDA FROM PROD_SERIE ORDER BY ID")),
              QStringList({QStringLiteral("SN-1|301|65|2025-03-14"),
                           QStringLiteral("SN-2|<nulo>|<nulo>|<nulo>")}));
}

// Two kits of product 3, each with two units of product 1, take 4 from the component: 50 becomes
// 46. The kit itself gets no movement and keeps its 50.
TEST(AtualizaEstoque, KitSoPelaComposicao) {
    MundoFechamento w;
    w.sql(QStringLiteral("UPDATE PARAMETROS SET BAIXA_PRODUTO_COMPOSTO_KIT = 'S';\n") +
          MundoFechamento::Venda(1, 301, MundoFechamento::Item(1, 3, 1, QStringLiteral("2"))));
    w.sqlRetaguarda(QStringLiteral(
        "INSERT INTO PRODUTO_KIT (CODIGO_VINCULO, CODIGO, DESCRICAO, QTDE) VALUES (3, 1, 'A', 2);"
        "UPDATE PRODUTO SET ESTMEDIO = 50 WHERE CODIGO IN (1, 3);"));
    Posta(1);
    EXPECT_EQ(w.linhasRetaguarda(QStringLiteral("SELECT CODES, QTDEES, HISTORICO FROM ES")),
              QStringList({QStringLiteral("1|4|PRODUTO_KIT NFC-e: 301")}));
    EXPECT_EQ(s(w.retaguarda(QStringLiteral(
                  "SELECT LIST(ESTMEDIO) FROM (SELECT ESTMEDIO FROM PRODUTO WHERE CODIGO IN (1, "
                  "3) ORDER BY CODIGO)"))),
              "46.0000,50.0000");
    // The line mark is 2 rather than 1 when a kit was posted through its components, while the
    // sale still gets 1.
    EXPECT_EQ(s(w.terminal(QStringLiteral(
                  "SELECT V.STATUS_EXPORTA || '|' || I.STATUS_EXPORTA FROM VENDAS V JOIN "
                  "ITENS_VENDA I ON I.COD_VEN = V.COD_VEN WHERE V.COD_VEN = 1"))),
              "1|2");
}

// Store 7 has no stock row at first, so selling 2 creates one with -2. The generator is put at
// 880, which makes the new key 881, and the terminal's copy has to carry that same key instead of
// one of its own.
TEST(AtualizaEstoque, MultilojaCriaOEstoqueDaLojaComAChaveDoVELK) {
    MundoFechamento w;
    MultiLoja = true;
    w.sql(
        QStringLiteral("DELETE FROM LOJAS_ESTOQUE; DELETE FROM LOJAS_CC;\n") +
        MundoFechamento::Venda(1, 301, MundoFechamento::Item(1, 1, 1, QStringLiteral("2"), {}, 7)));
    w.sqlRetaguarda(QStringLiteral("DELETE FROM LOJA_ESTOQUE WHERE CODLOJA = 7; "
                                   "SET GENERATOR LOJA_ESTOQUE_NREG_GEN TO 880;"));
    Posta(1);
    // MultiLoja is a global, so it is put back before the checks; later tests rely on it being
    // off.
    MultiLoja = false;
    EXPECT_EQ(s(w.retaguarda(QStringLiteral(
                  "SELECT NREG, CODLOJA, CODPROD, ESTOQUE FROM LOJA_ESTOQUE WHERE CODLOJA = 7"))),
              "881|7|1|-2");
    // The newest history row comes first, so rows already in the demo data do not disturb the
    // check.
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT COD_LOJA, CODIGO_PROD, QTDE, TIPO, HISTORICO "
                                            "FROM LOJA_CC ORDER BY ID DESC"))),
              "7|1|-2|T|NFC-e: 301, CX: 1, F: 2");
    EXPECT_EQ(s(w.terminal(QStringLiteral(
                  "SELECT CODIGO || '|' || COD_LOJA || '|' || COD_PRO || '|' || CAST(ESTOQUE AS "
                  "INTEGER) FROM LOJAS_ESTOQUE"))),
              "881|7|1|-2");
    // The sale's store history on the terminal was emptied above, so its first row gets code 1.
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT CODIGO || '|' || COD_LOJA || '|' || CAST(QUANT "
                                          "AS INTEGER) FROM LOJAS_CC"))),
              "1|7|-2");
}

// The order in MOV gets the receipt number and status whether or not the sale has an authorization
// date. A missing date must arrive as NULL, not as some default moment.
TEST(AtualizaDavVELK, ContingenciaSemDataDeAutorizacao) {
    struct Caso {
        const char* autorizacao;
        const char* esperado;
    };
    const Caso casos[] = {{"'2025-03-14 10:00:05'", "301|3|2025-03-14 10:00:05"},
                          {"NULL", "301|3|<nulo>"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.autorizacao);
        MundoFechamento w;
        // The sale has no lines, because only its header and the order number 77 matter to
        // AtualizaDavVELK.
        w.sql(MundoFechamento::Venda(1, 301, QString()) +
              QStringLiteral("UPDATE VENDAS SET NDAV = 77, NFCE_DATA_AUT = %1 WHERE COD_VEN = 1;")
                  .arg(QLatin1String(c.autorizacao)));
        w.sqlRetaguarda(QStringLiteral("INSERT INTO MOV (NUMERO, STATUS) VALUES (77, 'ABERTO');"));
        AtualizaDavVELK(DMVELK->IBDataVELKVenda, 1);
        // Cutting the text at 19 characters drops the fractions of a second that Firebird adds to
        // a timestamp.
        EXPECT_EQ(
            s(w.retaguarda(QStringLiteral("SELECT NFCE_NUM, NFCE_STATUS, LEFT(CAST(NFCE_DATA AS "
                                          "VARCHAR(24)), 19) FROM MOV WHERE NUMERO = 77"))),
            c.esperado);
    }
}

// The two databases commit separately, so the back office can hold the movement while the terminal
// still shows the sale as pending. Posting again must recognize that state and only set the marks.
TEST(AtualizaEstoque, CommitDoTerminalQueFalhaNaoPostaDuasVezes) {
    MundoFechamento w;
    w.sqlRetaguarda(QStringLiteral("UPDATE PRODUTO SET ESTMEDIO = 120 WHERE CODIGO = 1;"));
    // The trigger raises its exception in any terminal commit that sees sale 1 marked as posted
    // while ATIVA is 1. The setup itself can commit, since the sale is not marked yet. SET TERM
    // changes the terminator because the trigger body contains semicolons.
    w.sql(MundoFechamento::Venda(1, 301, MundoFechamento::Item(1, 1, 1, QStringLiteral("2"))) +
          QStringLiteral(
              "CREATE TABLE FALHA_COMMIT (ATIVA INTEGER);\n"
              "INSERT INTO FALHA_COMMIT VALUES (1);\n"
              "CREATE EXCEPTION COMMIT_RECUSADO 'commit recusado pelo teste';\n"
              "COMMIT;\n"
              "SET TERM ^ ;\n"
              "CREATE TRIGGER RECUSA_COMMIT ON TRANSACTION COMMIT AS BEGIN "
              "IF (EXISTS (SELECT 1 FROM FALHA_COMMIT WHERE ATIVA = 1) AND EXISTS (SELECT 1 FROM "
              "VENDAS WHERE COD_VEN = 1 AND STATUS_EXPORTA = 1)) THEN EXCEPTION COMMIT_RECUSADO; "
              "END^\n"
              "SET TERM ; ^\n"));
    {
        // The answer to the message box has to be registered before Posta, which would otherwise
        // block on the modal window.
        RoteiroModal roteiro;
        QString texto;
        roteiro.espera(TituloVELK(), teste::Responde(texto));
        Posta(1);
        EXPECT_TRUE(texto.startsWith(QStringLiteral(
            "Não foi possível gravar todos os dados da venda no banco de dados:\r\r")))
            << s(texto);
    }
    // The terminal's mark was rolled back to 0, yet the back office already went from 120 to 118.
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT STATUS_EXPORTA FROM VENDAS WHERE COD_VEN = 1"))),
              "0");
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT ESTMEDIO FROM PRODUTO WHERE CODIGO = 1"))),
              "118");
    w.sql(QStringLiteral("UPDATE FALHA_COMMIT SET ATIVA = 0;"));
    // With the trigger off the second run completes the marks. The balance stays at 118 and ES
    // keeps its single row, so the stock was not taken twice.
    Posta(1);
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT ESTMEDIO FROM PRODUTO WHERE CODIGO = 1"))),
              "118");
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT COUNT(*) FROM ES"))), "1");
    EXPECT_EQ(s(w.terminal(QStringLiteral(
                  "SELECT V.STATUS_EXPORTA || '|' || I.STATUS_EXPORTA FROM VENDAS V JOIN "
                  "ITENS_VENDA I ON I.COD_VEN = V.COD_VEN WHERE V.COD_VEN = 1"))),
              "1|1");
}

// A collision with another writer is rolled back and the posting runs again:
// the back office's next store-history id is held by an open transaction
// until the posting waits on it.
TEST(BaixaEstoqueVenda, ChaveTomadaPorOutroTerminalFazNovaTentativa) {
    MundoFechamento w;
    w.sql(
        MundoFechamento::Venda(1, 301, MundoFechamento::Item(1, 1, 1, QStringLiteral("1"), {}, 7)));
    // The second connection plays the other terminal. Its open transaction has to outlive this
    // block, while the query object is released at the end of it.
    QSqlDatabase outro = w.venda().banco().retaguarda().conexao(QStringLiteral("outro-terminal"));
    ASSERT_TRUE(outro.transaction());
    {
        QSqlQuery q(outro);
        // The row takes the next free id but stays uncommitted, so other transactions cannot see
        // it. A posting that picks the same id has to wait on the key until this transaction ends.
        ASSERT_TRUE(q.exec(QStringLiteral(
            "INSERT INTO LOJA_CC (ID, COD_LOJA, CODIGO_PROD, QTDE, TIPO, HISTORICO) VALUES "
            "((SELECT COALESCE(MAX(ID), 0) + 1 FROM LOJA_CC), 7, 2, -1, 'T', 'OUTRO')")));
    }
    const QString terminal = w.venda().banco().terminal().caminho();
    const QString retaguarda = w.venda().banco().retaguarda().caminho();
    // The value -1 is none of the posting's results, so it shows a run that never finished.
    std::atomic<int> resultado{-1};
    std::string erro;
    // The posting blocks, so it runs in a thread of its own. Qt allows a database connection to be
    // used only in the thread that created it, hence the two new connections, opened from paths
    // that were read beforehand.
    std::thread posta([&] {
        TConexaoFirebird t(QStringLiteral("terminal-thread"));
        TConexaoFirebird v(QStringLiteral("velk-thread"));
        t.Database = terminal;
        v.Database = retaguarda;
        // An exception that left the thread function would end the whole process, so its text is
        // kept and compared after the join.
        try {
            t.Connect();
            v.Connect();
            TOpcoesBaixaVenda o;
            o.CodCaixa = 1;
            o.MultiLoja = true;
            o.ToleraFalhas = true;
            resultado = static_cast<int>(BaixaEstoqueVenda(t.Banco(), v.Banco(), 1, o));
        } catch (const std::exception& e) {
            erro = e.what();
        }
        t.Disconnect();
        v.Disconnect();
    });
    // Lets the other terminal commit only once the posting waits on its key.
    const QDeadlineTimer limite(120000);
    // Polls until the posting is seen waiting; committing earlier would let it read the new id and
    // avoid the collision this test is about.
    bool esperando = false;
    while (!esperando && !limite.hasExpired()) {
        QSqlDatabase mon = w.venda().banco().retaguarda().conexao(QStringLiteral("monitor"));
        QSqlQuery q(mon);
        // State 1 means a statement that is running now. The monitor's own query contains the
        // searched text too, so its connection has to be left out or it would find itself.
        q.exec(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                              "MON$SQL_TEXT CONTAINING 'INSERT INTO LOJA_CC' AND "
                              "MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        esperando = q.next() && q.value(0).toInt() > 0;
        q.finish();
        // Firebird keeps one picture of the monitoring tables for a whole transaction, so each
        // round must end it or the next would read the same state again.
        mon.commit();
        if (!esperando)
            QThread::msleep(20);
    }
    ASSERT_TRUE(esperando);
    // The commit makes the held id final, so the waiting insert collides with it and the posting
    // has to start over.
    ASSERT_TRUE(outro.commit());
    // The thread writes erro without a lock; it may be read only after the join.
    posta.join();
    EXPECT_EQ(erro, "");
    EXPECT_EQ(resultado, static_cast<int>(TResultadoBaixa::Postada));
    // The log line proves that a second attempt took place and that the posting did not merely
    // succeed after a wait.
    EXPECT_TRUE(Log().contains(QStringLiteral("Baixa da venda 1 no VELK, nova tentativa")));
    EXPECT_EQ(w.linhasRetaguarda(
                  QStringLiteral("SELECT HISTORICO FROM LOJA_CC WHERE COD_LOJA = 7 ORDER BY ID")),
              QStringList({QStringLiteral("OUTRO"), QStringLiteral("NFC-e: 301, CX: 1, F: 2")}));
    // One movement only: the product movement of the first attempt was rolled back with the rest.
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT COUNT(*) FROM ES"))), "1");
}

// Two terminals of one back office post the same product at the same moment.
TEST(BaixaEstoqueVenda, DoisTerminaisAoMesmoTempo) {
    MundoFechamento w;
    velk::teste::TerminalDemonstracao segundo;
    // The store row exists: both postings move it (a row created by two
    // terminals at once would be doubled, the back office having no key on it).
    w.sqlRetaguarda(QStringLiteral("UPDATE PRODUTO SET ESTMEDIO = 100 WHERE CODIGO = 1; "
                                   "DELETE FROM LOJA_ESTOQUE WHERE CODLOJA = 7; INSERT INTO "
                                   "LOJA_ESTOQUE (NLIGACAO_NF, CODLOJA, CODPROD, ESTOQUE) VALUES "
                                   "(0, 7, 1, 0);"));
    const QString venda =
        MundoFechamento::Venda(1, 301, MundoFechamento::Item(1, 1, 1, QStringLiteral("3"), {}, 7));
    w.sql(venda);
    // The second terminal gets the same sale under cashier 2 and number 401, so the two can be
    // told apart in the back office.
    segundo.sql(venda + QStringLiteral("UPDATE VENDAS SET COD_CAI = 2, NFCE_NUM = 401;"));
    const QString retaguarda = w.venda().banco().retaguarda().caminho();
    const QString terminais[] = {w.venda().banco().terminal().caminho(),
                                 segundo.terminal().caminho()};
    // Both threads connect first and then wait at the latch, so the time taken to connect does not
    // keep the postings apart.
    std::latch largada(2);
    // Each thread writes only its own slot, and the slots are read after both joins.
    std::string erros[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            TConexaoFirebird t(QStringLiteral("terminal-%1").arg(i));
            TConexaoFirebird v(QStringLiteral("velk-%1").arg(i));
            t.Database = terminais[i];
            v.Database = retaguarda;
            try {
                t.Connect();
                v.Connect();
                TOpcoesBaixaVenda o;
                // Cashier numbers start at 1, matching COD_CAI of the sale on each terminal.
                o.CodCaixa = i + 1;
                o.MultiLoja = true;
                o.ToleraFalhas = true;
                largada.arrive_and_wait();
                BaixaEstoqueVenda(t.Banco(), v.Banco(), 1, o);
            } catch (const std::exception& e) {
                erros[i] = e.what();
            }
            t.Disconnect();
            v.Disconnect();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(erros[0], "");
    EXPECT_EQ(erros[1], "");
    // Two sales of 3 from 100 leave 94; a lost update would leave 97.
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT ESTMEDIO FROM PRODUTO WHERE CODIGO = 1"))),
              "94");
    const QStringList es = w.linhasRetaguarda(
        QStringLiteral("SELECT ESTANTERIOR, ESTOQUE FROM ES WHERE CODES = '1' ORDER BY CONTREG"));
    ASSERT_EQ(es.size(), 2);
    // The movements must form a chain: the first starts at 100 and the second starts where the
    // first ended, at 97. Two rows that both start at 100 would mean one posting read an old
    // balance.
    EXPECT_EQ(es[0].section(u'|', 0, 0), QStringLiteral("100"));
    EXPECT_EQ(es[1].section(u'|', 0, 0), es[0].section(u'|', 1, 1));
    // As many different ids as rows, so the two history rows did not share one.
    EXPECT_EQ(s(w.retaguarda(QStringLiteral(
                  "SELECT COUNT(DISTINCT ID) || '|' || COUNT(*) FROM LOJA_CC WHERE HISTORICO "
                  "STARTING WITH 'NFC-e: '"))),
              "2|2");
    // Each cashier has a counter row with its own key; sorting by title puts 301 before 401.
    EXPECT_EQ(s(w.retaguarda(QStringLiteral(
                  "SELECT COUNT(DISTINCT NREG) || '|' || LIST(VAL_RETORNO) FROM (SELECT * FROM "
                  "TAB_AUXILIAR WHERE TITULO IN ('NUM_NFCE_CX1', 'NUM_NFCE_CX2') ORDER BY "
                  "TITULO)"))),
              "2|301,401");
    // The store row started at 0, so two sales of 3 give -6.
    EXPECT_EQ(s(w.retaguarda(QStringLiteral(
                  "SELECT ESTOQUE FROM LOJA_ESTOQUE WHERE CODLOJA = 7 AND CODPROD = 1"))),
              "-6");
}

namespace {

// The two roads that post a sale: the closing window right after the sale,
// and the start-up catch-up.
enum class Caminho { Fechamento, Sincronia };

// The catch-up takes no sale code: it looks for pending sales itself, so codVenda matters only on
// the closing road.
void PostaPor(Caminho c, int codVenda) {
    if (c == Caminho::Fechamento)
        Posta(codVenda);
    else
        DM->SincronizaVendasVELK();
}

// The name goes into the trace, so a failure tells which road it came from.
const char* Nome(Caminho c) {
    return c == Caminho::Fechamento ? "fechamento" : "sincronia";
}

// Gives one entry per line as sale:sale mark/line mark. For example 1:1/2 is sale 1, posted, with
// a line posted through its components. A NULL mark shows as a dash, as it would otherwise drop
// out of the list.
const QString MarcasDasVendas = QStringLiteral(
    "SELECT LIST(M) FROM (SELECT V.COD_VEN || ':' || V.STATUS_EXPORTA || '/' || "
    "COALESCE(I.STATUS_EXPORTA, '-') AS M FROM VENDAS V JOIN ITENS_VENDA I ON I.COD_VEN = "
    "V.COD_VEN ORDER BY V.COD_VEN, I.ORDEM)");

} // namespace

// A number repeats in another series (same user, same terminal): the movement
// rows of both sales carry the same number and history text, and still each
// sale moves its own stock.
TEST(BaixaEstoqueVenda, DuasSeriesComOMesmoNumeroMovemOEstoqueDasDuas) {
    for (Caminho c : {Caminho::Fechamento, Caminho::Sincronia}) {
        SCOPED_TRACE(Nome(c));
        MundoFechamento w;
        w.sqlRetaguarda(QStringLiteral("UPDATE PRODUTO SET ESTMEDIO = 120 WHERE CODIGO = 1;"));
        w.sql(MundoFechamento::Venda(1, 301, MundoFechamento::Item(1, 1, 1, QStringLiteral("2"))));
        PostaPor(c, 1);
        // The second sale is added only after the first was posted, so the order of the movements
        // is fixed on both roads.
        w.sql(MundoFechamento::Venda(2, 301, MundoFechamento::Item(2, 1, 1, QStringLiteral("3"))) +
              QStringLiteral("UPDATE VENDAS SET NFCE_SERIE = 2 WHERE COD_VEN = 2;"));
        PostaPor(c, 2);
        EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT ESTMEDIO FROM PRODUTO WHERE CODIGO = 1"))),
                  "115");
        EXPECT_EQ(w.linhasRetaguarda(QStringLiteral(
                      "SELECT ESTANTERIOR, ESTOQUE, QTDEES, HISTORICO FROM ES ORDER BY CONTREG")),
                  QStringList({QStringLiteral("120|118|2|NFC-e: 301, CX: 1, F: 2"),
                               QStringLiteral("118|115|3|NFC-e: 301, CX: 1, F: 2")}));
        EXPECT_EQ(s(w.terminal(MarcasDasVendas)), "1:1/1,2:1/1");
        // Posted once: a further run moves nothing.
        PostaPor(c, 2);
        EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT COUNT(*) FROM ES"))), "2");
    }
}

// Product 3 is a kit of two units of product 1; the sale has it on two lines.
TEST(BaixaEstoqueVenda, KitEmDuasLinhasPostaOsComponentesDasDuas) {
    for (Caminho c : {Caminho::Fechamento, Caminho::Sincronia}) {
        SCOPED_TRACE(Nome(c));
        MundoFechamento w;
        w.sql(QStringLiteral("UPDATE PARAMETROS SET BAIXA_PRODUTO_COMPOSTO_KIT = 'S';\n") +
              MundoFechamento::Venda(1, 301,
                                     MundoFechamento::Item(1, 3, 1, QStringLiteral("2")) +
                                         MundoFechamento::Item(1, 3, 2, QStringLiteral("1"))));
        w.sqlRetaguarda(QStringLiteral("INSERT INTO PRODUTO_KIT (CODIGO_VINCULO, CODIGO, "
                                       "DESCRICAO, QTDE) VALUES (3, 1, 'A', 2);"
                                       "UPDATE PRODUTO SET ESTMEDIO = 50 WHERE CODIGO IN (1, 3);"));
        PostaPor(c, 1);
        EXPECT_EQ(w.linhasRetaguarda(QStringLiteral(
                      "SELECT CODES, ESTANTERIOR, ESTOQUE, QTDEES, HISTORICO FROM ES ORDER BY "
                      "CONTREG")),
                  QStringList({QStringLiteral("1|50|46|4|PRODUTO_KIT NFC-e: 301"),
                               QStringLiteral("1|46|44|2|PRODUTO_KIT NFC-e: 301")}));
        EXPECT_EQ(s(w.retaguarda(QStringLiteral(
                      "SELECT LIST(ESTMEDIO) FROM (SELECT ESTMEDIO FROM PRODUTO WHERE CODIGO IN "
                      "(1, 3) ORDER BY CODIGO)"))),
                  "44.0000,50.0000");
        // The kit lines are marked as posted by their components; the sale is posted.
        EXPECT_EQ(s(w.terminal(MarcasDasVendas)), "1:1/2,1:1/2");
    }
}

// The kit's components are posted in the posting's own transaction: a posting
// that fails at any point after them leaves them moved once in the end.
TEST(BaixaEstoqueVenda, FalhaDepoisDoKitMoveCadaComponenteUmaVez) {
    // One of the two scripts is left empty in each case, and an empty script is not run, so the
    // failure sits in one database at a time.
    struct Caso {
        const char* nome;
        QString retaguarda; // makes the back office fail while FALHA_TESTE.ATIVA = 1
        QString terminal;   // makes the terminal fail while FALHA_TESTE.ATIVA = 1
    };
    // The table works as a switch: the triggers fail while ATIVA is 1, and setting it to 0 later
    // lets the same sale go through. The table and the exception are committed before the triggers
    // that use them are created.
    const QString tabela = QStringLiteral("CREATE TABLE FALHA_TESTE (ATIVA INTEGER);\n"
                                          "INSERT INTO FALHA_TESTE VALUES (1);\n"
                                          "CREATE EXCEPTION FALHA_TESTE 'falha do teste';\n"
                                          "COMMIT;\n");
    const QString ativa = QStringLiteral("EXISTS (SELECT 1 FROM FALHA_TESTE WHERE ATIVA = 1)");
    // The cases go through the posting in order: while the lines are moved, at the back office's
    // commit, and at the terminal's commit. The commit triggers also look for the posting's own
    // traces, so the setup and the later switch-off can commit.
    const Caso casos[] = {
        // The second line's balance cannot move: nothing is committed.
        {"produto recusado no VELK",
         tabela + QStringLiteral("SET TERM ^ ;\nCREATE TRIGGER FALHA_PRODUTO FOR PRODUTO BEFORE "
                                 "UPDATE AS BEGIN IF (NEW.CODIGO = 2 AND %1) THEN EXCEPTION "
                                 "FALHA_TESTE; END^\nSET TERM ; ^\n")
                      .arg(ativa),
         QString()},
        // The terminal holds the lines' record, the back office refuses its commit.
        {"commit do VELK recusado",
         tabela + QStringLiteral("SET TERM ^ ;\nCREATE TRIGGER FALHA_COMMIT ON TRANSACTION COMMIT "
                                 "AS BEGIN IF (%1 AND EXISTS (SELECT 1 FROM ES WHERE NNOTA = 301)) "
                                 "THEN EXCEPTION FALHA_TESTE; END^\nSET TERM ; ^\n")
                      .arg(ativa),
         QString()},
        // The back office committed, the terminal refuses the marks.
        {"commit do terminal recusado", QString(),
         tabela + QStringLiteral("SET TERM ^ ;\nCREATE TRIGGER FALHA_COMMIT ON TRANSACTION COMMIT "
                                 "AS BEGIN IF (%1 AND EXISTS (SELECT 1 FROM VENDAS WHERE COD_VEN "
                                 "= 1 AND STATUS_EXPORTA = 1)) THEN EXCEPTION FALHA_TESTE; "
                                 "END^\nSET TERM ; ^\n")
                      .arg(ativa)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoFechamento w;
        w.sql(QStringLiteral("UPDATE PARAMETROS SET BAIXA_PRODUTO_COMPOSTO_KIT = 'S';\n") +
              MundoFechamento::Venda(1, 301,
                                     MundoFechamento::Item(1, 3, 1, QStringLiteral("2")) +
                                         MundoFechamento::Item(1, 2, 2, QStringLiteral("1"))));
        w.sqlRetaguarda(QStringLiteral("INSERT INTO PRODUTO_KIT (CODIGO_VINCULO, CODIGO, "
                                       "DESCRICAO, QTDE) VALUES (3, 1, 'A', 2);"
                                       "UPDATE PRODUTO SET ESTMEDIO = 50 WHERE CODIGO IN (1, 2, "
                                       "3);"));
        if (!c.retaguarda.isEmpty())
            w.sqlRetaguarda(c.retaguarda);
        if (!c.terminal.isEmpty())
            w.sql(c.terminal);
        {
            // All three failures show the cashier the same message, whichever database refused.
            RoteiroModal roteiro;
            QString texto;
            roteiro.espera(TituloVELK(), teste::Responde(texto));
            Posta(1);
            EXPECT_TRUE(texto.startsWith(QStringLiteral(
                "Não foi possível gravar todos os dados da venda no banco de dados:\r\r")))
                << s(texto);
        }
        // The sale must still be pending on the terminal, or the catch-up would have nothing to
        // find.
        EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT STATUS_EXPORTA FROM VENDAS WHERE COD_VEN = "
                                              "1"))),
                  "0");
        if (!c.retaguarda.isEmpty())
            w.sqlRetaguarda(QStringLiteral("UPDATE FALHA_TESTE SET ATIVA = 0;"));
        if (!c.terminal.isEmpty())
            w.sql(QStringLiteral("UPDATE FALHA_TESTE SET ATIVA = 0;"));
        // The start-up connects the back office before its catch-up (the
        // closing ended the connection).
        w.velk().IBDataVELK.Connect();
        // The first run finishes the sale; the second must find nothing left to do. In the last
        // case the back office already has the movements, so the first run may only add the marks.
        DM->SincronizaVendasVELK();
        DM->SincronizaVendasVELK();
        // The end state is the same for every failure: 2 kits take 4 from product 1 (50 to 46) and
        // the single unit takes product 2 from 50 to 49, with one row each.
        EXPECT_EQ(w.linhasRetaguarda(QStringLiteral(
                      "SELECT CODES, ESTANTERIOR, ESTOQUE, QTDEES, HISTORICO FROM ES ORDER BY "
                      "CONTREG")),
                  QStringList({QStringLiteral("1|50|46|4|PRODUTO_KIT NFC-e: 301"),
                               QStringLiteral("2|50|49|1|NFC-e: 301, CX: 1, F: 2")}));
        EXPECT_EQ(s(w.retaguarda(QStringLiteral(
                      "SELECT LIST(ESTMEDIO) FROM (SELECT ESTMEDIO FROM PRODUTO WHERE CODIGO IN "
                      "(1, 2, 3) ORDER BY CODIGO)"))),
                  "46.0000,49.0000,50.0000");
        EXPECT_EQ(s(w.terminal(MarcasDasVendas)), "1:1/2,1:1/1");
    }
}
