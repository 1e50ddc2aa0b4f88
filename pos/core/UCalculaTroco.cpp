/*
 * Splits an amount of change into notes and coins, taking as many as fit of the largest piece
 * first. CalcularTroco separates whole reais from cents, and one lambda breaks up both parts,
 * adding to the text and to DBtroco as it goes. The rows and TrocoSTR are complete before the
 * optional window opens.
 */
#include "UCalculaTroco.h"

#include "UTroco.h"

// Both lists must stay in descending order and end in 1, so that no remainder is left over.
const int TCalculaTroco::Notas[7] = {100, 50, 20, 10, 5, 2, 1};
const int TCalculaTroco::Moedas[5] = {50, 25, 10, 5, 1};

QString TextoDecimalSimples(velk::Currency valor) {
    QString t = valor.ParaTextoXml(4);
    // The zeros stop at the decimal point, which is dropped next: "100.0000" ends as "100", not
    // "1".
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u'.'))
        t.chop(1);
    return t.replace(u'.', u',');
}

// For 187,45 the notes are one each of 100, 50, 20, 10, 5 and 2; the 45 cents give one coin of 25
// and two of 10.
void TCalculaTroco::CalcularTroco(velk::Currency Troco) {
    DBtroco.clear();
    QString texto =
        QStringLiteral("Troco = R$ ") + TextoDecimalSimples(Troco) + QStringLiteral("\r\n\r\n");
    // Largest pieces first; `linha` names `q` pieces of value `v`.
    auto reparte = [&](int64_t resto, const auto& valores, const QString& tipo, auto linha) {
        for (int v : valores) {
            if (resto <= 0)
                break;
            const int64_t q = resto / v;
            if (q > 0) {
                texto += linha(q, v);
                DBtroco.push_back({tipo, static_cast<int>(q), v});
            }
            resto %= v;
        }
    };
    const velk::Currency reais = Troco.Arredonda(0, velk::Arredondamento::Trunca);
    reparte(
        reais.Escalado() / velk::Currency::Escala, Notas, QStringLiteral("N"),
        [](int64_t q, int v) { return QStringLiteral("%1 nota(s) de R$ %2\r\n").arg(q).arg(v); });
    texto += QStringLiteral("\r\n");
    // The cents, rounded to the nearest with halves to even.
    const int64_t centavos = (Troco - reais)
                                 .MultiplicaInteiro(100)
                                 .Arredonda(0, velk::Arredondamento::MeioPar)
                                 .Escalado() /
                             velk::Currency::Escala;
    reparte(centavos, Moedas, QStringLiteral("M"), [](int64_t q, int v) {
        return QStringLiteral("%1 moeda(s) de %2 centavo(s)\r\n").arg(q).arg(v);
    });
    TrocoSTR = texto;
    if (MostraTela) {
        TfrmTroco janela;
        janela.Troco = Troco;
        janela.ShowModal();
    }
}
