// The fiscal command layer on the upgraded demo terminal: the sale row, the
// items with their product snapshot, the payments and the client.
#include "UECF.h"
#include "MundoVenda.h"
#include "UCaminhos.h"
#include "ULog.h"
#include "UPagamentosEfetuados.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSqlQuery>
#include <gtest/gtest.h>

using velk::Currency;
using velk::teste::RoteiroModal;

namespace {

// Builds an amount from a literal with a decimal point, such as "3.33". The parse result is
// dereferenced without a check, so pass only literals that parse.
Currency M(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

// Expects the plain message box with exactly `texto` (or starting with it
// when `prefixo`), and presses OK.
void EsperaMensagem(RoteiroModal& roteiro, const QString& texto, bool prefixo = false) {
    // The handler runs later, when the dialog opens, so it captures the text and the flag by
    // value. A failed ASSERT_NE leaves only the handler, before OK is pressed.
    roteiro.espera(QStringLiteral("VELK NFCe"), [texto, prefixo](QDialog& janela) {
        auto* caixa = qobject_cast<QMessageBox*>(&janela);
        ASSERT_NE(caixa, nullptr);
        if (prefixo)
            EXPECT_TRUE(caixa->text().startsWith(texto)) << caixa->text().toStdString();
        else
            EXPECT_EQ(caixa->text(), texto);
        caixa->button(QMessageBox::Ok)->click();
    });
}

// Gives an empty string when the log cannot be opened. A search in it then finds nothing, and the
// caller's position check fails instead of passing unnoticed.
QString Log() {
    QFile f(velk::ArquivoLog());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// GoogleTest builds a new fixture object for each test, so mundo is constructed again before every
// test body and the sales of one test are not counted on by another.
class Ecf : public testing::Test {
protected:
    teste::MundoVenda mundo;

    // Opens a sale whose row carries client 1, and 2 as both seller and user. Valid codes start at
    // 1, since 0 reports failure. The check is an EXPECT because the fatal ASSERT macros cannot be
    // used in a function that returns a value.
    int AbreVenda() {
        const int cod = AbreCupom(0, 0, 0, 1, 2, 1, 0);
        EXPECT_GE(cod, 1);
        return cod;
    }
    // Trimming removes the padding of fixed-width columns before comparing. A NULL also comes back
    // as an empty string, so tests that care about the difference call isNull on the raw value.
    QString texto(const QString& sql) { return mundo.valor(sql).toString().trimmed(); }
    Currency dinheiro(const QString& sql) { return ValorMonetario(mundo.valor(sql)); }
};

TEST_F(Ecf, AbreCupomGravaVendaComCarimboVersaoETerminal) {
    // The stamp is day, month, two-digit year, hour, minute and second without separators:
    // 14/03/25 10:20:30 reads "140325102030".
    EXPECT_EQ(DataHoraECF(TipoEmissor), QStringLiteral("140325102030"));
    EXPECT_EQ(DataMovimentoECF(), QDate(2025, 3, 14));
    const int cod = AbreVenda();
    const QString onde = QStringLiteral(" FROM VENDAS WHERE COD_VEN = %1").arg(cod);
    EXPECT_EQ(texto("SELECT NFCE_VERSAO" + onde), VersaoPrograma);
    EXPECT_EQ(texto("SELECT IP_TERMINAL" + onde), QStringLiteral("192.168.0.15"));
    EXPECT_EQ(texto("SELECT NOME_TERMINAL" + onde), QStringLiteral("CAIXA-01"));
    EXPECT_EQ(mundo.valor("SELECT DATA_VEN" + onde).toDate(), QDate(2025, 3, 14));
    EXPECT_EQ(mundo.valor("SELECT DATA_HORA_VEN" + onde).toDateTime(), teste::MomentoVenda());
    EXPECT_EQ(texto("SELECT CODIFICACAO_FISCAL" + onde), QStringLiteral("2D"));
    // Opening a sale does not give it an NFC-e number or series: both columns must be NULL, which
    // is different from zero or blank.
    EXPECT_TRUE(mundo.valor("SELECT NFCE_NUM" + onde).isNull());
    EXPECT_TRUE(mundo.valor("SELECT NFCE_SERIE" + onde).isNull());
    EXPECT_EQ(mundo.valor("SELECT COD_CLI" + onde).toInt(), 1);
    EXPECT_EQ(mundo.valor("SELECT COD_VEND" + onde).toInt(), 2);
    EXPECT_EQ(mundo.valor("SELECT COD_USU" + onde).toInt(), 2);
    EXPECT_GT(AbreVenda(), cod);
}

TEST_F(Ecf, SemEmissorVendaAbreComORelogio) {
    // With emitter 99 both date functions return empty values, yet the sale must still be stamped
    // with the test world's moment. Code that opens sales therefore cannot rely on those functions
    // alone for its date.
    TipoEmissor = 99;
    EXPECT_EQ(DataHoraECF(TipoEmissor), QString());
    EXPECT_EQ(DataMovimentoECF(), QDate());
    const int cod = AbreVenda();
    const QString onde = QStringLiteral(" FROM VENDAS WHERE COD_VEN = %1").arg(cod);
    EXPECT_EQ(mundo.valor("SELECT DATA_VEN" + onde).toDate(), QDate(2025, 3, 14));
    EXPECT_EQ(mundo.valor("SELECT DATA_HORA_VEN" + onde).toDateTime(), teste::MomentoVenda());
}

TEST_F(Ecf, DescontoPercentualCortaEmCentavos) {
    // A percentage is worked out in cents and then cut, not rounded: 2 x 0.145 at 50% is 14.5
    // cents and gives 0.14. An exact result must survive the cut: 29.00 at 1% is 29 cents and
    // stays 0.29, not 0.28.
    struct Caso {
        const char *q, *v, *d, *tipo, *esperado;
    } casos[] = {
        {"3", "3.33", "10", "%", "0.99"},     // Trunc(99.9 + 0.0009) / 100
        {"1", "10", "1.005", "$", "1.005"},   // an amount passes unchanged
        {"1", "10", "1.005", " $ ", "1.005"}, // the kind is trimmed
        {"2", "0.145", "50", "%", "0.14"},    // 14.5 cut
        {"1", "29", "1", "P", "0.29"},        // any other kind is a percentage
    };
    for (const Caso& c : casos)
        EXPECT_EQ(DescontoDoItem(M(c.q), M(c.v), M(c.d), QString::fromLatin1(c.tipo)),
                  M(c.esperado))
            << c.q << " x " << c.v << " " << c.d << c.tipo;
}

TEST_F(Ecf, ItemComDescontoPercentualGravaODescontoEmReais) {
    const int cod = AbreVenda();
    // The item stores the discount as money, so 10% on 3 x 3.33 goes in as 0.99 and not as 10.
    // Quantity and unit price are stored as given, without the discount taken off.
    ASSERT_TRUE(VendeItem(cod, 1, 1, 2, 0, 0, M("3"), M("3.33"), M("10"), "%", false));
    EXPECT_EQ(
        dinheiro(QStringLiteral("SELECT DESCONTO FROM ITENS_VENDA WHERE COD_VEN = %1").arg(cod)),
        M("0.99"));
    EXPECT_EQ(dinheiro(QStringLiteral("SELECT QUANT FROM ITENS_VENDA WHERE COD_VEN = %1").arg(cod)),
              M("3"));
    EXPECT_EQ(dinheiro(QStringLiteral("SELECT VALOR FROM ITENS_VENDA WHERE COD_VEN = %1").arg(cod)),
              M("3.33"));
}

TEST_F(Ecf, FotografiaDoProdutoNoItem) {
    // The product is changed before the sale because the item copies its data when it is sold. The
    // NCM is given with punctuation on purpose: the item keeps only the digits, so it is checked
    // apart from the columns that are copied as they are.
    mundo.sql("UPDATE PRODUTO SET COD_NCM = '1006.30-21', REF = 'R-01' WHERE COD_PRO = 1;");
    const int cod = AbreVenda();
    ASSERT_TRUE(VendeItem(cod, 1, 1, 2, 0, 0, M("1"), M("24.90"), M("0"), "$", false));
    const std::pair<const char*, const char*> colunas[] = {
        {"I.NOME_PRO_V", "P.NOME_PRO"},
        {"I.REF_V", "P.REF"},
        {"I.VALOR_CUSTO", "P.PRECO_CUSTO"},
        {"I.CST_CF_EST_V", "P.CST_CF_EST"},
        {"I.CST_CF_FORA_V", "P.CST_CF_FORA"},
        {"I.CSOSN_V", "P.CSOSN"},
        {"I.ICMS_CF_EST_V", "P.ICMS_CF_EST"},
        {"I.ICMS_CF_FORA_V", "P.ICMS_CF_FORA"},
        {"I.CFOP_VENDAS_CF_EST_V", "P.CFOP_VENDAS_CF_EST"},
        {"I.CFOP_VENDAS_CF_FORA_V", "P.CFOP_VENDAS_CF_FORA"},
        {"I.CST_PIS", "P.CST_PIS"},
        {"I.CST_COFINS", "P.CST_COFINS"},
    };
    const QString junta =
        QStringLiteral(" FROM ITENS_VENDA I JOIN PRODUTO P ON P.COD_PRO = I.COD_PRO "
                       "WHERE I.COD_VEN = %1")
            .arg(cod);
    for (const auto& [item, produto] : colunas) {
        const QVariant v = mundo.valor(QStringLiteral("SELECT %1").arg(item) + junta);
        // The NULL check comes first because two NULLs would both turn into empty strings and
        // compare as equal, hiding a column that was never copied.
        EXPECT_FALSE(v.isNull()) << item;
        EXPECT_EQ(
            v.toString().trimmed(),
            mundo.valor(QStringLiteral("SELECT %1").arg(produto) + junta).toString().trimmed())
            << item;
    }
    EXPECT_EQ(texto("SELECT I.COD_NCM_V" + junta), QStringLiteral("10063021"));
    EXPECT_EQ(texto("SELECT I.REF_V" + junta), QStringLiteral("R-01"));
}

TEST_F(Ecf, ColunasDaReformaSoComAReformaLigada) {
    mundo.sql("UPDATE PRODUTO SET CST_IBSCBS = '000', CCLASSTRIB = '000001', CST_IS = '01', "
              "PIBSUF = 0.1, PIBSMUN = 0.05, PIBS_REDUCAO = 12.34567, PCBS = 0.9, PERC_IS = 2.5, "
              "PDIF = 1.25 WHERE COD_PRO = 1;");
    // The same product data is sold with the flag on and off. When it is on, the values reach the
    // item, with 12.34567 read back as 12.3457 at four decimals. When it is off, texts read blank
    // and numbers zero although the product still has its values.
    struct Caso {
        bool reforma;
        const char *cst, *classe, *cstIs, *pibsuf, *pibsmun, *reducao, *pcbs, *pis, *pdif;
    } casos[] = {
        {true, "000", "000001", "01", "0.1", "0.05", "12.3457", "0.9", "2.5", "1.25"},
        {false, "", "", "", "0", "0", "0", "0", "0", "0"},
    };
    for (const Caso& c : casos) {
        // The flag must be set before VendeItem, which is not told about it by parameter. A new
        // sale for each case keeps the query by COD_VEN down to one item.
        ReformaTributaria = c.reforma;
        const int cod = AbreVenda();
        ASSERT_TRUE(VendeItem(cod, 1, 1, 2, 0, 0, M("1"), M("24.90"), M("0"), "$", false));
        const QString onde = QStringLiteral(" FROM ITENS_VENDA WHERE COD_VEN = %1").arg(cod);
        EXPECT_EQ(texto("SELECT CST_IBSCBS" + onde), QString::fromLatin1(c.cst));
        EXPECT_EQ(texto("SELECT CCLASSTRIB" + onde), QString::fromLatin1(c.classe));
        EXPECT_EQ(texto("SELECT CST_IS" + onde), QString::fromLatin1(c.cstIs));
        const std::pair<const char*, const char*> numeros[] = {
            {"PIBSUF", c.pibsuf}, {"PIBSMUN", c.pibsmun}, {"PIBS_REDUCAO", c.reducao},
            {"PCBS", c.pcbs},     {"PERC_IS", c.pis},     {"PDIF", c.pdif}};
        for (const auto& [coluna, esperado] : numeros)
            EXPECT_EQ(dinheiro(QStringLiteral("SELECT %1").arg(coluna) + onde), M(esperado))
                << coluna << " reforma " << c.reforma;
    }
}

TEST_F(Ecf, ProdutoVendidoDuasVezesFicaComSerieELojaDaUltima) {
    MultiLoja = true;
    const int cod = AbreVenda();
    // Serial number and shop reach VendeItem through globals, so they are set again before each
    // sale of an item.
    NumeroSerieItem = QStringLiteral("  NS-A  ");
    LojaItem = QStringLiteral("2");
    ASSERT_TRUE(VendeItem(cod, 1, 1, 2, 0, 0, M("1"), M("24.90"), M("0"), "$", false));
    NumeroSerieItem = QStringLiteral(" NS-B");
    LojaItem = QStringLiteral("3");
    ASSERT_TRUE(VendeItem(cod, 1, 2, 2, 0, 0, M("1"), M("24.90"), M("0"), "$", false));
    // Both rows are expected to hold the second sale's values. Item 1 went in with NS-A and shop
    // 2, but selling the same product again in this sale leaves it with NS-B and shop 3, like item
    // 2.
    for (int ordem : {1, 2}) {
        const QString onde = QStringLiteral(" FROM ITENS_VENDA WHERE COD_VEN = %1 AND ORDEM = %2")
                                 .arg(cod)
                                 .arg(ordem);
        EXPECT_EQ(texto("SELECT NSERIE" + onde), QStringLiteral("NS-B"));
        EXPECT_EQ(mundo.valor("SELECT MULTILOJA" + onde).toInt(), 3);
    }
}

TEST_F(Ecf, LojaQueNaoENumeroGravaZero) {
    // The shop is text and the column is a number. With multi-shop on, "7" is stored as 7, and
    // "A1", which does not convert, as 0. With it off, even a valid "7" is stored as 0.
    struct Caso {
        bool multiLoja;
        const char* loja;
        int esperado;
    } casos[] = {{true, "A1", 0}, {true, "7", 7}, {false, "7", 0}};
    for (const Caso& c : casos) {
        MultiLoja = c.multiLoja;
        LojaItem = QString::fromLatin1(c.loja);
        const int cod = AbreVenda();
        ASSERT_TRUE(VendeItem(cod, 2, 1, 2, 0, 0, M("1"), M("5"), M("0"), "$", false));
        EXPECT_EQ(
            mundo
                .valor(
                    QStringLiteral("SELECT MULTILOJA FROM ITENS_VENDA WHERE COD_VEN = %1").arg(cod))
                .toInt(),
            c.esperado)
            << c.loja;
    }
}

TEST_F(Ecf, ProdutoSemCadastroGravaItemSemFotografia) {
    const int cod = AbreVenda();
    // Code 987654 is in no product row, and the sale of the item still succeeds. The row is
    // written with its snapshot columns left NULL, so readers of NOME_PRO_V have to accept NULL.
    EXPECT_TRUE(VendeItem(cod, 987654, 1, 2, 0, 0, M("1"), M("5"), M("0"), "$", false));
    const QString onde = QStringLiteral(" FROM ITENS_VENDA WHERE COD_VEN = %1").arg(cod);
    EXPECT_EQ(mundo.valor("SELECT COUNT(*)" + onde).toInt(), 1);
    EXPECT_TRUE(mundo.valor("SELECT NOME_PRO_V" + onde).isNull());
}

// An item that cannot be written completely is refused with the message, and
// the log keeps the driver's text: a second item with the same product and
// number fails in the procedure; an item whose snapshot cannot be written
// (the issue reads the item's tax data from it) is not kept either.
TEST_F(Ecf, ItemQueNaoGravaInteiroERecusado) {
    // In the first case one row must remain, the item sold before the duplicate. In the second
    // none may remain: the ten-digit NCM does not fit the item's column, so the item has to go
    // along with its failed snapshot. That case comes last because its change to product 1 stays
    // in the database.
    struct Caso {
        const char* nome;
        const char* preparo;
        bool itemAntes;
        int linhas;
        const char* textoDoDriver;
    } casos[] = {
        {"mesmo produto e ordem", "", true, 1, "PK_ITENS_VENDA"},
        {"fotografia falha", "UPDATE PRODUTO SET COD_NCM = '1006302199' WHERE COD_PRO = 1;", false,
         0, "truncation"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        if (*c.preparo)
            mundo.sql(QString::fromLatin1(c.preparo));
        const int cod = AbreVenda();
        if (c.itemAntes) {
            ASSERT_TRUE(VendeItem(cod, 1, 1, 2, 0, 0, M("1"), M("24.90"), M("0"), "$", false));
        }
        {
            RoteiroModal roteiro;
            // Only the start of the message is compared, because the text after the two carriage
            // returns varies with the error.
            EsperaMensagem(roteiro, QStringLiteral("Erro ao gravar dados do produto na venda!\r\r"),
                           true);
            EXPECT_FALSE(VendeItem(cod, 1, 1, 2, 0, 0, M("2"), M("24.90"), M("0"), "$", false));
        }
        EXPECT_EQ(
            mundo
                .valor(
                    QStringLiteral("SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN = %1").arg(cod))
                .toInt(),
            c.linhas);
        const QString log = Log();
        // Searches from the end of the log, since the earlier case has already written an entry
        // with the same heading. The driver's text is then looked for only from that position on.
        const int pos =
            log.lastIndexOf(QStringLiteral("Erro ao gravar dados do produto na venda: "));
        ASSERT_GE(pos, 0) << log.toStdString();
        EXPECT_TRUE(
            log.mid(pos).contains(QString::fromLatin1(c.textoDoDriver), Qt::CaseInsensitive))
            << log.toStdString();
    }
}

TEST_F(Ecf, LivroDePagamentosSomaPorIndiceEContaSoOsDoFechamento) {
    // Payments are kept by index: two entries under "01" become one row of 10.00 + 5.00 = 15.00,
    // so Count stays at 1.
    RegistraPagamento(1, 0, 0, M("10.00"), "01", "DINHEIRO", "N", 1);
    RegistraPagamento(1, 0, 0, M("5.00"), "01", "DINHEIRO", "N", 1);
    ASSERT_EQ(PagamentosEfetuados.Count(), 1);
    EXPECT_EQ(PagamentosEfetuados.Linhas()[0].VALOR, M("15.00"));
    EXPECT_EQ(TotalPagoVenda, M("15.00"));
    // This payment adds a row to the list but leaves the sale's total at 15.00. The number of rows
    // and the total therefore cannot be derived from each other.
    RegistraPagamento(1, 0, 0, M("7.00"), "03", "CARTAO", "S", 3);
    EXPECT_EQ(PagamentosEfetuados.Count(), 2);
    EXPECT_EQ(TotalPagoVenda, M("15.00"));
    EXPECT_EQ(TotalPagoECF(), M("15.00"));
    // The index is matched exactly.
    RegistraPagamento(1, 0, 0, M("1.00"), "1", "DINHEIRO", "N", 1);
    EXPECT_EQ(PagamentosEfetuados.Count(), 3);
    EXPECT_EQ(TotalPagoVenda, M("16.00"));
}

TEST_F(Ecf, PagamentoCupomGravaMeioCortadoEmQuinze) {
    EXPECT_EQ(PagamentoCupom(1, 0, 0, M("12.34"), "05", "VALE ALIMENTACAO CARTAO"), 0);
    EXPECT_EQ(PagamentoCupom(1, 0, 0, M("1.00"), "07", ""), 0);
    // Despite its name, this selects the row with the lowest CODIGO, the one that holds the 12.34
    // payment. The name is cut to 15 characters, so "VALE ALIMENTACAO CARTAO" ends as "VALE
    // ALIMENTACA".
    const QString ultimo = QStringLiteral(
        " FROM MEIOS_PAGAMENTOS_ECF WHERE CODIGO = (SELECT MIN(CODIGO) FROM MEIOS_PAGAMENTOS_ECF)");
    EXPECT_EQ(texto("SELECT MEIO_PAGAMENTO" + ultimo), QStringLiteral("VALE ALIMENTACA"));
    EXPECT_EQ(texto("SELECT TIPO_DOCUMENTO" + ultimo), QStringLiteral("CUPOM FISCAL"));
    EXPECT_EQ(dinheiro("SELECT VALOR_PAGO" + ultimo), M("12.34"));
    EXPECT_EQ(mundo.valor("SELECT DATA" + ultimo).toDate(), QDate(2025, 3, 14));
    EXPECT_EQ(mundo.valor("SELECT COD_CAI" + ultimo).toInt(), 1);
    // A payment without a name is accepted too, and is stored with an empty string instead of
    // NULL. A NULL would not match the comparison with ''.
    EXPECT_EQ(
        mundo.valor("SELECT COUNT(*) FROM MEIOS_PAGAMENTOS_ECF WHERE MEIO_PAGAMENTO = ''").toInt(),
        1);
}

TEST_F(Ecf, ClienteDaVendaSemPrefixoNoClienteEComPrefixoNoTotal) {
    const int cod = AbreVenda();
    // AtualizaClienteVenda is not given this sale's code, so the global has to name the sale to
    // update. AtualizaTotalVenda receives the code directly.
    CodVendaAtual = cod;
    const QString onde = QStringLiteral(" FROM VENDAS WHERE COD_VEN = %1").arg(cod);
    // This call drops the "Cliente : " prefix before storing the name, and cuts the document to 18
    // characters: the 19 of "123.456.789-09/0001" lose the last digit.
    AtualizaClienteVenda(0, QStringLiteral("Cliente : JOSÉ DA SILVA"),
                         QStringLiteral("123.456.789-09/0001"), {}, {});
    EXPECT_EQ(texto("SELECT R04_NOME_CLIENTE" + onde), QStringLiteral("JOSÉ DA SILVA"));
    EXPECT_EQ(texto("SELECT R04_CNPJ_CLIENTE" + onde), QStringLiteral("123.456.789-09/000"));
    // The total update overwrites the same two columns but keeps the prefix, so the stored name
    // depends on which call ran last. The 20-digit document is again cut to 18.
    AtualizaTotalVenda(cod, QStringLiteral("Cliente : JOSÉ DA SILVA"),
                       QStringLiteral("12345678901234567890"), M("1.50"), M("48.30"));
    EXPECT_EQ(texto("SELECT R04_NOME_CLIENTE" + onde), QStringLiteral("Cliente : JOSÉ DA SILVA"));
    EXPECT_EQ(texto("SELECT R04_CNPJ_CLIENTE" + onde), QStringLiteral("123456789012345678"));
    EXPECT_EQ(dinheiro("SELECT DESCONTO_VEN" + onde), M("1.50"));
    EXPECT_EQ(dinheiro("SELECT TOTAL_VEN" + onde), M("48.30"));
}

TEST_F(Ecf, OutrosDocumentosESubtotal) {
    GravaOutrosDocumentos(QStringLiteral(" RG "));
    const QString onde = QStringLiteral(" FROM OUTROS_DOCUMENTOS_ECF");
    EXPECT_EQ(texto("SELECT DESCRICAO" + onde), QStringLiteral("RG"));
    EXPECT_EQ(mundo.valor("SELECT DATA_FINAL" + onde).toDate(), QDate(2025, 3, 14));
    EXPECT_EQ(mundo.valor("SELECT HORA_FINAL" + onde).toTime(), QTime(10, 20, 30));
    // The four counters are added so that one query covers them; this kind of document is recorded
    // without numbering.
    EXPECT_EQ(mundo.valor("SELECT COO + GNF + GRG + CDC" + onde).toInt(), 0);
    // SubtotalizaCupom takes the closing discount from this global and leaves it in AjusteSubtotal
    // with the sign reversed: 2.50 becomes -2.50. Its return value of 0 means success and is not
    // the subtotal.
    DescontoFechamento = M("2.50");
    EXPECT_EQ(SubtotalizaCupom(), 0);
    EXPECT_EQ(AjusteSubtotal, M("-2.50"));
}

TEST_F(Ecf, ComandosLegadosNaoFazemNada) {
    LeituraX();
    ReducaoZ();
    ComandoSemEfeito();
    // These commands remain callable and report 0, the success code, without needing a device. The
    // results are added so that one comparison covers them all.
    EXPECT_EQ(CancelaCupom() + FormataItemECF() + CancelaItemECF() + AbreRelatorioGerencial() +
                  LinhaRelatorioGerencial() + FechaRelatorio() + EstornaPagamentosECF(),
              0);
    EXPECT_FALSE(IdentificaConsumidor());
    EXPECT_TRUE((LeCOO() + LeCCF() + LeGNF() + LeGRG() + LeCDC()).isEmpty());
}

} // namespace

namespace {

TEST_F(Ecf, VendaQueNaoGravaDaZeroEAMensagem) {
    // Closing the connection makes the write fail. The caller gets 0, which cannot be mistaken for
    // a sale because valid codes start at 1, and the user sees the message, scripted before the
    // call because it is modal.
    DM->IBDatabase.Disconnect();
    RoteiroModal roteiro;
    EsperaMensagem(roteiro, QStringLiteral("Erro ao gravar a Venda!\r\r"), true);
    EXPECT_EQ(AbreCupom(0, 0, 0, 1, 2, 1, 0), 0);
}

// When the three values cannot be stored, the percentage and the amount are
// stored as zeros and the item is still renumbered.
TEST_F(Ecf, RateioQueFalhaGravaZeros) {
    // The constraint rejects the net value of -1 passed below, so the first write fails. The
    // fallback still passes it, because it stores zeros for the percentage and the amount.
    mundo.sql(
        "ALTER TABLE ITENS_VENDA ADD CONSTRAINT CK_TESTE_LIQUIDO CHECK (VALOR_LIQUIDO >= 0);");
    const int cod = AbreVenda();
    ASSERT_TRUE(VendeItem(cod, 1, 4, 2, 0, 0, M("1"), M("10"), M("0"), "$", false));
    // The item was sold as number 4 and must end as number 1 even though its values were refused.
    // The call returns 0 here as well, so its result does not reveal that zeros were stored.
    EXPECT_EQ(RateiaDesconto(cod, 4, 1, 1, M("5"), M("0.50"), M("-1")), 0);
    const QString onde = QStringLiteral(" FROM ITENS_VENDA WHERE COD_VEN = %1").arg(cod);
    EXPECT_EQ(mundo.valor("SELECT ORDEM" + onde).toInt(), 1);
    EXPECT_EQ(dinheiro("SELECT RATEIO_PERCDESC" + onde), M("0"));
    EXPECT_EQ(dinheiro("SELECT RATEIO_VALORDESC" + onde), M("0"));
}

// The sale tests start from the demo shop at the program's build, with its
// back office beside it.
TEST_F(Ecf, TerminalDeDemonstracaoNaVersaoDoPrograma) {
    EXPECT_EQ(mundo.valor("SELECT BUILD FROM SYSTEM").toInt(), 1271);
    EXPECT_GT(mundo.valor("SELECT COUNT(*) FROM PRODUTO").toInt(), 30);
    // Compares folders and not file names: the back-office database must lie in the same directory
    // as the auxiliary one.
    EXPECT_EQ(QFileInfo(mundo.banco().retaguarda().caminho()).absolutePath(),
              QFileInfo(mundo.banco().auxiliar().caminho()).absolutePath());
    QSqlDatabase retaguarda = mundo.banco().retaguarda().conexao();
    QSqlQuery q(retaguarda);
    // A QSqlQuery starts before its first row, so next() must succeed before value(0) can be read.
    // ASSERT stops the test if either step fails.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM EMPRESA")) && q.next());
    EXPECT_GE(q.value(0).toInt(), 1);
}

} // namespace
