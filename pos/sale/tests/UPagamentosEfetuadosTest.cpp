// The payment book: fields in order, IDs, the two orderings.
#include "UPagamentosEfetuados.h"

#include <gtest/gtest.h>

namespace {

// Checks that the payment book numbers appended rows from 1 and lists them in either of two
// orders. The test reads the IDs back in both orders, looks rows up by index text, then starts the
// book again with overlong fields.
velk::Currency M(const char* texto) {
    return *velk::Currency::DeTextoXml(QString::fromLatin1(texto));
}

TEST(PagamentosEfetuados, OrdensPorDescricaoDecrescenteEPorIndice) {
    TPagamentosEfetuados livro;
    livro.Inicia();
    EXPECT_TRUE(livro.IsEmpty());
    EXPECT_EQ(livro.Append({0, 0, 0, M("1"), "03", "CARTAO", "N", 3}), 1);
    EXPECT_EQ(livro.Append({0, 0, 0, M("2"), "01", "DINHEIRO", "N", 1}), 2);
    EXPECT_EQ(livro.Append({0, 0, 0, M("3"), "02", "PIX", "S", 2}), 3);
    EXPECT_EQ(livro.IndiceAtivo(), TPagamentosEfetuados::TIndice::PagamentosEfetuadosIndex44);
    const auto ids = [&livro] {
        std::vector<int> r;
        for (const auto& l : livro.Linhas())
            r.push_back(l.ID);
        return r;
    };
    // DESCRICAO runs downwards here: PIX, DINHEIRO, CARTAO, appended as 3, 2 and 1.
    EXPECT_EQ(ids(), (std::vector<int>{3, 2, 1}));
    livro.DefineIndice(TPagamentosEfetuados::TIndice::PagamentosEfetuadosIndex3);
    // Now INDICE runs upwards: "01" is row 2, "02" row 3, "03" row 1.
    EXPECT_EQ(ids(), (std::vector<int>{2, 3, 1}));
    ASSERT_NE(livro.Localiza("02"), nullptr);
    EXPECT_EQ(livro.Localiza("02")->DESCRICAO, QStringLiteral("PIX"));
    EXPECT_EQ(livro.Localiza("2"), nullptr);
    livro.Inicia();
    EXPECT_EQ(livro.Count(), 0);
    // Inicia restarted the IDs at 1; 120 characters are cut to 100 and "NN" to "N".
    EXPECT_EQ(livro.Append({0, 0, 0, M("1"), QString(120, u'I'), QString(120, u'D'), "NN", 1}), 1);
    EXPECT_EQ(livro.Linhas()[0].INDICE.size(), 100);
    EXPECT_EQ(livro.Linhas()[0].DESCRICAO.size(), 100);
    EXPECT_EQ(livro.Linhas()[0].SAIUECF, QStringLiteral("N"));
}

} // namespace
