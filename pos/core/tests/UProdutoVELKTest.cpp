// The back-office product mapping: one table of edge cases per operation.
#include "UProdutoVELK.h"

#include <QDate>
#include <QSqlField>
#include <gtest/gtest.h>

namespace {

using Campos = std::vector<std::pair<const char*, QVariant>>;

// A back-office row: a plain product, with the given columns changed.
QSqlRecord Produto(const Campos& mudancas = {}) {
    // The base row maps without a stop in all three operations, so a case names just the columns
    // it is about. Some texts carry blanks at both ends on purpose: " 7891000000991 " has to come
    // out as "7891000000991".
    Campos campos = {
        {"CODIGO", 10},
        {"REFERENCIA", QStringLiteral(" REF10 ")},
        {"DESCRICAO", QStringLiteral(" CAFE TORRADO 500G ")},
        {"CODIGOBARRA", QStringLiteral(" 7891000000991 ")},
        {"REF", QStringLiteral("PC")},
        {"PVENDA", QStringLiteral("12.3456")},
        {"PRECOPROMOCAO", QStringLiteral("0")},
        {"DATAPROMO_INI", QVariant()},
        {"DATAPROMOCAO", QDate(2026, 12, 31)},
        {"PCUSTO", QStringLiteral("8.5")},
        {"DESATIVA", QStringLiteral("NAO")},
        {"ENVIARBALANCA", QStringLiteral("False")},
        {"SITTRIBUTARIA", QStringLiteral("ICMS")},
        {"ALIQ", QStringLiteral("18")},
        {"CFOP_DENTROUF", QStringLiteral("5102")},
        {"CFOP_FORAUF", QStringLiteral("6102")},
        {"CSOSN", QStringLiteral("102")},
        {"CST", QStringLiteral("000")},
        {"NBM", QStringLiteral("0901.21.00")},
        {"CEST", QStringLiteral("1700100")},
        {"CST_PISCONF_SAI", QStringLiteral("01")},
        {"ANP_DESCRICAO", QString()},
        {"CST_IBSCBS", QStringLiteral("000")},
        {"CCLASSTRIB", QStringLiteral("000001")},
        {"PIBSUF", 0.1},
        {"PCBS", 0.9},
        {"DATAATUALIZACAO", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))},
    };
    // A change whose name is already in the row replaces the value in place; a new name is added
    // at the end. Names are compared exactly, so a misspelt column would leave the base value
    // untouched and add a second column beside it.
    for (const auto& [nome, valor] : mudancas) {
        bool achou = false;
        for (auto& c : campos)
            if (qstrcmp(c.first, nome) == 0) {
                c.second = valor;
                achou = true;
            }
        if (!achou)
            campos.emplace_back(nome, valor);
    }
    QSqlRecord r;
    for (const auto& [nome, valor] : campos) {
        // The field takes its type from the value itself. An empty QVariant, as in DATAPROMO_INI,
        // has no type and gives a null field, which is how the row says that a promotion has no
        // start date.
        QSqlField f(QString::fromLatin1(nome), valor.metaType());
        f.setValue(valor);
        r.append(f);
    }
    return r;
}

// One-letter names for the three operations keep the tables below narrow; the same letters appear
// in the failure message.
constexpr auto I = TOperacaoProduto::Importacao;
constexpr auto R = TOperacaoProduto::Atualizacao;
constexpr auto J = TOperacaoProduto::Estoque;

// One row of the table: the columns to change in the base product, the mapped column to look at,
// and what each operation must give for it. The order of the three results is the order of the
// operations in the loop that runs the cases.
struct Caso {
    const char* nome;
    Campos mudancas;
    const char* coluna;
    // Expected value per operation I, R, J; "<parar>" for a stop, "<fora>" for
    // a column the operation does not write.
    const char* esperado[3];
};

// Turns one mapped column into text, so that a stop, a column left out, a null and an empty text
// can all stand in the same table. CST_IS, for example, expects an empty text on import, while
// DATA_PRO_INI expects "<nulo>".
QString Valor(const TProdutoMapeado& m, const char* coluna) {
    // A stop is looked at before the columns, so a stopped mapping reads "<parar>" whatever
    // columns it had filled by then.
    if (m.Parar)
        return QStringLiteral("<parar>");
    // Absence has to be asked of the column list first: a column the operation leaves out must not
    // be mistaken for one it writes as null.
    if (!m.Colunas.contains(QString::fromLatin1(coluna)))
        return QStringLiteral("<fora>");
    const QVariant v = m[QString::fromLatin1(coluna)];
    return v.isNull() ? QStringLiteral("<nulo>") : v.toString();
}

} // namespace

// Runs each case through the three operations with the tax reform switched off. With the reform
// off, import and refresh still write its columns, as an empty CCLASSTRIB and a PCBS of "0.0000",
// while the stock operation leaves both out.
TEST(MapeiaProdutoVELK, CasosDeBordaPorOperacao) {
    // The rate is matched by its text as well as its number: "17" gives group 16 but "17.00" gives
    // group 19. The same input may also part the operations: a blank NBM stops import and refresh,
    // while the stock operation writes an empty COD_NCM, and a substituted product with CFOP 5102
    // stops the refresh alone.
    const Caso casos[] = {
        {"aliq 17", {{"ALIQ", QStringLiteral("17")}}, "ICMS_CF_EST", {"16", "16", "16"}},
        {"aliq 16.87", {{"ALIQ", QStringLiteral("16.87")}}, "ICMS_CF_EST", {"31", "31", "31"}},
        {"aliq 4", {{"ALIQ", QStringLiteral("4")}}, "ICMS_CF_EST", {"26", "26", "26"}},
        {"aliq 17.00", {{"ALIQ", QStringLiteral("17.00")}}, "ICMS_CF_EST", {"19", "19", "19"}},
        {"aliq 37", {{"ALIQ", QStringLiteral("37")}}, "ICMS_CF_EST", {"35", "35", "35"}},
        {"st csosn vazio",
         {{"SITTRIBUTARIA", QStringLiteral("SUBTRIBUTARIA")},
          {"CSOSN", QString()},
          {"CFOP_DENTROUF", QString()}},
         "CSOSN",
         {"500", "500", "500"}},
        {"st csosn 101",
         {{"SITTRIBUTARIA", QStringLiteral("SUBTRIBUTARIA")},
          {"CSOSN", QStringLiteral("101")},
          {"CFOP_DENTROUF", QStringLiteral("5405")}},
         "CSOSN",
         {"101", "101", "500"}},
        {"st cst",
         {{"SITTRIBUTARIA", QStringLiteral("SUBTRIBUTARIA")},
          {"CST", QStringLiteral("060")},
          {"CFOP_DENTROUF", QString()}},
         "CST_CF_EST",
         {"500", "500", "060"}},
        {"st cfop padrao",
         {{"SITTRIBUTARIA", QStringLiteral("SUBTRIBUTARIA")}, {"CFOP_DENTROUF", QString()}},
         "CFOP_VENDAS_CF_EST",
         {"5405", "5405", "5405"}},
        {"st cfop fora padrao",
         {{"SITTRIBUTARIA", QStringLiteral("SUBTRIBUTARIA")},
          {"CFOP_DENTROUF", QString()},
          {"CFOP_FORAUF", QString()}},
         "CFOP_VENDAS_CF_FORA",
         {"6403", "6403", "6403"}},
        {"st cfop 5102 na atualizacao",
         {{"SITTRIBUTARIA", QStringLiteral("SUBTRIBUTARIA")},
          {"CFOP_DENTROUF", QStringLiteral("5102")}},
         "CFOP_VENDAS_CF_EST",
         {"5102", "<parar>", "5102"}},
        {"outra situacao cst 040",
         {{"SITTRIBUTARIA", QStringLiteral("ISENTO")}, {"CST", QStringLiteral("040")}},
         "CST_CF_EST",
         {"000", "040", "040"}},
        {"outra situacao cst vazio",
         {{"SITTRIBUTARIA", QStringLiteral("ISENTO")}, {"CST", QString()}},
         "CST_CF_EST",
         {"<parar>", "<parar>", ""}},
        {"icms cst vazio", {{"CST", QString()}}, "CST_CF_EST", {"<parar>", "<parar>", ""}},
        {"icms cst na carga",
         {{"CST", QStringLiteral("020")}},
         "CST_CF_FORA",
         {"000", "000", "020"}},
        {"cfop dentro vazio",
         {{"CFOP_DENTROUF", QString()}},
         "CFOP_VENDAS_CF_EST",
         {"5102", "5102", "5102"}},
        {"ncm com pontos", {}, "COD_NCM", {"09012100", "09012100", "09012100"}},
        {"ncm em branco", {{"NBM", QStringLiteral("   ")}}, "COD_NCM", {"<parar>", "<parar>", ""}},
        {"cest de 7", {}, "CEST", {"1700100", "1700100", "1700100"}},
        {"cest zeros", {{"CEST", QStringLiteral("0000000")}}, "CEST", {"", "", "0000000"}},
        {"cest com pontos", {{"CEST", QStringLiteral("17.001.00")}}, "CEST", {"", "", ""}},
        {"descricao longa",
         {{"DESCRICAO", QString(100, u'X')}},
         "DESC_CUPOM",
         {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
          "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
          "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"}},
        {"ref vazia", {{"REF", QStringLiteral("  ")}}, "REF", {"UN", "UN", "UN"}},
        {"desativado", {{"DESATIVA", QStringLiteral("SIM")}}, "ATIVO_PRO", {"N", "N", "N"}},
        {"desativado minusculo",
         {{"DESATIVA", QStringLiteral("sim")}},
         "ATIVO_PRO",
         {"S", "S", "S"}},
        {"balanca",
         {{"ENVIARBALANCA", QStringLiteral("True")}},
         "PRODUTO_PESADO_PRO",
         {"N", "S", "S"}},
        {"promocao sem inicio", {}, "DATA_PRO_INI", {"<nulo>", "<nulo>", "<nulo>"}},
        {"codigo de barras",
         {},
         "CODIGO_BARRA_PRO",
         {"7891000000991", "7891000000991", "7891000000991"}},
        {"reforma desligada", {}, "CCLASSTRIB", {"", "", "<fora>"}},
        {"reforma desligada taxa", {}, "PCBS", {"0.0000", "0.0000", "<fora>"}},
        {"cst_is", {}, "CST_IS", {"", "", "<fora>"}},
        {"controla estoque", {}, "CONTROLA_ESTOQUE_PRO", {"S", "<fora>", "<fora>"}},
        {"laboratorio", {}, "COD_LAB", {"1", "<fora>", "1"}},
        {"preco", {}, "VALOR_PRO", {"12.3456", "12.3456", "12.3456"}},
        {"pis cofins", {}, "CST_COFINS", {"01", "01", "01"}},
    };
    for (const Caso& c : casos) {
        const TOperacaoProduto ops[] = {I, R, J};
        for (int i = 0; i < 3; ++i) {
            // The row is built anew for each operation, so no call can see what another did to it.
            const TProdutoMapeado m = MapeiaProdutoVELK(Produto(c.mudancas), ops[i], false);
            EXPECT_EQ(Valor(m, c.coluna).toStdString(), c.esperado[i]) << c.nome << " operação "
                                                                       << "IRJ"[i];
        }
    }
}

// With the reform on, the back-office values pass through: PCBS 0.9 arrives as "0.9000", with four
// decimals. The stock operation leaves the column out whether the switch is on or off.
TEST(MapeiaProdutoVELK, ReformaLigadaCopiaAsTaxasSoNaImportacaoENaAtualizacao) {
    for (auto op : {I, R}) {
        const TProdutoMapeado m = MapeiaProdutoVELK(Produto(), op, true);
        EXPECT_EQ(m[QStringLiteral("CCLASSTRIB")].toString(), QStringLiteral("000001"));
        EXPECT_EQ(m[QStringLiteral("PCBS")].toString(), QStringLiteral("0.9000"));
    }
    EXPECT_FALSE(MapeiaProdutoVELK(Produto(), J, true).Colunas.contains(QStringLiteral("PCBS")));
}

// A stop carries a second answer, whether the fiscal data already held for the product must be
// cleared. The import stopped by an empty CST says no; the refreshes stopped by an empty NBM or by
// CFOP 5102 under tax substitution say yes.
TEST(MapeiaProdutoVELK, ParadasDizemSeLimpamOsDadosFiscais) {
    struct {
        Campos mudancas;
        TOperacaoProduto op;
        bool limpa;
    } casos[] = {
        {{{"CST", QString()}}, I, false},
        {{{"NBM", QString()}}, R, true},
        {{{"SITTRIBUTARIA", QStringLiteral("SUBTRIBUTARIA")},
          {"CFOP_DENTROUF", QStringLiteral("5102")}},
         R,
         true},
    };
    for (const auto& c : casos) {
        const TProdutoMapeado m = MapeiaProdutoVELK(Produto(c.mudancas), c.op, false);
        EXPECT_TRUE(m.Parar);
        // The flag is checked together with Parar because it qualifies a stop; an unstopped
        // mapping is not covered here.
        EXPECT_EQ(m.LimpaDadosFiscais, c.limpa);
    }
    // A deactivated product that stops still reports itself inactive.
    EXPECT_FALSE(MapeiaProdutoVELK(
                     Produto({{"DESATIVA", QStringLiteral("SIM")}, {"NBM", QString()}}), I, false)
                     .Ativo);
}

// "5.102" is text that is no whole number. The mapping itself does not stop on it; the error comes
// later, as an exception from Valida(), so a caller has to call Valida() before it writes the
// product.
TEST(MapeiaProdutoVELK, CfopQueNaoENumeroFalhaAoGravar) {
    for (auto op : {I, R, J}) {
        const TProdutoMapeado m =
            MapeiaProdutoVELK(Produto({{"CFOP_DENTROUF", QStringLiteral("5.102")}}), op, false);
        EXPECT_FALSE(m.Parar);
        EXPECT_THROW(m.Valida(), std::runtime_error);
        // The prices stay usable for the refresh's last steps.
        EXPECT_EQ(m[QStringLiteral("VALOR_PRO")].toString(), QStringLiteral("12.3456"));
    }
}

TEST(EhCodigoProduto, SeteCaracteresSaoCodigoOitoSaoBarras) {
    // The blanks at the ends do not count: this text has nine characters but seven after trimming,
    // so it is a product code.
    EXPECT_TRUE(EhCodigoProduto(QStringLiteral(" 1234567 ")));
    EXPECT_FALSE(EhCodigoProduto(QStringLiteral("12345678")));
}
