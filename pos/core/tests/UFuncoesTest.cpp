/*
 * Checks the small shared helpers for text padding, document numbers, dates, grid keys and the
 * next free code, mostly with tables of input and expected result. The text and document checks
 * need no setup. The stamp test fixes the program's clock and must release it at the end, the grid
 * tests build real Qt views over a small model, and the code tests run on a Firebird test database
 * of their own.
 */
#include "UFuncoes.h"

#include "BancoTeste.h"
#include "URelogio.h"

#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

TEST(UFuncoes, CompletaECentraliza) {
    struct Caso {
        QString obtido, esperado;
    };
    // The filler is added whole, once per missing position: "ab" to size 5 lacks 3, so "xy" is
    // added three times and the result has 8 characters. Longer texts are never cut. Centraliza
    // halves the difference: " VENDAS " has 8 characters, 32 are missing from 40, so 16 go on each
    // side; "abc" to 6 lacks 3 and gets one on each side.
    const Caso casos[] = {
        {CompletaEsquerda("7", "3", "0"), "007"},
        {CompletaEsquerda("1234", "3", "0"), "1234"},
        {CompletaEsquerda("123", "3", "0"), "123"},
        {CompletaEsquerda("", "4", "*"), "****"},
        {CompletaEsquerda("ab", "5", "xy"), "xyxyxyab"},
        {CompletaEsquerda("7", " 3 ", "0"), "007"},
        {CompletaDireita("7", "3", " "), "7  "},
        {CompletaDireita("TOTAL", "3", "."), "TOTAL"},
        {Centraliza(" VENDAS ", "40", "-"), "---------------- VENDAS ----------------"},
        {Centraliza("abc", "6", "*"), "*abc*"}, // an odd difference is one short
        {Centraliza("abcdefg", "4", "-"), "abcdefg"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(c.obtido.toStdString(), c.esperado.toStdString());
}

TEST(UFuncoes, TamanhoQueNaoENumero) {
    try {
        CompletaEsquerda("7", "x", "0");
        FAIL() << "sem erro";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "'x' não é um número inteiro válido");
    }
    // An empty size is refused as well; it is not read as zero.
    EXPECT_THROW(Centraliza("7", "", "0"), std::runtime_error);
}

TEST(UFuncoes, ValidaCPFeValidaCNPJ) {
    struct Caso {
        const char* texto;
        bool cpf, cnpj;
    };
    // Each check digit is broken in turn: the CPF ending in 25 is valid, 15 spoils the first digit
    // and 24 the second; the CNPJ ending in 81 has 91 and 82 for the same purpose. The two
    // functions differ on blanks: an empty text or an unfilled mask passes as a CNPJ but not as a
    // CPF, while a half-filled mask fails.
    const Caso casos[] = {
        {"52998224725", true, false},
        {"11144477735", true, false},
        {"52998224715", false, false},
        {"52998224724", false, false},
        {"529.982.247-25", false, false}, // a CPF without mask only
        {"", false, true},
        {"  .   .   /    -  ", false, true},
        {"11.222.333/0001-81", false, true},
        {"11222333000181", false, true},
        {"11.222.333/0001-82", false, false},
        {"11.222.333/0001-91", false, false},
        {"12.ABC.345/01DE-35", false, false}, // digits only here
        {"11 222 333 0001 81", false, false},
        {"11.222.   /    -  ", false, false},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(ValidaCPF(QString::fromLatin1(c.texto)), c.cpf) << c.texto;
        EXPECT_EQ(ValidaCNPJ(QString::fromLatin1(c.texto)), c.cnpj) << c.texto;
    }
}

TEST(UFuncoes, UltimoDiaMes) {
    struct Caso {
        int mes, ano;
        QDate esperado;
    };
    // The years cover the century rule: 2000 is a leap year, 1900 is not. Month 13 gives an
    // invalid date, not January of the next year.
    const Caso casos[] = {
        {2, 2024, QDate(2024, 2, 29)}, {2, 2023, QDate(2023, 2, 28)},
        {2, 2000, QDate(2000, 2, 29)}, {2, 1900, QDate(1900, 2, 28)},
        {4, 2024, QDate(2024, 4, 30)}, {12, 2024, QDate(2024, 12, 31)},
        {1, 2025, QDate(2025, 1, 31)}, {13, 2024, QDate()},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(UltimoDiaMes(c.mes, c.ano), c.esperado) << c.mes << "/" << c.ano;
}

TEST(UFuncoes, SubstituiCaractere) {
    // One character may be replaced by a text of any length; an empty one removes it.
    EXPECT_EQ(SubstituiCaractere(u'/', "-", "01/02/24"), "01-02-24");
    EXPECT_EQ(SubstituiCaractere(u',', "", "1,5"), "15");
    EXPECT_EQ(SubstituiCaractere(u' ', "__", "a b"), "a__b");
    EXPECT_EQ(SubstituiCaractere(u'x', "y", "abc"), "abc");
}

TEST(UFuncoes, DataEHoraDoCarimbo) {
    // A stamp that is not accepted falls back to the current moment, so the clock is fixed to make
    // that fallback predictable.
    velk::FixaRelogio(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
    struct Caso {
        QString obtido, esperado;
    };
    // The stamp is day, month, year, hour, minute and second, two digits each. A date from the
    // stamp has a two-digit year and the fallback a four-digit one, so the results show which path
    // was taken: ten digits are too few and give 07/03/2024.
    const Caso casos[] = {
        {DataDoCarimbo("070324140509"), "07/03/24"},
        {DataDoCarimbo(" 010124235958 "), "01/01/24"},
        {DataDoCarimbo(""), "07/03/2024"},
        {DataDoCarimbo("0703241405"), "07/03/2024"},
        {HoraDoCarimbo("010124235958"), "23:59:58"},
        {HoraDoCarimbo(" 010124235958"), "14:05:09"}, // the time stamp is not trimmed
        {HoraDoCarimbo(""), "14:05:09"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(c.obtido.toStdString(), c.esperado.toStdString());
    // Removes the fixed moment, which would otherwise remain for the tests that run later.
    velk::DefineRelogio({});
}

TEST(UFuncoes, FiltraTeclaGridNaoDeixaIncluirLinha) {
    QStandardItemModel modelo(3, 4);
    QTableView grade;
    grade.setModel(&modelo);
    // With column 3 hidden, the last cell the user can reach is (2, 2). A filter that went by the
    // model's four columns would let Tab through there.
    grade.setColumnHidden(3, true);
    ASSERT_EQ(UltimaColunaVisivel(&grade), 2);
    struct Caso {
        int linha, coluna, tecla, esperado;
    };
    // An expected 0 means the key is swallowed. These are the keys that would add a row: Insert
    // anywhere, Down on the last row, and Tab only in the last visible cell of the last row.
    const Caso casos[] = {
        {0, 0, Qt::Key_Insert, 0},      {1, 1, Qt::Key_Down, Qt::Key_Down},
        {2, 1, Qt::Key_Down, 0},        {2, 1, Qt::Key_Tab, Qt::Key_Tab},
        {2, 2, Qt::Key_Tab, 0},         {1, 2, Qt::Key_Tab, Qt::Key_Tab},
        {2, 2, Qt::Key_Up, Qt::Key_Up}, {2, 2, Qt::Key_Return, Qt::Key_Return},
    };
    for (const Caso& c : casos) {
        grade.setCurrentIndex(modelo.index(c.linha, c.coluna));
        EXPECT_EQ(FiltraTeclaGrid(&grade, &modelo, c.tecla), c.esperado)
            << c.linha << "," << c.coluna << " " << c.tecla;
    }
    // A grid that does not edit lets every key through.
    grade.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // In this cell all three keys are swallowed while the grid is editable, so passing here is due
    // to the edit triggers alone.
    grade.setCurrentIndex(modelo.index(2, 2));
    for (int tecla : {int(Qt::Key_Insert), int(Qt::Key_Down), int(Qt::Key_Tab)})
        EXPECT_EQ(FiltraTeclaGrid(&grade, &modelo, tecla), tecla);
}

TEST(UFuncoes, UltimaColunaVisivel) {
    QTableView grade;
    EXPECT_EQ(UltimaColunaVisivel(&grade), -1); // no model
    QStandardItemModel modelo(2, 3);
    grade.setModel(&modelo);
    EXPECT_EQ(UltimaColunaVisivel(&grade), 2);
    // The result follows the order on screen but is the column's model index: after the move,
    // column 0 is shown last and is the answer.
    grade.horizontalHeader()->moveSection(0, 2); // shown order: 1, 2, 0
    EXPECT_EQ(UltimaColunaVisivel(&grade), 0);
    grade.setColumnHidden(0, true);
    EXPECT_EQ(UltimaColunaVisivel(&grade), 2);
    grade.setColumnHidden(1, true);
    grade.setColumnHidden(2, true);
    EXPECT_EQ(UltimaColunaVisivel(&grade), -1);
}

namespace {

// Returns void because ASSERT_TRUE needs it. A failed statement leaves only this helper, and the
// test itself goes on.
void executa(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
}

} // namespace

TEST(UFuncoes, ProximoCodigoNoFirebird) {
    velk::teste::BancoFirebirdTeste banco;
    banco.executaSql("CREATE TABLE VENDAS (COD_VEN INTEGER NOT NULL PRIMARY KEY, "
                     "NFCE_NUM INTEGER);");
    QSqlDatabase db = banco.conexao();
    EXPECT_EQ(ProximoCodigo(TCampoCodigo::VENDAS_NFCE_NUM, db), 1); // empty table

    executa(db, "INSERT INTO VENDAS (COD_VEN, NFCE_NUM) VALUES (1, 5)");
    executa(db, "INSERT INTO VENDAS (COD_VEN, NFCE_NUM) VALUES (2, 41)");
    executa(db, "INSERT INTO VENDAS (COD_VEN, NFCE_NUM) VALUES (3, NULL)");
    // The highest number plus one: with 5, 41 and NULL the answer is 42. The NULL row is ignored
    // and the gaps below 41 are not filled.
    EXPECT_EQ(ProximoCodigo(TCampoCodigo::VENDAS_NFCE_NUM, db), 42);

    // Inside the caller's transaction it sees that transaction's rows.
    ASSERT_TRUE(db.transaction());
    executa(db, "INSERT INTO VENDAS (COD_VEN, NFCE_NUM) VALUES (4, 100)");
    EXPECT_EQ(ProximoCodigo(TCampoCodigo::VENDAS_NFCE_NUM, db), 101);
    ASSERT_TRUE(db.rollback());
    // After the rollback the answer is 42 again, so asking for a code reserves nothing.
    EXPECT_EQ(ProximoCodigo(TCampoCodigo::VENDAS_NFCE_NUM, db), 42);
}

TEST(UFuncoes, ProximoCodigoSemTabelaLevantaErro) {
    velk::teste::BancoFirebirdTeste banco;
    QSqlDatabase db = banco.conexao();
    try {
        ProximoCodigo(TCampoCodigo::VENDAS_NFCE_NUM, db);
        FAIL() << "sem erro";
    } catch (const std::runtime_error& e) {
        // Only the start of the message and the table name are checked; the wording between them
        // may vary.
        EXPECT_THAT(e.what(), testing::StartsWith("ProximoCodigo: "));
        EXPECT_THAT(e.what(), testing::HasSubstr("VENDAS"));
    }
}
