#include "CaminhadaQueda.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using velk::teste::FaixaDaParte;
using velk::teste::FaixaPontos;
using velk::teste::NomeDaParte;

// However many points a walk has and however many parts walk it, each point is
// walked by exactly one part, the parts in order and no part more than one
// point longer than another.
TEST(CaminhadaQueda, PartesCobremCadaPontoUmaVez) {
    for (const std::int64_t pontos : {0, 1, 5, 7, 24, 46, 101}) {
        for (const int partes : {1, 3, 8, 10}) {
            SCOPED_TRACE(std::to_string(pontos) + " pontos, " + std::to_string(partes) + " partes");
            std::vector<int> vezes(pontos + 1, 0);
            std::int64_t proximo = 1, menor = pontos, maior = 0;
            for (int parte = 0; parte < partes; ++parte) {
                const FaixaPontos f = FaixaDaParte(pontos, parte, partes);
                EXPECT_EQ(f.de, proximo) << "parte " << parte;
                for (std::int64_t n = f.de; n <= f.ate; ++n)
                    ++vezes.at(n);
                proximo = f.ate + 1;
                menor = std::min(menor, f.ate - f.de + 1);
                maior = std::max(maior, f.ate - f.de + 1);
            }
            EXPECT_EQ(proximo, pontos + 1);
            for (std::int64_t n = 1; n <= pontos; ++n)
                EXPECT_EQ(vezes[n], 1) << "ponto " << n;
            EXPECT_LE(maior - menor, 1);
        }
    }
}

TEST(CaminhadaQueda, NomeDaParte) {
    EXPECT_EQ(NomeDaParte(0, 8), "1de8");
    EXPECT_EQ(NomeDaParte(9, 10), "10de10");
}
