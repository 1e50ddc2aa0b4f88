// Sale export and stock posting against the demo terminal and back office.
#include "MundoSincronia.h"
#include "UBaixaEstoqueVenda.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "URelogio.h"
#include "UVendasCaixaVELK.h"

#include "BancoTeste.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLabel>
#include <QSqlQuery>
#include <QThread>
#include <QWidget>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using teste::MundoSincronia;

namespace {

// Gives the checks UTF-8 text, so accented expected literals compare byte for byte and a failed
// check prints readable values.
std::string s(const QString& t) {
    return t.toStdString();
}

// An authorised sale `cod` of `dias` days ago with NFC-e number `num`.
QString Venda(int cod, int dias, int num, const QString& extra = QString()) {
    // The date counts back from the program's own today, so limits such as 89 and 90 days hold
    // whenever the tests run.
    const QDate data = velk::Hoje().addDays(-dias);
    // Each placeholder is filled wherever it appears: with cod 7 the key becomes CHAVE7, and the
    // one date serves sale, issue time and authorisation. The total stays 15 whatever items
    // follow, which is why the tests usually pay 15. `extra` is appended after the substitution,
    // so a percent sign in it is left alone.
    return QStringLiteral(
               "INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, COD_EMP, COD_CAI, COD_CLI, "
               "COD_USU, COD_VEND, TOTAL_VEN, DESCONTO_VEN, CANCELADA_VEN, NFCE_NUM, NFCE_SERIE, "
               "CHAVE_NFCE, NFCE_CSTAT, NFCE_STATUS, NFCE_DATA_AUT, EXPORTADO_VELK, ARQ_XML) "
               "VALUES (%1, '%2', '%2 10:00:00', 1, 1, 1, 2, 1, 15, 0, 0, %3, 1, 'CHAVE%1', 100, "
               "'Autorizada', '%2 10:00:05', 'N', '<nfeProc>Açúcar</nfeProc>');\n")
               .arg(cod)
               .arg(data.toString(Qt::ISODate))
               .arg(num) +
           extra;
}

// `ordem` is the line's position in the sale and `pro` its product; tests give them different
// values when they must tell which one was used. An empty serial number is written as SQL NULL,
// any other is quoted. `quant` goes in unquoted, so it must be a number with a decimal point.
QString Item(int cod, int pro, int ordem, const QString& quant = QStringLiteral("1"),
             const QString& nserie = QString()) {
    return QStringLiteral(
               "INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, COD_EMP, QUANT, VALOR, "
               "VALOR_CUSTO, PRODUTO_PROMOCAO, CANCELADO, VENDA_CANCELADA, COD_VEND, "
               "NOME_PRO_V, CFOP_VENDAS_CF_EST_V, CFOP_VENDAS_CF_FORA_V, NSERIE) VALUES "
               "(%1, %2, %3, 1, %4, 10, 5, 'N', 0, 0, 1, 'PRODUTO %2', 5102, 6108, %5);\n")
        .arg(cod)
        .arg(pro)
        .arg(ordem)
        .arg(quant, nserie.isEmpty() ? QStringLiteral("NULL") : u'\'' + nserie + u'\'');
}

// `valor` is text spliced into the SQL as it stands, so "10.00" keeps its point and its decimals
// in any locale.
QString Pagamento(int cod, int forma, const QString& valor) {
    return QStringLiteral("INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) "
                          "VALUES (%1, %2, %3);\n")
        .arg(cod)
        .arg(forma)
        .arg(valor);
}

} // namespace

TEST(SincronizaVendas, CatchUpPegaSoOsUltimos89DiasAutorizados) {
    // One sale per rule: 1 is on the last day of the window and 2 one day past it, 3 has no
    // authorisation date, 4 has a status other than 100, and 5 has a NULL export mark, which
    // counts as pending just like 'N'. So 1 and 5 go out.
    MundoSincronia w(
        Venda(1, 89, 101) + Venda(2, 90, 102) + Venda(3, 1, 103) +
        QStringLiteral("UPDATE VENDAS SET NFCE_DATA_AUT = NULL WHERE COD_VEN = 3;\n") +
        Venda(4, 1, 104) + QStringLiteral("UPDATE VENDAS SET NFCE_CSTAT = 0 WHERE COD_VEN = 4;\n") +
        Venda(5, 1, 105) +
        QStringLiteral("UPDATE VENDAS SET EXPORTADO_VELK = NULL WHERE COD_VEN = 5;\n") +
        Item(1, 1, 1) + Pagamento(1, 1, QStringLiteral("15")));
    // Code 0 asks for the catch-up of pending sales; a non-zero code, as in the next test, exports
    // that one sale.
    SincronizaVendas(0);
    EXPECT_EQ(w.linhasRetaguarda(QStringLiteral("SELECT COD_VEN FROM LANCNFCE1 ORDER BY COD_VEN")),
              QStringList({QStringLiteral("1"), QStringLiteral("5")}));
    // COALESCE is needed because joining text to NULL gives NULL, and LIST skips NULLs: a sale
    // whose mark stayed NULL would vanish from the result instead of showing as '-'. The inner
    // ORDER BY fixes the order of the list.
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT LIST(COD_VEN || EXPORTADO_VELK) FROM (SELECT "
                                          "COD_VEN, COALESCE(EXPORTADO_VELK, '-') EXPORTADO_VELK "
                                          "FROM VENDAS ORDER BY COD_VEN)"))),
              "1S,2N,3N,4N,5S");
    // The XML keeps its accents in the back office's single-byte text.
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT ARQ_XML FROM LANCNFCE1 WHERE COD_VEN = 1"))),
              "<nfeProc>Açúcar</nfeProc>");
    // The two CFOP values differ, so an export that swapped the in-state and out-of-state columns
    // would be seen.
    EXPECT_EQ(s(w.retaguarda(QStringLiteral(
                  "SELECT CFOP_VENDAS_CF_EST_V || '/' || CFOP_VENDAS_CF_FORA_V FROM LANCNFCE2"))),
              "5102/6108");
    // Nothing left: a second run writes nothing new.
    SincronizaVendas(0);
    EXPECT_EQ(w.linhasRetaguarda(QStringLiteral("SELECT COD_VEN FROM LANCNFCE1")).size(), 2);
}

TEST(SincronizaVendas, ReexportarPeloCodigoSobrescreveNoLugar) {
    MundoSincronia w(Venda(7, 2, 107) + Item(7, 1, 1) + Item(7, 2, 2) +
                     Pagamento(7, 1, QStringLiteral("15")));
    SincronizaVendas(7);
    // Changes one value in each of the three exported tables. The counts below stay at 1, 2 and 1
    // while the values follow: the quantities add up to 1 + 3 = 4.
    w.sqlTerminal(
        QStringLiteral("UPDATE VENDAS SET TOTAL_VEN = 99 WHERE COD_VEN = 7;\n"
                       "UPDATE ITENS_VENDA SET QUANT = 3 WHERE COD_VEN = 7 AND ORDEM = 2;\n"
                       "UPDATE VENDAS_FORMAS_PAGAMENTO SET VALOR = 99 WHERE COD_VENDA = 7;"));
    // The first export left the sale marked as exported and the test does not reset that mark, so
    // a call with a code has to export whatever the mark says.
    SincronizaVendas(7);
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT COUNT(*) || '|' || MAX(CAST(TOTAL_VEN AS "
                                            "VARCHAR(20))) FROM LANCNFCE1"))),
              "1|99.00");
    EXPECT_EQ(s(w.retaguarda(QStringLiteral(
                  "SELECT COUNT(*) || '|' || SUM(QUANT) FROM LANCNFCE2 WHERE COD_VEN = 7"))),
              "2|4.000");
    EXPECT_EQ(
        s(w.retaguarda(QStringLiteral("SELECT COUNT(*) || '|' || SUM(VALOR) FROM LANCNFCE_PGTO"))),
        "1|99.00");
}

// The back office reads an item's STATUS_EXPORTA as posted (1) or not (0):
// a kit line posted as its components and a posting under way are the
// terminal's own marks and reach it as what they mean.
TEST(SincronizaVendas, MarcaDoItemChegaComoARetaguardaLe) {
    // DECODE gives each line its own mark by position: 0, 1, the kit mark and a negative one for a
    // posting under way. The expected export is 0, 1, 1, 0: a kit counts as posted, an unfinished
    // posting does not.
    MundoSincronia w(Venda(9, 1, 109) + Item(9, 1, 1) + Item(9, 2, 2) + Item(9, 3, 3) +
                     Item(9, 4, 4) + Pagamento(9, 1, QStringLiteral("15")) +
                     QStringLiteral("UPDATE ITENS_VENDA SET STATUS_EXPORTA = DECODE(ORDEM, 1, 0, "
                                    "2, 1, 3, %1, -57) WHERE COD_VEN = 9;\n")
                         .arg(MarcaKitPostado));
    SincronizaVendas(9);
    EXPECT_EQ(w.linhasRetaguarda(QStringLiteral("SELECT ORDEM, STATUS_EXPORTA FROM LANCNFCE2 "
                                                "WHERE COD_VEN = 9 ORDER BY ORDEM")),
              QStringList({QStringLiteral("1|0"), QStringLiteral("2|1"), QStringLiteral("3|1"),
                           QStringLiteral("4|0")}));
    // The terminal keeps its marks.
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT LIST(STATUS_EXPORTA) FROM (SELECT STATUS_EXPORTA "
                                          "FROM ITENS_VENDA WHERE COD_VEN = 9 ORDER BY ORDEM)"))),
              QStringLiteral("0,1,%1,-57").arg(MarcaKitPostado).toStdString());
}

TEST(SincronizaVendas, ItemQueNaoCabeDeixaAVendaPendente) {
    // The second line carries a serial number of 25 digits, which the terminal stores but the back
    // office's item table refuses.
    MundoSincronia w(Venda(8, 1, 108) + Item(8, 1, 1) +
                     Item(8, 2, 2, QStringLiteral("1"), QString(25, u'7')) +
                     Pagamento(8, 1, QStringLiteral("15")));
    SincronizaVendas(0);
    // The line that fits stays in the back office, yet the sale keeps its 'N', so the next
    // catch-up takes it again. Marking it 'S' here would leave the second item behind for good.
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT COUNT(*) FROM LANCNFCE2"))), "1");
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT EXPORTADO_VELK FROM VENDAS WHERE COD_VEN = 8"))),
              "N");
}

TEST(SincronizaVendas, DoisPagamentosDaMesmaFormaSomam) {
    // Both payments use form 4. The back office holds one row per form, so the export has to add
    // 10.00 and 5.00 into 15.00; writing them one over the other would leave just one of the
    // amounts. The inserted payments carry no description or type, so those two columns show what
    // the export adds for the form.
    MundoSincronia w(Venda(9, 1, 109) + Item(9, 1, 1) + Pagamento(9, 4, QStringLiteral("10.00")) +
                     Pagamento(9, 4, QStringLiteral("5.00")));
    SincronizaVendas(9);
    EXPECT_EQ(
        s(w.linhasRetaguarda(
               QStringLiteral("SELECT COD_FORMA, CAST(VALOR AS VARCHAR(20)), DESCRICAO, TIPO FROM "
                              "LANCNFCE_PGTO"))
              .join(u';')),
        "4|15.00|CARTAO|CA");
}

namespace {

// The texts a label showed, as the calls queued to the user-interface thread
// set them one after the other.
class TextosDoRotulo : public QObject {
public:
    // The filter sits on the application object, through which Qt shows it the events of the other
    // objects of this thread too; eventFilter therefore has to pick out the calls addressed to the
    // application itself.
    explicit TextosDoRotulo(QLabel& rotulo) : m_rotulo(rotulo) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TextosDoRotulo() override { QCoreApplication::instance()->removeEventFilter(this); }
    // A text is noted when the following call arrives, so the one set by the last call has no
    // event to record it and is read here.
    QStringList textos() {
        anota();
        return m_textos;
    }
    // Runs before the event is delivered, when the label still shows the result of the call
    // before. Returning false lets the event go on; returning true would swallow the update being
    // observed.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == QCoreApplication::instance() && e->type() == QEvent::MetaCall)
            anota(); // what the previous call left
        return false;
    }

private:
    void anota() {
        // Drops a text equal to the one just before it, not one seen earlier: the empty label at
        // the start and the empty label at the end are both kept. The isEmpty test must come
        // first, since back() needs an element.
        if (m_textos.isEmpty() || m_textos.back() != m_rotulo.text())
            m_textos << m_rotulo.text();
    }
    // Held by reference, so the label has to outlive this object; the test declares the label
    // first for that reason.
    QLabel& m_rotulo;
    QStringList m_textos;
};

} // namespace

// The sale screen follows the export: the sale's code, then one part per item
// with its product code, and an empty label at the end.
TEST(SincronizaVendas, ProgressoMostraOCodigoDoProduto) {
    // The second line is product 3 at position 2, so "Item (3)" in the label proves that the
    // product code is shown and not the position.
    MundoSincronia w(Venda(7, 2, 107) + Item(7, 1, 1) + Item(7, 3, 2) +
                     Pagamento(7, 1, QStringLiteral("15")));
    QWidget tela;
    QLabel status(&tela), imagem(&tela);
    tela.show();
    TControlesTelaVenda controles;
    controles.Tela = &tela;
    controles.lbl_status_sinc = &status;
    controles.Img_sinc_VELK = &imagem;
    RegistraTelaVenda(controles);
    TextosDoRotulo textos(status);
    // From a job's thread the screen is updated by queued calls, one per text.
    std::thread job([] { SincronizaVendas(7); });
    // join() runs no event loop, so the job's calls pile up until processEvents() delivers them in
    // order, each passing the filter. The job must not wait for the user-interface thread, or both
    // would hang here. The screen is unregistered only after the calls have run.
    job.join();
    QCoreApplication::processEvents();
    RemoveTelaVenda();
    EXPECT_EQ(
        textos.textos(),
        QStringList({QString(), QStringLiteral("Sincronizando venda (7)"),
                     QStringLiteral("Sincronizando venda (7) - Item (1)"),
                     QStringLiteral("Sincronizando venda (7) - Item (1) - Item (3)"), QString()}));
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT EXPORTADO_VELK FROM VENDAS WHERE COD_VEN = 7"))),
              "S");
}

TEST(SincronizaVendas, SemVELKNadaAcontece) {
    MundoSincronia w(Venda(1, 1, 101) + Item(1, 1, 1));
    // The sale is one that a catch-up would otherwise export, so the empty table is due to this
    // flag. The flag is global: it is set back before the check, so the tests that follow run
    // connected again.
    ConectadoVELK = false;
    SincronizaVendas(0);
    ConectadoVELK = true;
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT COUNT(*) FROM LANCNFCE1"))), "0");
}

TEST(CriaTabelasExportacaoVELK, MesmasDefinicoesDoBancoEntregue) {
    // `criado` starts without the export tables and gets them from the function under test;
    // `entregue` has them from the start and serves as the reference.
    velk::teste::OpcoesRetaguarda sem;
    sem.tabelasExportacao = false;
    velk::teste::BancoRetaguardaTeste criado(sem);
    velk::teste::BancoRetaguardaTeste entregue;
    QSqlDatabase db = criado.conexao();
    CriaTabelasExportacaoVELK(db);
    CriaTabelasExportacaoVELK(db); // present: nothing to do
    // Turns each column of the export tables into one text: table, name, type, length, scale,
    // precision, NULL flag, default and position. A difference in any of these, column order
    // included, makes the two lists differ. COALESCE keeps a NULL attribute from turning the
    // column's whole text into NULL, which LIST would leave out.
    const QString catalogo = QStringLiteral(
        "SELECT LIST(R.RDB$RELATION_NAME || '.' || TRIM(R.RDB$FIELD_NAME) || ':' || "
        "F.RDB$FIELD_TYPE "
        "|| ':' || COALESCE(F.RDB$CHARACTER_LENGTH, 0) || ':' || COALESCE(F.RDB$FIELD_SCALE, 0) || "
        "':' "
        "|| COALESCE(F.RDB$FIELD_PRECISION, 0) || ':' || COALESCE(R.RDB$NULL_FLAG, 0) || ':' || "
        "COALESCE(CAST(R.RDB$DEFAULT_SOURCE AS VARCHAR(100)), '') || ':' || "
        "R.RDB$FIELD_POSITION, ',') FROM (SELECT * FROM RDB$RELATION_FIELDS ORDER BY "
        "RDB$RELATION_NAME, RDB$FIELD_POSITION) R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
        "R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME LIKE 'LANCNFCE%'");
    auto le = [&](QSqlDatabase banco) {
        QSqlQuery q(banco);
        EXPECT_TRUE(q.exec(catalogo));
        q.next();
        return q.value(0).toString();
    };
    const QString a = le(db);
    // If the LIKE matched no table, both lists would be empty and equal; this check stops the
    // comparison below from passing on nothing.
    EXPECT_FALSE(a.isEmpty());
    EXPECT_EQ(s(a), s(le(entregue.conexao())));
}

// ---- Stock posting ----------------------------------------------------------

namespace {

// An issued sale whose stock is not posted yet.
QString VendaEstoque(int cod, int num, const QString& itens) {
    // Venda does not set the two posting marks, so they are put to 0 here: neither the stock exit
    // nor the return is done. The items keep whatever mark the table gives them. `itens` may be
    // empty for tests that need just the sale.
    return Venda(cod, 1, num) +
           QStringLiteral("UPDATE VENDAS SET STATUS_EXPORTA = 0, EXPORTA_CANCELADA = 0 WHERE "
                          "COD_VEN = %1;\n")
               .arg(cod) +
           itens;
}

QString Kit() {
    // Product 13 is a kit of 2 units of product 1 and half a unit of product 2.
    return QStringLiteral(
        "INSERT INTO PRODUTO_KIT (CODIGO_VINCULO, CODIGO, DESCRICAO, QTDE) VALUES "
        "(13, 1, 'ARROZ', 2);\n"
        "INSERT INTO PRODUTO_KIT (CODIGO_VINCULO, CODIGO, DESCRICAO, QTDE) VALUES "
        "(13, 2, 'FEIJAO', 0.5);\n");
}

// Both balances of the components, of the plain product 3 and of the kit itself in one text, so a
// before and after comparison also notices a movement on the wrong product or the wrong balance.
QString Saldos(MundoSincronia& w) {
    return w
        .linhasRetaguarda(QStringLiteral("SELECT CODIGO, EST1, ESTMEDIO FROM PRODUTO WHERE "
                                         "CODIGO IN (1, 2, 3, 13) ORDER BY CODIGO"))
        .join(u';');
}

} // namespace

TEST(SincronizaVendasVELK, UmaOuDuasLinhasDeMovimentoConformeOSinalizador) {
    // Two units of product 3 with the flag off: one ES row, marked A, taking the balance from 90
    // to 88. Sale code and NFC-e number differ (1 and 301), which shows that the progress text and
    // the history use the number.
    MundoSincronia w(VendaEstoque(1, 301, Item(1, 3, 1, QStringLiteral("2"))));
    QStringList textos;
    w.dm().SincronizaVendasVELK([&textos](const QString& t) { textos << t; });
    EXPECT_EQ(textos, QStringList({QStringLiteral("Sincronizando vendas, aguarde..."),
                                   QStringLiteral("Sincronizando venda (301), aguarde...")}));
    EXPECT_EQ(w.linhasRetaguarda(QStringLiteral(
                  "SELECT CODES, TIPO, ESTATUAL_MEDIO, ESTOQUE, ESTANTERIOR, QTDEES, HISTORICO, "
                  "NNOTA, CODIGO FROM ES ORDER BY CONTREG")),
              QStringList({QStringLiteral("3|S|A|88|90|2|NFC-e: 301, CX: 1, F: 2|301|1")}));
    EXPECT_EQ(s(w.terminal(QStringLiteral(
                  "SELECT V.STATUS_EXPORTA || '|' || I.STATUS_EXPORTA FROM VENDAS V JOIN "
                  "ITENS_VENDA I ON I.COD_VEN = V.COD_VEN WHERE V.COD_VEN = 1"))),
              "1|1");
    // With the back office's flag on, the first balance moves too, first.
    w.sqlRetaguarda(QStringLiteral("UPDATE CONFTELA SET STATUS = 'SIM' WHERE SIGLA = "
                                   "'NFCE_BAIXAREST_MEDIO'; DELETE FROM ES;"));
    // One more unit, now with two rows. The M row goes from 90 to 89, since the first sale never
    // touched that balance; the A row goes on from 88 to 87. ES was emptied above, so both rows
    // belong to this sale.
    w.sqlTerminal(VendaEstoque(2, 302, Item(2, 3, 1, QStringLiteral("1"))));
    w.dm().SincronizaVendasVELK();
    EXPECT_EQ(
        w.linhasRetaguarda(QStringLiteral(
            "SELECT CODES, TIPO, ESTATUAL_MEDIO, ESTOQUE, ESTANTERIOR FROM ES ORDER BY CONTREG")),
        QStringList({QStringLiteral("3|S|M|89|90"), QStringLiteral("3|S|A|87|88")}));
}

TEST(SincronizaVendasVELK, KitMoveOsComponentesEAVendaCanceladaDevolve) {
    // Three kits: the ES rows name products 1 and 2 with 6 and 1.5 units, and there is none for
    // product 13.
    MundoSincronia w(VendaEstoque(1, 501, Item(1, 13, 1, QStringLiteral("3"))), Kit());
    const QString antes = Saldos(w);
    w.dm().SincronizaVendasVELK();
    EXPECT_EQ(
        w.linhasRetaguarda(QStringLiteral("SELECT CODES, TIPO, QTDEES, HISTORICO, CODIGO FROM "
                                          "ES ORDER BY CODES")),
        QStringList({QStringLiteral("1|S|6|PRODUTO_KIT NFC-e: 501|0"),
                     QStringLiteral("2|S|1.5|PRODUTO_KIT NFC-e: 501|0")}));
    EXPECT_NE(s(Saldos(w)), s(antes));
    // The kit item has a mark of its own: its components were posted instead.
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT COALESCE(STATUS_EXPORTA, -1) FROM ITENS_VENDA "
                                          "WHERE COD_VEN = 1"))),
              "2");

    // A cancelled sale returns its posted items.
    w.sqlTerminal(VendaEstoque(2, 502, Item(2, 3, 1, QStringLiteral("4"))));
    w.dm().SincronizaVendasVELK();
    // Taken after the exit and before the cancellation. The balance after the return, less the 4
    // units sold, has to equal it.
    const QString depoisVenda =
        w.retaguarda(QStringLiteral("SELECT ESTMEDIO FROM PRODUTO WHERE CODIGO = 3"));
    w.sqlTerminal(QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 1 WHERE COD_VEN = 2;"));
    w.dm().SincronizaVendasVELK();
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT ESTMEDIO - 4 FROM PRODUTO WHERE CODIGO = 3"))),
              s(depoisVenda));
    // Product 3 has an exit and a return by now; the descending order puts the newest row, the
    // return, first.
    EXPECT_EQ(s(w.retaguarda(QStringLiteral(
                  "SELECT TIPO || '|' || QTDEES FROM ES WHERE CODES = '3' ORDER BY CONTREG DESC"))),
              "E|4.0000");
    EXPECT_EQ(
        s(w.terminal(QStringLiteral("SELECT EXPORTA_CANCELADA FROM VENDAS WHERE COD_VEN = 2"))),
        "1");
    // Nothing pending any more.
    w.dm().SincronizaVendasVELK();
    // Four rows in all: two kit components, the exit of product 3 and its return. A fifth would
    // mean that a posted or returned sale was taken again.
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT COUNT(*) FROM ES"))), "4");
}

// ---- Return of a cancelled or voided sale ----------------------------------

namespace {

// While FALHA_MARCA has a row the terminal refuses to set a sale's
// EXPORTA_CANCELADA to 1: the return's back office has committed, its mark in
// the terminal fails (as when the program ends between the two).
const QString FalhaNaMarca = QStringLiteral(
    "CREATE TABLE FALHA_MARCA (X INTEGER);\n"
    "CREATE EXCEPTION FALHA_MARCA 'falha de teste';\n"
    "SET TERM ^ ;\n"
    "CREATE TRIGGER VENDAS_FALHA_MARCA FOR VENDAS BEFORE UPDATE AS BEGIN IF "
    "(NEW.EXPORTA_CANCELADA = 1 AND OLD.EXPORTA_CANCELADA IS DISTINCT FROM 1 AND EXISTS "
    "(SELECT 1 FROM FALHA_MARCA)) THEN EXCEPTION FALHA_MARCA; END^\n"
    "SET TERM ; ^\n"
    "INSERT INTO FALHA_MARCA VALUES (1);\n");

// Bound to sale 1, so tests that use it must give their sale that code. It marks both the sale and
// its items, and ends in a semicolon so that more SQL can be appended.
const QString Cancela =
    QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 1, NFCE_CANCELADA = 'S' WHERE COD_VEN = 1; "
                   "UPDATE ITENS_VENDA SET VENDA_CANCELADA = 1 WHERE COD_VEN = 1;");

// Sorted by product and balance rather than by insertion, so the expected list does not depend on
// the order in which a route returns the items. Both rows of a product moved on two balances
// appear, A before M.
QStringList Devolucoes(MundoSincronia& w) {
    return w.linhasRetaguarda(
        QStringLiteral("SELECT CODES, ESTATUAL_MEDIO, QTDEES, HISTORICO FROM ES WHERE TIPO = 'E' "
                       "ORDER BY CODES, ESTATUAL_MEDIO"));
}

// The terminal connection that the data module itself uses, as EstornaEstoqueVendaDM is called
// with it directly.
QSqlDatabase Terminal(MundoSincronia& w) {
    return w.dm().IBDatabase.Banco();
}

} // namespace

// A sale of a product and a kit, posted, then cancelled: the return fails
// after the back office committed it and before the terminal's mark. The
// next start and any later call find the return done: each balance (Est1 and
// EstMedio, the kit's components) comes back once, one ES row each.
TEST(EstornoEstoque, FalhaEntreDevolucaoEMarcaDevolveUmaVez) {
    struct Caso {
        const char* nome;
        std::function<void(MundoSincronia&)> devolve;
    };
    // The three routes to a return: the posting run at start-up, and the direct call with true for
    // a cancellation or false for a voiding. Each must survive the same failure with the same
    // result.
    const Caso casos[] = {
        {"início", [](MundoSincronia& w) { w.dm().SincronizaVendasVELK(); }},
        {"cancelamento", [](MundoSincronia& w) { EstornaEstoqueVendaDM(Terminal(w), 1, true); }},
        {"inutilização", [](MundoSincronia& w) { EstornaEstoqueVendaDM(Terminal(w), 1, false); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new world for each route, since a sale can be returned just once. The flag is on, so
        // product 3 moves on both balances while the kit's components move on one: four return
        // rows are expected.
        MundoSincronia w(
            VendaEstoque(1, 701,
                         Item(1, 3, 1, QStringLiteral("2")) + Item(1, 13, 2, QStringLiteral("3"))) +
                FalhaNaMarca,
            Kit() + QStringLiteral("UPDATE CONFTELA SET STATUS = 'SIM' WHERE SIGLA = "
                                   "'NFCE_BAIXAREST_MEDIO';"));
        const QString antes = Saldos(w);
        // The exit succeeds with the failure already armed, because the trigger refuses nothing
        // but the change of EXPORTA_CANCELADA to 1.
        w.dm().SincronizaVendasVELK();
        // Without a real movement here the later comparisons with `antes` would hold even if
        // nothing was ever returned.
        ASSERT_NE(s(Saldos(w)), s(antes));
        w.sqlTerminal(Cancela);
        // A route may let the refused mark out as an exception or handle it itself; the test
        // accepts both and judges by the balances.
        try {
            c.devolve(w);
        } catch (const std::exception&) {
        }
        // The balances are back although the mark failed: the back office's commit stands by
        // itself.
        EXPECT_EQ(s(Saldos(w)), s(antes));
        // From here the mark can be written. The start-up run and a repeat of the route both meet
        // a sale already returned, and a second return by either would push the balances above
        // `antes`.
        w.sqlTerminal(QStringLiteral("DELETE FROM FALHA_MARCA;"));
        w.dm().SincronizaVendasVELK();
        c.devolve(w);
        EXPECT_EQ(s(Saldos(w)), s(antes));
        EXPECT_EQ(Devolucoes(w), QStringList({QStringLiteral("1|A|6|PRODUTO_KIT NFC-e: 701"),
                                              QStringLiteral("2|A|1.5|PRODUTO_KIT NFC-e: 701"),
                                              QStringLiteral("3|A|2|NFC-e: 701, CX: 1, F: 2"),
                                              QStringLiteral("3|M|2|NFC-e: 701, CX: 1, F: 2")}));
        EXPECT_EQ(
            s(w.terminal(QStringLiteral("SELECT EXPORTA_CANCELADA FROM VENDAS WHERE COD_VEN = 1"))),
            "1");
    }
}

// A kit line keeps the mark of its posting: a voiding (which offers no line
// to the kits) returns its components, even once kits are no longer posted
// by their components; a second call returns nothing.
TEST(EstornoEstoque, KitInutilizadoDevolveOsComponentes) {
    MundoSincronia w(VendaEstoque(1, 702, Item(1, 13, 1, QStringLiteral("3"))), Kit());
    const QString antes = Saldos(w);
    w.dm().SincronizaVendasVELK();
    EXPECT_EQ(
        s(w.terminal(QStringLiteral("SELECT STATUS_EXPORTA FROM ITENS_VENDA WHERE COD_VEN = 1"))),
        "2");
    // Kits are switched off between the posting and the return. Deciding by the current parameter
    // would return nothing or the kit itself; the mark on the line tells that the components went
    // out.
    w.sqlTerminal(Cancela +
                  QStringLiteral("UPDATE PARAMETROS SET BAIXA_PRODUTO_COMPOSTO_KIT = 'N';"));
    // The result tells the caller what happened: the first call moves the stock, the second finds
    // it done and leaves balances and ES as they are.
    EXPECT_EQ(EstornaEstoqueVendaDM(Terminal(w), 1, false), TResultadoEstorno::Devolvida);
    EXPECT_EQ(s(Saldos(w)), s(antes));
    EXPECT_EQ(EstornaEstoqueVendaDM(Terminal(w), 1, false), TResultadoEstorno::JaDevolvida);
    w.dm().SincronizaVendasVELK();
    EXPECT_EQ(s(Saldos(w)), s(antes));
    EXPECT_EQ(Devolucoes(w), QStringList({QStringLiteral("1|A|6|PRODUTO_KIT NFC-e: 702"),
                                          QStringLiteral("2|A|1.5|PRODUTO_KIT NFC-e: 702")}));
}

// The terminal kept the proof of a return whose back office never committed
// (the program ended between the two): the next start returns it, once.
TEST(EstornoEstoque, ProvaSemMovimentoNoVELKDevolveDeNovo) {
    MundoSincronia w(VendaEstoque(1, 703, Item(1, 3, 1, QStringLiteral("2"))));
    const QString antes = Saldos(w);
    w.dm().SincronizaVendasVELK();
    // Plants a proof in the terminal while ES has no return row for it. Going by the proof alone
    // would leave the 2 units out of stock, so the run has to look in the back office. The second
    // run then finds the sale finished, with its mark at 1.
    w.sqlTerminal(
        Cancela +
        QStringLiteral("UPDATE VENDAS SET EXPORTA_CANCELADA = -999999 WHERE COD_VEN = 1;"));
    w.dm().SincronizaVendasVELK();
    w.dm().SincronizaVendasVELK();
    EXPECT_EQ(s(Saldos(w)), s(antes));
    EXPECT_EQ(Devolucoes(w), QStringList({QStringLiteral("3|A|2|NFC-e: 703, CX: 1, F: 2")}));
    EXPECT_EQ(
        s(w.terminal(QStringLiteral("SELECT EXPORTA_CANCELADA FROM VENDAS WHERE COD_VEN = 1"))),
        "1");
}

TEST(SincronizaVendasVELK, UmaFalhaNoMeioNaoDeixaMovimentoDeKit) {
    // The kit comes first and is accepted; the trigger then refuses product 3. The components'
    // movements are thus already written when the failure comes, and have to be undone with it.
    MundoSincronia w(VendaEstoque(1, 601, Item(1, 13, 1, QStringLiteral("3")) + Item(1, 3, 2)),
                     Kit() +
                         QStringLiteral("CREATE EXCEPTION FALHA_ES 'falha de teste';\n"
                                        "SET TERM ^ ;\n"
                                        "CREATE TRIGGER ES_FALHA FOR ES BEFORE INSERT AS BEGIN IF "
                                        "(NEW.CODES = '3') THEN EXCEPTION FALHA_ES; END^\n"
                                        "SET TERM ; ^\n"));
    const QString antes = Saldos(w);
    // The failure must not leave this call as an exception. The sale keeps status 0, so a later
    // run can post it whole.
    w.dm().SincronizaVendasVELK();
    EXPECT_EQ(s(Saldos(w)), s(antes));
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT COUNT(*) FROM ES"))), "0");
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT STATUS_EXPORTA FROM VENDAS WHERE COD_VEN = 1"))),
              "0");
}

TEST(SincronizaVendasVELK, UltimoNumeroDoCaixaSoSobe) {
    // Sales without items still count for the register's last number. All three are below the
    // stored 500, and sale 2 also has another series: neither its number nor its series may
    // replace what is stored.
    MundoSincronia w(VendaEstoque(1, 475, QString()) + VendaEstoque(2, 480, QString()) +
                         VendaEstoque(3, 470, QString()) +
                         QStringLiteral("UPDATE VENDAS SET NFCE_SERIE = 3 WHERE COD_VEN = 2;"),
                     QStringLiteral("UPDATE TAB_AUXILIAR SET VAL_RETORNO = '500' WHERE TITULO = "
                                    "'NUM_NFCE_CX1';"));
    const QString consulta = QStringLiteral(
        "SELECT VAL_RETORNO, STATUS, SEQUENCIA FROM TAB_AUXILIAR WHERE TITULO = 'NUM_NFCE_CX1'");
    w.dm().SincronizaVendasVELK();
    EXPECT_EQ(s(w.retaguarda(consulta)), "500|ATUALIZAR|1");
    // The run's highest number, with its series, whatever order the sales come in.
    w.sqlTerminal(VendaEstoque(4, 515, QString()) + VendaEstoque(5, 520, QString()) +
                  VendaEstoque(6, 510, QString()) +
                  QStringLiteral("UPDATE VENDAS SET NFCE_SERIE = 3 WHERE COD_VEN = 5;"));
    w.dm().SincronizaVendasVELK();
    EXPECT_EQ(s(w.retaguarda(consulta)), "520|ATUALIZAR|3");
}

TEST(Composicao_Kit, SemTransacaoDoChamadorGravaNaPropriaConexao) {
    MundoSincronia w(QString(), Kit());
    const QString antes = Saldos(w);
    // Called with no transaction from the caller. True means that the components were posted in
    // place of the product: one unit of kit 13 gives two ES rows.
    EXPECT_TRUE(w.dm().Composicao_Kit(QStringLiteral("900"), QStringLiteral("13"),
                                      QStringLiteral("S"), velk::Currency::DeInteiro(1)));
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT COUNT(*) FROM ES WHERE HISTORICO = "
                                            "'PRODUTO_KIT NFC-e: 900'"))),
              "2");
    // Product 3 has no components, so the answer is false and the caller has to post the product
    // itself. The call below gives the same answer for a real kit once the parameter is off.
    EXPECT_FALSE(w.dm().Composicao_Kit(QStringLiteral("900"), QStringLiteral("3"),
                                       QStringLiteral("S"), velk::Currency::DeInteiro(1)));
    w.sqlTerminal(QStringLiteral("UPDATE PARAMETROS SET BAIXA_PRODUTO_COMPOSTO_KIT = 'N';"));
    EXPECT_FALSE(w.dm().Composicao_Kit(QStringLiteral("900"), QStringLiteral("13"),
                                       QStringLiteral("S"), velk::Currency::DeInteiro(1)));
    EXPECT_NE(s(Saldos(w)), s(antes));
    // Ends the kit posting's own connection before `w` goes out of scope with its databases.
    DMVELK->IBDataVELKKit.Disconnect();
}

namespace {

// A connection of its own to the back office for another thread (Qt
// connections belong to the thread that opens them).
class ConexaoDaThread {
public:
    // Must be constructed in the thread that will use it. The name has to be unique in the
    // program, as Qt keeps its connections in one registry by name.
    ConexaoDaThread(const QString& caminho, const QString& nome) : m_nome(nome) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nome);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(3050);
        db.setDatabaseName(caminho);
        db.setUserName(velk::teste::UsuarioBancoTeste());
        db.setPassword(velk::teste::SenhaBancoTeste());
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        db.open();
    }
    ~ConexaoDaThread() {
        {
            // The inner block ends this handle before removeDatabase, which expects no handle or
            // query of the connection to be left. Users of db() must likewise let theirs go before
            // this object. The rollback drops whatever was not committed.
            QSqlDatabase db = QSqlDatabase::database(m_nome, false);
            db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_nome);
    }
    // The false argument stops Qt from opening the connection as a side effect of looking it up.
    QSqlDatabase db() const { return QSqlDatabase::database(m_nome, false); }

private:
    QString m_nome;
};

} // namespace

// A cancelled sale returns its items relative to the balance as it is when
// the return is written: another terminal's sale of the same product, held
// open while the return reaches the product, is kept as well.
TEST(SincronizaVendasVELK, DevolucaoDaVendaCanceladaMantemOMovimentoConcorrente) {
    // The sale is set up as already posted and then cancelled, so the run has just the return of 4
    // units to do, on a balance of 100.
    MundoSincronia w(VendaEstoque(2, 502, Item(2, 3, 1, QStringLiteral("4"))) +
                         QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 1, STATUS_EXPORTA = 1 "
                                        "WHERE COD_VEN = 2; UPDATE ITENS_VENDA SET "
                                        "STATUS_EXPORTA = 1 WHERE COD_VEN = 2;"),
                     QStringLiteral("UPDATE PRODUTO SET ESTMEDIO = 100 WHERE CODIGO = 3;"));
    const QString caminho = w.m().retaguarda().caminho();
    // Tells the main thread that the product row is held. `erro` needs no lock: it is written by
    // the other thread and read after join().
    std::promise<bool> preso;
    std::string erro;
    std::thread outro([&] {
        ConexaoDaThread venda(caminho, QStringLiteral("outro-terminal"));
        // A second connection is needed because the watching has to end its transaction at each
        // look, while the sale's transaction must stay open to keep the row locked.
        ConexaoDaThread monitor(caminho, QStringLiteral("monitor"));
        QSqlDatabase db = venda.db();
        QSqlQuery q(db);
        // The uncommitted UPDATE holds the row of product 3. The connection number is fetched so
        // that the search below can leave out this connection's own statement.
        const bool ok = db.transaction() &&
                        q.exec(QStringLiteral("UPDATE PRODUTO SET ESTMEDIO = ESTMEDIO - 5 WHERE "
                                              "CODIGO = 3")) &&
                        q.exec(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")) &&
                        q.next();
        const QString proprio = ok ? q.value(0).toString() : QString();
        q.finish();
        // Set on failure too; otherwise the main thread would wait for the answer forever.
        preso.set_value(ok);
        if (!ok)
            return;
        // Commits only once the return waits on the product row.
        const QDeadlineTimer limite(120000);
        bool esperando = false;
        while (!esperando && !limite.hasExpired()) {
            QSqlDatabase mon = monitor.db();
            QSqlQuery m(mon);
            // Looks for a running UPDATE of this balance on some other connection. The monitor
            // leaves itself out because its own query contains the text it searches for and would
            // always match.
            m.exec(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                                  "MON$SQL_TEXT CONTAINING 'UPDATE PRODUTO SET ESTMEDIO' AND "
                                  "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$ATTACHMENT_ID "
                                  "<> %1")
                       .arg(proprio));
            esperando = m.next() && m.value(0).toInt() > 0;
            m.finish();
            // The monitoring tables keep one snapshot for a whole transaction; without ending it
            // each look would repeat the first picture and never see the return arrive.
            mon.commit();
            if (!esperando)
                QThread::msleep(20);
        }
        if (!esperando)
            erro = "a devolução não chegou ao produto";
        // Frees the row: the waiting return now goes on from a balance of 95.
        if (!db.commit())
            erro = "commit do outro terminal falhou";
    });
    // The return starts only once the other sale holds the row; otherwise it could finish first
    // and the two would never meet.
    ASSERT_TRUE(preso.get_future().get());
    w.dm().SincronizaVendasVELK();
    outro.join();
    EXPECT_EQ(erro, "");
    // 100 - 5 + 4 = 99. Writing back a balance read before the wait would give 104 and lose the
    // other terminal's sale.
    EXPECT_EQ(s(w.retaguarda(QStringLiteral("SELECT ESTMEDIO FROM PRODUTO WHERE CODIGO = 3"))),
              "99");
    // The ES row must agree with the product: 95 before and 99 after, the balances as they stood
    // when the return was written, not the 100 seen at the start.
    EXPECT_EQ(w.linhasRetaguarda(QStringLiteral(
                  "SELECT TIPO, ESTATUAL_MEDIO, ESTANTERIOR, ESTOQUE, QTDEES FROM ES WHERE CODES = "
                  "'3' ORDER BY CONTREG")),
              QStringList({QStringLiteral("E|A|95|99|4")}));
    EXPECT_EQ(
        s(w.terminal(QStringLiteral("SELECT EXPORTA_CANCELADA FROM VENDAS WHERE COD_VEN = 2"))),
        "1");
}
