/*
 * Checks how typed values become XML elements and how element text becomes typed values again. The
 * writer tests append one field at a time and compare two results, the returned element and the
 * list of alerts gathered on the writer, because a bad value is in most cases still written and
 * only reported. The reader tests put raw text in the root of a small document and convert it by
 * field type. The last tests format the same amount from its integer and from its text and require
 * identical results.
 */
#include "UFisXmlWriter.h"
#include "ImprimeQt.h"

#include <gtest/gtest.h>
#include <limits>

using namespace velk;

namespace {

// Smallest concrete writer the tests can create. Alerts pile up on the instance from call to call,
// so the table tests create a fresh one for each row.
class TEscritorTeste : public TFisXmlWriter {
public:
    // Keeps the serialized document, since GerarXml itself returns just a success flag.
    QByteArray Saida;

    bool GerarXml() override {
        // Alerts and document are emptied first, so a second call neither reports old alerts nor
        // adds to the old tree. The return value depends on this, because it is simply whether the
        // list is still empty at the end.
        ListaDeAlertas().clear();
        Document().Clear();
        auto raiz = CreateWriterElement(QStringLiteral("consReciNFe"));
        raiz->SetNamespace(QStringLiteral("http://www.portalfiscal.inf.br/nfe"));
        raiz->SetAttribute(QStringLiteral("versao"), QStringLiteral("4.00"));
        // The document takes ownership of the root here and raiz is empty afterwards, so the
        // fields below must be appended through the returned pointer.
        TFisXmlNode* r = Document().SetRoot(std::move(raiz));
        r->AppendChild(AppendTypedField(tcStr, QStringLiteral("BP03"), QStringLiteral("tpAmb"), 1,
                                        1, 1, QStringLiteral("2")));
        r->AppendChild(AppendTypedField(tcStr, QStringLiteral("BP04"), QStringLiteral("nRec"), 1,
                                        15, 1, QStringLiteral("351000000000001")));
        // An empty value with minimum length 0 and one required occurrence: the element is written
        // empty and raises no alert. With a minimum above 0 the same call would report a missing
        // value.
        r->AppendChild(AppendTypedField(tcStr, QStringLiteral("BP05"), QStringLiteral("xObs"), 0,
                                        10, 1, QString()));
        // DeEscalado takes ten-thousandths, so 125000 is 12.5 and tcDe2 writes it as 12.50.
        r->AppendChild(AppendTypedField(tcDe2, QStringLiteral("BP06"), QStringLiteral("vTotal"), 1,
                                        15, 1, QVariant::fromValue(Currency::DeEscalado(125000))));
        Saida = Document().Xml();
        return ListaDeAlertas().isEmpty();
    }

protected:
    std::unique_ptr<TFisXmlWriterOptions> CriarOpcoes() override {
        return std::make_unique<TFisXmlWriterOptions>();
    }
};

// Turns a null element into a marker text, so a table row can expect "no element" in the same
// column as real XML.
QString Xml(const TFisXmlElemento& no) {
    return no ? no->OuterXml() : QStringLiteral("<nenhum>");
}

// Builds the expected alert in the default FormatoAlerta. %TAGNIVEL% stays as literal text because
// the writer leaves that mark in its alerts here. All four values go in with one arg call, so a
// percent sign inside a message is not taken for another placeholder.
QString Alerta(const char* id, const char* tag, const char* descricao, const QString& msg) {
    return QStringLiteral("TAG:%TAGNIVEL% ID:%1/%2(%3) - %4.")
        .arg(QString::fromUtf8(id), QString::fromUtf8(tag), QString::fromUtf8(descricao), msg);
}

const QString kNenhum = QStringLiteral("Nenhum valor informado");
const QString kInvalido = QStringLiteral("Conteúdo inválido");

} // namespace

TEST(FisXmlWriter, GerarXmlComOpcoesDoEscritor) {
    TEscritorTeste w;
    // Read before GerarXml runs, so it shows the options a newly built writer already has.
    EXPECT_EQ(int(w.Document().SaveOptions()), 6);
    EXPECT_TRUE(w.GerarXml());
    // Compared as whole bytes: no XML declaration, a final newline, and the empty xObs written as
    // an opening and closing pair. A detached element's OuterXml gives the short form instead, as
    // in <campo/> in the table below.
    EXPECT_EQ(w.Saida, QByteArray("<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                  "versao=\"4.00\"><tpAmb>2</tpAmb><nRec>351000000000001</nRec>"
                                  "<xObs></xObs><vTotal>12.50</vTotal></consReciNFe>\n"));
    EXPECT_TRUE(w.ObterNomeArquivo().isEmpty());
}

// Other tests lean on these defaults: Alerta repeats the alert format, and the field table expects
// the dot, the semicolon for line breaks, and the removal of spaces and accents.
TEST(FisXmlWriter, OpcoesPadrao) {
    TEscritorTeste w;
    const TFisXmlWriterOptions& o = w.Opcoes();
    EXPECT_EQ(o.DecimalChar, QChar(u'.'));
    EXPECT_FALSE(o.SomenteValidar);
    EXPECT_TRUE(o.RetirarEspacos);
    EXPECT_TRUE(o.RetirarAcentos);
    EXPECT_FALSE(o.IdentarXML);
    EXPECT_FALSE(o.SuprimirDecimais);
    EXPECT_EQ(o.FormatoAlerta,
              QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."));
    EXPECT_EQ(o.QuebraLinha, QStringLiteral(";"));
}

// One call to AppendTypedField with its expected element and alerts. Rows are filled by position,
// so a new member belongs at the end with a default value.
struct CasoCampo {
    const char* nome;
    TFisTipoCampo tipo;
    // min and max are text lengths, and min is also the zero-padding width for tcInt and tcNumStr:
    // 7 with min 3 gives 007. With ocorrencias at 0 or below an empty text is dropped; at 1 it
    // gives an empty element and an alert.
    int min, max, ocorrencias;
    QVariant valor;
    QString xml;
    QStringList alertas; // messages; ID "X01", tag "campo", no description
    // When false the text goes out without trimming, accent removal or escaping, which is how the
    // CDATA row keeps its ampersand.
    bool parse = true;
    QString atributo = {};
};

TEST(FisXmlWriter, AppendTypedFieldPorTipo) {
    // Shared by the date and time rows, where each type picks its own part: tcDatCFe writes
    // 20240501 and tcHorCFe writes 102030.
    const QDateTime momento(QDate(2024, 5, 1), QTime(10, 20, 30));
    // Zero counts as empty for optional numbers, dates and times. Day zero is 1899-12-30, so the
    // number 45413.75 is 2024-05-01 with a time part that tcDat drops. Extra decimals are rounded
    // half away from zero and reported, -0.125 giving -0.13, while 0.1 must not be reported even
    // though its binary form is inexact. Numbers that cannot be read, or that overflow 32 bits
    // under tcInt, are written as 0 without an alert.
    const CasoCampo casos[] = {
        {"texto", tcStr, 1, 60, 1, QStringLiteral(" abc "), "<campo>abc</campo>", {}},
        {"texto vazio exigido", tcStr, 2, 60, 1, QString(), "<campo/>", {kNenhum}},
        {"texto vazio opcional", tcStr, 2, 60, 0, QString(), "<nenhum>", {}},
        {"ocorrencia negativa", tcStr, 2, 60, -1, QString(), "<nenhum>", {}},
        {"texto longo",
         tcStr,
         1,
         3,
         1,
         QStringLiteral("abcdef"),
         "<campo>abcdef</campo>",
         {QStringLiteral("Tamanho maior que o máximo permitido [abcdef]")}},
        {"texto curto",
         tcStr,
         3,
         9,
         1,
         QStringLiteral("ab"),
         "<campo>ab</campo>",
         {QStringLiteral("Tamanho menor que o mínimo permitido [ab]")}},
        {"um caractere nao e curto", tcStr, 2, 9, 1, QStringLiteral("a"), "<campo>a</campo>", {}},
        {"espacos e acentos",
         tcStr,
         1,
         60,
         1,
         QStringLiteral("Não   Açúcar & cia"),
         "<campo>Nao Acucar &amp; cia</campo>",
         {}},
        {"quebra de linha",
         tcStr,
         1,
         60,
         1,
         QStringLiteral("l1\r\nl2\nl3"),
         "<campo>l1;l2;l3</campo>",
         {}},
        {"original sem limpeza",
         tcStrOrig,
         1,
         60,
         1,
         QStringLiteral(" a  b "),
         "<campo> a  b </campo>",
         {},
         false},
        {"cdata",
         tcStr,
         1,
         200,
         1,
         QStringLiteral("<![CDATA[http://x?a=1&b=2]]>"),
         "<campo><![CDATA[http://x?a=1&b=2]]></campo>",
         {},
         false},
        {"atributo",
         tcStr,
         1,
         9,
         1,
         QStringLiteral("x"),
         "<campo versao=\"4.00\">x</campo>",
         {},
         true,
         QStringLiteral("versao=\"4.00\"")},
        {"numero como texto", tcNumStr, 3, 3, 1, QStringLiteral("7"), "<campo>007</campo>", {}},
        {"esp digitos", tcEsp, 1, 9, 1, QStringLiteral("0102"), "<campo>0102</campo>", {}},
        {"esp invalido", tcEsp, 1, 9, 1, QStringLiteral("12a"), "<campo>12a</campo>", {kInvalido}},
        {"esp vazio opcional", tcEsp, 1, 9, 0, QString(), "<nenhum>", {kInvalido}},
        {"inteiro", tcInt, 3, 9, 1, 7, "<campo>007</campo>", {}},
        {"inteiro invalido", tcInt, 1, 9, 1, QStringLiteral("abc"), "<campo>0</campo>", {}},
        {"inteiro zero opcional", tcInt, 1, 9, 0, 0, "<nenhum>", {}},
        {"inteiro zero exigido", tcInt, 1, 9, 1, 0, "<campo>0</campo>", {}},
        {"inteiro negativo", tcInt, 1, 9, 1, -15, "<campo>-15</campo>", {}},
        {"inteiro fora de 32 bits",
         tcInt,
         1,
         15,
         1,
         qlonglong(12345678901),
         "<campo>0</campo>",
         {}},
        {"inteiro 64", tcInt64, 1, 15, 1, qlonglong(12345678901), "<campo>12345678901</campo>", {}},
        {"data", tcDat, 10, 10, 1, QDate(2024, 5, 1), "<campo>2024-05-01</campo>", {}},
        {"data em dias", tcDat, 10, 10, 1, 45413.75, "<campo>2024-05-01</campo>", {}},
        {"data zero opcional", tcDat, 10, 10, 0, QDate(1899, 12, 30), "<nenhum>", {}},
        {"data zero exigida", tcDat, 10, 10, 1, 0.0, "<campo/>", {kNenhum}},
        {"data cfe", tcDatCFe, 8, 8, 1, momento, "<campo>20240501</campo>", {}},
        {"vencimento", tcDatVcto, 10, 10, 1, momento, "<campo>01/05/2024</campo>", {}},
        {"data e hora", tcDatHor, 19, 19, 1, momento, "<campo>2024-05-01T10:20:30</campo>", {}},
        {"hora", tcHor, 8, 8, 1, QTime(10, 20, 30), "<campo>10:20:30</campo>", {}},
        {"hora cfe", tcHorCFe, 6, 6, 1, momento, "<campo>102030</campo>", {}},
        {"hora zero opcional", tcHor, 8, 8, 0, QTime(0, 0), "<nenhum>", {}},
        {"decimal", tcDe2, 1, 15, 1, 12.5, "<campo>12.50</campo>", {}},
        {"decimal moeda",
         tcDe2,
         1,
         15,
         1,
         QVariant::fromValue(Currency::DeEscalado(125000)),
         "<campo>12.50</campo>",
         {}},
        {"decimal zero opcional", tcDe2, 1, 15, 0, 0.0, "<nenhum>", {}},
        {"decimal zero exigido", tcDe2, 1, 15, 1, 0.0, "<campo>0.00</campo>", {}},
        {"decimal invalido", tcDe2, 1, 15, 1, QStringLiteral("abc"), "<campo>0.00</campo>", {}},
        {"decimal em texto", tcDe3, 1, 15, 1, QStringLiteral("1,5"), "<campo>1.500</campo>", {}},
        {"casas demais",
         tcDe2,
         1,
         15,
         1,
         12.345,
         "<campo>12.35</campo>",
         {QStringLiteral("Numero máximo de casas decimais permitidas 2")}},
        {"meio arredonda para longe do zero",
         tcDe2,
         1,
         15,
         1,
         -0.125,
         "<campo>-0.13</campo>",
         {QStringLiteral("Numero máximo de casas decimais permitidas 2")}},
        {"decimal 0.1 sem alerta", tcDe3, 1, 15, 1, 0.1, "<campo>0.100</campo>", {}},
        {"quatro casas",
         tcDe4,
         1,
         15,
         1,
         QVariant::fromValue(Currency::DeEscalado(1)),
         "<campo>0.0001</campo>",
         {}},
        {"sete casas", tcDe7, 1, 15, 1, 1.5, "<campo>1.5000000</campo>", {}},
        {"dez casas", tcDe10, 1, 20, 1, 0.1234567891, "<campo>0.1234567891</campo>", {}},
        {"decimal longo",
         tcDe2,
         1,
         4,
         1,
         123.4,
         "<campo>123.40</campo>",
         {QStringLiteral("Tamanho maior que o máximo permitido [123.4]")}},
        {"booleano", tcBool, 1, 5, 1, true, "<campo>true</campo>", {}},
        {"booleano falso", tcBool, 1, 5, 1, false, "<campo>false</campo>", {}},
        {"sem formato de1", tcDe1, 0, 5, 1, 1.5, "<campo/>", {}},
        {"sem formato data usa", tcDatUSA, 0, 10, 1, momento, "<campo/>", {}},
    };
    for (const CasoCampo& c : casos) {
        TEscritorTeste w;
        // The spaces around the ID and the tag are deliberate: the expected XML and alerts hold
        // both trimmed.
        auto no =
            w.AppendTypedField(c.tipo, QStringLiteral(" X01 "), QStringLiteral(" campo "), c.min,
                               c.max, c.ocorrencias, c.valor, QString(), c.parse, c.atributo);
        EXPECT_EQ(Xml(no), c.xml) << c.nome;
        QStringList esperados;
        // The lists are compared whole and in order, so an unexpected extra alert fails the row
        // just as a missing one does.
        for (const QString& m : c.alertas)
            esperados << Alerta("X01", "campo", "", m);
        EXPECT_EQ(w.ListaDeAlertas(), esperados) << c.nome;
    }
}

TEST(FisXmlWriter, OpcoesMudamOFormato) {
    TEscritorTeste w;
    // Decimals are dropped only when they are all zero: 12.0 becomes 12, but 12.5 keeps both
    // places as 12.50.
    w.Opcoes().SuprimirDecimais = true;
    EXPECT_EQ(Xml(w.AppendTypedField(tcDe2, "A", "v", 1, 15, 1, 12.0)),
              QStringLiteral("<v>12</v>"));
    EXPECT_EQ(Xml(w.AppendTypedField(tcDe2, "A", "v", 1, 15, 1, 12.5)),
              QStringLiteral("<v>12.50</v>"));
    w.Opcoes().SuprimirDecimais = false;
    // The same writer is used throughout, so this shows that a changed option takes effect on the
    // next field.
    w.Opcoes().DecimalChar = u',';
    EXPECT_EQ(Xml(w.AppendTypedField(tcDe2, "A", "v", 1, 15, 1, 12.5)),
              QStringLiteral("<v>12,50</v>"));
    w.Opcoes().RetirarAcentos = false;
    // The replacement text goes in as given, with its own spaces, in place of the line break.
    w.Opcoes().QuebraLinha = QStringLiteral(" | ");
    EXPECT_EQ(Xml(w.AppendTypedField(tcStr, "A", "t", 1, 60, 1, QStringLiteral("Não\nSim"))),
              QStringLiteral("<t>Não | Sim</t>"));
    // The prefix applies to elements created from here on; the earlier calls had none.
    w.SetPrefixoPadrao(QStringLiteral("ns"));
    EXPECT_EQ(Xml(w.AppendTypedField(tcStr, "A", "t", 1, 60, 1, QStringLiteral("x"))),
              QStringLiteral("<ns:t>x</ns:t>"));
    EXPECT_TRUE(w.ListaDeAlertas().isEmpty());
}

TEST(FisXmlWriter, SomenteValidarColetaAlertasSemElementos) {
    TEscritorTeste w;
    // In this mode a null result does not signal an error, since the valid cNF returns null too.
    // Only the alert list tells the two calls apart.
    w.Opcoes().SomenteValidar = true;
    EXPECT_EQ(w.AppendTypedField(tcStr, "B01", "cUF", 2, 2, 1, QString()), nullptr);
    EXPECT_EQ(w.AppendTypedField(tcStr, "B02", "cNF", 1, 8, 1, QStringLiteral("1")), nullptr);
    EXPECT_EQ(w.ListaDeAlertas(), QStringList{Alerta("B01", "cUF", "", kNenhum)});
}

TEST(FisXmlWriter, FormatoDeAlertaEDescricao) {
    TEscritorTeste w;
    // The marks are replaced wherever they appear, and a format may leave some out; the ID is
    // absent from these alerts.
    w.Opcoes().FormatoAlerta = QStringLiteral("%TAG%(%DESCRICAO%) - %MSG%.");
    w.AppendTypedField(tcStr, "C03", "xNome", 2, 60, 1, QString(),
                       QStringLiteral(" Razão Social "));
    // A message made only of spaces adds no alert, so three calls leave two entries.
    w.AddWriterAlert("C04", "xFant", "Fantasia", QStringLiteral("   "));
    w.AddWriterAlert("C05", "IE", "Inscrição", kInvalido);
    EXPECT_EQ(w.ListaDeAlertas(),
              (QStringList{QStringLiteral("xNome(Razão Social) - Nenhum valor informado."),
                           QStringLiteral("IE(Inscrição) - Conteúdo inválido.")}));
}

// Punctuation is removed first, then the length picks the element: a number of up to 11 characters
// becomes a CPF, while a longer or an empty one becomes a CNPJ. Letters are kept in a CNPJ.
TEST(FisXmlWriter, AppendCnpjCpfField) {
    struct Caso {
        const char* numero;
        int ocorrencias;
        // Pads with leading zeros to 11 or 14 characters, after the element has been chosen: 191
        // becomes CPF 00000000191, but 000000000191, already 12 long, becomes CNPJ 00000000000191.
        bool preenche;
        const char* xml;
        // A failed check gives an alert under the chosen ID. In these rows the combined E02-E03
        // alert follows when the written number is neither 11 nor 14 characters long, as with 13
        // or 15.
        QStringList alertas;
    } casos[] = {
        {"111.444.777-35", 1, true, "<CPF>11144477735</CPF>", {}},
        {"191", 1, true, "<CPF>00000000191</CPF>", {}},
        {"123456789", 1, true, "<CPF>00123456789</CPF>", {Alerta("E03", "CPF", "CPF", kInvalido)}},
        {"11.222.333/0001-81", 1, true, "<CNPJ>11222333000181</CNPJ>", {}},
        {"12.ABC.345/01DE-35", 1, true, "<CNPJ>12ABC34501DE35</CNPJ>", {}},
        {"000000000191", 1, true, "<CNPJ>00000000000191</CNPJ>", {}},
        {"1122233300018",
         1,
         false,
         "<CNPJ>1122233300018</CNPJ>",
         {Alerta("E02", "CNPJ", "CNPJ", kInvalido),
          Alerta("E02-E03", "CNPJ-CPF", "CNPJ/CPF", kInvalido)}},
        // longer than 14: written as it came, never cut into another number
        {"112223330001819",
         1,
         true,
         "<CNPJ>112223330001819</CNPJ>",
         {Alerta("E02", "CNPJ", "",
                 QStringLiteral("Tamanho maior que o máximo permitido [112223330001819]")),
          Alerta("E02", "CNPJ", "CNPJ", kInvalido),
          Alerta("E02-E03", "CNPJ-CPF", "CNPJ/CPF", kInvalido)}},
        {"", 0, true, "<nenhum>", {}},
        {"", 1, true, "<CNPJ>00000000000000</CNPJ>", {Alerta("E02", "CNPJ", "CNPJ", kInvalido)}},
    };
    for (const auto& c : casos) {
        TEscritorTeste w;
        auto no = w.AppendCnpjCpfField("E02", "E03", QString::fromUtf8(c.numero), c.ocorrencias,
                                       c.preenche);
        EXPECT_EQ(Xml(no), QString::fromUtf8(c.xml)) << c.numero;
        EXPECT_EQ(w.ListaDeAlertas(), c.alertas) << c.numero;
    }
}

TEST(FisXmlWriter, AppendCnpjField) {
    struct Caso {
        const char* numero;
        // Decides whether the number is used at all: with 1058 it is written and checked, with 249
        // even a valid number gives an empty element and no alert.
        int pais;
        // Controls the element, not the check. An empty number is reported as invalid either way;
        // when required it also gets an empty element and, ahead of that alert, one for the
        // missing value.
        bool obrigatorio;
        const char* xml;
        QStringList alertas;
    } casos[] = {
        {"11.222.333/0001-81", 1058, true, "<CNPJ>11222333000181</CNPJ>", {}},
        {"12abc34501de35", 1058, true, "<CNPJ>12ABC34501DE35</CNPJ>", {}},
        {"", 1058, false, "<nenhum>", {Alerta("C02", "CNPJ", "CNPJ(MF)", kInvalido)}},
        {"",
         1058,
         true,
         "<CNPJ/>",
         {Alerta("C02", "CNPJ", "CNPJ(MF)", kNenhum),
          Alerta("C02", "CNPJ", "CNPJ(MF)", kInvalido)}},
        {"11222333000182",
         1058,
         true,
         "<CNPJ>11222333000182</CNPJ>",
         {Alerta("C02", "CNPJ", "CNPJ(MF)", kInvalido)}},
        {"11222333000181", 249, true, "<CNPJ/>", {}},
    };
    for (const auto& c : casos) {
        TEscritorTeste w;
        auto no = w.AppendCnpjField("C02", QString::fromUtf8(c.numero), c.pais, c.obrigatorio);
        EXPECT_EQ(Xml(no), QString::fromUtf8(c.xml)) << c.numero << " " << c.pais;
        EXPECT_EQ(w.ListaDeAlertas(), c.alertas) << c.numero << " " << c.pais;
    }
}

// Line breaks are replaced after trimming: a text of only spaces and a break ends up empty, where
// the opposite order would leave a lone semicolon. A CR LF pair counts as one break.
TEST(FisXmlWriter, TratarTextoXml) {
    struct Caso {
        bool espacos;
        const char* texto;
        // Besides removing accents, this turns characters with no plain equivalent, such as the
        // euro sign, and the tab into spaces.
        bool acentos;
        const char* quebra;
        // When false the breaks stay in the text and quebra is ignored.
        bool quebraLinha;
        const char* esperado;
    } casos[] = {
        {true, "  a  b   c  ", false, ";", true, "a b c"},
        {false, "a  b", false, ";", true, "a  b"},
        {false, "Ação É ç ñ ü nº 1ª", true, ";", false, "Acao E c n u no 1a"},
        {false, "Ação", false, ";", false, "Ação"},
        {false, "a\tb€c", true, ";", false, "a b c"},
        {false, "l1\r\nl2\rl3\nl4", false, ";", true, "l1;l2;l3;l4"},
        {false, "l1\r\nl2\rl3", false, "\n", true, "l1\nl2\nl3"},
        {false, "l1\nl2", false, ";", false, "l1\nl2"},
        {true, " \r\n ", false, ";", true, ""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TratarTextoXml(c.espacos, QString::fromUtf8(c.texto), c.acentos,
                                 QString::fromUtf8(c.quebra), c.quebraLinha),
                  QString::fromUtf8(c.esperado))
            << c.texto;
}

// Text that is empty or not a number reads as 0, and so does a value too big for tcInt. For
// decimals both comma and dot are accepted, and 1.234,56 reads as 1234.56. Date-times drop the
// zone offset and the milliseconds without shifting the hour, and a date of only year and month
// becomes day 1.
TEST(FisXmlReader, LerConteudoTipado) {
    struct Caso {
        TFisTipoCampo tipo;
        const char* texto;
        // Says that the text has no separator and the type gives the number of decimals: for
        // tcDe2, 1250 is 12.5 and 5 is 0.05; for tcDe3, 1500 is 1.5.
        bool inteiroImplicito;
        QVariant esperado;
    } casos[] = {
        {tcStr, "  abc ", false, QStringLiteral("abc")},
        {tcNumStr, "007", false, QStringLiteral("007")},
        {tcInt, "-15", false, -15},
        {tcInt, "", false, 0},
        {tcInt, "abc", false, 0},
        {tcInt, "99999999999", false, 0},
        {tcInt64, "99999999999", false, qlonglong(99999999999)},
        {tcDe2, "12,50", false, 12.5},
        {tcDe2, "12.50", false, 12.5},
        {tcDe2, "1.234,56", false, 1234.56},
        {tcDe2, "", false, 0.0},
        {tcDe2, "abc", false, 0.0},
        {tcDe2, "1250", true, 12.5},
        {tcDe2, "5", true, 0.05},
        {tcDe2, "12345", true, 123.45},
        {tcDe3, "1500", true, 1.5},
        {tcDat, "2024-05-01", false, QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {tcDatHor, "2024-05-01T10:20:30-03:00", false,
         QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30))},
        {tcDatHor, "2024-05-01T10:20:30.123+01:00", false,
         QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30))},
        {tcDatHor, "2024-05-01 10:20", false, QDateTime(QDate(2024, 5, 1), QTime(10, 20))},
        {tcDat, "0000-00-00", false, QDateTime()},
        {tcDat, "", false, QDateTime()},
        {tcDat, "202405", false, QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {tcDatCFe, "20240501", false, QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {tcDatHorCFe, "20240501102030", false, QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30))},
        {tcDatVcto, "01/05/2024", false, QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {tcDatUSA, "05/01/2024", false, QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {tcDatBol, "01052024", false, QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {tcHor, "10:20:30", false, QTime(10, 20, 30)},
        {tcHor, "10:20", false, QTime(10, 20)},
        {tcHor, "", false, QTime(0, 0)},
        {tcHorCFe, "102030", false, QTime(10, 20, 30)},
        {tcBool, "TRUE", false, true},
        {tcBool, "1", false, false},
        {tcBoolStr, "", false, false},
    };
    for (const auto& c : casos) {
        TFisXmlDocument doc(QStringLiteral("v"));
        doc.Root()->SetContent(QString::fromUtf8(c.texto));
        doc.Root()->SetFloatIsIntString(c.inteiroImplicito);
        const QVariant v = LerConteudoTipado(doc.Root(), c.tipo);
        // The type is checked apart from the value, because QVariant can find an int and a
        // qlonglong of the same value equal.
        EXPECT_EQ(v.metaType(), c.esperado.metaType()) << int(c.tipo) << " " << c.texto;
        // Doubles get a comparison that tolerates a difference in the last bits.
        if (c.esperado.metaType().id() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(v.toDouble(), c.esperado.toDouble()) << c.texto;
        else
            EXPECT_EQ(v, c.esperado) << int(c.tipo) << " " << c.texto;
    }
}

TEST(FisXmlReader, LerConteudoMoedaExato) {
    struct Caso {
        const char* texto;
        TFisTipoCampo tipo;
        bool inteiroImplicito;
        // Expected amount in ten-thousandths: 1.234,5678 is 12345678. A finer value is rounded to
        // that unit even under tcDe10, so 0.00005, half a unit, becomes 1.
        int64_t escalado;
    } casos[] = {
        {"12,50", tcDe2, false, 125000},
        {"1.234,5678", tcDe4, false, 12345678},
        {"99999999999.9999", tcDe4, false, 999999999999999},
        {"0.00005", tcDe10, false, 1},
        {"-0.5", tcDe2, false, -5000},
        {".5", tcDe2, false, 5000},
        {"1250", tcDe2, true, 125000},
        {"5", tcDe2, true, 500},
        {"", tcDe2, false, 0},
        {"abc", tcDe2, false, 0},
    };
    for (const auto& c : casos) {
        TFisXmlDocument doc(QStringLiteral("v"));
        doc.Root()->SetContent(QString::fromUtf8(c.texto));
        doc.Root()->SetFloatIsIntString(c.inteiroImplicito);
        EXPECT_EQ(LerConteudoMoeda(doc.Root(), c.tipo).Escalado(), c.escalado) << c.texto;
    }
    // A missing node reads as zero, like empty text.
    EXPECT_EQ(LerConteudoMoeda(nullptr, tcDe2).Escalado(), 0);
}

TEST(FisXmlReader, NoAusenteEDataInvalida) {
    // A missing node still gives a value of the requested type, so callers can convert the result
    // without testing the node first.
    EXPECT_EQ(LerConteudoTipado(nullptr, tcStr), QVariant(QString()));
    EXPECT_EQ(LerConteudoTipado(nullptr, tcInt), QVariant(0));
    EXPECT_EQ(LerConteudoTipado(nullptr, tcDe2), QVariant(0.0));
    EXPECT_EQ(LerConteudoTipado(nullptr, tcDatHor), QVariant(QDateTime()));
    TFisXmlDocument doc(QStringLiteral("v"));
    // Unlike numbers, which fall back to 0, text that is not a date raises an error.
    doc.Root()->SetContent(QStringLiteral("abc"));
    try {
        LerConteudoTipado(doc.Root(), tcDat);
        // FAIL returns from the test instead of throwing EConvertError, so the handler below
        // cannot swallow it.
        FAIL() << "sem erro";
    } catch (const EConvertError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("'abc' não é uma data e hora válida"));
    }
}

TEST(FisXmlReader, CNPJCPFAtributoEBooleano) {
    TFisXmlDocument doc;
    // The children cover the choices in order: CPF alone, a blank CNPJ beside a CPF, both filled
    // in, and neither.
    doc.LoadFromXml(QByteArray("<r><a><CPF>123</CPF></a><b><CNPJ> </CNPJ><CPF> 9 </CPF></b>"
                               "<c><CNPJ>11222333000181</CNPJ><CPF>1</CPF></c><d/></r>"));
    const TFisXMLNodeList& f = doc.Root()->Childrens();
    EXPECT_EQ(LerCNPJCPF(f[0]), QStringLiteral("123"));
    // A CNPJ of only spaces counts as absent, so the CPF is returned, trimmed. When both have
    // text, as in the next node, the CNPJ wins.
    EXPECT_EQ(LerCNPJCPF(f[1]), QStringLiteral("9"));
    EXPECT_EQ(LerCNPJCPF(f[2]), QStringLiteral("11222333000181"));
    EXPECT_EQ(LerCNPJCPF(f[3]), QString());
    EXPECT_EQ(LerCNPJCPF(nullptr), QString());

    doc.Root()->SetAttribute(QStringLiteral("Id"), QStringLiteral(" NFe1 "));
    EXPECT_EQ(ObterConteudoAtributo(doc.Root()->Attributes().Items(QStringLiteral("Id"))),
              QStringLiteral("NFe1"));
    EXPECT_EQ(ObterConteudoAtributo(nullptr), QString());

    EXPECT_EQ(NormalizarBooleano(QStringLiteral("tRuE")), QStringLiteral("True"));
    // The text 1 does not count as true, which agrees with tcBool in the reader table.
    EXPECT_EQ(NormalizarBooleano(QStringLiteral("1")), QStringLiteral("False"));
    // The day before 1899-12-31 is the null date, the same day zero the writer treats as empty.
    EXPECT_TRUE(DataNula(1899, 12, 30));
    EXPECT_FALSE(DataNula(1899, 12, 31));
}

// A double that is not finite or that no fiscal field can hold raises, as a
// bad value of any other kind does, instead of being written as 0.
TEST(FisXmlWriter, DecimalNaoFinitoOuForaDoIntervaloLevanta) {
    // Shared by all rows on purpose: the final check shows that the writer still works after
    // several calls have thrown.
    TEscritorTeste w;
    const struct {
        double valor;
        const char* mensagem;
    } casos[] = {
        {std::numeric_limits<double>::quiet_NaN(),
         "'nan' não é um valor de ponto flutuante válido"},
        {std::numeric_limits<double>::infinity(), "'inf' não é um valor de ponto flutuante válido"},
        {1e300, "'1e+300' está fora do intervalo de valores permitido"},
        {-1e15, "'-1e+15' está fora do intervalo de valores permitido"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensagem);
        // Stays empty when nothing is thrown, so a missing error fails the comparison below.
        QString erro;
        try {
            w.AppendTypedField(tcDe2, QStringLiteral("W16"), QStringLiteral("vNF"), 1, 15, 1,
                               c.valor);
        } catch (const EConvertError& e) {
            erro = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(erro, QString::fromUtf8(c.mensagem));
    }
    // The largest amount a field can hold is still written.
    EXPECT_EQ(Xml(w.AppendTypedField(tcDe2, QStringLiteral("W16"), QStringLiteral("vNF"), 1, 15, 1,
                                     999999999999.99)),
              QStringLiteral("<vNF>999999999999.99</vNF>"));
}

// A fixed-point amount is formatted from its integer; the text of the same
// amount goes the long way. Both must give the same texts and flags, at every
// precision, across rounding, carries and signs.
TEST(FisXmlWriter, DecimalDeMoedaIgualAoDoTexto) {
    // Ten-thousandths chosen around rounding edges. At two places 49 (0.0049) rounds down and 50
    // (0.0050) rounds up; 99995 (9.9995) at three places carries into a new digit, giving 10.000.
    const int64_t escalados[] = {
        0,    1,      4,      5,      49,      50,       51,       99,        150,        4999,
        5000, 9999,   10000,  12345,  99995,   99999,    1234567,  -1,        -5,         -50,
        -49,  -12345, -99995, -10000, 5000000, 99999999, -9999999, 123456789, 1000000000, -123400};
    for (const int64_t e : escalados) {
        const Currency c = Currency::DeEscalado(e);
        // Goes past the four decimals an amount stores, so both rounding and padding with zeros
        // are covered.
        for (int casas = 0; casas <= 10; ++casas) {
            for (const QChar sep : {QChar(u'.'), QChar(u',')}) {
                SCOPED_TRACE(
                    QStringLiteral("%1 casas %2 sep %3").arg(e).arg(casas).arg(sep).toStdString());
                const DecimalFormatado m = FormataDecimal(QVariant::fromValue(c), casas, sep);
                // Four decimals lose nothing of the amount, so any difference comes from the
                // formatting and not from the input text.
                const DecimalFormatado t = FormataDecimal(c.ParaTextoXml(4), casas, sep);
                EXPECT_EQ(m.texto, t.texto);
                // The integer text is compared only when the flag says the value is whole; the
                // check of inteiro below makes sure both sides agree on that flag.
                if (t.inteiro)
                    EXPECT_EQ(m.textoInteiro, t.textoInteiro);
                EXPECT_EQ(m.lido, t.lido);
                EXPECT_EQ(m.zero, t.zero);
                EXPECT_EQ(m.inteiro, t.inteiro);
                EXPECT_EQ(m.excedeCasas, t.excedeCasas);
            }
        }
    }
}
