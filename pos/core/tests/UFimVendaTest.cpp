// The one reader of a consultation's status code, the same for every road.
#include "UFimVenda.h"

#include <gtest/gtest.h>

// Neighbouring codes pin exact matching rather than ranges: 150 is authorised but 151 cancelled,
// and 217 is unknown but 218 undefined. A code outside the known ones, 0 included, must give
// Indefinida and never a final state.
TEST(FimVenda, SituacaoDaConsulta) {
    const struct {
        int cStat;
        TSituacaoNFCe situacao;
    } casos[] = {
        {100, TSituacaoNFCe::Autorizada},   {150, TSituacaoNFCe::Autorizada},
        {101, TSituacaoNFCe::Cancelada},    {135, TSituacaoNFCe::Cancelada},
        {151, TSituacaoNFCe::Cancelada},    {155, TSituacaoNFCe::Cancelada},
        {217, TSituacaoNFCe::Desconhecida}, {562, TSituacaoNFCe::OutraChave},
        {0, TSituacaoNFCe::Indefinida},     {110, TSituacaoNFCe::Indefinida},
        {218, TSituacaoNFCe::Indefinida},   {526, TSituacaoNFCe::Indefinida},
        {102, TSituacaoNFCe::Indefinida},   {656, TSituacaoNFCe::Indefinida},
    };
    // The code is printed on failure, since the loop gives no other clue to the failing row.
    for (const auto& c : casos)
        EXPECT_EQ(SituacaoDaConsulta(c.cStat), c.situacao) << c.cStat;
}
