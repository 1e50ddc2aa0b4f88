/*
 * Turns the fuel code of a vehicle into a readable label through a fixed table, leaving the object
 * unchanged.
 */
#include "UFisNFeItens.h"

#include <array>

namespace velk {

QString TveicProd::CombDescricao() const {
    // An entry's position is its code minus 1, so the order must stay: "2" and "02" both reach
    // index 1. Text that fails to parse becomes 0 and misses the range test below.
    static const std::array<const char*, 18> descricoes{
        "01 - ALCOOL",
        "02 - GASOLINA",
        "03 - DIESEL",
        "04 - GASOGENIO",
        "05 - GAS METANO",
        "06 - ELETRICO/FONTE INTERNA",
        "07 - ELETRICO/FONTE EXTERNA",
        "08 - GASOL/GAS NATURAL COMBUSTIVEL",
        "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
        "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
        "11 - VIDE/CAMPO/OBSERVACAO",
        "12 - ALCOOL/GAS NATURAL VEICULAR",
        "13 - GASOLINA/GAS NATURAL VEICULAR",
        "14 - DIESEL/GAS NATURAL VEICULAR",
        "15 - GAS NATURAL VEICULAR",
        "16 - ALCOOL/GASOLINA",
        "17 - GASOLINA/ALCOOL/GAS NATURAL",
        "18 - GASOLINA/ELETRICO",
    };
    bool ok = false;
    int codigo = tpComb.toInt(&ok, 10);
    if (!ok)
        codigo = 0;
    if (codigo >= 1 && codigo <= static_cast<int>(descricoes.size()))
        return QString::fromLatin1(descricoes[codigo - 1]);
    return tpComb;
}

} // namespace velk
