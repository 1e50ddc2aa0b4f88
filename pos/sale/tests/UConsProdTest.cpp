// The product windows of the sale on the upgraded demo terminal: the product
// searches (terminal and back office) and their hand-over to the sale screen,
// the price check, the incomplete-product notice and the quantity/price
// prompt, alone and through the sale screen. Each state reached leaves a
// picture in test-output/screens/.
#include "UConsProd.h"
#include "MundoFechamento.h"
#include "MundoVenda.h"
#include "TeclasFechamento.h"
#include "TelaTeste.h"
#include "UBanco.h"
#include "UConfIni.h"
#include "UConsProdCodBarra.h"
#include "UConsProdVelk.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UJanelasConsulta.h"
#include "UMultiThreadNew.h"
#include "UProdutoNaoCadastrado.h"
#include "UQuantidadePreco.h"
#include "UTeclasConsulta.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "VelkTeste.h"

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using velk::Currency;
using velk::teste::RoteiroModal;

namespace {

// Turns Qt text into std::string, so that expectations compare it with plain literals and a
// failure prints the text itself.
std::string s(const QString& t) {
    return t.toStdString();
}

// Reads an amount written with a decimal point, as in "4.25". The result is dereferenced
// unchecked, so the text must be a valid number.
Currency M(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

// Draws the window into a picture named after `nome`, which comes without folder or extension.
// Names must differ between tests, because a repeated one overwrites the earlier picture.
void Grava(QWidget* janela, const QString& nome) {
    janela->grab().save(velk::teste::PastaSaidaTeste(QStringLiteral("screens")) + u'/' + nome +
                        QStringLiteral(".png"));
}

// A complete product of the terminal with its stock; `mudancas` alters it.
QString Produto(int cod, const QString& nome, const QString& barra, const QString& estoque,
                const QString& valor = QStringLiteral("10.00"),
                const QString& mudancas = QString()) {
    // The code goes in first and fills every %1, so 908 also gives the reference REF908. The four
    // texts then go in by a single call, in the order name, barcode, stock, price, so a percent
    // sign within one of them is not taken for a placeholder. The price serves as both VALOR_PRO
    // and PRECO_PRAZO_PRO. An empty barcode becomes an unquoted NULL. The texts are pasted as they
    // are, so a name must hold no apostrophe. `mudancas` follows as an UPDATE of the row just
    // inserted.
    return QStringLiteral(
               "INSERT INTO PRODUTO (COD_PRO, NOME_PRO, DESC_CUPOM, REFERENCIA_PRO, "
               "CODIGO_BARRA_PRO, CODIGO_UNIDADE_SAIDA, CODIGO_UNIDADE_ENTRADA, VALOR_PRO, "
               "PROMOCAO_PRO, PRECO_PRAZO_PRO, PRECO_CUSTO, ATIVO_PRO, CONTROLA_ESTOQUE_PRO, "
               "PRODUTO_PESADO_PRO, ISENTO_PIS_COFINS_PRO, TIPO_PRODUCAO, ICMS_CF_EST, "
               "ICMS_CF_FORA, CST_CF_EST, CST_CF_FORA, CSOSN, CFOP_VENDAS_CF_EST, "
               "CFOP_VENDAS_CF_FORA, COD_NCM, CST_PIS, CST_COFINS, ULTIMA_ALTERACAO) VALUES (%1, "
               "'%2', '%2', 'REF%1', %3, 1, 1, %5, 0, %5, 1, 'S', 'S', 'N', 'S', '1', 22, 22, "
               "'000', '000', '102', 5102, 6102, '22021000', '01', '01', '2024-01-15');\n"
               "INSERT INTO ESTOQUE (COD_EMP, COD_PRO, ESTOQUE, CODIGO_LOCAL_ESTOQUE) VALUES (1, "
               "%1, %4, 1);\n")
               .arg(cod)
               .arg(nome, barra.isEmpty() ? QStringLiteral("NULL") : u'\'' + barra + u'\'', estoque,
                    valor) +
           (mudancas.isEmpty() ? QString()
                               : QStringLiteral("UPDATE PRODUTO SET %1 WHERE COD_PRO = %2;\n")
                                     .arg(mudancas)
                                     .arg(cod));
}

// Answers the program's message window and keeps its text.
void Mensagem(RoteiroModal& r, const QString& titulo, QString& texto) {
    // Must be called before the action that opens the window, because that action only returns
    // once the window is answered. `texto` is held by reference and filled at that moment, so it
    // has to outlive the script. The label and the button are found by object name and used
    // unchecked, so both names must exist in the window.
    r.espera(titulo, [&texto](QDialog& j) {
        texto = j.findChild<QLabel*>(QStringLiteral("Men"))->text();
        j.findChild<QPushButton*>(QStringLiteral("Sim"))->click();
    });
}

// Answers a message box and keeps its text.
void Caixa(RoteiroModal& r, const QString& titulo, QString& texto) {
    // Same order of use as Mensagem. The ASSERT leaves only this lambda, not the test: for a
    // window that is no message box, `texto` stays as it was and the test's own comparison reports
    // it.
    r.espera(titulo, [&texto](QDialog& j) {
        auto* c = qobject_cast<QMessageBox*>(&j);
        ASSERT_NE(c, nullptr);
        texto = c->text();
        j.accept();
    });
}

// Keeps the order of the rows, so comparing the joined codes checks the sorting as well as the
// selection. The back office's list names its code column CODIGO, hence the parameter.
QStringList Codigos(const TFrmConsProdBase& j, const char* campo = "COD_PRO") {
    QStringList r;
    for (const QSqlRecord& l : j.Linhas())
        r << l.value(QString::fromLatin1(campo)).toString();
    return r;
}

// Runs one search the way the cashier ends it, with Enter in the field. The text is set directly
// and so passes by the handling of single keys; tests about refused or converted characters type
// with keyClicks or teste::Digita instead.
void Busca(TFrmConsProdBase& j, TFrmConsProdBase::Modo modo, const QString& texto) {
    j.DefineModo(modo);
    j.ui.EdtConsulta->setText(texto);
    j.ui.EdtConsulta->setFocus();
    QTest::keyClick(j.ui.EdtConsulta, Qt::Key_Return);
}

// The catalogue of the search cases, beside the demo's products.
const QString Catalogo =
    Produto(901, QStringLiteral("FEIJAO E ARROZ MISTURA"), QStringLiteral("7890000009017"),
            QStringLiteral("8")) +
    Produto(902, QStringLiteral("PRODUTO DE BALCAO"), QStringLiteral("0000000000789"),
            QStringLiteral("3")) +
    Produto(903, QStringLiteral("ZETA POSITIVO"), QStringLiteral("7890000009031"),
            QStringLiteral("5")) +
    Produto(904, QStringLiteral("ZETA ZERADO"), QStringLiteral("7890000009048"),
            QStringLiteral("0")) +
    Produto(905, QStringLiteral("ZETA FRACAO"), QStringLiteral("7890000009055"),
            QStringLiteral("0.4")) +
    Produto(906, QStringLiteral("ZETA SEM BARRAS"), QString(), QStringLiteral("2")) +
    Produto(907, QStringLiteral("ZETA INATIVO"), QStringLiteral("7890000009079"),
            QStringLiteral("2"), QStringLiteral("10.00"), QStringLiteral("ATIVO_PRO = 'N'")) +
    Produto(908, QStringLiteral("COCA COLA 2L"), QStringLiteral("7890000009086"),
            QStringLiteral("40"), QStringLiteral("9.50"));

// Base of the terminal's cases. `mundo` is a member, so it is ready before the constructor body
// runs SQL on it, and it outlives whatever a derived fixture adds.
class ConsultaProdutos : public testing::Test {
protected:
    teste::MundoVenda mundo;
    RoteiroModal roteiro;

    // These settings are globals that keep their value from one test to the next. Each test
    // therefore starts by putting them all back, and a test that needs another value sets it
    // before it builds its window.
    ConsultaProdutos() {
        VersaoBanco = QStringLiteral("1271");
        ConectadoVELK = false;
        ProdQPS = false;
        SomenteComEstoque = false;
        MultiLoja = false;
        VendeEstoqueNegativo = false;
        BuscarSempreCodBarras = false;
        AbreBuscaProdutoSempre = false;
        ColocaZeros = false;
        NumZeros = 0;
        QuantidadeBusca = Currency::DeInteiro(1);
        mundo.sql(Catalogo);
    }
};

// One search: the settings in force, what is typed, and what the list and the field must show
// afterwards.
struct CasoLista {
    const char* nome;
    bool qps;
    int zeros; // NUMZEROS with COLOCAZEROS on; 0 for off
    // Cast to Modo by the test. In the table below 0 searches by code, 1 by name, 2 by barcode and
    // 3 by reference.
    int modo;
    const char* texto;
    const char* lista; // codes listed, by ","
    const char* campo; // EdtConsulta after the search
};

// googletest finds this by the argument's type and prints the case's name in its messages instead
// of the bytes of the struct.
void PrintTo(const CasoLista& c, std::ostream* os) {
    *os << c.nome;
}

class ListaProdutos : public ConsultaProdutos, public testing::WithParamInterface<CasoLista> {};

// The parameters override the fixture's settings before the window exists. The list is compared as
// one string, so a missing code, an extra one or a wrong order all fail.
TEST_P(ListaProdutos, ListaComoAConfiguracaoPede) {
    const CasoLista& c = GetParam();
    ProdQPS = c.qps;
    ColocaZeros = c.zeros > 0;
    NumZeros = c.zeros;
    TFrmConsProd j;
    j.show();
    Busca(j, TFrmConsProdBase::Modo(c.modo), QString::fromLatin1(c.texto));
    EXPECT_EQ(s(Codigos(j).join(u',')), c.lista);
    EXPECT_EQ(s(j.ui.EdtConsulta->text()), c.campo);
    Grava(&j, QStringLiteral("consprod-") + QString::fromLatin1(c.nome));
}

// By name, ARROZ finds only names that start with it, while ProdQPS also finds it inside, as in
// 901. By barcode, 789 is padded to 13 digits, matches 902 and stays padded in the field; with
// ProdQPS 9055 matches the end of 7890000009055 unpadded. REF90 lists in name order, from COCA
// COLA to ZETA ZERADO, without the inactive 907. The text with quotes is looked up as a plain name
// and finds nothing. Codes 1 and 36 are the demo's own products.
INSTANTIATE_TEST_SUITE_P(
    Casos, ListaProdutos,
    testing::Values(CasoLista{"nome-inicio", false, 13, 1, "ARROZ", "1", "ARROZ"},
                    CasoLista{"nome-qps", true, 13, 1, "ARROZ", "1,36,901", "ARROZ"},
                    CasoLista{"barra-zeros", false, 13, 2, "789", "902", "0000000000789"},
                    CasoLista{"barra-qps", true, 0, 2, "9055", "905", "9055"},
                    CasoLista{"referencia", false, 13, 3, "REF90", "908,901,902,905,903,906,904",
                              "REF90"},
                    CasoLista{"codigo", false, 13, 0, "905", "905", "905"},
                    CasoLista{"inativo-nunca", false, 13, 0, "907", "", "907"},
                    CasoLista{"aspas-sao-valor", false, 13, 1, "Z' OR ''='", "", "Z' OR ''='"}),
    [](const testing::TestParamInfo<CasoLista>& i) {
        // Test names accept only letters, digits and underscores, so nome-inicio becomes
        // nomeinicio. Names must still differ once their hyphens are gone.
        return QString::fromLatin1(i.param.nome).remove(u'-').toStdString();
    });

TEST_F(ConsultaProdutos, EstoqueLigaSoPositivosAteAProximaJanela) {
    {
        // The inner block ends this window before the next ones are built, so the flag it turned
        // on is all that is left of it.
        TFrmConsProd j;
        j.show();
        EXPECT_EQ(s(j.windowTitle()), "Consulta de Produtos");
        Busca(j, TFrmConsProdBase::mNome, QStringLiteral("ZETA"));
        // Name order: FRACAO, POSITIVO, SEM BARRAS, ZERADO. The colour checks below count on these
        // rows.
        EXPECT_EQ(s(Codigos(j).join(u',')), "905,903,906,904");
        // Red: every row whose stock rounds to no whole unit.
        auto cor = [&j](int linha) {
            // Column 3 stands for its row here. A row in the normal colour gives no foreground at
            // all, which is why row 1 is tested for an invalid value and not for black.
            return j.ui.DBGrid->model()->index(linha, 3).data(Qt::ForegroundRole);
        };
        EXPECT_EQ(cor(0).value<QBrush>().color(), QColor(Qt::red)); // 0,4
        EXPECT_FALSE(cor(1).isValid());
        EXPECT_EQ(cor(3).value<QBrush>().color(), QColor(Qt::red)); // 0
        Grava(&j, QStringLiteral("consprod-vermelhos"));
        // This mode needs no text. Besides listing, it turns on the global flag that the later
        // name search obeys.
        Busca(j, TFrmConsProdBase::mEstoque, QString());
        EXPECT_TRUE(SomenteComEstoque);
        EXPECT_FALSE(Codigos(j).contains(QStringLiteral("904")));
        // A stock of 0.4 is shown in red but still counts as positive, so 905 stays while 904,
        // with 0, goes.
        EXPECT_TRUE(Codigos(j).contains(QStringLiteral("905")));
        // Most stock first.
        Currency anterior = Currency::DeInteiro(1000000);
        // Starts from a bound above the stocks in the list and lets no row exceed the one before
        // it; equal stocks may follow each other. The check for 905 above already ensures that the
        // list is not empty.
        for (const QSqlRecord& l : j.Linhas()) {
            const Currency e = ValorMonetario(l.value(QStringLiteral("ESTOQUE")));
            EXPECT_LE(e, anterior);
            anterior = e;
        }
        // The same search as at the start now loses 904, because the flag holds for every mode
        // while the window lives.
        Busca(j, TFrmConsProdBase::mNome, QStringLiteral("ZETA"));
        EXPECT_EQ(s(Codigos(j).join(u',')), "905,903,906");
    }
    // The next window reads the setting again.
    TFrmConsProd j;
    // The window has been built but not shown, so it is the constructor that takes the flag from
    // PARAMETROS, replacing what the previous window left on.
    EXPECT_FALSE(SomenteComEstoque);
    mundo.sql(QStringLiteral("UPDATE PARAMETROS SET MOSTRAR_SOMENTE_PROD_COM_EST = 'S';"));
    TFrmConsProd k;
    EXPECT_TRUE(SomenteComEstoque);
    EXPECT_EQ(s(k.windowTitle()),
              "Tabela de Produtos - NFC-e - EXIBINDO SOMENTE PRODUTOS COM ESTOQUE POSITIVO");
}

TEST_F(ConsultaProdutos, TeclasModoLetraEModoSalvo) {
    TFrmConsProd j;
    j.show();
    EXPECT_EQ(j.ModoAtual(), TFrmConsProdBase::mNome);
    // F2 goes round code, name, barcode, reference and back to code. The stock mode lies outside
    // the round and F2 leaves it as it is. Each row sets its own starting mode, so one failure
    // does not spoil the next check.
    struct {
        TFrmConsProdBase::Modo de, para;
    } f2[] = {{TFrmConsProdBase::mCodigo, TFrmConsProdBase::mNome},
              {TFrmConsProdBase::mNome, TFrmConsProdBase::mCodBarra},
              {TFrmConsProdBase::mCodBarra, TFrmConsProdBase::mReferencia},
              {TFrmConsProdBase::mReferencia, TFrmConsProdBase::mCodigo},
              {TFrmConsProdBase::mEstoque, TFrmConsProdBase::mEstoque}};
    for (const auto& c : f2) {
        j.DefineModo(c.de);
        QTest::keyClick(j.ui.EdtConsulta, Qt::Key_F2);
        EXPECT_EQ(j.ModoAtual(), c.para) << c.de;
    }
    // In "Código" only digits enter.
    j.DefineModo(TFrmConsProdBase::mCodigo);
    j.ui.EdtConsulta->clear();
    // Typed key by key, since the filter works on key presses: 9, 0 and 8 enter, while the letter
    // and the hyphen are dropped.
    QTest::keyClicks(j.ui.EdtConsulta, QStringLiteral("9a0-8"));
    EXPECT_EQ(s(j.ui.EdtConsulta->text()), "908");
    // Blank code.
    QString texto;
    // Prepared before the search, because the box is modal and Busca returns only after it has
    // been answered.
    Caixa(roteiro, QStringLiteral("Aviso"), texto);
    Busca(j, TFrmConsProdBase::mCodigo, QString());
    EXPECT_EQ(s(texto), "Nenhum código de produto informado!");
    // A letter in the grid moves to the first name starting with it.
    Busca(j, TFrmConsProdBase::mReferencia, QStringLiteral("REF90"));
    // The REF90 list is COCA COLA 2L, FEIJAO, PRODUTO DE BALCAO, then ZETA FRACAO. So Z goes to
    // row 3, and C goes back up to row 0, which shows that the search does not only look further
    // down.
    QTest::keyClick(j.ui.DBGrid, Qt::Key_Z);
    EXPECT_EQ(j.ui.DBGrid->currentIndex().row(), 3); // ZETA FRACAO
    QTest::keyClick(j.ui.DBGrid, Qt::Key_C);
    EXPECT_EQ(j.ui.DBGrid->currentIndex().row(), 0); // COCA COLA 2L
    // The mode in force when the window closes is the one stored. Barcode differs from the name
    // mode the test started in, so a value that was not written would be noticed.
    j.DefineModo(TFrmConsProdBase::mCodBarra);
    QTest::keyClick(j.ui.EdtConsulta, Qt::Key_Escape);
    EXPECT_FALSE(j.isVisible());
    EXPECT_EQ(
        s(TDM::LeIni(ConfIni::Caminho(), QStringLiteral("VENDAS"), QStringLiteral("CONSULPRO"))),
        "2");
    // A new window takes its starting mode from the stored value, not from the window before it.
    TFrmConsProd k;
    k.show();
    EXPECT_EQ(k.ModoAtual(), TFrmConsProdBase::mCodBarra);
}

// By keyboard alone: a search, F3 "Nova Consulta" from the list, and the
// next search typed replaces the first instead of adding to it.
TEST_F(ConsultaProdutos, NovaConsultaSubstituiOTexto) {
    TFrmConsProd j;
    j.show();
    teste::Ativa(j);
    j.DefineModo(TFrmConsProdBase::mNome);
    // A search with results passes the focus to the list. The F3 that follows is therefore
    // received by the list and has to bring the focus back to the field.
    teste::Digita(QStringLiteral("zeta"));
    EXPECT_EQ(QApplication::focusWidget(), j.ui.DBGrid);
    EXPECT_FALSE(Codigos(j).isEmpty());
    teste::Tecla(Qt::Key_F3);
    EXPECT_EQ(QApplication::focusWidget(), j.ui.EdtConsulta);
    teste::Foto(j, QStringLiteral("consprod-nova-consulta"));
    teste::Digita(QStringLiteral("coca"));
    // Typed in small letters and shown in capitals. Had the old text stayed, the field would hold
    // both words and the search would not find 908.
    EXPECT_EQ(s(j.ui.EdtConsulta->text()), "COCA");
    EXPECT_EQ(Codigos(j), QStringList({QStringLiteral("908")}));
    teste::Foto(j, QStringLiteral("consprod-segunda-consulta"));
}

TEST_F(ConsultaProdutos, EscolhaRecusadaSemEstoqueOuSemBarras) {
    TFrmConsProd j;
    j.show();
    Busca(j, TFrmConsProdBase::mNome, QStringLiteral("ZETA"));
    // The row numbers used below depend on this order, so the test stops here if it differs.
    ASSERT_EQ(s(Codigos(j).join(u',')), "905,903,906,904");
    QString texto;
    Mensagem(roteiro, QStringLiteral("Sem estoque"), texto);
    // Row 3 is 904, with no stock. A refusal leaves the window open for another choice.
    j.ui.DBGrid->selectRow(3);
    QTest::keyClick(j.ui.DBGrid, Qt::Key_Return);
    EXPECT_EQ(s(texto), "Produto sem Estoque.");
    EXPECT_TRUE(j.isVisible());
    Mensagem(roteiro, QStringLiteral("Sem Código"), texto);
    // Row 2 is 906. Its stock of 2 passes the first check, so the refusal can only come from the
    // missing barcode.
    j.ui.DBGrid->selectRow(2);
    QTest::keyClick(j.ui.DBGrid, Qt::Key_Return);
    EXPECT_EQ(s(texto), "Produto sem Código de Barras.");
    EXPECT_TRUE(j.isVisible());
    // Browsing only (Tag 5): Enter just closes.
    j.Tag = 5;
    QTest::keyClick(j.ui.DBGrid, Qt::Key_Return);
    EXPECT_FALSE(j.isVisible());
}

TEST_F(ConsultaProdutos, MultilojaMostraEstoqueDasLojas) {
    // Product 904 has no stock of its own but has some in both stores, so the figures shown can
    // only come from LOJAS_ESTOQUE.
    mundo.sql(QStringLiteral(
        "INSERT INTO LOJAS (CODIGO, NOME) VALUES (1, 'LOJA CENTRO');\n"
        "INSERT INTO LOJAS (CODIGO, NOME) VALUES (2, 'LOJA BAIRRO');\n"
        "INSERT INTO LOJAS_ESTOQUE (CODIGO, COD_LOJA, COD_PRO, ESTOQUE) VALUES (1, 1, 904, 7);\n"
        "INSERT INTO LOJAS_ESTOQUE (CODIGO, COD_LOJA, COD_PRO, ESTOQUE) VALUES (2, 2, 904, 1.5);"));
    // Set before the window is built, which then shows the stores' panel and hides the product
    // list's own column 5.
    MultiLoja = true;
    TFrmConsProd j;
    j.show();
    EXPECT_TRUE(j.ui.PMultiloja->isVisible());
    EXPECT_TRUE(j.ui.DBGrid->isColumnHidden(5));
    Busca(j, TFrmConsProdBase::mCodigo, QStringLiteral("904"));
    QAbstractItemModel* lojas = j.ui.DBGrid_Multiloja->model();
    ASSERT_EQ(lojas->rowCount(), 2);
    // Stock is shown with three decimals and a decimal comma, so 7 reads 7,000.
    EXPECT_EQ(s(lojas->index(0, 0).data().toString() + u'|' + lojas->index(0, 1).data().toString()),
              "LOJA CENTRO|7,000");
    Grava(&j, QStringLiteral("consprod-multiloja"));
    // Put back by hand because the back-office test below does not use this fixture and does not
    // set MultiLoja itself.
    MultiLoja = false;
}

// ---- The back office's products -----------------------------------------------------

TEST(ConsultaProdutosVELK, EscondeDesativadosEUsaAsColunasDaRetaguarda) {
    // This test builds its own world with a back-office database instead of using the fixture, so
    // it has to set the global settings it depends on.
    teste::MundoFechamento mundo;
    VersaoBanco = QStringLiteral("1271");
    ProdQPS = false;
    SomenteComEstoque = false;
    VendeEstoqueNegativo = false;
    RoteiroModal roteiro;
    // The three products cover the values of DESATIVA: NULL and NAO are listed, SIM is hidden.
    // 9903 also has no stock, for the refusal at the end.
    mundo.sqlRetaguarda(QStringLiteral(
        "INSERT INTO PRODUTO (CODIGO, DESCRICAO, CODIGOBARRA, REF, PVENDA, PRECOPROMOCAO, "
        "ESTMEDIO, NBM, REFERENCIA, DESATIVA) VALUES (9901, 'XAROPE ATIVO', '7890000099011', "
        "'UN', 12.5, 0, 4, '30049099', 'RX1', NULL);\n"
        "INSERT INTO PRODUTO (CODIGO, DESCRICAO, CODIGOBARRA, REF, PVENDA, PRECOPROMOCAO, "
        "ESTMEDIO, NBM, REFERENCIA, DESATIVA) VALUES (9902, 'XAROPE DESATIVADO', "
        "'7890000099028', 'UN', 12.5, 0, 4, '30049099', 'RX2', 'SIM');\n"
        "INSERT INTO PRODUTO (CODIGO, DESCRICAO, CODIGOBARRA, REF, PVENDA, PRECOPROMOCAO, "
        "ESTMEDIO, NBM, REFERENCIA, DESATIVA) VALUES (9903, 'XAROPE ZERADO', '7890000099035', "
        "'UN', 8, 0, 0, '30049099', 'RX3', 'NAO');"));
    TFrmConsProdVelk j;
    j.show();
    EXPECT_EQ(s(j.windowTitle()), "Consulta de Produtos - VELK");
    Busca(j, TFrmConsProdBase::mNome, QStringLiteral("XAROPE"));
    EXPECT_EQ(s(Codigos(j, "CODIGO").join(u',')), "9901,9903");
    EXPECT_EQ(s(j.ui.DBGrid->model()->headerData(5, Qt::Horizontal).toString()), "ESTOQUE");
    EXPECT_EQ(s(j.ui.DBGrid->model()->index(0, 6).data().toString()), "12,50");
    // The back-office connection closed (by the start-up, a sale's posting
    // or a lost link) is opened again by the search.
    DMVELK->IBDataVELK.Disconnect();
    Busca(j, TFrmConsProdBase::mReferencia, QStringLiteral("RX"));
    EXPECT_EQ(s(Codigos(j, "CODIGO").join(u',')), "9901,9903");
    // "Estoque" leaves the positive-stock flag as it was here.
    Busca(j, TFrmConsProdBase::mEstoque, QString());
    EXPECT_FALSE(SomenteComEstoque);
    Grava(&j, QStringLiteral("consprodvelk-lista"));
    // The stock check holds for the back office's stock too.
    QString texto;
    Mensagem(roteiro, QStringLiteral("Sem estoque"), texto);
    // Searching by code leaves 9903 as the only row, so Enter in the list chooses it without a
    // selection first.
    Busca(j, TFrmConsProdBase::mCodigo, QStringLiteral("9903"));
    QTest::keyClick(j.ui.DBGrid, Qt::Key_Return);
    EXPECT_EQ(s(texto), "Produto sem Estoque.");
}

// ---- Price check ---------------------------------------------------------------------

class ConsultaPreco : public ConsultaProdutos {
protected:
    // The base constructor has already inserted the catalogue, so codes and barcodes here must not
    // repeat those of 901 to 908. Product 123 has a barcode equal to its code, for the scale
    // label. 911 has a promotion without dates. The promotion of 912 ends on the day that of 913
    // begins, so the date the price check goes by must be past that day and still inside the
    // period of 913.
    ConsultaPreco() {
        mundo.sql(
            Produto(123, QStringLiteral("QUEIJO DE BALANCA"), QStringLiteral("123"),
                    QStringLiteral("10"), QStringLiteral("39.90")) +
            Produto(910, QStringLiteral("BALA DE GOMA"), QStringLiteral("7890000009109"),
                    QStringLiteral("100"), QStringLiteral("2.50")) +
            QStringLiteral("INSERT INTO PRODUTO_EMBALAGENS (CODIGO_BARRA, COD_PRO, QUANT) VALUES "
                           "('17890000009106', 910, 12);\n") +
            Produto(911, QStringLiteral("SUCO EM PROMOCAO"), QStringLiteral("7890000009116"),
                    QStringLiteral("10"), QStringLiteral("2.49"),
                    QStringLiteral("PROMOCAO_PRO = 1.99")) +
            Produto(912, QStringLiteral("SUCO PROMOCAO VENCIDA"), QStringLiteral("7890000009123"),
                    QStringLiteral("10"), QStringLiteral("2.49"),
                    QStringLiteral("PROMOCAO_PRO = 1.99, DATA_PRO_INI = '2025-02-01', "
                                   "DATA_PRO_FIM = '2025-03-01'")) +
            Produto(913, QStringLiteral("SUCO PROMOCAO EM CURSO"), QStringLiteral("7890000009130"),
                    QStringLiteral("10"), QStringLiteral("2.49"),
                    QStringLiteral("PROMOCAO_PRO = 1.99, DATA_PRO_INI = '2025-03-01', "
                                   "DATA_PRO_FIM = '2025-03-31'")) +
            Produto(914, QStringLiteral("PRODUTO SEM FISCAL"), QStringLiteral("7890000009147"),
                    QStringLiteral("10"), QStringLiteral("5.00"),
                    QStringLiteral("CST_CF_EST = NULL, COD_NCM = NULL")) +
            QStringLiteral("UPDATE PARAMETROS SET TAMANHO_CODIGO_BALANCA = 4;\n"));
    }

    // Types the code key by key and ends with Enter. The field is cleared first, so a read does
    // not depend on whether the previous one left its text selected.
    void Le(TFrmConsProdCodBarra& j, const QString& codigo) {
        j.ui.EdtCodBarra->clear();
        QTest::keyClicks(j.ui.EdtCodBarra, codigo);
        QTest::keyClick(j.ui.EdtCodBarra, Qt::Key_Return);
    }
};

TEST_F(ConsultaPreco, MostraOPrecoQueAVendaCobraria) {
    // The cases share one window and their order matters: a plain product follows a promotion, to
    // prove that the notice goes away. In the label, the four digits after the leading 2 are 0123,
    // which is product 123; the price shown is the registered one, not something taken from the
    // other eight digits. The package code multiplies 12 by 2,50 and gives 30,00.
    struct Caso {
        const char* codigo;
        const char* nome;
        const char* valor;
        const char* promocao;
    } casos[] = {
        {"2012345678901", "QUEIJO DE BALANCA", "R$ 39,90", ""}, // label: 2, 0123, 8 digits
        {"17890000009106", "BALA DE GOMA", "R$ 30,00", ""},     // package of 12 at 2,50
        {"7890000009116", "SUCO EM PROMOCAO", "R$ 1,99", "Promoção"},
        {"7890000009109", "BALA DE GOMA", "R$ 2,50", ""}, // the next one clears it
        {"7890000009130", "SUCO PROMOCAO EM CURSO", "R$ 1,99", "Promoção"},
        {"7890000009123", "SUCO PROMOCAO VENCIDA", "R$ 2,49", ""},
    };
    TFrmConsProdCodBarra j;
    j.show();
    EXPECT_EQ(s(j.windowTitle()), "Consulta por Código de Barras");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.codigo);
        Le(j, QString::fromLatin1(c.codigo));
        EXPECT_EQ(s(j.ui.EdtNome->text()), c.nome);
        EXPECT_EQ(s(j.ui.EdtValor->text()), c.valor);
        EXPECT_EQ(s(j.ui.LabelPromocao->text()), c.promocao);
        EXPECT_EQ(s(j.ui.LUnid->text()), "UN");
        // After a read the whole code is selected, so the next one typed or scanned replaces it
        // without any clearing.
        EXPECT_EQ(j.ui.EdtCodBarra->selectedText(), j.ui.EdtCodBarra->text());
    }
    // The last case of the table shows no promotion, so one is read again just for the picture.
    Le(j, QStringLiteral("7890000009116"));
    Grava(&j, QStringLiteral("consprecos-promocao"));
}

TEST_F(ConsultaPreco, LetrasIgnoradasEDesconhecido) {
    TFrmConsProdCodBarra j;
    j.show();
    QTest::keyClicks(j.ui.EdtCodBarra, QStringLiteral("78a9-9b"));
    EXPECT_EQ(s(j.ui.EdtCodBarra->text()), "7899");
    // A known product is read first, so that there is a name and a price for the unknown code to
    // clear.
    Le(j, QStringLiteral("7890000009109"));
    ASSERT_EQ(s(j.ui.EdtValor->text()), "R$ 2,50");
    QString texto;
    Caixa(roteiro, QStringLiteral("VELK NFCe"), texto);
    Le(j, QStringLiteral("7899999999999"));
    EXPECT_EQ(s(texto), "Produto não Cadastrado");
    EXPECT_TRUE(j.ui.EdtNome->text().isEmpty());
    EXPECT_TRUE(j.ui.EdtValor->text().isEmpty());
    Grava(&j, QStringLiteral("consprecos-desconhecido"));
}

// The digit-only fields keep the keys that type nothing: the window closes
// with Esc, the focus moves with Tab, the field is edited with the arrows,
// Backspace and Delete.
TEST(TeclasNumericas, SoCaracteresDigitadosSaoRecusados) {
    // Refusal cannot rest on whether the key carries text, since Esc, Tab, Enter, Backspace and
    // Delete carry control characters and must pass. Ctrl+V passes too. Ctrl+Z passes only when
    // there is something to undo, which is what `desfazer` says, and that flag does not let Ctrl+B
    // through.
    struct Caso {
        Qt::Key tecla;
        Qt::KeyboardModifiers mods;
        const char* texto;
        bool desfazer;
        bool recusada;
    } casos[] = {
        {Qt::Key_7, Qt::NoModifier, "7", false, false},
        {Qt::Key_A, Qt::NoModifier, "a", false, true},
        {Qt::Key_Minus, Qt::NoModifier, "-", false, true},
        {Qt::Key_Period, Qt::NoModifier, ".", false, true},
        {Qt::Key_Space, Qt::NoModifier, " ", false, true},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", false, false},
        {Qt::Key_Tab, Qt::NoModifier, "\t", false, false},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", false, false},
        {Qt::Key_Return, Qt::NoModifier, "\r", false, false},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", false, false},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", false, false},
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", false, false},
        {Qt::Key_Left, Qt::NoModifier, "", false, false},
        {Qt::Key_Home, Qt::NoModifier, "", false, false},
        {Qt::Key_F3, Qt::NoModifier, "", false, false},
        {Qt::Key_V, Qt::ControlModifier, "\x16", false, false},
        {Qt::Key_Z, Qt::ControlModifier, "\x1a", false, true},
        {Qt::Key_Z, Qt::ControlModifier, "\x1a", true, false},
        {Qt::Key_B, Qt::ControlModifier, "\x02", true, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(QKeySequence(c.tecla | c.mods).toString().toStdString());
        // The event is built by hand and given straight to the function, so the rule is tested
        // without a window and with the exact text each key carries.
        const QKeyEvent e(QEvent::KeyPress, c.tecla, c.mods, QString::fromLatin1(c.texto));
        EXPECT_EQ(consulta::TeclaRecusadaNumerica(&e, c.desfazer), c.recusada);
    }
}

TEST_F(ConsultaPreco, EscFechaECamposEditamComAsSetas) {
    TFrmConsProdCodBarra j;
    j.show();
    QTest::keyClicks(j.ui.EdtCodBarra, QStringLiteral("78999"));
    // From the end of 78999, two steps left put the cursor before the fourth digit; Delete leaves
    // 7899, then Home and Delete leave 899. End and Backspace then give 89. Were any of these keys
    // refused, the result would differ.
    QTest::keyClick(j.ui.EdtCodBarra, Qt::Key_Left);
    QTest::keyClick(j.ui.EdtCodBarra, Qt::Key_Left);
    QTest::keyClick(j.ui.EdtCodBarra, Qt::Key_Delete);
    QTest::keyClick(j.ui.EdtCodBarra, Qt::Key_Home);
    QTest::keyClick(j.ui.EdtCodBarra, Qt::Key_Delete);
    EXPECT_EQ(s(j.ui.EdtCodBarra->text()), "899");
    QTest::keyClick(j.ui.EdtCodBarra, Qt::Key_End);
    QTest::keyClick(j.ui.EdtCodBarra, Qt::Key_Backspace);
    EXPECT_EQ(s(j.ui.EdtCodBarra->text()), "89");
    Grava(&j, QStringLiteral("consprecos-antes-do-esc"));
    EXPECT_EQ(s(j.ui.StatusBar1->currentMessage()), "Pressione ESC para sair");
    QTest::keyClick(j.ui.EdtCodBarra, Qt::Key_Escape);
    EXPECT_FALSE(j.isVisible());
    EXPECT_EQ(j.result(), QDialog::Rejected);
}

TEST_F(ConsultaPreco, FiscalIncompletoPiscaOsCampos) {
    TFrmConsProdCodBarra j;
    j.show();
    // Fills the fields with a complete product, so that the last check can tell whether the
    // incomplete one touched them.
    Le(j, QStringLiteral("7890000009109"));
    // Runs inside the second read below, while the notice is open. The title is what identifies
    // the window, and the cast relies on it.
    roteiro.espera(QStringLiteral("VELK NFC-e"), [](QDialog& d) {
        auto& n = static_cast<TFrmProdutoNaoCadastrado&>(d);
        EXPECT_EQ(n.Timer1.interval(), 550);
        EXPECT_EQ(s(n.ui.Panel1->text()), "\nVERIFIQUE O CADASTRO DO PRODUTO");
        EXPECT_FALSE(n.ui.lbl_msg->isVisible());
        // The ticks are called directly, so the blinking is checked step by step without waiting
        // 550 ms. The first one drops the leading line break and shows the field list, the second
        // blanks the panel, the third brings the text back.
        n.Timer1Timer();
        EXPECT_EQ(s(n.ui.Panel1->text()), "VERIFIQUE O CADASTRO DO PRODUTO");
        EXPECT_TRUE(n.ui.lbl_msg->isVisible());
        // Product 914 was stored with CST_CF_EST and COD_NCM as NULL, and those are the two fields
        // named.
        EXPECT_EQ(s(n.ui.lbl_msg->text()), "Campo(s): CST, NCM.");
        Grava(&n, QStringLiteral("produto-incompleto"));
        n.Timer1Timer();
        EXPECT_TRUE(n.ui.Panel1->text().isEmpty());
        n.Timer1Timer();
        EXPECT_EQ(s(n.ui.Panel1->text()), "VERIFIQUE O CADASTRO DO PRODUTO");
        // Closes the notice; without it the read that opened it would not return.
        QTest::keyClick(&n, Qt::Key_Escape);
    });
    Le(j, QStringLiteral("7890000009147"));
    // The fields keep what they showed.
    EXPECT_EQ(s(j.ui.EdtNome->text()), "BALA DE GOMA");
}

// ---- Quantity/price prompt -----------------------------------------------------------

TEST(QuantidadePreco, SoPrecoDevolveQuantidadeProposta) {
    struct Caso {
        TTipoQP tipo;
        bool quant, valor;
    } casos[] = {{tPQ, true, true}, {tP, false, true}, {tQ, true, false}};
    for (const Caso& c : casos) {
        TfrmQuantidadePreco j;
        // The type and both proposed values are given before show, and the checks right after it
        // expect the panels, the texts and the focus to follow them.
        j.Tipo = c.tipo;
        j.Quantidade = M("2");
        j.Valor = M("3.5");
        j.show();
        EXPECT_EQ(j.ui.pnlQuantidade->isVisible(), c.quant) << c.tipo;
        EXPECT_EQ(j.ui.pnlValor->isVisible(), c.valor) << c.tipo;
        // Both fields are filled even when their panel is hidden: the quantity with three
        // decimals, the price with two.
        EXPECT_EQ(s(j.ui.EdtQuant->text()), "2,000");
        EXPECT_EQ(s(j.ui.EdtValorUnitario->text()), "3,50");
        EXPECT_EQ(j.focusWidget(), c.tipo == tP ? j.ui.EdtValorUnitario : j.ui.EdtQuant);
        if (c.tipo == tP) {
            Grava(&j, QStringLiteral("quantidade-preco-so-preco"));
            // Typed without clearing the field. The value 4,25 comes out whole, so typing replaces
            // the proposed 3,50 instead of adding to it.
            QTest::keyClicks(j.ui.EdtValorUnitario, QStringLiteral("4,25"));
            QTest::keyClick(j.ui.EdtValorUnitario, Qt::Key_Return); // Enter moves on
            EXPECT_EQ(j.focusWidget(), j.ui.BitBtn1);
            QTest::keyClick(j.ui.BitBtn1, Qt::Key_Return);
            EXPECT_EQ(j.result(), QDialog::Accepted);
            EXPECT_EQ(j.Valor, M("4.25"));
            // The quantity was not asked for and comes back as it was proposed, so the caller can
            // use both values whatever the type.
            EXPECT_EQ(j.Quantidade, M("2"));
        }
    }
    TfrmQuantidadePreco j;
    j.show();
    QTest::keyClick(&j, Qt::Key_Escape);
    EXPECT_EQ(j.result(), QDialog::Rejected);
}

// ---- Through the sale screen ---------------------------------------------------------

class TelaConsulta : public ConsultaProdutos {
protected:
    // Holds the background picture and is declared before `w`, so the folder is removed only after
    // the screen is gone.
    QTemporaryDir pasta;
    // Built by Abre and not by the constructor, so that each test can change settings first.
    std::unique_ptr<TFrmVendasCaixa> w;

    // Adds the globals that matter to the sale screen to those the base has already set. The
    // background picture is written to a temporary folder so that the path in DM points to a real
    // file. Registering the windows lets the sale screen open them by name.
    TelaConsulta() {
        PQSempre = false;
        IndiceBalanca = 0;
        CertificadoVencido = false;
        ServidorVELK = false;
        SelecionaCliente = false;
        UsaEstoqueReserva = false;
        InutilizarNFCeAuto = false;
        AvisoBackupClose = false;
        ExibeNotaVersao = false;
        CodVendedor = 0;
        TipoDescontoItem = QStringLiteral("$");
        QImage fundo(64, 48, QImage::Format_RGB32);
        fundo.fill(QColor(230, 236, 242));
        DM->FundoCaixa = pasta.path() + QStringLiteral("/fundo.png");
        fundo.save(DM->FundoCaixa);
        RegistraJanelasConsulta();
    }
    // The screen goes first, then the threads are ended, and only after that does the base destroy
    // the world they worked on. The windows' registrations are not tied to this object, so each is
    // emptied by name for the tests that follow. A window newly registered for these tests needs
    // its name in this list too.
    ~TelaConsulta() override {
        w.reset();
        ListaMultiThread.TerminarTodos();
        for (const char* nome :
             {"TFrmConsCli", "TFrmDadosClienteAvulso", "TFrmConsProd", "TFrmConsProdVelk",
              "TFrmConsProdCodBarra", "TFrmProdutoNaoCadastrado", "TfrmQuantidadePreco"})
            RegistraJanela(QString::fromLatin1(nome), {});
    }

    // Call it after the test's own settings. It waits until the window is active, because the keys
    // go to the focused widget, and stops the three timers so that nothing they start gets between
    // the scripted steps.
    void Abre() {
        w = std::make_unique<TFrmVendasCaixa>();
        w->Tag = 4;
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->Timer1.stop();
        w->RecadoGerente.stop();
        w->TROCA_MEN.stop();
        w->ConsultarProduto = true;
    }

    // Falls back on the window itself when no field has the focus, so a key is still delivered.
    QWidget* Foco() { return w->focusWidget() ? w->focusWidget() : w.get(); }

    // The focus is looked up again for the closing key, since the typed text may have moved it. F3
    // as closing key opens the search with what was typed so far.
    void Digita(const QString& texto, int tecla = Qt::Key_Return) {
        QTest::keyClicks(Foco(), texto);
        QTest::keyClick(Foco(), static_cast<Qt::Key>(tecla));
    }

    // Reads the current sale from the database and not from the screen, so the tests check what
    // was really stored. An item reads as code, quantity and unit price, as in 908x3,000@9,50;
    // several are separated by spaces, and a sale without items gives an empty text.
    QString Itens() {
        QStringList r;
        const QString sql = QStringLiteral("SELECT COD_PRO, QUANT, VALOR FROM ITENS_VENDA WHERE "
                                           "COD_VEN = %1 ORDER BY ORDEM")
                                .arg(CodVendaAtual);
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery l = ExecutaSql(db, sql);
        while (l.next())
            r << l.value(0).toString() + u'x' + ValorMonetario(l.value(1)).ParaTextoBr(3) + u'@' +
                     ValorMonetario(l.value(2)).ParaTextoBr(2);
        // The query is finished before the commit, so that it is not left open when its
        // transaction ends.
        l.finish();
        t.Commit();
        return r.join(u' ');
    }
};

TEST_F(TelaConsulta, QuantidadeEBuscaAbertaDaLinha) {
    AbreBuscaProdutoSempre = true;
    Abre();
    // The text after the asterisk arrives in the field already searched, and the 3 before it waits
    // in QuantidadeBusca until a product is chosen. Enter on the only row then sells 3 of 908 at
    // 9,50.
    roteiro.espera(QStringLiteral("Consulta de Produtos"), [](QDialog& d) {
        auto& j = static_cast<TFrmConsProdBase&>(d);
        EXPECT_EQ(j.ModoAtual(), TFrmConsProdBase::mNome);
        EXPECT_EQ(s(j.ui.EdtConsulta->text()), "COCA");
        EXPECT_EQ(s(Codigos(j).join(u',')), "908");
        EXPECT_EQ(QuantidadeBusca, M("3"));
        Grava(&j, QStringLiteral("consprod-3coca"));
        QTest::keyClick(j.ui.DBGrid, Qt::Key_Return);
    });
    Digita(QStringLiteral("3*COCA"));
    EXPECT_EQ(s(Itens()), "908x3,000@9,50");
    Grava(w.get(), QStringLiteral("venda-3coca"));
}

TEST_F(TelaConsulta, QuantidadeDigitadaAntesDaBusca) {
    Abre();
    roteiro.espera(QStringLiteral("Consulta de Produtos"), [](QDialog& d) {
        auto& j = static_cast<TFrmConsProdBase&>(d);
        Busca(j, TFrmConsProdBase::mNome, QStringLiteral("ZETA FRACAO"));
        QTest::keyClick(j.ui.DBGrid, Qt::Key_Return); // red, but its stock is above 0
    });
    // Nothing follows the asterisk here, so the quantity has to survive a search that is typed
    // only inside the window. The 0.25 is within the 0.4 in stock.
    Digita(QStringLiteral("0,25*"), Qt::Key_F3);
    EXPECT_EQ(s(Itens()), "905x0,250@10,00");
}

TEST_F(TelaConsulta, PQComBuscaPedeOsDoisValores) {
    Abre();
    // Two windows are scripted in the order they open: the product is chosen first, its quantity
    // and price are asked afterwards.
    roteiro.espera(QStringLiteral("Consulta de Produtos"), [](QDialog& d) {
        auto& j = static_cast<TFrmConsProdBase&>(d);
        EXPECT_TRUE(j.ui.EdtConsulta->text().isEmpty());
        Busca(j, TFrmConsProdBase::mNome, QStringLiteral("ZETA POSITIVO"));
        QTest::keyClick(j.ui.DBGrid, Qt::Key_Return);
    });
    roteiro.espera(QStringLiteral("Informar Valores"), [](QDialog& d) {
        auto& p = static_cast<TfrmQuantidadePreco&>(d);
        EXPECT_TRUE(p.ui.pnlQuantidade->isVisible());
        EXPECT_TRUE(p.ui.pnlValor->isVisible());
        p.ui.EdtQuant->setText(QStringLiteral("0,25"));
        p.ui.EdtValorUnitario->setText(QStringLiteral("8,00"));
        p.ui.BitBtn1->click();
    });
    // Written in small letters on purpose; the prefix works all the same and is not handed to the
    // search as text, as the empty field shows.
    Digita(QStringLiteral("pq"), Qt::Key_F3);
    // The price is the 8,00 given in the prompt, not the registered 10,00.
    EXPECT_EQ(s(Itens()), "903x0,250@8,00");
}

// One way of asking for the prompt, with the panels it must show and the item that must result.
struct CasoPrompt {
    const char* nome;
    const char* entrada;
    bool pqSempre;
    bool quant, valor; // panels asked
    const char* item;  // what is sold
};

void PrintTo(const CasoPrompt& c, std::ostream* os) {
    *os << c.nome;
}

// Joins the sale screen's fixture with the table of cases; the screen is still opened by the test,
// after the case's setting.
class PromptPelaTela : public TelaConsulta, public testing::WithParamInterface<CasoPrompt> {};

TEST_P(PromptPelaTela, PedeOQueAEntradaDiz) {
    const CasoPrompt& c = GetParam();
    // Set before Abre, so the screen finds it when it is built.
    PQSempre = c.pqSempre;
    Abre();
    roteiro.espera(QStringLiteral("Informar Valores"), [&c](QDialog& d) {
        auto& p = static_cast<TfrmQuantidadePreco&>(d);
        EXPECT_EQ(p.ui.pnlQuantidade->isVisible(), c.quant);
        EXPECT_EQ(p.ui.pnlValor->isVisible(), c.valor);
        Grava(&p, QStringLiteral("prompt-") + QString::fromLatin1(c.nome));
        // The cashier types only into what is shown.
        if (c.quant)
            p.ui.EdtQuant->setText(QStringLiteral("2"));
        if (c.valor)
            p.ui.EdtValorUnitario->setText(QStringLiteral("7,00"));
        p.ui.BitBtn1->click();
    });
    Digita(QString::fromLatin1(c.entrada));
    // A value that was not asked for keeps what was proposed: P sells one unit at the typed 7,00,
    // Q sells two at the registered 9,50.
    EXPECT_EQ(s(Itens()), c.item);
}

// P stands right before the code, while Q and PQ are followed by an asterisk. With PQSempre a bare
// code is enough to ask for both values.
INSTANTIATE_TEST_SUITE_P(
    Casos, PromptPelaTela,
    testing::Values(CasoPrompt{"P", "P7890000009086", false, false, true, "908x1,000@7,00"},
                    CasoPrompt{"Q", "Q*7890000009086", false, true, false, "908x2,000@9,50"},
                    CasoPrompt{"PQ", "PQ*7890000009086", false, true, true, "908x2,000@7,00"},
                    CasoPrompt{"PQSEMPRE", "7890000009086", true, true, true, "908x2,000@7,00"}),
    [](const testing::TestParamInfo<CasoPrompt>& i) { return std::string(i.param.nome); });

TEST_F(TelaConsulta, CancelarNoPromptNaoVende) {
    Abre();
    // Leaves the prompt by its other button. The product was already found by then, so the empty
    // sale shows that nothing is stored before the prompt is confirmed.
    roteiro.clica(QStringLiteral("Informar Valores"), QStringLiteral("BitBtn2"));
    Digita(QStringLiteral("P7890000009086"));
    EXPECT_TRUE(Itens().isEmpty());
}

TEST_F(TelaConsulta, ConsultaDePrecoEAvisoPeloTeclado) {
    Abre();
    roteiro.espera(QStringLiteral("Consulta por Código de Barras"), [](QDialog& d) {
        auto& j = static_cast<TFrmConsProdCodBarra&>(d);
        QTest::keyClicks(j.ui.EdtCodBarra, QStringLiteral("7890000009086"));
        QTest::keyClick(j.ui.EdtCodBarra, Qt::Key_Return);
        EXPECT_EQ(s(j.ui.EdtValor->text()), "R$ 9,50");
    });
    QTest::keyClick(Foco(), Qt::Key_O, Qt::ControlModifier);
    // The expectations inside the script count only if it ran. This proves that Ctrl+O did open
    // the window.
    EXPECT_EQ(roteiro.vistas(), 1);
    // A price check must leave the sale as it was, even though it read a valid product.
    EXPECT_TRUE(Itens().isEmpty());
}

} // namespace
