// State registration (inscrição estadual) check digits, one rule per state as
// each state's revenue office publishes it.
#include "UFisValidacao.h"

#include <QHash>

#include <functional>
#include <initializer_list>

namespace velk {

namespace {

// No bounds or digit check: callers must have checked the length, and the position must hold a
// digit.
int dig(const QString& n, qsizetype i) {
    return n[i].unicode() - u'0';
}

// Sum of the first digits of `n` times the weights, left to right.
int soma(const QString& n, std::initializer_list<int> pesos, qsizetype inicio = 0) {
    // The number of weights decides how many digits are read, starting at `inicio`.
    int s = 0;
    qsizetype i = inicio;
    for (int p : pesos)
        s += dig(n, i++) * p;
    return s;
}

// Weights from `maior` down to 2 over the first maior - 1 digits.
int somaDecrescente(const QString& n, int maior) {
    int s = 0;
    for (int i = 0; i < maior - 1; ++i)
        s += dig(n, i) * (maior - i);
    return s;
}

// Modulus 11 where a remainder of 0 or 1 gives 0.
int mod11(int s) {
    // A sum of 25 leaves 3 and gives 8; without the special case, remainders 0 and 1 would give 11
    // and 10, which are not digits.
    const int r = s % 11;
    return r < 2 ? 0 : 11 - r;
}

// 11 - remainder, where 10 and 11 give 0.
int mod11Dez(int s) {
    const int d = 11 - s % 11;
    return d >= 10 ? 0 : d;
}

// Compares against the characters 0 to 9 because dig subtracts the code of "0"; digits of other
// scripts would give wrong values.
bool somenteDigitos(const QString& n) {
    for (QChar c : n)
        if (c < u'0' || c > u'9')
            return false;
    return !n.isEmpty();
}

bool ultimo(const QString& n, int dv) {
    return dig(n, n.size() - 1) == dv;
}

// Nine digits, weights 9 to 2, the given digit rule.
bool noveDigitos(const QString& n, int (*regra)(int)) {
    // The length test comes first, so a short number is never indexed past its end.
    return n.size() == 9 && ultimo(n, regra(somaDecrescente(n, 9)));
}

bool AC_DF(const QString& n, const char* prefixo) {
    if (n.size() != 13 || !n.startsWith(QLatin1String(prefixo)))
        return false;
    const int d1 = mod11Dez(soma(n, {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    // The second sum takes in the twelfth digit as typed, which is the first check digit; if that
    // one is wrong the number fails anyway.
    const int d2 = mod11Dez(soma(n, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    return dig(n, 11) == d1 && dig(n, 12) == d2;
}

bool AL(const QString& n) {
    if (n.size() != 9 || !n.startsWith(u"24"))
        return false;
    // Multiplying by 10 before the modulus equals 11 minus the remainder: a sum of 25 gives 250 %
    // 11 = 8, the same as 11 - 3. Only the result 10 needs turning into 0.
    const int d = somaDecrescente(n, 9) * 10 % 11;
    return ultimo(n, d == 10 ? 0 : d);
}

bool AP(const QString& n) {
    if (n.size() != 9 || !n.startsWith(u"03"))
        return false;
    // The range of the body picks a constant added to the sum (p) and the digit used when the
    // result is 11 (d). Body 03012345 lies in the first range: its sum 74 plus 5 is 79, which
    // leaves 2, so the digit is 9.
    const int corpo = n.left(8).toInt();
    int p = 0, d = 0;
    if (corpo >= 3000001 && corpo <= 3017000) {
        p = 5;
    } else if (corpo >= 3017001 && corpo <= 3019022) {
        p = 9;
        d = 1;
    }
    int dv = 11 - (p + somaDecrescente(n, 9)) % 11;
    if (dv == 10)
        dv = 0;
    else if (dv == 11)
        dv = d;
    return ultimo(n, dv);
}

bool AM(const QString& n) {
    if (n.size() != 9)
        return false;
    const int s = somaDecrescente(n, 9);
    // The separate case matters for a body of zeros: the sum 0 gives 11, which no digit equals, so
    // the number is refused, while mod11 would give 0 and accept it.
    return ultimo(n, s < 11 ? 11 - s : mod11(s));
}

bool BA(const QString& n) {
    if (n.size() != 8 && n.size() != 9)
        return false;
    // The digit after the first (nine digits) or the first (eight) picks the modulus.
    const int seletor = dig(n, n.size() == 9 ? 1 : 0);
    const bool modulo11 = seletor == 6 || seletor == 7 || seletor == 9;
    auto regra = [modulo11](int s) {
        if (modulo11)
            return mod11(s);
        const int r = s % 10;
        return r == 0 ? 0 : 10 - r;
    };
    // Weights run from corpo + 1 down to 2 for the second digit, then from corpo + 2 down to 3 for
    // the first, with d2 weighted 2. For 12345663 the modulus is 10: the first sum is 77, so d2 is
    // 3; the next is 98 + 6 = 104, so d1 is 6.
    const qsizetype corpo = n.size() - 2; // digits before the two check digits
    // The second check digit comes first, then the first one over the body and it.
    int s = 0;
    for (qsizetype i = 0; i < corpo; ++i)
        s += dig(n, i) * int(corpo + 1 - i);
    const int d2 = regra(s);
    s = 0;
    for (qsizetype i = 0; i < corpo; ++i)
        s += dig(n, i) * int(corpo + 2 - i);
    s += d2 * 2;
    const int d1 = regra(s);
    return dig(n, corpo) == d1 && dig(n, corpo + 1) == d2;
}

bool GO(const QString& n) {
    if (n.size() != 9)
        return false;
    const int prefixo = n.left(2).toInt();
    if (prefixo != 10 && prefixo != 11 && prefixo != 15 && (prefixo < 20 || prefixo > 29))
        return false;
    const int corpo = n.left(8).toInt();
    if (corpo == 11094402) // the office accepts both digits for this one
        return ultimo(n, 0) || ultimo(n, 1);
    // Remainder 1 would give 10, so the digit becomes 1 for bodies in the range below and 0
    // outside it. Body 10987654 sums to 202, leaves 4 and gives 7.
    const int r = somaDecrescente(n, 9) % 11;
    int dv = 11 - r;
    if (r == 0)
        dv = 0;
    else if (r == 1)
        dv = corpo >= 10103105 && corpo <= 10119997 ? 1 : 0;
    return ultimo(n, dv);
}

bool MA(const QString& n) {
    return n.startsWith(u"12") && noveDigitos(n, mod11);
}

bool MT(QString n) {
    if (n.size() < 9 || n.size() > 11)
        return false;
    // Shorter numbers are filled with zeros on the left, which add nothing to the sum but line the
    // digits up with the ten weights.
    n = n.rightJustified(11, u'0');
    return ultimo(n, mod11(soma(n, {3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
}

bool MS(const QString& n) {
    if (n.size() != 9 || !(n.startsWith(u"28") || n.startsWith(u"50")))
        return false;
    const int r = somaDecrescente(n, 9) % 11;
    const int d = r == 0 ? 0 : 11 - r;
    return ultimo(n, d > 9 ? 0 : d);
}

bool MG(const QString& n) {
    if (n.size() != 13)
        return false;
    // First digit: a "0" goes after the municipality code, then weights 1 and
    // 2 alternate and the digits of each product are added.
    const QString base = n.left(3) + u'0' + n.mid(3, 8);
    int s = 0;
    for (qsizetype i = 0; i < base.size(); ++i) {
        const int p = dig(base, i) * (i % 2 == 0 ? 1 : 2);
        // A 9 under weight 2 gives 18 and adds 1 + 8 = 9.
        s += p / 10 + p % 10;
    }
    // The outer modulus turns 10 into 0 when the sum is a multiple of 10; a sum of 32 gives 8.
    const int d1 = (10 - s % 10) % 10;
    const int d2 = mod11(soma(n, {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    return dig(n, 11) == d1 && dig(n, 12) == d2;
}

bool PA(const QString& n) {
    return n.startsWith(u"15") && noveDigitos(n, mod11);
}

bool PR(const QString& n) {
    if (n.size() != 10)
        return false;
    // The first digit covers eight digits and the second covers nine, the first check digit
    // included. Body 12345678 sums to 138 and gives 5; the second sum, 166, leaves 1 and gives 0.
    const int d1 = mod11(soma(n, {3, 2, 7, 6, 5, 4, 3, 2}));
    const int d2 = mod11(soma(n, {4, 3, 2, 7, 6, 5, 4, 3, 2}));
    return dig(n, 8) == d1 && dig(n, 9) == d2;
}

bool PE(const QString& n) {
    if (n.size() == 9) {
        // Starting at weight 8 reads seven digits; starting at 9 reads eight, so the second sum
        // includes the first check digit.
        const int d1 = mod11(somaDecrescente(n, 8));
        const int d2 = mod11(somaDecrescente(n, 9));
        return dig(n, 7) == d1 && dig(n, 8) == d2;
    }
    if (n.size() == 14) { // the former registration of fourteen digits
        int d = 11 - soma(n, {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
        // The result lies between 1 and 11; here 10 becomes 0 and 11 becomes 1, unlike in mod11,
        // where both give 0.
        if (d > 9)
            d -= 10;
        return ultimo(n, d);
    }
    return false;
}

bool RN(const QString& n) {
    if (!n.startsWith(u"20") || (n.size() != 9 && n.size() != 10))
        return false;
    // The length doubles as the highest weight: 9 to 2 over eight digits, or 10 to 2 over nine.
    const int d = somaDecrescente(n, int(n.size())) * 10 % 11;
    return ultimo(n, d == 10 ? 0 : d);
}

bool RS(const QString& n) {
    return n.size() == 10 && ultimo(n, mod11Dez(soma(n, {2, 9, 8, 7, 6, 5, 4, 3, 2})));
}

bool RO(const QString& n) {
    // Results 10 and 11 become 0 and 1, so mod11 cannot stand in for this rule.
    auto regra = [](int s) {
        const int d = 11 - s % 11;
        return d >= 10 ? d - 10 : d;
    };
    if (n.size() == 14)
        return ultimo(n, regra(soma(n, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})));
    if (n.size() == 9) // the former registration: municipality and five digits
        return ultimo(n, regra(soma(n, {6, 5, 4, 3, 2}, 3)));
    return false;
}

bool RR(const QString& n) {
    // The remainder itself is the check digit, so it runs from 0 to 8 and a final 9 is never
    // valid.
    return n.size() == 9 && n.startsWith(u"24") && ultimo(n, soma(n, {1, 2, 3, 4, 5, 6, 7, 8}) % 9);
}

bool SP(const QString& n) {
    // The remainder is used directly and 10 becomes 0: a sum of 164 leaves 10, so the digit is 0.
    auto regra = [](int s) { return s % 11 % 10; };
    if (n.size() == 13 && n.startsWith(u'P')) { // rural producer: P and twelve digits
        // The P is removed before any arithmetic. The check digit is the ninth of the remaining
        // twelve; the last three only have to be digits.
        const QString d = n.mid(1);
        return somenteDigitos(d) && dig(d, 8) == regra(soma(d, {1, 3, 4, 5, 6, 7, 8, 10}));
    }
    if (n.size() != 12 || !somenteDigitos(n))
        return false;
    // One check digit sits in the middle, at the ninth place, and the other at the end; the final
    // sum covers the eleven digits before it, the ninth included.
    return dig(n, 8) == regra(soma(n, {1, 3, 4, 5, 6, 7, 8, 10})) &&
           dig(n, 11) == regra(soma(n, {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
}

bool TO(const QString& n) {
    if (n.size() == 11) {
        const QString tipo = n.mid(2, 2);
        if (tipo != u"01" && tipo != u"02" && tipo != u"03" && tipo != u"99")
            return false;
        // The two type digits take no part in the sum: once they are cut out, the usual rule for
        // nine digits applies.
        return noveDigitos(n.left(2) + n.mid(4), mod11);
    }
    return noveDigitos(n, mod11);
}

using Regra = std::function<bool(const QString&)>;

const QHash<QString, Regra>& regras() {
    // Built once, on the first call. Keys are upper-case abbreviations, as ValidarIE looks them
    // up. A rule receives non-empty text made of digits, except that SP may also get text starting
    // with P, and it must check the length itself before indexing.
    static const QHash<QString, Regra> r = {
        {"AC", [](const QString& n) { return AC_DF(n, "01"); }},
        {"AL", AL},
        {"AP", AP},
        {"AM", AM},
        {"BA", BA},
        {"CE", [](const QString& n) { return noveDigitos(n, mod11Dez); }},
        {"DF", [](const QString& n) { return AC_DF(n, "07"); }},
        {"ES", [](const QString& n) { return noveDigitos(n, mod11); }},
        {"GO", GO},
        {"MA", MA},
        {"MT", MT},
        {"MS", MS},
        {"MG", MG},
        {"PA", PA},
        {"PB", [](const QString& n) { return noveDigitos(n, mod11Dez); }},
        {"PR", PR},
        {"PE", PE},
        {"PI", [](const QString& n) { return noveDigitos(n, mod11Dez); }},
        {"RJ",
         [](const QString& n) {
             return n.size() == 8 && ultimo(n, mod11(soma(n, {2, 7, 6, 5, 4, 3, 2})));
         }},
        {"RN", RN},
        {"RS", RS},
        {"RO", RO},
        {"RR", RR},
        {"SC", [](const QString& n) { return noveDigitos(n, mod11); }},
        {"SP", SP},
        {"SE", [](const QString& n) { return noveDigitos(n, mod11Dez); }},
        {"TO", TO},
    };
    return r;
}

} // namespace

// Punctuation is dropped and letters are put in upper case before anything is judged, so
// "12.345-6" is checked as "123456". The exemption word is accepted before the state is looked up,
// hence with any state text; otherwise an unknown state is refused.
bool ValidarIE(const QString& IE, const QString& UF) {
    QString n;
    for (QChar c : IE)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            n += c.toUpper();
    if (n.isEmpty())
        return false;
    if (n == u"ISENTO")
        return true;
    const auto regra = regras().constFind(UF.trimmed().toUpper());
    if (regra == regras().constEnd())
        return false;
    // Only São Paulo's rural registration carries a letter.
    if (!somenteDigitos(n) && !(regra.key() == u"SP" && n.startsWith(u'P')))
        return false;
    return (*regra)(n);
}

} // namespace velk
