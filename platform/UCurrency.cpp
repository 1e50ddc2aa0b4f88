/*
 * Parses, rounds, multiplies, divides and prints money held as a count of ten-thousandths. Both
 * text readers share one parser and both writers share one formatter, differing only in their
 * separators. Rounding to fewer places goes through DivideArredondando, in 128 bits so that scaled
 * products and numerators fit before the result is narrowed to 64 bits. The writers round first,
 * so the formatter only has to split digits.
 */
#include "UCurrency.h"

#include <cmath>
#include <stdexcept>

namespace velk {

namespace {

constexpr int64_t potencia10(int n) {
    int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Must run before a scale is computed: potencia10 returns 1 for a negative exponent, which would
// give a wrong scale without any error.
void confereCasas(int casas) {
    if (casas < 0 || casas > Currency::Casas)
        throw std::invalid_argument("casas decimais fora de 0 a 4");
}

// Reads sign, digits and one decimal separator; `milhar` is skipped where it
// stands between digits.
std::optional<Currency> leTexto(QStringView texto, QChar decimal, std::optional<QChar> milhar,
                                Arredondamento modo) {
    texto = texto.trimmed();
    if (texto.isEmpty())
        return std::nullopt;
    bool negativo = false;
    qsizetype i = 0;
    if (texto[0] == u'-' || texto[0] == u'+') {
        negativo = texto[0] == u'-';
        ++i;
    }
    __int128 inteiro = 0;
    __int128 fracao = 0;
    int casasFracao = 0;
    bool temDigito = false;
    bool naFracao = false;
    for (; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c >= u'0' && c <= u'9') {
            temDigito = true;
            const int d = c.unicode() - u'0';
            if (naFracao) {
                // Digits past the 18th are dropped, which bounds the fraction and its scale so
                // that the 128-bit total below cannot overflow.
                if (casasFracao < 18) {
                    fracao = fracao * 10 + d;
                    ++casasFracao;
                }
            } else {
                inteiro = inteiro * 10 + d;
                // Checked after each digit, so a long run of digits is refused before it can
                // overflow the accumulator.
                if (inteiro > static_cast<__int128>(INT64_MAX / Currency::Escala))
                    return std::nullopt;
            }
        } else if (c == decimal && !naFracao) {
            naFracao = true;
        } else if (milhar && c == *milhar && !naFracao && temDigito && i + 1 < texto.size() &&
                   texto[i + 1].isDigit()) {
            // A thousands mark needs a digit on both sides: in the Brazilian form "1.234" passes,
            // while ".5" and "1." are refused.
            continue;
        } else {
            return std::nullopt;
        }
    }
    if (!temDigito)
        return std::nullopt;
    __int128 escalaFracao = 1;
    for (int k = 0; k < casasFracao; ++k)
        escalaFracao *= 10;
    // For "1.23456" this is 123456 with five places; dividing by 100000 / 10000 = 10 gives 12346
    // when halves round up, that is 1.2346.
    __int128 total = inteiro * escalaFracao + fracao; // value * 10^casasFracao
    if (negativo)
        total = -total;
    __int128 escalado;
    if (casasFracao <= Currency::Casas)
        escalado = total * potencia10(Currency::Casas - casasFracao);
    else
        escalado = DivideArredondando(total, escalaFracao / Currency::Escala, modo);
    // Still needed after the check on the integer part: 922337203685477.5808 passes that one but
    // is one unit above INT64_MAX.
    if (escalado > INT64_MAX || escalado < INT64_MIN)
        return std::nullopt;
    return Currency::DeEscalado(static_cast<int64_t>(escalado));
}

QString formata(int64_t escalado, int casas, QChar decimal, std::optional<QChar> milhar) {
    const bool negativo = escalado < 0;
    // Negating as unsigned also gives the right magnitude for INT64_MIN, which has no positive
    // int64_t counterpart.
    const uint64_t abs = negativo ? 0 - static_cast<uint64_t>(escalado) : escalado;
    const uint64_t div = static_cast<uint64_t>(potencia10(Currency::Casas - casas));
    const uint64_t v = abs / div; // already rounded to `casas`
    const uint64_t p = static_cast<uint64_t>(potencia10(casas));
    QString inteiro = QString::number(v / p);
    if (milhar) {
        for (qsizetype pos = inteiro.size() - 3; pos > 0; pos -= 3)
            inteiro.insert(pos, *milhar);
    }
    QString r = negativo && v != 0 ? QStringLiteral("-") + inteiro : inteiro;
    if (casas > 0)
        r += decimal + QString::number(v % p).rightJustified(casas, u'0');
    return r;
}

} // namespace

// Works from the truncated quotient and moves it by at most one. The direction comes from the sign
// of n, because q may be zero: -1/2 rounded down must give -1. For -25/10, Trunca, MeioPar and
// Teto give -2, while MeioAcima and Piso give -3. The comparisons with r2 rely on d being
// positive.
__int128 DivideArredondando(__int128 n, __int128 d, Arredondamento modo) {
    __int128 q = n / d; // truncates towards zero
    const __int128 r = n % d;
    if (r == 0)
        return q;
    const bool negativo = n < 0;
    const __int128 r2 = (r < 0 ? -r : r) * 2;
    switch (modo) {
    case Arredondamento::Trunca:
        break;
    case Arredondamento::MeioAcima:
        if (r2 >= d)
            q += negativo ? -1 : 1;
        break;
    case Arredondamento::MeioPar:
        if (r2 > d || (r2 == d && (q % 2 != 0)))
            q += negativo ? -1 : 1;
        break;
    case Arredondamento::Piso:
        if (negativo)
            q -= 1;
        break;
    case Arredondamento::Teto:
        if (!negativo)
            q += 1;
        break;
    }
    return q;
}

std::optional<Currency> Currency::DeTextoXml(QStringView texto, Arredondamento modo) {
    return leTexto(texto, u'.', std::nullopt, modo);
}

std::optional<Currency> Currency::DeTextoBr(QStringView texto, Arredondamento modo) {
    return leTexto(texto, u',', QChar(u'.'), modo);
}

Currency Currency::DeDouble(double valor) {
    // Converting a NaN or a value past the 64-bit range is undefined: refuse it.
    const double escalado = std::nearbyint(valor * Escala);
    // The bound sits a little below 2^63 because INT64_MAX itself is not exact as a double and
    // would round up to a value that does not fit.
    if (!std::isfinite(escalado) || std::fabs(escalado) >= 9.2e18)
        throw std::range_error("valor fora do intervalo da moeda");
    return Currency(static_cast<int64_t>(escalado));
}

Currency Currency::Arredonda(int casas, Arredondamento modo) const {
    confereCasas(casas);
    const int64_t passo = potencia10(Casas - casas);
    return Currency(static_cast<int64_t>(DivideArredondando(m_valor, passo, modo) * passo));
}

QString Currency::ParaTextoXml(int casas, Arredondamento modo) const {
    return formata(Arredonda(casas, modo).m_valor, casas, u'.', std::nullopt);
}

QString Currency::ParaTextoBr(int casas, bool milhar, Arredondamento modo) const {
    return formata(Arredonda(casas, modo).m_valor, casas, u',',
                   milhar ? std::optional<QChar>(u'.') : std::nullopt);
}

Currency Currency::Multiplica(Currency outro, Arredondamento modo, int casas) const {
    confereCasas(casas);
    // The exact product has eight decimals; keep `casas` of them.
    const __int128 produto = static_cast<__int128>(m_valor) * outro.m_valor;
    // Rounds once, straight from the exact product: 1.5 x 2.25 to two places is 337500000 /
    // 1000000 = 337.5, so 338 with MeioAcima, then scaled back to 33800 (3.38).
    const __int128 q = DivideArredondando(produto, potencia10(2 * Casas - casas), modo);
    return Currency(static_cast<int64_t>(q * potencia10(Casas - casas)));
}

Currency Currency::Divide(Currency outro, Arredondamento modo, int casas) const {
    confereCasas(casas);
    if (outro.m_valor == 0)
        throw std::domain_error("divisão por zero");
    // The two scales cancel, so only the wanted places are added: 10 / 3 to two places is 10000000
    // / 30000 = 333, stored as 33300.
    __int128 n = static_cast<__int128>(m_valor) * potencia10(casas);
    __int128 d = outro.m_valor;
    // DivideArredondando needs a positive divisor, so the sign moves to the numerator.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const __int128 q = DivideArredondando(n, d, modo);
    return Currency(static_cast<int64_t>(q * potencia10(Casas - casas)));
}

} // namespace velk
