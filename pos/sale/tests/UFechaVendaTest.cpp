// The closing window on the demo terminal, driven as a cashier would: the
// forms offered, the typed values, the checks of the confirmation, the stored
// payments and the change display.
#include "UFechaVenda.h"
#include "MundoFechamento.h"
#include "UCalculaTroco.h"
#include "UECF.h"
#include "ULog.h"
#include "UPagamentosEfetuados.h"
#include "UTroco.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using teste::MundoFechamento;
using velk::Currency;
using velk::teste::RoteiroModal;

namespace {

// Takes the amount in XML notation, with a dot for the decimals ("10.0399"). The result is
// dereferenced without a check, so pass only literals that parse.
Currency M(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

std::string s(const QString& t) {
    return t.toStdString();
}

// Renders the widget to a PNG in the "screens" output folder. A picture that can't be saved fails
// the test, but the test runs on.
void Foto(QWidget& janela, const QString& nome) {
    const QString arquivo =
        velk::teste::PastaSaidaTeste(QStringLiteral("screens")) + u'/' + nome + ".png";
    EXPECT_TRUE(janela.grab().save(arquivo)) << s(arquivo);
}

// The world with an open sale of one item worth `total`, cash as the default
// form and the walk-in client.
class Fechamento : public testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each test gets its own world.
    MundoFechamento w;

    // These are globals of the program and outlive the fixture, so a value left by one test would
    // reach the next. PagamentosEfetuados, TotalPagoVenda, DescontoFechamento, TrocoCartao and
    // TruncarValores are not reset here: a test that changes one of them and depends on a clean
    // start has to see to it itself.
    void SetUp() override {
        ServidorVELK = false; // the back-office link is checked by its own test
        CodClientePadrao = 1;
        CodClienteVenda = 1;
        CodFormaPadrao = 1;
        CodOrcamento = 0;
        CodPreVenda = 0;
        CodContaFaturada = 0;
        PagamentosRegistrados = false;
        NumeroCOO = 0;
        NumeroCCF = 0;
        TEFPendente = false;
        FechamentoAutomatico = false;
        UsaTEF = false;
        PassosFechamento = {};
    }

    // Opens a receipt, sells one unit priced at `total` and makes it the current sale by setting
    // CodVendaAtual and TotalVenda. A second call leaves the earlier sale open and moves both
    // globals to the new one. The checks are EXPECT because gtest's ASSERT macros can't be used in
    // a function that returns a value.
    int AbreVenda(const char* total) {
        const int cod = AbreCupom(0, 0, 0, 1, 2, 1, 0);
        EXPECT_GE(cod, 1);
        EXPECT_TRUE(VendeItem(cod, 1, 1, 2, 0, 0, M("1"), M(total), M("0"), "$", false));
        CodVendaAtual = cod;
        TotalVenda = M(total);
        return cod;
    }

    // Row of the form with that code, -1 when the grid does not offer it.
    static int Linha(TFrmFechaVenda& j, int codigo) {
        // The search is by form code because the row order depends on which forms the client is
        // offered.
        for (int i = 0; i < j.CDSFormas.rowCount(); ++i)
            if (j.CDSFormas.Linhas()[size_t(i)].CODIGO == codigo)
                return i;
        return -1;
    }
    // Enters a value through the model's setData on the VALOR column and expects it to be
    // accepted; a test of refused values must call setData itself. A failed ASSERT leaves only
    // this helper, so the calling test carries on with the value not typed.
    static void Digita(TFrmFechaVenda& j, int codigo, const QString& valor) {
        const int linha = Linha(j, codigo);
        ASSERT_GE(linha, 0) << codigo;
        EXPECT_TRUE(j.CDSFormas.setData(j.CDSFormas.index(linha, TModeloFormas::VALOR), valor));
    }
    // Gives the grid in row order as kind and amount with two decimals, such as "DN:48.00", so
    // that one comparison covers both the offer and the values.
    static QStringList Formas(TFrmFechaVenda& j) {
        QStringList l;
        for (const TFormaFechamento& f : j.CDSFormas.Linhas())
            l << f.TIPO + u':' + f.VALOR.ParaTextoXml(2);
        return l;
    }
    QString terminal(const QString& sql) { return w.terminal(sql); }
};

} // namespace

TEST_F(Fechamento, CreditoDoClienteDecideAsFormasOferecidas) {
    // Adds the kinds CC, BO and PX to the forms, each with its index row for register 1, so that
    // the cases below can tell "not offered" from "not registered".
    w.sql(QStringLiteral(
        "INSERT INTO FORMAS_PAGAMENTO (CODIGO, DESCRICAO, TIPO, USA_TEF, ABRE_GAVETA, "
        "CONCEDER_DESCONTO, USAR_PAF_ECF) VALUES (21, 'CONSULTA CHEQUE', 'CC', 'N', 'N', 'S', "
        "'S');\n"
        "INSERT INTO FORMAS_PAGAMENTO (CODIGO, DESCRICAO, TIPO, USA_TEF, ABRE_GAVETA, "
        "CONCEDER_DESCONTO, USAR_PAF_ECF) VALUES (22, 'BOLETO', 'BO', 'N', 'N', 'S', 'S');\n"
        "INSERT INTO FORMAS_PAGAMENTO (CODIGO, DESCRICAO, TIPO, USA_TEF, ABRE_GAVETA, "
        "CONCEDER_DESCONTO, USAR_PAF_ECF) VALUES (23, 'PIX', 'PX', 'N', 'N', 'S', 'S');\n"
        "INSERT INTO INDICE_FORMA_PAGAMENTO (COD_CAIXA, COD_EMP, COD_FORMA, INDICE, "
        "DESCRICAO_ECF) VALUES (1, 1, 21, '21', 'CONSULTA CHEQUE');\n"
        "INSERT INTO INDICE_FORMA_PAGAMENTO (COD_CAIXA, COD_EMP, COD_FORMA, INDICE, "
        "DESCRICAO_ECF) VALUES (1, 1, 22, '22', 'BOLETO');\n"
        "INSERT INTO INDICE_FORMA_PAGAMENTO (COD_CAIXA, COD_EMP, COD_FORMA, INDICE, "
        "DESCRICAO_ECF) VALUES (1, 1, 23, '23', 'PIX');\n"));
    AbreVenda("48.00");
    struct Caso {
        int cliente; // 1: the walk-in client, the sale's default
        const char* credito;
        QStringList fora; // kinds not offered
        QStringList dentro;
    };
    // Read as a table: PC opens all four credit kinds, CH only the two cheque kinds, PR only PR,
    // and NULL none. The last case repeats PC on client 1 and expects the same as NULL.
    const Caso casos[] = {
        {3, "PC", {}, {"PR", "CH", "CC", "BO"}},
        {3, "CH", {"PR", "BO"}, {"CH", "CC"}},
        {3, "PR", {"CH", "CC", "BO"}, {"PR"}},
        {3, "", {"PR", "CH", "CC", "BO"}, {}},
        // Nobody to collect from: no credit, whatever the row says.
        {1, "PC", {"PR", "CH", "CC", "BO"}, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.cliente) + c.credito);
        CodClienteVenda = c.cliente;
        // An empty credit is written as SQL NULL, not as an empty string, which is why the quotes
        // are part of the inner argument.
        w.sql(QStringLiteral("UPDATE CLIENTE SET TIPO_CREDITO_CLI = %1 WHERE COD_CLI = %2;")
                  .arg(*c.credito ? QStringLiteral("'%1'").arg(QLatin1String(c.credito))
                                  : QStringLiteral("NULL"))
                  .arg(c.cliente));
        // The list is read without showing the window, so it is filled by the constructor. The
        // client and its credit must therefore be set before this line, and each case needs a new
        // window.
        TFrmFechaVenda j;
        QStringList tipos;
        for (const TFormaFechamento& f : j.CDSFormas.Linhas())
            tipos << f.TIPO;
        for (const QString& t : c.dentro)
            EXPECT_TRUE(tipos.contains(t)) << s(t) << " em " << s(tipos.join(u','));
        for (const QString& t : c.fora)
            EXPECT_FALSE(tipos.contains(t)) << s(t) << " em " << s(tipos.join(u','));
        // Always offered, change never shown, cash first with the amount due.
        EXPECT_TRUE(tipos.contains(QStringLiteral("DN")));
        EXPECT_TRUE(tipos.contains(QStringLiteral("PX")));
        EXPECT_FALSE(tipos.contains(QStringLiteral("TR")));
        // Form 1 is the default set in SetUp; it comes first and opens with the whole 48.00.
        EXPECT_EQ(s(Formas(j).front()), "DN:48.00");
        if (QByteArray(c.credito) == "PC" && c.cliente == 3) {
            j.show();
            Foto(j, QStringLiteral("fechamento-credito-pc"));
        }
    }
}

// 10.0399 tells cutting from rounding: cut it gives 10.03, rounded it would give 10.04. The
// constructor changes the global TotalVenda itself, not just the amount in the grid.
TEST_F(Fechamento, TruncarValoresCortaOTotalEmCentavos) {
    AbreVenda("10.0399");
    TruncarValores = true;
    TFrmFechaVenda j;
    // The flag is needed only while the window is built. It is switched off at once because SetUp
    // does not reset it for later tests.
    TruncarValores = false;
    EXPECT_EQ(TotalVenda, M("10.03"));
    EXPECT_EQ(s(Formas(j).front()), "DN:10.03");
}

TEST_F(Fechamento, DiferencaDoOrcamentoAteUmReal) {
    struct Caso {
        const char* orcamento;
        const char* esperado;
    };
    // Sale 48.00; the quote's cash payment differs by the amount given.
    const Caso casos[] = {{"49.0000", "48.00"}, {"49.0001", "49.00"}, {"47.0000", "48.00"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.orcamento);
        AbreVenda("48.00");
        // The delete lets each case use quote 900 again with another amount.
        w.sql(QStringLiteral("DELETE FROM ORCAMENTO_FORMAS_PAGAMENTO WHERE CODIGO = 900;\n"
                             "INSERT INTO ORCAMENTO_FORMAS_PAGAMENTO (CODIGO, DAV, ID_CONTROLE, "
                             "ID_CONDPGTO, DESCRICAO, VALOR) VALUES (900, 1, 1, 1, 'DINHEIRO', "
                             "%1);\n")
                  .arg(QLatin1String(c.orcamento)));
        // The quote is consulted during construction, so the code is set just before it and
        // cleared just after, ahead of the next AbreVenda.
        CodOrcamento = 900;
        TFrmFechaVenda j;
        CodOrcamento = 0;
        EXPECT_EQ(s(Formas(j).front()), std::string("DN:") + c.esperado);
    }
}

TEST_F(Fechamento, DescontoSemFormaQueConceda) {
    w.sql(QStringLiteral("UPDATE FORMAS_PAGAMENTO SET CONCEDER_DESCONTO = 'N';"));
    AbreVenda("48.00");
    TFrmFechaVenda j;
    j.show();
    RoteiroModal roteiro;
    QString texto;
    // The answer has to be queued before the exit handler runs: the message is modal and would
    // otherwise hold the test inside that call.
    roteiro.espera(TituloVELK(), teste::Responde(texto));
    j.ui.EdtValorDesconto->setText(QStringLiteral("5,00"));
    // The handler is called directly, so the test does not depend on the keyboard focus moving
    // between widgets.
    j.EdtValorDescontoExit();
    EXPECT_EQ(s(texto), "Formas de Pagamento não concedem desconto!");
    EXPECT_EQ(DescontoFechamento, Currency());
    // The refusal also locks the field, so the cashier can't try another discount in this window.
    EXPECT_FALSE(j.ui.EdtValorDesconto->isEnabled());
}

TEST_F(Fechamento, DescontoDeixaSoAsFormasQueConcedem) {
    // Only the cash kind still grants a discount, which leaves one form for the grid to keep.
    w.sql(
        QStringLiteral("UPDATE FORMAS_PAGAMENTO SET CONCEDER_DESCONTO = 'N' WHERE TIPO <> 'DN';"));
    AbreVenda("48.00");
    TFrmFechaVenda j;
    j.show();
    j.ui.EdtValorDesconto->setText(QStringLiteral("8,00"));
    j.EdtValorDescontoExit();
    EXPECT_EQ(DescontoFechamento, M("8"));
    // 48.00 less 8.00 leaves 40.00. The other kinds drop out of the grid and the remaining cash
    // row takes the new amount due, as does the paid field below.
    EXPECT_EQ(Formas(j), QStringList({QStringLiteral("DN:40.00")}));
    EXPECT_EQ(s(j.ui.edtPago->text()), "40,00");
    Foto(j, QStringLiteral("fechamento-desconto"));
    // The discount is a global that SetUp leaves alone; without this line it would carry over into
    // the next closing.
    DescontoFechamento = {};
}

TEST_F(Fechamento, ValorDigitadoForaDaFaixaOuInvalido) {
    // The limit is set before the window is built. 1000,01 is then one cent past the top of the
    // range.
    w.sql(QStringLiteral("UPDATE PARAMETROS SET VALOR_MAXIMO_VENDAS = 1000;"));
    AbreVenda("48.00");
    TFrmFechaVenda j;
    RoteiroModal roteiro;
    QString a, b;
    // The answers are used in the order they are queued: the first goes to the out-of-range value,
    // the second to the text that is not a number.
    roteiro.espera(TituloVELK(), teste::Responde(a)).espera(TituloVELK(), teste::Responde(b));
    EXPECT_FALSE(
        j.CDSFormas.setData(j.CDSFormas.index(0, TModeloFormas::VALOR), QStringLiteral("1000,01")));
    EXPECT_FALSE(
        j.CDSFormas.setData(j.CDSFormas.index(0, TModeloFormas::VALOR), QStringLiteral("12,x")));
    EXPECT_EQ(s(a), "O valor 1.000,01 está fora da faixa permitida: de 0,00 a 1.000,00.");
    EXPECT_EQ(s(b), "Valor inválido digitado!");
    // Both refusals leave the cell with the amount it had before.
    EXPECT_EQ(s(Formas(j).front()), "DN:48.00");
}

// The checks of the confirmation: a refusal keeps the sale open with OK
// enabled and nothing registered; a sale that passes them registers its payments.
TEST_F(Fechamento, VerificacoesDaConfirmacao) {
    struct Caso {
        const char* nome;
        const char* total;
        std::vector<std::pair<int, const char*>> valores; // form code, typed value
        int cliente;
        const char* mensagem; // empty: passes the checks
        const char* trocoCartao;
    };
    // Each limit is tried on both sides. Cash of 1048,00 gives 1000.00 in change and passes; one
    // cent more is refused. Two cash forms may exceed the total (48 + 5), but a card on top of
    // cash that already covers it may not. Cheque 28 and card 20 add up to exactly 48, so only the
    // mix can be the reason for refusal. Card change of 10.00 is kept in TrocoCartao; at 10.01 the
    // sale still passes, but TrocoCartao stays zero.
    const Caso casos[] = {
        {"troco-1000", "48.00", {{1, "1048,00"}}, 1, "", "0"},
        {"troco-1000-01",
         "48.00",
         {{1, "1048,01"}},
         1,
         "Valor do troco acima do permitido! \r\rTroco não pode ser superior a R$ 1.000,00 (NT "
         "2023.004 v1.11)\r\rVerifique as formas de pagamento!",
         "0"},
        {"dinheiro-dinheiro", "48.00", {{1, "48,00"}, {31, "5,00"}}, 1, "", "0"},
        {"dinheiro-e-cartao-depois",
         "48.00",
         {{1, "48,00"}, {4, "5,00"}},
         2,
         "Verifique as formas de pagamento!",
         "0"},
        {"falta-pagar", "48.00", {{1, "40,00"}}, 1, "Verifique as formas de pagamento!", "0"},
        {"cheque-e-cartao",
         "48.00",
         {{1, "0"}, {4, "20,00"}, {21, "28,00"}},
         2,
         "Você só não pode ter Cheque e Cartão na mesma venda!",
         "0"},
        {"cartao-troco-10", "48.00", {{1, "0"}, {4, "58,00"}}, 2, "", "10"},
        {"cartao-troco-10-01", "48.00", {{1, "0"}, {4, "58,01"}}, 2, "", "0"},
    };
    // Form 21 is the cheque of the mixed case and form 31 a second form of kind DN. Credit PC
    // makes the cheque available to client 2; the walk-in client would not be offered it, and
    // Digita would find no row.
    w.sql(QStringLiteral(
        "INSERT INTO FORMAS_PAGAMENTO (CODIGO, DESCRICAO, TIPO, USA_TEF, ABRE_GAVETA, "
        "CONCEDER_DESCONTO, USAR_PAF_ECF) VALUES (21, 'CONSULTA CHEQUE', 'CC', 'N', 'N', 'S', "
        "'S');\n"
        "INSERT INTO INDICE_FORMA_PAGAMENTO (COD_CAIXA, COD_EMP, COD_FORMA, INDICE, "
        "DESCRICAO_ECF) VALUES (1, 1, 21, '21', 'CONSULTA CHEQUE');\n"
        "INSERT INTO FORMAS_PAGAMENTO (CODIGO, DESCRICAO, TIPO, USA_TEF, ABRE_GAVETA, "
        "CONCEDER_DESCONTO, USAR_PAF_ECF) VALUES (31, 'DINHEIRO 2', 'DN', 'N', 'N', 'S', 'S');\n"
        "INSERT INTO INDICE_FORMA_PAGAMENTO (COD_CAIXA, COD_EMP, COD_FORMA, INDICE, "
        "DESCRICAO_ECF) VALUES (1, 1, 31, '31', 'DINHEIRO 2');\n"
        "UPDATE CLIENTE SET TIPO_CREDITO_CLI = 'PC';\n"));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A case that passes leaves its payments in these globals. Without clearing them the next
        // case would start with its total already paid and PagamentosRegistrados already true.
        PagamentosEfetuados.Inicia();
        TotalPagoVenda = {};
        PagamentosRegistrados = false;
        CodClienteVenda = c.cliente;
        AbreVenda(c.total);
        TFrmFechaVenda j;
        j.show();
        // Cash opens with the full amount due, so the cases paid by card or cheque alone first
        // type 0 in form 1.
        for (const auto& [codigo, valor] : c.valores)
            Digita(j, codigo, QString::fromUtf8(valor));
        QString texto, emissao;
        {
            RoteiroModal roteiro;
            // Both outcomes show a message with the same title. Two variables keep them apart: in
            // a passing case `texto` stays empty and so equals the empty `mensagem` compared
            // below.
            if (*c.mensagem)
                roteiro.espera(TituloVELK(), teste::Responde(texto));
            else
                roteiro.espera(TituloVELK(), teste::Responde(emissao));
            Foto(j, QStringLiteral("fechamento-verifica-%1").arg(QLatin1String(c.nome)));
            j.BtnOkClick();
        }
        EXPECT_EQ(s(texto), c.mensagem);
        // Past the checks the receipt's issue is reached; this terminal has
        // no certificate, so it refuses and the sale stays open.
        if (!*c.mensagem)
            EXPECT_NE(s(emissao).find("não encontrado!"), std::string::npos) << s(emissao);
        EXPECT_TRUE(j.ui.BtnOk->isEnabled());
        // The payments are registered exactly when the checks pass, even though the issue that
        // follows is refused.
        EXPECT_EQ(PagamentosRegistrados, !*c.mensagem);
        EXPECT_EQ(TrocoCartao, M(c.trocoCartao));
        // Cleared here because the 10.00 of one case would otherwise be found by the next, which
        // expects zero.
        TrocoCartao = {};
    }
}

// A receipt that could not be closed: the sale stays open, OK is enabled
// and the reloaded grid offers nothing more (the first attempt's payments
// already cover the total); they are stored once.
TEST_F(Fechamento, CupomNaoFechadoRecarregaAsFormasComZero) {
    AbreVenda("48.00");
    TFrmFechaVenda j;
    j.show();
    Digita(j, 1, QStringLiteral("50,00"));
    // This terminal has no certificate: the issue refuses and the sale stays open.
    const auto confirma = [&j] {
        QString aviso;
        RoteiroModal roteiro;
        // Queued on each call, since each press of OK brings up the refusal again.
        roteiro.espera(TituloVELK(), teste::Responde(aviso));
        j.BtnOkClick();
        EXPECT_NE(s(aviso).find("não encontrado!"), std::string::npos) << s(aviso);
    };
    confirma();
    EXPECT_NE(CodVendaAtual, 0);
    EXPECT_TRUE(j.ui.BtnOk->isEnabled());
    for (const TFormaFechamento& f : j.CDSFormas.Linhas())
        EXPECT_EQ(f.VALOR, Currency()) << s(f.DESCRICAO);
    // The total paid is the 50.00 handed over, not the 48.00 due; the change is not taken off it.
    EXPECT_EQ(TotalPagoVenda, M("50"));
    Foto(j, QStringLiteral("fechamento-cupom-nao-fechado"));
    // The second press finds only zeros in the grid, so it must add no payment: the count stays at
    // 1 and the total at 50, not 100.
    confirma();
    EXPECT_EQ(PagamentosEfetuados.Count(), 1);
    EXPECT_EQ(TotalPagoVenda, M("50"));
}

// Runs the steps of a closing one by one instead of pressing OK, which avoids the receipt's issue.
// The order matters: the payments have to be registered by EfetuaPagamentos before GravaFechamento
// can store them.
TEST_F(Fechamento, GravaPagamentosTrocoEMovimento) {
    struct Caso {
        const char* pago;
        const char* troco;
    };
    for (const Caso& c : {Caso{"50,00", "2.00"}, Caso{"48,00", "0.00"}}) {
        SCOPED_TRACE(c.pago);
        PagamentosEfetuados.Inicia();
        TotalPagoVenda = {};
        const int cod = AbreVenda("48.00");
        TFrmFechaVenda j;
        Digita(j, 1, QString::fromLatin1(c.pago));
        j.TotalizaCupom();
        j.EfetuaPagamentos();
        // GravaFechamento thus starts from a zero total and must still store the right change,
        // 2.00 for the payment of 50,00.
        TotalPagoVenda = {};
        ASSERT_TRUE(j.GravaFechamento());
        j.AtualizaVenda();
        // Form 1 is the cash received and form 2 the change. Paying 50,00 stores "1:50.00 2:2.00";
        // paying the exact 48,00 still stores a change row, "2:0.00". The ordered subquery fixes
        // the sequence in which LIST joins the rows.
        EXPECT_EQ(s(terminal(QStringLiteral("SELECT LIST(COD_FORMA || ':' || VALOR, ' ') FROM "
                                            "(SELECT * FROM VENDAS_FORMAS_PAGAMENTO WHERE "
                                            "COD_VENDA = %1 ORDER BY COD_FORMA)")
                                 .arg(cod))),
                  QStringLiteral("1:%1 2:%2")
                      .arg(QString::fromLatin1(c.pago).replace(u',', u'.'), QLatin1String(c.troco))
                      .toStdString());
        // The flag is set even when the change is zero.
        EXPECT_TRUE(j.MostrarTroco);
    }
    // The cash movement holds what stays in the drawer, 50.00 - 2.00 = 48.00. The exact payment
    // gives the same amount, so it does not matter which of the two rows FIRST 1 returns.
    EXPECT_EQ(s(terminal(QStringLiteral(
                  "SELECT FIRST 1 DESCRICAO || '|' || MODULO || '|' || DOCUMENTO || '|' || "
                  "PLANO_CONTAS || '|' || COD_FORMA || '|' || VALOR || '|' || CANCELADO || '|' "
                  "|| SUB_MODULO FROM NEWCAIXA_MOVIMENTOS"))),
              "CAIXA[001]/VENDA[000000000]|VENDA_PDV|VENDA[000000000]|1.1.1|1|48.00|0|FLUXO_"
              "VENDA_PDV");
}

TEST_F(Fechamento, FalhaNoTrocoNaoDeixaPagamentoParcial) {
    // The trigger refuses only the change row (form 2), so the cash payment alone would be
    // accepted; that is the half-stored state this test rules out. SET TERM is needed because the
    // trigger's body contains semicolons itself.
    w.sql(QStringLiteral("CREATE EXCEPTION TROCO_RECUSADO 'troco recusado pelo teste';\n"
                         "SET TERM ^ ;\n"
                         "CREATE TRIGGER RECUSA_TROCO FOR VENDAS_FORMAS_PAGAMENTO BEFORE INSERT AS "
                         "BEGIN IF (NEW.COD_FORMA = 2) THEN EXCEPTION TROCO_RECUSADO; END^\n"
                         "SET TERM ; ^\n"));
    const int cod = AbreVenda("48.00");
    TFrmFechaVenda j;
    Digita(j, 1, QStringLiteral("50,00"));
    j.EfetuaPagamentos();
    TotalPagoVenda = {};
    QString texto;
    {
        RoteiroModal roteiro;
        // This message carries its own fixed title, not the one from TituloVELK().
        roteiro.espera(QStringLiteral("VELK NFCe"), teste::Responde(texto));
        EXPECT_FALSE(j.GravaFechamento());
    }
    EXPECT_EQ(s(texto), "Erro ao gravar as formas de pagamento");
    // Counts the rows of both forms: the cash payment, which the trigger lets through, must be
    // gone too.
    EXPECT_EQ(s(terminal(QStringLiteral(
                             "SELECT COUNT(*) FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = %1")
                             .arg(cod))),
              "0");
    // Payments, change and cash movement are one unit: none of them stays.
    EXPECT_EQ(s(terminal(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE "
                                        "COALESCE(CANCELADO, 0) = 0"))),
              "0");
}

// A sale closed again keeps one counting cash movement, the last closing's,
// keyed by the sale (the earlier one marked CANCELADO 1): OK pressed again after a refused issue,
// or a closing after a restart of the program (which forgot the first one) whose row is there.
TEST_F(Fechamento, FechadaDuasVezesUmMovimentoDeCaixa) {
    // Closes the current sale with a new window and emptied payment globals, so nothing in memory
    // recalls an earlier closing. What is already stored can be found only in the database.
    const auto fecha = [this](const char* pago) {
        PagamentosEfetuados.Inicia();
        TotalPagoVenda = {};
        TFrmFechaVenda j;
        Digita(j, 1, QString::fromLatin1(pago));
        j.TotalizaCupom();
        j.EfetuaPagamentos();
        TotalPagoVenda = {};
        EXPECT_TRUE(j.GravaFechamento());
    };
    // Lists the counting movements of one sale. LIST joins all rows found, so comparing with a
    // single entry also proves that there is no second one. COALESCE makes a NULL CANCELADO count
    // as not cancelled.
    const auto movimentos = [this](int venda) {
        return s(terminal(QStringLiteral("SELECT LIST(COD_VEN || '|' || DESCRICAO || '|' || "
                                         "VALOR) FROM NEWCAIXA_MOVIMENTOS WHERE COD_VEN = %1 AND "
                                         "COALESCE(CANCELADO, 0) = 0")
                              .arg(venda)));
    };
    const int cod = AbreVenda("48.00");
    fecha("50,00");
    // The second payment differs from the first so that the stored rows show which closing they
    // come from. The movement is 48.00 both times, as 60 less 12 of change is again 48.
    fecha("60,00");
    EXPECT_EQ(movimentos(cod),
              QStringLiteral("%1|CAIXA[001]/VENDA[000000000]|48.00").arg(cod).toStdString());
    // The payments are replaced, not added to: nothing of the first closing's 50.00 and 2.00 is
    // left.
    EXPECT_EQ(s(terminal(QStringLiteral("SELECT LIST(COD_FORMA || ':' || VALOR, ' ') FROM (SELECT "
                                        "* FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = %1 "
                                        "ORDER BY COD_FORMA)")
                             .arg(cod))),
              "1:60.00 2:12.00");
    // The first closing's movement stays in the cash history, not counted.
    EXPECT_EQ(s(terminal(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE COD_VEN = "
                                        "%1 AND CANCELADO = 1")
                             .arg(cod))),
              "1");

    const int depois = AbreVenda("30.00");
    // Stands for the row left by a run of the program that has ended: this process never stored
    // it, so the closing can recognise it only by COD_VEN.
    w.sql(QStringLiteral("INSERT INTO NEWCAIXA_MOVIMENTOS (COD_EMP, COD_CAI, COD_USU, DESCRICAO, "
                         "MODULO, DOCUMENTO, PLANO_CONTAS, COD_FORMA, VALOR, CANCELADO, "
                         "SUB_MODULO, COD_VEN) VALUES (1, 1, 2, 'CAIXA[001]/VENDA[000000000]', "
                         "'VENDA_PDV', 'VENDA[000000000]', '1.1.1', 1, 30, 0, "
                         "'FLUXO_VENDA_PDV', %1);")
              .arg(depois));
    fecha("30,00");
    EXPECT_EQ(movimentos(depois),
              QStringLiteral("%1|CAIXA[001]/VENDA[000000000]|30.00").arg(depois).toStdString());
    // Closing the second sale must not touch the movement of the first.
    EXPECT_EQ(movimentos(cod),
              QStringLiteral("%1|CAIXA[001]/VENDA[000000000]|48.00").arg(cod).toStdString());
}

// The closing stored the money, then the program ended: before the issue
// drew a number, or with a number never sent. No cash movement of the sale
// counts after the next start; another sale's movement stays. A sale without
// a number is still open: its payments go, to be made again at its closing.
// One with a number is given up: its payments stay with it for a way back.
TEST_F(Fechamento, VendaInterrompidaSemMovimentoDeCaixa) {
    struct Caso {
        const char* nome;
        const char* estado; // what the end of the program left on the sale
        bool desistida;
    };
    const Caso casos[] = {
        {"sem número", "", false},
        {"número não enviado",
         "UPDATE VENDAS SET NFCE_NUM = 77, NFCE_SERIE = 1 WHERE COD_VEN = %1;", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The check further down lists the counting movements of the whole table, so rows of the
        // previous case have to go.
        w.sql(QStringLiteral("DELETE FROM NEWCAIXA_MOVIMENTOS;"));
        const int outra = AbreVenda("10.00");
        // The sale to be closed must be opened last, because the window works on the current one.
        const int cod = AbreVenda("48.00");
        PagamentosEfetuados.Inicia();
        TotalPagoVenda = {};
        TFrmFechaVenda j;
        Digita(j, 1, QStringLiteral("50,00"));
        j.TotalizaCupom();
        j.EfetuaPagamentos();
        TotalPagoVenda = {};
        ASSERT_TRUE(j.GravaFechamento());
        // Three statements are joined here, each with its own arg() applied before the +, so every
        // %1 gets the sale meant for it. The other sale receives a movement and a protocol, which
        // marks it as one the restart has to leave alone. Its movement names no CANCELADO, hence
        // the COALESCE in the query below.
        w.sql(QStringLiteral("INSERT INTO NEWCAIXA_MOVIMENTOS (COD_EMP, COD_CAI, MODULO, VALOR, "
                             "COD_VEN) VALUES (1, 1, 'VENDA_PDV', 10, %1); ")
                  .arg(outra) +
              (*c.estado ? QString::fromLatin1(c.estado).arg(cod) : QString()) +
              QStringLiteral("UPDATE VENDAS SET NFCE_PROTOCOLO = '1' WHERE COD_VEN = %1;")
                  .arg(outra));
        const std::string pagamentos = s(terminal(
            QStringLiteral("SELECT COUNT(*) FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = %1")
                .arg(cod)));
        // Without stored payments the later comparison of counts would prove nothing.
        ASSERT_NE(pagamentos, "0");
        // Plays the next start of the program within the same process.
        DM->RetomaVendasInterrompidas();
        // Only the sale that had drawn a number is cancelled; the one without stays open.
        EXPECT_EQ(
            s(terminal(
                QStringLiteral("SELECT CANCELADA_VEN FROM VENDAS WHERE COD_VEN = %1").arg(cod))),
            c.desistida ? "1" : "0");
        EXPECT_EQ(s(terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS_FORMAS_PAGAMENTO WHERE "
                                            "COD_VENDA = %1")
                                 .arg(cod))),
                  c.desistida ? pagamentos : "0");
        EXPECT_EQ(s(terminal(QStringLiteral("SELECT LIST(COD_VEN) FROM NEWCAIXA_MOVIMENTOS WHERE "
                                            "COALESCE(CANCELADO, 0) = 0"))),
                  QString::number(outra).toStdString());
        // Marked, not deleted: the cash history keeps what the closing stored.
        EXPECT_EQ(s(terminal(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE "
                                            "COD_VEN = %1 AND CANCELADO = 1")
                                 .arg(cod))),
                  "1");
    }
}

TEST_F(Fechamento, TrocoMostradoAoFecharComNotasEMoedas) {
    AbreVenda("48.00");
    TfrmTroco troco;
    // The global points to a local object, so it has to be cleared before the function ends and
    // `troco` is destroyed.
    frmTroco = &troco;
    TFrmFechaVenda j;
    j.show();
    Digita(j, 1, QStringLiteral("50,00"));
    Foto(j, QStringLiteral("fechamento-troco-2"));
    QString mostra;
    // Starts at a value no list can return, so a dialog that never opens can't pass for an empty
    // one.
    int notas = -1;
    {
        RoteiroModal roteiro;
        // The change dialog blocks close() until it is accepted, so its labels and rows are read
        // from inside this callback.
        roteiro.espera(QString(), [&](QDialog& d) {
            mostra = d.findChild<QLabel*>(QStringLiteral("Mostra"))->text();
            notas = d.findChild<QTreeWidget*>(QStringLiteral("Notas"))->topLevelItemCount();
            Foto(d, QStringLiteral("troco-2-reais"));
            d.accept();
        });
        // Set by hand because no closing was stored here; GravaPagamentosTrocoEMovimento checks
        // that a stored one sets it.
        j.MostrarTroco = true;
        j.close();
    }
    frmTroco = nullptr;
    EXPECT_EQ(s(mostra), "R$ 2,00");
    EXPECT_EQ(notas, 1);
    // 50.00 - 48.00 = 2.00 is a single note, hence one entry here and one row in the dialog.
    EXPECT_EQ(troco.CT->DBtroco.size(), 1u);
}

// The change is split from the largest value down. 187.45 gives 100 + 50 + 20 + 10 + 5 + 2 in
// notes and 25 + 10 + 10 in coins; 0.99 gives 50 + 25 + 2 x 10 + 4 x 1. Whole amounts appear
// without decimals ("R$ 3"), and an empty group of notes or coins still leaves its blank line, so
// the expected texts are exact to the line break.
TEST(CalculaTroco, NotasEMoedas) {
    struct Caso {
        const char* troco;
        const char* texto;
    };
    const Caso casos[] = {
        {"187.45",
         "Troco = R$ 187,45\r\n\r\n1 nota(s) de R$ 100\r\n1 nota(s) de R$ 50\r\n1 nota(s) de R$ "
         "20\r\n1 nota(s) de R$ 10\r\n1 nota(s) de R$ 5\r\n1 nota(s) de R$ 2\r\n\r\n1 moeda(s) de "
         "25 centavo(s)\r\n2 moeda(s) de 10 centavo(s)\r\n"},
        {"3.00", "Troco = R$ 3\r\n\r\n1 nota(s) de R$ 2\r\n1 nota(s) de R$ 1\r\n\r\n"},
        {"0.99", "Troco = R$ 0,99\r\n\r\n\r\n1 moeda(s) de 50 centavo(s)\r\n1 moeda(s) de 25 "
                 "centavo(s)\r\n2 moeda(s) de 10 centavo(s)\r\n4 moeda(s) de 1 centavo(s)\r\n"},
    };
    for (const Caso& c : casos) {
        TCalculaTroco ct;
        ct.CalcularTroco(M(c.troco));
        EXPECT_EQ(s(ct.TrocoSTR), c.texto);
    }
    TCalculaTroco ct;
    ct.CalcularTroco(M("0.99"));
    // DBtroco has one entry per value used, not one per coin: 0.99 takes eight coins but four
    // entries. For coins (TIPO "M") VALOR is in centavos, so the last entry reads 4 x 1.
    ASSERT_EQ(ct.DBtroco.size(), 4u);
    EXPECT_EQ(ct.DBtroco[3].TIPO, QStringLiteral("M"));
    EXPECT_EQ(ct.DBtroco[3].QUANT, 4);
    EXPECT_EQ(ct.DBtroco[3].VALOR, 1);
}

TEST_F(Fechamento, F10MostraAsMoedasEstrangeiras) {
    // One currency for each way of using the rate: D divides by it, M multiplies by it, and X is a
    // factor that neither rule covers.
    w.sql(QStringLiteral("DELETE FROM MOEDAS;\n"
                         "INSERT INTO MOEDAS (CODIGO, DESCRICAO, FATOR, COTACAO) VALUES (1, "
                         "'DOLAR', 'D', 5.0000);\n"
                         "INSERT INTO MOEDAS (CODIGO, DESCRICAO, FATOR, COTACAO) VALUES (2, "
                         "'PESO', 'M', 200.0000);\n"
                         "INSERT INTO MOEDAS (CODIGO, DESCRICAO, FATOR, COTACAO) VALUES (3, "
                         "'OUTRA', 'X', 2.0000);\n"));
    TfrmTroco troco;
    troco.Troco = M("187.45");
    troco.show();
    // F10 is pressed twice on purpose: the count of panels below must still be 2, not 4.
    QTest::keyClick(&troco, Qt::Key_F10);
    QTest::keyClick(&troco, Qt::Key_F10);
    // The labels are found by a name that ends in the currency's description. A missing label
    // gives a marker text instead of a null pointer, so absence can be compared like a value.
    auto valor = [&](const char* moeda) {
        auto* l = troco.findChild<QLabel*>(QStringLiteral("lblValorMoeda") + moeda);
        return l ? l->text() : QStringLiteral("<ausente>");
    };
    // 187.45 / 5 = 37.49 and 187.45 x 200 = 37490.00, shown without a thousands separator. The
    // currency with factor X gets no label.
    EXPECT_EQ(s(valor("DOLAR")), "37,49");
    EXPECT_EQ(s(valor("PESO")), "37490,00");
    EXPECT_EQ(s(valor("OUTRA")), "<ausente>");
    EXPECT_EQ(troco.findChildren<QFrame*>(QRegularExpression(QStringLiteral("^pnlMoeda"))).size(),
              2);
    Foto(troco, QStringLiteral("troco-187-45-moedas"));
}

// The closing window over the standard skin on the screens shops have: the
// payment grid fits without a horizontal scroll bar ("DINHEIRO" whole), no
// control leaves the window and the picture covers it to the bottom.
TEST_F(Fechamento, JanelaInteiraEmCadaTela) {
    // pw and ph are percentages of a 1024x768 screen: 800 / 1024 = 78.125 % and 1080 / 768 =
    // 140.625 %. Width and height scale separately, so the wide screens stretch the window.
    const struct {
        const char* nome;
        double pw, ph;
    } telas[] = {{"800x600", 78.125, 78.125},
                 {"1024x768", 100, 100},
                 {"1366x768", 1366.0 * 100 / 1024, 100},
                 {"1920x1080", 187.5, 140.625}};
    AbreVenda("48.00");
    // The scale and the background belong to the shared DM; they are kept here and put back at the
    // end for the tests that follow.
    const double pw = DM->PW, ph = DM->PH;
    const QString fundo = DM->FundoFechaVenda;
    DM->FundoFechaVenda = qEnvironmentVariable("VELK_BUILD_DIR") +
                          QStringLiteral("/programa/Skin/padrao/fechavenda.jpg");
    ASSERT_TRUE(QFileInfo::exists(DM->FundoFechaVenda));
    for (const auto& t : telas) {
        SCOPED_TRACE(t.nome);
        // The scale must be in place before the window is built.
        DM->PW = t.pw;
        DM->PH = t.ph;
        TFrmFechaVenda j;
        j.show();
        // Lets pending layout and resize events run first; the sizes measured below could
        // otherwise be those from before the layout.
        QApplication::processEvents();
        QTableView* grade = j.ui.DBGridFormas;
        ASSERT_GT(grade->model()->rowCount(), 0);
        EXPECT_EQ(s(grade->model()->index(0, TModeloFormas::DESCRICAO).data().toString()),
                  "DINHEIRO");
        EXPECT_FALSE(grade->horizontalScrollBar()->isVisible());
        EXPECT_EQ(grade->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(grade->columnViewportPosition(TModeloFormas::DESCRICAO), 0);
        // The two columns together must fit the viewport, while the next check keeps the first
        // from being squeezed below the width of its text.
        EXPECT_LE(grade->columnWidth(TModeloFormas::DESCRICAO) +
                      grade->columnWidth(TModeloFormas::VALOR),
                  grade->viewport()->width());
        EXPECT_GE(grade->columnWidth(TModeloFormas::DESCRICAO),
                  QFontMetrics(grade->font()).horizontalAdvance(QStringLiteral("DINHEIRO")));
        EXPECT_EQ(j.ui.Image1->geometry(), j.rect());
        // Only direct children are checked, because geometry() is relative to the parent: for
        // deeper widgets it could not be compared with the window's rectangle. Hidden controls may
        // lie anywhere.
        for (QWidget* w : j.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                EXPECT_TRUE(j.rect().contains(w->geometry())) << s(w->objectName());
        Foto(j, QStringLiteral("fechamento-tela-") + QString::fromLatin1(t.nome));
    }
    DM->PW = pw;
    DM->PH = ph;
    DM->FundoFechaVenda = fundo;
}
