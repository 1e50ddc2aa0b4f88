// Spreading the sale discount: the computation alone, and the same cases
// stored in ITENS_VENDA by RateiaDesconto after the items were sold.
#include "MundoVenda.h"
#include "UBanco.h"
#include "UECF.h"
#include "URateioDesconto.h"
#include "VelkTeste.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using velk::Currency;

namespace {

// The parse result is dereferenced unchecked, so the tables must hold plain decimal text with a
// point, such as "3.339".
Currency M(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

// Quantity, unit price and the item's own discount, kept as text so that the amounts reach
// Currency exactly and never pass through a double.
struct Item {
    const char *q, *v, *d;
    bool cancelado = false;
};
// The amounts are tied together: vDesc is the item's own discount (a negative one counts as zero)
// plus valorDesc, its share of the sale discount, and liquido is vProd less vDesc. With an own
// discount of 2 and no sale discount, 10 gives vDesc 2, valorDesc 0 and liquido 8.
struct Esperado {
    const char *vProd, *vDesc, *perc, *valorDesc, *liquido;
};
// D is the sale discount and G the total it is measured against; both go to CalculaRateio along
// with the two flags.
struct Caso {
    const char* nome;
    const char* D;
    const char* G; // nullptr: the sum of the net item totals plus D
    bool truncar;
    bool reenvio;
    std::vector<Item> itens;
    std::vector<Esperado> esperado; // of the items not cancelled, in order
};

const std::vector<Caso>& Casos() {
    static const std::vector<Caso> casos = {
        {"um real sobre tres itens de dez",
         "1.00",
         "30.00",
         false,
         false,
         {{"1", "10", "0"}, {"1", "10", "0"}, {"1", "10", "0"}},
         {{"10", "0.33", "3.3333", "0.33", "9.67"},
          {"10", "0.33", "3.3333", "0.33", "9.67"},
          {"10", "0.34", "3.3333", "0.34", "9.66"}}},
        {"sem desconto algum",
         "0",
         "13.50",
         false,
         false,
         {{"2", "5", "0"}, {"1", "3.5", "0"}},
         {{"10", "0", "0", "0", "10"}, {"3.5", "0", "0", "0", "3.5"}}},
        {"desconto proprio sem desconto da venda",
         "0",
         "8.00",
         false,
         false,
         {{"1", "10", "2"}},
         {{"10", "2", "0", "0", "8"}}},
        {"desconto negativo conta zero",
         "0",
         "11.00",
         false,
         false,
         {{"1", "10", "-1"}},
         {{"10", "0", "0", "0", "10"}}},
        {"tres de 3,339 truncando",
         "0",
         "10.01",
         true,
         false,
         {{"3", "3.339", "0"}},
         {{"10.01", "0", "0", "0", "10.01"}}},
        {"tres de 3,339 arredondando",
         "0",
         "10.02",
         false,
         false,
         {{"3", "3.339", "0"}},
         {{"10.02", "0", "0", "0", "10.02"}}},
        {"item cancelado entre quatro",
         "0.90",
         "30.90",
         false,
         false,
         {{"1", "10", "0"}, {"1", "7", "0", true}, {"1", "10", "0"}, {"1", "10", "0"}},
         {{"10", "0.29", "2.9126", "0.29", "9.71"},
          {"10", "0.29", "2.9126", "0.29", "9.71"},
          {"10", "0.32", "2.9126", "0.32", "9.68"}}},
        {"reenvio com total zero e desconto do item",
         "0",
         "0",
         false,
         true,
         {{"1", "10", "1"}},
         {{"10", "1", "0", "0", "9"}}},
    };
    return casos;
}

// The position counts cancelled items too and serves as both product code and order. Four items
// with the second cancelled come out as 1, 3 and 4, the same gaps the stored test reads from the
// table.
std::vector<TItemRateio> ItensDoCaso(const Caso& c) {
    std::vector<TItemRateio> itens;
    int ordem = 0;
    for (const Item& i : c.itens) {
        ++ordem;
        if (!i.cancelado)
            itens.push_back({ordem, ordem, M(i.q), M(i.v), M(i.d)});
    }
    return itens;
}

// vProd and vDesc are checked here alone, since the stored test compares just the three columns
// that RateiaDesconto writes.
TEST(Rateio, CalculoPuro) {
    for (const Caso& c : Casos()) {
        SCOPED_TRACE(c.nome);
        const auto r = CalculaRateio(M(c.D), M(c.G), ItensDoCaso(c), c.truncar, c.reenvio);
        // Stops the case on a size mismatch, because the loop indexes esperado by the position in
        // the result.
        ASSERT_EQ(r.size(), c.esperado.size());
        for (size_t i = 0; i < r.size(); ++i) {
            const Esperado& e = c.esperado[i];
            // The new numbers run from 1 without gaps, even where the cancelled item left one in
            // the input order.
            EXPECT_EQ(r[i].Numero, static_cast<int>(i) + 1);
            EXPECT_EQ(r[i].vProd, M(e.vProd)) << i;
            EXPECT_EQ(r[i].vDesc, M(e.vDesc)) << i;
            EXPECT_EQ(r[i].RATEIO_PERCDESC, M(e.perc)) << i;
            EXPECT_EQ(r[i].RATEIO_VALORDESC, M(e.valorDesc)) << i;
            EXPECT_EQ(r[i].VALOR_LIQUIDO, M(e.liquido)) << i;
        }
    }
}

TEST(Rateio, RestoVaiParaOUltimoItemQueSuperaSuaParte) {
    // The third item's own discount already takes its whole 0.10, so it has no room for a
    // remainder and the second item must be the one marked.
    const std::vector<TItemRateio> itens = {{1, 1, M("1"), M("10"), M("0")},
                                            {2, 2, M("1"), M("10"), M("0")},
                                            {3, 3, M("1"), M("0.10"), M("0.10")}};
    const auto r = CalculaRateio(M("1.00"), M("20.10"), itens, false, false);
    EXPECT_FALSE(r[0].Escolhido);
    EXPECT_TRUE(r[1].Escolhido);
    EXPECT_FALSE(r[2].Escolhido);
    // The sum is the 1.00 of the sale plus the 0.10 the third item brought with it.
    EXPECT_EQ(r[0].vDesc + r[1].vDesc + r[2].vDesc, M("1.10"));
    // A discount that cannot be spread by cents alone (three or more reais of
    // remainder) is not placed.
    const auto grande =
        CalculaRateio(M("10.00"), M("10.00"), {{1, 1, M("1"), M("1"), M("0")}}, false, false);
    // The rate is 10.00 / 10.00, or 100 per cent, so the item of 1.00 takes 1.00 and the other
    // 9.00 stays out.
    EXPECT_EQ(grande[0].vDesc, M("1.00"));
    // A negative sale discount counts as its absolute value.
    EXPECT_EQ(CalculaRateio(M("-1.00"), M("30.00"), ItensDoCaso(Casos()[0]), false, false)[2].vDesc,
              M("0.34"));
    // A non-zero first argument decides the total: 29.00 with a discount of -1.00 gives 30.00, and
    // the 99 plays no part. When it is zero, the third argument comes back as it is, without the
    // discount being added to the 31.00.
    EXPECT_EQ(TotalBrutoRateio(M("29.00"), M("-1.00"), M("99")), M("30.00"));
    EXPECT_EQ(TotalBrutoRateio(M("0"), M("1.00"), M("31.00")), M("31.00"));
}

// googletest builds a new fixture for each test, so every one starts on its own world, with
// TruncarValores back to false whatever the test before it chose.
class RateioGravado : public testing::Test {
protected:
    teste::MundoVenda mundo;
};

TEST_F(RateioGravado, CasosNoItensVenda) {
    for (const Caso& c : Casos()) {
        SCOPED_TRACE(c.nome);
        // Kept equal to the flag passed to CalculaRateio below, so that the program's global and
        // the computation agree on the mode.
        TruncarValores = c.truncar;
        const int cod = AbreCupom(0, 0, 0, 1, 2, 1, 0);
        // The queries below find their rows by this code, so there is no point in going on without
        // one.
        ASSERT_GE(cod, 1);
        // Distinct products so that renumbering never meets a cancelled row.
        int ordem = 0;
        for (const Item& i : c.itens) {
            ++ordem;
            ASSERT_TRUE(VendeItem(cod, ordem, ordem, 2, i.cancelado ? 1 : 0, 0, M(i.q), M(i.v),
                                  M(i.d), "$", false));
        }
        // The items as the issue reads them.
        std::vector<TItemRateio> itens;
        {
            QSqlDatabase db = DM->IBDatabase.Banco();
            // Confined to this block so that it has ended before the shares are stored:
            // RateiaDesconto joins a transaction the caller has open, and its rows would then stay
            // unseen by the connection that mundo reads through.
            TTransacao t(db);
            QSqlQuery q = ExecutaSql(db,
                                     QStringLiteral("SELECT COD_PRO, ORDEM, QUANT, VALOR, DESCONTO "
                                                    "FROM ITENS_VENDA WHERE COD_VEN = :V AND "
                                                    "CANCELADO = 0 ORDER BY ORDEM"),
                                     {{"V", cod}});
            // Rows arrive by ORDEM, which keeps them in step with esperado, where results are
            // matched by position.
            while (q.next())
                itens.push_back({q.value(0).toInt(), q.value(1).toInt(), ValorMonetario(q.value(2)),
                                 ValorMonetario(q.value(3)), ValorMonetario(q.value(4))});
            // Releases the cursor before the transaction it reads in is ended.
            q.finish();
            t.Commit();
        }
        const auto r = CalculaRateio(M(c.D), M(c.G), itens, c.truncar, c.reenvio);
        ASSERT_EQ(r.size(), itens.size());
        // The old order finds the row and Numero replaces it. Going upwards, product 3 moves from
        // 3 to 2 before product 4 moves from 4 to 3.
        for (size_t i = 0; i < r.size(); ++i)
            EXPECT_EQ(RateiaDesconto(cod, itens[i].ORDEM, r[i].Numero, itens[i].COD_PRO,
                                     r[i].RATEIO_PERCDESC, r[i].RATEIO_VALORDESC,
                                     r[i].VALOR_LIQUIDO),
                      0);
        for (size_t i = 0; i < itens.size(); ++i) {
            const Esperado& e = c.esperado[i];
            const QString onde =
                QStringLiteral(
                    " FROM ITENS_VENDA WHERE COD_VEN = %1 AND COD_PRO = %2 AND ORDEM = %3")
                    .arg(cod)
                    .arg(itens[i].COD_PRO)
                    .arg(i + 1);
            // Exactly one row must sit at the new number; otherwise the reads below would have no
            // row, or more than one, to take their value from.
            ASSERT_EQ(mundo.valor("SELECT COUNT(*)" + onde).toInt(), 1) << "item " << i + 1;
            EXPECT_EQ(ValorMonetario(mundo.valor("SELECT RATEIO_PERCDESC" + onde)), M(e.perc));
            EXPECT_EQ(ValorMonetario(mundo.valor("SELECT RATEIO_VALORDESC" + onde)),
                      M(e.valorDesc));
            EXPECT_EQ(ValorMonetario(mundo.valor("SELECT VALOR_LIQUIDO" + onde)), M(e.liquido));
        }
        // A cancelled item keeps its number and gets no apportionment.
        int posicao = 0;
        for (const Item& i : c.itens) {
            ++posicao;
            if (!i.cancelado)
                continue;
            // Searched by product, because the number alone is now shared: after the renumbering,
            // product 3 has ORDEM 2 just like the cancelled product 2.
            EXPECT_EQ(mundo
                          .valor(QStringLiteral("SELECT ORDEM FROM ITENS_VENDA WHERE "
                                                "COD_VEN = %1 AND COD_PRO = %2")
                                     .arg(cod)
                                     .arg(posicao))
                          .toInt(),
                      posicao);
        }
    }
}

// The issue stores the shares of a sale's items in its own transaction, as
// one unit: nothing is seen by others before it commits, and a transaction
// that ends without commit leaves every item as it was.
TEST_F(RateioGravado, UsaATransacaoAbertaDoChamador) {
    // Orders 5 and 7 differ from the new numbers 1 and 2, so a renumbering that did or did not
    // take effect shows at once.
    const int cod = AbreCupom(0, 0, 0, 1, 2, 1, 0);
    ASSERT_TRUE(VendeItem(cod, 1, 5, 2, 0, 0, M("1"), M("10"), M("0"), "$", false));
    ASSERT_TRUE(VendeItem(cod, 2, 7, 2, 0, 0, M("1"), M("20"), M("0"), "$", false));
    // Sorted by product, which does not change, so the list keeps its positions while ORDEM does.
    // The read goes through another connection than DM's and therefore shows committed data.
    const auto ordens = [&] {
        return mundo
            .valor(QStringLiteral("SELECT LIST(ORDEM, ',') FROM (SELECT ORDEM FROM ITENS_VENDA "
                                  "WHERE COD_VEN = %1 ORDER BY COD_PRO)")
                       .arg(cod))
            .toString();
    };
    const auto liquidos = [&] {
        return mundo
            .valor(QStringLiteral("SELECT LIST(VALOR_LIQUIDO, ',') FROM (SELECT VALOR_LIQUIDO "
                                  "FROM ITENS_VENDA WHERE COD_VEN = %1 ORDER BY COD_PRO)")
                       .arg(cod))
            .toString();
    };
    // The pass without commit has to come first. It leaves orders 5 and 7 in place for the second
    // pass to find; after a commit they are 1 and 2.
    for (const bool confirma : {false, true}) {
        SCOPED_TRACE(confirma ? "commit" : "sem commit");
        QSqlDatabase db = DM->IBDatabase.Banco();
        {
            // Leaving the block without Commit undoes both updates, which the checks after it rely
            // on.
            TTransacao t(db);
            EXPECT_EQ(RateiaDesconto(cod, 5, 1, 1, M("0"), M("0"), M("10")), 0);
            EXPECT_EQ(RateiaDesconto(cod, 7, 2, 2, M("0"), M("0"), M("20")), 0);
            // Not committed by the routine: another connection sees the
            // items as they were.
            EXPECT_EQ(ordens().toStdString(), "5,7");
            EXPECT_EQ(liquidos().toStdString(), "0.00,0.00");
            if (confirma)
                t.Commit();
        }
        EXPECT_EQ(ordens().toStdString(), confirma ? "1,2" : "5,7");
        EXPECT_EQ(liquidos().toStdString(), confirma ? "10.00,20.00" : "0.00,0.00");
    }
}

// Without a transaction of the caller each item is committed on its own.
TEST_F(RateioGravado, SemTransacaoDoChamadorGravaCadaItem) {
    const int cod = AbreCupom(0, 0, 0, 1, 2, 1, 0);
    ASSERT_TRUE(VendeItem(cod, 1, 5, 2, 0, 0, M("1"), M("10"), M("0"), "$", false));
    EXPECT_EQ(RateiaDesconto(cod, 5, 1, 1, M("0"), M("0"), M("10")), 0);
    // No transaction left open on the connection.
    QSqlDatabase db = DM->IBDatabase.Banco();
    // Starting a transaction succeeds here if the routine closed its own; this probe is rolled
    // back straight away.
    EXPECT_TRUE(db.transaction());
    db.rollback();
    // The amount survives the rollback above, so it was committed before the probe began.
    EXPECT_EQ(
        ValorMonetario(mundo.valor(
            QStringLiteral("SELECT VALOR_LIQUIDO FROM ITENS_VENDA WHERE COD_VEN = %1 AND ORDEM = 1")
                .arg(cod))),
        M("10"));
}

} // namespace
