// The stored procedures of the delivered terminal database, called the way
// the program calls them.
#include "BancosVelk.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace velk::teste;

namespace {

// The statement of the data module's sale opening, with the sixteenth
// argument written as the constant "N".
const char* const kAbreVenda =
    "SELECT * FROM SP_INICIA_VENDA(:DATAVEN, :CODEMP, :CODCAI, :DATAHORA, :CODUSU, :CUPOM, "
    ":CODCLI, :CODVEND, :CODTPV, :CODFISCAL, :SERIE, :NUMERO, :CANCELADA, :CCF, :CER, 'N')";

// Unlike the sale opening, this call returns no row to fetch; the test reads ITENS_VENDA
// afterwards to see what was written.
const char* const kGravaItem =
    "execute procedure SP_GRAVA_ITEM_VENDA( :codven, :codpro, :ordem, :desconto, :codemp, "
    ":quant, :valor, :promocao, :codvend, :cancelado, :vendacancelada )";

// Holds the arguments that change from one opening to another; abreVenda fixes the rest, such as
// company 1 and register 1. The tests fill it by position and six ints follow each other, so
// reordering the fields would silently swap values.
struct Abertura {
    QDate data;
    QDateTime dataHora;
    int usuario;
    int cliente;
    int vendedor;
    int tipoVenda;
    // Read back from VENDAS.R04_CCF, while cer is read back from VENDAS.CER.
    int ccf;
    int cer;
};

// Opens a sale and returns its code, which the other tests use as the parent of their items. Any
// failure throws, so a test never goes on with an invalid sale code.
int abreVenda(QSqlDatabase db, const Abertura& a) {
    QSqlQuery q(db);
    if (!q.prepare(QString::fromLatin1(kAbreVenda)))
        throw std::runtime_error(q.lastError().text().toStdString());
    q.bindValue(QStringLiteral(":DATAVEN"), a.data);
    q.bindValue(QStringLiteral(":CODEMP"), 1);
    q.bindValue(QStringLiteral(":CODCAI"), 1);
    q.bindValue(QStringLiteral(":DATAHORA"), a.dataHora);
    q.bindValue(QStringLiteral(":CODUSU"), a.usuario);
    q.bindValue(QStringLiteral(":CUPOM"), 0);
    q.bindValue(QStringLiteral(":CODCLI"), a.cliente);
    q.bindValue(QStringLiteral(":CODVEND"), a.vendedor);
    q.bindValue(QStringLiteral(":CODTPV"), a.tipoVenda);
    q.bindValue(QStringLiteral(":CODFISCAL"), QStringLiteral("2D"));
    // Number and series are bound as NULLs typed as int, not as 0, since the opened sale must have
    // NFCE_NUM and NFCE_SERIE empty.
    q.bindValue(QStringLiteral(":SERIE"), QVariant(QMetaType::fromType<int>()));
    q.bindValue(QStringLiteral(":NUMERO"), QVariant(QMetaType::fromType<int>()));
    q.bindValue(QStringLiteral(":CANCELADA"), 0);
    q.bindValue(QStringLiteral(":CCF"), a.ccf);
    q.bindValue(QStringLiteral(":CER"), a.cer);
    // A call that succeeds but yields no row is an error too, because the code of the new sale
    // arrives in that row.
    if (!q.exec() || !q.next())
        throw std::runtime_error(q.lastError().text().toStdString());
    // Read by name because the statement is a SELECT *, so the position of the column depends on
    // the procedure's declaration.
    return q.value(QStringLiteral("CODVEN")).toInt();
}

// Returns the first row as a record that stays usable after the query is gone. Further rows are
// ignored, so a caller that needs uniqueness has to count. The exception carries both the SQL and
// the driver's message; the latter is empty when the statement ran but found no row.
QSqlRecord linha(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    return q.record();
}

// For statements whose result does not matter. It throws on failure, so a broken setup step stops
// the test at that statement instead of showing up later as a wrong value.
void executa(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

TEST(SpIniciaVenda, DuasChamadasDaoDoisCodigosEGravamAVendaAberta) {
    BancoTerminalTeste banco;
    QSqlDatabase db = banco.conexao();
    // User 2 and seller 3 differ so that swapping these two arguments would show in the stored
    // row.
    const Abertura primeira{
        QDate(2025, 3, 14), QDateTime(QDate(2025, 3, 14), QTime(9, 30, 15)), 2, 1, 3, 1, 0, 0};
    // Differs from the first opening in time, user, seller, sale type, CCF and CER; the 7 and the
    // 1 at the end also tell those last two apart, which the zeros of the first sale cannot.
    const Abertura segunda{
        QDate(2025, 3, 14), QDateTime(QDate(2025, 3, 14), QTime(9, 41, 2)), 4, 1, 4, 2, 7, 1};
    // Both sales are opened before either is read, so the checks below also show that the second
    // call left the first row unchanged.
    const int a = abreVenda(db, primeira);
    const int b = abreVenda(db, segunda);
    EXPECT_GE(a, 1);
    EXPECT_GE(b, 1);
    EXPECT_NE(a, b);

    // Pairs each returned code with the values it was opened with, so one set of checks serves
    // both sales.
    for (const auto& [codigo, ab] : {std::pair{a, primeira}, std::pair{b, segunda}}) {
        SCOPED_TRACE(codigo);
        const QSqlRecord r =
            linha(db, QStringLiteral("SELECT * FROM VENDAS WHERE COD_VEN = %1").arg(codigo));
        EXPECT_EQ(r.value(QStringLiteral("DATA_VEN")).toDate(), ab.data);
        EXPECT_EQ(r.value(QStringLiteral("DATA_HORA_VEN")).toDateTime(), ab.dataHora);
        // No argument of the opening is named for this time stamp, so its value cannot be
        // predicted; the test only requires that it is filled in.
        EXPECT_FALSE(r.value(QStringLiteral("DATA_HORA_INS")).isNull());
        // Company and register are the constants bound in abreVenda, not fields of Abertura.
        EXPECT_EQ(r.value(QStringLiteral("COD_EMP")).toInt(), 1);
        EXPECT_EQ(r.value(QStringLiteral("COD_CAI")).toInt(), 1);
        EXPECT_EQ(r.value(QStringLiteral("COD_USU")).toInt(), ab.usuario);
        EXPECT_EQ(r.value(QStringLiteral("COD_CLI")).toInt(), ab.cliente);
        EXPECT_EQ(r.value(QStringLiteral("COD_VEND")).toInt(), ab.vendedor);
        EXPECT_EQ(r.value(QStringLiteral("COD_TPV")).toInt(), ab.tipoVenda);
        EXPECT_EQ(r.value(QStringLiteral("CUPOM_FISCAL_VEN")).toInt(), 0);
        EXPECT_EQ(r.value(QStringLiteral("R04_CCF")).toInt(), ab.ccf);
        EXPECT_EQ(r.value(QStringLiteral("CER")).toInt(), ab.cer);
        EXPECT_EQ(r.value(QStringLiteral("CODIFICACAO_FISCAL")).toString(), QStringLiteral("2D"));
        // Number and series are given when the receipt is issued.
        EXPECT_TRUE(r.value(QStringLiteral("NFCE_NUM")).isNull());
        EXPECT_TRUE(r.value(QStringLiteral("NFCE_SERIE")).isNull());
        EXPECT_TRUE(r.value(QStringLiteral("CHAVE_NFCE")).isNull());
        EXPECT_TRUE(r.value(QStringLiteral("NFCE_PROTOCOLO")).isNull());
        // An open, not cancelled, not exported sale worth nothing yet.
        EXPECT_EQ(r.value(QStringLiteral("CANCELADA_VEN")).toInt(), 0);
        // A text flag must really hold "N": a NULL would read as an empty string and fail.
        EXPECT_EQ(r.value(QStringLiteral("NFCE_CANCELADA")).toString(), QStringLiteral("N"));
        EXPECT_EQ(r.value(QStringLiteral("OFFLINE")).toInt(), 0);
        EXPECT_EQ(r.value(QStringLiteral("STATUS_EXPORTA")).toInt(), 0);
        EXPECT_EQ(r.value(QStringLiteral("EXPORTA_CANCELADA")).toInt(), 0);
        EXPECT_EQ(r.value(QStringLiteral("IMPORTADO_NFE")).toString(), QStringLiteral("N"));
        EXPECT_EQ(r.value(QStringLiteral("TOTAL_VEN")).toDouble(), 0.0);
        EXPECT_EQ(r.value(QStringLiteral("DESCONTO_VEN")).toDouble(), 0.0);
    }
    // The sale screen then stores version and terminal; the delivered schema
    // holds none of those columns yet, so only the open sale is checked here.
    EXPECT_EQ(linha(db, QStringLiteral("SELECT COUNT(*) FROM VENDAS")).value(0).toInt(), 2);
}

// A sale row written with "highest code + 1" outside the generator (a voided
// number's placeholder) does not make the next sale fail.
TEST(SpIniciaVenda, NaoRepeteCodigoDeVendaGravadaForaDoGerador) {
    BancoTerminalTeste banco;
    QSqlDatabase db = banco.conexao();
    // The same values open all three sales, so nothing but the generated code sets them apart.
    const Abertura ab{
        QDate(2025, 3, 14), QDateTime(QDate(2025, 3, 14), QTime(10, 0)), 2, 1, 1, 1, 0, 0};
    const int primeira = abreVenda(db, ab);
    // Takes the code the generator would be expected to hand out next. With a first sale of 1,
    // this row occupies 2.
    executa(db, QStringLiteral("INSERT INTO VENDAS (COD_VEN, DATA_VEN, COD_EMP, COD_CAI, COD_CLI, "
                               "CANCELADA_VEN, NFCE_NUM, NFCE_CANCELADA) "
                               "VALUES (%1, '2025-03-14', 1, 1, 1, 1, 15, 'S')")
                    .arg(primeira + 1));
    // The procedure has to notice the occupied code and step over it; returning primeira + 1 would
    // clash with the row just inserted.
    const int proxima = abreVenda(db, ab);
    EXPECT_EQ(proxima, primeira + 2);
    // The skip must leave the generator in step: with a first sale of 1 and the manual row 2, the
    // openings return 3 and then 4, with no further gap or repetition.
    EXPECT_EQ(abreVenda(db, ab), primeira + 3);
}

// One case of the item test. The decimals are text because they are bound and read back as text,
// so they must be written with the decimals the column prints: "3.000" for a quantity, "0.00" for
// a discount.
struct Item {
    // Becomes the last part of the test name, so it must be unique among the cases and made only
    // of letters, digits and underscores, as GoogleTest requires.
    const char* caso;
    int produto;
    int ordem;
    const char* quantidade;
    const char* valor;
    const char* desconto;
    const char* promocao;
    // Serves twice: as the seller of the sale being opened and as the seller of the item.
    int vendedor;
    int cancelado;
    int vendaCancelada;
};

// GoogleTest finds this overload through the namespace of Item, so it must stay beside the struct.
// Without it, a failing case would be printed as raw bytes instead of by name.
void PrintTo(const Item& item, std::ostream* os) {
    *os << item.caso;
}

// Carries no state; it exists to give TEST_P its parameter type. Each case creates its own
// database in the test body.
class SpGravaItemVenda : public ::testing::TestWithParam<Item> {};

TEST_P(SpGravaItemVenda, GravaOItemComOsValoresRecebidos) {
    const Item& it = GetParam();
    BancoTerminalTeste banco;
    QSqlDatabase db = banco.conexao();
    // The item needs an existing sale. It is opened before the transaction starts, so the
    // transaction below holds only the item.
    const int venda =
        abreVenda(db, {QDate(2025, 3, 14), QDateTime(QDate(2025, 3, 14), QTime(11, 0)), 2, 1,
                       it.vendedor, 1, 0, 0});
    // In a transaction of its own, as the fiscal layer runs it.
    ASSERT_TRUE(db.transaction());
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare(QString::fromLatin1(kGravaItem))) << q.lastError().text().toStdString();
    q.bindValue(QStringLiteral(":codven"), venda);
    q.bindValue(QStringLiteral(":codpro"), it.produto);
    q.bindValue(QStringLiteral(":ordem"), it.ordem);
    // Discount, quantity and price are bound as text, so a value such as 0.335 never passes
    // through a binary double on its way to the database.
    q.bindValue(QStringLiteral(":desconto"), QString::fromLatin1(it.desconto));
    q.bindValue(QStringLiteral(":codemp"), 1);
    q.bindValue(QStringLiteral(":quant"), QString::fromLatin1(it.quantidade));
    q.bindValue(QStringLiteral(":valor"), QString::fromLatin1(it.valor));
    q.bindValue(QStringLiteral(":promocao"), QString::fromLatin1(it.promocao));
    q.bindValue(QStringLiteral(":codvend"), it.vendedor);
    q.bindValue(QStringLiteral(":cancelado"), it.cancelado);
    q.bindValue(QStringLiteral(":vendacancelada"), it.vendaCancelada);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    // Committed before reading, so the checks see what the procedure leaves stored and not just
    // pending changes.
    ASSERT_TRUE(db.commit());

    // Decimals read back as text, so that no rounding of a double hides a
    // difference.
    const QSqlRecord r = linha(
        db, QStringLiteral("SELECT COUNT(*) OVER (), COD_EMP, CAST(QUANT AS VARCHAR(30)), "
                           "CAST(VALOR AS VARCHAR(30)), CAST(DESCONTO AS VARCHAR(30)), "
                           "PRODUTO_PROMOCAO, COD_VEND, CANCELADO, VENDA_CANCELADA, STATUS_EXPORTA "
                           "FROM ITENS_VENDA WHERE COD_VEN = %1 AND COD_PRO = %2 AND ORDEM = %3")
                .arg(venda)
                .arg(it.produto)
                .arg(it.ordem));
    // COUNT(*) OVER () puts the number of matching rows on the row itself. linha reads only the
    // first row, so this is what reveals an item written twice.
    EXPECT_EQ(r.value(0).toInt(), 1);
    EXPECT_EQ(r.value(1).toInt(), 1);
    // Compared as text, so the decimals count as well: a quantity of "3" or "3.00" would not equal
    // "3.000".
    EXPECT_EQ(r.value(2).toString(), QString::fromLatin1(it.quantidade));
    EXPECT_EQ(r.value(3).toString(), QString::fromLatin1(it.valor));
    EXPECT_EQ(r.value(4).toString(), QString::fromLatin1(it.desconto));
    EXPECT_EQ(r.value(5).toString(), QString::fromLatin1(it.promocao));
    EXPECT_EQ(r.value(6).toInt(), it.vendedor);
    EXPECT_EQ(r.value(7).toInt(), it.cancelado);
    EXPECT_EQ(r.value(8).toInt(), it.vendaCancelada);
    EXPECT_EQ(r.value(9).toInt(), 0) << "item novo ainda não baixado no VELK";
}

// The cases cover a whole quantity without discount, a fractional quantity with discount, and a
// promotional item that is already cancelled. The lambda names each test after its case instead of
// numbering it.
INSTANTIATE_TEST_SUITE_P(
    Itens, SpGravaItemVenda,
    ::testing::Values(Item{"UnidadeSemDesconto", 25, 1, "3.000", "2.490", "0.00", "N", 2, 0, 0},
                      Item{"PesadoComDesconto", 16, 2, "0.335", "42.900", "1.50", "N", 3, 0, 0},
                      Item{"PromocaoCancelado", 4, 7, "2.000", "15.990", "0.00", "S", 2, 1, 0}),
    [](const ::testing::TestParamInfo<Item>& i) { return std::string(i.param.caso); });

// Opens two tabs through one prepared statement in a single transaction, then reads the second one
// back to check its initial state.
TEST(SpInsertContaCliente, AbreContasDaMesaComCodigosNovos) {
    BancoTerminalTeste banco;
    QSqlDatabase db = banco.conexao();
    ASSERT_TRUE(db.transaction());
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare(QStringLiteral(
        "SELECT CODIGO FROM SP_INSERT_CONTA_CLIENTE(:DATA, :HORA, :CONTA, :CODCAI, :CODEMP)")));
    QList<int> codigos;
    // Two different tables, so that a code or table number left over from the first call would
    // show in the second.
    for (int mesa : {3, 12}) {
        q.bindValue(QStringLiteral(":DATA"), QDate(2025, 3, 14));
        q.bindValue(QStringLiteral(":HORA"), QTime(20, 15, 0));
        q.bindValue(QStringLiteral(":CONTA"), mesa);
        q.bindValue(QStringLiteral(":CODCAI"), 1);
        q.bindValue(QStringLiteral(":CODEMP"), 1);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        codigos << q.value(0).toInt();
        // Releases the result of this call before the same prepared statement is bound and run
        // again for the next table.
        q.finish();
    }
    ASSERT_TRUE(db.commit());
    // An ASSERT because the next lines index both codes; with fewer than two the test must stop
    // here.
    ASSERT_EQ(codigos.size(), 2);
    EXPECT_NE(codigos[0], codigos[1]);
    const QSqlRecord r =
        linha(db, QStringLiteral("SELECT * FROM CONTA_CLIENTE WHERE CODIGO = %1").arg(codigos[1]));
    // CONTA holds the table number passed in, while CODIGO is the code the procedure generated; 12
    // shows that this is the second call's row.
    EXPECT_EQ(r.value(QStringLiteral("CONTA")).toInt(), 12);
    EXPECT_EQ(r.value(QStringLiteral("STATUS")).toInt(), 0);
    EXPECT_EQ(r.value(QStringLiteral("DATA_ABERTURA")).toDate(), QDate(2025, 3, 14));
    EXPECT_EQ(r.value(QStringLiteral("HORA_ABERTURA")).toTime(), QTime(20, 15, 0));
    EXPECT_EQ(r.value(QStringLiteral("COD_CAI")).toInt(), 1);
    EXPECT_EQ(r.value(QStringLiteral("COD_EMP")).toInt(), 1);
    // The new tab starts at zero and, as the next line checks, without a closing date.
    EXPECT_EQ(r.value(QStringLiteral("TOTAL")).toDouble(), 0.0);
    EXPECT_TRUE(r.value(QStringLiteral("DATA_FECHAMENTO")).isNull());
}

// Joining tab 2 (table 5) into tab 1 (table 3): the items and advances move to
// the end of tab 1 and remember their table; tab 2 is closed as cancelled.
TEST(SpJuntaContasClientes, JuntaItensEAdiantamentosNaContaDestino) {
    // The tabs are inserted directly with known codes, so the expected lists below can name them.
    // Their stored totals match their items that are not cancelled: 2 x 10 = 20 and 3 x 4.5 =
    // 13.5.
    BancoTerminalTeste banco;
    QSqlDatabase db = banco.conexao();
    executa(db, QStringLiteral("INSERT INTO CONTA_CLIENTE (CODIGO, CONTA, STATUS, TOTAL, COD_EMP, "
                               "DATA_ABERTURA) VALUES (1, 3, 0, 20, 1, '2025-03-14')"));
    executa(db, QStringLiteral("INSERT INTO CONTA_CLIENTE (CODIGO, CONTA, STATUS, TOTAL, COD_EMP, "
                               "DATA_ABERTURA) VALUES (2, 5, 0, 13.5, 1, '2025-03-14')"));
    executa(db, QStringLiteral("INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, QUANT, "
                               "VALOR, CANCELADO) VALUES (1, 1, 23, 2, 10, 0)"));
    executa(db, QStringLiteral("INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, QUANT, "
                               "VALOR, CANCELADO) VALUES (2, 1, 24, 3, 4.5, 0)"));
    // A cancelled item of the source tab. It must move with the others and stay cancelled, yet its
    // 6.49 must not enter the new total.
    executa(db, QStringLiteral("INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, QUANT, "
                               "VALOR, CANCELADO) VALUES (2, 2, 31, 1, 6.49, 1)"));
    executa(db, QStringLiteral("INSERT INTO ADIANTAMENTO_CONTA_CLIENTE (CODIGO, ORDEM, VALOR, "
                               "DESCRICAO) VALUES (1, 1, 5, 'PIX')"));
    executa(db, QStringLiteral("INSERT INTO ADIANTAMENTO_CONTA_CLIENTE (CODIGO, ORDEM, VALOR, "
                               "DESCRICAO) VALUES (2, 1, 8, 'DINHEIRO')"));

    // The first argument is the tab that stays and receives, the second the one that is emptied
    // and closed; swapping them would reverse every result checked below.
    executa(db, QStringLiteral("EXECUTE PROCEDURE SP_JUNTA_CONTAS_CLIENTES(1, 2)"));

    QSqlQuery q(db);
    // COALESCE turns the missing origin of an item that was not moved into 0. Both tabs are read,
    // so an item left behind in tab 2 would add a "2/..." line to the list.
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT CODIGO, ORDEM, COD_PRO, COALESCE(CONTA_ORIGEM, 0), "
                              "CANCELADO FROM ITENS_CONTA_CLIENTE ORDER BY CODIGO, ORDEM")));
    QStringList itens;
    while (q.next())
        itens << QStringLiteral("%1/%2 produto %3 origem %4 cancelado %5")
                     .arg(q.value(0).toInt())
                     .arg(q.value(1).toInt())
                     .arg(q.value(2).toInt())
                     .arg(q.value(3).toInt())
                     .arg(q.value(4).toInt());
    // Items 2/1 and 2/2 become 1/2 and 1/3, continuing after the last order of tab 1 and keeping
    // their sequence. The origin is 5, the table number of the source tab, not its code 2.
    EXPECT_EQ(itens, (QStringList{QStringLiteral("1/1 produto 23 origem 0 cancelado 0"),
                                  QStringLiteral("1/2 produto 24 origem 5 cancelado 0"),
                                  QStringLiteral("1/3 produto 31 origem 5 cancelado 1")}));

    ASSERT_TRUE(q.exec(QStringLiteral(
        "SELECT CODIGO, ORDEM, DESCRICAO FROM ADIANTAMENTO_CONTA_CLIENTE ORDER BY CODIGO, ORDEM")));
    QStringList adiantamentos;
    while (q.next())
        adiantamentos << QStringLiteral("%1/%2 %3")
                             .arg(q.value(0).toInt())
                             .arg(q.value(1).toInt())
                             .arg(q.value(2).toString());
    // Advance 2/1 becomes 1/2 for the same reason: order 1 is already taken in the receiving tab.
    EXPECT_EQ(adiantamentos,
              (QStringList{QStringLiteral("1/1 PIX"), QStringLiteral("1/2 DINHEIRO")}));

    const QSqlRecord destino =
        linha(db, QStringLiteral("SELECT STATUS, CAST(TOTAL AS VARCHAR(20)) FROM CONTA_CLIENTE "
                                 "WHERE CODIGO = 1"));
    EXPECT_EQ(destino.value(0).toInt(), 0);
    // The cancelled 6.49 is left out, and the advances of 5 and 8 are not deducted from the total.
    EXPECT_EQ(destino.value(1).toString(), QStringLiteral("33.50")); // 2 x 10 + 3 x 4.5
    const QSqlRecord origem =
        linha(db, QStringLiteral(
                      "SELECT STATUS, TOTAL, DATA_FECHAMENTO FROM CONTA_CLIENTE WHERE CODIGO = 2"));
    // The source tab keeps its row, but with status 2, a total of zero and a closing date, so it
    // no longer counts the amount that moved to tab 1.
    EXPECT_EQ(origem.value(0).toInt(), 2);
    EXPECT_EQ(origem.value(1).toDouble(), 0.0);
    EXPECT_FALSE(origem.value(2).isNull());
}

// The session's user, company and program go into the replication log with
// every change of a product.
TEST(SetContexto, IdentificaASessaoNoRegistroDeReplicacao) {
    BancoTerminalTeste banco;
    QSqlDatabase db = banco.conexao();
    // The arguments are user 3, company 1 and the program name. The context belongs to the
    // session, so it must be set on the same connection, before the changes it should identify.
    executa(db, QStringLiteral("EXECUTE PROCEDURE SET_CONTEXTO(3, 1, 'VELK NFCe')"));
    executa(db, QStringLiteral("INSERT INTO PRODUTO (COD_PRO, NOME_PRO) VALUES (77, 'CAFE')"));
    // A separate statement with no transaction around the three calls, so the context also has to
    // survive from one statement to the next.
    executa(db, QStringLiteral("UPDATE PRODUTO SET VALOR_PRO = 17.9 WHERE COD_PRO = 77"));
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT TABELA, OPERACAO, CHAVE, COD_USU, COD_EMP, APLICACAO "
                                      "FROM SCRIPTS_REPLICA_CAIXA ORDER BY CODIGO")));
    // Ordered by CODIGO, the log lists the changes as they were written. The whole list is
    // compared, so an extra entry, such as a second one for the same change, fails the test.
    QStringList log;
    while (q.next())
        log << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                        q.value(3).toString(), q.value(4).toString(), q.value(5).toString());
    EXPECT_EQ(log, (QStringList{QStringLiteral("PRODUTO I 77 3 1 VELK NFCe"),
                                QStringLiteral("PRODUTO U 77 3 1 VELK NFCe")}));
}

TEST(SpPegaImposto, SomaBaseEImpostoPorGrupoDosItensNaoCancelados) {
    BancoTerminalTeste banco;
    QSqlDatabase db = banco.conexao();
    // The group comes from the product's ICMS_CF_EST: product 1 belongs to group 22 and product 2
    // to group 1, so the sale below yields two groups.
    executa(db, QStringLiteral(
                    "INSERT INTO PRODUTO (COD_PRO, NOME_PRO, ICMS_CF_EST) VALUES (1, 'A', 22)"));
    executa(db, QStringLiteral(
                    "INSERT INTO PRODUTO (COD_PRO, NOME_PRO, ICMS_CF_EST) VALUES (2, 'B', 1)"));
    const int venda = abreVenda(
        db, {QDate(2025, 3, 14), QDateTime(QDate(2025, 3, 14), QTime(12, 0)), 2, 1, 1, 1, 0, 0});
    // (sale, product, order, company, quantity, price, discount, cancelled)
    const char* itens[] = {"(%1, 1, 1, 1, 2, 10, 1, 0)", "(%1, 1, 2, 1, 1, 5, 0, 1)",
                           "(%1, 2, 3, 1, 4, 2.5, 0, 0)", "(%1, 1, 4, 1, 1, 50, 0, 1)"};
    // Only the sale code is filled in with arg; the rest of each row is literal SQL. Both
    // cancelled items belong to group 22, so counting them would raise its base from 19 to 19 + 5
    // + 50 = 74.
    for (const char* it : itens)
        executa(db, QStringLiteral("INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, COD_EMP, "
                                   "QUANT, VALOR, DESCONTO, CANCELADO) VALUES ") +
                        QString::fromLatin1(it).arg(venda));
    QSqlQuery q(db);
    // Cast to text so that base and tax are compared to the cent, without rounding through a
    // double.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COD_GRP, CAST(BASE AS VARCHAR(20)), "
                                      "CAST(IMPOSTO AS VARCHAR(20)) FROM sp_pega_imposto(%1)")
                           .arg(venda)));
    // The query has no ORDER BY, so the expected list also depends on the procedure returning
    // group 1 before group 22. The discount counts once per item: 2 x 10 - 1 = 19, where taking it
    // per unit would give 18.
    QStringList grupos;
    while (q.next())
        grupos << QStringLiteral("%1: %2 %3")
                      .arg(q.value(0).toInt())
                      .arg(q.value(1).toString(), q.value(2).toString());
    // Group 22 (18%): 2 x 10 - 1 = 19.00, tax 3.42; group 1 (0%): 4 x 2.5 = 10.00.
    EXPECT_EQ(grupos,
              (QStringList{QStringLiteral("1: 10.00 0.00"), QStringLiteral("22: 19.00 3.42")}));
}

} // namespace
