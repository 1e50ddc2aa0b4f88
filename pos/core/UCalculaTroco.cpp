#include "UCalculaTroco.h"

#include "UTroco.h"

const int TCalculaTroco::Notas[7] = {100, 50, 20, 10, 5, 2, 1};
const int TCalculaTroco::Moedas[5] = {50, 25, 10, 5, 1};

QString TextoDecimalSimples(velk::Currency valor) {
    QString t = valor.ParaTextoXml(4);
    while (t.endsWith(u'0'))
        t.chop(1);
    if (t.endsWith(u'.'))
        t.chop(1);
    return t.replace(u'.', u',');
}

void TCalculaTroco::CalcularTroco(velk::Currency Troco) {
    DBtroco.clear();
    QString texto =
        QStringLiteral("Troco = R$ ") + TextoDecimalSimples(Troco) + QStringLiteral("\r\n\r\n");
    const velk::Currency reais = Troco.Arredonda(0, velk::Arredondamento::Trunca);
    int64_t n = reais.Escalado() / velk::Currency::Escala;
    for (int v : Notas) {
        if (n <= 0)
            break;
        const int64_t q = n / v;
        if (q > 0) {
            texto += QStringLiteral("%1 nota(s) de R$ %2\r\n").arg(q).arg(v);
            DBtroco.push_back({QStringLiteral("N"), static_cast<int>(q), v});
        }
        n %= v;
    }
    texto += QStringLiteral("\r\n");
    // The cents, rounded to the nearest with halves to even.
    int64_t c = (Troco - reais)
                    .MultiplicaInteiro(100)
                    .Arredonda(0, velk::Arredondamento::MeioPar)
                    .Escalado() /
                velk::Currency::Escala;
    for (int v : Moedas) {
        if (c <= 0)
            break;
        const int64_t q = c / v;
        if (q > 0) {
            texto += QStringLiteral("%1 moeda(s) de %2 centavo(s)\r\n").arg(q).arg(v);
            DBtroco.push_back({QStringLiteral("M"), static_cast<int>(q), v});
        }
        c %= v;
    }
    TrocoSTR = texto;
    if (MostraTela) {
        TfrmTroco janela;
        janela.Troco = Troco;
        janela.ShowModal();
    }
}
