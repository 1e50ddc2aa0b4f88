/*
 * Checks the scratch Firebird databases that other tests rely on: accented text, script errors,
 * removal of the file and the forced-writes setting. Each test builds its own database object and
 * works through the connection it hands out; the database file lasts as long as that object, so
 * blocks are used to end its life at a chosen point.
 */
#include "BancoTeste.h"
#include "BancosVelk.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using velk::teste::BancoFirebirdTeste;
using velk::teste::BancoRetaguardaTeste;
using velk::teste::BancoTerminalTeste;

// WIN1252 columns reached through a UTF8 connection keep accents both ways.
TEST(BancoFirebirdTeste, TextoComAcentosIdaEVolta) {
    BancoFirebirdTeste banco;
    banco.executaSql(QStringLiteral("CREATE TABLE T (S VARCHAR(30));"));
    QSqlDatabase db = banco.conexao();
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO T (S) VALUES (:S)")));
    // The statement is prepared once and run again with each value bound anew.
    for (const QString& s : {QStringLiteral("Não"), QStringLiteral("Açúcar")}) {
        q.bindValue(QStringLiteral(":S"), s);
        ASSERT_TRUE(q.exec());
    }
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT S FROM T ORDER BY S")));
    QStringList lidos;
    while (q.next())
        lidos << q.value(0).toString();
    // Inserted in the opposite order, so the list also shows that ORDER BY took effect; A and N
    // already decide it, whatever the accents weigh.
    EXPECT_EQ(lidos, (QStringList{QStringLiteral("Açúcar"), QStringLiteral("Não")}));
    // The column's own character set is WIN1252.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "SELECT TRIM(C.RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE D "
        "JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_NAME = D.RDB$CHARACTER_SET_NAME")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("WIN1252"));
}

TEST(BancoFirebirdTeste, ScriptComErroLevantaComTextoDoIsql) {
    BancoFirebirdTeste banco;
    try {
        // The second statement repeats the table name, so the script must fail there, after the
        // first one has worked.
        banco.executaSql(
            QStringLiteral("CREATE TABLE X (A INTEGER);\nCREATE TABLE X (A INTEGER);"));
        // Reached if nothing was thrown; it records the failure and returns from the test.
        FAIL() << "devia falhar";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("X"), std::string::npos) << e.what();
    }
}

TEST(BancoFirebirdTeste, SomeAoFinal) {
    QString caminho;
    {
        // The inner block destroys the database before the last check; the path is copied out
        // because the object is gone by then.
        BancoFirebirdTeste banco;
        caminho = banco.caminho();
        EXPECT_TRUE(QFile::exists(caminho));
    }
    EXPECT_FALSE(QFile::exists(caminho));
}

// The tests' scratch databases, made empty or copied from a model of the
// scripts, commit without forced writes; so does the auxiliary database
// beside a back office.
TEST(BancoFirebirdTeste, SemEscritaForcada) {
    // Asks the database about itself through its own connection: MON$DATABASE has one row, for the
    // attached database, and 0 there means that forced writes are off. The handle passed by value
    // shares the caller's connection.
    const auto forcada = [](QSqlDatabase db) {
        return velk::teste::LinhasDaConsulta(
            db, QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE"));
    };
    const QStringList nao{QStringLiteral("0")};
    {
        BancoFirebirdTeste vazio;
        EXPECT_EQ(forcada(vazio.conexao()), nao) << "banco vazio";
    }
    {
        BancoTerminalTeste terminal;
        EXPECT_EQ(forcada(terminal.conexao()), nao) << "terminal";
    }
    {
        // One object gives both connections, so the auxiliary database is checked while its back
        // office is still alive.
        BancoRetaguardaTeste retaguarda;
        EXPECT_EQ(forcada(retaguarda.conexao()), nao) << "retaguarda";
        EXPECT_EQ(forcada(retaguarda.conexaoAuxiliar()), nao) << "auxiliar";
    }
}
