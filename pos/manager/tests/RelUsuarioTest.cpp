// "Movimentação por período": the report's lines, the user list and the preview.
#include "DadosCaixa.h"
#include "MundoVenda.h"
#include "RoteiroCaixa.h"
#include "UCaminhos.h"
#include "UConfInstalacao.h"
#include "UDM.h"
#include "UEntradaValores.h"
#include "UIniFile.h"
#include "UJanelasCaixa.h"
#include "URelUsuario.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace teste;

namespace {

// Fills only the heading fields, with fixed dates, so the expected lines are constant. The
// movement lines and totals stay at their defaults until the test sets them or LeMovimentoUsuario
// reads them. The period spans two days, and a test that needs a single day overwrites Inicio and
// Fim.
TDadosRelUsuario Cabecalho() {
    TDadosRelUsuario d;
    d.Fantasia = QStringLiteral("MERCADINHO BOA VISTA");
    d.Cnpj = QStringLiteral("11222333000181");
    d.Impressao = QDateTime(QDate(2025, 3, 14), QTime(10, 20, 30));
    d.Inicio = QDate(2025, 3, 13);
    d.Fim = QDate(2025, 3, 14);
    d.Caixa = 1;
    d.Usuario = QStringLiteral("2 - MARIA");
    return d;
}

// The parsed value is dereferenced without a check, so pass only literals that parse, written with
// a decimal point as in "1234.5".
velk::Currency R(const char* t) {
    return *velk::Currency::DeTextoXml(QString::fromLatin1(t));
}

} // namespace

// Formats hand-filled data without a database, so a failure here points at the layout and not at
// the queries.
TEST(RelUsuario, LinhasDoRelatorio) {
    TDadosRelUsuario d = Cabecalho();
    // The last two values of a line are the amount received and the change given back. The report
    // prints their difference: 120 less 10 gives the 110,00 expected for DINHEIRO.
    d.Movimento = {{QStringLiteral("DINHEIRO"), QStringLiteral("DN"), R("120"), R("10")},
                   {QStringLiteral("CARTAO CREDITO"), QStringLiteral("CA"), R("50"), {}},
                   {QStringLiteral("PRAZO"), QStringLiteral("PR"), R("1234.5"), {}}};
    d.Suprimentos = R("20");
    d.Sangrias = R("15");
    // The totals agree with the lines above: 110 in cash plus 20 supplied less 15 withdrawn is
    // 115, and 110 + 50 + 1234.50 is 1394.50. Card and PRAZO amounts count as sales but not as
    // drawer money.
    d.TotalCaixa = R("115");
    d.TotalVendas = R("1394.5");
    const QStringList esperado = {
        "  ",
        "--------- MERCADINHO BOA VISTA ---------",
        "             11222333000181             ",
        "----------------------------------------",
        "Data da impressao: 14/03/25 10:20:30",
        "----------------------------------------",
        "Periodo: 13/03/25 - 14/03/25",
        "NFC-e CX 1 - Vend: 2 - MARIA",
        "----------------------------------------",
        "---------------- VENDAS ----------------",
        "----------------------------------------",
        "                              Entradas",
        "DINHEIRO       :                110,00",
        "CARTAO CREDITO :                 50,00",
        "PRAZO          :               1234,50",
        "----------------------------------------",
        "Total dos Suprimentos: R$ 20,00",
        "----------------------------------------",
        "----------------------------------------",
        "Total das Sangrias: R$ 15,00",
        "----------------------------------------",
        "Total em Caixa: R$ 115,00",
        "Total das Vendas: R$ 1394,50",
    };
    const QStringList linhas = LinhasRelUsuario(d);
    EXPECT_EQ(linhas, esperado);
    for (const QString& l : linhas)
        EXPECT_LE(l.size(), 40) << l.toStdString();
    // The colon of every movement line in one column.
    for (int i = 12; i < 15; ++i)
        EXPECT_EQ(linhas[i].indexOf(u':'), 15) << linhas[i].toStdString();
}

// Runs the queries over rows chosen so that each one wrongly counted or left out changes a printed
// figure. The supply at 00:00:00 and the withdrawal at 23:59:59 are the two ends of the day and
// both count, while the 1000 withdrawn at midnight of the next day must not.
TEST(RelUsuario, MovimentoDoBanco) {
    MundoVenda m;
    // A second change form: one sum over both, still printed.
    m.sql(
        QStringLiteral("INSERT INTO FORMAS_PAGAMENTO (CODIGO, DESCRICAO, TIPO) VALUES (20, "
                       "'TROCO 2', 'TR');") +
        VendaCaixa(9001, 2, 1, 1, QStringLiteral("2025-03-14 09:00:00"), QStringLiteral("140")) +
        Pagamento(9001, 1, QStringLiteral("150")) + Pagamento(9001, 2, QStringLiteral("6")) +
        Pagamento(9001, 20, QStringLiteral("4")) +
        // Paid receivable of a sale of MARIA on another terminal: cash line.
        VendaCaixa(9002, 2, 2, 1, QStringLiteral("2025-03-14 09:10:00")) +
        Receber(1, 9002, QStringLiteral("25"), QStringLiteral("2025-03-14")) +
        // Cancelled sale: no payment, no change, no total; another user's sale: nothing.
        VendaCaixa(9003, 2, 1, 1, QStringLiteral("2025-03-14 09:20:00"), QStringLiteral("99"), 1) +
        Pagamento(9003, 1, QStringLiteral("107.12")) + Pagamento(9003, 2, QStringLiteral("8.12")) +
        VendaCaixa(9004, 3, 1, 1, QStringLiteral("2025-03-14 09:30:00"), QStringLiteral("77")) +
        Pagamento(9004, 1, QStringLiteral("77")) +
        Movimento(QStringLiteral("SUPRIMENTOS_ECF"), 1, 2, 1, QStringLiteral("2025-03-14 00:00:00"),
                  QStringLiteral("20")) +
        Movimento(QStringLiteral("SANGRIAS_ECF"), 1, 2, 1, QStringLiteral("2025-03-14 23:59:59"),
                  QStringLiteral("30")) +
        Movimento(QStringLiteral("SANGRIAS_ECF"), 2, 2, 1, QStringLiteral("2025-03-15 00:00:00"),
                  QStringLiteral("1000")));
    struct Caso {
        int usuario;
        QStringList fim; // the lines from "Entradas" on
    };
    // For user 2 the cash line is 150 less 6 and 4 of change, plus the receivable of 25, which
    // makes 165. The drawer is 165 + 20 - 30 = 155, and the sales total stays at 140 because the
    // receivable is not a new sale. User 4 has no rows, so no payment line is printed and the
    // totals are zero.
    const Caso casos[] = {
        {2,
         {"                              Entradas", "DINHEIRO       :                165,00",
          "----------------------------------------", "Total dos Suprimentos: R$ 20,00",
          "----------------------------------------", "----------------------------------------",
          "Total das Sangrias: R$ 30,00", "----------------------------------------",
          "Total em Caixa: R$ 155,00", "Total das Vendas: R$ 140,00"}},
        {4,
         {"                              Entradas", "----------------------------------------",
          "Total dos Suprimentos: R$ 0,00", "----------------------------------------",
          "----------------------------------------", "Total das Sangrias: R$ 0,00",
          "----------------------------------------", "Total em Caixa: R$ 0,00",
          "Total das Vendas: R$ 0,00"}},
    };
    for (const Caso& c : casos) {
        TDadosRelUsuario d = Cabecalho();
        // A single day, because ResumoCaixa below takes only one date and the two totals must
        // cover the same period.
        d.Inicio = d.Fim = QDate(2025, 3, 14);
        LeMovimentoUsuario(DM->IBDatabase.Banco(), c.usuario, 1, 1, d);
        // The first 11 lines are the heading, which does not depend on the rows read, so the
        // comparison starts at index 11, the "Entradas" line.
        EXPECT_EQ(LinhasRelUsuario(d).mid(11), c.fim) << c.usuario;
        // The withdrawal window's drawer is the report's.
        EXPECT_EQ(ResumoCaixa(DM->IBDatabase.Banco(), d.Inicio, c.usuario, 1, 1).Total,
                  d.TotalCaixa)
            << c.usuario;
    }
}

TEST(RelUsuario, JanelaSemOSuporteEVisualizacao) {
    MundoVenda m;
    RegistraJanelasCaixa();
    // The support user must exist in the table, or its absence from the list would prove nothing.
    m.sql(QStringLiteral("INSERT INTO USUARIO (COD_USU, NOME_USU) VALUES (%1, 'SUPORTE');")
              .arg(ConfInstalacao::CodUsuarioSuporte()));
    FantasiaEmpresa = QStringLiteral("MERCADO SÃO JOÃO");
    CNPJEmitente = QStringLiteral("11222333000181");
    const QString arquivo = velk::teste::PastaSaidaTeste(QStringLiteral("recibos")) +
                            QStringLiteral("/movimento_usuario.txt");
    // A file left by an earlier run would let the checks at the end pass even if nothing was
    // printed now.
    QFile::remove(arquivo);
    velk::TIniFile ini(velk::RaizVelk() + QStringLiteral("/etc/velk.ini"));
    // The text printer is set to a file path, so the printed page can be read back below.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Impressoras"), QStringLiteral("Texto"), arquivo));
    QStringList usuarios;
    QString atual, pagina;
    RoteiroCaixa roteiro;
    // The handlers are queued before the window opens and run while it is open. They only copy
    // what they see into the captured variables, which are checked once AbreJanela has returned.
    roteiro
        .espera(QStringLiteral("Movimentação por período"),
                [&](QDialog& janela) {
                    auto* cb = janela.findChild<QComboBox*>(QStringLiteral("cbUsuario"));
                    for (int i = 0; i < cb->count(); ++i)
                        usuarios << cb->itemText(i);
                    atual = cb->currentText();
                    Retrato(janela, QStringLiteral("rel_usuario"));
                    janela.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
                    janela.reject();
                })
        .espera(QStringLiteral("Visualização"), [&](QDialog& janela) {
            pagina = janela.findChild<QPlainTextEdit*>(QStringLiteral("Paginas"))->toPlainText();
            Retrato(janela, QStringLiteral("rel_usuario_visualizacao"));
            janela.findChild<QPushButton*>(QStringLiteral("BtnImprimir"))->click();
        });
    AbreJanela(QStringLiteral("TfrmRelUsuario"));
    // The loop below would pass on an empty list, so the list is first required to have users.
    EXPECT_FALSE(usuarios.isEmpty());
    // The space after the code makes the prefix match the whole number: a code 9 would match "9 -
    // " but not "90 - ".
    for (const QString& u : usuarios)
        EXPECT_FALSE(u.startsWith(QString::number(ConfInstalacao::CodUsuarioSuporte()) + u' '))
            << u.toStdString();
    EXPECT_TRUE(usuarios.contains(QStringLiteral("2 - MARIA")));
    // The script never picks a user, so this is the window's own initial choice, and the report
    // line checked below must carry it.
    EXPECT_EQ(atual, QStringLiteral("2 - MARIA"));
    const QStringList linhas = pagina.split(u'\n');
    EXPECT_EQ(linhas.size(), 26); // one page of 26 lines
    EXPECT_EQ(linhas.value(7), QStringLiteral("NFC-e CX 1 - Vend: 2 - MARIA"));
    // With no sales there are no payment lines: 12 lines up to "Entradas" and 8 after it, which
    // puts this total at index 18 and the last text at index 19.
    EXPECT_EQ(linhas.value(18), QStringLiteral("Total em Caixa: R$ 0,00"));
    EXPECT_EQ(linhas.value(1), QStringLiteral("----------- MERCADO SÃO JOÃO -----------"));
    // On paper the accents are transliterated.
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
    const QList<QByteArray> impressas = f.readAll().split('\n');
    // Splitting at LF leaves the CR on each line and adds one empty piece after the last LF, hence
    // 21 pieces for 20 lines.
    ASSERT_EQ(impressas.size(), 21); // 20 lines ended by CR LF
    EXPECT_EQ(impressas[1], "----------- MERCADO SAO JOAO -----------\r");
    EXPECT_EQ(impressas[19], "Total das Vendas: R$ 0,00\r");
}
