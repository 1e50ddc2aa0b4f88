// One-client and one-product imports and the two import jobs, against the demo
// terminal and back office.
#include "MundoSincronia.h"
#include "UAtualizaClientes.h"
#include "UAtualizaEstoque.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UModal.h"
#include "UMultiThreadNew.h"
#include "URelogio.h"
#include "UVendaAtual.h"
#include "UVendasCaixaVELK.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

using teste::MundoSincronia;
using velk::teste::RoteiroModal;

namespace {

// Turns Qt text into std::string so that it compares with plain literals and a failed check prints
// readable text.
std::string s(const QString& t) {
    return t.toStdString();
}

// A back-office client `cod` with a complete registration and `mudancas`.
QString Cliente(int cod, const QString& mudancas = QString()) {
    // %1 stands twice in the INSERT, for the code and for the name, so client 50 is called
    // 'CLIENTE 50'. The changes run as a second statement after the insert, so a test can override
    // any column with a SET list. That list goes through arg() before the code does, so it must
    // not hold a % followed by a digit.
    return QStringLiteral(
               "INSERT INTO CLIENTES (CODIGO, NOME, APELIDO, CPF, RG, ENDERECO, NUM_END, BAIRRO, "
               "CIDADE, CODCIDADE, ESTADO, CEP, TELEFONE, CELULAR, EMAIL, BLOQUEAR, DESATIVAR, "
               "RENDAMENSAL, LIMITECOMPRA, DATACADASTRO, DATAATUALIZACAO) VALUES (%1, 'CLIENTE "
               "%1', 'APELIDO', '52998224725', 'MG-12.345', 'RUA A', 10, 'CENTRO', 'UBERLANDIA', "
               "3170206, 'MG', '38.400-123', '(34) 3222-1100', '349999988887777', "
               "'c@example.com', 'NORMAL', 'NAO', 1000, 500, '2024-01-01', '2026-01-01 "
               "10:00:00');\n")
               .arg(cod) +
           (mudancas.isEmpty() ? QString()
                               : QStringLiteral("UPDATE CLIENTES SET %1 WHERE CODIGO = %2;\n")
                                     .arg(mudancas)
                                     .arg(cod));
}

QString Mensagens(RoteiroModal& r) {
    return r.titulos().join(u';');
}

} // namespace

// ---- One client -------------------------------------------------------------

TEST(ImportaClienteVELK, CopiaOClienteComOsCamposDaTabela) {
    // DESATIVAR = 'SIM' is the one change to the complete registration, and it has to come out as
    // ATIVO_CLI 'N' below.
    MundoSincronia w(QString(), Cliente(50, QStringLiteral("DESATIVAR = 'SIM'")));
    // The flag is a global. It is put to false first so that the true expected after the import
    // can come only from the import itself.
    ClienteCompleto = false;
    ASSERT_TRUE(ImportaClienteVELK(50));
    EXPECT_TRUE(ClienteCompleto);
    // Punctuation goes: '38.400-123' becomes 38400123 and 'MG-12.345' becomes 12345. The mobile
    // number has 15 digits in the back office and is cut to its first 13. The last three values,
    // 1058, BRASIL and PC, are not in the inserted back-office row; the import supplies them.
    EXPECT_EQ(
        s(w.terminal(QStringLiteral(
            "SELECT FJ_CLI, NOME_CLI, CEPRES_CLI, TELRES_CLI, CELULAR_CLI, CNPJ_CLI, DOC_CLI, "
            "ATIVO_CLI, NUMRES_CLI, CODIGO_IBGE, COD_PAIS, PAIS, TIPO_CREDITO_CLI FROM CLIENTE "
            "WHERE COD_CLI = 50"))),
        "F|CLIENTE 50|38400123|3432221100|3499999888877|52998224725|12345|N|10|3170206|"
        "1058|BRASIL|PC");
    // Looks the client up in the terminal's own table, so it also proves that the row just written
    // can be found by its code.
    EXPECT_TRUE(BuscaCNPJCliente(50));
    // The refresh rewrites it.
    w.sqlRetaguarda(
        QStringLiteral("UPDATE CLIENTES SET NOME = 'OUTRO NOME', DESATIVAR = NULL WHERE "
                       "CODIGO = 50;"));
    // The client is already in the terminal now, so this goes through the update and not the first
    // import. A NULL DESATIVAR counts as active, which turns ATIVO_CLI from N back to S.
    ASSERT_TRUE(AtualizaClienteVELK(50));
    EXPECT_EQ(
        s(w.terminal(QStringLiteral("SELECT NOME_CLI, ATIVO_CLI FROM CLIENTE WHERE COD_CLI = 50"))),
        "OUTRO NOME|S");
}

// A single client is refused when its CPF has wrong check digits, when it has none, or when the
// city code has six digits in place of seven (317020 against 3170206). The client job further down
// is more lenient and takes such rows.
TEST(ImportaClienteVELK, PortoesDeCPFEDoCodigoDaCidade) {
    const struct {
        int codigo;
        const char* mudanca;
    } casos[] = {{51, "CPF = '12345678900'"}, {52, "CPF = NULL"}, {53, "CODCIDADE = 317020"}};
    // The three clients have different codes, so one back office can hold them all and no case
    // disturbs another.
    QString sql;
    for (const auto& c : casos)
        sql += Cliente(c.codigo, QString::fromLatin1(c.mudanca));
    MundoSincronia w(QString(), sql);
    for (const auto& c : casos) {
        // A refusal is just a false return. No dialog is scripted here, unlike in the database
        // error test below.
        EXPECT_FALSE(ImportaClienteVELK(c.codigo)) << c.mudanca;
        EXPECT_EQ(
            s(w.terminal(
                QStringLiteral("SELECT COUNT(*) FROM CLIENTE WHERE COD_CLI = %1").arg(c.codigo))),
            "0")
            << c.mudanca;
    }
}

// The district name has 33 characters. The back office stores it, so the registration passes the
// checks on CPF and city, and the failure comes up later, during the import itself.
TEST(ImportaClienteVELK, ErroDoBancoMostraAMensagemEDevolveFalso) {
    MundoSincronia w(QString(),
                     Cliente(52, QStringLiteral("BAIRRO = 'BAIRRO COM NOME DE TRINTA E CINCO'")));
    RoteiroModal roteiro;
    QString texto;
    // The answer to the dialog is set up before the import is called, because the modal dialog
    // holds that call until it is closed.
    roteiro.espera(QString(), teste::GuardaTexto(texto));
    EXPECT_FALSE(ImportaClienteVELK(52));
    // Just the fixed start of the message is compared. What follows the two carriage returns
    // depends on the error that was raised.
    EXPECT_TRUE(texto.startsWith(
        QStringLiteral("A seguinte mensagem foi gerada ao importar dados do cliente: \r\r")))
        << s(texto);
}

// The return value and ClienteCompleto say different things: the first tells whether the client
// exists in the terminal, the second whether its document is valid. A caller has to look at both.
TEST(BuscaCNPJCliente, ClienteSemDocumentoValidoNaoEstaCompleto) {
    // For the base 111.111.111 the CPF check digits are 11, so the ending 12 makes this number
    // invalid although its length is right.
    MundoSincronia w(QStringLiteral("INSERT INTO CLIENTE (COD_CLI, NOME_CLI, CNPJ_CLI) VALUES (60, "
                                    "'SEM', '111.111.111-12');"));
    ClienteCompleto = true;
    EXPECT_TRUE(BuscaCNPJCliente(60));
    EXPECT_FALSE(ClienteCompleto);
    // The flag is raised again so that the second lookup has to clear it by itself. Client 61 does
    // not exist, so here both the result and the flag are false.
    ClienteCompleto = true;
    EXPECT_FALSE(BuscaCNPJCliente(61));
    EXPECT_FALSE(ClienteCompleto);
}

// ---- One product ------------------------------------------------------------

namespace {

// The product checks report through these globals, which outlive a call and a test. Starting from
// "complete, active, nothing missing" means that a different value afterwards was set by the call
// under test.
void Zera() {
    DadosFiscaisCompletos = true;
    ProdutoAtivo = true;
    CamposFiscaisFaltantes.clear();
}

// A back-office product 200 with its barcodes and a free serial number.
QString ProdutoVELK(const QString& mudancas = QString()) {
    // The main barcode is padded with spaces and is also listed in BARRA, so an import must trim
    // it and store it once: two codes in all, not three. Of the two serial numbers, SN-2 already
    // has an outgoing invoice (NF_SAIDA 5), which leaves SN-1 as the free one. The changes are
    // applied last and replace values of the full row.
    return QStringLiteral(
               "INSERT INTO PRODUTO (CODIGO, REFERENCIA, DESCRICAO, CODIGOBARRA, REF, PVENDA, "
               "PRECOPROMOCAO, PCUSTO, DESATIVA, ENVIARBALANCA, SITTRIBUTARIA, ALIQ, "
               "CFOP_DENTROUF, "
               "CFOP_FORAUF, CSOSN, CST, NBM, CEST, CST_PISCONF_SAI, ESTMEDIO, EST_RESERVA, "
               "DATAATUALIZACAO) VALUES (200, 'R20', 'CAFE TORRADO', ' 7890000000200 ', 'PC', "
               "15.5, "
               "0, 9.25, 'NAO', 'False', 'ICMS', '17', '5102', '6102', '102', '000', "
               "'0901.21.00', '1700100', '01', 33, 2, '2026-03-01 12:00:00');\n"
               "INSERT INTO BARRA (CODBARRA, CODPRO) VALUES ('7890000000200', 200);\n"
               "INSERT INTO BARRA (CODBARRA, CODPRO) VALUES ('7890000000217', 200);\n"
               "INSERT INTO PROD_SERIE (ID, COD_PROD, NSERIE) VALUES (1, 200, ' SN-1 ');\n"
               "INSERT INTO PROD_SERIE (ID, COD_PROD, NSERIE, NF_SAIDA) VALUES (2, 200, 'SN-2', "
               "5);\n") +
           (mudancas.isEmpty()
                ? QString()
                : QStringLiteral("UPDATE PRODUTO SET %1 WHERE CODIGO = 200;\n").arg(mudancas));
}

} // namespace

TEST(VerificaDadosFiscaisProduto, ItensFaltantesNaOrdem) {
    // Case 1 leaves fields empty or too short: CFOP 51 has two digits and NCM 1234 has four. In
    // case 2 the fields are filled, but CFOP 5102 and CSOSN 102 are reported next to CST 060.
    // Cases 3 and 4 differ in the tax reform switch: with it off, PCBS is not reported.
    const struct {
        int produto;
        const char* mudancas;
        bool reforma;
        const char* esperado;
    } casos[] = {
        {1,
         "CST_CF_EST = NULL, CSOSN = '', CFOP_VENDAS_CF_EST = NULL, CFOP_VENDAS_CF_FORA = 51, "
         "COD_NCM = '1234'",
         false, "CST, CSOSN, CFOP dentro UF, CFOP fora UF, NCM."},
        {2, "CST_CF_EST = '060', ICMS_CF_EST = 1, CFOP_VENDAS_CF_EST = 5102, CSOSN = '102'", false,
         "CFOP, CSOSN."},
        {3, "PCBS = 0.5, CST_IBSCBS = '000', CCLASSTRIB = '000001'", true, "CBS."},
        {4, "PCBS = 0.9", false, ""},
    };
    // Each case changes a product of its own, so the updates can be joined and run once when the
    // world is built.
    QString sql;
    for (const auto& c : casos)
        sql += QStringLiteral("UPDATE PRODUTO SET %1 WHERE COD_PRO = %2;\n")
                   .arg(QLatin1String(c.mudancas))
                   .arg(c.produto);
    MundoSincronia w(sql);
    for (const auto& c : casos) {
        ReformaTributaria = c.reforma;
        Zera();
        // True means that the product was found, even when fiscal fields are missing. What is
        // missing is told by CamposFiscaisFaltantes and DadosFiscaisCompletos.
        EXPECT_TRUE(VerificaDadosFiscaisProduto(QString::number(c.produto)));
        EXPECT_EQ(s(CamposFiscaisFaltantes), c.esperado) << c.mudancas;
        // The flag and the list must agree: complete exactly when no item is expected. Case 4 is
        // the one that expects true.
        EXPECT_EQ(DadosFiscaisCompletos, QLatin1String(c.esperado).isEmpty()) << c.mudancas;
        EXPECT_TRUE(ProdutoAtivo);
        // The switch is global too, so it goes back to off before the next case and before later
        // tests.
        ReformaTributaria = false;
    }
}

// The length of the typed text decides how it is read: seven characters are a product code with
// leading zeros, eight are a barcode. Product 2 is made inactive so that ProdutoAtivo turning
// false shows that the lookup really reached it.
TEST(VerificaDadosFiscaisProduto, SeteCaracteresECodigoOitoECodigoDeBarras) {
    MundoSincronia w(QStringLiteral(
        "INSERT INTO PRODUTO_COD_BARRAS (NREG, COD_PRO, COD_BARRA) VALUES (1, 2, '78900001');\n"
        "UPDATE PRODUTO SET ATIVO_PRO = 'N' WHERE COD_PRO = 2;"));
    Zera();
    EXPECT_TRUE(VerificaDadosFiscaisProduto(QStringLiteral("0000002")));
    EXPECT_FALSE(ProdutoAtivo);
    Zera();
    // The spaces around the barcode are dropped before the lookup; the eight digits then lead to
    // product 2 through PRODUTO_COD_BARRAS.
    EXPECT_TRUE(VerificaDadosFiscaisProduto(QStringLiteral(" 78900001 ")));
    EXPECT_FALSE(ProdutoAtivo);
    Zera();
    // Text with a comma matches no product. The result is false and ProdutoAtivo keeps the value
    // that Zera gave it.
    EXPECT_FALSE(VerificaDadosFiscaisProduto(QStringLiteral("1,5")));
    EXPECT_TRUE(ProdutoAtivo);
}

TEST(ImportaProdutoVELK, ProdutoNovoComEstoqueCodigosESerie) {
    MundoSincronia w(QString(), ProdutoVELK());
    Zera();
    // The code is passed as text. Product 200 is not yet in the terminal, so the row, its stock,
    // its barcodes and its serial number all have to be created by this call.
    ASSERT_TRUE(ImportaProdutoVELK(QStringLiteral("200")));
    EXPECT_TRUE(DadosFiscaisCompletos);
    EXPECT_TRUE(ProdutoAtivo);
    // An ALIQ of 17 under 'ICMS' arrives as ICMS_CF_EST 16, so that column is not a plain copy of
    // the rate. The dots leave the NCM, and ENVIARBALANCA 'False' becomes N. The casts to VARCHAR
    // show the decimals as stored, 15.50 and 9.25.
    EXPECT_EQ(s(w.terminal(QStringLiteral(
                  "SELECT NOME_PRO, CODIGO_BARRA_PRO, ICMS_CF_EST, CST_CF_EST, COD_NCM, CEST, REF, "
                  "PRODUTO_PESADO_PRO, CONTROLA_ESTOQUE_PRO, CAST(VALOR_PRO AS VARCHAR(20)), "
                  "CAST(PRECO_CUSTO AS VARCHAR(20)) FROM PRODUTO WHERE COD_PRO = 200"))),
              "CAFE TORRADO|7890000000200|16|000|09012100|1700100|PC|N|S|15.50|9.25");
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT CAST(ESTOQUE AS VARCHAR(20)), EST_RESERVA FROM "
                                          "ESTOQUE WHERE COD_PRO = 200"))),
              "33.000|2");
    // The inner query sorts by NREG before LIST joins the codes. Without it the order of the
    // joined text would not be fixed and the comparison could fail at random.
    EXPECT_EQ(
        s(w.terminal(QStringLiteral("SELECT LIST(COD_BARRA) FROM (SELECT COD_BARRA FROM "
                                    "PRODUTO_COD_BARRAS WHERE COD_PRO = 200 ORDER BY NREG)"))),
        "7890000000200,7890000000217");
    // SN-1 comes without the spaces it has in the back office, and SN-2 stays out because it has
    // already left on an invoice.
    EXPECT_EQ(
        s(w.terminal(QStringLiteral("SELECT LIST(NSERIE) FROM PRODUTO_SERIE WHERE COD_PRO = 200"))),
        "SN-1");
    // By a barcode it now knows, the check finds it.
    Zera();
    EXPECT_TRUE(VerificaDadosFiscaisProduto(QStringLiteral("7890000000217")));
}

TEST(ImportaProdutoVELK, ParadasNaoGravamNada) {
    MundoSincronia w(QString(), ProdutoVELK());
    // The first UPDATE restores both fields and the second breaks one, so the CST pass does not
    // inherit the blank NBM of the pass before it. An NBM made of spaces counts as missing.
    for (const char* mudancas : {"NBM = '  '", "CST = NULL"}) {
        w.sqlRetaguarda(QStringLiteral("UPDATE PRODUTO SET NBM = '0901.21.00', CST = '000' WHERE "
                                       "CODIGO = 200; UPDATE PRODUTO SET %1 WHERE CODIGO = 200;")
                            .arg(QLatin1String(mudancas)));
        Zera();
        EXPECT_FALSE(ImportaProdutoVELK(QStringLiteral("200"))) << mudancas;
        // The check of the unknown product already cleared the flag.
        EXPECT_FALSE(DadosFiscaisCompletos) << mudancas;
        // The stop comes before anything is stored, so no half-filled product is left behind for
        // the cashier to sell.
        EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT COUNT(*) FROM PRODUTO WHERE COD_PRO = 200"))),
                  "0");
    }
}

// Unlike a missing NBM or CST, which stops the import with no message, a CFOP that is present but
// malformed ('5.10') ends in an error shown to the operator.
TEST(ImportaProdutoVELK, CfopInvalidoMostraAMensagem) {
    MundoSincronia w(QString(), ProdutoVELK(QStringLiteral("CFOP_DENTROUF = '5.10'")));
    RoteiroModal roteiro;
    QString texto;
    roteiro.espera(QString(), teste::GuardaTexto(texto));
    Zera();
    EXPECT_FALSE(ImportaProdutoVELK(QStringLiteral("200")));
    EXPECT_FALSE(DadosFiscaisCompletos);
    EXPECT_TRUE(texto.startsWith(
        QStringLiteral("A seguinte mensagem foi gerada ao importar os dados deste produto: \r\r")))
        << s(texto);
}

// ULTIMA_ALTERACAO decides how much is copied. When the terminal's date is later than the back
// office's, just the stock follows; when it is earlier, the product row is rewritten.
TEST(AtualizaProdutoVELK, AlteracaoPosteriorAtualizaALinhaAnteriorSoOEstoque) {
    MundoSincronia w;
    // Terminal copy of product 1 dated 2024-01-15 00:00; back office 08:00 the same day.
    w.sqlRetaguarda(QStringLiteral("UPDATE PRODUTO SET DESCRICAO = 'ARROZ NOVO', ESTMEDIO = 77, "
                                   "PVENDA = 30, PCUSTO = 21 WHERE CODIGO = 1;"));
    // A date in 2030 makes the terminal copy the newer one, although the back office has a new
    // name, price and cost.
    w.sqlTerminal(
        QStringLiteral("UPDATE PRODUTO SET ULTIMA_ALTERACAO = '2030-01-01' WHERE COD_PRO = 1;"));
    Zera();
    // False here does not mean that nothing was written: the product row was left alone, but the
    // stock still went to 77.
    EXPECT_FALSE(AtualizaProdutoVELK(QStringLiteral("1"), true));
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT P.NOME_PRO, CAST(E.ESTOQUE AS INTEGER) FROM "
                                          "PRODUTO P JOIN ESTOQUE E ON E.COD_PRO = P.COD_PRO WHERE "
                                          "P.COD_PRO = 1"))),
              "ARROZ BRANCO TIPO 1 5KG|77");

    // With 2020 the terminal copy is the older one, so the same back-office row now counts as a
    // change.
    w.sqlTerminal(
        QStringLiteral("UPDATE PRODUTO SET ULTIMA_ALTERACAO = '2020-01-01' WHERE COD_PRO = 1;"));
    Zera();
    // The second argument says whether prices are taken. With false the cost stays at 18.50 and
    // not the new 21, while the sale price still goes to 30.00.
    EXPECT_TRUE(AtualizaProdutoVELK(QStringLiteral("1"), false));
    // Without prices the cost stays, the sale price follows anyway.
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT NOME_PRO, CAST(VALOR_PRO AS VARCHAR(20)), "
                                          "CAST(PRECO_CUSTO AS VARCHAR(20)) FROM PRODUTO WHERE "
                                          "COD_PRO = 1"))),
              "ARROZ NOVO|30.00|18.50");
    EXPECT_TRUE(DadosFiscaisCompletos);
}

TEST(AtualizaProdutoVELK, DesativadoNoVELKFicaInativo) {
    MundoSincronia w(QString(),
                     QStringLiteral("UPDATE PRODUTO SET DESATIVA = 'SIM' WHERE CODIGO = 1;"));
    Zera();
    // Its result is not checked here. What matters is that the deactivation reaches both the
    // global, which the running sale reads, and the stored row.
    AtualizaProdutoVELK(QStringLiteral("1"), true);
    EXPECT_FALSE(ProdutoAtivo);
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT ATIVO_PRO FROM PRODUTO WHERE COD_PRO = 1"))),
              "N");
}

// ---- The stock job ----------------------------------------------------------

namespace {

// Presses the Cancelar button of the named window as soon as it is shown.
class CancelaAoMostrar : public QObject {
public:
    // The window is created inside the code under test, so there is no pointer to hook on to
    // beforehand. A filter on the application sees the events of every object in its thread, this
    // window's included.
    explicit CancelaAoMostrar(QString janela) : m_janela(std::move(janela)) {
        qApp->installEventFilter(this);
    }
    // Taken off before m_janela is destroyed, because eventFilter reads it on each Show event.
    ~CancelaAoMostrar() override { qApp->removeEventFilter(this); }
    // click() runs the button's handler at once, while the Show event is still being delivered.
    // Returning false lets the event go on to the window, which would otherwise not get it.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->objectName() == m_janela)
            if (auto* b = o->findChild<QPushButton*>(QStringLiteral("cmd_cancelar")))
                b->click();
        return false;
    }

private:
    // Compared with objectName, so it takes a name such as "TfrmAtualizaEstoque" and not the title
    // in the window bar.
    QString m_janela;
};

void Grava(QWidget* janela, const QString& nome) {
    const QString pasta = velk::teste::PastaSaidaTeste(QStringLiteral("screens"));
    janela->grab().save(pasta + u'/' + nome + QStringLiteral(".png"));
}

} // namespace

TEST(AtualizaEstoque, ManualExcluiDesativaImportaECopiaLojas) {
    // On the back-office side 200 is complete, 52 is deactivated, 53 has no NBM and 54 has the
    // CFOP 'X'. Together with 50 and 51 on the terminal side, one run meets a deletion, a kept
    // product, a deactivation, a full import, a skipped product and a failed one.
    MundoSincronia w(
        // 50: never sold, dropped by the back office; 51: sold, dropped; 52: deactivated there.
        QStringLiteral(
            "INSERT INTO PRODUTO (COD_PRO, NOME_PRO, ATIVO_PRO) VALUES (50, 'SUMIU', 'S');\n"
            "INSERT INTO PRODUTO_COD_BARRAS (NREG, COD_PRO, COD_BARRA) VALUES (90, 50, '5050');\n"
            "INSERT INTO PRODUTO (COD_PRO, NOME_PRO, ATIVO_PRO) VALUES (51, 'VENDIDO', 'S');\n"
            "INSERT INTO VENDAS (COD_VEN) VALUES (900);\n"
            "INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, QUANT, VALOR) VALUES (900, 51, 1, "
            "1, 1);\n"
            "INSERT INTO PRODUTO (COD_PRO, NOME_PRO, ATIVO_PRO) VALUES (52, 'PARADO', 'S');\n"),
        ProdutoVELK() +
            QStringLiteral(
                "INSERT INTO PRODUTO (CODIGO, DESCRICAO, DESATIVA, NBM, CST) VALUES (52, 'PARADO', "
                "'SIM', NULL, NULL);\n"
                "INSERT INTO PRODUTO (CODIGO, DESCRICAO, NBM, CST, SITTRIBUTARIA, ALIQ) VALUES "
                "(53, "
                "'SEM NCM', NULL, '000', 'ICMS', '17');\n"
                "INSERT INTO PRODUTO (CODIGO, DESCRICAO, NBM, CST, SITTRIBUTARIA, ALIQ, "
                "CFOP_DENTROUF) VALUES (54, 'CFOP RUIM', '12345678', '000', 'ICMS', '16.87', "
                "'X');\n"
                "INSERT INTO LOJA_ESTOQUE (NREG, CODLOJA, CODPROD, ESTOQUE) VALUES (700, 2, 200, "
                "8);\n"));
    // Lets the job copy LOJA_ESTOQUE as well. It is a global, so the end of the test switches it
    // off again.
    MultiLoja = true;
    RoteiroModal roteiro;
    QString fim;
    // This runs while the closing dialog is still open, so the picture shows the job window in its
    // finished state. GuardaTexto returns a handler, which is called here directly on the same
    // dialog.
    roteiro.espera(QString(), [&fim](QDialog& d) {
        if (auto* j = frmAtualizaEstoque.load())
            Grava(j, QStringLiteral("estoque-concluido"));
        teste::GuardaTexto(fim)(d);
    });
    // The value 2 is the run started by hand, with its window and closing dialog; the daily check
    // further down passes 0.
    w.dm().VerificaEstoqueDia(2);
    // The job runs on its own after the call returns, so the results can be read only once it has
    // been waited for.
    teste::EsperaJobs();
    EXPECT_EQ(s(fim), "Atualização concluída!");
    TfrmAtualizaEstoque* janela = frmAtualizaEstoque.load();
    ASSERT_NE(janela, nullptr);
    EXPECT_EQ(s(janela->ui.LabelEstoque->text()), "Atualização de estoque concluída!");
    EXPECT_TRUE(janela->ui.cmd_sair->isEnabled());
    EXPECT_FALSE(janela->ui.cmd_cancelar->isEnabled());
    // The memo names the product that failed. Its text starts with 54, the one with the bad CFOP.
    EXPECT_TRUE(janela->ui.Memo1->toPlainText().startsWith(QStringLiteral("54 - ")))
        << s(janela->ui.Memo1->toPlainText());
    janela->ui.cmd_sair->click();
    // Closing the window leaves work in the event queue. Once that has run, the global pointer
    // must be null, or later code would reach a window that is gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(frmAtualizaEstoque.load(), nullptr);

    // 50 was never sold and is deleted. 51 is in sale 900, so it stays, still active. 52 stays but
    // becomes N. 53 and 54 were never in the terminal and are not added.
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT LIST(COD_PRO || ATIVO_PRO) FROM (SELECT COD_PRO, "
                                          "ATIVO_PRO FROM PRODUTO WHERE COD_PRO BETWEEN 50 AND 54 "
                                          "ORDER BY COD_PRO)"))),
              "51S,52N");
    EXPECT_EQ(
        s(w.terminal(QStringLiteral("SELECT COUNT(*) FROM PRODUTO_COD_BARRAS WHERE COD_PRO = 50"))),
        "0");
    // Product 20 in full, with the job's rules.
    EXPECT_EQ(s(w.terminal(
                  QStringLiteral("SELECT P.ICMS_CF_EST, P.CST_CF_EST, P.COD_NCM, "
                                 "CAST(E.ESTOQUE AS INTEGER), E.COD_EMP FROM PRODUTO P "
                                 "JOIN ESTOQUE E ON E.COD_PRO = P.COD_PRO WHERE P.COD_PRO = 200"))),
              "16|000|09012100|33|1");
    EXPECT_EQ(s(w.terminal(
                  QStringLiteral("SELECT COUNT(*) FROM PRODUTO_COD_BARRAS WHERE COD_PRO = 200"))),
              "2");
    // The row keeps its back-office number, 700, as CODIGO.
    EXPECT_EQ(
        s(w.terminal(QStringLiteral("SELECT CODIGO, COD_LOJA, COD_PRO, CAST(ESTOQUE AS INTEGER) "
                                    "FROM LOJAS_ESTOQUE WHERE COD_PRO = 200"))),
        "700|2|200|8");
    // Product 54 is not in: the day is not recorded, so the next run reads it again.
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT COALESCE(DATA_ATUALIZACAO_ESTOQUE, 'nunca') FROM "
                                          "PARAMETROS"))),
              "nunca");
    EXPECT_FALSE(AtualizandoEstoque);
    MultiLoja = false;
}

// The automatic run records its day only when every changed product is in:
// with one that fails the day stays, every daily check tries again, and once
// the product is mended the day moves and the checks of that day start nothing.
TEST(AtualizaEstoque, ProdutoQueFalhaNaoMoveAData) {
    // The recorded day, 1 February, is before the dates of both products (1 and 2 March), so both
    // count as changed for the automatic run.
    MundoSincronia w(
        QStringLiteral("UPDATE PARAMETROS SET DATA_ATUALIZACAO_ESTOQUE = '2026-02-01';\n"),
        ProdutoVELK() +
            QStringLiteral("INSERT INTO PRODUTO (CODIGO, DESCRICAO, NBM, CST, SITTRIBUTARIA, ALIQ, "
                           "CFOP_DENTROUF, DATAATUALIZACAO) VALUES (54, 'CFOP RUIM', '12345678', "
                           "'000', 'ICMS', '17', 'X', '2026-03-02 08:00:00');\n"));
    // The cast drops the time of day, so the text is a plain date such as 2026-02-01.
    const auto data = [&w] {
        return s(w.terminal(QStringLiteral("SELECT CAST(DATA_ATUALIZACAO_ESTOQUE AS DATE) FROM "
                                           "PARAMETROS")));
    };
    const auto produtos = [&w] {
        return s(w.terminal(QStringLiteral(
            "SELECT LIST(COD_PRO) FROM (SELECT COD_PRO FROM PRODUTO WHERE COD_PRO IN (54, 200) "
            "ORDER BY COD_PRO)")));
    };
    w.dm().VerificaEstoqueDia(0);
    teste::EsperaJobs();
    EXPECT_EQ(produtos(), "200");
    // Product 200 is kept although 54 failed, but the day does not move past 54, or a later run
    // would no longer see it as changed.
    EXPECT_EQ(data(), "2026-02-01");
    // The next check runs the job again: product 200, removed meanwhile, comes back.
    w.sqlTerminal(QStringLiteral("DELETE FROM PRODUTO_COD_BARRAS WHERE COD_PRO = 200;\n"
                                 "DELETE FROM ESTOQUE WHERE COD_PRO = 200;\n"
                                 "DELETE FROM PRODUTO WHERE COD_PRO = 200;\n"));
    w.dm().VerificaEstoqueDia(0);
    teste::EsperaJobs();
    EXPECT_EQ(produtos(), "200");
    EXPECT_EQ(data(), "2026-02-01");
    // Mended in the back office: both are in and the day is recorded.
    w.sqlRetaguarda(QStringLiteral("UPDATE PRODUTO SET CFOP_DENTROUF = '5102' WHERE CODIGO = 54;"));
    w.dm().VerificaEstoqueDia(0);
    teste::EsperaJobs();
    EXPECT_EQ(produtos(), "54,200");
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT CAST(DATA_ATUALIZACAO_ESTOQUE AS DATE) = "
                                          "CURRENT_DATE FROM PARAMETROS"))),
              "true");
    EXPECT_FALSE(AtualizandoEstoque);
    // There is no waiting here on purpose: a started job would show at once in the flag or in the
    // thread list, and both must be empty.
    w.dm().VerificaEstoqueDia(0);
    EXPECT_FALSE(AtualizandoEstoque);
    EXPECT_EQ(ListaMultiThread.Count(), 0);
}

TEST(AtualizaEstoque, CancelarParaSemGravarAData) {
    // The filter has to exist before AtualizaEstoque is called, since the window appears during
    // that run.
    MundoSincronia w(QString(), ProdutoVELK());
    RoteiroModal roteiro;
    // The cashier presses Cancelar the moment the window appears.
    CancelaAoMostrar cancela(QStringLiteral("TfrmAtualizaEstoque"));
    w.dm().AtualizaEstoque(2);
    teste::EsperaJobs();
    TfrmAtualizaEstoque* janela = frmAtualizaEstoque.load();
    EXPECT_EQ(s(janela->ui.LabelEstoque->text()), "Atualização cancelada pelo usuário!");
    Grava(janela, QStringLiteral("estoque-cancelado"));
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT COALESCE(DATA_ATUALIZACAO_ESTOQUE, 'nunca') FROM "
                                          "PARAMETROS"))),
              "nunca");
    EXPECT_FALSE(AtualizandoEstoque);
    // The request to cancel is cleared along with the running flag; left set, it would carry over
    // into the next run.
    EXPECT_FALSE(CancelaAtualizacao);
    janela->close();
    QCoreApplication::processEvents();
}

TEST(AtualizaEstoque, MenuDuranteExecucaoAutomaticaRecusa) {
    MundoSincronia w;
    // Setting the flag by hand stands for a job already running, without the timing of a real one.
    // A run asked for by hand is answered with a dialog, the daily check with nothing, and neither
    // adds a thread.
    AtualizandoEstoque = true;
    RoteiroModal roteiro;
    QString texto;
    roteiro.espera(QString(), teste::GuardaTexto(texto));
    w.dm().VerificaEstoqueDia(2);
    EXPECT_EQ(
        s(texto),
        "Atualização do estoque em execução, aguarde, ou reinicie a NFC-e e tente novamente!");
    // The daily check is refused silently.
    w.dm().VerificaEstoqueDia(0);
    EXPECT_EQ(ListaMultiThread.Count(), 0);
    // No job ran that could clear the flag, so the test does it; otherwise later tests would find
    // their runs refused.
    AtualizandoEstoque = false;
}

TEST(AtualizaEstoque, ConexaoQueFalhaNaoImpedeAProximaExecucao) {
    MundoSincronia w;
    // The job has a connection of its own, IBDataEstoque. Breaking just its path makes the job
    // fail while the test can still read the terminal.
    w.dm().IBDataEstoque.Database = QStringLiteral("/nao/existe/FRENTE.FDB");
    w.dm().AtualizaEstoque(1);
    teste::EsperaJobs();
    // The running flag has to fall even when the connection fails, or each later check would be
    // turned away as in the test above.
    EXPECT_FALSE(AtualizandoEstoque);
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT COALESCE(DATA_ATUALIZACAO_ESTOQUE, 'nunca') FROM "
                                          "PARAMETROS"))),
              "nunca");
    w.dm().IBDataEstoque.Database = w.dm().IBDatabase.Database;
    // With the path restored, the daily check starts a job because the day was never recorded, and
    // this time it is.
    w.dm().VerificaEstoqueDia(0);
    teste::EsperaJobs();
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT CAST(DATA_ATUALIZACAO_ESTOQUE AS DATE) = "
                                          "CURRENT_DATE FROM PARAMETROS"))),
              "true");
}

// ---- The client job ---------------------------------------------------------

TEST(AtualizaClientes, ManualTrazTodosEODiarioSoOsAlterados) {
    // Both clients would be refused by the single import: 70 for its six-digit city code, 71 for
    // its CPF. The job takes them and leaves out just the value it cannot use.
    MundoSincronia w(QString(), Cliente(70, QStringLiteral("CODCIDADE = 317020")) +
                                    Cliente(71, QStringLiteral("CPF = '123'")));
    RoteiroModal roteiro;
    QString fim;
    roteiro.espera(QString(), teste::GuardaTexto(fim));
    w.dm().VerificaClientesDia(2);
    teste::EsperaJobs();
    EXPECT_EQ(s(fim), "Atualização concluída!");
    TfrmAtualizaClientes* janela = frmAtualizaClientes.load();
    ASSERT_NE(janela, nullptr);
    Grava(janela, QStringLiteral("clientes-concluido"));
    EXPECT_EQ(s(janela->ui.LabelClientes->text()), "Atualização de clientes concluída!");
    janela->ui.cmd_sair->click();
    QCoreApplication::processEvents();
    // The six-digit city code does not block the job; an invalid CPF is kept out
    // of CNPJ_CLI; client 1 is never imported.
    EXPECT_EQ(
        s(w.terminal(QStringLiteral("SELECT CODIGO_IBGE, FJ_CLI FROM CLIENTE WHERE COD_CLI = 70"))),
        "317020|F");
    // COALESCE tells a stored NULL from a missing row: 'nulo' proves that client 71 came in
    // without its document.
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT COALESCE(CNPJ_CLI, 'nulo') FROM CLIENTE WHERE "
                                          "COD_CLI = 71"))),
              "nulo");
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT FJ_CLI FROM CLIENTE WHERE COD_CLI = 5"))), "J");
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT CAST(DATA_ATUALIZACAO_CLIENTES AS DATE) = "
                                          "CURRENT_DATE FROM PARAMETROS"))),
              "true");
    // Recorded today: a second daily check starts nothing.
    w.sqlTerminal(QStringLiteral("DELETE FROM CLIENTE WHERE COD_CLI = 70;"));
    // Client 70 was deleted just before, so a job that ran again in full would bring it back. A
    // count of 0 shows that none did.
    w.dm().VerificaClientesDia(0);
    teste::EsperaJobs();
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT COUNT(*) FROM CLIENTE WHERE COD_CLI = 70"))),
              "0");
    EXPECT_FALSE(AtualizandoClientes);
}

// Without the CLIENTES table the job's query fails. The job still has to end by clearing its flag,
// and the day stays empty so that the clients are asked for again.
TEST(AtualizaClientes, ConsultaQueFalhaNaoGravaAData) {
    MundoSincronia w(QString(), QStringLiteral("DROP TABLE CLIENTES;"));
    w.dm().AtualizaClientes(1);
    teste::EsperaJobs();
    EXPECT_FALSE(AtualizandoClientes);
    EXPECT_EQ(
        s(w.terminal(QStringLiteral("SELECT COALESCE(DATA_ATUALIZACAO_CLIENTES, 'nunca') FROM "
                                    "PARAMETROS"))),
        "nunca");
}

TEST(AtualizaClientes, CancelarGuardaOsGravadosESemData) {
    // Two clients are added so that there is still something left to read when the stop is
    // noticed. ULTIMA_ALTERACAO marks the rows the job wrote, which is how the count below finds
    // just one.
    MundoSincronia w(QString(), Cliente(80) + Cliente(81));
    RoteiroModal roteiro;
    CancelaAoMostrar cancela(QStringLiteral("TfrmAtualizaClientes"));
    w.dm().AtualizaClientes(2);
    teste::EsperaJobs();
    TfrmAtualizaClientes* janela = frmAtualizaClientes.load();
    ASSERT_NE(janela, nullptr);
    EXPECT_EQ(s(janela->ui.LabelClientes->text()),
              "Atualização de clientes cancelada pelo usuário!");
    Grava(janela, QStringLiteral("clientes-cancelado"));
    janela->close();
    QCoreApplication::processEvents();
    // The first client was written before the stop was seen.
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT COUNT(*) FROM CLIENTE WHERE ULTIMA_ALTERACAO IS "
                                          "NOT NULL"))),
              "1");
    // The client already written is kept, but with no day recorded the next check starts over and
    // picks up the rest.
    EXPECT_EQ(
        s(w.terminal(QStringLiteral("SELECT COALESCE(DATA_ATUALIZACAO_CLIENTES, 'nunca') FROM "
                                    "PARAMETROS"))),
        "nunca");
    EXPECT_FALSE(AtualizandoClientes);
}
