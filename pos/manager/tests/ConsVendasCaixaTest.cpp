// "Total de Vendas do Caixa": totals per payment form of the authorised sales.
#include "DadosCaixa.h"
#include "MundoVenda.h"
#include "RoteiroCaixa.h"
#include "UConsVendasCaixa.h"
#include "UDM.h"
#include "UJanelasCaixa.h"
#include "UVendaAtual.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace teste;

namespace {

// Authorised at 09:00 on terminal 1: cash 100, card 50, change 10 and voucher
// change 5, a credit sale of 54,39; a sale never authorised, a cancelled one
// and one of terminal 2.
QString Base() {
    // Sale 9001 is worth 135 because both changes come off what was paid: 100 + 50 - 10 - 5. The
    // sales that must be left out carry payments of 1000, so one let in by mistake shows up at
    // once in the totals.
    const QString dia = QStringLiteral("2025-03-14 09:00:00");
    return VendaCaixa(9001, 2, 1, 1, dia, QStringLiteral("135"), 0, dia) +
           Pagamento(9001, 1, QStringLiteral("100")) + Pagamento(9001, 4, QStringLiteral("50")) +
           Pagamento(9001, 2, QStringLiteral("10")) + Pagamento(9001, 7, QStringLiteral("5")) +
           VendaCaixa(9007, 2, 1, 1, dia, QStringLiteral("54.39"), 0, dia) +
           Pagamento(9007, 5, QStringLiteral("54.39")) + VendaCaixa(9002, 3, 1, 1, dia) +
           Pagamento(9002, 1, QStringLiteral("1000")) +
           VendaCaixa(9003, 2, 1, 1, dia, QStringLiteral("1000"), 1, dia) +
           Pagamento(9003, 1, QStringLiteral("1000")) +
           VendaCaixa(9004, 2, 2, 1, dia, QStringLiteral("1000"), 0, dia) +
           Pagamento(9004, 1, QStringLiteral("1000"));
}

// Two sales of another user authorised at 10:30:00 and 10:30:01.
QString MeiaHora() {
    // Both sales are dated 10:29:00 and differ only in their authorisation time, so a filter
    // ending at 10:30 separates them only if it looks at the authorisation and includes its upper
    // limit: 7 is in, 3 is out.
    const QString dia = QStringLiteral("2025-03-14 10:29:00");
    return VendaCaixa(9005, 3, 1, 1, dia, QStringLiteral("7"), 0,
                      QStringLiteral("2025-03-14 10:30:00")) +
           Pagamento(9005, 1, QStringLiteral("7")) +
           VendaCaixa(9006, 3, 1, 1, dia, QStringLiteral("3"), 0,
                      QStringLiteral("2025-03-14 10:30:01")) +
           Pagamento(9006, 1, QStringLiteral("3"));
}

// Keeps the order in which the totals come, so the comparisons check the sorting by description as
// well as the amounts.
QStringList Linhas(const TTotaisVendas& r) {
    QStringList l;
    for (const TTotalForma& f : r.Formas)
        l << QStringLiteral("%1 %2").arg(f.DESCRICAO, f.TOTAL.ParaTextoBr(2));
    return l;
}

} // namespace

TEST(ConsVendasCaixa, TotaisPorFormaDoPeriodo) {
    // With `soData` the times of `ini` and `fim` don't count: the same midnight given twice still
    // covers the whole day.
    struct Caso {
        const char* nome;
        QDateTime ini, fim;
        bool soData;
        QStringList linhas;
        const char* total;
    };
    const QDate dia(2025, 3, 14);
    // Over the whole day cash is 100 + 7 + 3 = 110, and the total is 110 + 50 - 10 - 5 = 145. From
    // 10:00 to 10:30 the 09:00 sales and the one authorised a second too late drop out, which
    // leaves 7. A day without sales gives no lines and a total of zero, not an error.
    const Caso casos[] = {
        {"dia",
         QDateTime(dia, {}),
         QDateTime(dia, {}),
         true,
         {QStringLiteral("CARTAO CREDITO 50,00"), QStringLiteral("DINHEIRO 110,00"),
          QStringLiteral("PRAZO 54,39"), QStringLiteral("TROCO 10,00"),
          QStringLiteral("TROCO VALE 5,00")},
         "145,00"}, // credit is listed, not summed
        {"usar hora",
         QDateTime(dia, QTime(10, 0)),
         QDateTime(dia, QTime(10, 30)),
         false,
         {QStringLiteral("DINHEIRO 7,00")},
         "7,00"},
        {"dia seguinte",
         QDateTime(dia.addDays(1), {}),
         QDateTime(dia.addDays(1), {}),
         true,
         {},
         "0,00"},
    };
    MundoVenda m;
    m.sql(Base() + MeiaHora());
    for (const Caso& c : casos) {
        const TTotaisVendas r =
            TotaisVendasCaixa(DM->IBDatabase.Banco(), c.ini, c.fim, c.soData, 1, 1);
        EXPECT_EQ(Linhas(r), c.linhas) << c.nome;
        EXPECT_EQ(r.Total.ParaTextoBr(2), QString::fromLatin1(c.total)) << c.nome;
    }
}

TEST(ConsVendasCaixa, JanelaAbreComOsTotaisDeHojeEFiltraPorHora) {
    MundoVenda m;
    RegistraJanelasCaixa();
    // Only the 09:00 sales exist when the window opens, so its first total is 100 + 50 - 10 - 5 =
    // 135.
    m.sql(Base());
    QStringList grade;
    QString total, totalHora, totalInvalido;
    RoteiroCaixa roteiro;
    // Runs while AbreJanela below is still waiting on the window. It only collects what it sees;
    // the values are compared once the window has closed.
    roteiro.espera(QStringLiteral("Total de Vendas do Caixa"), [&](QDialog& janela) {
        auto* g = janela.findChild<QTableWidget*>(QStringLiteral("DBGrid1"));
        for (int i = 0; i < g->rowCount(); ++i)
            grade << g->item(i, 0)->text() + u' ' + g->item(i, 1)->text();
        auto* edtTotal = janela.findChild<QLineEdit*>(QStringLiteral("EdtTotalVendas"));
        total = edtTotal->text();
        Retrato(janela, QStringLiteral("total_vendas_caixa"));
        // Added with the window already open, which makes the failed search visible: had it
        // searched the whole day, the total would have become 145 instead of staying at 135.
        m.sql(MeiaHora());
        janela.findChild<QCheckBox*>(QStringLiteral("CheckHora"))->click();
        // Empty time boxes: the search fails and the total stays.
        janela.findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
        totalInvalido = edtTotal->text();
        // Only the digits are typed, 10:00:00 here and 10:30:00 in the next box.
        QTest::keyClicks(janela.findChild<QLineEdit*>(QStringLiteral("EdtHoraIni")), "100000");
        QTest::keyClicks(janela.findChild<QLineEdit*>(QStringLiteral("EdtHoraFin")), "103000");
        janela.findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
        totalHora = edtTotal->text();
        Retrato(janela, QStringLiteral("total_vendas_caixa_hora"));
        // Nothing else closes this window; without it AbreJanela would not return.
        janela.reject();
    });
    AbreJanela(QStringLiteral("TFrmConsVendasCaixa"));
    EXPECT_EQ(grade,
              (QStringList{QStringLiteral("CARTAO CREDITO 50,00"),
                           QStringLiteral("DINHEIRO 100,00"), QStringLiteral("PRAZO 54,39"),
                           QStringLiteral("TROCO 10,00"), QStringLiteral("TROCO VALE 5,00")}));
    EXPECT_EQ(total, QStringLiteral("135,00"));
    EXPECT_EQ(totalInvalido, QStringLiteral("135,00"));
    EXPECT_EQ(totalHora, QStringLiteral("7,00"));
}
