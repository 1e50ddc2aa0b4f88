// Withdrawal and addition window: the user's cash summary of the day, the
// withdrawal limit, the stored row and its 40-column receipt.
#include "DadosCaixa.h"
#include "MundoFechamento.h"
#include "MundoVenda.h"
#include "RoteiroCaixa.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UEntradaValores.h"
#include "UIniFile.h"
#include "UJanelasCaixa.h"
#include "URelUsuario.h"
#include "URelogio.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace teste;

namespace {

// The day of the acceptance: cash 100,00 with change 10,00, a voucher change
// of 5,00, additions 20,00 and withdrawals 10,00, all of MARIA (2) on terminal
// 1: the drawer holds 100,00.
const QString DiaDoCaixa = VendaCaixa(9001, 2, 1, 1, QStringLiteral("2025-03-14 09:00:00")) +
                           Pagamento(9001, 1, QStringLiteral("100")) +
                           Pagamento(9001, 2, QStringLiteral("10")) +
                           Pagamento(9001, 7, QStringLiteral("5")) +
                           Movimento(QStringLiteral("SUPRIMENTOS_ECF"), 1, 2, 1,
                                     QStringLiteral("2025-03-14 08:00:00"), QStringLiteral("20")) +
                           Movimento(QStringLiteral("SANGRIAS_ECF"), 1, 2, 1,
                                     QStringLiteral("2025-03-14 09:30:00"), QStringLiteral("10"));

// One text per summary line, such as "DINHEIRO 90,00 Entradas". The order is kept, so comparing
// the lists also checks the order in which the summary gives its lines.
QStringList Linhas(const TResumoCaixa& r) {
    QStringList l;
    for (const TLinhaResumoCaixa& x : r.Linhas)
        l << QStringLiteral("%1 %2 %3").arg(x.DESCRICAO, x.VALOR.ParaTextoBr(2), x.TIPO);
    return l;
}

// Reads what the window shows: both columns and the background of the first, as in "DINHEIRO 90,00
// #aaffaa". Both cells of each row must hold an item, since item() returns null for an unset cell.
QStringList LinhasDaGrade(QDialog& janela) {
    auto* g = janela.findChild<QTableWidget*>(QStringLiteral("DBGrid1"));
    QStringList l;
    for (int i = 0; i < g->rowCount(); ++i)
        l << g->item(i, 0)->text() + u' ' + g->item(i, 1)->text() + u' ' +
                 g->item(i, 0)->background().color().name();
    return l;
}

// Puts a value straight into the field, whatever has the focus, and leaves OK to the caller. The
// clear() matters for a second try in the same window: without it the new digits would join the
// refused ones.
void Digita(QDialog& janela, const QString& valor) {
    auto* e = janela.findChild<QLineEdit*>(QStringLiteral("EdtValor"));
    e->clear();
    QTest::keyClicks(e, valor);
}

// The cashier's keys, to whatever has the focus: the amount, Enter (the
// focus goes to OK), Enter again.
void DigitaEConfirma(QDialog& janela, const QString& valor) {
    // QApplication::focusWidget() is null until a window of the program is active, so the keys
    // below must wait. A failed ASSERT here leaves only this helper; the calling step goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    ASSERT_EQ(QApplication::focusWidget(),
              janela.findChild<QLineEdit*>(QStringLiteral("EdtValor")));
    QTest::keyClicks(QApplication::focusWidget(), valor);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The second Enter must land on OK. If the first one left the focus in the field, the window
    // would not be confirmed the way a cashier does it.
    ASSERT_EQ(QApplication::focusWidget(), janela.findChild<QPushButton*>(QStringLiteral("BtnOk")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

} // namespace

// What a money field takes: Brazilian separators only, the dot strictly
// between groups of three, at most two decimals.
TEST(EntradaValores, LeituraDoValorDigitado) {
    // Expected results are scaled by 10,000: "10,5" is 105000 and ",5" is 5000. An empty optional
    // means refused. "1.050" is one thousand and fifty, because a dot followed by three digits
    // separates thousands, while "1.5" has a group of one digit and is refused. Zero and negative
    // amounts are read as valid here; refusing them is left to the caller.
    const struct {
        const char* texto;
        std::optional<int64_t> escalado;
    } casos[] = {
        {"1.050,00", 10500000},
        {"1050,00", 10500000},
        {"10,5", 105000},
        {" 10,50 ", 105000},
        {"1.234.567,89", 12345678900},
        {"1.050", 10500000},
        {"10,", 100000},
        {",5", 5000},
        {"-3", -30000},
        {"0", 0},
        {"10.50", std::nullopt},
        {"1.5", std::nullopt},
        {"10,505", std::nullopt},
        {"1.05,00", std::nullopt},
        {"1050.00", std::nullopt},
        {"12.3456,00", std::nullopt},
        {"1,2,3", std::nullopt},
        {"abc", std::nullopt},
        {"10a", std::nullopt},
        {"R$ 10,00", std::nullopt},
        {"", std::nullopt},
        {",", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& c : casos) {
        const auto v = ValorMonetarioDigitado(QString::fromUtf8(c.texto));
        // ASSERT rather than EXPECT: past this line both optionals are filled or both are empty,
        // so testing `v` alone is enough before reading the two values.
        ASSERT_EQ(v.has_value(), c.escalado.has_value()) << c.texto;
        if (v) {
            EXPECT_EQ(v->Escalado(), *c.escalado) << c.texto;
        }
    }
}

// The amount is money as typed in Brazil: "1.050,00", "1050,00" and "10,5"
// are stored as such; "10.50", "1.5", more than two decimals or letters are
// refused with "Verifique o valor digitado" before any confirmation, and
// nothing is stored.
TEST(EntradaValores, ValorDigitadoComoDinheiro) {
    MundoVenda m;
    RegistraJanelasCaixa();
    // One world serves all the cases below, so rows stored by an accepted case are still there for
    // the next ones. That is why each case compares with the state just before it and not with
    // fixed totals.
    m.sql(DiaDoCaixa);
    struct Caso {
        const char* nome;
        int tag;
        QString digitado;
        QString mostrado; // the field once Enter was pressed
        QString gravado;  // empty: refused
    };
    // Tag 0 is a withdrawal and 1 an addition. Accepted amounts are shown reformatted, "1050,00"
    // as "1.050,00", while refused ones stay as typed. `gravado` uses a decimal point because it
    // is compared with the database value.
    const Caso casos[] = {
        {"milhar", 1, QStringLiteral("1.050,00"), QStringLiteral("1.050,00"),
         QStringLiteral("1050.00")},
        {"sem milhar", 1, QStringLiteral("1050,00"), QStringLiteral("1.050,00"),
         QStringLiteral("1050.00")},
        {"uma casa", 0, QStringLiteral("10,5"), QStringLiteral("10,50"), QStringLiteral("10.50")},
        {"ponto decimal", 0, QStringLiteral("10.50"), QStringLiteral("10.50"), QString()},
        {"ponto decimal no suprimento", 1, QStringLiteral("10.50"), QStringLiteral("10.50"),
         QString()},
        {"ponto e uma casa", 1, QStringLiteral("1.5"), QStringLiteral("1.5"), QString()},
        {"três casas", 1, QStringLiteral("10,505"), QStringLiteral("10,505"), QString()},
        {"letras", 1, QStringLiteral("dez"), QStringLiteral("dez"), QString()},
        {"letra no meio", 0, QStringLiteral("1o,00"), QStringLiteral("1o,00"), QString()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString tabela =
            c.tag == 0 ? QStringLiteral("SANGRIAS_ECF") : QStringLiteral("SUPRIMENTOS_ECF");
        // Row count and sum travel in one text, so a single comparison shows that neither changed.
        // COALESCE covers an empty table: its SUM is null, and joining a null would make the whole
        // text null.
        const QString soma =
            QStringLiteral("SELECT COUNT(*) || '|' || COALESCE(SUM(VALOR), 0) FROM ") + tabela;
        const QString antes = m.valor(soma).toString();
        const QString titulo = c.tag == 0 ? QStringLiteral("Lançar Sangria (-)")
                                          : QStringLiteral("Lançar Suprimento (+)");
        const QString operacao =
            c.tag == 0 ? QStringLiteral("SANGRIA") : QStringLiteral("SUPRIMENTO");
        // The steps of the script write into these through references, so they are declared before
        // it and outlive the window; the checks read them after AbreJanela returns.
        QString mostrado, recusa, pergunta, sucesso, imprimir;
        bool abertaAposRecusa = false;
        RoteiroCaixa roteiro;
        // A refused amount leads to one message and no question. The message opens on the second
        // Enter, inside DigitaEConfirma, so its step runs while the window's step is still under
        // way.
        if (c.gravado.isEmpty()) {
            roteiro
                .espera(titulo,
                        [&](QDialog& janela) {
                            DigitaEConfirma(janela, c.digitado);
                            auto* valor = janela.findChild<QLineEdit*>(QStringLiteral("EdtValor"));
                            mostrado = valor->text();
                            // Runs once the refusal has been answered: the window must still be
                            // open with the focus back in the amount, ready for a correction.
                            // janela.focusWidget() asks the window itself, so the result does not
                            // depend on which window is active at that moment.
                            abertaAposRecusa = janela.isVisible() && janela.focusWidget() == valor;
                            Retrato(janela,
                                    QStringLiteral("valor-recusado-%1")
                                        .arg(QString::fromUtf8(c.nome).replace(u' ', u'-')));
                            // A refused window stays open, so the step has to close it, or
                            // AbreJanela would not return.
                            QTest::keyClick(&janela, Qt::Key_Escape);
                        })
                .espera(QStringLiteral("VELK NFCe"), [&](QDialog& mensagem) {
                    // The refusal text is the same for all the refused cases, so one picture of it
                    // is enough.
                    if (QString::fromUtf8(c.nome) == u"ponto decimal")
                        Retrato(mensagem, QStringLiteral("valor-recusado-mensagem"));
                    Responde(recusa)(mensagem);
                });
        } else {
            // An accepted amount brings three dialogs in this order: the confirmation, the success
            // message titled with the operation, and the offer of a receipt, answered here with
            // no.
            roteiro
                .espera(titulo,
                        [&](QDialog& janela) {
                            QLineEdit* valor =
                                janela.findChild<QLineEdit*>(QStringLiteral("EdtValor"));
                            // After an accepted amount the window closes, so its field can't be
                            // read afterwards as in the refused case. Its text is copied at each
                            // editingFinished instead, and the last copy counts. Passing `janela`
                            // as the context ends the connection together with the window.
                            QObject::connect(valor, &QLineEdit::editingFinished, &janela,
                                             [&mostrado, valor] { mostrado = valor->text(); });
                            DigitaEConfirma(janela, c.digitado);
                        })
                .mensagem(QStringLiteral("Atenção"), pergunta)
                .mensagem(operacao, sucesso)
                .mensagem(TituloVELK(), imprimir, false);
        }
        // The script must be complete before this call, because the dialogs are answered while it
        // runs. The second argument picks the operation, 0 for withdrawal and 1 for addition.
        AbreJanela(QStringLiteral("TFrmEntradaValores"), c.tag);
        EXPECT_EQ(mostrado, c.mostrado);
        const QStringList depois = m.valor(soma).toString().split(u'|');
        if (c.gravado.isEmpty()) {
            EXPECT_EQ(recusa, QStringLiteral("Verifique o valor digitado"));
            EXPECT_TRUE(abertaAposRecusa);
            // Same count and same sum as before the window opened, so the refusal stored no row.
            EXPECT_EQ(m.valor(soma).toString(), antes);
        } else {
            EXPECT_EQ(pergunta, QStringLiteral("Confirma o Valor d%1 ?")
                                    .arg(c.tag == 0 ? QStringLiteral("a Sangria")
                                                    : QStringLiteral("o Suprimento")));
            // Guards the indexing below: the text must have split into exactly a count and a sum.
            ASSERT_EQ(depois.size(), 2);
            const QStringList a = antes.split(u'|');
            EXPECT_EQ(depois[0].toInt(), a[0].toInt() + 1);
            // Compared as money and not as text, so the number of decimals the database prints
            // plays no part. In the first case the additions go from one row of 20 to two rows, 20
            // + 1050 = 1070.
            EXPECT_EQ(velk::Currency::DeTextoXml(depois[1]),
                      *velk::Currency::DeTextoXml(a[1]) + *velk::Currency::DeTextoXml(c.gravado));
        }
    }
}

// A withdrawal takes at most the cash in the drawer: the voucher change, and
// whatever was paid by card, never entered it.
TEST(EntradaValores, SangriaAteOTotalEmCaixaComRecibo) {
    MundoVenda m;
    RegistraJanelasCaixa();
    m.sql(DiaDoCaixa);
    // These globals are the data of the receipt's heading and seller line; MARIA is expected again
    // in the line "NFC-e CX 1 - Vend: 2 - MARIA".
    FantasiaEmpresa = QStringLiteral("MERCADINHO BOA VISTA");
    CNPJEmitente = QStringLiteral("11222333000181");
    NomeUsuario = QStringLiteral("MARIA");
    const QString recibo =
        velk::teste::PastaSaidaTeste(QStringLiteral("recibos")) + QStringLiteral("/sangria.txt");
    // A receipt left by an earlier run would let the reading below succeed even if nothing was
    // printed this time.
    QFile::remove(recibo);
    velk::TIniFile ini(velk::RaizVelk() + QStringLiteral("/etc/velk.ini"));
    // Points the text printer at a file, which lets the test read the receipt back. It has to be
    // set before the window prints.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Impressoras"), QStringLiteral("Texto"), recibo));

    QString pergunta1, recusa, pergunta2, sucesso, imprimir;
    QStringList grade;
    QString total;
    RoteiroCaixa roteiro;
    // Two attempts in one window. 100,01 is confirmed first and only then refused, so a question
    // comes before the refusal; 100,00 is asked about again, stored and printed. Moving the limit
    // check ahead of the question would change the order of these steps.
    roteiro
        .espera(QStringLiteral("Lançar Sangria (-)"),
                [&](QDialog& janela) {
                    grade = LinhasDaGrade(janela);
                    total = janela.findChild<QLineEdit*>(QStringLiteral("EdtTotal"))->text();
                    Retrato(janela, QStringLiteral("sangria"));
                    // The drawer holds 90 + 20 - 10 = 100,00, so this is one cent too much. The
                    // next try takes exactly the total, which shows that the limit itself is
                    // allowed.
                    Digita(janela, QStringLiteral("100,01"));
                    janela.findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
                    // The refusal must leave the window open, as the second amount is typed into
                    // the same field. On failure the ASSERT leaves this step only.
                    ASSERT_TRUE(janela.isVisible());
                    Digita(janela, QStringLiteral("100,00"));
                    janela.findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
                })
        .mensagem(QStringLiteral("Atenção"), pergunta1)
        .mensagem(QStringLiteral("VELK NFCe"), recusa)
        .mensagem(QStringLiteral("Atenção"), pergunta2)
        .mensagem(QStringLiteral("SANGRIA"), sucesso)
        .mensagem(TituloVELK(), imprimir);
    AbreJanela(QStringLiteral("TFrmEntradaValores"), 0);

    // Cash is shown net of its change, 100 - 10 = 90. The background follows the kind of line:
    // green for money coming in, red for money going out, and grey for the voucher change, which
    // is neutral and stays out of the total.
    EXPECT_EQ(grade, (QStringList{QStringLiteral("DINHEIRO 90,00 #aaffaa"),
                                  QStringLiteral("TROCO VALE 5,00 #f3f3f3"),
                                  QStringLiteral("SUPRIMENTOS 20,00 #aaffaa"),
                                  QStringLiteral("SANGRIAS 10,00 #ffbbbb")}));
    EXPECT_EQ(total, QStringLiteral("100,00"));
    EXPECT_EQ(pergunta1, QStringLiteral("Confirma o Valor da Sangria ?"));
    EXPECT_EQ(recusa, QStringLiteral("Valor em caixa inferior ao digitado!"));
    EXPECT_EQ(sucesso, QStringLiteral("Lançamento processado com sucesso!"));
    EXPECT_EQ(imprimir, QStringLiteral("Deseja Imprimir recibo?"));
    // The withdrawal of DiaDoCaixa has code 1001, since Movimento adds 1000, so the filter leaves
    // just the row stored by the window. The fields are amount, COO, terminal, company, user and
    // moment; the receipt must print the same moment.
    EXPECT_EQ(m.valor(QStringLiteral("SELECT LIST(VALOR || '|' || COO || '|' || COD_CAI || '|' || "
                                     "COD_EMP || '|' || COD_USU || '|' || DATA_HORA, ';') FROM "
                                     "SANGRIAS_ECF WHERE CODIGO < 1000"))
                  .toString(),
              QStringLiteral("100.00|0|1|1|2|2025-03-14 10:20:30.0000"));

    QFile f(recibo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << recibo.toStdString();
    // The file is opened without text mode and split at LF only, so the CR stays at the end of
    // each piece and appears in the texts expected below. The LF after the last line adds an empty
    // fifteenth piece.
    const QList<QByteArray> linhas = f.readAll().split('\n');
    ASSERT_EQ(linhas.size(), 15); // 14 lines ended by CR LF
    // The lines are picked by position, so a line added to or taken from the receipt's heading
    // moves these indexes.
    EXPECT_EQ(linhas[4], "Data e hora: 14/03/25 10:20:30\r");
    EXPECT_EQ(linhas[6], "NFC-e CX 1 - Vend: 2 - MARIA\r");
    EXPECT_EQ(linhas[8], "--------------- SANGRIA ---------------\r");
    EXPECT_EQ(linhas[10], "Valor: R$ 100,00\r");
}

// No sales or movements are loaded, so the row stored by the window is the only one in
// SUPRIMENTOS_ECF. An addition has no drawer limit to meet: 50,00 goes through with nothing in the
// drawer.
TEST(EntradaValores, SuprimentoPelaCamadaFiscal) {
    MundoVenda m;
    RegistraJanelasCaixa();
    QString pergunta, sucesso, imprimir;
    QString titulo, rotulo;
    RoteiroCaixa roteiro;
    roteiro
        .espera(QStringLiteral("Lançar Suprimento (+)"),
                [&](QDialog& janela) {
                    rotulo = janela.findChild<QLabel*>(QStringLiteral("Label1"))->text();
                    // Zero is a readable amount for ValorMonetarioDigitado, yet the window refuses
                    // it with the same message as unreadable text, and before asking for
                    // confirmation. The script therefore expects the refusal first and the
                    // question only for 50,00.
                    Digita(janela, QStringLiteral("0"));
                    janela.findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
                    Digita(janela, QStringLiteral("50,00"));
                    janela.findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
                })
        .mensagem(QStringLiteral("VELK NFCe"), titulo)
        .mensagem(QStringLiteral("Atenção"), pergunta)
        .mensagem(QStringLiteral("SUPRIMENTO"), sucesso)
        .mensagem(TituloVELK(), imprimir, false);
    AbreJanela(QStringLiteral("TFrmEntradaValores"), 1);
    EXPECT_EQ(rotulo, QStringLiteral("Valor do Suprimento"));
    EXPECT_EQ(titulo, QStringLiteral("Verifique o valor digitado"));
    EXPECT_EQ(pergunta, QStringLiteral("Confirma o Valor do Suprimento ?"));
    // LIST would join several rows with commas, so a lone "50.00" also shows that the zero was not
    // stored.
    EXPECT_EQ(m.valor(QStringLiteral("SELECT LIST(VALOR) FROM SUPRIMENTOS_ECF")).toString(),
              QStringLiteral("50.00"));
}

TEST(EntradaValores, ResumoDoDia) {
    struct Caso {
        const char* nome;
        QString extra;
        QStringList linhas;
        const char* total;
    };
    const QString outro = QStringLiteral("2025-03-14 11:00:00");
    // Payment form 1 is cash, 2 its change, 4 credit card, 5 term and 7 voucher change. A payment
    // form with no amount has no line, while additions and withdrawals are listed even at 0,00. In
    // "prazo" the term line is 50 - 30 = 20 and cash is 90 + 20 = 110; the total is 110 because
    // the term line brings no cash.
    const Caso casos[] = {
        {"dia",
         QString(),
         {QStringLiteral("DINHEIRO 90,00 Entradas"), QStringLiteral("TROCO VALE 5,00 Neutro"),
          QStringLiteral("SUPRIMENTOS 20,00 Entradas"), QStringLiteral("SANGRIAS 10,00 Saidas")},
         "100,00"},
        // The change of a sale on another terminal or company, or of a
        // cancelled sale, left another drawer or none: like its payments, it
        // does not count.
        {"troco em outro caixa",
         VendaCaixa(9002, 2, 2, 1, outro) + Pagamento(9002, 1, QStringLiteral("30")) +
             Pagamento(9002, 2, QStringLiteral("3")) + VendaCaixa(9006, 2, 1, 2, outro) +
             Pagamento(9006, 1, QStringLiteral("40")) + Pagamento(9006, 2, QStringLiteral("4")),
         {QStringLiteral("DINHEIRO 90,00 Entradas"), QStringLiteral("TROCO VALE 5,00 Neutro"),
          QStringLiteral("SUPRIMENTOS 0,00 Entradas"), QStringLiteral("SANGRIAS 0,00 Saidas")},
         "90,00"},
        {"venda cancelada com troco",
         VendaCaixa(9007, 2, 1, 1, outro, QStringLiteral("42.96"), 1) +
             Pagamento(9007, 1, QStringLiteral("50")) + Pagamento(9007, 2, QStringLiteral("7.04")),
         {QStringLiteral("DINHEIRO 90,00 Entradas"), QStringLiteral("TROCO VALE 5,00 Neutro"),
          QStringLiteral("SUPRIMENTOS 0,00 Entradas"), QStringLiteral("SANGRIAS 0,00 Saidas")},
         "90,00"},
        // A term sale: its unpaid instalments come off the term line, the paid
        // one goes to the cash line; cancelled sales and other users do not count.
        {"prazo",
         VendaCaixa(9003, 2, 1, 1, outro) + Pagamento(9003, 5, QStringLiteral("50")) +
             Receber(1, 9003, QStringLiteral("30")) +
             Receber(2, 9003, QStringLiteral("20"), QStringLiteral("2025-03-14")) +
             VendaCaixa(9004, 2, 1, 1, outro, QStringLiteral("0"), 1) +
             Pagamento(9004, 1, QStringLiteral("1000")) + VendaCaixa(9005, 3, 1, 1, outro) +
             Pagamento(9005, 1, QStringLiteral("1000")),
         {QStringLiteral("DINHEIRO 110,00 Entradas"), QStringLiteral("PRAZO 20,00 Entradas"),
          QStringLiteral("TROCO VALE 5,00 Neutro"), QStringLiteral("SUPRIMENTOS 0,00 Entradas"),
          QStringLiteral("SANGRIAS 0,00 Saidas")},
         "110,00"},
        // Card and credit sales are listed, but bring no cash into the drawer.
        {"cartão e prazo",
         VendaCaixa(9008, 2, 1, 1, outro) + Pagamento(9008, 4, QStringLiteral("123.45")) +
             VendaCaixa(9009, 2, 1, 1, outro) + Pagamento(9009, 5, QStringLiteral("54.39")),
         {QStringLiteral("CARTAO CREDITO 123,45 Entradas"),
          QStringLiteral("DINHEIRO 90,00 Entradas"), QStringLiteral("PRAZO 54,39 Entradas"),
          QStringLiteral("TROCO VALE 5,00 Neutro"), QStringLiteral("SUPRIMENTOS 0,00 Entradas"),
          QStringLiteral("SANGRIAS 0,00 Saidas")},
         "90,00"},
    };
    for (const Caso& c : casos) {
        // Each case gets its own world, because all of them insert sale 9001 and the rows of one
        // must not count in the next.
        MundoVenda m;
        QString dia = VendaCaixa(9001, 2, 1, 1, QStringLiteral("2025-03-14 09:00:00")) +
                      Pagamento(9001, 1, QStringLiteral("100")) +
                      Pagamento(9001, 2, QStringLiteral("10")) +
                      Pagamento(9001, 7, QStringLiteral("5"));
        // Only the "dia" case has no extra rows, and it takes the whole day with its addition and
        // withdrawal. The others start from the sale alone, hence 90,00 as their base and zero in
        // the last two lines.
        if (c.extra.isEmpty())
            dia = DiaDoCaixa;
        m.sql(dia + c.extra);
        // Asks for user 2 with terminal and company 1, so the rows of user 3, terminal 2 and
        // company 2 in the cases above must be left out.
        const TResumoCaixa r = ResumoCaixa(DM->IBDatabase.Banco(), QDate(2025, 3, 14), 2, 1, 1);
        EXPECT_EQ(Linhas(r), c.linhas) << c.nome;
        EXPECT_EQ(r.Total.ParaTextoBr(2), QString::fromLatin1(c.total)) << c.nome;
    }
}

// A session opened at 23:00 with a cash sale at 23:30: at 00:30 the drawer
// still holds the evening's cash, so a withdrawal within it is taken, and the
// per-user report's drawer is the session's. The earlier session's sale of
// 22:00, closed before this one opened, is no longer in the drawer.
TEST(EntradaValores, SessaoQuePassaDaMeiaNoite) {
    MundoVenda m;
    RegistraJanelasCaixa();
    // Session 501 is closed at 22:50 and holds the sale of 500 made at 22:00. Session 502 has no
    // closing date or time, which marks it as still open, and holds the sale of 100 made at 23:30.
    m.sql(QStringLiteral("INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, COD_USU, "
                         "DATA_ABRE, HORA_ABRE, DATA_FECHA, HORA_FECHA) VALUES (501, 1, 1, 2, "
                         "'2025-03-12', '08:00:00', '2025-03-13', '22:50:00');\n"
                         "INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, COD_USU, "
                         "DATA_ABRE, HORA_ABRE) VALUES (502, 1, 1, 2, '2025-03-13', "
                         "'23:00:00');\n") +
          VendaCaixa(9100, 2, 1, 1, QStringLiteral("2025-03-13 22:00:00")) +
          Pagamento(9100, 1, QStringLiteral("500")) +
          VendaCaixa(9101, 2, 1, 1, QStringLiteral("2025-03-13 23:30:00")) +
          Pagamento(9101, 1, QStringLiteral("100")));
    // Half past midnight puts the current date a day after the session's opening. The calendar day
    // has no sale yet, so a drawer counted by date would be empty and the withdrawal of 60,00
    // refused.
    velk::FixaRelogio(QDateTime(QDate(2025, 3, 14), QTime(0, 30, 0)));
    QString pergunta, recusa, sucesso, imprimir;
    QString total;
    {
        RoteiroCaixa roteiro;
        roteiro
            .espera(QStringLiteral("Lançar Sangria (-)"),
                    [&](QDialog& janela) {
                        total = janela.findChild<QLineEdit*>(QStringLiteral("EdtTotal"))->text();
                        Digita(janela, QStringLiteral("60,00"));
                        janela.findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
                    })
            .mensagem(QStringLiteral("Atenção"), pergunta)
            .mensagem(QStringLiteral("SANGRIA"), sucesso)
            .mensagem(TituloVELK(), imprimir, false);
        AbreJanela(QStringLiteral("TFrmEntradaValores"), 0);
    }
    // 100,00 and not 600,00: the sale of the closed session is out, although it has the same date,
    // user and terminal as the one that counts.
    EXPECT_EQ(total, QStringLiteral("100,00"));
    EXPECT_EQ(sucesso, QStringLiteral("Lançamento processado com sucesso!"));
    EXPECT_EQ(m.valor(QStringLiteral("SELECT LIST(VALOR || '|' || DATA_HORA) FROM SANGRIAS_ECF"))
                  .toString(),
              QStringLiteral("60.00|2025-03-14 00:30:00.0000"));
    // The date asked for is the 14th, yet the open session's sale of the 13th still counts: 100 -
    // 60 = 40.
    const TResumoCaixa r = ResumoCaixa(DM->IBDatabase.Banco(), QDate(2025, 3, 14), 2, 1, 1);
    EXPECT_EQ(r.Total.ParaTextoBr(2), QStringLiteral("40,00"));
    TDadosRelUsuario d;
    // The period is set before the call, which reads it from `d` and puts its results in the same
    // object. One day is enough for the drawer to reach back to the session's opening.
    d.Inicio = d.Fim = QDate(2025, 3, 14);
    LeMovimentoUsuario(DM->IBDatabase.Banco(), 2, 1, 1, d);
    EXPECT_EQ(d.TotalCaixa.ParaTextoBr(2), QStringLiteral("40,00"));
    // With the session closed the drawer is the calendar day's again.
    m.sql(QStringLiteral("UPDATE ABRE_FECHA_CAIXA SET DATA_FECHA = '2025-03-14', HORA_FECHA = "
                         "'00:40:00' WHERE CODIGO = 502;"));
    // The sale of 23:30 belongs to the 13th, so on the 14th only the withdrawal made at 00:30 is
    // left: 0 - 60 = -60,00. The total may go below zero and is not cut off there.
    EXPECT_EQ(ResumoCaixa(DM->IBDatabase.Banco(), QDate(2025, 3, 14), 2, 1, 1).Total.ParaTextoBr(2),
              QStringLiteral("-60,00"));
}
