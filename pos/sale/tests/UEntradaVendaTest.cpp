// The text rules of the sale screen without a window: entry line, quantity and
// code, scale labels, item amounts and the item-list lines.
#include "UEntradaVenda.h"
#include "UCancelaItem.h"
#include "USenhaHash.h"
#include "USenhaLiberacao.h"

#include <gtest/gtest.h>

using velk::Currency;

namespace {

Currency M(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

struct CasoEntrada {
    const char* texto;
    bool aceita;
    const char* resto;
    bool preco, quantidade;
    const char* valor;
};

class Entrada : public testing::TestWithParam<CasoEntrada> {};

TEST_P(Entrada, PrefixosEValor) {
    const CasoEntrada& c = GetParam();
    const velk::TEntradaLinha r = velk::InterpretaEntrada(QString::fromUtf8(c.texto), false);
    EXPECT_EQ(r.Aceita, c.aceita);
    if (!c.aceita)
        return;
    EXPECT_EQ(r.Texto.toStdString(), c.resto);
    EXPECT_EQ(r.InformarPreco, c.preco);
    EXPECT_EQ(r.InformarQuantidade, c.quantidade);
    EXPECT_EQ(r.ValorTotalInformado, M(c.valor));
}

INSTANTIATE_TEST_SUITE_P(
    Tabela, Entrada,
    testing::Values(CasoEntrada{"3*7891000000014", true, "3*7891000000014", false, false, "0"},
                    CasoEntrada{"12,50/7891000000014", true, "7891000000014", false, false, "12.5"},
                    CasoEntrada{"P7891000000014", true, "7891000000014", true, false, "0"},
                    CasoEntrada{"Q*7891000000014", true, "7891000000014", false, true, "0"},
                    CasoEntrada{"QP7891000000014", true, "7891000000014", false, true, "0"},
                    CasoEntrada{"PQ*7891000000014", true, "7891000000014", true, true, "0"},
                    CasoEntrada{"pq*7891000000014", true, "7891000000014", true, true, "0"},
                    CasoEntrada{"A7891000000014", false, "", false, false, "0"},
                    CasoEntrada{"7891000000014X", false, "", false, false, "0"},
                    CasoEntrada{"1,2,3/789", false, "", false, false, "0"},
                    CasoEntrada{"0/789", true, "0/789", false, false, "0"}));

TEST(Entrada, PQSempreAsksBothPrompts) {
    const auto r = velk::InterpretaEntrada(QStringLiteral("7891000000014"), true);
    EXPECT_TRUE(r.InformarPreco && r.InformarQuantidade);
}

TEST(Entrada, QuantidadeECodigo) {
    auto r = velk::SeparaQuantidadeCodigo(QStringLiteral("3*789"), Currency::DeInteiro(1));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Quantidade, Currency::DeInteiro(3));
    EXPECT_EQ(r->Codigo, QStringLiteral("789"));
    r = velk::SeparaQuantidadeCodigo(QStringLiteral("789"), M("2.5"));
    EXPECT_EQ(r->Quantidade, M("2.5"));
    EXPECT_EQ(r->Codigo, QStringLiteral("789"));
    r = velk::SeparaQuantidadeCodigo(QStringLiteral("0,335*789"), Currency::DeInteiro(1));
    EXPECT_EQ(r->Quantidade, M("0.335"));
    EXPECT_FALSE(velk::SeparaQuantidadeCodigo(QStringLiteral("PP*789"), Currency::DeInteiro(1)));
    EXPECT_TRUE(velk::SeparaQuantidadeCodigo(QStringLiteral("3*"), Currency())->Codigo.isEmpty());
}

struct CasoEtiqueta {
    const char* etiqueta;
    int tamanho, precoPeso, zeros;
    bool lida;
    const char* codigo;
    const char* valor;
};

class Etiqueta : public testing::TestWithParam<CasoEtiqueta> {};

TEST_P(Etiqueta, CodigoEValor) {
    const CasoEtiqueta& c = GetParam();
    const auto r =
        velk::LeEtiquetaBalanca(QString::fromLatin1(c.etiqueta), c.tamanho, c.precoPeso, c.zeros);
    ASSERT_EQ(r.has_value(), c.lida);
    if (!c.lida)
        return;
    EXPECT_EQ(r->Codigo.toStdString(), c.codigo);
    EXPECT_EQ(r->Valor, M(c.valor));
}

INSTANTIATE_TEST_SUITE_P(
    Tabela, Etiqueta,
    testing::Values(CasoEtiqueta{"2012300012507", 4, 0, 0, true, "123", "12.5"},
                    CasoEtiqueta{"2012300012507", 4, 1, 0, true, "123", "1.25"},
                    CasoEtiqueta{"2012300012507", 4, 0, 6, true, "000123", "12.5"},
                    CasoEtiqueta{"2012345012507", 5, 0, 0, true, "1234", "12.5"},
                    CasoEtiqueta{"7891000000014", 4, 0, 0, false, "", "0"},
                    CasoEtiqueta{"201230001250", 4, 0, 0, false, "", "0"}));

// The line in cents as the receipt's vProd carries it: cut on a truncating
// terminal, rounded half up on the others (never four decimals the receipt
// does not have, or the till would charge what the receipt does not say).
TEST(Valores, TotalDoItemTruncadoOuArredondado) {
    EXPECT_EQ(velk::TotalQuantidadePreco(M("0.335"), M("9.99"), true), M("3.34"));
    EXPECT_EQ(velk::TotalQuantidadePreco(M("0.335"), M("9.99"), false), M("3.35"));
    EXPECT_EQ(velk::FormataValor(M("3.3467"), 2), QStringLiteral("3,35"));
    EXPECT_EQ(velk::TotalQuantidadePreco(M("3"), M("3.339"), true), M("10.01"));
    EXPECT_EQ(velk::TotalQuantidadePreco(M("3"), M("3.339"), false), M("10.02"));
}

// Every label price a scale prints, at cheap and dear prices a kilo: the
// quantity is price / unit price when that gives it, else the smallest whose
// line reaches it, and the line is
// within a cent of quantity x price (the authority's tolerance), so the
// discount that takes it down to the price is less than 0,0001 of the product
// and a cent.
TEST(Valores, QuantidadeDoTotalDeCadaEtiqueta) {
    const Currency passo = Currency::DeEscalado(1);
    const Currency centavo = M("0.01");
    for (const bool truncar : {true, false})
        for (const char* preco : {"4.99", "42.90", "150.00", "999.99"}) {
            const Currency p = M(preco);
            int semQuantidadePropria = 0;
            for (int centavos = 1; centavos <= 99999; ++centavos) {
                const Currency valor = Currency::DeEscalado(int64_t(centavos) * 100);
                const Currency q = velk::QuantidadeDoTotal(valor, p, truncar);
                const Currency linha = velk::TotalQuantidadePreco(q, p, truncar);
                ASSERT_GE(linha, valor) << preco << " " << centavos << " " << truncar;
                if (linha != valor && q > passo) {
                    ASSERT_LT(velk::TotalQuantidadePreco(q - passo, p, truncar), valor)
                        << preco << " " << centavos << " " << truncar;
                }
                const Currency exato = q.Multiplica(p, velk::Arredondamento::MeioAcima, 4);
                ASSERT_LE(linha - exato, centavo);
                ASSERT_LE(exato - linha, centavo);
                ASSERT_LT(linha - valor,
                          p.Multiplica(passo, velk::Arredondamento::MeioAcima, 4) + centavo);
                if (linha != valor)
                    ++semQuantidadePropria;
            }
            // Up to R$ 100 a kilo every price has a quantity of its own.
            EXPECT_EQ(semQuantidadePropria == 0, p <= M("100")) << preco << " " << truncar;
        }
}

TEST(Valores, DescontoDoItem) {
    // 10 % of 3 x 0.33 = 9.9 cents, counted as 0.09.
    EXPECT_EQ(velk::DescontoItemVenda(M("3"), M("0.33"), M("10"), QStringLiteral("%")), M("0.09"));
    EXPECT_EQ(velk::DescontoItemVenda(M("3"), M("0.33"), M("0"), QStringLiteral("%")), M("0"));
    EXPECT_EQ(velk::DescontoItemVenda(M("3"), M("0.33"), M("0.5"), QStringLiteral("$")), M("0.5"));
    // 100 % is the whole value; 100.01 % of 124.50 is one cent more.
    const Currency cem = velk::DescontoItemVenda(M("5"), M("24.9"), M("100"), QStringLiteral("%"));
    EXPECT_FALSE(velk::DescontoMaiorQueTotal(M("5"), M("24.9"), cem));
    const Currency mais =
        velk::DescontoItemVenda(M("5"), M("24.9"), M("100.01"), QStringLiteral("%"));
    EXPECT_EQ(mais, M("124.51"));
    EXPECT_TRUE(velk::DescontoMaiorQueTotal(M("5"), M("24.9"), mais));
}

// What the list added for the item: its line in cents less its discount.
TEST(Valores, CancelamentoDoItem) {
    EXPECT_EQ(ValorItemCancelado(M("3"), M("3.339"), M("0"), false, true), M("10.01"));
    EXPECT_EQ(ValorItemCancelado(M("3"), M("3.339"), M("0"), false, false), M("10.02"));
    EXPECT_EQ(ValorItemCancelado(M("3"), M("3.339"), M("1"), false, false), M("9.02"));
    EXPECT_EQ(ValorItemCancelado(M("3"), M("3.339"), M("0"), true, false), M("0"));
}

TEST(SenhaLiberacao, GuardadaComoTextoOuHash) {
    // Unset: only an empty entry releases.
    EXPECT_TRUE(ConfereSenhaLiberacao(QStringLiteral("  "), QString()));
    EXPECT_FALSE(ConfereSenhaLiberacao(QStringLiteral("X"), QString()));
    EXPECT_TRUE(ConfereSenhaLiberacao(QStringLiteral(" ABC "), QStringLiteral("ABC")));
    EXPECT_FALSE(ConfereSenhaLiberacao(QStringLiteral("abc"), QStringLiteral("ABC")));
    const QString hash = GeraHashSenha(QStringLiteral("ABC"));
    EXPECT_TRUE(ConfereSenhaLiberacao(QStringLiteral("ABC"), hash));
    EXPECT_FALSE(ConfereSenhaLiberacao(QStringLiteral("ABD"), hash));
    // A password that could not be read releases nothing, not even an empty entry.
    EXPECT_FALSE(ConfereSenhaLiberacao(QString(), std::nullopt));
}

TEST(Lista, LinhasDoItem) {
    EXPECT_EQ(velk::CabecalhoItens().size(), 5);
    velk::TLinhaItem item;
    item.Ordem = 1;
    item.Codigo = QStringLiteral("7891000000014");
    item.Descricao = QStringLiteral("ARROZ BRANCO TIPO 1 5KG");
    item.Quantidade = M("3");
    item.Unidade = QStringLiteral("UN");
    item.Preco = M("24.9");
    item.Total = M("74.7");
    const QStringList l = velk::LinhasItem(item);
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0], QStringLiteral("1   7891000000014  ARROZ BRANCO TIPO 1 5KG    "));
    EXPECT_EQ(l[1], QStringLiteral("      3,000 UN X    24,90                74,70"));
    item.Codigo = QStringLiteral("SEM GTIN");
    item.CodProduto = 123;
    item.Promocao = true;
    item.Desconto = M("-1.5");
    const QStringList d = velk::LinhasItem(item);
    ASSERT_EQ(d.size(), 3);
    EXPECT_TRUE(d[0].startsWith(QStringLiteral("1   0000000000123  Pp ARROZ")));
    EXPECT_EQ(d[2], QStringLiteral("Acréscimo Item                                  1,50"));
    item.Desconto = M("0.09");
    EXPECT_EQ(velk::LinhasItem(item)[2],
              QStringLiteral("Desconto Item                                   0,09"));
}

} // namespace
