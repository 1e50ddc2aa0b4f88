/*
 * Checks reading, writing, rounding and arithmetic of Currency, a decimal seen here as an integer
 * scaled by 10000. The tables pair an input with the exact result, and the ties among them, such
 * as 2.345, separate the rounding modes. The later tests build their values through the XML
 * reader, so a fault in reading can make them fail too.
 */
#include "UCurrency.h"

#include <gtest/gtest.h>

using velk::Arredondamento;
using velk::Currency;

namespace {
// Dereferences without a check, so the text must be valid.
Currency xml(const char* t) {
    return *Currency::DeTextoXml(QString::fromLatin1(t));
}
} // namespace

TEST(Currency, LeituraDeTexto) {
    // Scaled means times 10000: 1234.50 is 12345000. The comma is the decimal mark in the
    // Brazilian form and an error in the XML one, and 99999999999999999999 is refused because it
    // does not fit 64 bits.
    struct Caso {
        const char* texto;
        bool br;
        bool valido;
        int64_t escalado;
    } casos[] = {
        {"1234.50", false, true, 12345000},
        {"1.234,50", true, true, 12345000},
        {"1234,5", true, true, 12345000},
        {"-0.0001", false, true, -1},
        {"12", false, true, 120000},
        {" 7.25 ", false, true, 72500},
        {"1.234.567,89", true, true, 12345678900},
        {"0.00005", false, true, 1}, // rounds half up to four decimals
        {"-0.00005", false, true, -1},
        {"1,234.50", false, false, 0},
        {"abc", false, false, 0},
        {"", false, false, 0},
        {"1.2.3", false, false, 0},
        {"12,50", false, false, 0},
        {"-", true, false, 0},
        {"99999999999999999999", false, false, 0},
    };
    for (const Caso& c : casos) {
        const auto v = c.br ? Currency::DeTextoBr(QString::fromUtf8(c.texto))
                            : Currency::DeTextoXml(QString::fromUtf8(c.texto));
        ASSERT_EQ(v.has_value(), c.valido) << c.texto;
        if (v) {
            EXPECT_EQ(v->Escalado(), c.escalado) << c.texto;
        }
    }
}

TEST(Currency, EscritaDeTexto) {
    EXPECT_EQ(xml("1234.5").ParaTextoXml(2), "1234.50");
    EXPECT_EQ(xml("1234.5").ParaTextoBr(2), "1.234,50");
    EXPECT_EQ(xml("1234567.891").ParaTextoBr(2, false), "1234567,89");
    // Rounds to zero and must lose its sign, while the tie -0.005 goes away from zero to -0.01.
    EXPECT_EQ(xml("-0.004").ParaTextoXml(2), "0.00");
    EXPECT_EQ(xml("-0.005").ParaTextoXml(2), "-0.01");
    EXPECT_EQ(xml("10").ParaTextoXml(0), "10");
    EXPECT_EQ(xml("1.2345").ParaTextoXml(4), "1.2345");
    EXPECT_EQ(xml("-1234567.5").ParaTextoBr(2), "-1.234.567,50");
}

TEST(Currency, ArredondamentosEOperacoes) {
    // 0.335 x 9.99 = 3.34665
    const Currency p = xml("0.335").Multiplica(xml("9.99"), Arredondamento::Trunca, 2);
    EXPECT_EQ(p, xml("3.34"));
    EXPECT_EQ(xml("0.335").Multiplica(xml("9.99"), Arredondamento::MeioAcima, 2), xml("3.35"));
    // Without a digit count four decimals are kept: 3.34665 is cut to 3.3466.
    EXPECT_EQ(xml("0.335").Multiplica(xml("9.99"), Arredondamento::Trunca), xml("3.3466"));

    // MeioPar sends a tie to the even digit, 2.345 to 2.34 and 2.355 to 2.36; Piso goes down, so
    // -2.341 gives -2.35, while Trunca goes towards zero.
    struct Caso {
        const char* valor;
        Arredondamento modo;
        const char* esperado;
    } casos[] = {
        {"2.345", Arredondamento::MeioPar, "2.34"},
        {"2.355", Arredondamento::MeioPar, "2.36"},
        {"2.345", Arredondamento::MeioAcima, "2.35"},
        {"-2.345", Arredondamento::MeioAcima, "-2.35"},
        {"2.3499", Arredondamento::MeioAcima, "2.35"},
        {"2.3449", Arredondamento::MeioAcima, "2.34"},
        {"2.349", Arredondamento::Trunca, "2.34"},
        {"-2.349", Arredondamento::Trunca, "-2.34"},
        {"-2.341", Arredondamento::Piso, "-2.35"},
        {"2.341", Arredondamento::Teto, "2.35"},
        {"-2.345", Arredondamento::MeioPar, "-2.34"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(xml(c.valor).Arredonda(2, c.modo), xml(c.esperado)) << c.valor;

    EXPECT_EQ(xml("10").Divide(xml("3"), Arredondamento::MeioAcima, 2), xml("3.33"));
    EXPECT_EQ(xml("20").Divide(xml("3"), Arredondamento::MeioAcima), xml("6.6667"));
    EXPECT_EQ(xml("-20").Divide(xml("3"), Arredondamento::Trunca), xml("-6.6666"));
    // The exact quotient -0.125 is a tie, and 2 is the even neighbour.
    EXPECT_EQ(xml("1").Divide(xml("-8"), Arredondamento::MeioPar, 2), xml("-0.12"));
    EXPECT_THROW(xml("1").Divide(Currency(), Arredondamento::Trunca), std::domain_error);
    EXPECT_EQ(xml("1.5") + xml("2.25") - xml("0.75"), xml("3"));
    EXPECT_LT(xml("-1"), Currency());
    // The double sum is slightly above 0.3; rounding to four decimals removes the error.
    EXPECT_EQ(Currency::DeDouble(0.1 + 0.2), xml("0.3"));
    EXPECT_EQ(Currency::DeInteiro(5).MultiplicaInteiro(3), xml("15"));
}
