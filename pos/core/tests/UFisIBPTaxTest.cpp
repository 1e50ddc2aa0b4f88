// Reading the published tax-estimate tables and loading one into NCM.
#include "UFisIBPTax.h"

#include "MundoAtualizacao.h"
#include "UCaminhos.h"
#include "UCp1252.h"
#include "VelkTeste.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Names the 13 columns that a full line must have. It is the first element of the lists passed to
// Le and never becomes a record.
const QString Cabecalho =
    QStringLiteral("codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;"
                   "vigenciainicio;vigenciafim;chave;versao;fonte");

// What one reading produced. Both lists grow together, so erros[i] is the reason for
// linhasRejeitadas[i].
struct Leitura {
    bool resultado = false;
    QStringList erros;
    QStringList linhasRejeitadas;
};

Leitura Le(TFisIBPTax& ibpt, const QStringList& linhas) {
    Leitura l;
    // Set before the table is opened, because rejected lines are reported during the reading and
    // not afterwards.
    ibpt.OnErroImportacao = [&l](const QString& linha, const QString& erro) {
        l.linhasRejeitadas << linha;
        l.erros << erro;
    };
    l.resultado = ibpt.AbrirTabela(&linhas);
    return l;
}

} // namespace

TEST(FisIBPTax, TresRegistrosComVigenciaChaveVersaoEFonte) {
    TFisIBPTax ibpt;
    // The three lines vary one thing each: a comma inside a quoted text, rates with a decimal
    // comma plus doubled quotes, and a four-digit code of type 2.
    const Leitura l =
        Le(ibpt, {Cabecalho,
                  "01012100;;0;\"Cavalos reprodutores,de raca pura\";4.20;6.20;18.00;0.00;"
                  "01/11/2019;31/01/2020;0C3829;19.2.B;IBPT/fonte",
                  "22030000;01;0;\"Cerveja \"\"malte\"\"\";8,50;10,5;25;0;01/11/2019;31/01/2020;"
                  "0C3829;19.2.B;IBPT/fonte",
                  "0101;;2;Analise;13.45;15.45;0.00;4.17;01/11/2019;31/01/2020;0C3829;19.2.B;"
                  "IBPT/fonte"});
    EXPECT_TRUE(l.resultado);
    EXPECT_TRUE(l.erros.isEmpty()) << l.erros.join(u'|').toStdString();
    ASSERT_EQ(ibpt.Itens().Count(), 3);
    // Validity, key, version and source are repeated on each line of the table but exposed once,
    // for the table as a whole. All lines here agree on them, so the test does not pin which line
    // wins.
    EXPECT_EQ(ibpt.VigenciaInicio(), QDate(2019, 11, 1));
    EXPECT_EQ(ibpt.VigenciaFim(), QDate(2020, 1, 31));
    EXPECT_EQ(ibpt.ChaveArquivo(), QStringLiteral("0C3829"));
    EXPECT_EQ(ibpt.VersaoArquivo(), QStringLiteral("19.2.B"));
    EXPECT_EQ(ibpt.Fonte(), QStringLiteral("IBPT/fonte"));

    const TFisIBPTaxRegistro& a = ibpt.Itens()[0];
    EXPECT_EQ(a.NCM, QStringLiteral("01012100"));
    EXPECT_EQ(a.Excecao, QString());
    // The type column selects the enum value: 0 gives tabNCM and, in the third record, 2 gives
    // tabLST.
    EXPECT_EQ(a.Tabela, TFisIBPTaxTabela::tabNCM);
    EXPECT_EQ(a.Descricao, QStringLiteral("Cavalos reprodutores,de raca pura"));
    EXPECT_DOUBLE_EQ(a.FederalNacional, 4.2);
    EXPECT_DOUBLE_EQ(a.FederalImportado, 6.2);
    EXPECT_DOUBLE_EQ(a.Estadual, 18);
    EXPECT_DOUBLE_EQ(a.Municipal, 0);
    const TFisIBPTaxRegistro& b = ibpt.Itens()[1];
    EXPECT_EQ(b.Excecao, QStringLiteral("01"));
    // Inside a quoted field a doubled quote stands for one literal quote, and the outer pair is
    // removed.
    EXPECT_EQ(b.Descricao, QStringLiteral("Cerveja \"malte\""));
    EXPECT_DOUBLE_EQ(b.FederalNacional, 8.5);
    EXPECT_DOUBLE_EQ(b.FederalImportado, 10.5);
    EXPECT_EQ(ibpt.Itens()[2].Tabela, TFisIBPTaxTabela::tabLST);
    EXPECT_DOUBLE_EQ(ibpt.Itens()[2].Municipal, 4.17);
}

TEST(FisIBPTax, AliquotasComPontoOuVirgula) {
    // -1: the rate is refused (the line will be rejected).
    const std::pair<const char*, double> casos[] = {
        {"4.20", 4.2}, {"4,20", 4.2}, {"1.234,56", 1234.56}, {"1,234.56", 1234.56},
        {" 7 ", 7},    {"0", 0},      {"abc", -1},           {"", -1},
        {"12x", -1},   {"-1", -1},    {"nan", -1},           {"inf", -1},
        {"1e400", -1},
    };
    // When both separators occur, the later one is the decimal mark: "1.234,56" and "1,234.56"
    // both give 1234.56. Only finite values from zero up are accepted, so "nan", "inf" and
    // "1e400", which overflows a double, are refused.
    for (const auto& [campo, esperado] : casos) {
        const std::optional<double> lida = TFisIBPTax::LeAliquota(QString::fromUtf8(campo));
        // A negative number can mark refusal because no valid rate is negative. Zero must not be
        // used for it: "0" is a valid rate and has to come back with a value.
        if (esperado < 0) {
            EXPECT_FALSE(lida.has_value()) << campo;
        } else {
            // Must stop the test here, since reading an empty optional below is undefined.
            ASSERT_TRUE(lida.has_value()) << campo;
            EXPECT_DOUBLE_EQ(*lida, esperado) << campo;
        }
    }
}

// Rejected lines go to OnErroImportacao with their message; a blank line ends
// the table; no rejected line leaves a record behind.
TEST(FisIBPTax, LinhasRejeitadasELinhaEmBranco) {
    // A valid line of 13 fields in which only the code varies.
    const QString boa = QStringLiteral("%1;;0;\"X\";1;2;3;4;01/01/2024;30/06/2024;K;24.1.A;F");
    TFisIBPTax ibpt;
    const Leitura l =
        Le(ibpt,
           {Cabecalho, boa.arg(QStringLiteral("01012100")),
            "02011000;; ;\"sem tipo\";1;2;3;4;01/01/2024;30/06/2024;K;24.1.A;F",
            "02012000;;0;\"doze campos\";1;2;3;4;01/01/2024;30/06/2024;K;24.1.A",
            "02013000;;NCM;\"tipo palavra\";1;2;3;4;01/01/2024;30/06/2024;K;"
            "24.1.A;F",
            // A truncated download: two fields, then one.
            "02014000;;", "0201",
            "02015000;;0;\"aliquota\";1;abc;3;4;01/01/2024;30/06/2024;K;24.1.A;F",
            "02016000;;0;\"negativa\";1;2;-3;4;01/01/2024;30/06/2024;K;24.1.A;F",
            boa.arg(QStringLiteral("02023000")), QString(), boa.arg(QStringLiteral("03011100"))});
    const QStringList esperados{
        QStringLiteral("Linha 2: Registro inválido, registro em branco!"),
        QStringLiteral("Linha 3: Registro inválido, quantidade de colunas \"12\" diferente do "
                       "esperado \"13\"!"),
        QStringLiteral("Linha 5: 'NCM' não é um valor inteiro válido"),
        // The trailing ";" gives a third, empty field: the type is blank.
        QStringLiteral("Linha 5: Registro inválido, registro em branco!"),
        QStringLiteral("Linha 6: Registro inválido, quantidade de colunas \"1\" diferente do "
                       "esperado \"13\"!"),
        QStringLiteral("Linha 8: 'abc' não é um valor de ponto flutuante válido"),
        QStringLiteral("Linha 9: '-3' não é um valor de ponto flutuante válido"),
        QStringLiteral("Linha 10: Registro inválido, registro em branco!"),
    };
    // Joined into one text so that order, number and wording are compared together and a failure
    // shows the whole list.
    EXPECT_EQ(l.erros.join(u'\n').toStdString(), esperados.join(u'\n').toStdString());
    // The eighth is the blank line: it ends the table but is still reported as a rejected line.
    EXPECT_EQ(l.linhasRejeitadas.size(), 8);
    ASSERT_EQ(ibpt.Itens().Count(), 2);
    EXPECT_EQ(ibpt.Itens()[0].NCM, QStringLiteral("01012100"));
    EXPECT_EQ(ibpt.Itens()[1].NCM, QStringLiteral("02023000"));
}

TEST(FisIBPTax, AspasNaDescricaoComEx) {
    TFisIBPTax ibpt;
    // The quotes around Ex are neither doubled nor at the edges of the field. Read as switches,
    // they leave Ex outside the quotes and the following "; portateis" inside, so that semicolon
    // does not split the field and the line keeps its 13 columns.
    const Leitura l = Le(ibpt, {Cabecalho, "84713012;;0;\"Maquinas \"Ex\"; portateis\";1;2;3;4;"
                                           "01/01/2024;30/06/2024;K;24.1.A;F"});
    ASSERT_EQ(ibpt.Itens().Count(), 1) << l.erros.join(u'|').toStdString();
    EXPECT_EQ(ibpt.Itens()[0].Descricao, QStringLiteral("Maquinas Ex; portateis"));
}

TEST(FisIBPTax, SoCabecalhoListaVaziaEArquivoAusente) {
    TFisIBPTax ibpt;
    // A header without data is not an error: the result is false, with no record and an invalid
    // start date.
    const Leitura l = Le(ibpt, {Cabecalho});
    EXPECT_FALSE(l.resultado);
    EXPECT_EQ(ibpt.Itens().Count(), 0);
    EXPECT_FALSE(ibpt.VigenciaInicio().isValid());

    const QStringList vazia;
    try {
        ibpt.AbrirTabela(&vazia);
        // Unlike FAIL, this does not leave the test, so the remaining cases still run.
        ADD_FAILURE() << "sem erro";
    } catch (const EFisIBPTax& e) {
        EXPECT_STREQ(e.what(), "Arquivo de itens não foi baixado!");
    }
    try {
        // The cast picks the overload that takes a list. A null list and an empty one are separate
        // failures, with different exception types.
        ibpt.AbrirTabela(static_cast<const QStringList*>(nullptr));
        ADD_FAILURE() << "sem erro";
    } catch (const EFilerError& e) {
        EXPECT_STREQ(e.what(), "TStringList não pode ser vazio!");
    }
    try {
        ibpt.AbrirTabela(QStringLiteral("/nao/existe.csv"));
        ADD_FAILURE() << "sem erro";
    } catch (const EFisIBPTax& e) {
        EXPECT_STREQ(e.what(), "Arquivo informado \"/nao/existe.csv\" não encontrando!");
    }
}

// The published file (CP1252, CRLF) and the same table in UTF-8 read alike.
TEST(FisIBPTax, ArquivoPublicadoEmCp1252OuUtf8) {
    QFile f(velk::teste::PastaDados() + QStringLiteral("/impostos-aproximados-amostra.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray cp1252 = f.readAll();
    // Derived from the sample itself, so both encodings are certain to hold the same table.
    const QByteArray utf8 = velk::DeCp1252(cp1252).toUtf8();
    // If the sample were pure ASCII, both byte arrays would be equal and the loop would prove
    // nothing about encodings.
    ASSERT_NE(cp1252, utf8);
    // The third form adds the UTF-8 byte order mark, which must be skipped without disturbing the
    // reading.
    for (const QByteArray& bytes : {cp1252, utf8, QByteArray("\xEF\xBB\xBF") + utf8}) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        TFisIBPTax ibpt;
        ASSERT_TRUE(ibpt.AbrirTabela(buffer));
        EXPECT_EQ(ibpt.Itens().Count(), 330);
        EXPECT_EQ(ibpt.Itens()[1].NCM, QStringLiteral("01012100"));
        // An accented description is searched for because a wrong decoding would keep the record
        // count and the codes intact and spoil only such letters.
        bool achou = false;
        for (int i = 0; i < ibpt.Itens().Count(); ++i)
            achou |= ibpt.Itens()[i].Descricao == QStringLiteral("Programação.");
        EXPECT_TRUE(achou);
    }
}

// The same table loaded twice leaves one row per (company, NCM, ex, type);
// the code keeps its leading zero.
TEST(FisIBPTax, GravarDuasVezesNaoDuplica) {
    teste::MundoAtualizacao mundo(false);
    mundo.conecta();
    // GravarIBPT is given a bare file name, so the table has to lie in the IBPT folder under the
    // program's folder.
    QDir().mkpath(velk::PastaPrograma() + QStringLiteral("IBPT"));
    ASSERT_TRUE(
        QFile::copy(velk::teste::PastaDados() + QStringLiteral("/impostos-aproximados-amostra.csv"),
                    velk::PastaPrograma() + QStringLiteral("IBPT/Tabela.csv")));
    TRestruturaBanco cadeia(mundo.janela(), 1271);
    cadeia.ExecutandoComandos = 1;
    cadeia.GravarIBPT(QStringLiteral("Tabela.csv"), QStringLiteral("MG"));
    // Marks each row between the two loads. Afterwards no 99 may remain and the count must still
    // be 330, so the second load has to update existing rows; skipping them or inserting again
    // would fail.
    mundo.sql(QStringLiteral("UPDATE NCM SET NACIONAL = 99;"));
    cadeia.GravarIBPT(QStringLiteral("Tabela.csv"), QStringLiteral("MG"));

    EXPECT_EQ(mundo.valor(QStringLiteral("SELECT COUNT(*) FROM NCM")).toInt(), 330);
    EXPECT_EQ(mundo.valor(QStringLiteral("SELECT COUNT(*) FROM NCM WHERE NACIONAL = 99")).toInt(),
              0);
    const QString linha =
        mundo
            .valor(QStringLiteral("SELECT DESCRICAO || '|' || NACIONAL || '|' || IMPORTADO || "
                                  "'|' || ESTADUAL || '|' || DT_INI || '|' || DT_FIM FROM NCM "
                                  "WHERE COD_EMP = 1 AND NCM = '01012100' AND EX = 0 AND TIPO = 0"))
            .toString();
    // The rates are doubles turned into text by the database with 16 significant digits, hence 15
    // decimals for 4.2 but 14 for 18. The dates arrive as 01/11/2019 and are stored as real dates.
    EXPECT_EQ(linha.toStdString(), "Cavalos reprodutores,de raca pura|4.200000000000000|"
                                   "6.200000000000000|18.00000000000000|2019-11-01|2020-01-31");
    EXPECT_EQ(mundo.valor(QStringLiteral("SELECT COUNT(*) FROM NCM WHERE TIPO = 1")).toInt(), 50);
    // Without a state or a file nothing is loaded.
    mundo.sql(QStringLiteral("DELETE FROM NCM;"));
    // The table was emptied just before, so a count of zero proves that neither call wrote
    // anything; both must also return without throwing.
    cadeia.GravarIBPT(QStringLiteral("Tabela.csv"), QString());
    cadeia.GravarIBPT(QStringLiteral("Outra.csv"), QStringLiteral("MG"));
    EXPECT_EQ(mundo.valor(QStringLiteral("SELECT COUNT(*) FROM NCM")).toInt(), 0);
}

// The company's state chooses the table; the folder keeps only the three
// tables of the version.
TEST(FisIBPTax, AtualizaIBPTPeloEstadoDaEmpresa) {
    // Rows expected per state. MG and RJ have their own file, SP is not among the three tables
    // passed and loads nothing, and a company without a state still gets a table. Both files on
    // disk are copies of the same sample, so 330 shows that one was loaded but not which.
    const std::pair<const char*, int> casos[] = {{"MG", 330}, {"", 330}, {"SP", 0}, {"RJ", 330}};
    teste::MundoAtualizacao mundo(false);
    mundo.conecta();
    const QString pasta = velk::PastaPrograma() + QStringLiteral("IBPT/");
    QDir().mkpath(pasta);
    for (const auto& [uf, linhas] : casos) {
        SCOPED_TRACE(uf);
        // Laid out again for each state, since the previous round deletes velha.csv. The remove
        // comes first because QFile::copy refuses to overwrite an existing file.
        for (const char* nome : {"TabelaIBPTaxMG1.csv", "TabelaIBPTaxRJ1.csv", "velha.csv"}) {
            QFile::remove(pasta + QString::fromLatin1(nome));
            ASSERT_TRUE(QFile::copy(velk::teste::PastaDados() +
                                        QStringLiteral("/impostos-aproximados-amostra.csv"),
                                    pasta + QString::fromLatin1(nome)));
        }
        // The empty state is written as NULL, not as an empty text.
        mundo.sql(QStringLiteral("DELETE FROM NCM;\nUPDATE EMPRESA SET EST_EMP = %1;")
                      .arg(*uf ? QStringLiteral("'%1'").arg(QString::fromLatin1(uf))
                               : QStringLiteral("NULL")));
        TRestruturaBanco cadeia(mundo.janela(), 1270);
        cadeia.ExecutandoComandos = 1;
        cadeia.AtualizaIBPT(1271, QStringLiteral("1"), QStringLiteral("TabelaIBPTaxMG1.csv"),
                            QStringLiteral("TabelaIBPTaxES1.csv"),
                            QStringLiteral("TabelaIBPTaxRJ1.csv"));
        EXPECT_EQ(mundo.valor(QStringLiteral("SELECT COUNT(*) FROM NCM")).toInt(), linhas);
        // Holds for SP too: the folder is cleaned even when no table is loaded. The ES table is
        // passed as well but was never on disk, so it does not appear.
        EXPECT_EQ(QDir(pasta).entryList(QDir::Files, QDir::Name),
                  (QStringList{QStringLiteral("TabelaIBPTaxMG1.csv"),
                               QStringLiteral("TabelaIBPTaxRJ1.csv")}));
    }
}
