// Documents sold at the checkout: back-office DAVs imported and closed with
// the fake tax authority, local quotes and pre-sales typed with Ctrl+R and
// Ctrl+P, a whole tab (Tag 1), a service order, and the local quotes window.
#include "MundoCaixa.h"
#include "TelaTeste.h"
#include "UBaixaEstoqueVenda.h"
#include "UBanco.h"
#include "UConfIni.h"
#include "UConsOrcamento.h"
#include "UConsOrcamentoVelk.h"
#include "UDM.h"
#include "UFechaVenda.h"
#include "UFimVenda.h"
#include "URelogio.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "UVendasCaixaDocumentos.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

using teste::Foto;
using teste::MundoCaixa;
using teste::s;
using velk::Currency;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

// Sends the key to whichever widget has the focus, so a caller first gives the focus to the field
// it means. The ASSERT returns from this helper alone: with no focused widget the failure is
// recorded and the calling test goes on. Events are processed before returning, so the caller can
// check the effect at once.
void Tecla(int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* alvo = QApplication::focusWidget();
    ASSERT_NE(alvo, nullptr);
    QTest::keyClick(alvo, static_cast<Qt::Key>(tecla), mods);
    QCoreApplication::processEvents();
}

// The world of these tests: the checkout's world with the document routines
// registered as the program registers them.
struct Mundo : MundoCaixa {
    // These globals outlive a test, so they are put back to a known state before each one. The
    // settings file is deleted too, so that no test starts with values another one saved.
    // MundoCaixa is already built when this body runs.
    Mundo() {
        RegistraDocumentosVenda();
        ImportaDAVAvisoEstoque = false;
        CodOrdemServico = 0;
        CodContaCliente = 0;
        QFile::remove(ConfIni::Caminho());
    }
    // Undoes the registrations by putting an empty routine under each name. This body runs before
    // the destructor of MundoCaixa, so the routines and closing steps are gone before the world
    // they work on is taken down.
    ~Mundo() {
        for (const char* nome : {"AtualizaPreVenda", "AtualizaContaCliente", "AbreContaVenda",
                                 "TFrmConsOrcamento", "TFrmConsOrcamentoVelk"})
            RegistraJanela(QString::fromLatin1(nome), {});
        PassosFechamento = {};
        CodContaFaturada = 0;
        CodOrdemServico = 0;
    }
    // Reads the back-office database, while the inherited terminal() reads the till's own. Tests
    // that follow a document across the sale use both and compare the answers.
    QString velk(const QString& consulta) { return fechamento().retaguarda(consulta); }
    void sqlVelk(const QString& comandos) { fechamento().sqlRetaguarda(comandos); }
};

// A closed back-office sale document of today paid in cash, with items
// (product, quantity, line total, line discount).
struct ItemDav {
    int produto;
    const char* quant;
    // Net of desconto, and for the whole line, not for one unit. Quantity 3, total 27 and discount
    // 3 stand for three units of 10,00. The texts go into the SQL as they are, so they take a
    // decimal point.
    const char* total;
    const char* desconto;
};

// Builds one script with the item rows, the document row and its payments, and runs it at the back
// office. An empty `pagamentos` gives a single payment of form 1 for the whole sum; otherwise the
// caller's INSERTs replace it, and the caller has to make them add up and pick their NREG values.
void CriaDav(Mundo& m, int numero, const std::vector<ItemDav>& itens, int vendedor = 2,
             const QString& pagamentos = {}) {
    Currency soma;
    QString sql;
    // Keeps counting across calls and tests of the same run, from 9001 on, so no two generated
    // rows share a number. It serves both the item rows (CODLANC) and the default payment row
    // (NREG).
    static int lanc = 9000;
    for (const ItemDav& i : itens) {
        sql += QStringLiteral("INSERT INTO MOVPROD (CODLANC, NUMERO, CODP, DESCRICAO, QTDEMOV, "
                              "VALORUNIT, VAL_DESC, VALORTOTAL) VALUES (%1, %2, %3, 'ITEM', %4, "
                              "0, %5, %6);\n")
                   .arg(++lanc)
                   .arg(numero)
                   .arg(i.produto)
                   .arg(QString::fromLatin1(i.quant), QString::fromLatin1(i.desconto),
                        QString::fromLatin1(i.total));
        // Totals are per line, so the quantity is not multiplied in: lines of 5, 6 and 8 make a
        // document of 19 even when the last one has quantity 2. The text must parse as a number,
        // since the result is dereferenced unchecked.
        soma += *Currency::DeTextoXml(QString::fromLatin1(i.total));
    }
    // The document discount is written as 0 and the value as the plain sum of the lines. A test
    // that needs a document discount updates the MOV row afterwards and passes payments for the
    // reduced value.
    sql += QStringLiteral("INSERT INTO MOV (NUMERO, CODC, NOMECLI, DATAMOV, DATAFECHAMENTO, "
                          "CODFUNC, COD_CAIXA, STATUS, CONDPGTP, FORMAPGTO, ACRECDESCONT, "
                          "DESCONTO, VALORVENDA, SELECAO) VALUES (%1, 1, 'CONSUMIDOR', "
                          "'%4', '%4', %2, 1, 'FECHADO', 'VENDA', 'A VISTA', 'D', 0, %3, 0);\n")
               .arg(numero)
               .arg(vendedor)
               .arg(soma.ParaTextoXml(2), velk::Hoje().toString(Qt::ISODate));
    sql += pagamentos.isEmpty()
               ? QStringLiteral("INSERT INTO FORPGTO (NREG, DAV, ID_CONDPGTO, VALOR) VALUES (%1, "
                                "%2, 1, %3);\n")
                     .arg(++lanc)
                     .arg(numero)
                     .arg(soma.ParaTextoXml(2))
               : pagamentos;
    m.sqlVelk(sql);
}

// The import window shown over the checkout, its list searched by number.
struct JanelaDav {
    // A plain member whose parent is the sale screen, so a JanelaDav must be declared after its
    // Mundo and end before it. Were the screen destroyed first, Qt would try to delete this child,
    // which is not on the heap.
    TFrmConsOrcamentoVelk janela;
    explicit JanelaDav(Mundo& m) : janela(&m.tela()) {
        janela.show();
        QCoreApplication::processEvents();
    }
    // Calls the handlers directly, so the list can be read as soon as this returns. The mode is
    // set before the key, as an operator would do it. `modo` has to be the exact text of an entry:
    // setCurrentText on a combo that is not editable ignores a text it does not hold.
    void Busca(const QString& modo, const QString& chave) {
        janela.ui.ComboCons->setCurrentText(modo);
        janela.ComboConsChange();
        janela.ui.EdtCons->setText(chave);
        janela.BtnOkClick();
    }
    // The row of a document in the current list, or -1 when it is not listed. Tests use it both to
    // find a row and to prove that a document has left the list. Rows move with each search, so
    // the result is not to be kept.
    int Linha(int numero) {
        for (int l = 0; l < janela.Lista.rowCount(); ++l)
            if (janela.Lista.item(l, TFrmConsOrcamentoVelk::NUMERO)->text().toInt() == numero)
                return l;
        return -1;
    }
    // AlternaSelecao takes no argument and works on the current row, so the cell is made current
    // first. The document must be in the list from an earlier Busca; if it is not, the failure is
    // recorded and nothing is marked.
    void Marca(int numero) {
        const int l = Linha(numero);
        ASSERT_GE(l, 0) << numero;
        janela.ui.DBGrid1->setCurrentIndex(janela.Lista.index(l, TFrmConsOrcamentoVelk::SELECAO));
        janela.AlternaSelecao();
    }
};

// Every message window answered Yes (or No), its text kept.
std::function<void(QDialog&)> Guarda(QStringList& textos, bool sim = true) {
    // The list is captured by reference and must outlive the script that holds this handler. Each
    // call answers one window and then appends its text, so several windows handled with the same
    // list leave their texts in the order they appeared.
    return [&textos, sim](QDialog& d) {
        QString texto;
        teste::Responde(texto, sim)(d);
        textos << texto;
    };
}

// One group per item, as order:product:quantity:price:discount. "1:1:3.000:10.000:3.00" is item 1,
// product 1, three units of 10,00 with 3,00 off. The inner SELECT sorts the rows before LIST joins
// them; a quote without items gives an empty text.
QString Itens(Mundo& m, int codigo) {
    return m.terminal(QStringLiteral("SELECT LIST(ORDEM || ':' || COD_PRO || ':' || QUANT || ':' "
                                     "|| VALOR || ':' || DESCONTO, ' ') FROM (SELECT * FROM "
                                     "ITENS_ORCAMENTO WHERE CODIGO = %1 ORDER BY ORDEM)")
                          .arg(codigo));
}

} // namespace

// Unit prices before the line discount, rounded half to even, with the
// line discount beside them (a line left a cent short keeps 0); a missing
// seller created as "FUNC"; payment descriptions as the closing knows them.
TEST(DocumentosVenda, ImportaDavValoresPagamentosEVendedor) {
    Mundo m;
    m.AbreTela();
    // Seller 77 does not exist at the till before the import. The two payments, 30 and 7, add up
    // to the 37 of the lines (27 + 10), and have different forms so that a swapped description
    // would show.
    CriaDav(m, 5001, {{1, "3", "27", "3"}, {2, "3", "10", "0"}}, 77,
            QStringLiteral("INSERT INTO FORPGTO (NREG, DAV, ID_CONDPGTO, VALOR) VALUES (801, 5001, "
                           "2, 30);\nINSERT INTO FORPGTO (NREG, DAV, ID_CONDPGTO, VALOR) VALUES "
                           "(802, 5001, 4, 7);\n"));
    JanelaDav j(m);
    j.Busca(QStringLiteral("CÓDIGO"), QStringLiteral("5001"));
    ASSERT_EQ(j.Linha(5001), 0);
    // The list shows the value before the line discount: 27 + 10 is 37 net, plus the 3 taken off
    // the first line makes 40. The TOTAL of the imported quote, checked below, is the same 40.00.
    EXPECT_EQ(s(j.janela.Lista.item(0, TFrmConsOrcamentoVelk::VALORVENDA)->text()), "40,00");
    EXPECT_EQ(j.janela.Itens.rowCount(), 2);
    EXPECT_EQ(j.janela.Pagamentos.rowCount(), 2);
    Foto(j.janela, QStringLiteral("dav-importacao-lista"));
    j.janela.ImportaDAV(QStringLiteral("5001"));
    const int codigo = CodOrcamentoImportado;
    ASSERT_GT(codigo, 0);
    // First line: (27 + 3) / 3 = 10.000, with the discount of 3.00 kept beside it. Second line: 10
    // / 3 = 3.333..., kept as 3.330; three of those make 9.99, and the missing cent is not turned
    // into a discount or a surcharge.
    EXPECT_EQ(s(Itens(m, codigo)), "1:1:3.000:10.000:3.00 2:2:3.000:3.330:0.00");
    EXPECT_EQ(
        s(m.terminal(QStringLiteral(
                         "SELECT LIST(DESCRICAO || '=' || CAST(VALOR AS NUMERIC(18, 2)) || '/' || "
                         "ID_CONTROLE, ' ') FROM (SELECT * FROM "
                         "ORCAMENTO_FORMAS_PAGAMENTO WHERE CODIGO = %1 ORDER BY "
                         "ID_CONTROLE)")
                         .arg(codigo))),
        "CHEQUE=30.00/2 CARTAO CREDITO=7.00/4");
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT NOME_VEND || ATIVO_VEND FROM VENDEDOR WHERE "
                                          "COD_VEND = 77"))),
              "FUNCS");
    // Freshly imported: STATUS 0 and a CHAVE of "0" until a sale fills them.
    // TresDavsFechadasSozinhas shows the same row after its sale, with STATUS 3 and a key of 44
    // characters.
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT SEQUENCIA_DAV || '|' || STATUS || '|' || TOTAL "
                                          "|| '|' || COD_TPV || '|' || COD_VEND || '|' || CHAVE "
                                          "FROM ORCAMENTO WHERE CODIGO = %1")
                               .arg(codigo))),
              "5001|0|40.00|1|77|0");
}

// The second of three items with incomplete fiscal data is left out and
// named in one message; importing again replaces the copy under a new CODIGO
// and leaves other quotes alone.
TEST(DocumentosVenda, ImportaDavProdutoIncompletoEReimportacao) {
    Mundo m;
    m.AbreTela();
    // No NCM at the back office: the refresh leaves the product incomplete.
    m.sqlVelk(QStringLiteral("UPDATE PRODUTO SET NBM = NULL WHERE CODIGO = 3;"));
    // The product exists in both databases, so the code is cleared at the till as well as at the
    // back office.
    m.sql(QStringLiteral("UPDATE PRODUTO SET COD_NCM = NULL WHERE COD_PRO = 3;"));
    CriaDav(m, 5002, {{1, "1", "5", "0"}, {3, "1", "6", "0"}, {2, "2", "8", "0"}});
    CriaDav(m, 5003, {{4, "1", "9", "0"}});
    JanelaDav j(m);
    j.Busca(QStringLiteral("CÓDIGO"), QStringLiteral("5002"));
    QStringList vistas;
    {
        // The expected window is queued before the import starts, because ImportaDAV does not
        // return until its message has been answered. The block ends the script before the next
        // step, which is to bring no window.
        RoteiroModal roteiro;
        roteiro.espera(TituloVELK(), Guarda(vistas));
        j.janela.ImportaDAV(QStringLiteral("5002"));
    }
    ASSERT_EQ(vistas.size(), 1);
    EXPECT_EQ(s(vistas[0]),
              "Produto(s) não importado(s), dados fiscais incompletos! Verifique:\r\r3");
    const int primeiro = CodOrcamentoImportado;
    // The items kept are numbered without a gap: product 2 was third in the document and becomes
    // item 2. Its price is 8 / 2 = 4.000.
    EXPECT_EQ(s(Itens(m, primeiro)), "1:1:1.000:5.000:0.00 2:2:2.000:4.000:0.00");
    j.Busca(QStringLiteral("CÓDIGO"), QStringLiteral("5003"));
    // An unrelated document imported between the two imports of 5002. Its quote is read again at
    // the end to show that replacing 5002 touched nothing else.
    j.janela.ImportaDAV(QStringLiteral("5003"));
    const int outro = CodOrcamentoImportado;
    j.Busca(QStringLiteral("CÓDIGO"), QStringLiteral("5002"));
    {
        RoteiroModal roteiro;
        roteiro.espera(TituloVELK(), Guarda(vistas));
        j.janela.ImportaDAV(QStringLiteral("5002"));
    }
    // The second import takes a new CODIGO instead of reusing the first. The checks after it prove
    // that the old copy is gone: one quote for 5002, no items under the old code, and one payment
    // row rather than two.
    EXPECT_GT(CodOrcamentoImportado, primeiro);
    EXPECT_EQ(
        s(m.terminal(QStringLiteral("SELECT COUNT(*) FROM ORCAMENTO WHERE SEQUENCIA_DAV = 5002"))),
        "1");
    EXPECT_TRUE(Itens(m, primeiro).isEmpty());
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT COUNT(*) FROM ORCAMENTO_FORMAS_PAGAMENTO WHERE "
                                          "DAV = 5002"))),
              "1");
    EXPECT_EQ(s(Itens(m, outro)), "1:4:1.000:9.000:0.00");
}

// "VALOR" with 12.50 pasted becomes 12,50 and lists the documents of 12,50;
// reopening restores the search mode and the payment filter.
TEST(DocumentosVenda, FiltroValorEReabertura) {
    Mundo m;
    m.AbreTela();
    CriaDav(m, 5010, {{1, "1", "12.50", "0"}});
    CriaDav(m, 5011, {{2, "1", "12.50", "0"}});
    // Ten cents away from the value searched for, so a filter that compared whole units would list
    // three rows instead of two.
    CriaDav(m, 5012, {{3, "1", "12.60", "0"}});
    {
        JanelaDav j(m);
        j.Busca(QStringLiteral("VALOR"), QStringLiteral("12.50"));
        EXPECT_EQ(s(j.janela.ui.EdtCons->text()), "12,50");
        ASSERT_EQ(j.janela.Lista.rowCount(), 2);
        // The higher document number comes first: 5011 on row 0 and 5010 on row 1, the reverse of
        // the order in which they were created.
        EXPECT_EQ(j.Linha(5011), 0);
        EXPECT_EQ(j.Linha(5010), 1);
        Foto(j.janela, QStringLiteral("dav-filtro-valor"));
        // Changed after the search and not searched again, so what the reopened window shows can
        // come only from what was stored, not from the last search. The block then destroys this
        // window before the next one is built.
        j.janela.ui.CBTipoPG->setCurrentIndex(1); // DINHEIRO
        j.janela.close();
    }
    JanelaDav j(m);
    EXPECT_EQ(s(j.janela.ui.ComboCons->currentText()), "VALOR");
    EXPECT_EQ(s(j.janela.ui.CBTipoPG->currentText()), "DINHEIRO");
    // The title of the key box follows the restored mode, which shows that the mode was applied to
    // the window and not merely selected in the combo.
    EXPECT_EQ(s(j.janela.ui.GB2->title()), "Valor da DAV");
}

// Three documents marked: each closing window confirms and closes by itself,
// nothing is asked; each quote and back-office document records its NFC-e.
TEST(DocumentosVenda, TresDavsFechadasSozinhas) {
    Mundo m;
    m.AbreTela();
    CriaDav(m, 5021, {{1, "1", "24.90", "0"}});
    CriaDav(m, 5022, {{2, "2", "16.98", "0"}, {5, "1", "7.49", "0"}});
    CriaDav(m, 5023, {{4, "1", "17.90", "0"}});
    JanelaDav j(m);
    j.Busca(QStringLiteral("DATA / FORMA PGTO"), {});
    for (int n : {5021, 5022, 5023})
        j.Marca(n);
    Foto(j.janela, QStringLiteral("dav-tres-marcadas"));
    {
        RoteiroModal roteiro;
        // One expectation for each document. The handler touches no button: it waits for the
        // window to hide by itself, and qWaitFor keeps processing events meanwhile, without which
        // the automatic closing could not advance. The limit is two minutes for each sale.
        for (int i = 0; i < 3; ++i)
            roteiro.espera(QStringLiteral("Fechamento da Venda"), [](QDialog& d) {
                EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.isVisible(); }, 120000));
            });
        j.janela.Button1Click();
        // Exactly three windows: a question about printing or a warning between the sales would
        // raise the count.
        EXPECT_EQ(roteiro.vistas(), 3) << s(roteiro.titulos().join(u'|'));
    }
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 3u);
    for (int n : {5021, 5022, 5023}) {
        SCOPED_TRACE(n);
        // The fields are joined into one text because a NULL in a concatenation makes the whole
        // result NULL. A field left unfilled therefore fails the size check below instead of
        // passing as an empty part.
        const QString orc = m.terminal(
            QStringLiteral("SELECT STATUS || '|' || NFCE || '|' || COD_CAI || '|' || "
                           "CHAR_LENGTH(TRIM(CHAVE)) || '|' || COO_VENDA FROM ORCAMENTO WHERE "
                           "SEQUENCIA_DAV = %1")
                .arg(n));
        const QStringList p = orc.split(u'|');
        ASSERT_EQ(p.size(), 5) << s(orc);
        EXPECT_EQ(s(p[0]), "3");
        EXPECT_EQ(s(p[2]), "1");
        EXPECT_EQ(s(p[3]), "44");
        // Follows the link from the quote to the sale through COO_VENDA (p[4]) and back through
        // NDAV. The receipt number has to be the same in the quote, the sale and, in the next
        // check, the back-office document.
        EXPECT_EQ(
            s(m.terminal(QStringLiteral("SELECT NFCE_STATUS || '|' || NFCE_NUM || '|' || NDAV FROM "
                                        "VENDAS WHERE COD_VEN = %1")
                             .arg(p[4]))),
            s(QStringLiteral("Autorizada|%1|%2").arg(p[1]).arg(n)));
        EXPECT_EQ(s(m.velk(QStringLiteral("SELECT NFCE_NUM || '|' || NFCE_STATUS || '|' || "
                                          "IIF(NFCE_DATA IS NULL, 'sem data', 'com data') FROM "
                                          "MOV WHERE NUMERO = %1")
                               .arg(n))),
                  s(p[1] + QStringLiteral("|3|com data")));
    }
    // Documents with an NFC-e leave the default list.
    EXPECT_LT(j.Linha(5021), 0);
    EXPECT_EQ(CodVendaAtual, 0);
}

// One document marked: the closing window waits for the operator.
TEST(DocumentosVenda, UmaDavEsperaOOperador) {
    Mundo m;
    m.AbreTela();
    CriaDav(m, 5031, {{1, "2", "49.80", "0"}});
    JanelaDav j(m);
    j.Busca(QStringLiteral("CÓDIGO"), QStringLiteral("5031"));
    j.Marca(5031);
    QString pergunta;
    {
        RoteiroModal roteiro;
        // Runs inside the closing window. The printing question is queued from here, before
        // BtnOkClick, because that call does not return until the question is answered. Everything
        // checked before the click shows the window idle: still visible, the payment filled in
        // from the document, and no request sent.
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
            auto& f = static_cast<TFrmFechaVenda&>(d);
            QCoreApplication::processEvents();
            EXPECT_FALSE(FechamentoAutomatico);
            EXPECT_TRUE(f.isVisible());
            EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).empty());
            EXPECT_EQ(s(f.CDSFormas.Linhas().front().VALOR.ParaTextoXml(2)), "49.80");
            Foto(f, QStringLiteral("dav-uma-espera-operador"));
            roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
            f.activateWindow();
            f.BtnOkClick();
        });
        j.janela.Button1Click();
    }
    // Answering No skips the print alone: the sale is still authorised with one request and its
    // quote still ends with STATUS 3.
    EXPECT_EQ(s(pergunta), "Deseja Imprimir a NFC-e?");
    EXPECT_EQ(
        s(m.terminal(QStringLiteral("SELECT STATUS FROM ORCAMENTO WHERE SEQUENCIA_DAV = 5031"))),
        "3");
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 1u);
}

// A DAV sent to the sale, its closing left with Esc: the window gives way to
// the open sale; the same DAV sent again goes back to that sale's closing
// (no second sale, its items once), another DAV waits for it.
TEST(DocumentosVenda, DavDeixadaNoFechamentoNaoAbreOutraVenda) {
    Mundo m;
    m.AbreTela();
    CriaDav(m, 5051, {{1, "2", "49.80", "0"}});
    CriaDav(m, 5052, {{2, "1", "8.49", "0"}});
    // reject() is what Esc does to a QDialog, so the closing ends unconfirmed and the sale stays
    // open with its items.
    const auto deixaFechamento = [](RoteiroModal& roteiro) {
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [](QDialog& d) { d.reject(); });
    };
    JanelaDav j(m);
    j.Busca(QStringLiteral("CÓDIGO"), QStringLiteral("5051"));
    j.Marca(5051);
    {
        RoteiroModal roteiro;
        deixaFechamento(roteiro);
        j.janela.Button1Click();
        EXPECT_EQ(roteiro.vistas(), 1);
    }
    // The import window has closed itself, leaving the open sale in front. CodVendaAtual still
    // holds that sale, which the next two blocks build on.
    EXPECT_FALSE(j.janela.isVisible());
    const int venda = CodVendaAtual;
    ASSERT_GT(venda, 0);
    {
        RoteiroModal roteiro;
        deixaFechamento(roteiro);
        // The DAV of the open sale is accepted again: the call returns true and brings back the
        // closing window, which is left once more. The refusal below is for another document,
        // 5052, while this sale is open.
        EXPECT_TRUE(m.tela().GeraNFCE_Orcamento(5051, false));
        EXPECT_EQ(roteiro.vistas(), 1);
    }
    QStringList textos;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("AVISO"), Guarda(textos));
        EXPECT_FALSE(m.tela().GeraNFCE_Orcamento(5052, false));
    }
    EXPECT_EQ(s(textos.join(u'|')), "Venda Aberta!");
    EXPECT_EQ(CodVendaAtual, venda);
    EXPECT_EQ(SequenciaOrcamento, 5051);
    // Counts from the open sale upwards, so any sale begun by the second or third attempt would
    // make it 2. The items are checked over the same range: a repeated import would show product 1
    // more than once.
    EXPECT_EQ(
        s(m.terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE COD_VEN >= %1").arg(venda))),
        "1");
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT LIST(COD_PRO || ':' || CAST(QUANT AS "
                                          "NUMERIC(18,2))) FROM ITENS_VENDA WHERE COD_VEN >= %1")
                               .arg(venda))),
              "1:2.00");
}

// The demo's DAVs 1001 (a 0,61 discount on the coffee) and 1002 (1,27 on
// the chocolate), and one with a document discount: each sale charges the
// document's own total, its NFC-e carries the discounts and the document's
// payments cover it exactly.
TEST(DocumentosVenda, DavComDescontosCobraOTotalDaDav) {
    struct Caso {
        int numero;
        const char* descontos; // ITENS_ORCAMENTO.DESCONTO in order
        const char* total;
        const char* vDesc;
    } casos[] = {
        {1001, "0.00 0.00 0.61", "59.17", "0.61"},
        {1002, "0.00 0.00 1.27", "47.94", "1.27"},
        {5041, "0.00 0.50", "18.40", "2.50"},
    };
    Mundo m;
    m.AbreTela();
    // 5041: 10,00 + 10,90 less 0,50 on the second line, less 2,00 on the document.
    CriaDav(m, 5041, {{1, "1", "10.00", "0"}, {2, "1", "10.40", "0.50"}}, 2,
            QStringLiteral("INSERT INTO FORPGTO (NREG, DAV, ID_CONDPGTO, VALOR) VALUES (9501, "
                           "5041, 1, 18.40);\n"));
    // CriaDav wrote the sum of the lines, 20.40, with no document discount. This brings the
    // document to the 18.40 that its payment row already carries.
    m.sqlVelk(QStringLiteral("UPDATE MOV SET DESCONTO = 2, VALORVENDA = 18.40 WHERE NUMERO = "
                             "5041;\n"));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.numero);
        JanelaDav j(m);
        j.Busca(QStringLiteral("CÓDIGO"), QString::number(c.numero));
        j.Marca(c.numero);
        QString falta, pergunta;
        {
            RoteiroModal roteiro;
            roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
                auto& f = static_cast<TFrmFechaVenda&>(d);
                QCoreApplication::processEvents();
                // Read before OK is pressed, with the payments just as the document brought them.
                // "0,00" below means that nothing is left to pay, so no payment has to be typed.
                falta = f.ui.edtTotVenda->text();
                Foto(f, QStringLiteral("dav-%1-fechamento").arg(c.numero));
                roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
                f.activateWindow();
                f.BtnOkClick();
            });
            j.janela.Button1Click();
            EXPECT_EQ(roteiro.vistas(), 2) << s(roteiro.titulos().join(u'|'));
        }
        // Takes the newest copy of the document, as each import gives the quote a new CODIGO. The
        // single arg() call fills both places marked %1.
        const QString descontos = m.terminal(
            QStringLiteral("SELECT LIST(DESCONTO, ' ') FROM (SELECT I.DESCONTO FROM "
                           "ITENS_ORCAMENTO I JOIN ORCAMENTO O ON O.CODIGO = I.CODIGO WHERE "
                           "O.SEQUENCIA_DAV = %1 AND O.CODIGO = (SELECT MAX(CODIGO) FROM "
                           "ORCAMENTO WHERE SEQUENCIA_DAV = %1) ORDER BY I.ORDEM)")
                .arg(c.numero));
        EXPECT_EQ(s(descontos), c.descontos);
        EXPECT_EQ(s(falta), "0,00");
        EXPECT_EQ(s(pergunta), "Deseja Imprimir a NFC-e?");
        const QString venda = m.terminal(
            QStringLiteral("SELECT MAX(COD_VEN) FROM VENDAS WHERE NDAV = %1").arg(c.numero));
        ASSERT_FALSE(venda.isEmpty());
        EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT CAST(TOTAL_VEN AS NUMERIC(18,2)) || '|' || "
                                              "NFCE_STATUS FROM VENDAS WHERE COD_VEN = %1")
                                   .arg(venda))),
                  s(QString::fromLatin1(c.total) + QStringLiteral("|Autorizada")));
        const QString xml = QString::fromUtf8(
            m.fechamento()
                .venda()
                .valor(QStringLiteral("SELECT ARQ_XML FROM VENDAS WHERE COD_VEN = %1").arg(venda))
                .toByteArray());
        // Cuts the XML at <ICMSTot> first, because an NF-e also carries vDesc inside its items and
        // the first match could be the discount of one line. What follows the opening tag up to
        // the next "<" is the value; a missing tag gives an empty text and fails the comparison.
        const auto tag = [&xml](const QString& nome) {
            const QString total = xml.section(QStringLiteral("<ICMSTot>"), 1, 1);
            return total.section(u'<' + nome + u'>', 1, 1).section(u'<', 0, 0);
        };
        EXPECT_EQ(s(tag(QStringLiteral("vNF"))), c.total);
        EXPECT_EQ(s(tag(QStringLiteral("vDesc"))), c.vDesc);
        EXPECT_EQ(CodVendaAtual, 0);
    }
}

namespace {

// A local quote of three items: product 1 in stock, product 2 without stock,
// product 3 in stock but marked cancelled.
int QuoteLocal(Mundo& m, int numero, int status = 0) {
    // CODIGO and SEQUENCIA_DAV get the same number, so a test can type it and look it up by
    // either. TOTAL is 30, the sum of the three lines (10 + 8 + 12), cancelled one included, and
    // so differs from what a sale of the quote charges.
    m.sql(QStringLiteral(
              "UPDATE ESTOQUE SET ESTOQUE = 0 WHERE COD_PRO = 2;\n"
              "INSERT INTO ORCAMENTO (CODIGO, SEQUENCIA_DAV, COD_EMP, DATA, COD_CLI, COD_TPV, "
              "COD_VEND, TOTAL, STATUS, COO, COO_VENDA, CCF_VENDA, COD_CAI, CHAVE) VALUES (%1, %1, "
              "1, CURRENT_DATE, 1, 1, 2, 30, %2, 0, 0, 0, 1, '0');\n"
              "INSERT INTO ITENS_ORCAMENTO (CODIGO, ORDEM, COD_PRO, DESCONTO, COD_EMP, QUANT, "
              "VALOR, PRODUTO_PROMOCAO, CANCELADO) VALUES (%1, 1, 1, 0, 1, 1, 10, 'N', 0);\n"
              "INSERT INTO ITENS_ORCAMENTO (CODIGO, ORDEM, COD_PRO, DESCONTO, COD_EMP, QUANT, "
              "VALOR, PRODUTO_PROMOCAO, CANCELADO) VALUES (%1, 2, 2, 0, 1, 1, 8, 'N', 0);\n"
              "INSERT INTO ITENS_ORCAMENTO (CODIGO, ORDEM, COD_PRO, DESCONTO, COD_EMP, QUANT, "
              "VALOR, PRODUTO_PROMOCAO, CANCELADO) VALUES (%1, 3, 3, 0, 1, 1, 12, 'N', 1);\n")
              .arg(numero)
              .arg(status));
    return numero;
}

// Types one character at a time and asks for the focused widget each time, so the keys follow the
// focus if it moves. Return at the end confirms the field.
void Digita(const QString& texto) {
    for (const QChar c : texto)
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
    Tecla(Qt::Key_Return);
}

} // namespace

// Ctrl+R by the two stock settings: the item without stock is skipped with a
// warning, or asked for; the cancelled row is written and cancelled at once.
TEST(DocumentosVenda, CtrlRComItemSemEstoque) {
    struct Caso {
        // In order: the value for ImportaDAVAvisoEstoque, the value for VendeEstoqueNegativo, and
        // the answer given to each window.
        bool aviso, negativo, sim;
        QStringList mensagens;
        QString itens; // COD_PRO:CANCELADO of the sale
        QString total;
    };
    // Without negative stock, product 2 is left out and one notice tells of it. With both settings
    // on, the operator is asked and the answer decides. With the notice off and negative stock
    // allowed, it is sold without a window. The total is 10 for product 1, or 10 + 8 = 18 with
    // product 2; the 12 of the cancelled product 3 is in neither.
    const Caso casos[] = {
        {true,
         false,
         true,
         {"Atenção: Um ou mais itens não foram importados por falta de estoque, verifique!"},
         "1:0 3:1",
         "10,00"},
        {true,
         true,
         false,
         {"Atenção, produto sem estoque: \r\r2 - FEIJAO CAR\rEstoque: 0\r\rDeseja adicionar "
          "esse item a NFC-e?"},
         "1:0 3:1",
         "10,00"},
        {true,
         true,
         true,
         {"Atenção, produto sem estoque: \r\r2 - FEIJAO CAR\rEstoque: 0\r\r"
          "Deseja adicionar esse item a NFC-e?"},
         "1:0 2:0 3:1",
         "18,00"},
        {false, true, true, {}, "1:0 2:0 3:1", "18,00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(
            QStringLiteral("aviso %1 negativo %2").arg(c.aviso).arg(c.negativo).toStdString());
        // A new world for each case, since a case ends with its sale still open and with the stock
        // of product 2 changed.
        Mundo m;
        TFrmVendasCaixa& tela = m.AbreTela();
        QuoteLocal(m, 7001, 3); // a quote already sold sells again
        ImportaDAVAvisoEstoque = c.aviso;
        VendeEstoqueNegativo = c.negativo;
        QStringList vistas;
        {
            RoteiroModal roteiro;
            for (int i = 0; i < c.mensagens.size(); ++i)
                roteiro.espera(TituloVELK(), Guarda(vistas, c.sim));
            tela.ui.EdtCodBarra->setFocus();
            Tecla(Qt::Key_R, Qt::ControlModifier);
            EXPECT_TRUE(tela.ui.PanelAuxVenda->isVisible());
            EXPECT_EQ(s(tela.ui.LabelAuxVenda->text()), "Número do Orçamento");
            Foto(tela, QStringLiteral("documentos-ctrl-r"));
            Digita(QStringLiteral("7001"));
        }
        // Compares the whole list, so it also fails when a window is missing or has another text.
        // In the last case the list is empty and no window is expected.
        EXPECT_EQ(vistas, c.mensagens);
        ASSERT_GT(CodVendaAtual, 0);
        EXPECT_EQ(CodOrcamento, 7001);
        EXPECT_EQ(SequenciaOrcamento, 7001);
        EXPECT_FALSE(tela.ui.PanelAuxVenda->isVisible());
        EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT LIST(COD_PRO || ':' || CANCELADO, ' ') FROM "
                                              "(SELECT * FROM ITENS_VENDA WHERE COD_VEN = %1 "
                                              "ORDER BY ORDEM)")
                                   .arg(CodVendaAtual))),
                  s(c.itens));
        EXPECT_EQ(s(tela.ui.EdtTotalVenda->text()), s(c.total));
        // Product 3 is the last row of the quote, so OrdemItem still holds its number when this
        // line runs, whether or not product 2 was sold before it.
        EXPECT_TRUE(tela.ui.MemoItens->toPlainText().contains(
            QStringLiteral("     Cancelamento do Item: ") + QString::number(OrdemItem)));
        Foto(tela, QStringLiteral("documentos-orcamento-vendido"));
    }
}

// A quote number that does not exist, a pre-sale already sold: the panel
// stays with its status line and the typed text, shown in upper case.
TEST(DocumentosVenda, DocumentoNaoEncontrado) {
    Mundo m;
    TFrmVendasCaixa& tela = m.AbreTela();
    // STATUS_PRE 1 marks the pre-sale as already sold. It exists and its password matches what is
    // typed, so the "not found" answer comes from its status.
    m.sql(QStringLiteral("INSERT INTO PRE_VENDA (COD_PRE, SEQUENCIA_PAF, SENHA_FECHAR_VENDA, "
                         "COD_CLI, COD_TPV, COD_VEND, DESCONTO_PRE, STATUS_PRE) VALUES (1, 1, "
                         "'ABC1', 1, 1, 2, 0, 1);"));
    struct Caso {
        Qt::Key tecla;
        const char* digitado;
        const char* mostrado;
        const char* mensagem;
        const char* foto;
    };
    const Caso casos[] = {
        {Qt::Key_P, "abc1", "ABC1", "Pré-venda não encontrada!", "documentos-painel-pre-venda"},
        {Qt::Key_R, "999", "999", "Orçamento não encontrado!", "documentos-painel-orcamento"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.digitado);
        QString visto;
        {
            RoteiroModal roteiro;
            roteiro.espera(QStringLiteral("VELK NFCe"), teste::Responde(visto));
            tela.ui.EdtCodBarra->setFocus();
            Tecla(c.tecla, Qt::ControlModifier);
            EXPECT_TRUE(tela.ui.StatusAuxVenda->isVisible());
            EXPECT_EQ(s(tela.ui.StatusAuxVenda->text()), "ESC p/ fechar");
            Digita(QString::fromUtf8(c.digitado));
        }
        EXPECT_EQ(s(visto), c.mensagem);
        EXPECT_EQ(CodVendaAtual, 0);
        EXPECT_TRUE(tela.ui.PanelAuxVenda->isVisible());
        EXPECT_EQ(s(tela.ui.EdtAuxVenda->text()), c.mostrado);
        // The whole text is selected, so the next number typed replaces the refused one instead of
        // being added to it.
        EXPECT_EQ(tela.ui.EdtAuxVenda->selectedText(), tela.ui.EdtAuxVenda->text());
        // The message window took the activation. Without an active window
        // QApplication::focusWidget() may be null, so the screen is made active again before the
        // focus is checked and Esc is sent.
        tela.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tela));
        Foto(tela, QString::fromLatin1(c.foto));
        EXPECT_EQ(QApplication::focusWidget(), tela.ui.EdtAuxVenda);
        // Esc closes the panel and gives the focus back to the barcode field, while the sale
        // screen stays open. The next case of the loop relies on this, as both use the same
        // screen.
        Tecla(Qt::Key_Escape);
        EXPECT_FALSE(tela.ui.PanelAuxVenda->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), tela.ui.EdtCodBarra);
        EXPECT_TRUE(tela.isVisible());
    }
}

// Ctrl+P: the pre-sale's items sold, its discount offered at the closing,
// STATUS_PRE 1 after the closing; a cancelled one gets 2.
TEST(DocumentosVenda, CtrlPPreVenda) {
    Mundo m;
    TFrmVendasCaixa& tela = m.AbreTela();
    // Pre-sale 11 is worth 2 x 10 + 1 x 5 = 25, with a discount of 2. Its code (11), sequence (4)
    // and password (PV11) all differ, so the checks below would show one taken for another.
    m.sql(QStringLiteral(
        "INSERT INTO PRE_VENDA (COD_PRE, SEQUENCIA_PAF, SENHA_FECHAR_VENDA, COD_CLI, COD_TPV, "
        "COD_VEND, DESCONTO_PRE, STATUS_PRE) VALUES (11, 4, 'PV11', 1, 1, 3, 2, 0);\n"
        "INSERT INTO ITENS_PRE_VENDA (COD_PRE, ORDEM, COD_PRO, QUANT, VALOR) VALUES (11, 1, 1, 2, "
        "10);\nINSERT INTO ITENS_PRE_VENDA (COD_PRE, ORDEM, COD_PRO, QUANT, VALOR) VALUES (11, 2, "
        "4, 1, 5);\n"
        "INSERT INTO PRE_VENDA (COD_PRE, SEQUENCIA_PAF, SENHA_FECHAR_VENDA, COD_CLI, COD_TPV, "
        "COD_VEND, DESCONTO_PRE, STATUS_PRE) VALUES (12, 5, 'PV12', 1, 1, 3, 0, 0);\n"
        "INSERT INTO ITENS_PRE_VENDA (COD_PRE, ORDEM, COD_PRO, QUANT, VALOR) VALUES (12, 1, 2, 1, "
        "8);\n"));
    tela.ui.EdtCodBarra->setFocus();
    Tecla(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(s(tela.ui.LabelAuxVenda->text()), "Número da DAV");
    Digita(QStringLiteral("pv11"));
    ASSERT_GT(CodVendaAtual, 0);
    EXPECT_EQ(CodPreVenda, 11);
    EXPECT_EQ(SequenciaPreVenda, 4);
    EXPECT_EQ(CodVendedorVenda, 3);
    // The total of the items, before the discount. The 2,00 of the pre-sale first appears in the
    // closing window, as the discount it proposes.
    EXPECT_EQ(TotalVenda, Currency::DeInteiro(25));
    Foto(tela, QStringLiteral("documentos-pre-venda"));
    QString pergunta;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
            auto& f = static_cast<TFrmFechaVenda&>(d);
            EXPECT_EQ(s(f.ui.EdtValorDesconto->text()), "2,00");
            Foto(f, QStringLiteral("documentos-pre-venda-desconto"));
            roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
            f.BtnOkClick();
        });
        tela.ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_F11);
    }
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT STATUS_PRE FROM PRE_VENDA WHERE COD_PRE = 11"))),
              "1");
    // The closing clears the pre-sale's code, sequence and discount. Left set, they would tie the
    // next sale to a pre-sale that is already finished.
    EXPECT_EQ(CodPreVenda, 0);
    EXPECT_EQ(SequenciaPreVenda, 0);
    EXPECT_EQ(DescontoPreVenda, Currency());
    // The second one cancelled.
    tela.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tela));
    tela.ui.EdtCodBarra->setFocus();
    Tecla(Qt::Key_P, Qt::ControlModifier);
    Digita(QStringLiteral("PV12"));
    ASSERT_EQ(CodPreVenda, 12);
    tela.CancelaTudo();
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT STATUS_PRE FROM PRE_VENDA WHERE COD_PRE = 12"))),
              "2");
    EXPECT_EQ(CodVendaAtual, 0);
}

// Mode Tag 1 sells the whole tab; after the closing the tab has STATUS 1.
TEST(DocumentosVenda, Tag1VendeAContaInteira) {
    Mundo m;
    TFrmVendasCaixa& tela = m.AbreTela();
    // The rows cover the three states of CANCELADO: 0 is sold, 1 is left out, and NULL counts as
    // not cancelled. The total is 2 x 10 for product 1 plus 10 for product 4, which is 30; the 7
    // of product 2 is not charged.
    m.sql(QStringLiteral(
        "INSERT INTO CONTA_CLIENTE (CODIGO, CONTA, COD_EMP, COD_CAI, DATA_ABERTURA, STATUS, "
        "TOTAL) VALUES (31, 5, 1, 1, CURRENT_DATE, 0, 30);\n"
        "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, QUANT, VALOR, COD_EMP, "
        "CANCELADO) VALUES (31, 1, 1, 2, 10, 1, 0);\n"
        "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, QUANT, VALOR, COD_EMP, "
        "CANCELADO) VALUES (31, 2, 2, 1, 7, 1, 1);\n"
        "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, QUANT, VALOR, COD_EMP, "
        "CANCELADO) VALUES (31, 3, 4, 1, 10, 1, NULL);\n"));
    // The tab and the mode are set before the window routine is called, since the call itself
    // carries neither the tab's code nor its contents.
    CodContaFaturada = 31;
    tela.Tag = 1;
    AbreJanela(QStringLiteral("AbreContaVenda"), 1);
    ASSERT_GT(CodVendaAtual, 0);
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT LIST(COD_PRO, ' ') FROM (SELECT * FROM "
                                          "ITENS_VENDA WHERE COD_VEN = %1 ORDER BY ORDEM)")
                               .arg(CodVendaAtual))),
              "1 4");
    EXPECT_EQ(TotalVenda, Currency::DeInteiro(30));
    Foto(tela, QStringLiteral("documentos-conta-tag1"));
    QString pergunta;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
            roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
            static_cast<TFrmFechaVenda&>(d).BtnOkClick();
        });
        tela.ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_F11);
    }
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT STATUS || '|' || COO_VENDA || '|' || "
                                          "IIF(DATA_FECHAMENTO IS NULL, 'aberta', 'fechada') "
                                          "FROM CONTA_CLIENTE WHERE CODIGO = 31"))),
              "1|0|fechada");
}

// A service order (no key sets it): its items sold, the order closed after
// the sale; an order without items is cancelled at once.
TEST(DocumentosVenda, OrdemDeServico) {
    Mundo m;
    TFrmVendasCaixa& tela = m.AbreTela();
    m.sql(QStringLiteral(
        "INSERT INTO ORDEM_SERVICO (CODIGO) VALUES (41);\nINSERT INTO ORDEM_SERVICO (CODIGO) "
        "VALUES (42);\nINSERT INTO ITENS_ORDEM_SERVICO (CODIGO, ORDEM, COD_PRO, QUANT, VALOR) "
        "VALUES (41, 1, 5, 3, 7.49);\n"));
    CodOrdemServico = 42;
    // False is the answer when the sale has been opened, as the checks that follow show.
    // VendeItensOrdemServico needs that open sale to write its items in.
    ASSERT_FALSE(tela.AbreVenda());
    // Kept now because cancelling the sale sets CodVendaAtual back to 0, and the check below still
    // has to find the row.
    const int vazia = CodVendaAtual;
    tela.VendeItensOrdemServico();
    EXPECT_EQ(CodVendaAtual, 0);
    EXPECT_EQ(
        s(m.terminal(
            QStringLiteral("SELECT CANCELADA_VEN FROM VENDAS WHERE COD_VEN = %1").arg(vazia))),
        "1");
    CodOrdemServico = 41;
    ASSERT_FALSE(tela.AbreVenda());
    tela.VendeItensOrdemServico();
    ASSERT_GT(CodVendaAtual, 0);
    // Three units of 7.49 make 22.47.
    EXPECT_EQ(TotalVenda, *Currency::DeTextoXml(QStringLiteral("22.47")));
    // The step is called directly instead of going through the closing window, so this part covers
    // the update of the order and not the payment. CodOrdemServico must still be 41 here, because
    // the sale's code is the only argument.
    PassosFechamento.AtualizaDocumentosVinculados(CodVendaAtual);
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT DATA_FECHAMENTO FROM ORDEM_SERVICO WHERE CODIGO "
                                          "= 41"))),
              s(velk::Hoje().toString(Qt::ISODate)));
}

// Local quotes: "EM ABERTO" lists a quote of today; "Remover da lista"
// refreshes without it, then "DAV desativada!"; by number it shows
// "ENVIADO NFC-E"; a quote whose seller is missing is not listed.
TEST(DocumentosVenda, JanelaOrcamentosLocais) {
    Mundo m;
    m.AbreTela();
    QuoteLocal(m, 8001);
    m.sql(QStringLiteral("INSERT INTO ORCAMENTO (CODIGO, SEQUENCIA_DAV, COD_EMP, DATA, COD_CLI, "
                         "COD_TPV, COD_VEND, TOTAL, STATUS, COD_CAI, CHAVE) VALUES (8002, 8002, 1, "
                         "CURRENT_DATE, 1, 1, 999, 5, 0, 1, '0');"));
    TFrmConsOrcamento j(&m.tela());
    j.show();
    j.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&j));
    EXPECT_EQ(s(j.ui.ComboCons->currentText()), "EM ABERTO");
    // One row, although two quotes of today are open: 8002 names seller 999, who does not exist,
    // and is left out.
    ASSERT_EQ(j.Lista.rowCount(), 1);
    EXPECT_EQ(s(j.Lista.item(0, TFrmConsOrcamento::SEQUENCIA_DAV)->text()), "8001");
    EXPECT_EQ(s(j.Lista.item(0, TFrmConsOrcamento::CALC_STATUS)->text()), "ABERTO");
    EXPECT_EQ(s(j.Lista.item(0, TFrmConsOrcamento::TOTAL)->text()), "R$ 30,00");
    Foto(j, QStringLiteral("orcamentos-locais-em-aberto"));
    QString visto;
    int linhasAntes = -1;
    {
        RoteiroModal roteiro;
        // Reads the list while the message is still open. A count of 0 at that moment proves that
        // the list was refreshed before the message came; the initial -1 would remain if the
        // window had not appeared.
        roteiro.espera(TituloVELK(), [&](QDialog& d) {
            linhasAntes = j.Lista.rowCount();
            teste::Responde(visto)(d);
        });
        j.ui.DBGrid1->setCurrentIndex(j.Lista.index(0, 0));
        j.Button2Click();
    }
    EXPECT_EQ(linhasAntes, 0);
    EXPECT_EQ(s(visto), "DAV desativada!");
    j.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&j));
    j.ui.ComboCons->setCurrentText(QStringLiteral("CÓDIGO"));
    j.ComboConsChange();
    // With an empty key nothing is searched: the focus goes to the key field and the list stays
    // empty.
    j.BtnOkClick();
    EXPECT_EQ(QApplication::focusWidget(), j.ui.EdtCons);
    EXPECT_EQ(j.Lista.rowCount(), 0);
    // Digits typed in the middle of the key stay where they were typed.
    QTest::keyClicks(j.ui.EdtCons, QStringLiteral("01"));
    // "01" is typed, then "80" in front of it, which makes 8001. If the field moved the cursor to
    // the end after each digit, the 8 would give 801 and the 0 would then give 8010.
    QTest::keyClick(j.ui.EdtCons, Qt::Key_Home);
    QTest::keyClicks(j.ui.EdtCons, QStringLiteral("80"));
    EXPECT_EQ(s(j.ui.EdtCons->text()), "8001");
    for (const char* numero : {"8001", "8002"}) {
        j.ui.EdtCons->setText(QString::fromLatin1(numero));
        j.BtnOkClick();
        // The removed quote is still found by its number, now with the status text of a sent one,
        // so removing changes its status and does not delete the row. 8002 is not found by number
        // either.
        if (QByteArray(numero) == "8001") {
            ASSERT_EQ(j.Lista.rowCount(), 1);
            EXPECT_EQ(s(j.Lista.item(0, TFrmConsOrcamento::CALC_STATUS)->text()), "ENVIADO NFC-E");
            Foto(j, QStringLiteral("orcamentos-locais-por-numero"));
        } else {
            EXPECT_EQ(j.Lista.rowCount(), 0);
        }
    }
    j.close();
    TFrmConsOrcamento outra(&m.tela());
    outra.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(s(outra.ui.ComboCons->currentText()), "CÓDIGO");
}

// The lookups the closing window uses find empty lists.
TEST(DocumentosVenda, ListasDoFechamentoVazias) {
    PagamentosDocumento.clear();
    ParcelasDocumento.clear();
    EXPECT_EQ(ValorPagamentoDocumento(PagamentosDocumento, QStringLiteral("DN")), Currency());
    EXPECT_EQ(ParcelaDocumento(ParcelasDocumento, 0), nullptr);
    const QList<TPagamentoDocumento> lista{{QStringLiteral("DN"), Currency::DeInteiro(3)},
                                           {QStringLiteral("DN"), Currency::DeInteiro(5)}};
    // With a repeated form the last entry wins: the answer is 5, not the first value 3 nor the sum
    // 8.
    EXPECT_EQ(ValorPagamentoDocumento(lista, QStringLiteral("DN")), Currency::DeInteiro(5));
}

// Ctrl+D opens the back-office import with the back office linked, else the
// local quotes window.
TEST(DocumentosVenda, CtrlDAbreAJanelaDeDavs) {
    Mundo m;
    TFrmVendasCaixa& tela = m.AbreTela();
    // Both cases run on the same screen, and the title tells which window came. Each pass has its
    // own script, so the count of 1 is for that pass alone. The flag is global and is set back to
    // true after the loop for the tests that follow.
    for (const bool conectado : {true, false}) {
        ConectadoVELK = conectado;
        RoteiroModal roteiro;
        roteiro.espera(conectado ? QStringLiteral("Importando DAV (VELK -> NFC-e)")
                                 : QStringLiteral("Importando DAV"),
                       [conectado](QDialog& d) {
                           Foto(d, conectado ? QStringLiteral("dav-janela-velk")
                                             : QStringLiteral("dav-janela-local"));
                           d.reject();
                       });
        tela.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tela));
        tela.ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(roteiro.vistas(), 1);
    }
    ConectadoVELK = true;
}

namespace {

// DAV `numero` marked in the window and sold by the operator's OK at the
// closing (the receipt not printed); the sale's code.
int VendeDavNaJanela(Mundo& m, JanelaDav& j, int numero) {
    // The caller has already searched, so the document is in the list. Button1Click runs the
    // entire sale, from the closing window to the printing question, and returns when both are
    // gone; more or fewer than two windows is a failure. The newest sale of the DAV is returned,
    // or 0 when there is none.
    j.Marca(numero);
    QString pergunta;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
            auto& f = static_cast<TFrmFechaVenda&>(d);
            QCoreApplication::processEvents();
            roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
            f.activateWindow();
            f.BtnOkClick();
        });
        j.janela.Button1Click();
        EXPECT_EQ(roteiro.vistas(), 2) << s(roteiro.titulos().join(u'|'));
    }
    return m.terminal(QStringLiteral("SELECT MAX(COD_VEN) FROM VENDAS WHERE NDAV = %1").arg(numero))
        .toInt();
}

QString NfceDaVenda(Mundo& m, int venda) {
    return m.terminal(QStringLiteral("SELECT NFCE_NUM FROM VENDAS WHERE COD_VEN = %1").arg(venda));
}

QString NfceDaDav(Mundo& m, int numero) {
    return m.velk(QStringLiteral("SELECT NFCE_NUM FROM MOV WHERE NUMERO = %1").arg(numero));
}

// The receipt cancelled at the authority, as the manager records it, and its
// stock returned to the back office.
void CancelaVenda(int venda) {
    // The cancellation is committed in its own transaction, and the block ends it before the stock
    // is returned, so the second step works on a sale already recorded as cancelled. 101 is the
    // status code for a cancellation accepted by the authority.
    QSqlDatabase db = DM->IBDatabase.Banco();
    {
        TTransacao t(db);
        VendaCancelada(db, venda, {101, QStringLiteral("Cancelamento de NF-e homologado"), {}});
        t.Commit();
    }
    EstornaEstoqueVendaDM(db, venda, true);
}

} // namespace

// A DAV whose receipt stands is not sold again, whether the converted ones
// are shown in the window or its number is typed with Ctrl+R: the message
// names its NFC-e and nothing is sent. Once that receipt is cancelled, the
// DAV sells again and the back office reads the new receipt.
TEST(DocumentosVenda, DavVendidaNaoEntraEmOutraVenda) {
    Mundo m;
    TFrmVendasCaixa& tela = m.AbreTela();
    CriaDav(m, 5061, {{1, "2", "49.80", "0"}});
    int primeira = 0;
    {
        JanelaDav j(m);
        j.Busca(QStringLiteral("CÓDIGO"), QStringLiteral("5061"));
        primeira = VendeDavNaJanela(m, j, 5061);
    }
    ASSERT_GT(primeira, 0);
    const QString nfce = NfceDaVenda(m, primeira);
    ASSERT_FALSE(nfce.isEmpty());
    EXPECT_EQ(s(NfceDaDav(m, 5061)), s(nfce));
    const QString aviso = QStringLiteral("DAV 5061 já convertida na NFC-e %1!\r\rPara vendê-la de "
                                         "novo, cancele a NFC-e %1.")
                              .arg(nfce);
    {
        JanelaDav j(m);
        // Shows the documents that already have a receipt, which the default list leaves out.
        // Without it, the search by date would not bring 5061 and there would be nothing to mark.
        j.janela.ui.CheckBox1->setChecked(true);
        j.Busca(QStringLiteral("DATA / FORMA PGTO"), {});
        ASSERT_GE(j.Linha(5061), 0);
        j.Marca(5061);
        QStringList vistas;
        {
            RoteiroModal roteiro;
            roteiro.espera(TituloVELK(), Guarda(vistas));
            j.janela.Button1Click();
        }
        EXPECT_EQ(vistas, QStringList{aviso});
    }
    {
        QStringList vistas;
        RoteiroModal roteiro;
        roteiro.espera(TituloVELK(), Guarda(vistas));
        tela.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tela));
        tela.ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_R, Qt::ControlModifier);
        Digita(QStringLiteral("5061"));
        EXPECT_EQ(vistas, QStringList{aviso});
        // The refusal leaves the panel open with the number still in it, just as a number that is
        // not found does, and Esc then closes it.
        EXPECT_TRUE(tela.ui.PanelAuxVenda->isVisible());
        EXPECT_EQ(s(tela.ui.EdtAuxVenda->text()), "5061");
        tela.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tela));
        EXPECT_EQ(QApplication::focusWidget(), tela.ui.EdtAuxVenda);
        Tecla(Qt::Key_Escape);
        EXPECT_FALSE(tela.ui.PanelAuxVenda->isVisible());
    }
    EXPECT_EQ(CodVendaAtual, 0);
    // Still the single request of the first sale: both refusals came before anything was sent, and
    // the next check shows that neither left a sale row behind.
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 1u);
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE NDAV = 5061"))), "1");
    // The local copy of the sold DAV stays as its sale left it.
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT STATUS || '|' || NFCE FROM ORCAMENTO WHERE "
                                          "SEQUENCIA_DAV = 5061"))),
              s(QStringLiteral("3|") + nfce));

    // The same document, refused twice above, is accepted once its receipt is cancelled. Nothing
    // else is changed between the refusals and the new sale.
    CancelaVenda(primeira);
    int segunda = 0;
    {
        JanelaDav j(m);
        j.janela.ui.CheckBox1->setChecked(true);
        j.Busca(QStringLiteral("DATA / FORMA PGTO"), {});
        segunda = VendeDavNaJanela(m, j, 5061);
    }
    ASSERT_GT(segunda, primeira);
    EXPECT_EQ(
        s(m.terminal(
            QStringLiteral("SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = %1").arg(segunda))),
        "Autorizada");
    // The back office now holds the number of the second receipt, and the last check makes sure
    // that it is a different number from the cancelled one.
    EXPECT_EQ(s(NfceDaDav(m, 5061)), s(NfceDaVenda(m, segunda)));
    EXPECT_NE(s(NfceDaVenda(m, segunda)), s(nfce));
}

// Two receipts left standing for one DAV by an earlier version: cancelling
// the one the back office reads points it at the other, never at the
// cancelled one.
TEST(DocumentosVenda, DavCanceladaApontaAVendaQueVale) {
    Mundo m;
    m.AbreTela();
    CriaDav(m, 5071, {{2, "1", "8.49", "0"}});
    int primeira = 0, segunda = 0;
    {
        JanelaDav j(m);
        j.Busca(QStringLiteral("CÓDIGO"), QStringLiteral("5071"));
        primeira = VendeDavNaJanela(m, j, 5071);
    }
    ASSERT_GT(primeira, 0);
    // The first sale hidden while the second is sold, as the old till did.
    m.sql(QStringLiteral("UPDATE VENDAS SET NDAV = NULL WHERE COD_VEN = %1;\n"
                         "UPDATE ORCAMENTO SET COO_VENDA = 0 WHERE SEQUENCIA_DAV = 5071;")
              .arg(primeira));
    {
        JanelaDav j(m);
        j.Busca(QStringLiteral("CÓDIGO"), QStringLiteral("5071"));
        segunda = VendeDavNaJanela(m, j, 5071);
    }
    ASSERT_GT(segunda, primeira);
    // Gives the first sale its DAV back, so two authorised sales now name 5071 while the back
    // office holds the number of the second.
    m.sql(QStringLiteral("UPDATE VENDAS SET NDAV = 5071 WHERE COD_VEN = %1;").arg(primeira));
    EXPECT_EQ(s(NfceDaDav(m, 5071)), s(NfceDaVenda(m, segunda)));
    CancelaVenda(segunda);
    // Cancelling the second sale moves the back office to the first receipt, which still stands.
    // Its status stays 3, the value a sold document has, instead of being cleared as if no sale
    // were left.
    EXPECT_EQ(s(NfceDaDav(m, 5071)), s(NfceDaVenda(m, primeira)));
    EXPECT_EQ(s(m.velk(QStringLiteral("SELECT NFCE_STATUS FROM MOV WHERE NUMERO = 5071"))), "3");
}
