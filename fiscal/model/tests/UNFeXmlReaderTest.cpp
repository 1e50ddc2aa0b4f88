// TNFeXmlReader on small hand-written documents: the frame, its errors, the
// typed readings and the rules of each group.
#include "UNFeXmlReader.h"
#include "ImprimeQt.h"
#include "UFisDFeException.h"
#include "UFisLimiteDocumento.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace velk;

namespace {

// The smallest ide group the cases start from, an NFC-e (mod 65) with number 10. Many tests alter
// it by replacing a literal fragment such as <nNF>10</nNF>, and QString::replace leaves the text
// as it is when the fragment is not found. A changed value or spelling here must therefore be
// repeated in those searches, or the test would read an unaltered document.
const QString kIde = QStringLiteral(
    "<ide><cUF>35</cUF><cNF>12345678</cNF><natOp>VENDA</natOp><mod>65</mod><serie>1</serie>"
    "<nNF>10</nNF><dhEmi>2024-05-10T14:32:10-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest>"
    "<cMunFG>3550308</cMunFG><tpImp>4</tpImp><tpEmis>1</tpEmis><cDV>0</cDV><tpAmb>2</tpAmb>"
    "<finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres><procEmi>0</procEmi>"
    "<verProc>1.0</verProc></ide>");

// The access key agrees with kIde, piece by piece: cUF 35, year and month 2405, the CNPJ
// 12345678000195, mod 65, serie 001, nNF 000000010, tpEmis 1, cNF 12345678 and cDV 0, which is 44
// digits after the NFe prefix. The chNFe inside kProt holds the same digits without that prefix.
const QString kChave = QStringLiteral("NFe35240512345678000195650010000000101123456780");

// An NFe element (or the whole text with `depois`) around the children of infNFe.
QByteArray NFe(const QString& infNFe, const QString& versao = QStringLiteral("4.00"),
               const QString& depois = {}) {
    // The pieces are joined with + and not with arg(), so a % in the contents stays as written.
    // The text of `depois` lands after </infNFe> but still inside <NFe>, where infNFeSupl, infPAA
    // and Signature are looked for. Other helpers rely on the exact XML declaration written here:
    // SemDeclaracao removes it literally, and the limits test cuts its 38 characters.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                           "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"") +
            kChave + QStringLiteral("\" versao=\"") + versao + QStringLiteral("\">") + infNFe +
            QStringLiteral("</infNFe>") + depois + QStringLiteral("</NFe>"))
        .toUtf8();
}

// Builds one item from the inner text of prod and imposto. Groups that are siblings of these two,
// such as infAdProd, obsItem or impostoDevol, have no slot here, so tests that need them write the
// det element by hand.
QString Det(const QString& prod, const QString& imposto = {}, const QString& nItem = "1") {
    // The three-argument form of arg() fills the places in a single pass, so a %1 or %2 that came
    // in through prod or imposto would not be taken for another place to fill.
    return QStringLiteral("<det nItem=\"%1\"><prod>%2</prod><imposto>%3</imposto></det>")
        .arg(nItem, prod, imposto);
}

// Fills a model the caller owns, which lets a test put values in it beforehand and see what the
// reading keeps or clears. It returns void because ASSERT_TRUE expands to a plain return and does
// not compile in a function that returns a value. A failed assertion leaves just this function, so
// the caller goes on to its own checks.
void Le(TNFe& nfe, const QByteArray& xml) {
    TNFeXmlReader leitor(&nfe);
    leitor.SetArquivo(xml);
    ASSERT_TRUE(leitor.LerXml());
}

// Reads into a fresh model and hands it back by value, for the tests that have no earlier state to
// check. The reading goes through Le since an ASSERT cannot stand in a function with a result.
// After a failed reading the caller still gets the model, as far as it was filled.
TNFe Lido(const QByteArray& xml) {
    TNFe nfe;
    Le(nfe, xml);
    return nfe;
}

// Expected amounts are built from text, so no binary floating point value takes part in the
// comparison. The result is dereferenced without a test, so the argument must be a literal that
// DeTextoXml accepts, with a point as the decimal separator as in M("1234.56").
Currency M(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

// Dates in the model are compared as a count of days with the time of day as the fraction. Both
// sides are doubles and mostly compared with EXPECT_EQ, so this helper goes through
// DataHoraParaDias instead of doing its own arithmetic. With the time left out it gives midnight,
// which is what the date-only fields hold.
double Dias(int ano, int mes, int dia, int h = 0, int m = 0, int s = 0) {
    return DataHoraParaDias(QDateTime(QDate(ano, mes, dia), QTime(h, m, s)));
}

// The exception's family and message, or "nenhum" when reading succeeds.
enum class Tipo { Nenhum, Leitor, Xml, Conversao, Codigo };

// The defaults stand for success, so a test that expects an error fails on both the family and the
// message when nothing is thrown.
struct Falha {
    Tipo tipo = Tipo::Nenhum;
    QString mensagem;
};

// Takes a pointer so that a test can pass null, or keep its model and look at it after the
// failure. Handlers are tried from top to bottom and the first that fits wins, so a more specific
// exception class has to stand above its base. An exception outside these four families leaves the
// function and fails the test. The reader is built and loaded outside the try, so what is caught
// here comes from LerXml.
Falha Erro(TNFe* nfe, const QByteArray& xml) {
    TNFeXmlReader leitor(nfe);
    leitor.SetArquivo(xml);
    try {
        leitor.LerXml();
    } catch (const EFisDFeException& e) {
        return {Tipo::Leitor, e.Mensagem()};
    } catch (const EFisException& e) {
        return {Tipo::Codigo, e.Mensagem()};
    } catch (const EFisXmlException& e) {
        return {Tipo::Xml, QString::fromUtf8(e.what())};
    } catch (const EConvertError& e) {
        return {Tipo::Conversao, QString::fromUtf8(e.what())};
    }
    return {};
}

// For cases that look at the exception alone; the model is thrown away.
Falha Erro(const QByteArray& xml) {
    TNFe nfe;
    return Erro(&nfe, xml);
}

} // namespace

// ------------------------------------------------------------------ frame and errors

TEST(NFeXmlReader, SemModeloDeDestinoFalha) {
    // The document itself is a good one, so the null destination is the sole reason to fail. Since
    // Erro catches around LerXml and not around the constructor, this also pins that a reader can
    // be built on null and complains when it is asked to read.
    const Falha f = Erro(nullptr, NFe(kIde));
    EXPECT_EQ(f.tipo, Tipo::Leitor);
    EXPECT_EQ(f.mensagem,
              QStringLiteral("Destino não informado, informe a classe [TNFe] de destino."));
}

// One row of the error table. The name goes into the trace, so a failure tells which document
// caused it.
struct CasoErro {
    const char* nome;
    QByteArray xml;
    Tipo tipo;
    QString mensagem;
};

TEST(NFeXmlReader, ErrosDeLeituraComOTextoDeCadaUm) {
    // Swaps one fragment of kIde for another and wraps the result as a full document. If the
    // fragment `de` no longer occurs in kIde the document stays valid, and the row fails with
    // Nenhum instead of the error it names.
    const auto comIde = [](const char* de, const char* para) {
        return NFe(QString(kIde).replace(QString::fromUtf8(de), QString::fromUtf8(para)));
    };
    // Kept as a template with its %1 open; the rows that expect this message fill it with the text
    // they put in the document.
    const QString naoInteiro = QStringLiteral("'%1' não é um valor inteiro válido");
    // The rows cover three families. A wrong frame gives Leitor, a number or date that cannot be
    // converted gives Conversao, and a code outside a strict list gives Codigo. Codes are compared
    // as text: tpNFCredito 1 is refused, while the two-digit 03 is read in IdentificacaoCompleta.
    // The value 99999999999 fails because it is above 2147483647, the largest 32-bit integer. An
    // absent dia attribute is an error on the empty text, whereas an empty nNF element reads as 0.
    const CasoErro casos[] = {
        {"vazio", QByteArray(), Tipo::Leitor, QStringLiteral("Arquivo xml da Nfe não carregado.")},
        {"outra raiz",
         "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe1\" "
         "versao=\"4.00\"/></NFe></enviNFe>",
         Tipo::Leitor, QStringLiteral("Arquivo xml incorreto.")},
        {"sem infNFe", "<NFe><outro/></NFe>", Tipo::Leitor,
         QStringLiteral("Arquivo xml incorreto.")},
        {"sem Id", "<NFe><infNFe versao=\"4.00\"/></NFe>", Tipo::Leitor,
         QStringLiteral("Não encontrei o atributo: Id")},
        {"sem versao", "<NFe><infNFe Id=\"NFe1\"/></NFe>", Tipo::Leitor,
         QStringLiteral("Não encontrei o atributo: versao")},
        {"versao não numérica", "<NFe><infNFe Id=\"NFe1\" versao=\"4.x\"/></NFe>", Tipo::Conversao,
         QStringLiteral("'4.x' não é um valor de ponto flutuante válido")},
        {"indPag fora da lista",
         comIde("<natOp>VENDA</natOp>", "<natOp>V</natOp><indPag>3</indPag>"), Tipo::Codigo,
         QStringLiteral("Valor string inválido para TpcnIndicadorPagamento: 3")},
        {"tpNFDebito fora da lista",
         comIde("<finNFe>1</finNFe>", "<finNFe>1</finNFe><tpNFDebito>09</tpNFDebito>"),
         Tipo::Codigo, QStringLiteral("Valor string inválido para TtpNFDebito: 09")},
        {"tpNFCredito fora da lista",
         comIde("<finNFe>1</finNFe>", "<finNFe>1</finNFe><tpNFCredito>1</tpNFCredito>"),
         Tipo::Codigo, QStringLiteral("Valor string inválido para TtpNFCredito: 1")},
        {"tpGuia fora da lista",
         NFe(kIde + "<agropecuario><guiaTransito><UFGuia>SP</UFGuia><tpGuia>8</tpGuia>"
                    "</guiaTransito></agropecuario>"),
         Tipo::Codigo, QStringLiteral("Valor string inválido para TtpGuia: 8")},
        {"tpCredPresIBSZFM fora da lista",
         NFe(kIde + Det("<cProd>1</cProd><tpCredPresIBSZFM>5</tpCredPresIBSZFM>")), Tipo::Codigo,
         QStringLiteral("Valor string inválido para TTpCredPresIBSZFM: 5")},
        {"indPag de um pagamento",
         NFe(kIde +
             "<pag><detPag><indPag>7</indPag><tPag>01</tPag><vPag>1.00</vPag></detPag></pag>"),
         Tipo::Codigo, QStringLiteral("Valor string inválido para TpcnIndicadorPagamento: 7")},
        {"inteiro com decimais", comIde("<nNF>10</nNF>", "<nNF>1.5</nNF>"), Tipo::Conversao,
         naoInteiro.arg("1.5")},
        {"inteiro com letras", comIde("<cUF>35</cUF>", "<cUF>3S</cUF>"), Tipo::Conversao,
         naoInteiro.arg("3S")},
        {"inteiro grande demais",
         comIde("<cMunFG>3550308</cMunFG>", "<cMunFG>99999999999</cMunFG>"), Tipo::Conversao,
         naoInteiro.arg("99999999999")},
        {"data e hora inválida", comIde("2024-05-10T14:32:10-03:00", "2024-13-45T14:32:10-03:00"),
         Tipo::Conversao,
         QStringLiteral("'2024-13-45T14:32:10-03:00' não é uma data e hora válida")},
        {"data inválida de um pagamento",
         NFe(kIde + "<pag><detPag><tPag>15</tPag><vPag>1.00</vPag><dPag>10/05/2024</dPag>"
                    "</detPag></pag>"),
         Tipo::Conversao, QStringLiteral("'10/05/2024' não é uma data e hora válida")},
        {"forDia sem dia",
         NFe(kIde + "<cana><safra>2024</safra><forDia><qtde>1.0</qtde></forDia></cana>"),
         Tipo::Conversao, naoInteiro.arg("")},
        {"forDia com dia não inteiro",
         NFe(kIde + "<cana><safra>2024</safra><forDia dia=\"1a\"><qtde>1.0</qtde></forDia></cana>"),
         Tipo::Conversao, naoInteiro.arg("1a")},
    };
    for (const CasoErro& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const Falha f = Erro(caso.xml);
        // The families are compared as integers so that a mismatch prints as two numbers, whatever
        // the way gtest shows a scoped enum.
        EXPECT_EQ(int(f.tipo), int(caso.tipo));
        EXPECT_EQ(f.mensagem, caso.mensagem);
    }
}

TEST(NFeXmlReader, TextoMalFormadoOuSoEspacosFalhaNoParser) {
    // Three spaces are not the same as no content: they go to the parser and come back as an Xml
    // error, while the empty array in the table above is stopped earlier with a Leitor error. The
    // other two inputs are an unclosed document and a declaration with no root element.
    for (const QByteArray& xml :
         {QByteArray("   "), QByteArray("<NFe><infNFe>"), QByteArray("<?xml version=\"1.0\"?>")}) {
        SCOPED_TRACE(xml.toStdString());
        const Falha f = Erro(xml);
        EXPECT_EQ(int(f.tipo), int(Tipo::Xml));
        // The wording comes from the parser, so the test asks for some text and for it not to be
        // the message of an empty file, without fixing the words.
        EXPECT_FALSE(f.mensagem.isEmpty());
        EXPECT_NE(f.mensagem, QStringLiteral("Arquivo xml da Nfe não carregado."));
    }
}

// A document with a DOCTYPE is refused before anything of it is read: its
// entities could reach a local file or take minutes to expand.
TEST(NFeXmlReader, DocumentoComDoctypeEhRecusado) {
    // The entity points to a file that really exists, so an expansion would have something to put
    // between A and B. With a path that leads nowhere the test could pass just because the file
    // was not found.
    QTemporaryDir pasta;
    QFile segredo(pasta.filePath(QStringLiteral("segredo.txt")));
    ASSERT_TRUE(segredo.open(QIODevice::WriteOnly));
    segredo.write("SEGREDO");
    segredo.close();
    // The document is put together by hand because a DOCTYPE must come before the root element.
    // NFe() starts with an XML declaration, which may stand only at the very start of a document,
    // so mid() cuts it off by its length. The path is written as an encoded URL, so spaces or
    // accents in the temporary folder do not break the quoted entity address.
    const QByteArray xml = "<!DOCTYPE NFe [<!ENTITY e SYSTEM \"" +
                           QUrl::fromLocalFile(segredo.fileName()).toEncoded() + "\">]>" +
                           NFe(kIde + Det("<xProd>A&e;B</xProd>"))
                               .mid(int(qstrlen("<?xml version=\"1.0\" "
                                                "encoding=\"UTF-8\"?>")));
    TNFe nfe;
    const Falha f = Erro(&nfe, xml);
    EXPECT_EQ(int(f.tipo), int(Tipo::Xml));
    EXPECT_EQ(f.mensagem,
              QStringLiteral("Documento XML recusado: declaração DOCTYPE não é aceita."));
    // The document has one item, so a count of zero shows that the refusal came before the items
    // were read.
    EXPECT_EQ(nfe.Det.Count(), 0);
}

TEST(NFeXmlReader, ModeloGuardaOQueFoiLidoAntesDaFalha) {
    TNFe nfe;
    // The wrong indPag stands in pag, which is read after ide, emit and det. Reading is not undone
    // on failure, so the model keeps what those groups gave. A caller that catches the exception
    // must not take the model for a complete note, nor for an untouched one.
    const QByteArray xml =
        NFe(kIde + "<emit><CNPJ>12345678000195</CNPJ><xNome>LOJA</xNome></emit>" +
            Det("<cProd>1</cProd>") + "<pag><detPag><indPag>5</indPag></detPag></pag>");
    EXPECT_EQ(int(Erro(&nfe, xml).tipo), int(Tipo::Codigo));
    EXPECT_EQ(nfe.Ide.nNF, 10);
    EXPECT_EQ(nfe.Emit.xNome, QStringLiteral("LOJA"));
    EXPECT_EQ(nfe.Det.Count(), 1);
}

TEST(NFeXmlReader, VersaoComPontoOuVirgula) {
    // The version attribute accepts a point or a comma and ignores spaces around it. It matters
    // beyond this field, since the version decides which fields and which payment layout are read
    // in the tests further down.
    const struct {
        const char* texto;
        double versao;
    } casos[] = {{"4.00", 4.0}, {"4,00", 4.0}, {" 3.10 ", 3.1}, {"2.00", 2.0}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        EXPECT_EQ(Lido(NFe(kIde, QString::fromLatin1(caso.texto))).infNFe.Versao, caso.versao);
    }
}

TEST(NFeXmlReader, IdGuardadoComoEstaNoDocumento) {
    const TNFe nfe = Lido(NFe(kIde));
    // The prefix stays: the model holds NFe followed by the 44 digits, while procNFe.chNFe holds
    // the digits alone. Code that compares the two has to allow for that.
    EXPECT_EQ(nfe.infNFe.ID, kChave);
}

TEST(NFeXmlReader, DataHoraDeEmissaoNoRelogioDoDocumento) {
    // Five spellings of the same wall clock time. The offset is dropped and not applied, so
    // +01:00, Z and no offset at all give 14:32:10 as -03:00 does, and the fraction .250 is
    // dropped too. Converting to local time or UTC would move the emission hour, and near midnight
    // the day as well.
    for (const char* texto :
         {"2024-05-10T14:32:10-03:00", "2024-05-10T14:32:10+01:00", "2024-05-10T14:32:10Z",
          "2024-05-10T14:32:10", "2024-05-10T14:32:10.250-02:00"}) {
        SCOPED_TRACE(texto);
        const TNFe nfe = Lido(NFe(QString(kIde).replace(QStringLiteral("2024-05-10T14:32:10-03:00"),
                                                        QString::fromLatin1(texto))));
        EXPECT_EQ(nfe.Ide.dEmi, Dias(2024, 5, 10, 14, 32, 10));
    }
}

TEST(NFeXmlReader, InteirosComSinalEZerosAEsquerda) {
    // Integers take a sign, leading zeros and spaces around them, and an empty element reads as 0.
    // Text that is not an integer is an error, as the rows with 1.5 and 3S in the error table
    // show.
    const struct {
        const char* texto;
        int valor;
    } casos[] = {{"00123", 123}, {"-12", -12}, {" 7 ", 7}, {"+8", 8}, {"", 0}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        const TNFe nfe = Lido(NFe(QString(kIde).replace(
            QStringLiteral("<nNF>10</nNF>"),
            QStringLiteral("<nNF>%1</nNF>").arg(QString::fromLatin1(caso.texto)))));
        EXPECT_EQ(nfe.Ide.nNF, caso.valor);
    }
    // An element that is not there gives the same 0 as an empty one, so the model cannot tell the
    // two apart.
    EXPECT_EQ(Lido(NFe(QString(kIde).remove(QStringLiteral("<nNF>10</nNF>")))).Ide.nNF, 0);
}

TEST(NFeXmlReader, DecimaisComQualquerSeparador) {
    // When a text has both separators, the later one is taken as the decimal mark: 1.234,56 and
    // 1,234.56 both give 1234.56. Decimals are also more lenient than integers, because a text
    // such as abc reads as zero here, where an integer field would throw.
    const struct {
        const char* texto;
        Currency valor;
    } casos[] = {{"1.234,56", M("1234.56")}, {"1,234.56", M("1234.56")}, {"12,5", M("12.5")},
                 {"abc", Currency()},        {"", Currency()},           {"-3.10", M("-3.1")}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        const TNFe nfe = Lido(NFe(
            kIde + Det(QStringLiteral("<vProd>%1</vProd>").arg(QString::fromLatin1(caso.texto)))));
        EXPECT_EQ(nfe.Det[0].Prod.vProd, caso.valor);
    }
}

TEST(NFeXmlReader, QuantidadeArredondadaPrecoUnitarioInteiro) {
    // Quantities go into a Currency, which keeps four decimals, so 1.23456 becomes 1.2346. The
    // value 0.00005 lies exactly halfway and becomes 0.0001, which fixes rounding half up;
    // rounding half to even would give zero. The unit price is a double and keeps its ten
    // decimals, since cutting it to four would change the product of price and quantity.
    const TNFe nfe = Lido(NFe(kIde + Det("<qCom>1.23456</qCom><vUnCom>12.3456789012</vUnCom>"
                                         "<qTrib>0.00005</qTrib>")));
    EXPECT_EQ(nfe.Det[0].Prod.qCom, M("1.2346"));
    EXPECT_EQ(nfe.Det[0].Prod.qTrib, M("0.0001"));
    EXPECT_DOUBLE_EQ(nfe.Det[0].Prod.vUnCom, 12.3456789012);
}

// ------------------------------------------------------------------ texts

TEST(NFeXmlReader, TextosChegamSemEscapeEmUtf8) {
    // Several ways of writing a special character meet in one document: entities, a numeric
    // reference beyond the 16-bit range, CDATA and plain UTF-8. The QR code address has a raw &
    // that is legal only because of the CDATA section around it.
    const TNFe nfe = Lido(NFe(
        kIde +
            "<emit><CNPJ>12345678000195</CNPJ><xNome>Padaria &amp; Confeitaria Pão Doce</xNome>"
            "<xFant>  Pão &lt;Doce&gt;  </xFant></emit>"
            "<dest><CPF>12345678909</CPF><xNome>Jo&amp;atilde;o &amp; Filhos</xNome></dest>"
            "<entrega><CNPJ>12345678000195</CNPJ><xNome>Depósito "
            "&quot;Sul&quot;</xNome></entrega>" +
            Det("<xProd>A &amp; B &quot;C&quot; &#39;D&#39; Açúcar ½ €&#x1F600;</xProd>") +
            "<transp><modFrete>0</modFrete><transporta><xNome>Transportes Ávila &amp; Cia</xNome>"
            "</transporta></transp>"
            "<infAdic><infCpl>linha 1 &lt;b&gt;</infCpl></infAdic>",
        "4.00",
        "<infNFeSupl><qrCode><![CDATA[https://exemplo.gov.br/qrcode?p=1|2&x=3]]></qrCode>"
        "<urlChave>https://exemplo.gov.br/consulta</urlChave></infNFeSupl>"));
    EXPECT_EQ(nfe.Emit.xNome, QStringLiteral("Padaria & Confeitaria Pão Doce"));
    // Spaces around the text are trimmed, while the escaped angle brackets inside it come through
    // as characters.
    EXPECT_EQ(nfe.Emit.xFant, QStringLiteral("Pão <Doce>"));
    // This name was escaped twice. The parser turns Jo&amp;atilde;o into Jo&atilde;o, and the
    // reader then decodes the named entity that is left, giving João. Without that second step the
    // model would hold the entity as text.
    EXPECT_EQ(nfe.Dest.xNome, QStringLiteral("João & Filhos"));
    EXPECT_EQ(nfe.Entrega.xNome, QStringLiteral("Depósito \"Sul\""));
    EXPECT_EQ(nfe.Det[0].Prod.xProd, QStringLiteral("A & B \"C\" 'D' Açúcar ½ €😀"));
    EXPECT_EQ(nfe.Transp.Transporta.xNome, QStringLiteral("Transportes Ávila & Cia"));
    EXPECT_EQ(nfe.InfAdic.infCpl, QStringLiteral("linha 1 <b>"));
    EXPECT_EQ(nfe.infNFeSupl.qrCode, QStringLiteral("https://exemplo.gov.br/qrcode?p=1|2&x=3"));
    EXPECT_EQ(nfe.infNFeSupl.urlChave, QStringLiteral("https://exemplo.gov.br/consulta"));
}

TEST(NFeXmlReader, CodificacaoDeclaradaDecideOTexto) {
    // The declaration and the bytes are changed together: the text is swapped for the single bytes
    // C7 and C3, which are Ç and Ã in ISO-8859-1 and are not valid UTF-8. This is why the reader
    // is given bytes and not a QString, as the encoding is known only once the declaration has
    // been read.
    QByteArray xml = NFe(kIde + Det("<xProd>MAÇÃ</xProd>"));
    xml.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
    xml.replace(QStringLiteral("MAÇÃ").toUtf8(), QByteArray("MA\xC7\xC3"));
    EXPECT_EQ(Lido(xml).Det[0].Prod.xProd, QStringLiteral("MAÇÃ"));
}

// ------------------------------------------------------------------ envelopes

namespace {
// An authorised protocol for the note of kIde. Tests alter it by literal replacement, as they do
// with kIde, so the spelling of cStat, tpAmb, infProt and the number 135240000000001 is relied on
// below. That number occurs twice, in the Id attribute and in nProt.
const QString kProt = QStringLiteral(
    "<protNFe versao=\"4.00\"><infProt Id=\"ID135240000000001\"><tpAmb>2</tpAmb>"
    "<verAplic>SP_NFCE_1</verAplic><chNFe>35240512345678000195650010000000101123456780</chNFe>"
    "<dhRecbto>2024-05-10T14:33:00-03:00</dhRecbto><nProt>135240000000001</nProt>"
    "<digVal>abc=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
    "<cMsg>200</cMsg><xMsg>Olá &amp; até</xMsg></infProt></protNFe>");

// Wraps the content in a root of the given name. %1 is used twice, for the opening and the closing
// tag, and both places are filled in the same pass as the content, so a % inside the content is
// left alone.
QByteArray Envelope(const QString& raiz, const QString& dentro) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><%1 "
                           "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">%2</%1>")
                .arg(raiz, dentro))
        .toUtf8();
}

// An XML declaration may not occur inside another element, so a note has to lose its own before it
// goes into an envelope, which brings a new one.
QString SemDeclaracao(const QByteArray& xml) {
    return QString::fromUtf8(xml).remove(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}
} // namespace

TEST(NFeXmlReader, NFeSemEnvelopeNaoTemProtocolo) {
    const TNFe nfe = Lido(NFe(kIde));
    // Comparing with a default TProcNFe checks the whole group at once: with no envelope around
    // the note, no protocol field may have been set.
    EXPECT_EQ(nfe.procNFe, TProcNFe());
    EXPECT_EQ(nfe.Ide.nNF, 10);
}

TEST(NFeXmlReader, EnvelopeNfeProcOuProcNFeLeProtocolo) {
    // Both root names must lead to the same result. The last two checks of the loop make sure that
    // the note itself is still found one level further down.
    for (const char* raiz : {"nfeProc", "procNFe"}) {
        SCOPED_TRACE(raiz);
        const TNFe nfe =
            Lido(Envelope(QString::fromLatin1(raiz), SemDeclaracao(NFe(kIde)) + kProt));
        const TProcNFe& p = nfe.procNFe;
        EXPECT_EQ(p.tpAmb, taHomologacao);
        EXPECT_EQ(p.verAplic, QStringLiteral("SP_NFCE_1"));
        EXPECT_EQ(p.chNFe, QStringLiteral("35240512345678000195650010000000101123456780"));
        EXPECT_EQ(p.dhRecbto, Dias(2024, 5, 10, 14, 33, 0));
        EXPECT_EQ(p.nProt, QStringLiteral("135240000000001"));
        EXPECT_EQ(p.digVal, QStringLiteral("abc="));
        EXPECT_EQ(p.cStat, 100);
        EXPECT_EQ(p.xMotivo, QStringLiteral("Autorizado o uso da NF-e"));
        EXPECT_EQ(p.cMsg, 200);
        EXPECT_EQ(p.xMsg, QStringLiteral("Olá & até"));
        EXPECT_EQ(nfe.Ide.nNF, 10);
        EXPECT_EQ(nfe.infNFe.ID, kChave);
    }
}

TEST(NFeXmlReader, EnvelopeSemProtocoloLeANota) {
    // A protocol is optional inside the envelope. The note is not, as the first row of the next
    // test shows.
    const TNFe nfe = Lido(Envelope(QStringLiteral("nfeProc"), SemDeclaracao(NFe(kIde))));
    EXPECT_TRUE(nfe.procNFe.nProt.isEmpty());
    EXPECT_EQ(nfe.Ide.nNF, 10);
}

// Documents that once read as "true" with an empty or wrong model: a
// processed note without its note, and a protocol whose status or number is
// not a number.
TEST(NFeXmlReader, EnvelopeIncompletoOuProtocoloNaoNumericoFalha) {
    // The declaration is stripped once here, and the table then joins the same note with different
    // protocols.
    const QString nota = SemDeclaracao(NFe(kIde));
    // Faults in the protocol come out in the Xml family with the name of the field, unlike the
    // Conversao errors of the note's own integers. The model keeps nProt as text, yet one letter
    // in it is refused. Replacing its number also changes the Id attribute of infProt, and the
    // message still names nProt, so the attribute is not what is complained about.
    const struct {
        const char* nome;
        QByteArray xml;
        Tipo tipo;
        QString mensagem;
    } casos[] = {
        {"nfeProc sem NFe", Envelope(QStringLiteral("nfeProc"), kProt), Tipo::Leitor,
         QStringLiteral("Arquivo xml incorreto.")},
        {"cStat abc",
         Envelope(QStringLiteral("nfeProc"),
                  nota + QString(kProt).replace(QStringLiteral("<cStat>100</cStat>"),
                                                QStringLiteral("<cStat>abc</cStat>"))),
         Tipo::Xml, QStringLiteral("Valor inválido no campo cStat: \"abc\"")},
        {"nProt com letra",
         Envelope(QStringLiteral("nfeProc"),
                  nota + QString(kProt).replace(QStringLiteral("135240000000001"),
                                                QStringLiteral("13524000000000X"))),
         Tipo::Xml, QStringLiteral("Valor inválido no campo nProt: \"13524000000000X\"")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const Falha f = Erro(c.xml);
        EXPECT_EQ(int(f.tipo), int(c.tipo));
        EXPECT_EQ(f.mensagem, c.mensagem);
    }
}

TEST(NFeXmlReader, ProtocoloSemTpAmbEComPrefixo) {
    // Two deviations at once. With no tpAmb the environment falls back to taProducao, the same
    // default that Ide.tpAmb has. The prefix on infProt belongs to a foreign namespace, urn:p, and
    // the element is still found, so the match is made on the local name and not on the namespace.
    QString prot = kProt;
    prot.replace(QStringLiteral("<tpAmb>2</tpAmb>"), QString())
        .replace(QStringLiteral("<infProt "), QStringLiteral("<p:infProt xmlns:p=\"urn:p\" "))
        .replace(QStringLiteral("</infProt>"), QStringLiteral("</p:infProt>"));
    const TNFe nfe = Lido(Envelope(QStringLiteral("nfeProc"), SemDeclaracao(NFe(kIde)) + prot));
    EXPECT_EQ(nfe.procNFe.nProt, QStringLiteral("135240000000001"));
    EXPECT_EQ(nfe.procNFe.tpAmb, taProducao);
}

TEST(NFeXmlReader, ElementosComPrefixoDeclaradoSaoEncontrados) {
    // The declaration has to go first, because the replacement of < below would otherwise turn
    // <?xml into <nfe:?xml.
    QString xml = SemDeclaracao(NFe(kIde + Det("<cProd>7</cProd><xProd>PÃO</xProd>")));
    // The order of the three steps matters. The first puts the prefix after each <, which also
    // spoils the closing tags: </ide> becomes <nfe:/ide>. The second repairs them to </nfe:ide>.
    // The third binds the prefix to the namespace, without which the document would use an
    // undeclared prefix.
    xml.replace(QStringLiteral("<"), QStringLiteral("<nfe:"))
        .replace(QStringLiteral("<nfe:/"), QStringLiteral("</nfe:"))
        .replace(QStringLiteral("xmlns="), QStringLiteral("xmlns:nfe="));
    const TNFe nfe = Lido(xml.toUtf8());
    EXPECT_EQ(nfe.infNFe.ID, kChave);
    EXPECT_EQ(nfe.Ide.nNF, 10);
    ASSERT_EQ(nfe.Det.Count(), 1);
    EXPECT_EQ(nfe.Det[0].Prod.xProd, QStringLiteral("PÃO"));
}

TEST(NFeXmlReader, ElementoRepetidoValeOPrimeiro) {
    // The second ide differs from the first in nNF alone, 99 against 10, so the value in the model
    // tells which of the two was read.
    const TNFe nfe = Lido(NFe(kIde + QString(kIde).replace(QStringLiteral("<nNF>10</nNF>"),
                                                           QStringLiteral("<nNF>99</nNF>"))));
    EXPECT_EQ(nfe.Ide.nNF, 10);
}

// ------------------------------------------------------------------ collections

TEST(NFeXmlReader, ItensNumeradosPelaPosicao) {
    // The nItem attributes are 5, 7 and 9 on purpose. The model numbers the items 1, 2 and 3 by
    // their place in the document, so the attribute has no effect and gaps in it do not reach the
    // model.
    const TNFe nfe = Lido(NFe(kIde + Det("<cProd>A</cProd>", {}, "5") +
                              Det("<cProd>B</cProd>", {}, "7") + Det("<cProd>C</cProd>", {}, "9")));
    ASSERT_EQ(nfe.Det.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nfe.Det[i].Prod.nItem, i + 1);
        EXPECT_EQ(nfe.Det[i].Prod.cProd, QString(QChar(u'A' + i)));
    }
}

// The layout's limits (990 items, 20 MB) are checked before anything is read.
TEST(NFeXmlReader, DocumentoAcimaDosLimitesEhRecusadoAntesDeLer) {
    // Makes n numbered items, so that the last one can be recognised by its product code after
    // reading.
    const auto itens = [](int n) {
        QString dets;
        for (int i = 1; i <= n; ++i)
            dets += Det(QStringLiteral("<cProd>%1</cProd>").arg(i), {}, QString::number(i));
        return dets;
    };
    // The limit is inclusive: 990 items are read in full and 991 are refused in the table below.
    const TNFe lido = Lido(NFe(kIde + itens(990)));
    ASSERT_EQ(lido.Det.Count(), 990);
    EXPECT_EQ(lido.Det[989].Prod.cProd, QStringLiteral("990"));

    // This document is well formed and has a single item, so nothing but its size can cause the
    // refusal. A comment <!-- --> takes 8 bytes, so repeating it one time more than an eighth of
    // the limit passes the limit without changing the contents.
    QByteArray grande = NFe(kIde + Det("<cProd>A</cProd>"));
    grande.insert(grande.indexOf("<ide>"),
                  QByteArray("<!-- -->").repeated(kMaxBytesDocumentoNFe / 8 + 1));
    // The item limit is tried on a bare note and inside an envelope, so the count must not depend
    // on the root element. In the envelope row mid(38) cuts the XML declaration that NFe() writes,
    // which is 38 characters long.
    const struct {
        const char* nome;
        QByteArray xml;
        QString mensagem;
    } casos[] = {
        {"991-itens", NFe(kIde + itens(991)),
         QStringLiteral("Documento recusado: 991 itens, acima do limite de 990 itens da NF-e.")},
        // A det of any kind counts, as the item reading would take it.
        {"991-itens-vazios-num-envelope",
         QByteArray("<nfeProc>") + NFe(kIde + QStringLiteral("<det/>").repeated(991)).mid(38) +
             QByteArray("</nfeProc>"),
         QStringLiteral("Documento recusado: 991 itens, acima do limite de 990 itens da NF-e.")},
        {"mais-de-20-mb", grande,
         QStringLiteral("Documento recusado: o arquivo tem mais de 20 MB, acima do limite de um "
                        "documento da NF-e.")},
        // The size alone refuses it: text that would not even parse.
        {"mais-de-20-mb-sem-xml", QByteArray(kMaxBytesDocumentoNFe + 1, '<'),
         QStringLiteral("Documento recusado: o arquivo tem mais de 20 MB, acima do limite de um "
                        "documento da NF-e.")},
    };
    // The loop does not use Erro because it needs the exact class EFisDocumentoAcimaDoLimite,
    // where Erro tells just families apart. Another exception would leave the test and fail it,
    // and a document that is read after all reaches ADD_FAILURE.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TNFe nfe;
        TNFeXmlReader leitor(&nfe);
        leitor.SetArquivo(c.xml);
        try {
            leitor.LerXml();
            ADD_FAILURE() << "read";
        } catch (const EFisDocumentoAcimaDoLimite& e) {
            EXPECT_EQ(e.Mensagem(), c.mensagem);
        }
        // The whole model is compared with a fresh one. This differs from failures in the middle
        // of reading, which leave the groups read so far in the model.
        EXPECT_TRUE(nfe == TNFe());
    }
}

TEST(NFeXmlReader, DetSemProdAindaCriaOItem) {
    // An item is created for the det element itself, before its prod is looked for.
    const TNFe nfe = Lido(NFe(kIde + "<det nItem=\"1\"><infAdProd>só obs</infAdProd></det>"));
    ASSERT_EQ(nfe.Det.Count(), 1);
    // The number comes from the position and is set even without a prod, so the expected product
    // is a default one with nItem 1. Comparing the whole struct makes sure that no other field was
    // filled.
    TProd vazio;
    vazio.nItem = 1;
    EXPECT_EQ(nfe.Det[0].Prod, vazio);
    EXPECT_EQ(nfe.Det[0].infAdProd, QStringLiteral("só obs"));
}

TEST(NFeXmlReader, ColecoesEsvaziadasAntesDeLer) {
    // The document has one entry in most of the collections, but no reboque and no obsFisco,
    // although the groups around them, transp and infAdic, are there.
    const QByteArray xml =
        NFe(QString(kIde).replace(QStringLiteral("</ide>"),
                                  QStringLiteral("<NFref><refNFe>1</refNFe></NFref></ide>")) +
            "<autXML><CPF>12345678909</CPF></autXML>" + Det("<cProd>1</cProd><NVE>AA0001</NVE>") +
            "<transp><modFrete>1</modFrete><vol><qVol>1</qVol><lacres><nLacre>L1</nLacre></lacres>"
            "</vol></transp><cobr><dup><nDup>001</nDup><vDup>1.00</vDup></dup></cobr>"
            "<pag><detPag><tPag>01</tPag><vPag>1.00</vPag></detPag></pag>"
            "<infAdic><obsCont xCampo=\"a\"><xTexto>b</xTexto></obsCont></infAdic>");
    // The model starts with more entries than the document holds, so a reader that appended would
    // give counts that are too high, and one that skipped absent collections would leave the
    // trailer and the obsFisco entry behind.
    TNFe nfe;
    nfe.Det.New();
    nfe.Det.New();
    nfe.autXML.New();
    nfe.Ide.NFref.New();
    nfe.Transp.Vol.New();
    nfe.Transp.Vol.New();
    nfe.Transp.Reboque.New();
    nfe.Cobr.Dup.New();
    nfe.pag.New();
    nfe.pag.New();
    nfe.InfAdic.obsCont.New();
    nfe.InfAdic.obsFisco.New();
    TNFeXmlReader leitor(&nfe);
    leitor.SetArquivo(xml);
    // The same reader runs twice on the bytes it was given once. The second pass must give the
    // same counts, which would double if the nested collections, such as the seals of a volume or
    // the NVE codes, were not rebuilt as well.
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        ASSERT_TRUE(leitor.LerXml());
        EXPECT_EQ(nfe.Ide.NFref.Count(), 1);
        EXPECT_EQ(nfe.autXML.Count(), 1);
        EXPECT_EQ(nfe.Det.Count(), 1);
        EXPECT_EQ(nfe.Det[0].Prod.NVE.Count(), 1);
        EXPECT_EQ(nfe.Transp.Vol.Count(), 1);
        EXPECT_EQ(nfe.Transp.Vol[0].Lacres.Count(), 1);
        EXPECT_EQ(nfe.Transp.Reboque.Count(), 0);
        EXPECT_EQ(nfe.Cobr.Dup.Count(), 1);
        EXPECT_EQ(nfe.pag.Count(), 1);
        EXPECT_EQ(nfe.InfAdic.obsCont.Count(), 1);
        EXPECT_EQ(nfe.InfAdic.obsFisco.Count(), 0);
    }
}

TEST(NFeXmlReader, GrupoAusenteNaoMexeNoModelo) {
    // Values are placed in groups the document does not have. They stay as they were, so a model
    // that is used again carries the transport, billing or issuer of an earlier note into a note
    // without those groups. Use a fresh TNFe when that is not wanted.
    TNFe nfe;
    nfe.Transp.Vol.New().esp = QStringLiteral("CAIXA");
    nfe.Transp.modFrete = mfSemFrete;
    nfe.Cobr.Dup.New();
    nfe.Emit.xNome = QStringLiteral("ANTES");
    Le(nfe, NFe(kIde));
    EXPECT_EQ(nfe.Transp.Vol.Count(), 1);
    EXPECT_EQ(nfe.Transp.modFrete, mfSemFrete);
    EXPECT_EQ(nfe.Cobr.Dup.Count(), 1);
    EXPECT_EQ(nfe.Emit.xNome, QStringLiteral("ANTES"));
}

TEST(NFeXmlReader, TranspSemVolEsvaziaOsVolumes) {
    TNFe nfe;
    // The counterpart of the test before. Once the transp element is there, its collections are
    // emptied even though it lists no volume, so an old volume does not survive.
    nfe.Transp.Vol.New();
    Le(nfe, NFe(kIde + "<transp><modFrete>9</modFrete></transp>"));
    EXPECT_EQ(nfe.Transp.Vol.Count(), 0);
    EXPECT_EQ(nfe.Transp.modFrete, mfSemFrete);
}

TEST(NFeXmlReader, TresNFrefEmOrdem) {
    // Three references with different keys, to pin that entries are appended in document order and
    // that a repeated NFref does not follow the rule of the first element alone.
    const TNFe nfe = Lido(NFe(QString(kIde).replace(
        QStringLiteral("</ide>"),
        QStringLiteral("<NFref><refNFe>A</refNFe></NFref><NFref><refNFe>B</refNFe></NFref>"
                       "<NFref><refNFe>C</refNFe></NFref></ide>"))));
    ASSERT_EQ(nfe.Ide.NFref.Count(), 3);
    EXPECT_EQ(nfe.Ide.NFref[0].refNFe, QStringLiteral("A"));
    EXPECT_EQ(nfe.Ide.NFref[1].refNFe, QStringLiteral("B"));
    EXPECT_EQ(nfe.Ide.NFref[2].refNFe, QStringLiteral("C"));
}

// ------------------------------------------------------------------ payments

namespace {
// Cash of 20.00 and a credit card of 15.00, with 5.00 of change. The first payment has an indPag
// and the second has none, and the second alone has a card group.
const QString kDoisPagamentos =
    QStringLiteral("<pag><detPag><indPag>0</indPag><tPag>01</tPag><vPag>20.00</vPag></detPag>"
                   "<detPag><tPag>03</tPag><vPag>15.00</vPag><card><tpIntegra>1</tpIntegra>"
                   "<CNPJ>11222333000181</CNPJ><tBand>02</tBand><cAut>A1</cAut></card></detPag>"
                   "<vTroco>5.00</vTroco></pag>");
}

TEST(NFeXmlReader, TrocoComDoisPagamentos) {
    const TNFe nfe = Lido(NFe(kIde + kDoisPagamentos));
    // The change belongs to the pag group as a whole, so it sits on the collection and not on one
    // of its payments.
    EXPECT_EQ(nfe.pag.vTroco, M("5"));
    ASSERT_EQ(nfe.pag.Count(), 2);
    EXPECT_EQ(nfe.pag[0].indPag, ipVista);
    EXPECT_EQ(nfe.pag[0].tPag, fpDinheiro);
    EXPECT_EQ(nfe.pag[0].vPag, M("20"));
    // An absent indPag gets a value of its own and is not mixed up with code 0, which is ipVista
    // on the first payment. A code outside the list is an error, as the table of errors shows.
    EXPECT_EQ(nfe.pag[1].indPag, ipNenhum);
    EXPECT_EQ(nfe.pag[1].tPag, fpCartaoCredito);
    EXPECT_EQ(nfe.pag[1].vPag, M("15"));
    // The fields of the card group are flattened into the payment item; the model has no separate
    // card object.
    EXPECT_EQ(nfe.pag[1].tpIntegra, tiPagIntegrado);
    EXPECT_EQ(nfe.pag[1].CNPJ, QStringLiteral("11222333000181"));
    EXPECT_EQ(nfe.pag[1].tBand, bcMasterCard);
    EXPECT_EQ(nfe.pag[1].cAut, QStringLiteral("A1"));
}

TEST(NFeXmlReader, PagamentoSemTPagEhDinheiroCartaoSemBandeira) {
    const TNFe nfe = Lido(
        NFe(kIde +
            "<pag><detPag><vPag>3.00</vPag><card><tpIntegra>2</tpIntegra></card></detPag></pag>"));
    ASSERT_EQ(nfe.pag.Count(), 1);
    // Without tPag the payment is taken as cash, code 01, so the model cannot show that the
    // element was not there. The card brand is treated differently: when absent it holds
    // ValorNaoInformado, which tells it from a real brand.
    EXPECT_EQ(nfe.pag[0].tPag, fpDinheiro);
    EXPECT_EQ(FormaPagamentoParaTexto(nfe.pag[0].tPag), QStringLiteral("01"));
    EXPECT_EQ(int(nfe.pag[0].tBand), int(ValorNaoInformado));
    EXPECT_EQ(nfe.pag[0].tpIntegra, tiPagNaoIntegrado);
}

TEST(NFeXmlReader, PagamentosPorVersao) {
    // In layout 3.10 each pag element is itself a payment. In 4.00 there is one pag with detPag
    // children.
    const QString pag31 = QStringLiteral("<pag><tPag>01</tPag><vPag>1.00</vPag></pag>"
                                         "<pag><tPag>04</tPag><vPag>2.00</vPag></pag>");
    // Each model starts with three payments and a change of 7, so the counts show what the version
    // does. In 4.00 the payments are cleared even with no pag element, but the change is
    // overwritten just when the group is there. In 3.10 two pag elements give two payments and the
    // change is left alone. In 2.00 the payments are not touched, so the three from before remain.
    const struct {
        const char* nome;
        QByteArray xml;
        int pagamentos;
        Currency troco;
    } casos[] = {
        {"4.00 sem detPag", NFe(kIde + "<pag><vTroco>1.00</vTroco></pag>"), 0, M("1")},
        {"4.00 sem pag", NFe(kIde), 0, M("7")},
        {"3.10 com dois pag", NFe(kIde + pag31, QStringLiteral("3.10")), 2, M("7")},
        {"2.00 não lê pagamentos", NFe(kIde + pag31, QStringLiteral("2.00")), 3, M("7")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        TNFe nfe;
        nfe.pag.vTroco = M("7");
        for (int i = 0; i < 3; ++i)
            nfe.pag.New();
        Le(nfe, caso.xml);
        EXPECT_EQ(nfe.pag.Count(), caso.pagamentos);
        EXPECT_EQ(nfe.pag.vTroco, caso.troco);
    }
    // The loop checks counts alone, so the 3.10 document is read once more to see that the
    // contents reach the right payment.
    const TNFe nfe31 = Lido(NFe(kIde + pag31, QStringLiteral("3.10")));
    EXPECT_EQ(nfe31.pag[1].tPag, fpCartaoDebito);
    EXPECT_EQ(nfe31.pag[1].vPag, M("2"));
}

// ------------------------------------------------------------------ identification and parties

TEST(NFeXmlReader, NFCeSemDest) {
    const TNFe nfe = Lido(NFe(kIde));
    // With no dest group the indicator is inNaoContribuinte. A dest that is there but has no
    // indIEDest gives inContribuinte, as the next test shows, so the two situations stay apart in
    // the model.
    EXPECT_EQ(nfe.Dest.indIEDest, inNaoContribuinte);
    EXPECT_TRUE(nfe.Dest.CNPJCPF.isEmpty());
}

TEST(NFeXmlReader, DestComCPFOuCNPJ) {
    // CNPJ and CPF share one field. The CNPJ wins when both are there, and a CNPJ made of a space
    // counts as absent, so the CPF is used. A foreign identification does not go into this field,
    // which stays empty.
    const struct {
        const char* dest;
        const char* esperado;
    } casos[] = {{"<CPF>12345678909</CPF>", "12345678909"},
                 {"<CNPJ>11222333000181</CNPJ><CPF>12345678909</CPF>", "11222333000181"},
                 {"<CNPJ> </CNPJ><CPF>12345678909</CPF>", "12345678909"},
                 {"<idEstrangeiro>X1</idEstrangeiro>", ""}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.dest);
        const TNFe nfe = Lido(NFe(kIde + "<dest>" + QString::fromLatin1(caso.dest) + "</dest>"));
        EXPECT_EQ(nfe.Dest.CNPJCPF, QString::fromLatin1(caso.esperado));
        EXPECT_EQ(nfe.Dest.indIEDest, inContribuinte);
    }
}

TEST(NFeXmlReader, CodigoNumericoZeroViraMenosDois) {
    // A code of zero and an absent code are both stored as -2 and not as 0, so code that looks for
    // a note without a numeric code has to test for -2. Other values are plain integers: 00001030
    // gives 1030.
    const struct {
        const char* cNF;
        int valor;
    } casos[] = {{"<cNF>00000000</cNF>", -2}, {"", -2}, {"<cNF>00001030</cNF>", 1030}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.cNF);
        EXPECT_EQ(Lido(NFe(QString(kIde).replace(QStringLiteral("<cNF>12345678</cNF>"),
                                                 QString::fromLatin1(caso.cNF))))
                      .Ide.cNF,
                  caso.valor);
    }
}

TEST(NFeXmlReader, PaisPadraoSoNosEnderecos) {
    // The addresses cover both triggers of the default: cPais written as 0 for the issuer and not
    // written at all for the recipient. Code 1058 and the name BRASIL are then filled in together.
    // The delivery place has the same fields but gets no default, so its code stays 0.
    const TNFe nfe = Lido(
        NFe(kIde + "<emit><CNPJ>12345678000195</CNPJ><enderEmit><xLgr>R</xLgr><cPais>0</cPais>"
                   "</enderEmit></emit><dest><CPF>12345678909</CPF><enderDest><xLgr>R</xLgr>"
                   "</enderDest></dest><entrega><CPF>12345678909</CPF><xLgr>R</xLgr></entrega>"));
    EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(nfe.Emit.EnderEmit.xPais, QStringLiteral("BRASIL"));
    EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
    EXPECT_EQ(nfe.Dest.EnderDest.xPais, QStringLiteral("BRASIL"));
    EXPECT_EQ(nfe.Entrega.cPais, 0);
    EXPECT_TRUE(nfe.Entrega.xPais.isEmpty());
}

TEST(NFeXmlReader, CodigosDesconhecidosOuAusentesLeniente) {
    // Wraps a CRT element, or nothing when the argument is empty, in a small issuer and returns
    // the regime that was read.
    const auto regime = [](const char* crt) {
        return Lido(NFe(kIde + "<emit><CNPJ>12345678000195</CNPJ>" + QString::fromLatin1(crt) +
                        "</emit>"))
            .Emit.CRT;
    };
    EXPECT_EQ(regime(""), crtRegimeNormal);
    // This list is lenient: the unknown code 7 gives the same value as no element, with no
    // exception. Fields such as indPag or tpNFDebito throw on an unknown code instead, so the kind
    // of conversion must be kept when a field is changed.
    EXPECT_EQ(regime("<CRT>7</CRT>"), crtRegimeNormal);
    EXPECT_EQ(regime("<CRT>1</CRT>"), crtSimplesNacional);
    EXPECT_EQ(regime("<CRT>4</CRT>"), crtMEI);

    // An empty argument takes the tpAmb element out of kIde altogether, which tests the default.
    const auto ambiente = [](const char* tpAmb) {
        return Lido(NFe(QString(kIde).replace(QStringLiteral("<tpAmb>2</tpAmb>"),
                                              QString::fromLatin1(tpAmb))))
            .Ide.tpAmb;
    };
    EXPECT_EQ(ambiente(""), taProducao);
    // An unknown environment reads as production, as does an absent one. Test notes are recognised
    // by code 2 alone.
    EXPECT_EQ(ambiente("<tpAmb>3</tpAmb>"), taProducao);
    EXPECT_EQ(ambiente("<tpAmb>1</tpAmb>"), taProducao);
    EXPECT_EQ(ambiente("<tpAmb>2</tpAmb>"), taHomologacao);
}

TEST(NFeXmlReader, IdentificacaoCompleta) {
    // A model 55 note that carries the optional fields of ide and four references, one of each
    // kind: a paper invoice, a rural producer's note, a fiscal printer coupon and a transport
    // document.
    const TNFe nfe = Lido(
        NFe("<ide><cUF>35</cUF><cNF>12345678</cNF><natOp>VENDA</natOp><mod>55</mod><serie>2</serie>"
            "<nNF>123</nNF><dhEmi>2024-05-10T14:32:10-03:00</dhEmi>"
            "<dhSaiEnt>2024-05-11T08:00:00-03:00</dhSaiEnt><dPrevEntrega>2024-05-20</dPrevEntrega>"
            "<tpNF>0</tpNF><idDest>2</idDest><cMunFG>3550308</cMunFG><cMunFGIBS>3550308</cMunFGIBS>"
            "<tpImp>1</tpImp><tpEmis>9</tpEmis><cDV>7</cDV><tpAmb>2</tpAmb><finNFe>4</finNFe>"
            "<tpNFDebito>02</tpNFDebito><tpNFCredito>03</tpNFCredito><indFinal>1</indFinal>"
            "<indPres>4</indPres><indIntermed>1</indIntermed><procEmi>3</procEmi>"
            "<verProc>VELK 1.2</verProc><dhCont>2024-05-10T14:00:00-03:00</dhCont>"
            "<xJust>Falha de comunicação com a SEFAZ</xJust><cIndOp>123456</cIndOp>"
            "<NFref><refNF><cUF>35</cUF><AAMM>2405</AAMM><CNPJ>11222333000181</CNPJ><mod>01</mod>"
            "<serie>1</serie><nNF>55</nNF></refNF></NFref>"
            "<NFref><refNFP><cUF>31</cUF><AAMM>2404</AAMM><CPF>12345678909</CPF><IE>ISENTO</IE>"
            "<mod>04</mod><serie>0</serie><nNF>9</nNF></refNFP></NFref>"
            "<NFref><refECF><mod>2D</mod><nECF>001</nECF><nCOO>000123</nCOO></refECF></NFref>"
            "<NFref><refCTe>35240511222333000181570010000000011000000010</refCTe></NFref></ide>"));
    const TIde& i = nfe.Ide;
    EXPECT_EQ(i.modelo, 55);
    EXPECT_EQ(i.serie, 2);
    EXPECT_EQ(i.nNF, 123);
    // The document has no indPag, so the field holds its value for not informed.
    EXPECT_EQ(i.indPag, ipNenhum);
    EXPECT_EQ(i.dSaiEnt, Dias(2024, 5, 11, 8));
    EXPECT_EQ(i.dPrevEntrega, Dias(2024, 5, 20));
    EXPECT_EQ(i.tpNF, tnEntrada);
    EXPECT_EQ(i.idDest, doInterestadual);
    EXPECT_EQ(i.cMunFGIBS, 3550308);
    EXPECT_EQ(i.tpImp, tiRetrato);
    EXPECT_EQ(i.tpEmis, teOffLine);
    EXPECT_EQ(i.cDV, 7);
    EXPECT_EQ(i.finNFe, fnDevolucao);
    EXPECT_EQ(i.tpNFDebito, tdAnulacao);
    EXPECT_EQ(i.tpNFCredito, tcRetorno);
    EXPECT_EQ(i.indFinal, cfConsumidorFinal);
    EXPECT_EQ(i.indPres, pcEntregaDomicilio);
    EXPECT_EQ(i.indIntermed, iiOperacaoComIntermediador);
    EXPECT_EQ(i.procEmi, peContribuinteAplicativoFisco);
    EXPECT_EQ(i.verProc, QStringLiteral("VELK 1.2"));
    EXPECT_EQ(i.dhCont, Dias(2024, 5, 10, 14));
    EXPECT_EQ(i.xJust, QStringLiteral("Falha de comunicação com a SEFAZ"));
    EXPECT_EQ(i.cIndOp, QStringLiteral("123456"));
    ASSERT_EQ(i.NFref.Count(), 4);
    // The series and the model 01 are integers in this reference, so the leading zero is gone. The
    // month 2405 is text and would keep one.
    EXPECT_EQ(i.NFref[0].RefNF,
              (TRefNF{35, QStringLiteral("2405"), QStringLiteral("11222333000181"), 1, 1, 55}));
    // The CPF of the producer goes into the field shared with the CNPJ. The model of this
    // reference is text, and yet 04 arrives as 4, without its zero.
    EXPECT_EQ(i.NFref[1].RefNFP, (TRefNFP{31, QStringLiteral("2404"), QStringLiteral("12345678909"),
                                          QStringLiteral("ISENTO"), QStringLiteral("4"), 0, 9}));
    // Each entry fills the one group it was written with; the others stay at their defaults.
    EXPECT_EQ(i.NFref[1].RefNF, TRefNF());
    EXPECT_EQ(i.NFref[2].RefECF,
              (TRefECF{ECFModRef2D, QStringLiteral("001"), QStringLiteral("000123")}));
    EXPECT_EQ(i.NFref[3].refCTe, QStringLiteral("35240511222333000181570010000000011000000010"));
}

TEST(NFeXmlReader, Versao200LeDatasSeparadasEIgnoraCamposNovos) {
    // The document mixes both layouts on purpose. It has the separate dates of 2.00 and also a
    // dhEmi with another date, plus fields that 2.00 does not read and whose codes differ from the
    // defaults. A value that leaks through is therefore seen.
    const TNFe nfe =
        Lido(NFe("<ide><cUF>35</cUF><indPag>1</indPag><mod>55</mod><dEmi>2010-03-04</dEmi>"
                 "<dSaiEnt>2010-03-05</dSaiEnt><hSaiEnt>10:20:30</hSaiEnt>"
                 "<dhEmi>2024-05-10T14:32:10-03:00</dhEmi><tpNF>1</tpNF><idDest>3</idDest>"
                 "<indFinal>1</indFinal><indPres>1</indPres><indIntermed>1</indIntermed></ide>"
                 "<dest><CNPJ>11222333000181</CNPJ><idEstrangeiro>X</idEstrangeiro><xNome>D</xNome>"
                 "<indIEDest>9</indIEDest><IM>55</IM></dest>",
                 QStringLiteral("2.00")));
    EXPECT_EQ(nfe.Ide.indPag, ipPrazo);
    // The date comes from dEmi in 2010 and not from dhEmi in 2024, so the version and not the
    // presence of an element decides which one is read.
    EXPECT_EQ(nfe.Ide.dEmi, Dias(2010, 3, 4));
    EXPECT_EQ(nfe.Ide.dSaiEnt, Dias(2010, 3, 5));
    // The time of departure is kept apart from the date, as a fraction of a day: 10:20:30 is 37230
    // seconds, and 37230 / 86400 is about 0.4309.
    EXPECT_DOUBLE_EQ(nfe.Ide.hSaiEnt, (10 * 3600 + 20 * 60 + 30) / 86400.0);
    // Although the document says idDest 3, the field keeps its default, and the same holds for the
    // fields checked below, except the recipient's name.
    EXPECT_EQ(nfe.Ide.idDest, doInterna);
    EXPECT_EQ(nfe.Ide.indFinal, cfNao);
    EXPECT_EQ(nfe.Ide.indPres, pcNao);
    EXPECT_EQ(nfe.Ide.indIntermed, iiSemOperacao);
    EXPECT_TRUE(nfe.Dest.idEstrangeiro.isEmpty());
    EXPECT_EQ(nfe.Dest.indIEDest, inContribuinte);
    EXPECT_TRUE(nfe.Dest.IM.isEmpty());
    EXPECT_EQ(nfe.Dest.xNome, QStringLiteral("D"));
}

TEST(NFeXmlReader, HoraDeSaidaDaVersao200) {
    // Hours and minutes have to be numbers, but seconds are lenient: 10:20:xx and 10:20 both give
    // 37200, which is 10 * 3600 + 20 * 60. An empty text is midnight and not an error. The row
    // 25:00:00 is made of numbers and still fails, because the hour is out of range.
    const struct {
        const char* hora;
        int segundos; // -1: conversion error
    } casos[] = {{"10:20:30", 37230}, {"10:20:xx", 37200}, {"10:20", 37200}, {"", 0},
                 {"ab:20:30", -1},    {"10:x0:30", -1},    {"25:00:00", -1}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.hora);
        const QByteArray xml =
            NFe(QStringLiteral("<ide><dEmi>2010-03-04</dEmi><hSaiEnt>%1</hSaiEnt></ide>")
                    .arg(QString::fromLatin1(caso.hora)),
                QStringLiteral("2.00"));
        if (caso.segundos < 0) {
            const Falha f = Erro(xml);
            EXPECT_EQ(int(f.tipo), int(Tipo::Conversao));
            // The message quotes the text of hSaiEnt as it was written, without the date that
            // belongs to it.
            EXPECT_EQ(f.mensagem,
                      QStringLiteral("'%1' não é uma data e hora válida").arg(caso.hora));
        } else {
            EXPECT_DOUBLE_EQ(Lido(xml).Ide.hSaiEnt, caso.segundos / 86400.0);
        }
    }
}

TEST(NFeXmlReader, PartesDoDocumento) {
    // The parties and the smaller groups of a note, mostly with distinct values, so that fields
    // read into each other's place show up.
    const TNFe nfe = Lido(NFe(
        kIde +
        "<emit><CPF>12345678909</CPF><xNome>EMITENTE</xNome><xFant>FANTASIA</xFant>"
        "<enderEmit><xLgr>RUA A</xLgr><nro>1</nro><xCpl>SALA 2</xCpl><xBairro>CENTRO</xBairro>"
        "<cMun>3550308</cMun><xMun>SÃO PAULO</xMun><UF>SP</UF><CEP>01001000</CEP>"
        "<cPais>1058</cPais><xPais>Brasil</xPais><fone>1133334444</fone></enderEmit>"
        "<IE>123456789012</IE><IEST>1</IEST><IM>2</IM><CNAE>4711302</CNAE><CRT>3</CRT>"
        "<ISUFEmit>3</ISUFEmit></emit>"
        "<avulsa><CNPJ>11222333000181</CNPJ><xOrgao>SEFAZ</xOrgao><matr>77</matr>"
        "<xAgente>AGENTE</xAgente><fone>11</fone><UF>SP</UF><nDAR>D1</nDAR>"
        "<dEmi>2024-05-01</dEmi><vDAR>12.34</vDAR><repEmi>R1</repEmi><dPag>2024-05-02</dPag>"
        "</avulsa>"
        "<dest><CNPJ>11222333000181</CNPJ><xNome>DESTINO</xNome><enderDest><xLgr>RUA B</xLgr>"
        "<cMun>3304557</cMun><UF>RJ</UF><CEP>20000000</CEP><cPais>1058</cPais>"
        "<xPais>BRASIL</xPais></enderDest><indIEDest>2</indIEDest><IE>ISENTO</IE>"
        "<ISUF>S1</ISUF><IM>I1</IM><email>a@b.com.br</email></dest>"
        "<retirada><CNPJ>11222333000181</CNPJ><xNome>RETIRA</xNome><xLgr>RUA C</xLgr><nro>3</nro>"
        "<xCpl>X</xCpl><xBairro>B</xBairro><cMun>3550308</cMun><xMun>SÃO PAULO</xMun><UF>SP</UF>"
        "<CEP>01001001</CEP><cPais>1058</cPais><xPais>BRASIL</xPais><fone>99</fone>"
        "<email>r@b.com</email><IE>111</IE></retirada>"
        "<autXML><CNPJ>11222333000181</CNPJ></autXML><autXML><CPF>12345678909</CPF></autXML>"
        "<infIntermed><CNPJ>44555666000177</CNPJ><idCadIntTran>LOJA1</idCadIntTran></infIntermed>"
        "<agropecuario><defensivo><nReceituario>R1</nReceituario><CPFRespTec>12345678909"
        "</CPFRespTec></defensivo><defensivo><nReceituario>R2</nReceituario></defensivo>"
        "<guiaTransito><UFGuia>MT</UFGuia><tpGuia>2</tpGuia><serieGuia>A</serieGuia>"
        "<nGuia>000123</nGuia></guiaTransito></agropecuario>"));
    // The issuer is a person here, and the CPF uses the same field as a CNPJ would.
    EXPECT_EQ(nfe.Emit.CNPJCPF, QStringLiteral("12345678909"));
    EXPECT_EQ(nfe.Emit.xFant, QStringLiteral("FANTASIA"));
    // The braces fill the struct in the order its members are declared. Most of them are strings,
    // so moving a member in the model could still compile here and compare the wrong fields. The
    // postal code is an integer and loses its zero: 01001000 gives 1001000. The country name is
    // kept as written, since the code is there and the default does not apply.
    EXPECT_EQ(nfe.Emit.EnderEmit,
              (TenderEmit{QStringLiteral("RUA A"), QStringLiteral("1"), QStringLiteral("SALA 2"),
                          QStringLiteral("CENTRO"), 3550308, QStringLiteral("SÃO PAULO"),
                          QStringLiteral("SP"), 1001000, 1058, QStringLiteral("Brasil"),
                          QStringLiteral("1133334444")}));
    EXPECT_EQ(nfe.Emit.IE, QStringLiteral("123456789012"));
    EXPECT_EQ(nfe.Emit.IEST, QStringLiteral("1"));
    EXPECT_EQ(nfe.Emit.IM, QStringLiteral("2"));
    EXPECT_EQ(nfe.Emit.CNAE, QStringLiteral("4711302"));
    EXPECT_EQ(nfe.Emit.CRT, crtRegimeNormal);
    EXPECT_EQ(nfe.Emit.ISUFEmit, QStringLiteral("3"));
    EXPECT_EQ(nfe.Avulsa,
              (TAvulsa{QStringLiteral("11222333000181"), QStringLiteral("SEFAZ"),
                       QStringLiteral("77"), QStringLiteral("AGENTE"), QStringLiteral("11"),
                       QStringLiteral("SP"), QStringLiteral("D1"), Dias(2024, 5, 1), M("12.34"),
                       QStringLiteral("R1"), Dias(2024, 5, 2)}));
    EXPECT_EQ(nfe.Dest.indIEDest, inIsento);
    EXPECT_EQ(nfe.Dest.IE, QStringLiteral("ISENTO"));
    EXPECT_EQ(nfe.Dest.ISUF, QStringLiteral("S1"));
    EXPECT_EQ(nfe.Dest.IM, QStringLiteral("I1"));
    EXPECT_EQ(nfe.Dest.Email, QStringLiteral("a@b.com.br"));
    EXPECT_EQ(nfe.Dest.EnderDest.cMun, 3304557);
    EXPECT_EQ(nfe.Dest.EnderDest.CEP, 20000000);
    // The pick-up place keeps its address, phone and e-mail in one flat struct, without an address
    // object inside as the issuer and recipient have. Here too the postal code 01001001 becomes
    // the number 1001001.
    EXPECT_EQ(nfe.Retirada,
              (TRetirada{QStringLiteral("11222333000181"), QStringLiteral("RETIRA"),
                         QStringLiteral("RUA C"), QStringLiteral("3"), QStringLiteral("X"),
                         QStringLiteral("B"), 3550308, QStringLiteral("SÃO PAULO"),
                         QStringLiteral("SP"), 1001001, 1058, QStringLiteral("BRASIL"),
                         QStringLiteral("99"), QStringLiteral("r@b.com"), QStringLiteral("111")}));
    ASSERT_EQ(nfe.autXML.Count(), 2);
    EXPECT_EQ(nfe.autXML[0].CNPJCPF, QStringLiteral("11222333000181"));
    EXPECT_EQ(nfe.autXML[1].CNPJCPF, QStringLiteral("12345678909"));
    EXPECT_EQ(nfe.infIntermed.CNPJ, QStringLiteral("44555666000177"));
    EXPECT_EQ(nfe.infIntermed.idCadIntTran, QStringLiteral("LOJA1"));
    ASSERT_EQ(nfe.agropecuario.defensivo.Count(), 2);
    EXPECT_EQ(nfe.agropecuario.defensivo[0].CPFRespTec, QStringLiteral("12345678909"));
    EXPECT_EQ(nfe.agropecuario.defensivo[1].nReceituario, QStringLiteral("R2"));
    // The number of the transit guide is text in the model but passes through a number, so 000123
    // arrives as 123. Compare nItemPed of a product, which keeps 000001.
    EXPECT_EQ(
        nfe.agropecuario.guiaTransito,
        (TguiaTransito{QStringLiteral("MT"), tpgTTA, QStringLiteral("A"), QStringLiteral("123")}));
}

// ------------------------------------------------------------------ products

TEST(NFeXmlReader, ProdutoEGrupos) {
    // The first item has vehicle, medicine, weapon and fuel groups together, which a real product
    // would not. The reader does not check that they exclude one another, so one item is enough to
    // test them. The second item covers the groups that sit beside prod and not inside it.
    const TNFe nfe = Lido(NFe(
        kIde +
        Det("<cProd>P1</cProd><cEAN>7891234567895</cEAN><cBarra>ABC</cBarra>"
            "<xProd>PRODUTO</xProd><NCM>22011000</NCM><CEST>0300600</CEST>"
            "<indEscala>N</indEscala><CNPJFab>11222333000181</CNPJFab><cBenef>SP123456</cBenef>"
            "<gCred><cCredPresumido>C1</cCredPresumido><pCredPresumido>1.2345</pCredPresumido>"
            "<vCredPresumido>2.50</vCredPresumido></gCred><gCred><cCredPresumido>C2"
            "</cCredPresumido></gCred><tpCredPresIBSZFM>2</tpCredPresIBSZFM>"
            "<EXTIPI>01</EXTIPI><CFOP>5102</CFOP><uCom>UN</uCom><qCom>2.0000</qCom>"
            "<vUnCom>1.5000000000</vUnCom><vProd>3.00</vProd><cEANTrib>7891234567895</cEANTrib>"
            "<cBarraTrib>T</cBarraTrib><uTrib>CX</uTrib><qTrib>1.0000</qTrib>"
            "<vUnTrib>3.0000000000</vUnTrib><vFrete>0.10</vFrete><vSeg>0.20</vSeg>"
            "<vDesc>0.30</vDesc><vOutro>0.40</vOutro><indTot>1</indTot><xPed>PED</xPed>"
            "<nItemPed>000001</nItemPed><nRECOPI>R</nRECOPI><nFCI>F</nFCI>"
            "<indBemMovelUsado>1</indBemMovelUsado>"
            "<NVE>AA0001</NVE><NVE>BB0002</NVE>"
            "<DI><nDI>DI1</nDI><dDI>2024-01-02</dDI><xLocDesemb>SANTOS</xLocDesemb>"
            "<UFDesemb>SP</UFDesemb><dDesemb>2024-01-03</dDesemb><tpViaTransp>07</tpViaTransp>"
            "<vAFRMM>9.99</vAFRMM><tpIntermedio>2</tpIntermedio><CPF>12345678909</CPF>"
            "<UFTerceiro>RJ</UFTerceiro><cExportador>EXP</cExportador><adi><nAdicao>1</nAdicao>"
            "<nSeqAdic>2</nSeqAdic><cFabricante>FAB</cFabricante><vDescDI>1.11</vDescDI>"
            "<nDraw>D1</nDraw></adi><adi><nAdicao>3</nAdicao></adi></DI>"
            "<detExport><nDraw>20240001</nDraw><exportInd><nRE>123456789012</nRE>"
            "<chNFe>CH</chNFe><qExport>5.5</qExport></exportInd></detExport>"
            "<rastro><nLote>L1</nLote><qLote>1.234</qLote><dFab>2024-01-01</dFab>"
            "<dVal>2025-01-01</dVal><cAgreg>AG</cAgreg></rastro>"
            "<veicProd><tpOp>2</tpOp><chassi>9BW</chassi><cCor>1</cCor><xCor>PRATA</xCor>"
            "<pot>100</pot><cilin>1600</cilin><pesoL>1000.5</pesoL><pesoB>1100</pesoB>"
            "<nSerie>S</nSerie><tpComb>02</tpComb><nMotor>M</nMotor><CMT>1.5</CMT>"
            "<dist>2.5</dist><anoMod>2024</anoMod><anoFab>2023</anoFab><tpPint>M</tpPint>"
            "<tpVeic>6</tpVeic><espVeic>1</espVeic><VIN>R</VIN><condVeic>3</condVeic>"
            "<cMod>123456</cMod><cCorDENATRAN>04</cCorDENATRAN><lota>5</lota><tpRest>0</tpRest>"
            "</veicProd>"
            "<med><cProdANVISA>1234567890123</cProdANVISA><xMotivoIsencao>M</xMotivoIsencao>"
            "<nLote>ML</nLote><qLote>2.5</qLote><dFab>2024-02-01</dFab><dVal>2026-02-01</dVal>"
            "<vPMC>19.90</vPMC></med>"
            "<arma><tpArma>1</tpArma><nSerie>A1</nSerie><nCano>C1</nCano><descr>PISTOLA</descr>"
            "</arma>"
            "<comb><cProdANP>320102001</cProdANP><qMixGN>1.5</qMixGN><descANP>GASOLINA</descANP>"
            "<pGLP>10</pGLP><pGNn>20</pGNn><pGNi>30</pGNi><vPart>1.23</vPart><CODIF>99</CODIF>"
            "<qTemp>100.5</qTemp><UFCons>SP</UFCons><CIDE><qBCProd>1</qBCProd>"
            "<vAliqProd>0.1</vAliqProd><vCIDE>0.10</vCIDE></CIDE><encerrante><nBico>1</nBico>"
            "<nBomba>2</nBomba><nTanque>3</nTanque><vEncIni>100.123</vEncIni>"
            "<vEncFin>200.456</vEncFin></encerrante><pBio>12</pBio><origComb>"
            "<indImport>1</indImport><cUFOrig>35</cUFOrig><pOrig>100</pOrig></origComb>"
            "<ICMSComb><vBCICMS>1.00</vBCICMS><vICMS>2.00</vICMS><vBCICMSST>3.00</vBCICMSST>"
            "<vICMSST>4.00</vICMSST></ICMSComb><ICMSInter><vBCICMSSTDest>5.00</vBCICMSSTDest>"
            "<vICMSSTDest>6.00</vICMSSTDest></ICMSInter></comb>") +
        "<det nItem=\"2\"><prod><cProd>P2</cProd></prod><impostoDevol><pDevol>50.00</pDevol>"
        "<IPI><vIPIDevol>1.50</vIPIDevol></IPI></impostoDevol><infAdProd>INFO</infAdProd>"
        "<obsItem><obsCont xCampo=\"C\"><xTexto>T1</xTexto></obsCont><obsFisco><xTexto>T2"
        "</xTexto></obsFisco></obsItem><vItem>12.34</vItem><DFeReferenciado>"
        "<chaveAcesso>CH2</chaveAcesso><nItem>3</nItem></DFeReferenciado></det>"));
    ASSERT_EQ(nfe.Det.Count(), 2);
    const TProd& p = nfe.Det[0].Prod;
    EXPECT_EQ(p.cEAN, QStringLiteral("7891234567895"));
    EXPECT_EQ(p.cBarra, QStringLiteral("ABC"));
    EXPECT_EQ(p.NCM, QStringLiteral("22011000"));
    EXPECT_EQ(p.CEST, QStringLiteral("0300600"));
    EXPECT_EQ(p.indEscala, ieNaoRelevante);
    EXPECT_EQ(p.CNPJFab, QStringLiteral("11222333000181"));
    EXPECT_EQ(p.cBenef, QStringLiteral("SP123456"));
    ASSERT_EQ(p.CredPresumido.Count(), 2);
    EXPECT_EQ(p.CredPresumido[0],
              (TCredPresumidoCollectionItem{QStringLiteral("C1"), 1.2345, 2.5}));
    EXPECT_EQ(p.CredPresumido[1].cCredPresumido, QStringLiteral("C2"));
    // The expected value comes from the strict converter, so this line checks that code 2 was the
    // one read and leaves the meaning of the code to the converter's own tests.
    EXPECT_EQ(p.tpCredPresIBSZFM, CodigoParaTpCredPresIBSZFMEstrito(QStringLiteral("2")));
    EXPECT_EQ(p.EXTIPI, QStringLiteral("01"));
    EXPECT_EQ(p.CFOP, QStringLiteral("5102"));
    EXPECT_EQ(p.qCom, M("2"));
    EXPECT_EQ(p.vUnCom, 1.5);
    EXPECT_EQ(p.vProd, M("3"));
    EXPECT_EQ(p.cBarraTrib, QStringLiteral("T"));
    EXPECT_EQ(p.uTrib, QStringLiteral("CX"));
    EXPECT_EQ(p.vUnTrib, 3.0);
    EXPECT_EQ(p.vFrete, M("0.1"));
    EXPECT_EQ(p.vSeg, M("0.2"));
    EXPECT_EQ(p.vDesc, M("0.3"));
    EXPECT_EQ(p.vOutro, M("0.4"));
    EXPECT_EQ(p.IndTot, itSomaTotalNFe);
    EXPECT_EQ(p.xPed, QStringLiteral("PED"));
    // The item number of the purchase order is text and keeps its zeros.
    EXPECT_EQ(p.nItemPed, QStringLiteral("000001"));
    EXPECT_EQ(p.nRECOPI, QStringLiteral("R"));
    EXPECT_EQ(p.nFCI, QStringLiteral("F"));
    EXPECT_EQ(p.indBemMovelUsado, tieSim);
    ASSERT_EQ(p.NVE.Count(), 2);
    EXPECT_EQ(p.NVE[1].NVE, QStringLiteral("BB0002"));
    ASSERT_EQ(p.DI.Count(), 1);
    const TDICollectionItem& di = p.DI[0];
    EXPECT_EQ(di.nDi, QStringLiteral("DI1"));
    EXPECT_EQ(di.dDi, Dias(2024, 1, 2));
    EXPECT_EQ(di.xLocDesemb, QStringLiteral("SANTOS"));
    EXPECT_EQ(di.UFDesemb, QStringLiteral("SP"));
    EXPECT_EQ(di.dDesemb, Dias(2024, 1, 3));
    EXPECT_EQ(di.tpViaTransp, tvRodoviaria);
    EXPECT_EQ(di.vAFRMM, M("9.99"));
    EXPECT_EQ(di.tpIntermedio, tiContaOrdem);
    // The import declaration was written with a CPF, and the model stores it in the field named
    // CNPJ.
    EXPECT_EQ(di.CNPJ, QStringLiteral("12345678909"));
    EXPECT_EQ(di.UFTerceiro, QStringLiteral("RJ"));
    EXPECT_EQ(di.cExportador, QStringLiteral("EXP"));
    ASSERT_EQ(di.adi.Count(), 2);
    EXPECT_EQ(di.adi[0],
              (TAdiCollectionItem{1, 2, QStringLiteral("FAB"), M("1.11"), QStringLiteral("D1")}));
    EXPECT_EQ(di.adi[1].nAdicao, 3);
    ASSERT_EQ(p.detExport.Count(), 1);
    // The fields of the inner exportInd group are lifted into the detExport entry itself, next to
    // nDraw.
    EXPECT_EQ(p.detExport[0],
              (TdetExportCollectionItem{QStringLiteral("20240001"), QStringLiteral("123456789012"),
                                        QStringLiteral("CH"), M("5.5")}));
    ASSERT_EQ(p.rastro.Count(), 1);
    EXPECT_EQ(p.rastro[0],
              (TRastroCollectionItem{QStringLiteral("L1"), M("1.234"), Dias(2024, 1, 1),
                                     Dias(2025, 1, 1), QStringLiteral("AG")}));
    const TveicProd& v = p.veicProd;
    EXPECT_EQ(v.tpOP, toFaturamentoDireto);
    EXPECT_EQ(v.chassi, QStringLiteral("9BW"));
    EXPECT_EQ(v.xCor, QStringLiteral("PRATA"));
    EXPECT_EQ(v.Cilin, QStringLiteral("1600"));
    // Weight, power and engine size of a vehicle stay as text, just as the document has them, so
    // 1000.5 is not rounded or formatted. The years, the vehicle type and the seating are
    // integers.
    EXPECT_EQ(v.pesoL, QStringLiteral("1000.5"));
    EXPECT_EQ(v.tpComb, QStringLiteral("02"));
    EXPECT_EQ(v.CMT, QStringLiteral("1.5"));
    EXPECT_EQ(v.anoMod, 2024);
    EXPECT_EQ(v.anoFab, 2023);
    EXPECT_EQ(v.tpVeic, 6);
    EXPECT_EQ(v.espVeic, 1);
    EXPECT_EQ(v.condVeic, cvSemiAcabado);
    EXPECT_EQ(v.cCorDENATRAN, QStringLiteral("04"));
    EXPECT_EQ(v.lota, 5);
    ASSERT_EQ(p.med.Count(), 1);
    EXPECT_EQ(p.med[0], (TMedCollectionItem{QStringLiteral("1234567890123"), QStringLiteral("M"),
                                            QStringLiteral("ML"), M("2.5"), Dias(2024, 2, 1),
                                            Dias(2026, 2, 1), M("19.9")}));
    ASSERT_EQ(p.arma.Count(), 1);
    EXPECT_EQ(p.arma[0], (TArmaCollectionItem{taUsoRestrito, QStringLiteral("A1"),
                                              QStringLiteral("C1"), QStringLiteral("PISTOLA")}));
    const TComb& c = p.comb;
    EXPECT_EQ(c.cProdANP, 320102001);
    // The field is named pMixGN, but the document gives it as qMixGN, and the reader takes it from
    // there.
    EXPECT_EQ(c.pMixGN, M("1.5"));
    EXPECT_EQ(c.descANP, QStringLiteral("GASOLINA"));
    EXPECT_EQ(c.pGLP, M("10"));
    EXPECT_EQ(c.pGNn, M("20"));
    EXPECT_EQ(c.pGNi, M("30"));
    EXPECT_EQ(c.vPart, M("1.23"));
    EXPECT_EQ(c.CODIF, QStringLiteral("99"));
    EXPECT_EQ(c.qTemp, M("100.5"));
    EXPECT_EQ(c.UFcons, QStringLiteral("SP"));
    EXPECT_EQ(c.CIDE, (TCIDE{M("1"), M("0.1"), M("0.1")}));
    EXPECT_EQ(c.encerrante, (Tencerrante{1, 2, 3, M("100.123"), M("200.456")}));
    EXPECT_EQ(c.pBio, M("12"));
    ASSERT_EQ(c.origComb.Count(), 1);
    EXPECT_EQ(c.origComb[0], (TorigCombCollectionItem{iiImportado, 35, M("100")}));
    EXPECT_EQ(c.ICMS, (TICMSComb{M("1"), M("2"), M("3"), M("4")}));
    EXPECT_EQ(c.ICMSInter, (TICMSInter{M("5"), M("6")}));

    const TDetCollectionItem& d = nfe.Det[1];
    EXPECT_EQ(d.Prod.cProd, QStringLiteral("P2"));
    // The second item has no indTot and reads as not adding to the total of the note. The default
    // is thus the opposite of what code 1 gave on the first item.
    EXPECT_EQ(d.Prod.IndTot, itNaoSomaTotalNFe);
    // The returned share and its IPI come from two levels, impostoDevol and the IPI inside it, and
    // both end up directly on the item.
    EXPECT_EQ(d.pDevol, M("50"));
    EXPECT_EQ(d.vIPIDevol, M("1.5"));
    EXPECT_EQ(d.infAdProd, QStringLiteral("INFO"));
    EXPECT_EQ(d.obsCont, (TobsItem{QStringLiteral("C"), QStringLiteral("T1")}));
    EXPECT_EQ(d.obsFisco, (TobsItem{QString(), QStringLiteral("T2")}));
    EXPECT_EQ(d.vItem, M("12.34"));
    EXPECT_EQ(d.DFeReferenciado, (TDFeReferenciado{QStringLiteral("CH2"), 3}));
}

TEST(NFeXmlReader, Versao310NaoLeCamposDe400DoProduto) {
    // The elements are in the document and are still not read, since the version attribute is
    // 3.10. The same fields are read under 4.00 in the test before.
    const TNFe nfe =
        Lido(NFe(kIde + Det("<cProd>1</cProd><indEscala>S</indEscala><CNPJFab>1</CNPJFab>"
                            "<cBenef>B</cBenef><gCred><cCredPresumido>C</cCredPresumido></gCred>"),
                 QStringLiteral("3.10")));
    const TProd& p = nfe.Det[0].Prod;
    EXPECT_EQ(p.indEscala, ieNenhum);
    EXPECT_TRUE(p.CNPJFab.isEmpty());
    EXPECT_TRUE(p.cBenef.isEmpty());
    EXPECT_EQ(p.CredPresumido.Count(), 0);
}

TEST(NFeXmlReader, UFConsDoCombustivel) {
    // Element names are matched with their case. UFcons, with a small c, fills the state of
    // ICMSCons; when a full ICMSCons group follows, its own UFCons replaces it, so RJ wins over
    // MG. UFCons written straight under comb is a different element and does not reach ICMSCons.
    const struct {
        const char* comb;
        const char* icmsCons;
    } casos[] = {{"<UFcons>MG</UFcons>", "MG"},
                 {"<UFcons>MG</UFcons><ICMSCons><vBCICMSSTCons>1.00</vBCICMSSTCons>"
                  "<vICMSSTCons>2.00</vICMSSTCons><UFCons>RJ</UFCons></ICMSCons>",
                  "RJ"},
                 {"<UFCons>SP</UFCons>", ""}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.comb);
        const TNFe nfe = Lido(NFe(kIde + Det("<cProd>1</cProd><comb><cProdANP>1</cProdANP>" +
                                             QString::fromLatin1(caso.comb) + "</comb>")));
        EXPECT_EQ(nfe.Det[0].Prod.comb.ICMSCons.UFcons, QString::fromLatin1(caso.icmsCons));
    }
}

TEST(NFeXmlReader, ObsSemAtributoXCampo) {
    // The attribute is read when it is there and gives an empty name otherwise; the text is kept
    // either way. The dia attribute of forDia, by contrast, is required.
    const TNFe nfe = Lido(NFe(kIde + "<det nItem=\"1\"><obsItem><obsCont><xTexto>T</xTexto>"
                                     "</obsCont></obsItem></det>"));
    EXPECT_EQ(nfe.Det[0].obsCont, (TobsItem{QString(), QStringLiteral("T")}));
}

// ------------------------------------------------------------------ item taxes

TEST(NFeXmlReader, VariantesDeICMS) {
    // The name of the group counts as much as the code in it. CST 60 gives cst60 inside ICMS60 but
    // cstRep60 inside ICMSST, and CST 90 gives cst90 inside ICMS90 but cstPart90 inside ICMSPart.
    // A group has either a CST or a CSOSN, and the other field must stay at its empty value, since
    // later code can use it to tell which regime applies.
    const struct {
        const char* grupo;
        TCSTIcms cst;
        TCSOSNIcms csosn;
    } casos[] = {
        {"<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>", cstVazio, csosn102},
        {"<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC></ICMS00>", cst00, csosnVazio},
        {"<ICMSPart><orig>0</orig><CST>10</CST></ICMSPart>", cstPart10, csosnVazio},
        {"<ICMSPart><orig>0</orig><CST>90</CST></ICMSPart>", cstPart90, csosnVazio},
        {"<ICMSST><orig>0</orig><CST>60</CST></ICMSST>", cstRep60, csosnVazio},
        {"<ICMSST><orig>0</orig><CST>41</CST></ICMSST>", cstRep41, csosnVazio},
        {"<ICMS60><orig>0</orig><CST>60</CST></ICMS60>", cst60, csosnVazio},
        {"<ICMS90><orig>0</orig><CST>90</CST></ICMS90>", cst90, csosnVazio},
        {"<ICMSSN500><orig>0</orig><CSOSN>500</CSOSN></ICMSSN500>", cstVazio, csosn500},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.grupo);
        const TNFe nfe =
            Lido(NFe(kIde + Det("<cProd>1</cProd>",
                                "<ICMS>" + QString::fromLatin1(caso.grupo) + "</ICMS>")));
        EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CST, caso.cst);
        EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CSOSN, caso.csosn);
    }
}

TEST(NFeXmlReader, ICMSComTodosOsCampos) {
    // An ICMS51 group is loaded with fields that belong to other tax situations as well. The
    // reader takes a field by its name wherever it finds it and does not check whether it fits the
    // CST, so one group can exercise them together.
    const TNFe nfe = Lido(NFe(
        kIde +
        Det("<cProd>1</cProd>",
            "<vTotTrib>1.23</vTotTrib><ICMS><ICMS51><orig>2</orig><CST>51</CST><modBC>1</modBC>"
            "<pRedBC>10.00</pRedBC><vBC>100.00</vBC><pICMS>18.00</pICMS><vICMSOp>18.00</vICMSOp>"
            "<pDif>33.3333</pDif><vICMSDif>6.00</vICMSDif><vICMS>12.00</vICMS>"
            "<vBCFCP>100.00</vBCFCP><pFCP>2.00</pFCP><vFCP>2.00</vFCP><modBCST>4</modBCST>"
            "<pMVAST>40.00</pMVAST><vBCST>1.00</vBCST><UFST>MG</UFST><pST>17.5</pST>"
            "<motDesICMS>9</motDesICMS><vICMSDeson>3.00</vICMSDeson><motDesICMSST>16</motDesICMSST>"
            "<pFCPDif>1.2345</pFCPDif><vFCPDif>0.50</vFCPDif><vFCPEfet>0.70</vFCPEfet>"
            "<adRemICMS>1.2345</adRemICMS><vICMSMono>5.00</vICMSMono><pRedAdRem>10.00</pRedAdRem>"
            "<motRedAdRem>9</motRedAdRem><indDeduzDeson>1</indDeduzDeson>"
            "<cBenefRBC>RBC1</cBenefRBC></ICMS51></ICMS>"
            "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><vBCFCPUFDest>100.00</vBCFCPUFDest>"
            "<pFCPUFDest>2.00</pFCPUFDest><pICMSUFDest>18.00</pICMSUFDest>"
            "<pICMSInter>12.00</pICMSInter><pICMSInterPart>100.00</pICMSInterPart>"
            "<vFCPUFDest>2.00</vFCPUFDest><vICMSUFDest>6.00</vICMSUFDest>"
            "<vICMSUFRemet>0.00</vICMSUFRemet></ICMSUFDest>")));
    const TImposto& imp = nfe.Det[0].Imposto;
    const TICMS& i = imp.ICMS;
    EXPECT_EQ(imp.vTotTrib, M("1.23"));
    EXPECT_EQ(i.orig, oeEstrangeiraAdquiridaBrasil);
    EXPECT_EQ(i.CST, cst51);
    EXPECT_EQ(i.modBC, dbiPauta);
    EXPECT_EQ(i.pRedBC, M("10"));
    EXPECT_EQ(i.vBC, M("100"));
    EXPECT_EQ(i.pICMS, M("18"));
    EXPECT_EQ(i.vICMSOp, M("18"));
    EXPECT_EQ(i.pDif, M("33.3333"));
    EXPECT_EQ(i.vICMSDif, M("6"));
    EXPECT_EQ(i.vICMS, M("12"));
    EXPECT_EQ(i.vFCP, M("2"));
    EXPECT_EQ(i.modBCST, dbisMargemValorAgregado);
    EXPECT_EQ(i.pMVAST, M("40"));
    EXPECT_EQ(i.UFST, QStringLiteral("MG"));
    EXPECT_EQ(i.pST, M("17.5"));
    EXPECT_EQ(i.motDesICMS, mdiOutros);
    EXPECT_EQ(i.vICMSDeson, M("3"));
    EXPECT_EQ(i.motDesICMSST, mdiOlimpiadaRio2016);
    EXPECT_EQ(i.pFCPDif, M("1.2345"));
    EXPECT_EQ(i.vFCPDif, M("0.5"));
    EXPECT_EQ(i.vFCPEfet, M("0.7"));
    EXPECT_EQ(i.adRemICMS, M("1.2345"));
    EXPECT_EQ(i.vICMSMono, M("5"));
    EXPECT_EQ(i.motRedAdRem, motOutros);
    EXPECT_EQ(i.indDeduzDeson, tieSim);
    EXPECT_EQ(i.cBenefRBC, QStringLiteral("RBC1"));
    // An amount that is not in the document reads as zero.
    EXPECT_EQ(i.vBCSTRet, Currency());
    EXPECT_EQ(imp.ICMSUFDest, (TICMSUFDest{M("100"), M("100"), M("2"), M("18"), M("12"), M("100"),
                                           M("2"), M("6"), Currency()}));
}

TEST(NFeXmlReader, ICMSSemMotivosNemModalidade) {
    // The group has no base modality, no exemption reason and no pRedAdRem. It does have a
    // motRedAdRem, to show that this one depends on another field.
    const TNFe nfe =
        Lido(NFe(kIde + Det("<cProd>1</cProd>", "<ICMS><ICMS40><orig>0</orig><CST>40</CST>"
                                                "<motRedAdRem>9</motRedAdRem><indDeduzDeson>0"
                                                "</indDeduzDeson></ICMS40></ICMS>")));
    const TICMS& i = nfe.Det[0].Imposto.ICMS;
    // Absent codes are marked in two ways: modBCST and motDesICMS hold ValorNaoInformado, while
    // modBC has an enumerator of its own for it. Code that writes the note again has to test the
    // right one.
    EXPECT_EQ(int(i.modBCST), int(ValorNaoInformado));
    EXPECT_EQ(int(i.motDesICMS), int(ValorNaoInformado));
    EXPECT_EQ(i.modBC, dbiNenhum);
    EXPECT_EQ(i.motRedAdRem, motTranspColetivo); // pRedAdRem 0: not read
    EXPECT_EQ(i.indDeduzDeson, tieNao);
}

TEST(NFeXmlReader, IPIPeloGrupoOuPelaDirecao) {
    // The CST comes from IPITrib or IPINT when one of them is there, whatever the tpNF. With
    // neither, it is chosen from the note's tpNF, so ide has to be read before the items. An
    // IPITrib without a CST element does not fall back on tpNF but reads as ipi00.
    const struct {
        const char* tpNF;
        const char* ipi;
        TpcnCstIpi cst;
    } casos[] = {
        {"1", "<IPITrib><CST>50</CST><vBC>10.00</vBC><pIPI>5.00</pIPI><vIPI>0.50</vIPI></IPITrib>",
         ipi50},
        {"0", "<IPITrib><CST>50</CST></IPITrib>", ipi50},
        {"1", "", ipi03},
        {"0", "", ipi53},
        {"1", "<IPINT><CST>52</CST></IPINT>", ipi52},
        {"1", "<IPITrib><vBC>1.00</vBC></IPITrib>", ipi00},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.ipi);
        const TNFe nfe = Lido(
            NFe(QString(kIde).replace(QStringLiteral("<tpNF>1</tpNF>"),
                                      QStringLiteral("<tpNF>%1</tpNF>").arg(caso.tpNF)) +
                Det("<cProd>1</cProd>", "<IPI><CNPJProd>11222333000181</CNPJProd><qSelo>3</qSelo>"
                                        "<cEnq>999</cEnq>" +
                                            QString::fromLatin1(caso.ipi) + "</IPI>")));
        const TIPI& ipi = nfe.Det[0].Imposto.IPI;
        EXPECT_EQ(ipi.CST, caso.cst);
        // The fields outside the inner group have to be read in each row, including those where no
        // inner group exists.
        EXPECT_EQ(ipi.CNPJProd, QStringLiteral("11222333000181"));
        EXPECT_EQ(ipi.qSelo, 3);
        EXPECT_EQ(ipi.cEnq, QStringLiteral("999"));
    }
}

TEST(NFeXmlReader, PISCOFINSIIEISSQN) {
    // The first item has PIS by quantity and COFINS by rate, so both ways of calculating occur;
    // the second has a PIS with nothing but its CST and a COFINS by quantity.
    const TNFe nfe = Lido(NFe(
        kIde +
        Det("<cProd>1</cProd>",
            "<II><vBC>10.00</vBC><vDespAdu>1.00</vDespAdu><vII>2.00</vII><vIOF>3.00</vIOF></II>"
            "<PIS><PISQtde><CST>03</CST><qBCProd>2.5</qBCProd><vAliqProd>0.1234</vAliqProd>"
            "<vPIS>0.31</vPIS></PISQtde></PIS>"
            "<PISST><vBC>1.00</vBC><pPIS>0.65</pPIS><vPIS>0.01</vPIS></PISST>"
            "<COFINS><COFINSAliq><CST>01</CST><vBC>10.00</vBC><pCOFINS>3.00</pCOFINS>"
            "<vCOFINS>0.30</vCOFINS></COFINSAliq></COFINS>"
            "<COFINSST><vBC>2.00</vBC><pCOFINS>3.00</pCOFINS><vCOFINS>0.06</vCOFINS>"
            "<indSomaCOFINSST>1</indSomaCOFINSST></COFINSST>"
            "<ISSQN><vBC>10.00</vBC><vAliq>5.00</vAliq><vISSQN>0.50</vISSQN>"
            "<cMunFG>3550308</cMunFG><cListServ>01.01</cListServ><vDeducao>1.00</vDeducao>"
            "<vISSRet>0.10</vISSRet><indISS>3</indISS><cServico>S1</cServico><cMun>3550308</cMun>"
            "<cPais>1058</cPais><nProcesso>P1</nProcesso><indIncentivo>2</indIncentivo></ISSQN>") +
        Det("<cProd>2</cProd>", "<PIS><PISNT><CST>07</CST></PISNT></PIS>"
                                "<COFINS><COFINSOutr><CST>99</CST><qBCProd>1</qBCProd>"
                                "<vAliqProd>1</vAliqProd><vCOFINS>1.00</vCOFINS></COFINSOutr>"
                                "</COFINS>")));
    const TImposto& a = nfe.Det[0].Imposto;
    EXPECT_EQ(a.II, (TII{M("10"), M("1"), M("2"), M("3")}));
    // This variant has no base and no rate, so both are zero. The amounts belong together: 2.5
    // units at 0.1234 give 0.3085, which is 0.31 in cents.
    EXPECT_EQ(a.PIS, (TPIS{pis03, Currency(), Currency(), M("0.31"), M("2.5"), M("0.1234")}));
    // The order of the members is not the same as in TPIS: here the amount comes after quantity
    // and unit rate, there it comes before them. The flag for adding to the total was not in the
    // document and reads as ispNenhum, while the COFINSST below has it.
    EXPECT_EQ(a.PISST, (TPISST{M("1"), M("0.65"), Currency(), Currency(), M("0.01"), ispNenhum}));
    EXPECT_EQ(a.COFINS.CST, cof01);
    EXPECT_EQ(a.COFINS.vBC, M("10"));
    EXPECT_EQ(a.COFINS.pCOFINS, M("3"));
    EXPECT_EQ(a.COFINS.vCOFINS, M("0.3"));
    EXPECT_EQ(a.COFINSST.indSomaCOFINSST, iscCOFINSSTCompoe);
    EXPECT_EQ(a.COFINSST.vCOFINS, M("0.06"));
    const TISSQN& s = a.ISSQN;
    EXPECT_EQ(s.vBC, M("10"));
    EXPECT_EQ(s.vAliq, M("5"));
    EXPECT_EQ(s.vISSQN, M("0.5"));
    EXPECT_EQ(s.cMunFG, 3550308);
    EXPECT_EQ(s.cListServ, QStringLiteral("01.01"));
    // cSitTrib is not in the document and has its own empty value.
    EXPECT_EQ(s.cSitTrib, ISSQNcSitTribVazio);
    EXPECT_EQ(s.vDeducao, M("1"));
    EXPECT_EQ(s.vISSRet, M("0.1"));
    EXPECT_EQ(s.indISS, iiIsencao);
    EXPECT_EQ(s.cServico, QStringLiteral("S1"));
    EXPECT_EQ(s.cMun, 3550308);
    EXPECT_EQ(s.cPais, 1058);
    EXPECT_EQ(s.nProcesso, QStringLiteral("P1"));
    EXPECT_EQ(s.indIncentivo, iiNao);
    const TImposto& b = nfe.Det[1].Imposto;
    // Expected as a default TPIS with just the CST set, so the comparison also fails if an amount
    // is picked up from the first item.
    TPIS soCST;
    soCST.CST = pis07;
    EXPECT_EQ(b.PIS, soCST);
    EXPECT_EQ(b.COFINS.CST, cof99);
    EXPECT_EQ(b.COFINS.qBCProd, M("1"));
    EXPECT_EQ(b.COFINS.vAliqProd, M("1"));
    EXPECT_EQ(b.COFINS.vCOFINS, M("1"));
}

// ------------------------------------------------------------------ closing groups

TEST(NFeXmlReader, TotaisTransporteCobrancaEFechamento) {
    // One note with the closing groups. The totals are numbered 1.01, 1.02 and so on, with 2.xx
    // for services and 3.xx for withheld taxes, so that two fields swapped in the reader give a
    // wrong number and do not pass by chance.
    const TNFe nfe = Lido(NFe(
        kIde +
            "<total><ICMSTot><vBC>1.01</vBC><vICMS>1.02</vICMS><vICMSDeson>1.03</vICMSDeson>"
            "<vFCPUFDest>1.04</vFCPUFDest><vICMSUFDest>1.05</vICMSUFDest>"
            "<vICMSUFRemet>1.06</vICMSUFRemet><vFCP>1.07</vFCP><vBCST>1.08</vBCST><vST>1.09</vST>"
            "<vFCPST>1.10</vFCPST><vFCPSTRet>1.11</vFCPSTRet><qBCMono>1.12</qBCMono>"
            "<vICMSMono>1.13</vICMSMono><qBCMonoReten>1.14</qBCMonoReten>"
            "<vICMSMonoReten>1.15</vICMSMonoReten><qBCMonoRet>1.16</qBCMonoRet>"
            "<vICMSMonoRet>1.17</vICMSMonoRet><vProd>1.18</vProd><vFrete>1.19</vFrete>"
            "<vSeg>1.20</vSeg><vDesc>1.21</vDesc><vII>1.22</vII><vIPI>1.23</vIPI>"
            "<vIPIDevol>1.24</vIPIDevol><vPIS>1.25</vPIS><vCOFINS>1.26</vCOFINS><vOutro>1.27</"
            "vOutro>"
            "<vNF>1.28</vNF><vTotTrib>1.29</vTotTrib></ICMSTot>"
            "<ISSQNtot><vServ>2.01</vServ><vBC>2.02</vBC><vISS>2.03</vISS><vPIS>2.04</vPIS>"
            "<vCOFINS>2.05</vCOFINS><dCompet>2024-05-01</dCompet><vDeducao>2.06</vDeducao>"
            "<vOutro>2.07</vOutro><vDescIncond>2.08</vDescIncond><vDescCond>2.09</vDescCond>"
            "<vISSRet>2.10</vISSRet></ISSQNtot>"
            "<retTrib><vRetPIS>3.01</vRetPIS><vRetCOFINS>3.02</vRetCOFINS><vRetCSLL>3.03</vRetCSLL>"
            "<vBCIRRF>3.04</vBCIRRF><vIRRF>3.05</vIRRF><vBCRetPrev>3.06</vBCRetPrev>"
            "<vRetPrev>3.07</vRetPrev></retTrib><vNFTot>4.01</vNFTot></total>"
            "<transp><modFrete>2</modFrete><transporta><CPF>12345678909</CPF><xNome>Jos&amp;eacute;"
            "</xNome><IE>ISENTO</IE><xEnder>RUA T</xEnder><xMun>CAMPINAS</xMun><UF>SP</UF>"
            "</transporta><retTransp><vServ>5.01</vServ><vBCRet>5.02</vBCRet>"
            "<pICMSRet>5.03</pICMSRet><vICMSRet>5.04</vICMSRet><CFOP>5353</CFOP>"
            "<cMunFG>3509502</cMunFG></retTransp><veicTransp><placa>ABC1D23</placa><UF>SP</UF>"
            "<RNTC>R1</RNTC></veicTransp><reboque><placa>XYZ9A87</placa><UF>MG</UF></reboque>"
            "<vagao>V1</vagao><balsa>B1</balsa><vol><qVol>2</qVol><esp>CAIXA</esp><marca>M</marca>"
            "<nVol>1</nVol><pesoL>10.123</pesoL><pesoB>11.5</pesoB><lacres><nLacre>L1</nLacre>"
            "</lacres><lacres><nLacre>L2</nLacre></lacres></vol><vol><qVol>1</qVol></vol></transp>"
            "<cobr><fat><nFat>F1</nFat><vOrig>10.00</vOrig><vDesc>1.00</vDesc><vLiq>9.00</vLiq>"
            "</fat><dup><nDup>001</nDup><dVenc>2024-06-10</dVenc><vDup>4.50</vDup></dup>"
            "<dup><nDup>002</nDup><dVenc>2024-07-10</dVenc><vDup>4.50</vDup></dup></cobr>"
            "<pag><detPag><indPag>1</indPag><tPag>15</tPag><xPag>BOLETO</xPag><vPag>9.00</vPag>"
            "<dPag>2024-06-10</dPag><CNPJPag>11222333000181</CNPJPag><UFPag>SP</UFPag>"
            "<card><tpIntegra>2</tpIntegra><tBand>99</tBand><CNPJReceb>44555666000177</CNPJReceb>"
            "<idTermPag>T1</idTermPag></card></detPag></pag>"
            "<infAdic><infAdFisco>FISCO</infAdFisco><infCpl>CPL</infCpl><obsCont xCampo=\"A\">"
            "<xTexto>1</xTexto></obsCont><obsCont><xTexto>2</xTexto></obsCont><obsFisco "
            "xCampo=\" B \"><xTexto>3</xTexto></obsFisco><procRef><nProc>PR</nProc>"
            "<indProc>9</indProc><tpAto>12</tpAto></procRef><procRef><nProc>P2</nProc></procRef>"
            "</infAdic>"
            "<exporta><UFSaidaPais>SP</UFSaidaPais><xLocExporta>SANTOS</xLocExporta>"
            "<xLocDespacho>PORTO</xLocDespacho><UFEmbarq>RJ</UFEmbarq><xLocEmbarq>RIO</xLocEmbarq>"
            "</exporta><compra><xNEmp>E</xNEmp><xPed>P</xPed><xCont>C</xCont></compra>"
            "<cana><safra>2024/2025</safra><ref>05/2024</ref><forDia dia=\"1\"><qtde>10.1234567890"
            "</qtde></forDia><forDia dia=\"2\"><qtde>5</qtde></forDia><qTotMes>15.1234567891"
            "</qTotMes><qTotAnt>1</qTotAnt><qTotGer>16.5</qTotGer><deduc><xDed>TAXA</xDed>"
            "<vDed>1.00</vDed></deduc><vFor>100.00</vFor><vTotDed>1.00</vTotDed>"
            "<vLiqFor>99.00</vLiqFor></cana>"
            "<infRespTec><CNPJ>11222333000181</CNPJ><xContato>SUPORTE</xContato>"
            "<email>s@velk.com.br</email><fone>1130000000</fone><idCSRT>01</idCSRT>"
            "<hashCSRT>aGFzaA==</hashCSRT></infRespTec>",
        QStringLiteral("4.00"),
        "<infPAA><CNPJPAA>11222333000181</CNPJPAA><PAASignature><SignatureValue>PSV"
        "</SignatureValue><RSAKeyValue><Modulus>MOD</Modulus><Exponent>AQAB</Exponent>"
        "</RSAKeyValue></PAASignature></infPAA>"
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference "
        "URI=\" #NFe1 \"><DigestValue>DV=</DigestValue></Reference></SignedInfo>"
        "<SignatureValue>SV=</SignatureValue><KeyInfo><X509Data><X509Certificate>CERT"
        "</X509Certificate></X509Data></KeyInfo></Signature>"));
    const TICMSTot& t = nfe.Total.ICMSTot;
    // Listed in the order in which the document numbers them, not in the order of the struct. A
    // total added to the document must be added at the same place here.
    const Currency esperados[] = {
        t.vBC,          t.vICMS,        t.vICMSDeson, t.vFCPUFDest,   t.vICMSUFDest,
        t.vICMSUFRemet, t.vFCP,         t.vBCST,      t.vST,          t.vFCPST,
        t.vFCPSTRet,    t.qBCMono,      t.vICMSMono,  t.qBCMonoReten, t.vICMSMonoReten,
        t.qBCMonoRet,   t.vICMSMonoRet, t.vProd,      t.vFrete,       t.vSeg,
        t.vDesc,        t.vII,          t.vIPI,       t.vIPIDevol,    t.vPIS,
        t.vCOFINS,      t.vOutro,       t.vNF,        t.vTotTrib};
    // A Currency is scaled by 10000, so 1.01 is 10100 and one cent is 100. The index i thus
    // expects 1.01 plus i cents: i = 0 is vBC with 1.01, and i = 28 is vTotTrib with 1.29.
    for (int i = 0; i < int(std::size(esperados)); ++i)
        EXPECT_EQ(esperados[i], Currency::DeEscalado(10100 + 100 * i)) << i;
    const TISSQNtot& s = nfe.Total.ISSQNtot;
    EXPECT_EQ(s, (TISSQNtot{M("2.01"), M("2.02"), M("2.03"), M("2.04"), M("2.05"), Dias(2024, 5, 1),
                            M("2.06"), M("2.07"), M("2.08"), M("2.09"), M("2.10"), RTISSNenhum}));
    EXPECT_EQ(nfe.Total.retTrib, (TretTrib{M("3.01"), M("3.02"), M("3.03"), M("3.04"), M("3.05"),
                                           M("3.06"), M("3.07")}));
    EXPECT_EQ(nfe.Total.vNFTot, 4.01);

    const TTransp& tr = nfe.Transp;
    EXPECT_EQ(tr.modFrete, mfContaTerceiros);
    // The carrier's name was escaped twice and is decoded twice, like the recipient's name in the
    // test on texts.
    EXPECT_EQ(tr.Transporta, (TTransporta{QStringLiteral("12345678909"), QStringLiteral("José"),
                                          QStringLiteral("ISENTO"), QStringLiteral("RUA T"),
                                          QStringLiteral("CAMPINAS"), QStringLiteral("SP")}));
    EXPECT_EQ(tr.retTransp, (TretTransp{M("5.01"), M("5.02"), M("5.03"), M("5.04"),
                                        QStringLiteral("5353"), 3509502}));
    EXPECT_EQ(tr.veicTransp,
              (TveicTransp{QStringLiteral("ABC1D23"), QStringLiteral("SP"), QStringLiteral("R1")}));
    ASSERT_EQ(tr.Reboque.Count(), 1);
    EXPECT_EQ(tr.Reboque[0].placa, QStringLiteral("XYZ9A87"));
    EXPECT_EQ(tr.vagao, QStringLiteral("V1"));
    EXPECT_EQ(tr.balsa, QStringLiteral("B1"));
    ASSERT_EQ(tr.Vol.Count(), 2);
    EXPECT_EQ(tr.Vol[0].qVol, 2);
    EXPECT_EQ(tr.Vol[0].esp, QStringLiteral("CAIXA"));
    EXPECT_EQ(tr.Vol[0].marca, QStringLiteral("M"));
    EXPECT_EQ(tr.Vol[0].nVol, QStringLiteral("1"));
    EXPECT_EQ(tr.Vol[0].pesoL, M("10.123"));
    EXPECT_EQ(tr.Vol[0].pesoB, M("11.5"));
    ASSERT_EQ(tr.Vol[0].Lacres.Count(), 2);
    EXPECT_EQ(tr.Vol[0].Lacres[1].nLacre, QStringLiteral("L2"));
    // The second volume has no seals and must not take over those of the first.
    EXPECT_EQ(tr.Vol[1].Lacres.Count(), 0);

    EXPECT_EQ(nfe.Cobr.Fat, (TFat{QStringLiteral("F1"), M("10"), M("1"), M("9")}));
    ASSERT_EQ(nfe.Cobr.Dup.Count(), 2);
    EXPECT_EQ(nfe.Cobr.Dup[1],
              (TDupCollectionItem{QStringLiteral("002"), Dias(2024, 7, 10), M("4.5")}));

    ASSERT_EQ(nfe.pag.Count(), 1);
    const TpagCollectionItem& p = nfe.pag[0];
    EXPECT_EQ(p.indPag, ipPrazo);
    EXPECT_EQ(p.tPag, fpBoletoBancario);
    EXPECT_EQ(p.xPag, QStringLiteral("BOLETO"));
    EXPECT_EQ(p.vPag, M("9"));
    EXPECT_EQ(p.dPag, Dias(2024, 6, 10));
    EXPECT_EQ(p.CNPJPag, QStringLiteral("11222333000181"));
    EXPECT_EQ(p.UFPag, QStringLiteral("SP"));
    EXPECT_EQ(p.tpIntegra, tiPagNaoIntegrado);
    EXPECT_EQ(p.tBand, bcOutros);
    // The receiver's CNPJ and the terminal are written inside card, while CNPJPag and UFPag stand
    // directly in detPag; in the model they are all on the payment.
    EXPECT_EQ(p.CNPJReceb, QStringLiteral("44555666000177"));
    EXPECT_EQ(p.idTermPag, QStringLiteral("T1"));

    const TInfAdic& a = nfe.InfAdic;
    EXPECT_EQ(a.infAdFisco, QStringLiteral("FISCO"));
    EXPECT_EQ(a.infCpl, QStringLiteral("CPL"));
    ASSERT_EQ(a.obsCont.Count(), 2);
    EXPECT_EQ(a.obsCont[0], (TobsContCollectionItem{QStringLiteral("A"), QStringLiteral("1")}));
    EXPECT_EQ(a.obsCont[1], (TobsContCollectionItem{QString(), QStringLiteral("2")}));
    ASSERT_EQ(a.obsFisco.Count(), 1);
    // The attribute xCampo keeps its spaces, unlike the text of elements, which is trimmed. The
    // URI of the signature below is trimmed although it is an attribute too.
    EXPECT_EQ(a.obsFisco[0], (TobsFiscoCollectionItem{QStringLiteral(" B "), QStringLiteral("3")}));
    ASSERT_EQ(a.procRef.Count(), 2);
    EXPECT_EQ(a.procRef[0],
              (TprocRefCollectionItem{QStringLiteral("PR"), ipOutros, taAutorizacaoEspecifica}));
    // The second process has just a number. An absent indProc reads as ipSEFAZ, which is also a
    // real code, whereas an absent tpAto has a value of its own for none.
    EXPECT_EQ(a.procRef[1], (TprocRefCollectionItem{QStringLiteral("P2"), ipSEFAZ, taNenhum}));

    // The struct has the place of shipment first and the place of exit after it, the reverse of
    // the document, so the expected strings are not in reading order.
    EXPECT_EQ(nfe.exporta,
              (TExporta{QStringLiteral("RJ"), QStringLiteral("RIO"), QStringLiteral("SP"),
                        QStringLiteral("SANTOS"), QStringLiteral("PORTO")}));
    EXPECT_EQ(nfe.compra, (TCompra{QStringLiteral("E"), QStringLiteral("P"), QStringLiteral("C")}));

    const Tcana& c = nfe.cana;
    EXPECT_EQ(c.safra, QStringLiteral("2024/2025"));
    EXPECT_EQ(c.ref, QStringLiteral("05/2024"));
    ASSERT_EQ(c.fordia.Count(), 2);
    // The daily quantity is a Currency and is rounded to four decimals: 10.1234567890 gives
    // 10.1235. The monthly total below is a double and keeps its ten decimals, so summing the days
    // need not give exactly the total.
    EXPECT_EQ(c.fordia[0], (TForDiaCollectionItem{1, M("10.1235")}));
    EXPECT_EQ(c.fordia[1], (TForDiaCollectionItem{2, M("5")}));
    EXPECT_DOUBLE_EQ(c.qTotMes, 15.1234567891);
    EXPECT_EQ(c.qTotAnt, 1.0);
    EXPECT_EQ(c.qTotGer, 16.5);
    ASSERT_EQ(c.deduc.Count(), 1);
    EXPECT_EQ(c.deduc[0], (TDeducCollectionItem{QStringLiteral("TAXA"), M("1")}));
    EXPECT_EQ(c.vFor, M("100"));
    EXPECT_EQ(c.vTotDed, M("1"));
    EXPECT_EQ(c.vLiqFor, M("99"));

    // The identifier 01 is stored as the integer 1, so its zero has to be put back when the note
    // is written.
    EXPECT_EQ(nfe.infRespTec,
              (TinfRespTec{QStringLiteral("11222333000181"), QStringLiteral("SUPORTE"),
                           QStringLiteral("s@velk.com.br"), QStringLiteral("1130000000"), 1,
                           QStringLiteral("aGFzaA==")}));
    // The PAA group has a SignatureValue of its own. The expected PSV here and SV= in the checks
    // below show that the two signatures are not mixed up.
    EXPECT_EQ(nfe.infPAA, (TinfPAA{QStringLiteral("11222333000181"), QStringLiteral("PSV"),
                                   QStringLiteral("MOD"), QStringLiteral("AQAB")}));
    // The spaces around the reference are removed. The signature is in another namespace than the
    // note and is found all the same.
    EXPECT_EQ(nfe.signature.URI(), QStringLiteral("#NFe1"));
    EXPECT_EQ(nfe.signature.DigestValue(), QStringLiteral("DV="));
    EXPECT_EQ(nfe.signature.SignatureValue(), QStringLiteral("SV="));
    EXPECT_EQ(nfe.signature.X509Certificate(), QStringLiteral("CERT"));
}

TEST(NFeXmlReader, ServicosSemRegimeLemNenhum) {
    // The tax regime is lenient: absent, empty and the unknown code 8 give RTISSNenhum without an
    // exception.
    const struct {
        const char* iss;
        TRegTribISSQN regime;
    } casos[] = {{"", RTISSNenhum},
                 {"<cRegTrib></cRegTrib>", RTISSNenhum},
                 {"<cRegTrib>6</cRegTrib>", RTISSMEEPP},
                 {"<cRegTrib>1</cRegTrib>", RTISSMicroempresaMunicipal},
                 {"<cRegTrib>8</cRegTrib>", RTISSNenhum}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.iss);
        const TNFe nfe = Lido(NFe(kIde + "<total><ISSQNtot><vServ>1.00</vServ>" +
                                  QString::fromLatin1(caso.iss) + "</ISSQNtot></total>"));
        EXPECT_EQ(nfe.Total.ISSQNtot.cRegTrib, caso.regime);
    }
}

// ------------------------------------------------------------------ loading files

TEST(NFeXmlReader, CarregarArquivoGuardaOsBytesDoArquivo) {
    QTemporaryDir pasta;
    // The same text is stored once as UTF-8 with a byte order mark and once as ISO-8859-1, so
    // neither file can be read properly by assuming the other's encoding.
    const struct {
        const char* nome;
        QByteArray bytes;
    } casos[] = {
        {"utf8_bom.xml", "\xEF\xBB\xBF" + NFe(kIde + Det("<xProd>MAÇÃ</xProd>"))},
        {"latin1.xml", NFe(kIde + Det("<xProd>MAÇÃ</xProd>"))
                           .replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"")
                           .replace(QStringLiteral("MAÇÃ").toUtf8(), "MA\xC7\xC3")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        QFile arquivo(pasta.filePath(QString::fromLatin1(caso.nome)));
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
        arquivo.write(caso.bytes);
        // Closing writes out what is still buffered; the reader opens the file by name and would
        // otherwise find it empty or cut short.
        arquivo.close();
        TNFe nfe;
        TNFeXmlReader leitor(&nfe);
        ASSERT_TRUE(leitor.CarregarArquivo(arquivo.fileName()));
        // The bytes are kept as they are in the file, byte order mark included. The text is
        // decoded only when LerXml runs, according to the mark or the declaration.
        EXPECT_EQ(leitor.Arquivo(), caso.bytes);
        ASSERT_TRUE(leitor.LerXml());
        EXPECT_EQ(nfe.Det[0].Prod.xProd, QStringLiteral("MAÇÃ"));
    }
}

TEST(NFeXmlReader, CarregarArquivoDeStreamEArquivoInexistente) {
    const QByteArray xml = NFe(kIde);
    QBuffer buffer;
    // The data must be set before the buffer is opened, because QBuffer ignores setData on an open
    // buffer. The reader is given a device that is already open and stands at its start.
    buffer.setData(xml);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    TNFe nfe;
    TNFeXmlReader leitor(&nfe);
    ASSERT_TRUE(leitor.CarregarArquivo(buffer));
    EXPECT_EQ(leitor.Arquivo(), xml);

    QTemporaryDir pasta;
    const QString caminho = pasta.filePath(QStringLiteral("nao_existe.xml"));
    // The reader already holds a document at this point, which makes it possible to check
    // afterwards what a failed loading does to it.
    try {
        leitor.CarregarArquivo(caminho);
        ADD_FAILURE() << "sem erro";
    } catch (const EFisDFeException& e) {
        // The end of the message is the error text of the system, here in its Unix wording and in
        // English, so this comparison depends on the platform and on its language settings.
        EXPECT_EQ(e.Mensagem(),
                  QStringLiteral("Não foi possível abrir o arquivo %1: No such file or directory")
                      .arg(caminho));
    }
    // The failed loading leaves the earlier bytes in place, so a later LerXml would read the
    // previous document. A caller must not go on to read after this exception if it wants the new
    // one.
    EXPECT_EQ(leitor.Arquivo(), xml);
}
