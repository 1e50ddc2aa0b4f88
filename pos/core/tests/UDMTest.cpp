/*
 * Runs the data module against a terminal database: handing out receipt numbers, looking up and
 * cancelling sales, checking whether the till was opened or closed, and registering a till.
 * Further tests need no database and cover fixed texts, window scaling and the pop-up notice. A
 * database test creates a TerminalTeste first, then a DMConectado that connects a TDM to it; rows
 * are set up and results read back through the TerminalTeste, while the calls under test go
 * through the TDM. The company and till numbers, the default locale and the fixed clock are global
 * to the process, so a test that depends on one sets it before the call.
 */
#include "UDM.h"

#include "TerminalTeste.h"
#include "UCaminhos.h"
#include "UIndicesTerminal.h"
#include "ULog.h"
#include "URelogio.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <gtest/gtest.h>

using teste::TerminalTeste;

namespace {

// A data module connected to the test terminal, terminal 1 of company 1.
struct DMConectado {
    // Takes a terminal that must outlive this object, since the module stays connected to its
    // database file. Declaring the TerminalTeste first in a test ensures this, because locals are
    // destroyed in reverse order. CodEmpresa and CodCaixa are globals, so building a DMConectado
    // also undoes a till number that an earlier test changed.
    explicit DMConectado(TerminalTeste& t) {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        dm.IBDatabase.Server = QStringLiteral("127.0.0.1");
        dm.IBDatabase.Database = t.banco().caminho();
        dm.IBDatabase.Connect();
        CodEmpresa = 1;
        CodCaixa = 1;
    }
    TDM dm;
};

// Gives an empty text when the log cannot be opened, so a check for a message then fails as an
// ordinary expectation.
QString Log() {
    QFile f(velk::ArquivoLog());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The number handed out is the one stored before the call, and the row is left holding the next
// one. At the nine-digit limit the series moves on as well: 999999999 of series 3 is still used,
// and the till is left at number 1 of series 4.
TEST(NovoNumeroNFCe, AvancaOContadorDoCaixa) {
    struct Caso {
        int numero, serie;
        int devolveNumero, devolveSerie;
        int ficaNumero, ficaSerie;
    };
    const Caso casos[] = {
        {41, 1, 41, 1, 42, 1},
        {999999999, 3, 999999999, 3, 1, 4},
        {1, 7, 1, 7, 2, 7},
    };
    TerminalTeste t;
    DMConectado c(t);
    for (const Caso& caso : casos) {
        // Each case rewrites the till's row, because the call before it advanced the counter.
        t.sql(
            QStringLiteral("UPDATE CAIXA SET NFCE_NUMERO = %1, NFCE_SERIE = %2 WHERE COD_CAI = 1;")
                .arg(caso.numero)
                .arg(caso.serie));
        int numero = 0, serie = 0;
        c.dm.NovoNumeroNFCe(numero, serie, true);
        EXPECT_EQ(numero, caso.devolveNumero);
        EXPECT_EQ(serie, caso.devolveSerie);
        EXPECT_EQ(t.valor("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1").toInt(),
                  caso.ficaNumero);
        EXPECT_EQ(t.valor("SELECT NFCE_SERIE FROM CAIXA WHERE COD_CAI = 1").toInt(),
                  caso.ficaSerie);
    }
}

// With false as the last argument the call only looks ahead: it returns 41 and the stored counter
// stays at 41, so the same number can still be issued later.
TEST(NovoNumeroNFCe, SemGravarNadaMuda) {
    TerminalTeste t;
    DMConectado c(t);
    t.sql("UPDATE CAIXA SET NFCE_NUMERO = 41, NFCE_SERIE = 1 WHERE COD_CAI = 1;");
    int numero = 0, serie = 0;
    c.dm.NovoNumeroNFCe(numero, serie, false);
    EXPECT_EQ(numero, 41);
    EXPECT_EQ(serie, 1);
    EXPECT_EQ(t.valor("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1").toInt(), 41);
}

// Only receipts of the same company and series count towards the highest number used. Of the three
// sales, 900 belongs to series 2 and 800 to company 2, which leaves 57. The counter at 41 is
// therefore skipped to 58 and stored as 59, and the jump is logged.
TEST(NovoNumeroNFCe, NumeroJaUsadoNaSerieNaoSeRepete) {
    TerminalTeste t;
    DMConectado c(t);
    // The counter fell behind the receipts of series 1 (say, a restored copy).
    t.sql("UPDATE CAIXA SET NFCE_NUMERO = 41, NFCE_SERIE = 1 WHERE COD_CAI = 1;"
          "INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, NFCE_NUM, NFCE_SERIE) VALUES "
          "(901, 1, 1, 57, 1);"
          "INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, NFCE_NUM, NFCE_SERIE) VALUES "
          "(902, 1, 1, 900, 2);"
          "INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, NFCE_NUM, NFCE_SERIE) VALUES "
          "(903, 2, 1, 800, 1);");
    int numero = 0, serie = 0;
    c.dm.NovoNumeroNFCe(numero, serie, true);
    EXPECT_EQ(numero, 58);
    EXPECT_EQ(serie, 1);
    EXPECT_EQ(t.valor("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1").toInt(), 59);
    EXPECT_TRUE(
        Log().contains(QStringLiteral("Número da NFC-e 41 da série 1 já usado (maior número "
                                      "emitido: 57); usado 58")))
        << Log().toStdString();
    // A counter ahead of the receipts is left as it is.
    c.dm.NovoNumeroNFCe(numero, serie, true);
    EXPECT_EQ(numero, 59);
}

TEST(NovoNumeroNFCe, CaixaInexistenteFalha) {
    TerminalTeste t;
    DMConectado c(t);
    // Must come after DMConectado is built, as its constructor sets the till back to 1.
    CodCaixa = 77;
    int numero = 0, serie = 0;
    EXPECT_THROW(c.dm.NovoNumeroNFCe(numero, serie, true), EBancoErro);
}

TEST(Consultas, DoBancoDoTerminal) {
    TerminalTeste t;
    DMConectado c(t);
    // The columns the start adds before any sale is touched.
    GaranteEsquemaTerminal(c.dm.IBDatabase.Banco());
    // Makes the date of sale 501 today, which the queries about the day's sales depend on.
    velk::FixaRelogio(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    t.sql("INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, DATA_VEN, CUPOM_FISCAL_VEN, "
          "CANCELADA_VEN) VALUES (501, 1, 1, '2024-03-15', 12, 0);"
          "INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, QUANT, VALOR, DESCONTO, "
          "PRODUTO_PROMOCAO, CANCELADO) VALUES (501, 1, 1, 2, 24.9, 0.8, 'N', 0);"
          "INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, QUANT, VALOR, DESCONTO, "
          "PRODUTO_PROMOCAO, CANCELADO) VALUES (501, 2, 2, 1, 10, 0, 'N', 1);"
          "INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, QUANT, VALOR, DESCONTO, "
          "PRODUTO_PROMOCAO, CANCELADO) VALUES (501, 1, 3, 0.5, 24.9, 0, 'N', 0);");
    EXPECT_EQ(c.dm.UltimoCOOVendido(), 12);
    // The cancelled item of 10.00 is left out: 2 x 24.90 - 0.80 = 49.00, plus 0.5 x 24.90 = 12.45,
    // gives 61.45.
    EXPECT_EQ(c.dm.TotalizaProdutos("N", 501), velk::Currency::DeTextoXml(u"61.45"));
    // Both lines of product 1 are added up: 2 + 0.5.
    EXPECT_EQ(c.dm.BuscaEstoqueVenda(501, 1), velk::Currency::DeTextoXml(u"2.5"));
    EXPECT_EQ(c.dm.BuscaCodigoProduto(QStringLiteral(" 7891000000014 ")), 1);
    // An unknown barcode gives 0 instead of an error, so callers have to test for it.
    EXPECT_EQ(c.dm.BuscaCodigoProduto(QStringLiteral("0000000000000")), 0);
    EXPECT_EQ(c.dm.IndiceRelGerencial("OUTRO"), QStringLiteral("01"));
    EXPECT_EQ(c.dm.RetornaStringTabela("RAZAO_EMP", "EMPRESA", false, 1, "COD_EMP"),
              QStringLiteral("MERCADINHO BOA VISTA LTDA"));
    EXPECT_EQ(c.dm.RetornaIntegerTabela("NFCE_NUMERO", "CAIXA", 1, "COD_CAI"), 1);
    EXPECT_TRUE(c.dm.VerificaCaixaFechado()) << "nunca abriu caixa";
    EXPECT_FALSE(c.dm.VerificaCaixaAberto());
    EXPECT_TRUE(c.dm.Verifica_Certificado());
    EXPECT_FALSE(CertificadoVencido);
    EXPECT_EQ(NumeroSerieCertificado, QStringLiteral("5A3D1C0E9B7F2A4100C1D2E3"));

    // The closings had stored the money of this sale and of yesterday's.
    t.sql("INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, DATA_VEN, CUPOM_FISCAL_VEN, "
          "CANCELADA_VEN) VALUES (500, 1, 1, '2024-03-14', 12, 0);"
          "INSERT INTO NEWCAIXA_MOVIMENTOS (COD_EMP, COD_CAI, MODULO, VALOR, COD_VEN) VALUES "
          "(1, 1, 'VENDA_PDV', 49.8, 501);"
          "INSERT INTO NEWCAIXA_MOVIMENTOS (COD_EMP, COD_CAI, MODULO, VALOR, COD_VEN) VALUES "
          "(1, 1, 'VENDA_PDV', 10, 500);");
    // The argument is the coupon number, not the sale code. Sales 500 and 501 both carry coupon
    // 12, and only the one dated today may be cancelled.
    c.dm.CancelaVenda(12);
    EXPECT_EQ(t.valor("SELECT CANCELADA_VEN FROM VENDAS WHERE COD_VEN = 501").toInt(), 1);
    EXPECT_EQ(t.valor("SELECT CANCELADA_VEN FROM VENDAS WHERE COD_VEN = 500").toInt(), 0);
    // The cancelled sale's money no longer counts in the cash; yesterday's
    // sale of the same coupon number keeps its movement.
    EXPECT_EQ(t.valor("SELECT CAST(LIST(COD_VEN) AS VARCHAR(100)) FROM NEWCAIXA_MOVIMENTOS WHERE "
                      "COALESCE(CANCELADO, 0) = 0")
                  .toString(),
              QStringLiteral("500"));
    // The minimum is taken over the sale's items, so a single one left at 0 would show here.
    EXPECT_EQ(t.valor("SELECT MIN(VENDA_CANCELADA) FROM ITENS_VENDA WHERE COD_VEN = 501").toInt(),
              1);
    EXPECT_EQ(c.dm.UltimoCOOVendido(), -1) << "a última venda do dia está cancelada";
}

// The two checks are not opposites. An opening left without a closing date on an earlier day makes
// VerificaCaixaFechado false, whereas one made today does not, so both are true at the end.
TEST(Consultas, CaixaAbertoHojeEFechadoAntes) {
    TerminalTeste t;
    DMConectado c(t);
    velk::FixaRelogio(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    t.sql("INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, DATA_ABRE) VALUES "
          "(1, 1, 1, '2024-03-14');");
    EXPECT_FALSE(c.dm.VerificaCaixaFechado()) << "o caixa de ontem ficou aberto";
    // The update has no WHERE and closes every row present, so it has to run before today's
    // opening is inserted.
    t.sql("UPDATE ABRE_FECHA_CAIXA SET DATA_FECHA = '2024-03-14';"
          "INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, DATA_ABRE) VALUES "
          "(2, 1, 1, '2024-03-15');");
    EXPECT_TRUE(c.dm.VerificaCaixaFechado());
    EXPECT_TRUE(c.dm.VerificaCaixaAberto());
}

TEST(Consultas, TextosFixos) {
    EXPECT_EQ(TDM::RetiraPonto("1.234,56"), QStringLiteral("123456"));
    EXPECT_EQ(TDM::CalcTipoCartao(" C "), QStringLiteral("CRÉDITO"));
    EXPECT_EQ(TDM::CalcTipoCartao("D"), QStringLiteral("DÉBITO"));
    EXPECT_EQ(TDM::CalcTipoCartao("A"), QStringLiteral("CRÉDITO/DÉBITO"));
    EXPECT_EQ(TDM::CalcTipoCartao("X"), QString());
    EXPECT_EQ(VersaoComPontos("1271"), QStringLiteral("1.2.7.1"));
}

TEST(EscalaDeJanelas, FatoresDaTela) {
    struct Caso {
        int largura, altura;
        // The factors are percentages of a 1024 x 768 design, so 800 / 1024 gives 78.125. The
        // expected window height factor differs by screen: PW plus 10 at 800 x 600, the mean of PW
        // and PH at 1920 x 1080, and PW alone at 1280 x 1024.
        double pw, ph, alturaJanela;
    };
    const Caso casos[] = {
        {1024, 768, 100, 100, 100},
        {800, 600, 78.125, 78.125, 88.125},
        {1920, 1080, 187.5, 140.625, (187.5 + 140.625) / 2},
        {1280, 1024, 125, 133.33333333333334, 125},
    };
    for (const Caso& c : casos) {
        const TFatoresEscala f = FatoresEscala(c.largura, c.altura);
        EXPECT_DOUBLE_EQ(f.PW, c.pw) << c.largura;
        EXPECT_DOUBLE_EQ(f.PH, c.ph) << c.largura;
        EXPECT_DOUBLE_EQ(f.Altura(), c.alturaJanela) << c.largura;
    }
    EXPECT_EQ(Escala(200, 100), 200);
    // Exact halves go to the even neighbour: 2.5 becomes 2, while 3.5 becomes 4.
    EXPECT_EQ(Escala(5, 50), 2) << "metade para o par";
    EXPECT_EQ(Escala(7, 50), 4) << "metade para o par";
    EXPECT_EQ(Escala(478, 88.125), 421);
}

TEST(EscalaDeJanelas, JanelaCentralizadaNaTela) {
    TDM dm;
    dm.PW = 78.125;
    dm.PH = 78.125;
    QWidget janela;
    janela.resize(400, 300);
    auto* rotulo = new QLabel(QStringLiteral("x"), &janela);
    rotulo->setObjectName(QStringLiteral("Rotulo"));
    rotulo->setGeometry(100, 40, 200, 20);
    dm.ScaleForm(&janela, false);
    // 400 x 300 by 78.125 %, across and down alike.
    EXPECT_EQ(janela.size(), QSize(312, 234));
    // Each value is scaled and rounded by itself: 78.125 to 78, 31.25 to 31, 156.25 to 156 and
    // 15.625 to 16. The window's width of 312.5 is a half and goes to the even 312.
    EXPECT_EQ(rotulo->geometry(), QRect(78, 31, 156, 16));
    const QSize tela = TamanhoTela(&janela);
    EXPECT_EQ(janela.pos(), QPoint((tela.width() - 312) / 2, (tela.height() - 234) / 2));
}

// Registering till 3 also takes the active flag away from till 1. Repeating the call must leave
// one till and the same 23 index rows, with the failed inserts showing up only in the log.
TEST(CadastraCaixa, NovoCaixaAtivoEUnico) {
    TerminalTeste t;
    DMConectado c(t);
    c.dm.Cadastra_Caixa(3, 5);
    c.dm.Cadastra_Caixa(3, 5); // the second time every insert fails and is passed over
    EXPECT_EQ(t.valor("SELECT COUNT(*) FROM CAIXA WHERE COD_CAI = 3").toInt(), 1);
    EXPECT_EQ(t.valor("SELECT DESC_CAI FROM CAIXA WHERE COD_CAI = 3").toString(), "CAIXA 003");
    EXPECT_EQ(t.valor("SELECT NFCE_SERIE FROM CAIXA WHERE COD_CAI = 3").toInt(), 5);
    EXPECT_EQ(t.valor("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 3").toInt(), 1);
    EXPECT_EQ(t.valor("SELECT ATIVO FROM CAIXA WHERE COD_CAI = 3").toString().trimmed(), "S");
    EXPECT_EQ(t.valor("SELECT ATIVO FROM CAIXA WHERE COD_CAI = 1").toString().trimmed(), "N");
    EXPECT_EQ(t.valor("SELECT COUNT(*) FROM INDICE_ECF WHERE COD_CAI = 3").toInt(), 23);
    EXPECT_EQ(t.valor("SELECT DESCRICAO_ECF FROM INDICE_FORMA_PAGAMENTO WHERE COD_CAIXA = 3 AND "
                      "COD_FORMA = 9")
                  .toString(),
              "PIX");
    EXPECT_TRUE(Log().contains(QStringLiteral("Cadastro do caixa, inclusão em CAIXA")))
        << Log().toStdString();
}

// Till 1 is already in the database, so registering it must add neither a till nor index rows.
TEST(CadastraCaixa, Caixa1VemComOBanco) {
    TerminalTeste t;
    DMConectado c(t);
    const int antes = t.valor("SELECT COUNT(*) FROM INDICE_ECF").toInt();
    c.dm.Cadastra_Caixa(1, 1);
    EXPECT_EQ(t.valor("SELECT COUNT(*) FROM CAIXA").toInt(), 1);
    EXPECT_EQ(t.valor("SELECT COUNT(*) FROM INDICE_ECF").toInt(), antes);
}

// MostraPopUp is not asked for a handle here, so the notice is found among the application's
// top-level windows by its object name and visibility.
TEST(Toast, MostradoNoCantoDaTela) {
    TDM dm;
    dm.MostraPopUp(QStringLiteral("Aviso"), QStringLiteral("Estoque atualizado"), false);
    QWidget* toast = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("TPopup") && w->isVisible())
            toast = w;
    // Stops the test here, since the lines below dereference the pointer.
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->findChild<QLabel*>("Tit")->text(), QStringLiteral("Aviso"));
    EXPECT_EQ(toast->findChild<QLabel*>("Men")->text(), QStringLiteral("Estoque atualizado"));
    const QRect tela = QGuiApplication::primaryScreen()->geometry();
    // The right edge of the notice touches the right edge of the primary screen.
    EXPECT_EQ(toast->x(), tela.width() - toast->width());
    // Top-level windows are shared by the whole process, so a notice left open could be found by a
    // later search.
    toast->close();
}
