#include "URateioDesconto.h"

#include <cstdlib>

using velk::Arredondamento;
using velk::Currency;

namespace {

using i128 = __int128;
constexpr int64_t E4 = Currency::Escala; // 10^4: scale of the money type
// 0.0009 at scale 10^4.
constexpr int64_t Acrescimo = 9;

Currency DeEscala4(i128 v) {
    return Currency::DeEscalado(static_cast<int64_t>(v));
}

// Cents of a value at scale 10^4 given as num / den (den > 0), with `modo`.
Currency Centavos(i128 num, i128 den, Arredondamento modo) {
    return DeEscala4(velk::DivideArredondando(num, den * 100, modo) * 100);
}

// Cut-cents: first rounded to four decimals (as a money value takes a
// number), then the decimals beyond the second cut off.
Currency CortaCentavos(i128 num, i128 den) {
    const i128 quatro = velk::DivideArredondando(num, den, Arredondamento::MeioPar);
    return DeEscala4(quatro / 100 * 100);
}

Currency CortaCentavos(Currency x) {
    return CortaCentavos(x.Escalado(), 1);
}

// The sale discount's share of a net value: net x D / G at scale 10^4, as
// numerator and denominator; 0 / 1 when G is 0.
struct Fracao {
    i128 num;
    i128 den;
};
Fracao Parte(Currency liquido, Currency D, Currency G) {
    if (G.EhZero())
        return {0, 1};
    i128 num = static_cast<i128>(liquido.Escalado()) * D.Escalado();
    i128 den = G.Escalado();
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return {num, den};
}

} // namespace

Currency CentavosDoProduto(Currency a, Currency b, bool Truncar) {
    // a x b is exact at scale 10^8.
    const i128 produto = static_cast<i128>(a.Escalado()) * b.Escalado();
    if (Truncar) {
        // Trunc(x * 100 + 0.0009): x * 100 at scale 10^8 is produto * 100 / 10^8
        // cents; 0.0009 at that scale is 9 * 10^4.
        const i128 centavos = (produto * 100 + Acrescimo * E4) / (E4 * E4);
        return DeEscala4(centavos * 100);
    }
    return Centavos(produto, E4, Arredondamento::MeioAcima);
}

Currency TotalBrutoRateio(Currency TotalVen, Currency D, Currency TotalVendaTela) {
    if (TotalVen.EhZero())
        return TotalVendaTela;
    return TotalVen + (D < Currency() ? -D : D);
}

std::vector<TResultadoRateio> CalculaRateio(Currency D, Currency G,
                                            const std::vector<TItemRateio>& itens, bool Truncar,
                                            bool Reenvio) {
    if (D < Currency())
        D = -D;
    const Currency zero;
    std::vector<TResultadoRateio> resultado(itens.size());

    // First pass: the last item whose net value exceeds its estimated share
    // takes the remainder.
    int escolhido = -1;
    const bool primeiraPassagem =
        !itens.empty() &&
        (Reenvio || velk::DivideArredondando(D.Escalado(), static_cast<i128>(itens.size()),
                                             Arredondamento::MeioPar) != 0);
    if (primeiraPassagem) {
        for (size_t i = 0; i < itens.size(); ++i) {
            const TItemRateio& it = itens[i];
            const Currency liquido = CentavosDoProduto(it.Quantidade, it.Valor, true) - it.Desconto;
            const Fracao p = Parte(liquido, D, G);
            const Currency estimativa = Centavos(p.num, p.den, Arredondamento::MeioPar);
            if (liquido > estimativa)
                escolhido = static_cast<int>(i);
        }
    }

    // pct with four decimals, as stored.
    const Currency pct =
        G.EhZero() ? zero
                   : DeEscala4(velk::DivideArredondando(static_cast<i128>(D.Escalado()) * 100 * E4,
                                                        G.Escalado(), Arredondamento::MeioPar));
    Currency somaDescontos, somaVDesc;
    for (size_t i = 0; i < itens.size(); ++i) {
        const TItemRateio& it = itens[i];
        TResultadoRateio& r = resultado[i];
        r.Numero = static_cast<int>(i) + 1;
        r.vProd = CentavosDoProduto(it.Quantidade, it.Valor, Truncar);
        const Currency d = it.Desconto < zero ? zero : it.Desconto;
        Currency t;
        if (!D.EhZero() || !d.EhZero()) {
            // s = Cut-cents(net x pct / 100 + 0.0009), from the exact share.
            const Fracao p = Parte(r.vProd - d, D, G);
            Currency s = CortaCentavos(p.num + Acrescimo * p.den, p.den);
            if (s < zero)
                s = zero;
            if (CortaCentavos(d + s) > zero)
                r.vDesc = d + s;
            t = d + s;
        }
        somaDescontos += d;
        somaVDesc += r.vDesc;
        if (static_cast<int>(i) == escolhido) {
            r.Escolhido = true;
            const Currency resto =
                (D + somaDescontos - somaVDesc).Arredonda(2, Arredondamento::MeioPar);
            const Currency limite = Currency::DeInteiro(3);
            if (!resto.EhZero() && resto > -limite && resto < limite) {
                r.vDesc += resto;
                if (r.vDesc < zero)
                    r.vDesc = zero;
                t += resto;
                somaVDesc += resto;
            }
        }
        if (!D.EhZero()) {
            r.RATEIO_PERCDESC = pct;
            r.RATEIO_VALORDESC = t;
            r.VALOR_LIQUIDO = r.vProd - t;
        } else {
            r.VALOR_LIQUIDO = r.vProd - d;
        }
    }
    return resultado;
}
