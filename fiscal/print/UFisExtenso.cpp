/*
 * Spells a money amount out in Portuguese words, with reais and centavos. The amount is rounded to
 * whole cents and split into sign, reais and cents. The reais are cut into groups of three digits,
 * each worded by the same helper that words the cents, and the scale names go between them.
 */
#include "UFisExtenso.h"

#include <QStringList>

namespace {

const char* const Unidades[] = {"",       "um",        "dois",      "três",    "quatro",
                                "cinco",  "seis",      "sete",      "oito",    "nove",
                                "dez",    "onze",      "doze",      "treze",   "quatorze",
                                "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
// Entries 0 and 1 stay empty because remainders below 20 are looked up whole in Unidades.
const char* const Dezenas[] = {"",          "",         "vinte",   "trinta",  "quarenta",
                               "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
const char* const Centenas[] = {
    "",           "cento",      "duzentos",   "trezentos",  "quatrocentos",
    "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};

// 1..999
QString grupo(int n) {
    // Exactly 100 is "cem"; 101 takes the table's "cento" and gives "cento e um".
    if (n == 100)
        return QStringLiteral("cem");
    QStringList partes;
    if (n >= 100)
        partes << QString::fromUtf8(Centenas[n / 100]);
    const int resto = n % 100;
    if (resto >= 20) {
        partes << QString::fromUtf8(Dezenas[resto / 10]);
        if (resto % 10)
            partes << QString::fromUtf8(Unidades[resto % 10]);
    } else if (resto > 0) {
        partes << QString::fromUtf8(Unidades[resto]);
    }
    return partes.join(QStringLiteral(" e "));
}

// Expects n > 0, since zero gives an empty string. 2001234 becomes "dois milhões mil duzentos e
// trinta e quatro".
QString inteiro(qint64 n) {
    struct Escala {
        qint64 valor;
        const char* singular;
        const char* plural;
    } escalas[] = {{1000000000000LL, "trilhão", "trilhões"},
                   {1000000000LL, "bilhão", "bilhões"},
                   {1000000LL, "milhão", "milhões"},
                   {1000LL, "mil", "mil"}};
    QStringList partes;
    for (const Escala& e : escalas) {
        const int g = int(n / e.valor);
        n %= e.valor;
        if (g == 0)
            continue;
        // One thousand is plain "mil", while one million keeps its "um".
        if (e.valor == 1000 && g == 1)
            partes << QStringLiteral("mil");
        else
            partes << grupo(g) + u' ' + QString::fromUtf8(g == 1 ? e.singular : e.plural);
    }
    if (n > 0) {
        // "mil e cem", "mil e cinquenta", but "mil duzentos e trinta"
        const QString ultimo = grupo(int(n));
        // 1100 gives "mil e cem" and 1234 gives "mil duzentos e trinta e quatro", where the only
        // "e" are those grupo adds.
        if (!partes.isEmpty() && (n < 100 || n % 100 == 0))
            return partes.join(u' ') + QStringLiteral(" e ") + ultimo;
        partes << ultimo;
    }
    return partes.join(u' ');
}

} // namespace

QString ValorPorExtenso(velk::Currency valor) {
    // Rounding comes first because the division truncates. 12.34 is held as 123400, which leaves
    // 1234 cents.
    const qint64 centavosTotal =
        valor.Arredonda(2, velk::Arredondamento::MeioAcima).Escalado() / 100;
    const qint64 absoluto = centavosTotal < 0 ? -centavosTotal : centavosTotal;
    const qint64 reais = absoluto / 100;
    const int centavos = int(absoluto % 100);
    QString texto;
    if (reais > 0) {
        texto = inteiro(reais);
        // Round millions need "de": 2000000 reads "dois milhões de reais", but 1500000 ends in
        // "mil reais".
        if (reais % 1000000 == 0)
            texto += QStringLiteral(" de");
        texto += reais == 1 ? QStringLiteral(" real") : QStringLiteral(" reais");
    }
    if (centavos > 0) {
        if (!texto.isEmpty())
            texto += QStringLiteral(" e ");
        texto += grupo(centavos) +
                 (centavos == 1 ? QStringLiteral(" centavo") : QStringLiteral(" centavos"));
    }
    // Reached with no text only when the amount rounds to zero cents, so "menos" is never put
    // before it.
    if (texto.isEmpty())
        texto = QStringLiteral("zero reais");
    if (centavosTotal < 0)
        texto = QStringLiteral("menos ") + texto;
    return texto;
}
