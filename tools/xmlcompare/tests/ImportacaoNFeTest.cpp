// The NF-e page: purchase invoices (the published NF-e XML, or its TXT
// counterpart) into a back office made from the factory with the demo shop.
#include "BancoTeste.h"
#include "MundoBrindor.h"
#include "UCp1252.h"
#include "UFisLimiteDocumento.h"
#include "UIniFile.h"
#include "UModal.h"
#include "UPrincipal.h"
#include "URelogio.h"
#include "VelkTeste.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace brindor;
using namespace brindor::teste;

namespace {

// Two forms of one invoice, as paths below the test data folder. The leading slash matters,
// because Dados joins folder and name without adding a separator.
const QString Xml = QStringLiteral("/nfe/nfe-proc-rj-para-sp.xml");
const QString Txt = QStringLiteral("/txt/nfe-400-contraparte.txt");

QString Dados(const QString& nome) {
    return velk::teste::PastaDados() + nome;
}

// Each test starts with a fresh back office but no window: the test first runs any SQL it needs
// through mundo, then calls abre, and only after that can it use importa, campo or foto. The
// results are read back with linhas and conta, so the assertions look at stored rows and not just
// at what the window shows.
class ImportacaoNFe : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock stands still at 2024-02-15 09:00, which is why the first test can expect that
        // exact date in DATAENTREGA while the invoice itself is from 2018.
        velk::FixaRelogio(QDateTime(QDate(2024, 2, 15), QTime(9, 0)));
        mundo.reset();
        mundo = std::make_unique<MundoBrindor>(false);
    }
    void TearDown() override {
        // The window goes first, while the back office it works on still exists. The fixed clock
        // is dropped last so that it does not carry over into later tests.
        janela.reset();
        mundo.reset();
        velk::DefineRelogio(nullptr);
    }
    // The window shown with the options of CONFTELA ('SIM' for those named).
    void abre(const QStringList& opcoes = {}) {
        // One UPDATE per named option, gathered into a single script. The options are in the
        // database before the window is constructed, so a test passes them here instead of
        // changing them on an open window.
        QString sql;
        for (const QString& sigla : opcoes)
            sql += QStringLiteral("UPDATE CONFTELA SET STATUS = 'SIM' WHERE SIGLA = '%1';\n")
                       .arg(sigla);
        // With no options there is no script to run, and CONFTELA keeps what the new back office
        // came with.
        if (!sql.isEmpty())
            mundo->retaguarda().executaSql(sql);
        janela = std::make_unique<TfrmPrincipal>();
        janela->show();
    }
    // Imports one file; gives the texts of the message boxes it showed.
    std::string importa(const QString& arquivo) {
        // No user is present, so a handler answers each modal dialog while the import runs. The
        // texts come back in the order shown, joined by " || ", so an unexpected second message
        // breaks an exact comparison.
        QStringList vistas;
        velk::DefineTratadorModal([&](QDialog& d) {
            if (auto* c = qobject_cast<QMessageBox*>(&d))
                vistas << c->text();
            // Any dialog is accepted, whether or not it is a message box; just the message boxes
            // leave their text in the result.
            d.accept();
        });
        try {
            janela->ImportarNFe(arquivo);
        } catch (const std::exception& e) {
            // An exception is turned into text with a prefix of its own, so a test can tell an
            // import that threw from one that reported the problem in a message box.
            vistas << QStringLiteral("exceção: ") + QString::fromUtf8(e.what());
        }
        // The handler holds a reference to the local list, so it must be removed before this
        // method returns.
        velk::DefineTratadorModal(nullptr);
        return vistas.join(QStringLiteral(" || ")).toStdString();
    }
    // Gives one string per row with the columns separated by "|" and a null shown as <nulo>; the
    // tests split on that bar and pick columns by position.
    QStringList linhas(const QString& consulta) {
        // The counter is static, so it keeps rising over all tests in the process and each query
        // gets a connection name not used before: teste1, teste2 and so on.
        static int n = 0;
        return velk::teste::LinhasDaConsulta(
            mundo->retaguarda().conexao(QStringLiteral("teste%1").arg(++n)), consulta);
    }
    // A query that gives no row counts as 0, through the default value of an empty list. The table
    // name goes into the SQL as it stands, so pass plain identifiers.
    int conta(const char* tabela) {
        return linhas(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(tabela))
            .value(0)
            .toInt();
    }
    // The TXT counterpart with some of its lines replaced, in the test's folder.
    QString txtVariante(const std::vector<std::pair<QString, QString>>& trocas) {
        // The file is decoded from CP1252, edited as text and encoded back, so accented letters
        // survive the round trip. The pairs are applied in order, each on the result of the one
        // before, and each replaces every occurrence of its text.
        QFile f(Dados(Txt));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QString texto = velk::DeCp1252(f.readAll());
        for (const auto& [de, para] : trocas) {
            // Without this check a pair that no longer matches the data file would leave it
            // unchanged, and the test would go on with the plain invoice.
            EXPECT_TRUE(texto.contains(de)) << de.toStdString();
            texto.replace(de, para);
        }
        // The name is fixed, so a second call within the same back office overwrites the first
        // variant.
        const QString arquivo = mundo->raiz() + QStringLiteral("/variante.txt");
        // The local QFile closes as the method returns, which puts the whole content on disk
        // before the caller imports it.
        QFile s(arquivo);
        EXPECT_TRUE(s.open(QIODevice::WriteOnly | QIODevice::Truncate));
        s.write(velk::ParaCp1252(texto));
        return arquivo;
    }
    // Finds a widget by its object name and class, not by its caption. A missing one is recorded
    // as a failure under its name, and the null pointer is still returned.
    template <class T> T* campo(const char* nome) {
        T* w = janela->findChild<T*>(QString::fromLatin1(nome));
        EXPECT_TRUE(w) << nome;
        return w;
    }
    // The page is brought to the front first, because grab draws the window as it currently
    // stands. The picture is for people to look at; nothing is compared with it.
    void foto(const QString& nome) {
        janela->findChild<QTabWidget*>(QStringLiteral("PageControl1"))
            ->setCurrentWidget(janela->findChild<QWidget*>(QStringLiteral("TabSheet1")));
        janela->grab().save(velk::teste::PastaSaidaTeste(QStringLiteral("screens")) +
                            QStringLiteral("/brindor-nfe-") + nome + QStringLiteral(".png"));
    }

    // Declared before the window, so that default destruction, which runs in reverse order, also
    // removes the window first.
    std::unique_ptr<MundoBrindor> mundo;
    std::unique_ptr<TfrmPrincipal> janela;
};

// Tests pick these columns by index, so a new one belongs at the end. Counting from 0, CEP_DESTIN
// is 13, CNPJ_DESTIN 15, CFPO 17, CONDPGTO 18, OBS 19, and the three dates are 21 to 23. The
// protocol columns are kept out because a TXT import leaves them null and the XML and TXT rows are
// compared whole.
const QString ColunasNF1 = QStringLiteral(
    "NLANC, ENTRADA_SAIDA, PROPRIO_TERCEIRO, NDOC, SERIE, MODELO, TIPO_CLI_FOR, NOME_DESTIN, "
    "ENDERECO_DESTIN, NUM_END, BAIRRO_DESTIN, CIDADE_DESTIN, UF_DESTIN, CEP_DESTIN, "
    "FONE_FAX_DESTIN, CNPJ_DESTIN, INSCEST_DESTIN, CFPO, CONDPGTO, OBS, NATUREZAOPERACAO, "
    "DATAENTREGA, DATAEMISSAO, DATASAIDA, TOTALNOTA, DIG_TOTNF, TOTALPRODUTOS, BASECALCULO, "
    "VALORICMS, DESCONTO, BASESUBSTITUICAO, ICMSSUBSTITUICAO, IPI, VALORTOTALIPI, FRETE, SEGURO, "
    "OUTRASDESPESAS, LOTE_NFE, FRETE_BCI, DIG_RATEIO_ST, DIG_FRETE_NF, DIG_VRICMS_SUB_NF");
// The order is fixed by index here too: CODP is 2, COD_FORNEC 3, CFOP 9, CST 10 and NBM 12. NREG
// and NLANC are included, so two imports give equal rows only if their numbering starts from the
// same point.
const QString ColunasNF2 = QStringLiteral(
    "NREG, NLANC, CODP, COD_FORNEC, DESCRICAO, REFCX, QTDE, VALOR, VALORTOTAL, CFOP, CST, CSOSN, "
    "NBM, DESCONTO_VALOR, FRETE_IT, ICMS, BCI_IT, VRICMS_IT, BCR, BASE_ICMSUB, VALOR_ICMSUB, IPI, "
    "IPI_IT");

TEST_F(ImportacaoNFe, CompraDoXmlRegistraFornecedorNotaEItem) {
    abre();
    // Asking relative to Panel3 tells whether the box or something between it and the panel was
    // disabled; a disabled Panel3 would not affect the answer.
    EXPECT_FALSE(campo<QCheckBox>("CBCad_CodBarra")->isEnabledTo(campo<QWidget>("Panel3")));
    EXPECT_FALSE(campo<QCheckBox>("CBCad_CodBarra")->isChecked());
    EXPECT_EQ(importa(Dados(Xml)), std::string("Importação completada "));
    foto(QStringLiteral("compra"));

    const QStringList fornec = linhas(QStringLiteral(
        "SELECT NOME, NOMEFANTASIA, ENDERECO, BAIRRO, CIDADE, ESTADO, CEP, TELEFONE, CPF_CGC, "
        "INSCEST, NUM_END, CODIGOCIDADE FROM FORNEC WHERE CPF_CGC = '02414602000110'"));
    ASSERT_EQ(fornec.size(), 1);
    EXPECT_EQ(fornec[0].toStdString(),
              std::string("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO|"
                          "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO|AV BEIRA "
                          "MAR|CENTRO|RIO DE JANEIRO|RJ|20271040|02132169114|"
                          "02414602000110|77022074|262|3304557"));

    const QStringList nf1 =
        linhas(QStringLiteral("SELECT ") + ColunasNF1 +
               QStringLiteral(", SITUACAO_NFE, PROTOCOLO, CHAVE_NFE FROM LANCNF1"));
    ASSERT_EQ(nf1.size(), 1);
    const QStringList c = nf1[0].split(u'|');
    // Columns 1 to 6: an entry from a third party whose counterpart is a supplier. The number is
    // stored with nine digits, so 702001 in the file becomes 000702001.
    EXPECT_EQ(c.mid(1, 6).join(u'|'), QStringLiteral("E|T|000702001|1|55|F"));
    EXPECT_EQ(c[17], QStringLiteral("2102")); // CFPO: RJ to SP
    EXPECT_EQ(c[18], QStringLiteral("<nulo>"));
    EXPECT_EQ(c[19], QStringLiteral("XML"));
    EXPECT_EQ(c[15], QStringLiteral("02414602000110"));
    EXPECT_EQ(c[13], QStringLiteral("20271040"));
    // DATAENTREGA takes the day of the fixed clock, while the issue and exit dates come from the
    // invoice.
    EXPECT_EQ(c.mid(21, 3).join(u'|'), QStringLiteral("2024-02-15|2018-07-23|2018-07-23"));
    // The three protocol columns were added after ColunasNF1, so counting back from the end finds
    // them even if that list grows.
    EXPECT_EQ(c.mid(c.size() - 3).join(u'|'),
              QStringLiteral("Autorizado o uso da NF-e|333180004266180|"
                             "33180702414602000110550010007020011000212025"));

    const QStringList nf2 =
        linhas(QStringLiteral("SELECT ") + ColunasNF2 + QStringLiteral(" FROM LANCNF2"));
    ASSERT_EQ(nf2.size(), 1);
    const QStringList i = nf2[0].split(u'|');
    EXPECT_EQ(i[2], QStringLiteral("<nulo>")); // no option: no product
    EXPECT_EQ(i[3], QStringLiteral("2019"));
    EXPECT_EQ(i[9], QStringLiteral("2102")); // tabcfop: 6102 becomes 2102
    EXPECT_EQ(i[10], QStringLiteral("000"));
    EXPECT_EQ(i[12], QStringLiteral("85011021"));

    // A step of 0 reads the generator without moving it. Its value must equal the NLANC of the new
    // row, so the next invoice cannot be given the same number.
    EXPECT_EQ(linhas(QStringLiteral("SELECT GEN_ID(LANCNF1_NLANC_GEN, 0) FROM RDB$DATABASE")),
              QStringList{c[0]})
        << c[0].toStdString();
    const velk::TIniFile ini(ArquivoConfIni());
    EXPECT_EQ(ini.ReadString(QStringLiteral("NFE"), QStringLiteral("NDOC_XML"), QString()),
              QStringLiteral("000702001"));
    const auto* arvore = campo<QTreeWidget>("trvwNFe");
    EXPECT_EQ(arvore->topLevelItem(0)->text(0), QStringLiteral("dhRecbto= 23/07/2018 12:43:56"));
    // Without the recursive flag findItems searches the top level alone, so these entries must be
    // roots of the tree and not children.
    EXPECT_FALSE(arvore->findItems(QStringLiteral("nNF= 702001"), Qt::MatchExactly).isEmpty());
    EXPECT_FALSE(arvore->findItems(QStringLiteral("Produto1"), Qt::MatchExactly).isEmpty());

    // The same invoice again: refused, nothing written.
    EXPECT_EQ(importa(Dados(Xml)), std::string("Nota: 000702001 Já importada, VERIFIQUE!"));
    EXPECT_EQ(conta("LANCNF1"), 1);
    EXPECT_EQ(conta("LANCNF2"), 1);
    EXPECT_EQ(conta("FORNEC"),
              linhas(QStringLiteral("SELECT COUNT(*) FROM FORNEC")).value(0).toInt());
}

// Imports both forms into separate, freshly made back offices and compares whole rows. The second
// one must be new: in the first, the same invoice would be refused, and the generated numbers
// would differ.
TEST_F(ImportacaoNFe, TxtEscreveAsMesmasLinhasSemProtocolo) {
    abre();
    ASSERT_EQ(importa(Dados(Xml)), std::string("Importação completada "));
    const QString consulta1 =
        QStringLiteral("SELECT ") + ColunasNF1 + QStringLiteral(" FROM LANCNF1");
    const QString consulta2 =
        QStringLiteral("SELECT ") + ColunasNF2 + QStringLiteral(" FROM LANCNF2");
    // The rows are copied out now, because the back office that holds them is destroyed before the
    // TXT import.
    const QStringList doXml1 = linhas(consulta1), doXml2 = linhas(consulta2);
    const QStringList protocoloXml =
        linhas(QStringLiteral("SELECT SITUACAO_NFE, PROTOCOLO, CHAVE_NFE FROM LANCNF1"));

    janela.reset();
    // Emptied before the new one is made; a plain assignment would construct the second back
    // office while the first still existed.
    mundo.reset();
    mundo = std::make_unique<MundoBrindor>(false);
    abre();
    ASSERT_EQ(importa(Dados(Txt)), std::string("Importação completada "));
    EXPECT_EQ(linhas(consulta1), doXml1);
    EXPECT_EQ(linhas(consulta2), doXml2);
    EXPECT_EQ(protocoloXml.join(u'/').toStdString(),
              "Autorizado o uso da NF-e|333180004266180|"
              "33180702414602000110550010007020011000212025");
    const QStringList protocoloTxt =
        linhas(QStringLiteral("SELECT SITUACAO_NFE, PROTOCOLO, CHAVE_NFE FROM LANCNF1"));
    EXPECT_EQ(protocoloTxt.join(u'/').toStdString(), "<nulo>|<nulo>|<nulo>");
}

TEST_F(ImportacaoNFe, ProdutoRegistradoPelasOpcoes) {
    // The produto text lists DESATIVA, SITTRIBUTARIA, CST, CSOSN, SEQUENCIA and ALIQ. With the
    // relation option alone the five tax columns stay null; adding the tax option fills them
    // according to the destination state, so MG gives sequence 1 and rate 18 and ES gives 2 and
    // 17.
    const struct {
        const char* nome;
        QStringList opcoes;
        const char* ufDestino;
        const char* produto; // the produto row, or "" when none is registered
    } casos[] = {
        {"relacao",
         {QStringLiteral("IMPXML_CAD_P")},
         "SP",
         "NAO|<nulo>|<nulo>|<nulo>|<nulo>|<nulo>"},
        {"tributado-mg",
         {QStringLiteral("IMPXML_CAD_P"), QStringLiteral("IMPXML_CAD_TRIB")},
         "MG",
         "NAO|ICMS|000|102|1|18"},
        {"tributado-es",
         {QStringLiteral("IMPXML_CAD_P"), QStringLiteral("IMPXML_CAD_TRIB")},
         "ES",
         "NAO|ICMS|000|102|2|17"},
        // A "SEM GTIN" barcode skips the barcode path: without the relation
        // option nothing is registered.
        {"so-barra", {QStringLiteral("IMPXML_CAD_BARRA")}, "SP", ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Each case has its own back office, since the options and the imported invoice of the
        // previous case would otherwise still be there.
        janela.reset();
        mundo.reset();
        mundo = std::make_unique<MundoBrindor>(false);
        abre(caso.opcoes);
        EXPECT_TRUE(campo<QCheckBox>("CBCadProd_RELAC")->isEnabledTo(campo<QWidget>("Panel3")) ==
                    caso.opcoes.contains(QStringLiteral("IMPXML_CAD_P")));
        const int antes = conta("PRODUTO");
        // Changes the destination state in the recipient's address and nothing else; for the SP
        // cases the text is replaced by itself.
        const QString arquivo = txtVariante(
            {{QStringLiteral("|ALEM PARAIBA|SP|"),
              QStringLiteral("|ALEM PARAIBA|") + QString::fromLatin1(caso.ufDestino) + u'|'}});
        ASSERT_EQ(importa(arquivo), std::string("Importação completada "));
        // The join keeps just the products an invoice item points to, so the demo shop's own
        // products do not appear. An item with a null CODP matches nothing and gives an empty
        // list.
        const QStringList novos = linhas(QStringLiteral(
            "SELECT P.CODIGO, P.CODIGOBARRA, P.DESCRICAO, P.ABREVIACAO, P.REF, P.MODEL_EXTERNO, "
            "P.NBM, P.DESATIVA, P.SITTRIBUTARIA, P.CST, P.CSOSN, P.SEQUENCIA, P.ALIQ, L.CODP FROM "
            "PRODUTO P JOIN LANCNF2 L ON L.CODP = P.CODIGO"));
        if (QByteArray(caso.produto).isEmpty()) {
            EXPECT_EQ(conta("PRODUTO"), antes);
            EXPECT_TRUE(novos.isEmpty());
            continue;
        }
        EXPECT_EQ(conta("PRODUTO"), antes + 1);
        ASSERT_EQ(novos.size(), 1);
        const QStringList p = novos[0].split(u'|');
        // For example, code 57 would give the barcode 0000000000057.
        EXPECT_EQ(p[1], p[0].rightJustified(13, u'0')); // SEM GTIN: the new code
        // The short name is expected to be the first 28 characters of the description, which is
        // why it ends in the middle of a word.
        EXPECT_EQ(p.mid(2, 5).join(u'|').toStdString(),
                  QStringLiteral("2019 - TESTE 2019 TESTE CARACTERISTICA|2019 - TESTE 2019 "
                                 "TESTE CARA|UN|2019|85011021")
                      .toStdString());
        EXPECT_EQ(p.mid(7, 6).join(u'|'), QString::fromLatin1(caso.produto));
        EXPECT_EQ(p[13], p[0]);
    }
}

TEST_F(ImportacaoNFe, ValoresComDuasCasas) {
    abre();
    // The quantity 1.2345 is stored as 1.23 and the price 81.00451 as 81. The total stays at 100,
    // although 1.23 times 81 is 99.63, so it must not be worked out from the two rounded values.
    const QString arquivo = txtVariante({{QStringLiteral("|UN|10.0000|10.00000|100.00|SEM GTIN|"),
                                          QStringLiteral("|UN|1.2345|81.00451|100.00|SEM GTIN|")}});
    ASSERT_EQ(importa(arquivo), std::string("Importação completada "));
    EXPECT_EQ(linhas(QStringLiteral("SELECT QTDE, VALOR, VALORTOTAL, BCR FROM LANCNF2")),
              QStringList{QStringLiteral("1.23|81|100|100")});
}

TEST_F(ImportacaoNFe, NotaPropriaPeloCnpjSemMascara) {
    // The company's number is stored with punctuation while the invoice carries digits alone; the
    // two must still be recognised as the same.
    mundo->retaguarda().executaSql(
        QStringLiteral("UPDATE EMPRESA SET CPF_CGC = '11.222.333/0001-81';"));
    abre();
    // Making the company the issuer turns the purchase into an own sale: exit, own, customer.
    const QString arquivo = txtVariante(
        {{QStringLiteral("C02|02414602000110|"), QStringLiteral("C02|11222333000181|")}});
    ASSERT_EQ(importa(arquivo), std::string("Importação completada "));
    const QStringList nf1 = linhas(QStringLiteral(
        "SELECT ENTRADA_SAIDA, PROPRIO_TERCEIRO, TIPO_CLI_FOR, CFPO, CONDPGTO, NOME_DESTIN, "
        "CNPJ_DESTIN, NUM_END, UF_DESTIN FROM LANCNF1"));
    // The counterpart is now the recipient, and the CFOP stays 6102 where a purchase turns it into
    // 2102.
    EXPECT_EQ(nf1, QStringList{QStringLiteral(
                       "S|P|C|6102|3|NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL|"
                       "04168271000101|1|SP")});
    // The item code 2019 goes into CODP for an own invoice; in a purchase the same code goes into
    // COD_FORNEC.
    EXPECT_EQ(linhas(QStringLiteral("SELECT CODP, COD_FORNEC FROM LANCNF2")),
              QStringList{QStringLiteral("2019|<nulo>")});
    // Own invoices are told apart by number alone.
    EXPECT_EQ(importa(arquivo), std::string("Nota: 000702001 Já importada, VERIFIQUE!"));
}

TEST_F(ImportacaoNFe, ArquivoInvalido) {
    abre();
    const QString arquivo = mundo->raiz() + QStringLiteral("/qualquer.txt");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("isto não é uma nota\r\n");
    f.close();
    const int fornecedores = conta("FORNEC");
    EXPECT_EQ(importa(arquivo), std::string("Arquivo NFe Inválido"));
    // A path that does not exist gives the same message as unreadable content, and not an
    // exception.
    EXPECT_EQ(importa(mundo->raiz() + QStringLiteral("/nao-existe.xml")),
              std::string("Arquivo NFe Inválido"));
    EXPECT_EQ(conta("FORNEC"), fornecedores);
    EXPECT_EQ(conta("LANCNF1"), 0);

    // A TXT the reader recognises but cannot read: its error, nothing written.
    EXPECT_EQ(importa(Dados(QStringLiteral("/txt/nfe-400-varios-icms.txt"))),
              "exceção: Leiaute TXT desconhecido: o registro traz 23 campos e o leiaute 4.00 que "
              "este programa lê tem 22 (linha 3, registro B)");
    EXPECT_EQ(conta("FORNEC"), fornecedores);
    EXPECT_EQ(conta("LANCNF1"), 0);
}

// Files past the layout or its limits: the reason is shown, nothing is written.
TEST_F(ImportacaoNFe, RecusasComMotivo) {
    abre();
    const QString acimaDoLimite = QStringLiteral("exceção: Documento recusado: 991 itens, acima do "
                                                 "limite de 990 itens da NF-e.");
    const QString grande = QStringLiteral("exceção: Documento recusado: o arquivo tem mais de 20 "
                                          "MB, acima do limite de um documento da NF-e.");
    // Writes a file into the back office's folder. A nonzero size stretches it after the content,
    // so a valid invoice at its start can still be over the byte limit.
    const auto escreve = [&](const QString& nome, const QByteArray& bytes, qint64 tamanho = 0) {
        const QString arquivo = mundo->raiz() + u'/' + nome;
        QFile f(arquivo);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        if (tamanho)
            EXPECT_TRUE(f.resize(tamanho)); // sparse: the size alone refuses it
        return arquivo;
    };
    const auto conteudo = [](const QString& arquivo) {
        QFile f(arquivo);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };

    // 991 copies of the only item, in the XML and in its TXT counterpart.
    QByteArray xml = conteudo(Dados(Xml));
    // The range covers the whole element; the 6 is the length of "</det>", so that fim points just
    // past the closing tag.
    const qsizetype inicio = xml.indexOf("<det "), fim = xml.indexOf("</det>") + 6;
    ASSERT_GT(inicio, 0);
    // The original plus 990 copies makes 991, one over the limit of 990. The copies keep the
    // original item number, so the refusal has to come from counting items and not from reading
    // their numbers.
    xml.insert(fim, xml.mid(inicio, fim - inicio).repeated(990));
    QString txt = velk::DeCp1252(conteudo(Dados(Txt)));
    // In the TXT the item runs from its H record up to the first W record, where the totals begin;
    // the copies go in just before that.
    const qsizetype h = txt.indexOf(QStringLiteral("H|1||")), w = txt.indexOf(QStringLiteral("W|"));
    ASSERT_GT(w, h);
    txt.insert(w, txt.mid(h, w - h).repeated(990));

    // Both formats must be refused with identical wording for the item limit and for the size
    // limit. The large files are one byte over kMaxBytesDocumentoNFe.
    const struct {
        const char* nome;
        QString arquivo;
        QString mensagem;
    } casos[] = {
        {"b-com-campo-a-mais", Dados(QStringLiteral("/txt/nfe-400-b-com-campo-a-mais.txt")),
         QStringLiteral("exceção: Leiaute TXT desconhecido: o registro traz 23 campos e o leiaute "
                        "4.00 que este programa lê tem 22 (linha 3, registro B)")},
        {"xml-991-itens", escreve(QStringLiteral("991.xml"), xml), acimaDoLimite},
        {"txt-991-itens", escreve(QStringLiteral("991.txt"), velk::ParaCp1252(txt)), acimaDoLimite},
        {"xml-grande",
         escreve(QStringLiteral("grande.xml"), conteudo(Dados(Xml)),
                 velk::kMaxBytesDocumentoNFe + 1),
         grande},
        {"txt-grande",
         escreve(QStringLiteral("grande.txt"), conteudo(Dados(Txt)),
                 velk::kMaxBytesDocumentoNFe + 1),
         grande},
    };
    // Counted once, before the loop. All cases share one window and one back office, so anything a
    // refused file left behind would also fail the cases after it.
    const int fornecedores = conta("FORNEC"), produtos = conta("PRODUTO");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(importa(c.arquivo), c.mensagem.toStdString());
        EXPECT_EQ(conta("LANCNF1"), 0);
        EXPECT_EQ(conta("LANCNF2"), 0);
        EXPECT_EQ(conta("FORNEC"), fornecedores);
        EXPECT_EQ(conta("PRODUTO"), produtos);
    }
}

TEST_F(ImportacaoNFe, FornecedorJaCadastradoIsento) {
    // The supplier is registered under the issuer's number before the import, with a name and
    // address that differ from those in the file.
    mundo->retaguarda().executaSql(
        QStringLiteral("INSERT INTO FORNEC (CODIGO, NOME, ENDERECO, CPF_CGC, INSCEST) VALUES (900, "
                       "'ARTSOFT', 'RUA DO CADASTRO', '02414602000110', 'ISENTO');"));
    abre();
    const int fornecedores = conta("FORNEC");
    const QString arquivo = txtVariante({{QStringLiteral("|ARTSOFT SISTEMAS TESTE|77022074|"),
                                          QStringLiteral("|ARTSOFT SISTEMAS TESTE||")}});
    ASSERT_EQ(importa(arquivo), std::string("Importação completada "));
    EXPECT_EQ(conta("FORNEC"), fornecedores);
    // The invoice takes code, name and address from the register, and no second supplier is added.
    // The state registration is null on the invoice, although the register says ISENTO.
    EXPECT_EQ(linhas(QStringLiteral("SELECT CODFOR, NOME_DESTIN, ENDERECO_DESTIN, INSCEST_DESTIN "
                                    "FROM LANCNF1"))
                  .join(u'/')
                  .toStdString(),
              "900|ARTSOFT|RUA DO CADASTRO|<nulo>");
}

TEST_F(ImportacaoNFe, ErroNoSegundoItemNaoDeixaNadaDoArquivo) {
    // The trigger rejects one item by its description. SET TERM changes the statement terminator
    // while the trigger is defined, because its body contains semicolons of its own.
    mundo->retaguarda().executaSql(
        QStringLiteral("CREATE EXCEPTION E_TESTE 'item recusado pelo teste';\n"
                       "SET TERM ^ ;\n"
                       "CREATE TRIGGER T_TESTE FOR LANCNF2 BEFORE INSERT AS BEGIN\n"
                       "  IF (NEW.DESCRICAO = 'SEGUNDO ITEM') THEN EXCEPTION E_TESTE;\n"
                       "END^\n"
                       "SET TERM ; ^\n"));
    abre({QStringLiteral("IMPXML_CAD_P")});
    const int fornecedores = conta("FORNEC"), produtos = conta("PRODUTO");
    // The refused item comes second, after one the trigger lets through. With product registration
    // switched on, the counts below show that a late failure also takes back the supplier, the
    // product and the first item.
    const QString arquivo = txtVariante(
        {{QStringLiteral("M|26.00|"),
          QStringLiteral("M|26.00|\r\nH|2||\r\nI|77|SEM GTIN|SEGUNDO ITEM|85011021||6102|UN|1|1|1|"
                         "SEM GTIN|UN|1|1|||||1|\r\nN02|0|00|2|0|0|0|")}});
    const std::string mensagens = importa(arquivo);
    EXPECT_NE(mensagens.find("item recusado pelo teste"), std::string::npos) << mensagens;
    // No separator means a single message was given: the error, with no completion message before
    // or after it.
    EXPECT_EQ(mensagens.find("||"), std::string::npos) << mensagens;
    EXPECT_EQ(conta("LANCNF1"), 0);
    EXPECT_EQ(conta("LANCNF2"), 0);
    EXPECT_EQ(conta("PRODUTO"), produtos);
    EXPECT_EQ(conta("FORNEC"), fornecedores);
}

TEST_F(ImportacaoNFe, CarregarXmlPeloDialogo) {
    abre();
    QStringList vistas;
    // This test needs its own handler, because the one in importa would accept the file dialog
    // without choosing a file.
    velk::DefineTratadorModal([&](QDialog& d) {
        if (auto* fd = qobject_cast<QFileDialog*>(&d)) {
            EXPECT_EQ(fd->windowTitle(), QStringLiteral("Selecione a NFE"));
            // Typed into the dialog's own file name field, as a user would.
            auto* nome = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            EXPECT_TRUE(nome);
            if (nome)
                nome->setText(Dados(Txt));
            // QFileDialog declares accept as protected, so the call goes through the public one of
            // QDialog. It is virtual, so the file dialog's own version still runs and takes up the
            // typed name.
            static_cast<QDialog*>(fd)->accept();
            // Leaves here so that the dialog is not accepted a second time below.
            return;
        }
        if (auto* c = qobject_cast<QMessageBox*>(&d))
            vistas << c->text();
        d.accept();
    });
    janela->btnImportarXMLClick();
    velk::DefineTratadorModal(nullptr);
    EXPECT_EQ(vistas.join(QStringLiteral(" || ")).toStdString(),
              std::string("Importação completada "));
    ASSERT_EQ(campo<QListWidget>("ListBox1")->count(), 1);
    // The list shows the bare file name, while the folder is stored in the ini file as the import
    // path.
    EXPECT_EQ(campo<QListWidget>("ListBox1")->item(0)->text(),
              QStringLiteral("nfe-400-contraparte.txt"));
    const velk::TIniFile ini(ArquivoConfIni());
    EXPECT_EQ(ini.ReadString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_XML"), QString()),
              velk::teste::PastaDados() + QStringLiteral("/txt"));
    EXPECT_EQ(conta("LANCNF1"), 1);
    foto(QStringLiteral("dialogo"));
}

} // namespace
