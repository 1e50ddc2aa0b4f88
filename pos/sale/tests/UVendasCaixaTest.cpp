// The sale screen on the upgraded demo terminal, driven with keys: the entry
// line, the product lookup, the key table, cancelling, the start and the
// small dialogs. Each state reached leaves a picture in test-output/screens/.
#include "UVendasCaixa.h"
#include "MundoEmissao.h"
#include "MundoVenda.h"
#include "UAtalhos.h"
#include "UBanco.h"
#include "UCaminhos.h"
#include "UConsVend.h"
#include "UDM.h"
#include "UDialog.h"
#include "UECF.h"
#include "UFormasPagamento.h"
#include "UMultiThreadNew.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "USelLoja.h"
#include "USelSerie.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using velk::Currency;
using velk::teste::RoteiroModal;

namespace {

// Drives the sale window with key presses and checks three places: the database rows, the widgets
// and the global sale state, such as CodVendaAtual and TotalVenda. The TelaVenda fixture sets the
// globals, Abre shows the window, Digita and Tecla type into it, and Item, Itens and Memo read the
// result. A modal dialog holds up the key press that opens it, so its answer must be registered on
// roteiro before that key is sent. Two tables of cases cover amounts and product lookup; several
// later tests open a small dialog directly, without the sale window.
Currency M(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

// The result of save is not looked at, so a picture that cannot be written does not fail the test
// that wanted it.
void Grava(QWidget* janela, const QString& nome) {
    janela->grab().save(velk::teste::PastaSaidaTeste(QStringLiteral("screens")) + u'/' + nome +
                        QStringLiteral(".png"));
}

// Answers MostraMensagem with `texto` under `titulo` (Sim/OK, or Não).
void Mensagem(RoteiroModal& r, const QString& titulo, const QString& texto, bool sim = true) {
    // texto and sim are captured by value because the lambda runs only when the dialog opens, long
    // after this function has returned and its arguments are gone.
    r.espera(titulo, [texto, sim](QDialog& j) {
        EXPECT_EQ(j.findChild<QLabel*>(QStringLiteral("Men"))->text(), texto);
        j.findChild<QPushButton*>(sim ? QStringLiteral("Sim") : QStringLiteral("Nao"))->click();
    });
}

// Answers the plain message box.
void Plana(RoteiroModal& r, const QString& texto) {
    // The title is fixed, so this answers only boxes titled "VELK NFCe"; a box with another title
    // needs Mensagem, Pergunta or its own espera.
    r.espera(QStringLiteral("VELK NFCe"), [texto](QDialog& j) {
        EXPECT_EQ(qobject_cast<QMessageBox*>(&j)->text(), texto);
        j.accept();
    });
}

// A system question box answered Yes or No.
void Pergunta(RoteiroModal& r, const QString& titulo, bool sim) {
    r.espera(titulo, [sim](QDialog& j) {
        auto* caixa = qobject_cast<QMessageBox*>(&j);
        ASSERT_NE(caixa, nullptr);
        // The button is really clicked because the answer of a message box is the button that was
        // pressed; accept() would close it without choosing Yes or No.
        caixa->button(sim ? QMessageBox::Yes : QMessageBox::No)->click();
    });
}

class TelaVenda : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the database world, declared first, outlives the
    // folder, the dialog script and the window that depend on it.
    teste::MundoVenda mundo;
    QTemporaryDir pasta;
    RoteiroModal roteiro;
    std::unique_ptr<TFrmVendasCaixa> w;

    // These settings are globals and outlive a test, so each test starts by putting them back to
    // known values. A test that needs another value sets it after this constructor, some before
    // Abre and some after it.
    TelaVenda() {
        VersaoBanco = QStringLiteral("1271");
        VendeEstoqueNegativo = false;
        PQSempre = false;
        AbreBuscaProdutoSempre = false;
        BuscarSempreCodBarras = false;
        ColocaZeros = false;
        NumZeros = 0;
        IndiceBalanca = 0;
        CertificadoVencido = false;
        ServidorVELK = false;
        ConectadoVELK = false;
        SelecionaCliente = false;
        UsaEstoqueReserva = false;
        InutilizarNFCeAuto = false;
        AvisoBackupClose = false;
        ExibeNotaVersao = false;
        CodVendedor = 0;
        TipoDescontoItem = QStringLiteral("$");
        // A small picture is enough, but the file must exist: without a background the window
        // reports the missing skin and ends the program, as SemFundoDoTemaAvisaRegistraETermina
        // shows.
        QImage fundo(64, 48, QImage::Format_RGB32);
        fundo.fill(QColor(230, 236, 242));
        DM->FundoCaixa = pasta.path() + QStringLiteral("/fundo.png");
        fundo.save(DM->FundoCaixa);
    }

    // The order matters: first the window goes, then the background threads are ended, and only
    // after this body does mundo, with its database, get destroyed.
    ~TelaVenda() override {
        w.reset();
        // The start-up job must be done with the database before it is dropped.
        ListaMultiThread.TerminarTodos();
        // The registry is global and the handlers capture locals of a test by reference. Left in
        // place, they would be called by a later test with references to variables that no longer
        // exist. An empty handler takes the entry out.
        for (const char* nome : {"TFrmFechaVenda", "AbreGaveta", "TfrmQuantidadePreco"})
            RegistraJanela(QString::fromLatin1(nome), {});
        RegistraInutilizarNFCe({});
    }

    // Shows the window and waits until it is active, since the key helpers depend on where the
    // focus is. The default tag 4 suits tests that close the window and carry on; tag 0 makes
    // closing end the whole program, so it is used only inside a child process.
    void Abre(int tag = 4) {
        w = std::make_unique<TFrmVendasCaixa>();
        w->Tag = tag;
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        // With the timers stopped the footer and the manager's message change only when a test
        // calls the timer method itself, which keeps the checks independent of how fast the test
        // runs.
        w->Timer1.stop();
        w->RecadoGerente.stop();
        w->TROCA_MEN.stop();
    }

    // Falls back to the window when no child has the focus, so function keys still arrive
    // somewhere. It looks only inside the sale window; scripts for a modal dialog must find that
    // dialog's own fields and send keys to them.
    QWidget* Foco() { return w->focusWidget() ? w->focusWidget() : w.get(); }

    void Tecla(int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(Foco(), static_cast<Qt::Key>(tecla), mods);
    }

    // Types the entry and presses Enter in the entry line.
    void Digita(const QString& texto) {
        // Tecla asks for the focus again, so Enter follows it if typing the text moved it to
        // another field.
        QTest::keyClicks(Foco(), texto);
        Tecla(Qt::Key_Return);
    }

    // The printed list has five header lines, then two lines for each item. The first item is
    // therefore at indexes 5 and 6, a list of 5 lines has no items, and one of 7 lines has exactly
    // one.
    QStringList Memo() const { return w->ui.MemoItens->toPlainText().split(u'\n'); }

    // Reads the row straight from the database by its ORDEM within the current sale. It follows
    // CodVendaAtual, so after a sale is cancelled and that global is 0, the old sale must be
    // queried with a code saved earlier.
    QVariant Item(int ordem, const char* coluna) {
        return mundo.valor(QStringLiteral("SELECT %1 FROM ITENS_VENDA WHERE COD_VEN = %2 AND "
                                          "ORDEM = %3")
                               .arg(QString::fromLatin1(coluna))
                               .arg(CodVendaAtual)
                               .arg(ordem));
    }

    // Counts rows, whatever their CANCELADO flag says. An item cancelled through the window is
    // deleted, so it does lower this count.
    int Itens() {
        return mundo
            .valor(QStringLiteral("SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN = %1")
                       .arg(CodVendaAtual))
            .toInt();
    }
};

// ---- Entry line --------------------------------------------------------------------

struct CasoLinha {
    // Becomes part of the test name and of the picture's file name, so it has to be unique in the
    // table and hold only letters, digits or underscores.
    const char* nome;
    const char* sql; // set-up of the case
    // Decides how the product of quantity and price is brought to cents: 0,335 x 9,99 = 3,34665
    // gives 3,34 when cut and 3,35 when rounded.
    bool truncar;
    const char* desconto; // typed after F5 (percent), "" for none
    const char* entrada;
    const char* quant;      // ITENS_VENDA.QUANT
    const char* descontoDb; // ITENS_VENDA.DESCONTO
    const char* linha2Fim;  // end of the item's second list line
    const char* total;      // TotalVenda
};

// GoogleTest finds this by its name and prints the case's name in failures instead of the raw
// bytes of the struct.
void PrintTo(const CasoLinha& c, std::ostream* os) {
    *os << c.nome;
}

class LinhaEntrada : public TelaVenda, public testing::WithParamInterface<CasoLinha> {};

TEST_P(LinhaEntrada, VendeEListaComoGravado) {
    const CasoLinha& c = GetParam();
    if (*c.sql)
        mundo.sql(QString::fromLatin1(c.sql));
    // Every case writes it, true or false, so none inherits the setting from the case that ran
    // before it.
    TruncarValores = c.truncar;
    Abre();
    w->DescontoItemVendaAtivo = true;
    // The discount comes before the item and goes through the same entry line. F5 must have
    // switched the symbol from the fixture's "$" to "%", otherwise the 10 of a case would be an
    // amount and not a percentage.
    if (*c.desconto) {
        Tecla(Qt::Key_F5);
        EXPECT_EQ(w->ui.DescSimb->text(), QStringLiteral("%"));
        Digita(QString::fromLatin1(c.desconto));
    }
    Digita(QString::fromLatin1(c.entrada));
    Grava(w.get(), QStringLiteral("venda-linha-") + QString::fromLatin1(c.nome));
    ASSERT_GT(CodVendaAtual, 0);
    ASSERT_EQ(Itens(), 1);
    // Compared as Currency and not as text, so trailing zeros in the database value make no
    // difference.
    EXPECT_EQ(ValorMonetario(Item(1, "QUANT")), M(c.quant));
    EXPECT_EQ(ValorMonetario(Item(1, "DESCONTO")), M(c.descontoDb));
    const QStringList memo = Memo();
    // Five header lines plus two for the item; the check stops the test before memo[6] is read
    // from a shorter list.
    ASSERT_GE(memo.size(), 7);
    EXPECT_EQ(memo[0], QStringLiteral("                C U P O M  F I S C A L"));
    EXPECT_TRUE(memo[6].endsWith(QString::fromUtf8(c.linha2Fim))) << memo[6].toStdString();
    EXPECT_EQ(TotalVenda, M(c.total));
    EXPECT_EQ(w->ui.PanelNomeProduto->text().isEmpty(), false);
    EXPECT_TRUE(w->ui.EdtCodBarra->isEnabled());
    EXPECT_TRUE(w->ui.EdtCodBarra->text().isEmpty());
}

// Worked amounts: 3 x 24,90 = 74,70. For 12,50 of a product at 24,90 the quantity is 0,50201, kept
// as 0,502. With ten percent, 3 x 0,33 = 0,99 gives 0,099, stored as 0,09, which leaves 0,90. In
// the last case 10,00 / 150 gives 0,0667; that makes 10,005, rounded to 10,01, so a discount of
// 0,01 brings the total back to the 10,00 the customer asked for.
INSTANTIATE_TEST_SUITE_P(
    Tabela, LinhaEntrada,
    testing::Values(
        CasoLinha{"tres", "", false, "", "3*7891000000014", "3", "0", "74,70", "74.7"},
        CasoLinha{"valor", "", false, "", "12,50/7891000000014", "0.502", "0", "12,50", "12.5"},
        CasoLinha{"desconto10", "UPDATE PRODUTO SET VALOR_PRO = 0.33 WHERE COD_PRO = 2;", false,
                  "10", "3*7891000000021", "3", "0.09", "0,90", "0.9"},
        CasoLinha{"desconto100", "", false, "100", "5*7891000000014", "5", "124.5", "0,00", "0"},
        CasoLinha{"truncado", "UPDATE PRODUTO SET VALOR_PRO = 9.99 WHERE COD_PRO = 2;", true, "",
                  "0,335*7891000000021", "0.335", "0", "3,34", "3.34"},
        // Rounded to cents as the receipt's vProd, not to four decimals.
        CasoLinha{"arredondado", "UPDATE PRODUTO SET VALOR_PRO = 9.99 WHERE COD_PRO = 2;", false,
                  "", "0,335*7891000000021", "0.335", "0", "3,35", "3.35"},
        // 10,01 at 150,00: 0,0667 gives 10,00, so 0,0668 (10,02) less 0,01.
        CasoLinha{"valoracimade100", "UPDATE PRODUTO SET VALOR_PRO = 150 WHERE COD_PRO = 2;", true,
                  "", "10,01/7891000000021", "0.0668", "0.01", "10,01", "10.01"},
        CasoLinha{"valoracimade100arredondado",
                  "UPDATE PRODUTO SET VALOR_PRO = 150 WHERE COD_PRO = 2;", false, "",
                  "10,00/7891000000021", "0.0667", "0.01", "10,00", "10"}),
    [](const testing::TestParamInfo<CasoLinha>& i) { return std::string(i.param.nome); });

TEST_F(TelaVenda, LetraForaDePQEIgnorada) {
    Abre();
    Digita(QStringLiteral("A7891000000014"));
    // The filter drops the letter; what reaches the line is the barcode only.
    EXPECT_EQ(Itens(), 1);
    // Forgets the open sale, so an entry that got through now would have to open a new one and
    // would show in the count of VENDAS.
    CodVendaAtual = 0;
    // setText does not pass through the key press filter, so this time the letter is really in the
    // line when the handler sees Enter. The entry must then be dropped without a sale, an item or
    // a message.
    w->ui.EdtCodBarra->setText(QStringLiteral("X7891000000014"));
    const int antes = mundo.valor(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).toInt();
    w->EdtCodBarraKeyDown(Qt::Key_Return);
    EXPECT_EQ(mundo.valor(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).toInt(), antes);
    EXPECT_TRUE(w->ui.EdtCodBarra->isEnabled());
    EXPECT_EQ(roteiro.vistas(), 0);
}

TEST_F(TelaVenda, DescontoAcimaDeCemPorCentoRecusado) {
    Abre();
    w->DescontoItemVendaAtivo = true;
    Tecla(Qt::Key_F5);
    // Just above the limit: 100 percent is accepted, as the case "desconto100" shows with a total
    // of zero. The value can be typed; it is refused only when the product is entered.
    Digita(QStringLiteral("100,01"));
    Mensagem(roteiro, QStringLiteral("Desconto maior total"),
             QStringLiteral("Valor do desconto maior que o valor total do produto!"));
    Digita(QStringLiteral("5*7891000000014"));
    EXPECT_EQ(Itens(), 0);
    // Only the five header lines: the refused item left nothing in the list.
    EXPECT_EQ(Memo().size(), 5);
    EXPECT_TRUE(TotalVenda.EhZero());
}

// ---- Lookup ------------------------------------------------------------------------

const char* const Produto123 =
    "INSERT INTO PRODUTO (COD_PRO, NOME_PRO, DESC_CUPOM, REFERENCIA_PRO, COD_LAB, COD_SEC, "
    "CODIGO_SETOR_ESTOQUE, CODIGO_TIPO, COD_PRODUTO_ESTOQUE, CODIGO_BARRA_PRO, "
    "CODIGO_UNIDADE_SAIDA, CODIGO_UNIDADE_ENTRADA, VALOR_PRO, PROMOCAO_PRO, PRECO_PRAZO_PRO, "
    "PRECO_CUSTO, ATIVO_PRO, CONTROLA_ESTOQUE_PRO, PRODUTO_PESADO_PRO, COMPLEMENTO_PRO, "
    "ST_CONT_EST, ISENTO_PIS_COFINS_PRO, TIPO_PRODUCAO, ICMS_CF_EST, ICMS_CF_FORA, CST_CF_EST, "
    "CST_CF_FORA, CSOSN, CFOP_VENDAS_CF_EST, CFOP_VENDAS_CF_FORA, COD_NCM, NCM_EX, CEST, CST_PIS, "
    "CST_COFINS, ULTIMA_ALTERACAO) VALUES (123, 'QUEIJO MINAS KG', 'QUEIJO MINAS KG', 'REF0123', "
    "1, 1, 1, 1, 123, '7899999000123', 1, 1, 25.00, 0, 25.00, 18.50, 'S', 'S', 'N', 'N', 'N', "
    "'S', '1', 22, 22, '000', '000', '102', 5102, 6102, '04061010', 0, NULL, '01', '01', "
    "'2024-01-15');\n"
    "INSERT INTO ESTOQUE (COD_EMP, COD_PRO, ESTOQUE, CODIGO_LOCAL_ESTOQUE) VALUES (1, 123, 50, "
    "1);\n";

struct CasoBusca {
    // Used for the test name and the picture, as in CasoLinha, with the same limits on its
    // characters.
    const char* nome;
    const char* sql;
    // Tells what the amount on a scale label means. For 2012300012507 the digits 1250 before the
    // last one are either a price, 12,50 / 25,00 = 0,5 kg, or a weight of 1,250 kg.
    int precoPeso;
    const char* entrada;
    int produto;        // 0: nothing written
    const char* quant;  // of the item written
    const char* valor;  // unit price written
    const char* linha1; // start of the item's first list line
};

void PrintTo(const CasoBusca& c, std::ostream* os) {
    *os << c.nome;
}

class Busca : public TelaVenda, public testing::WithParamInterface<CasoBusca> {};

TEST_P(Busca, ProdutoEValores) {
    const CasoBusca& c = GetParam();
    // The extra product is inserted for every case, then the case's own changes are applied on
    // top, so both are there before the window opens.
    mundo.sql(QString::fromLatin1(Produto123) + QString::fromLatin1(c.sql));
    Abre();
    PrecoPesoBalanca = c.precoPeso;
    // With four digits for the code, the label's 0123 after the leading 2 leads to product 123.
    TamanhoCodigoBalanca = 4;
    Digita(QString::fromLatin1(c.entrada));
    Grava(w.get(), QStringLiteral("venda-busca-") + QString::fromLatin1(c.nome));
    // A refused entry must leave no row and an enabled line. The checks below need an item, so the
    // case ends here.
    if (c.produto == 0) {
        EXPECT_EQ(Itens(), 0);
        EXPECT_TRUE(w->ui.EdtCodBarra->isEnabled());
        return;
    }
    ASSERT_EQ(Itens(), 1);
    EXPECT_EQ(Item(1, "COD_PRO").toInt(), c.produto);
    EXPECT_EQ(ValorMonetario(Item(1, "QUANT")), M(c.quant));
    // An empty valor skips the price check; the "embalagem" case leaves it out and checks the
    // product and quantity instead.
    if (*c.valor)
        EXPECT_EQ(ValorMonetario(Item(1, "VALOR")), M(c.valor));
    // value(5) gives an empty string when the list is shorter, so a missing line fails the
    // comparison instead of reading past the end.
    EXPECT_TRUE(Memo().value(5).startsWith(QString::fromLatin1(c.linha1)))
        << Memo().value(5).toStdString();
}

// In "barras2" the label's digits are also a product's registered barcode, and the barcode wins.
// The shop's day is 14 March 2025: a promotion ending that day still applies at 20, one that ended
// on the 13th does not. With "SEM GTIN" the product is found by its code 1 and listed with that
// code padded to 13 digits. The box barcode in "embalagem" sells 12 units of product 25.
INSTANTIATE_TEST_SUITE_P(
    Tabela, Busca,
    testing::Values(
        CasoBusca{"etiquetapreco", "", 0, "2012300012507", 123, "0.5", "25", "1   7899999000123"},
        CasoBusca{"etiquetapeso", "", 1, "2012300012507", 123, "1.25", "25", "1   7899999000123"},
        CasoBusca{"barras2",
                  "UPDATE PRODUTO SET CODIGO_BARRA_PRO = '2012300012507' WHERE COD_PRO = 2;", 0,
                  "2012300012507", 2, "1", "8.49", "1   2012300012507"},
        CasoBusca{"quinze", "", 0, "123456789012345", 0, "", "", ""},
        CasoBusca{"promocaohoje",
                  "UPDATE PRODUTO SET PROMOCAO_PRO = 20, DATA_PRO_INI = NULL, DATA_PRO_FIM = "
                  "'2025-03-14' WHERE COD_PRO = 1;",
                  0, "7891000000014", 1, "1", "20", "1   7891000000014  Pp ARROZ"},
        CasoBusca{"promocaoontem",
                  "UPDATE PRODUTO SET PROMOCAO_PRO = 20, DATA_PRO_INI = NULL, DATA_PRO_FIM = "
                  "'2025-03-13' WHERE COD_PRO = 1;",
                  0, "7891000000014", 1, "1", "24.9", "1   7891000000014  ARROZ"},
        CasoBusca{"semgtin", "UPDATE PRODUTO SET CODIGO_BARRA_PRO = 'SEM GTIN' WHERE COD_PRO = 1;",
                  0, "1", 1, "1", "24.9", "1   0000000000001  ARROZ"},
        CasoBusca{"embalagem", "", 0, "7891000000373", 25, "12", "", "1   "}),
    [](const testing::TestParamInfo<CasoBusca>& i) { return std::string(i.param.nome); });

TEST_F(TelaVenda, LimiteDeQuantidade) {
    Abre();
    // The maximum itself is allowed: 10 sells without a question, while 10,001 is already above it
    // and asks. The answer No must leave the first item as the only one, and the single dialog
    // seen proves that 10 did not ask.
    w->QuantMaximaVendas = Currency::DeInteiro(10);
    Digita(QStringLiteral("10*7891000000014"));
    EXPECT_EQ(Itens(), 1);
    Mensagem(roteiro, QStringLiteral("QUANTIDADE"),
             QStringLiteral("Uma quantidade superior a 10 itens foi informada, deseja continuar?"),
             false);
    Digita(QStringLiteral("10,001*7891000000014"));
    EXPECT_EQ(Itens(), 1);
    EXPECT_EQ(roteiro.vistas(), 1);
}

TEST_F(TelaVenda, SemEstoque) {
    // The basket's own count is what the check reads, not its components'.
    mundo.sql(QStringLiteral("UPDATE ESTOQUE SET ESTOQUE = 0 WHERE COD_PRO = 36;"));
    Abre();
    // Registered before the barcode is typed, because the message appears while Enter is still
    // being handled.
    Mensagem(roteiro, QStringLiteral("Sem estoque"),
             QStringLiteral("Verifique o estoque do produto."));
    Digita(QStringLiteral("7891000000366"));
    Grava(w.get(), QStringLiteral("venda-sem-estoque"));
    EXPECT_EQ(Itens(), 0);
    EXPECT_TRUE(w->ui.EdtCodBarra->isEnabled());
}

// Every product of the demo shop sells as the stock check reads it, by its
// barcode and by its box's: the basic-goods basket (a kit) included.
TEST_F(TelaVenda, TodoProdutoDaDemonstracaoSeVende) {
    // LIST joins all codes into one value, so a single query followed by a split yields the whole
    // set.
    const QStringList produtos =
        mundo.valor(QStringLiteral("SELECT LIST(TRIM(CODIGO_BARRA_PRO), ',') FROM PRODUTO"))
            .toString()
            .split(u',');
    const QStringList caixas =
        mundo.valor(QStringLiteral("SELECT LIST(TRIM(CODIGO_BARRA), ',') FROM PRODUTO_EMBALAGENS"))
            .toString()
            .split(u',');
    // The sizes are fixed on purpose: an empty or shortened list would let the loop below pass
    // without having tried every product.
    ASSERT_EQ(produtos.size(), 36);
    ASSERT_TRUE(produtos.contains(QStringLiteral("7891000000366")));
    ASSERT_EQ(caixas.size(), 2);
    Abre();
    int vendidos = 0;
    for (const QString& codigo : produtos + caixas) {
        Digita(codigo);
        // One more row is expected after each code. The counter is then taken from the database,
        // so a product that fails is reported once and does not make all the following ones fail
        // too.
        EXPECT_EQ(Itens(), ++vendidos) << codigo.toStdString();
        vendidos = Itens();
    }
    EXPECT_EQ(roteiro.vistas(), 0);
}

TEST_F(TelaVenda, ItemNaoGravadoNaoEListadoNemContado) {
    Abre();
    Digita(QStringLiteral("7891000000014"));
    ASSERT_EQ(Itens(), 1);
    // A product whose snapshot cannot be written (NCM too long for the item).
    mundo.sql(QStringLiteral("UPDATE PRODUTO SET COD_NCM = '123456789' WHERE COD_PRO = 2;"));
    // The text is left unchecked because it comes from the database error; what matters is that
    // the cashier is told and the window can go on.
    roteiro.espera(QStringLiteral("VELK NFCe"), [](QDialog& j) { j.accept(); });
    Digita(QStringLiteral("7891000000021"));
    EXPECT_EQ(Itens(), 1);
    // The counter, the total and the list must all stand as they did after the first item. If any
    // of them moved before the row was written, the screen would show something the database does
    // not have.
    EXPECT_EQ(OrdemItem, 1);
    EXPECT_EQ(TotalVenda, M("24.9"));
    EXPECT_EQ(Memo().size(), 7);
}

// ---- Keys ----------------------------------------------------------------------------

TEST_F(TelaVenda, F11PedeClienteAcimaDeDezMil) {
    int fechamentos = 0;
    // Takes the place of the closing window and only counts how often F11 gets as far as opening
    // it.
    RegistraJanela(QStringLiteral("TFrmFechaVenda"), [&](int) {
        ++fechamentos;
        return 0;
    });
    // Prices chosen to meet the limit exactly: 9.999,99 alone is below it, and the extra 0,01
    // makes 10.000,00, which must already ask for the customer.
    mundo.sql(QStringLiteral("UPDATE PRODUTO SET VALOR_PRO = 9999.99 WHERE COD_PRO = 1;"
                             "UPDATE PRODUTO SET VALOR_PRO = 0.01 WHERE COD_PRO = 2;"));
    Abre();
    Digita(QStringLiteral("7891000000014"));
    Tecla(Qt::Key_F11);
    EXPECT_EQ(fechamentos, 1);
    EXPECT_EQ(w->ui.PanelNomeProduto->text(), QStringLiteral("FECHAR VENDA"));
    Digita(QStringLiteral("7891000000021"));
    EXPECT_EQ(TotalVenda, Currency::DeInteiro(10000));
    Mensagem(roteiro, QStringLiteral("Identificação do cliente obrigatória"),
             QStringLiteral("NFC-e com valor igual ou superior a R$ 10.000,00 (Dez mil reais), "
                            "deve identificar o cliente!\r\rDECRETO Nº 48.398 SEF-MG."));
    Tecla(Qt::Key_F11);
    // Still 1: the message came instead of the closing window, not before it.
    EXPECT_EQ(fechamentos, 1);
}

TEST_F(TelaVenda, F6ConformeAsLinhasDaVenda) {
    Abre();
    Digita(QStringLiteral("7891000000014"));
    // Removing the only item would leave an empty sale, so F6 refuses and points to cancelling the
    // sale instead.
    Mensagem(roteiro, QStringLiteral("AVISO"),
             QStringLiteral("Venda com 1 item, a venda deve ser cancelada!"));
    Tecla(Qt::Key_F6);
    Digita(QStringLiteral("7891000000021"));
    // Marks the first item as cancelled without removing its row. Only one live item is left, yet
    // F6 now opens the window, since the sale has two rows.
    mundo.sql(QStringLiteral("UPDATE ITENS_VENDA SET CANCELADO = 1 WHERE ORDEM = 1;"));
    roteiro.espera(QStringLiteral("Cancelamento de Item"), [this](QDialog& j) {
        EXPECT_EQ(w->ui.PanelNomeProduto->text(), QStringLiteral("CANCELANDO ITEM"));
        Grava(&j, QStringLiteral("cancela-item"));
        j.reject();
    });
    Tecla(Qt::Key_F6);
    // Leaving the window without cancelling anything must also take its caption off the panel.
    EXPECT_TRUE(w->ui.PanelNomeProduto->text().isEmpty());
}

TEST_F(TelaVenda, CtrlF1ComoF1) {
    Abre();
    Tecla(Qt::Key_F1, Qt::ControlModifier);
    // The window is left, and its Tag must keep the value it was opened with.
    EXPECT_EQ(w->Tag, 4);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(TelaVenda, F1ComVendaAbertaFica) {
    Abre();
    Digita(QStringLiteral("7891000000014"));
    // The same key that leaves an idle screen only warns here, because an item has already been
    // sold.
    Mensagem(roteiro, QStringLiteral("AVISO"), QStringLiteral("Venda Aberta!"));
    Tecla(Qt::Key_F1);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(TelaVenda, GavetaSoComCtrlG) {
    int aberturas = 0;
    RegistraJanela(QStringLiteral("AbreGaveta"), [&](int) {
        ++aberturas;
        return 0;
    });
    Abre();
    // Ctrl with the keypad's 7 must not be taken for Ctrl+G: no question may appear.
    Tecla(Qt::Key_7, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(roteiro.vistas(), 0);
    // The drawer opens only after a Yes, so the question is registered before the key and the
    // opening is counted after it.
    Pergunta(roteiro, QStringLiteral("Abrir Gaveta"), true);
    Tecla(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(aberturas, 1);
}

TEST_F(TelaVenda, F7SemVendaVoltaAoClientePadrao) {
    Abre();
    const int padrao = CodClientePadrao;
    // Any customer other than the default will do. With no sale to cancel, F7 still has to undo
    // this choice so that it does not carry over to the next sale.
    CodClienteVenda = padrao + 2;
    Mensagem(roteiro, QStringLiteral("CANCELAR VENDA"), QStringLiteral("Nenhuma venda em aberto!"));
    Tecla(Qt::Key_F7);
    EXPECT_EQ(CodClienteVenda, padrao);
}

TEST_F(TelaVenda, FecharCancelaVendaSemItens) {
    Abre();
    Digita(QStringLiteral("123456789012345")); // opens the sale, refuses the item
    // Saved now because the query after closing has to find this sale whatever happens to the
    // global.
    const int venda = CodVendaAtual;
    ASSERT_GT(venda, 0);
    // No answer is registered: a sale without items is cancelled on closing without asking the
    // cashier.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(
        mundo
            .valor(QStringLiteral("SELECT CANCELADA_VEN FROM VENDAS WHERE COD_VEN = %1").arg(venda))
            .toInt(),
        1);
}

TEST_F(TelaVenda, FecharComItensRecusado) {
    Abre();
    Digita(QStringLiteral("7891000000014"));
    Mensagem(roteiro, QStringLiteral("AVISO"),
             QStringLiteral("Venda Aberta!\r\rCancele (F7) ou Finalize (F11) a VENDA para "
                            "continuar!"));
    // close() is only a request to the window, which refuses it while the sale has items;
    // isVisible then shows that it stayed open.
    w->close();
    EXPECT_TRUE(w->isVisible());
    Grava(w.get(), QStringLiteral("venda-aberta"));
}

TEST_F(TelaVenda, AltPNaoPassaASenha) {
    QStringList argumentos;
    // Replaces the starting of programs, so nothing is run and the arguments can be examined. It
    // reports success so that the screen carries on normally.
    velk::DefineLancador([&](const QString&, const QStringList& a, bool) {
        argumentos = a;
        return velk::ResultadoProcesso{true, 0, {}};
    });
    Abre();
    Tecla(Qt::Key_P, Qt::AltModifier);
    // Removed before the checks, because the lambda refers to the local argumentos and a failing
    // ASSERT would leave the test at once.
    velk::DefineLancador({});
    ASSERT_EQ(argumentos.size(), 3);
    EXPECT_EQ(argumentos[0], QStringLiteral("MARIA"));
    // The password's place in the argument list is kept but left empty, so the third argument
    // stays in its position.
    EXPECT_TRUE(argumentos[1].isEmpty());
    EXPECT_EQ(argumentos[2], QStringLiteral("1"));
}

// ---- Cancelling ------------------------------------------------------------------------

TEST_F(TelaVenda, CancelaItemDoisDeTres) {
    Abre();
    Digita(QStringLiteral("7891000000014"));
    Digita(QStringLiteral("3*7891000000021"));
    Digita(QStringLiteral("7891000000014"));
    ASSERT_EQ(Itens(), 3);
    // 24,90 + 3 x 8,49 + 24,90 = 75,27.
    EXPECT_EQ(TotalVenda, M("75.27"));
    roteiro.espera(QStringLiteral("Cancelamento de Item"), [this](QDialog& j) {
        auto* item = j.findChild<QLineEdit*>(QStringLiteral("EdtItem"));
        auto* senha = j.findChild<QLineEdit*>(QStringLiteral("EdtSenha"));
        // A number without a row keeps the window open.
        Plana(roteiro, QStringLiteral("Verifique o Número do item"));
        // Only three items exist. The message answered just above is raised from inside this
        // dialog, so it was registered here, right before the key that causes it.
        QTest::keyClicks(item, QStringLiteral("7"));
        QTest::keyClick(senha, Qt::Key_Return);
        EXPECT_TRUE(j.isVisible());
        item->clear();
        QTest::keyClicks(item, QStringLiteral("2"));
        // Enter in the number field leads on to the password; Enter in the password field is what
        // carries out the cancelling.
        QTest::keyClick(item, Qt::Key_Return);
        QTest::keyClick(senha, Qt::Key_Return);
    });
    Tecla(Qt::Key_F6);
    EXPECT_EQ(Itens(), 2);
    // The row of item 2 is gone and the others are not renumbered: the third item keeps ORDEM 3,
    // which matches the number printed in the list.
    EXPECT_TRUE(Item(2, "COD_PRO").isNull());
    EXPECT_EQ(Item(3, "COD_PRO").toInt(), 1);
    EXPECT_EQ(TotalVenda, M("49.8"));
    // The printed list is not rewritten. The cancelling is added as a line of its own, while the
    // total drops by 25,47 to 49,80.
    EXPECT_EQ(Memo().filter(QStringLiteral("Cancelamento do Item")),
              QStringList({QStringLiteral("  *  Cancelamento do Item: 2")}));
    EXPECT_EQ(w->ui.EdtTotalVenda->text(), QStringLiteral("49,80"));
    Grava(w.get(), QStringLiteral("venda-item-cancelado"));
}

TEST_F(TelaVenda, SenhaInvalida) {
    // Set before the window opens, so that the attempts below are measured against a known
    // password.
    mundo.sql(QStringLiteral("UPDATE PARAMETROS SET SENHA_EXCLUIR_VENDA = 'ABC';"));
    Abre();
    Digita(QStringLiteral("7891000000014"));
    Digita(QStringLiteral("7891000000021"));
    roteiro.espera(QStringLiteral("Cancelamento de Item"), [this](QDialog& j) {
        QTest::keyClicks(j.findChild<QLineEdit*>(QStringLiteral("EdtItem")), QStringLiteral("1"));
        auto* senha = j.findChild<QLineEdit*>(QStringLiteral("EdtSenha"));
        Plana(roteiro, QStringLiteral("Senha Inválida"));
        QTest::keyClicks(senha, QStringLiteral("abd"));
        QTest::keyClick(senha, Qt::Key_Return);
        // A wrong attempt empties the field, so the next one can be typed without clearing it
        // first.
        EXPECT_TRUE(senha->text().isEmpty());
        // The item window does not fold case: "abc" is not "ABC".
        Plana(roteiro, QStringLiteral("Senha Inválida"));
        QTest::keyClicks(senha, QStringLiteral("abc"));
        QTest::keyClick(senha, Qt::Key_Return);
        // The third attempt matches exactly and closes the window; both refusals before it left it
        // open.
        QTest::keyClicks(senha, QStringLiteral("ABC"));
        QTest::keyClick(senha, Qt::Key_Return);
    });
    Tecla(Qt::Key_F6);
    EXPECT_EQ(Itens(), 1);
}

TEST_F(TelaVenda, CancelaVenda) {
    Abre();
    Digita(QStringLiteral("7891000000014"));
    // Cancelling sets CodVendaAtual to 0, so the code is kept here for the queries that follow.
    const int venda = CodVendaAtual;
    // Two dialogs come in turn: first the question, then the password window. Both are registered
    // before F7, since the key press returns only after the second is done.
    Pergunta(roteiro, QStringLiteral("Cancelar venda"), true);
    roteiro.espera(QStringLiteral("Senha para cancelar venda"), [this](QDialog& j) {
        EXPECT_EQ(w->ui.PanelNomeProduto->text(), QStringLiteral("CANCELANDO VENDA"));
        QTest::keyClick(j.findChild<QLineEdit*>(QStringLiteral("EdtSenha")), Qt::Key_Return);
    });
    Tecla(Qt::Key_F7);
    const QString onde = QStringLiteral(" WHERE COD_VEN = %1").arg(venda);
    EXPECT_EQ(mundo.valor(QStringLiteral("SELECT CANCELADA_VEN FROM VENDAS") + onde).toInt(), 1);
    // The smallest flag being 1 proves that every item was marked along with the sale, not just
    // one of them.
    EXPECT_EQ(
        mundo.valor(QStringLiteral("SELECT MIN(VENDA_CANCELADA) FROM ITENS_VENDA") + onde).toInt(),
        1);
    EXPECT_EQ(w->ui.PanelNomeProduto->text(), QStringLiteral("CAIXA LIVRE"));
    EXPECT_EQ(CodVendaAtual, 0);
    Grava(w.get(), QStringLiteral("venda-cancelada"));
}

// ---- Start -------------------------------------------------------------------------

TEST_F(TelaVenda, HomologacaoNaTela) {
    Abre();
    EXPECT_TRUE(w->ui.lbl_ambiente->isVisible());
    EXPECT_EQ(w->ui.lbl_ambiente->text(), QStringLiteral("Homologação"));
    EXPECT_EQ(w->ui.lbl_razao_emp->text(), QStringLiteral("MERCADINHO BOA VISTA"));
    EXPECT_EQ(w->ui.PanelNomeProduto->text(), QStringLiteral("CAIXA LIVRE"));
    EXPECT_TRUE(w->ui.Atendido->text().startsWith(QStringLiteral("Atendido por : \n")));
    Grava(w.get(), QStringLiteral("venda-inicio"));
    // The environment is changed in the database only, so the window must be built again to show
    // it; the first one is destroyed before the second opens.
    mundo.sql(QStringLiteral("UPDATE PARAMETROS SET NFCE_AMBIENTE = 1;"));
    w.reset();
    Abre();
    EXPECT_FALSE(w->ui.lbl_ambiente->isVisible());
}

TEST_F(TelaVenda, PendentesInutilizadasDepoisDeOitoDias) {
    // Two offline receipts of 8 and 9 days ago.
    const int oito = AbreCupom(0, 0, 0, 1, 2, 1, 0);
    const int nove = AbreCupom(0, 0, 0, 1, 2, 1, 0);
    mundo.sql(QStringLiteral("UPDATE VENDAS SET OFFLINE = 1, NFCE_NUM = 40, NFCE_SERIE = 1, "
                             "NFCE_CANCELADA = 'N', DATA_VEN = '2025-03-06' WHERE COD_VEN = %1;"
                             "UPDATE VENDAS SET OFFLINE = 1, NFCE_NUM = 41, NFCE_SERIE = 1, "
                             "NFCE_CANCELADA = 'N', DATA_VEN = '2025-03-05' WHERE COD_VEN = %2;")
                  .arg(oito)
                  .arg(nove));
    InutilizarNFCeAuto = true;
    // Collects the sales handed over for voiding. The handler takes the place of the real request
    // to the authority and runs while Abre opens the window.
    QList<int> inutilizadas;
    RegistraInutilizarNFCe(
        [&](int venda, int inicial, const QDate& data, const QString& j, int serie, int final) {
            // First and last number are both 41, so a range of a single number is voided and its
            // neighbour 40 is left alone.
            inutilizadas << venda;
            EXPECT_EQ(inicial, 41);
            EXPECT_EQ(final, 41);
            EXPECT_EQ(serie, 1);
            EXPECT_EQ(data, QDate(2025, 3, 5));
            EXPECT_EQ(j, QStringLiteral("Número da NFC-e não utilizado"));
        });
    roteiro.espera(QStringLiteral("Notas pendentes"), [](QDialog& j) {
        auto* caixa = qobject_cast<QMessageBox*>(&j);
        EXPECT_TRUE(caixa->text().startsWith(
            QStringLiteral("Existe(m) 2 nota(s) pendente(s) de autorização!\r\rApós 7 DIAS")));
        caixa->button(QMessageBox::No)->click();
    });
    Abre();
    EXPECT_EQ(inutilizadas, QList<int>({nove}));
    // The warning holds one entry of the message rotation, however often it comes.
    const int entradas = w->Mensagens.size();
    w->TROCA_MENTimer();
    w->TROCA_MENTimer();
    EXPECT_EQ(w->Mensagens.size(), entradas);
    EXPECT_EQ(
        w->Mensagens.count(QStringLiteral("                   Existe nota pendente de Autorização, "
                                          "clique aqui!   ")),
        1);
    Grava(w.get(), QStringLiteral("venda-pendentes"));
}

// The automatic voiding tries each old number on its own: the authority
// refusing one does not end the pass, and what was not voided is said on
// screen once, by the authority's answer.
TEST_F(TelaVenda, InutilizacaoAutomaticaTentaCadaNumero) {
    const int primeira = AbreCupom(0, 0, 0, 1, 2, 1, 0);
    const int segunda = AbreCupom(0, 0, 0, 1, 2, 1, 0);
    mundo.sql(QStringLiteral("UPDATE VENDAS SET OFFLINE = 1, NFCE_NUM = 41, NFCE_SERIE = 1, "
                             "NFCE_CANCELADA = 'N', DATA_VEN = '2025-03-05' WHERE COD_VEN = %1;"
                             "UPDATE VENDAS SET OFFLINE = 1, NFCE_NUM = 42, NFCE_SERIE = 1, "
                             "NFCE_CANCELADA = 'N', DATA_VEN = '2025-03-05' WHERE COD_VEN = %2;")
                  .arg(primeira)
                  .arg(segunda));
    InutilizarNFCeAuto = true;
    QList<int> tentadas;
    // Throws for the first sale only. The attempt is recorded before the throw, so the list shows
    // both that 41 was tried and that the pass went on to 42.
    RegistraInutilizarNFCe([&](int venda, int, const QDate&, const QString&, int, int) {
        tentadas << venda;
        if (venda == primeira)
            throw std::runtime_error("Rejeição: Um número da faixa já foi utilizado");
    });
    // The start also asks about pending receipts; answering No keeps the test on the sale screen.
    Pergunta(roteiro, QStringLiteral("Notas pendentes"), false);
    teste::MensagensVistas avisos;
    avisos.Responde(roteiro);
    Abre();
    // Removed as soon as the window is open, since the handler refers to the local list of
    // attempts.
    RegistraInutilizarNFCe({});
    EXPECT_EQ(tentadas, QList<int>({primeira, segunda}));
    // A list of exactly one message: the refused number appears with the text of the exception,
    // and the number that went through is not mentioned.
    EXPECT_EQ(avisos.textos,
              QStringList{QStringLiteral("NFC-e não inutilizada(s):\r\rNFC-e 41: "
                                         "Rejeição: Um número da faixa já foi utilizado")});
}

// Once the manager sent what was pending, the sale screen stops calling for
// it: at once on return, and through the whole message rotation.
TEST_F(TelaVenda, AvisoDePendenteSomeQuandoNadaPende) {
    const int venda = AbreCupom(0, 0, 0, 1, 2, 1, 0);
    mundo.sql(QStringLiteral("UPDATE VENDAS SET OFFLINE = 1, NFCE_NUM = 50, NFCE_SERIE = 1, "
                             "NFCE_CANCELADA = 'N' WHERE COD_VEN = %1;")
                  .arg(venda));
    // Clears the sale that the set-up worked with, so the window starts with none open and F8 is
    // not dealing with a sale in progress.
    CodVendaAtual = 0;
    const QString aviso = QStringLiteral("Existe nota pendente de Autorização, clique aqui!");
    Pergunta(roteiro, QStringLiteral("Notas pendentes"), false);
    Abre();
    EXPECT_TRUE(w->ui.MenGerente->text().contains(aviso));
    // The rotation reaches the notice's entry while it still pends.
    for (int i = 0; i < w->Mensagens.size() && !w->MensagemRodape.contains(aviso); ++i)
        w->TROCA_MENTimer();
    // Confirms that the loop stopped because it found the notice and not because it ran out of
    // entries. Without this, the later check that the notice is gone would prove little.
    EXPECT_TRUE(w->MensagemRodape.contains(aviso));
    // The manager (here a stand-in that sends it) is opened with F8.
    RegistraJanela(QStringLiteral("TFrmGerenciador"), [&](int) {
        mundo.sql(QStringLiteral("UPDATE VENDAS SET OFFLINE = 0, NFCE_PROTOCOLO = "
                                 "'131250000000050', NFCE_CSTAT = 100 WHERE COD_VEN = %1;")
                      .arg(venda));
        return 1;
    });
    Tecla(Qt::Key_F8);
    // Unregistered here because the fixture's destructor does not name this window, and the
    // handler refers to locals of this test.
    RegistraJanela(QStringLiteral("TFrmGerenciador"), {});
    EXPECT_FALSE(w->ui.MenGerente->text().contains(aviso))
        << w->ui.MenGerente->text().toStdString();
    // One step more than there are entries, so the rotation passes through all of them and wraps
    // round to the start.
    for (int i = 0; i <= w->Mensagens.size(); ++i) {
        w->TROCA_MENTimer();
        EXPECT_FALSE(w->ui.MenGerente->text().contains(aviso)) << i;
    }
    // The entry itself must be gone from the list as well, not merely skipped when the messages
    // are shown.
    for (const QString& m : w->Mensagens)
        EXPECT_FALSE(m.contains(aviso));
    Grava(w.get(), QStringLiteral("venda-sem-pendentes"));
}

// The start's question counts only the receipts pending authorisation; a
// number given up (never a receipt) is named as waiting for its voiding.
TEST_F(TelaVenda, PerguntaSeparaNumerosDesistidos) {
    // Both sales are offline with a number. What sets them apart is CANCELADA_VEN: 0 for the
    // receipt still waiting, 1 for the number given up.
    const int pendente = AbreCupom(0, 0, 0, 1, 2, 1, 0);
    const int desistida = AbreCupom(0, 0, 0, 1, 2, 1, 0);
    mundo.sql(QStringLiteral("UPDATE VENDAS SET OFFLINE = 1, NFCE_NUM = 40, NFCE_SERIE = 1, "
                             "NFCE_CANCELADA = 'N', CANCELADA_VEN = 0 WHERE COD_VEN = %1;"
                             "UPDATE VENDAS SET OFFLINE = 1, NFCE_NUM = 41, NFCE_SERIE = 1, "
                             "NFCE_CANCELADA = 'N', CANCELADA_VEN = 1 WHERE COD_VEN = %2;")
                  .arg(pendente)
                  .arg(desistida));
    InutilizarNFCeAuto = false;
    QString texto;
    // The text is copied out and compared after opening, so the whole message can be checked in
    // one place once the dialog has been answered.
    roteiro.espera(QStringLiteral("Notas pendentes"), [&texto](QDialog& j) {
        auto* caixa = qobject_cast<QMessageBox*>(&j);
        texto = caixa->text();
        caixa->button(QMessageBox::No)->click();
    });
    Abre();
    // The count is 1 although two numbers are open: 40 is the pending receipt, and 41 appears only
    // in the line about voiding.
    EXPECT_EQ(texto, QStringLiteral("Existe(m) 1 nota(s) pendente(s) de autorização!\r\rAtenção "
                                    "ao prazo de 7 DIAS para autorização de notas emitidas em "
                                    "contingência!\r\rNFC-e não emitida(s), aguardando "
                                    "inutilização: 41\r\rCONFAZ - AJUSTE SINIEF 19/16, DE 9 DE "
                                    "DEZEMBRO DE 2016.\r\rDeseja verificar agora?"));
}

// Without the skin's background the screen says so and ends; the log names
// the missing file for the shop's support.
TEST_F(TelaVenda, SemFundoDoTemaAvisaRegistraETermina) {
    // In the installation, which the death test's child shares (its temp
    // folders are its own).
    const QString falta = velk::RaizVelk() + QStringLiteral("/sem-tema/Skin/padrao/fundo.jpg");
    // Replaces the small picture made by the fixture with a path that does not exist.
    DM->FundoCaixa = falta;
    const auto abre = [&] {
        velk::teste::EsperaFimDoProcesso();
        roteiro.espera(QStringLiteral("NFC-e 1271"), [](QDialog& j) {
            const QLabel* men = j.findChild<QLabel*>(QStringLiteral("Men"));
            // Whatever happens in the child process is invisible to this one except for its exit
            // code and its stderr, so the message is written there to be matched below.
            std::fprintf(stderr, "[tema] %s\n", men ? qPrintable(men->text()) : "?");
            j.accept();
        });
        Abre();
        // Reached only if opening returned to its caller, which would mean the program did not
        // end; the matcher below demands that this mark is absent.
        std::fprintf(stderr, "[continuou]\n");
    };
    EXPECT_EXIT(abre(), testing::ExitedWithCode(0),
                testing::AllOf(testing::HasSubstr("[tema] Não foi possível caregar o Tema/Skin "
                                                  "Padrão, reinstale o NFC-e"),
                               testing::Not(testing::HasSubstr("[continuou]"))));
    // Read in the parent process, which can see the child's log because both use the same
    // installation folder.
    EXPECT_THAT(velk::teste::TextoLog().toStdString(),
                testing::HasSubstr(("Tema/Skin não encontrado: " + falta).toStdString()));
}

// Closing the checkout (Tag 0) ends the program; after 17:00 it starts the
// backup first. Run in a child process, which ends as the program does.
class BackupAoFechar : public TelaVenda,
                       public testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(BackupAoFechar, DepoisDasDezessete) {
    const auto [segundo, inicia] = GetParam();
    AvisoBackupClose = true;
    // With tag 0 the close further down is meant to end the program, so only the opening happens
    // here; the closing is left to the child process.
    Abre(0);
    // The start-up job's threads are finished before the child process is made, so that the
    // closing is tested without work still running beside it.
    ListaMultiThread.TerminarTodos();
    const auto fecha = [&] {
        velk::teste::EsperaFimDoProcesso();
        // Fixes the clock on the shop's day at 17:00 and the given second, so the result does not
        // depend on when the test is run.
        velk::FixaRelogio(QDateTime(teste::MomentoVenda().date(), QTime(17, 0, segundo)));
        // Writes the program's name and arguments to stderr instead of starting it, since that
        // output is what the parent process can check.
        velk::DefineLancador([](const QString& programa, const QStringList& a, bool) {
            std::fprintf(stderr, "[inicia] %s %s\n", qPrintable(QFileInfo(programa).fileName()),
                         qPrintable(a.join(u' ')));
            return velk::ResultadoProcesso{true, 0, {}};
        });
        w->close();
    };
    if (inicia)
        EXPECT_EXIT(fecha(), testing::ExitedWithCode(0),
                    testing::HasSubstr("[inicia] BackupVELK "));
    else
        EXPECT_EXIT(fecha(), testing::ExitedWithCode(0),
                    testing::Not(testing::HasSubstr("[inicia]")));
}

// The two sides of the limit: at 17:00:00 no backup starts yet, at 17:00:01 it does.
INSTANTIATE_TEST_SUITE_P(Horas, BackupAoFechar,
                         testing::Values(std::pair{0, false}, std::pair{1, true}));

// ---- Weighed items -------------------------------------------------------------------

TEST_F(TelaVenda, PesadoComQuantidadeDigitadaPedeSupervisor) {
    mundo.sql(QStringLiteral("UPDATE PRODUTO SET PRODUTO_PESADO_PRO = 'S' WHERE COD_PRO = 2;"
                             "UPDATE PARAMETROS SET SENHA_EXCLUIR_VENDA = 'CHEFE';"));
    Abre();
    // Makes the terminal one with a scale. Together with the product's weighed flag, this is why a
    // typed quantity needs the supervisor.
    IndiceBalanca = 1;
    // A wrong password refuses the item; the right one sells what was typed.
    roteiro.espera(QStringLiteral("Liberar Peso Balança"), [this](QDialog& j) {
        auto* senha = j.findChild<QLineEdit*>(QStringLiteral("EdtSenha"));
        Plana(roteiro, QStringLiteral("Senha Inválida"));
        QTest::keyClicks(senha, QStringLiteral("x"));
        QTest::keyClick(senha, Qt::Key_Return);
        // The wrong password leaves the window open, so the script has to leave it itself; leaving
        // counts as a refusal.
        j.reject();
    });
    Digita(QStringLiteral("2*7891000000021"));
    EXPECT_EQ(Itens(), 0);
    // A refused entry stays in the line for the cashier to correct.
    EXPECT_EQ(w->ui.EdtCodBarra->text(), QStringLiteral("7891000000021"));
    // The refused barcode is still in the line, and typing would be added to it. The quantity did
    // not stay, so the next entry gives "2*" again.
    w->ui.EdtCodBarra->clear();
    roteiro.espera(QStringLiteral("Liberar Peso Balança"), [](QDialog& j) {
        auto* senha = j.findChild<QLineEdit*>(QStringLiteral("EdtSenha"));
        // This field turns what is typed into upper case, so "chefe" passes here, unlike in the
        // item window, where case counts.
        QTest::keyClicks(senha, QStringLiteral("chefe")); // typed in upper case
        EXPECT_EQ(senha->text(), QStringLiteral("CHEFE"));
        QTest::keyClick(senha, Qt::Key_Return);
    });
    Digita(QStringLiteral("2*7891000000021"));
    ASSERT_EQ(Itens(), 1);
    EXPECT_EQ(ValorMonetario(Item(1, "QUANT")), Currency::DeInteiro(2));
}

TEST_F(TelaVenda, PesadoLidoNaBalanca) {
    mundo.sql(QStringLiteral("UPDATE PRODUTO SET PRODUTO_PESADO_PRO = 'S' WHERE COD_PRO = 2;"));
    Abre();
    IndiceBalanca = 1;
    // Without the weighing window the item cannot be weighed: refused.
    Digita(QStringLiteral("7891000000021"));
    // No weighing window is registered yet, and the item must not fall back to a quantity of 1.
    EXPECT_EQ(Itens(), 0);
    w->ui.EdtCodBarra->clear();
    // The weight comes back as a whole number of ten-thousandths: 12500 / 10000 = 1,25.
    RegistraJanela(QStringLiteral("TfrmBalanca"), [](int) { return 12500; }); // 1.25 kg
    Digita(QStringLiteral("7891000000021"));
    ASSERT_EQ(Itens(), 1);
    EXPECT_EQ(ValorMonetario(Item(1, "QUANT")), M("1.25"));
    // The destructor does not clear this entry, so the test does, or later weighed items would get
    // this weight.
    RegistraJanela(QStringLiteral("TfrmBalanca"), {});
}

TEST_F(TelaVenda, ShowMessageDeOutraThread) {
    Abre();
    Plana(roteiro, QStringLiteral("Aviso do trabalho"));
    // Atomic because the worker thread sets it while this thread reads it in the loop.
    std::atomic<bool> fim{false};
    std::thread trabalho([&] {
        TFrmVendasCaixa::ShowMessage(QStringLiteral("Aviso do trabalho"));
        fim = true;
    });
    // The box is shown by this (the user-interface) thread; the job waits for it.
    while (!fim)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Joined only after fim is set. Joining earlier would block the thread that has to show the
    // box, and both would wait for ever; not joining at all would end the program when the thread
    // object is destroyed.
    trabalho.join();
    EXPECT_EQ(roteiro.vistas(), 1);
}

TEST_F(TelaVenda, IconesETeclas) {
    Abre();
    Digita(QStringLiteral("7891000000014"));
    // The icon leads to the same refusal as F6 with a single item, but with its own title and
    // wording, so the text of the F6 test cannot be reused here.
    Mensagem(roteiro, QStringLiteral("CANCELANDO ITEM"),
             QStringLiteral("Venda com 1 Item, a venda deve ser cancelada!"));
    w->ui.Image15->click();
    roteiro.espera(QStringLiteral("Teclas de atalho"), [](QDialog& j) {
        Grava(&j, QStringLiteral("atalhos"));
        EXPECT_EQ(j.findChild<QLabel*>(QStringLiteral("Tecla3"))->text(),
                  QStringLiteral("[CTRL + G]"));
        j.reject();
    });
    Tecla(Qt::Key_F10);
    // The seller is chosen only while no sale is open.
    Mensagem(roteiro, QStringLiteral("AVISO"), QStringLiteral("Venda Aberta!"));
    // With a sale open the key gives only the warning; AltVEscolheVendedor covers the same key on
    // an idle screen.
    Tecla(Qt::Key_V, Qt::AltModifier);
}

TEST_F(TelaVenda, AltVEscolheVendedor) {
    Abre();
    roteiro.espera(QStringLiteral("Selecionar vendedor"), [](QDialog& j) {
        EXPECT_EQ(j.findChild<QLineEdit*>(QStringLiteral("vend"))->text(),
                  QStringLiteral("VENDAS"));
        // The code is put in directly and confirmed with the button; the name on the panel
        // afterwards shows that code 3 was looked up.
        j.findChild<QLineEdit*>(QStringLiteral("cod_vend"))->setText(QStringLiteral("3"));
        Grava(&j, QStringLiteral("seleciona-vendedor"));
        j.findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
    });
    Tecla(Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(CodVendedorVenda, 3);
    EXPECT_EQ(w->ui.Atendido->text(), QStringLiteral("Atendido por : \nJOAO"));
    // The choice stays for the next sale.
    w->LimpaNovaVenda();
    EXPECT_EQ(CodVendedorVenda, 3);
}

// ---- Dialogs -----------------------------------------------------------------------

TEST_F(TelaVenda, FormasSemTransferenciaETabelaDois) {
    mundo.sql(
        QStringLiteral("UPDATE FORMAS_PAGAMENTO SET TABELA_PRECO = 2 WHERE DESCRICAO = 'CHEQUE';"));
    // The code is read from the database rather than written here, so the final check does not
    // depend on how the demo data is numbered.
    const int cheque =
        mundo
            .valor(QStringLiteral("SELECT CODIGO FROM FORMAS_PAGAMENTO WHERE DESCRICAO = 'CHEQUE'"))
            .toInt();
    TFrmFormasPagamento f;
    f.show();
    QStringList formas;
    int linhaCheque = -1;
    // The row is searched for by its description, because the position of CHEQUE in the grid is
    // not something the test should rely on.
    for (int i = 0; i < f.CDSFormas.rowCount(); ++i) {
        formas << f.CDSFormas.item(i, 0)->text();
        if (formas.last() == u"CHEQUE")
            linhaCheque = i;
    }
    // The change entries are stored as payment forms too, but must not be offered to the cashier.
    EXPECT_FALSE(formas.contains(QStringLiteral("TROCO")));
    EXPECT_FALSE(formas.contains(QStringLiteral("TROCO VALE")));
    ASSERT_GE(linhaCheque, 0);
    EXPECT_TRUE(f.CDSFormas.item(linhaCheque, 1)->text().isEmpty());
    Grava(&f, QStringLiteral("formas-pagamento"));
    f.ui.DBGrid1->setCurrentIndex(f.CDSFormas.index(linhaCheque, 0));
    QTest::keyClick(f.ui.DBGrid1, Qt::Key_Return);
    // One Enter has to set both globals: the price table that belongs to the form and the form
    // itself.
    EXPECT_EQ(TabelaPrecoVenda, 2);
    EXPECT_EQ(CodFormaPadrao, cheque);
}

TEST_F(TelaVenda, GarcomInativo) {
    mundo.sql(QStringLiteral("UPDATE VENDEDOR SET ATIVO_VEND = 'N' WHERE COD_VEND = 3;"));
    TFrmConsVend c;
    c.Tag = 2;
    int escolhido = 0;
    // Stands in for the caller that receives the chosen seller; escolhido stays 0 as long as
    // nobody is chosen.
    c.AoSelecionar = [&](int cod, const QString&) { escolhido = cod; };
    c.show();
    c.ui.ComboCons->setCurrentIndex(2);
    c.BtnOKClick(); // "Código" with no text lists every seller
    ASSERT_GE(c.Modelo.rowCount(), 3);
    // The seller is found by the code in the first column and made current, so the test holds
    // whatever the order of the list.
    for (int i = 0; i < c.Modelo.rowCount(); ++i)
        if (c.Modelo.item(i, 0)->text() == u"3")
            c.ui.DBGrid->setCurrentIndex(c.Modelo.index(i, 0));
    Plana(roteiro, QStringLiteral("Vendedor não ativo"));
    c.BtnLocalizarClick();
    // The inactive seller was listed and could be pointed at, but the refusal must come before the
    // caller is told.
    EXPECT_EQ(escolhido, 0);
    Grava(&c, QStringLiteral("consulta-vendedor"));
}

TEST_F(TelaVenda, SerieVaziaEnterNaGrade) {
    CodProdutoSerie = 1;
    TfrmSelSerie s;
    s.show();
    // Enter in a grid with nothing to choose must warn and stay open, so that the window cannot
    // end without a serial number.
    Mensagem(roteiro, QStringLiteral("VELK NFC-e"),
             QStringLiteral("Nenhum Número de Série selecionado!"));
    QTest::keyClick(s.ui.DBGrid1, Qt::Key_Return);
    EXPECT_TRUE(s.isVisible());
}

TEST_F(TelaVenda, LojaLocalSemRetaguarda) {
    CodProdutoLoja = 1;
    TfrmSelLoja l;
    l.show();
    // The fixture leaves ServidorVELK and ConectadoVELK false, so the window has to say that it is
    // showing the local data.
    EXPECT_TRUE(l.windowTitle().endsWith(QStringLiteral("[ LOCAL ]")));
    Grava(&l, QStringLiteral("seleciona-loja"));
}

} // namespace

// The shortcut help names the drawer as the cashier knows it.
TEST(Atalhos, LegendaDaGaveta) {
    // Uses no fixture: the window is created and read without the demo database or the sale
    // screen.
    TfrmAtalhos j;
    j.show();
    EXPECT_EQ(j.ui.Significado3->text().toStdString(), "Abrir Gaveta");
    j.grab().save(velk::teste::PastaSaidaTeste(QStringLiteral("screens")) +
                  QStringLiteral("/atalhos.png"));
}
