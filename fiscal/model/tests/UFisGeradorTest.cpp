/*
 * Checks the TGerador writer by comparing its accumulated output with exact strings. The generator
 * tests open and close groups with wGrupo, write fields with wCampo and its document-number
 * variants, then compare ArquivoFormatoXML and ListaDeAlertas. Both keep growing inside one
 * generator, so the order of calls decides the expected XML and the group path printed in an
 * alert. A broken field rule is reported as an alert beside the written tag, whereas an unreadable
 * date raises an exception. Further tests cover the free validation and text helpers, saving to
 * disk and the TXT output driven by a layout.
 */
#include "UFisGerador.h"
#include "ImprimeQt.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velk;

namespace {

// The alert text is compared as a whole, so wording and accents here must match the generator's
// messages exactly.
const QString kNenhum = QStringLiteral("Nenhum valor informado");
const QString kInvalido = QStringLiteral("Conteúdo inválido");

// Rebuilds by hand the text that the default FormatoAlerta yields, so changing that default breaks
// the alert tests too. The multi-argument arg() fills the markers in one pass, so a percent sign
// inside a path or message is not taken for a marker. For example, path "<NFe>", id "A", tag "t",
// no description and message "m3" give "TAG:<NFe> ID:A/t() - m3."
QString Alerta(const QString& caminho, const char* id, const char* tag, const char* descricao,
               const QString& msg) {
    return QStringLiteral("TAG:%1 ID:%2/%3(%4) - %5.")
        .arg(caminho, QString::fromUtf8(id), QString::fromUtf8(tag), QString::fromUtf8(descricao),
             msg);
}

} // namespace

// The other tests lean on these defaults: compact XML, accents removed, repeated spaces collapsed
// and a dot as decimal separator.
TEST(Gerador, OpcoesPadrao) {
    TGerador g;
    EXPECT_FALSE(g.Opcoes.SomenteValidar);
    EXPECT_TRUE(g.Opcoes.RetirarEspacos);
    EXPECT_TRUE(g.Opcoes.RetirarAcentos);
    EXPECT_FALSE(g.Opcoes.IdentarXML);
    EXPECT_EQ(g.Opcoes.TamanhoIdentacao, 3);
    EXPECT_FALSE(g.Opcoes.SuprimirDecimais);
    EXPECT_TRUE(g.Opcoes.TagVaziaNoFormatoResumido);
    // Alerta() mirrors this template, so the two have to change together.
    EXPECT_EQ(g.Opcoes.FormatoAlerta,
              QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%."));
    EXPECT_EQ(g.Opcoes.DecimalChar, QChar(u'.'));
    EXPECT_TRUE(g.Opcoes.QuebraLinha.isEmpty());
    EXPECT_TRUE(g.Prefixo.isEmpty());
}

TEST(Gerador, CampoExigidoVazioViraTagCurtaEAlertaComCaminho) {
    TGerador g;
    g.wGrupo(QStringLiteral("infNFe"));
    g.wGrupo(QStringLiteral("ide"));
    // Occurrence 1 makes the field required: an empty value still writes a tag and adds an alert
    // carrying the open groups as its path.
    g.wCampo(tcStr, QStringLiteral("B03"), QStringLiteral("cNF"), 1, 8, 1, QString());
    // With occurrence 0 an empty value leaves neither tag nor alert, which is why natOp is absent
    // from both expectations.
    g.wCampo(tcStr, QStringLiteral("B04"), QStringLiteral("natOp"), 1, 60, 0, QString());
    EXPECT_EQ(g.ArquivoFormatoXML, QStringLiteral("<infNFe><ide><cNF/>"));
    EXPECT_EQ(g.ListaDeAlertas, QStringList{Alerta("<infNFe><ide>", "B03", "cNF", "", kNenhum)});
    // Options take effect at the next write, so the <cNF/> already produced keeps its short form
    // and only the following tag changes.
    g.Opcoes.TagVaziaNoFormatoResumido = false;
    g.wCampo(tcStr, QStringLiteral("B03"), QStringLiteral("cNF"), 0, 8, 1, QString());
    EXPECT_TRUE(g.ArquivoFormatoXML.endsWith(QStringLiteral("<cNF></cNF>")));
}

// One row of the wCampo table. For ocorrencias, 1 means required and 0 lets an empty or zero value
// disappear. For tcInt and tcNumStr, min is also the width to pad with zeros.
struct CasoCampo {
    const char* nome;
    TFisTipoCampo tipo;
    int min, max, ocorrencias;
    QVariant valor;
    QString xml;
    QStringList alertas; // messages; ID "X01", tag "t", no description, no group open
};

TEST(Gerador, wCampoPorTipo) {
    // Day 1 and month 5 differ, so a format that swaps them is caught: tcDatVcto gives 01/05/2024
    // and tcDatUSA gives 05/01/2024.
    const QDateTime momento(QDate(2024, 5, 1), QTime(10, 20, 30));
    // Length and precision problems do not stop the write: "abcdef" with maximum 3 is written
    // whole plus an alert, and 1.25 in tcDe1 is rounded to 1.3 plus an alert. Text that is no
    // number becomes 0 or 0.00 without an alert. The integer 7 with minimum 3 gives 007. The
    // scaled currency 125000 stands for 12.5, four decimals being implied. A date of 0.0 counts as
    // empty, so the required row gives <t/> and an alert.
    const CasoCampo casos[] = {
        {"texto filtrado",
         tcStr,
         1,
         60,
         1,
         QStringLiteral("a  b & <c> 'd' \"e\""),
         "<t>a b &amp; &lt;c&gt; &#39;d&#39; &quot;e&quot;</t>",
         {}},
        {"acentos e quebras somem",
         tcStr,
         1,
         60,
         1,
         QStringLiteral("Ação\r\nfim"),
         "<t>Acaofim</t>",
         {}},
        {"texto longo",
         tcStr,
         1,
         3,
         1,
         QStringLiteral("abcdef"),
         "<t>abcdef</t>",
         {QStringLiteral("Tamanho maior que o máximo permitido [abcdef]")}},
        {"um caractere curto",
         tcStr,
         2,
         9,
         1,
         QStringLiteral("a"),
         "<t>a</t>",
         {QStringLiteral("Tamanho menor que o mínimo permitido [a]")}},
        {"opcional vazio", tcStr, 1, 9, 0, QString(), "", {}},
        {"numstr", tcNumStr, 4, 4, 1, QStringLiteral("12"), "<t>0012</t>", {}},
        {"inteiro", tcInt, 3, 9, 1, 7, "<t>007</t>", {}},
        {"inteiro invalido", tcInt, 1, 9, 1, QStringLiteral("abc"), "<t>0</t>", {}},
        {"inteiro zero opcional", tcInt, 1, 9, 0, 0, "", {}},
        {"esp invalido", tcEsp, 1, 9, 1, QStringLiteral("1a"), "<t>1a</t>", {kInvalido}},
        {"decimal", tcDe2, 1, 15, 1, 12.5, "<t>12.50</t>", {}},
        {"decimal moeda",
         tcDe2,
         1,
         15,
         1,
         QVariant::fromValue(Currency::DeEscalado(125000)),
         "<t>12.50</t>",
         {}},
        {"decimal uma casa",
         tcDe1,
         1,
         15,
         1,
         1.25,
         "<t>1.3</t>",
         {QStringLiteral("Numero máximo de casas decimais permitidas 1")}},
        {"decimal zero opcional", tcDe2, 1, 15, 0, 0.0, "", {}},
        {"decimal invalido", tcDe2, 1, 15, 1, QStringLiteral("x"), "<t>0.00</t>", {}},
        {"sete casas", tcDe7, 1, 15, 1, 1.5, "<t>1.5000000</t>", {}},
        {"booleano", tcBool, 1, 5, 1, true, "<t>true</t>", {}},
        {"booleano texto", tcBoolStr, 1, 5, 1, false, "<t>false</t>", {}},
        {"data", tcDat, 10, 10, 1, momento, "<t>2024-05-01</t>", {}},
        {"data cfe", tcDatCFe, 8, 8, 1, momento, "<t>20240501</t>", {}},
        {"data e hora", tcDatHor, 19, 19, 1, momento, "<t>2024-05-01T10:20:30</t>", {}},
        {"data e hora cfe", tcDatHorCFe, 14, 14, 1, momento, "<t>20240501102030</t>", {}},
        {"vencimento", tcDatVcto, 10, 10, 1, momento, "<t>01/05/2024</t>", {}},
        {"data usa", tcDatUSA, 10, 10, 1, momento, "<t>05/01/2024</t>", {}},
        {"data boleto", tcDatBol, 8, 8, 1, momento, "<t>01052024</t>", {}},
        {"data zero", tcDat, 10, 10, 1, 0.0, "<t/>", {kNenhum}},
        {"hora", tcHor, 8, 8, 1, momento, "<t>10:20:30</t>", {}},
        {"hora cfe", tcHorCFe, 6, 6, 1, QTime(9, 5, 1), "<t>090501</t>", {}},
        {"hora zero opcional", tcHor, 8, 8, 0, QTime(0, 0), "", {}},
    };
    for (const CasoCampo& c : casos) {
        // A new generator per row keeps the XML and alerts of earlier rows out of the comparison.
        TGerador g;
        g.wCampo(c.tipo, QStringLiteral("X01"), QStringLiteral("t"), c.min, c.max, c.ocorrencias,
                 c.valor);
        EXPECT_EQ(g.ArquivoFormatoXML, c.xml) << c.nome;
        // No group is open, so the path is empty. The lists are compared in order, so a row must
        // give its messages in the order they are raised.
        QStringList esperados;
        for (const QString& m : c.alertas)
            esperados << Alerta(QString(), "X01", "t", "", m);
        EXPECT_EQ(g.ListaDeAlertas, esperados) << c.nome;
    }
}

TEST(Gerador, OpcoesDeDecimalESomenteValidar) {
    TGerador g;
    // Changes just the written separator; the value passed is still the double 12.5.
    g.Opcoes.DecimalChar = u',';
    g.wCampo(tcDe2, "W01", "v", 1, 15, 1, 12.5);
    g.Opcoes.DecimalChar = u'.';
    // The zero decimals of 12.0 are dropped, giving 12 instead of 12.00.
    g.Opcoes.SuprimirDecimais = true;
    g.wCampo(tcDe2, "W01", "v", 1, 15, 1, 12.0);
    EXPECT_EQ(g.ArquivoFormatoXML, QStringLiteral("<v>12,50</v><v>12</v>"));
    // The checks still run in this mode but nothing is appended: "abc" exceeds the maximum of 2
    // and raises its alert while the XML stays as it was.
    g.Opcoes.SomenteValidar = true;
    g.wCampo(tcStr, "W02", "x", 1, 2, 1, QStringLiteral("abc"));
    EXPECT_EQ(g.ArquivoFormatoXML, QStringLiteral("<v>12,50</v><v>12</v>"));
    EXPECT_EQ(g.ListaDeAlertas,
              QStringList{Alerta(QString(), "W02", "x", "",
                                 QStringLiteral("Tamanho maior que o máximo permitido [abc]"))});
}

TEST(Gerador, DataIlegivelLevantaErroDeConversao) {
    TGerador g;
    try {
        g.wCampo(tcDat, "B09", "dEmi", 10, 10, 1, QStringLiteral("ontem"));
        // Without this a call that throws nothing would let the test pass.
        FAIL() << "sem erro";
    } catch (const EConvertError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("'ontem' não é uma data e hora válida"));
    }
}

// The alert path holds the groups still open at the time of the call, and a name starting with "/"
// closes its group. At m1 detPag is already closed, leaving <NFe><pag>; at m2 pag has given way to
// emit.
TEST(Gerador, CaminhoDosGrupos) {
    TGerador g;
    g.wGrupo(QStringLiteral("NFe"));
    g.wGrupo(QStringLiteral("pag"));
    g.wGrupo(QStringLiteral("detPag"));
    g.wGrupo(QStringLiteral("/detPag"));
    g.wAlerta("A", "t", "", QStringLiteral("m1"));
    g.wGrupo(QStringLiteral("/pag"));
    g.wGrupo(QStringLiteral("emit"));
    g.wGrupo(QStringLiteral("ender"));
    g.wGrupo(QStringLiteral("/ender"));
    g.wAlerta("A", "t", "", QStringLiteral("m2"));
    g.wGrupo(QStringLiteral("/emit"));
    g.wAlerta("A", "t", "", QStringLiteral("m3"));
    // A message of blanks alone adds no alert, hence three entries for four calls.
    g.wAlerta("A", "t", "", QStringLiteral("  "));
    EXPECT_EQ(g.ListaDeAlertas, (QStringList{Alerta("<NFe><pag>", "A", "t", "", "m1"),
                                             Alerta("<NFe><emit>", "A", "t", "", "m2"),
                                             Alerta("<NFe>", "A", "t", "", "m3")}));
    EXPECT_EQ(g.ArquivoFormatoXML, QStringLiteral("<NFe><pag><detPag></detPag></pag><emit><ender>"
                                                  "</ender></emit>"));
}

TEST(Gerador, GruposIgnoradosNoCaminhoEPrefixo) {
    TGerador g;
    g.Prefixo = QStringLiteral("ns:");
    // Names in this list are enclosed in bars and include the prefix. A listed group is still
    // written to the XML but is left out of the alert path.
    g.FIgnorarTagNivel = QStringLiteral("|ns:lote|");
    g.wGrupo(QStringLiteral("lote"));
    g.wGrupo(QStringLiteral("item versao=\"1.00\""));
    g.wCampo(tcStr, "I01", "x", 1, 5, 1, QString());
    // The group was opened with an attribute but is closed by its bare name, and the closing tag
    // carries no attribute.
    g.wGrupo(QStringLiteral("/item"));
    g.wGrupo(QStringLiteral("/lote"));
    EXPECT_EQ(g.ArquivoFormatoXML,
              QStringLiteral("<ns:lote><ns:item versao=\"1.00\"><ns:x/></ns:item></ns:lote>"));
    EXPECT_EQ(g.ListaDeAlertas,
              QStringList{Alerta("<ns:item versao=\"1.00\">", "I01", "ns:x", "", kNenhum)});
}

// Each level indents by the default three spaces, so <c> at level 2 gets six, and every line ends
// in CRLF. Closing both groups must bring the level back to 0, or later output would be shifted.
TEST(Gerador, Identacao) {
    TGerador g;
    g.Opcoes.IdentarXML = true;
    g.wGrupo(QStringLiteral("a"));
    g.wGrupo(QStringLiteral("b"));
    g.wCampo(tcStr, "", "c", 1, 5, 1, QStringLiteral("x"));
    g.wGrupo(QStringLiteral("/b"));
    g.wGrupo(QStringLiteral("/a"));
    EXPECT_EQ(g.ArquivoFormatoXML, QStringLiteral("<a>\r\n   <b>\r\n      <c>x</c>\r\n   </b>\r\n"
                                                  "</a>\r\n"));
    EXPECT_EQ(g.Opcoes.NivelIdentacao(), 0);
}

// Punctuation is removed before the tag is chosen. Eleven digits give CPF, while the 13-digit
// 2345678000131 is padded with a zero to the 14 of a CNPJ. The 16-digit number is still written
// and collects three alerts: length, CNPJ content and the combined check.
TEST(Gerador, CamposDeCNPJECPF) {
    struct Caso {
        const char* numero;
        bool obrigatorio;
        const char* xml;
        QStringList alertas;
    } casos[] = {
        {"111.444.777-35", true, "<CPF>11144477735</CPF>", {}},
        {"2345678000131", true, "<CNPJ>02345678000131</CNPJ>", {}},
        {"11222333000181", true, "<CNPJ>11222333000181</CNPJ>", {}},
        {"", false, "", {}},
        {"1122233300018199",
         true,
         "<CNPJ>1122233300018199</CNPJ>",
         {Alerta({}, "E02", "CNPJ", "",
                 QStringLiteral("Tamanho maior que o máximo permitido [1122233300018199]")),
          Alerta({}, "E02", "CNPJ", "CNPJ", kInvalido),
          Alerta({}, "E02-E03", "CNPJ-CPF", "CNPJ/CPF", kInvalido)}},
    };
    for (const auto& c : casos) {
        TGerador g;
        g.wCampoCNPJCPF("E02", "E03", QString::fromUtf8(c.numero), c.obrigatorio);
        EXPECT_EQ(g.ArquivoFormatoXML, QString::fromUtf8(c.xml)) << c.numero;
        EXPECT_EQ(g.ListaDeAlertas, c.alertas) << c.numero;
    }
    // These calls share one generator, so their tags appear one after another in a single string.
    TGerador g;
    g.wCampoCNPJ("C02", "11.222.333/0001-81", 1058, true);
    // With 249 as third argument, "123" is not written: the tag is empty and no alert follows.
    g.wCampoCNPJ("C02", "123", 249, true);
    g.wCampoCPF("C03", "111.444.777-35", 1058, true);
    // The last check digit should be 5, so 6 raises an alert, yet the number is written anyway.
    g.wCampoCPF("C03", "111.444.777-36", 1058, true);
    EXPECT_EQ(g.ArquivoFormatoXML, QStringLiteral("<CNPJ>11222333000181</CNPJ><CNPJ/>"
                                                  "<CPF>11144477735</CPF><CPF>11144477736</CPF>"));
    EXPECT_EQ(g.ListaDeAlertas, QStringList{Alerta({}, "C03", "CPF", "CPF", kInvalido)});
}

// A CNPJ may hold capital letters but not lowercase ones. Numbers made of one repeated digit
// satisfy the check-digit arithmetic, so rejecting them takes a rule of its own. Empty text is not
// numeric.
TEST(Gerador, Validadores) {
    struct Caso {
        const char* texto;
        bool cnpj, cpf, numerico;
    } casos[] = {
        {"11222333000181", true, false, true},
        {"11222333000182", false, false, true},
        {"12ABC34501DE35", true, false, false},
        {"12abc34501de35", false, false, false},
        {"00000000000000", false, false, true},
        {"11144477735", false, true, true},
        {"11144477734", false, false, true},
        {"11111111111", false, false, true},
        {"", false, false, false},
        {"12 3", false, false, false},
    };
    for (const auto& c : casos) {
        const QString t = QString::fromUtf8(c.texto);
        EXPECT_EQ(IsValidCnpjText(t), c.cnpj) << c.texto;
        EXPECT_EQ(IsValidCpfText(t), c.cpf) << c.texto;
        EXPECT_EQ(IsNumericText(t), c.numerico) << c.texto;
    }
}

TEST(Gerador, FilterXmlTextEPosFrom) {
    // Outer blanks go, inner runs of spaces shrink to one, accents are dropped, & is escaped, and
    // the CRLF pair becomes a single ";".
    EXPECT_EQ(FilterXmlText(true, QStringLiteral("  Maçã  &  pão\r\nfim "), true, true,
                            QStringLiteral(";")),
              QStringLiteral("Maca &amp; pao;fim"));
    // With the flags off, the double space and the line break pass through untouched.
    EXPECT_EQ(FilterXmlText(false, QStringLiteral("a  b\nc"), false, false, QString()),
              QStringLiteral("a  b\nc"));
    EXPECT_EQ(FilterXmlText(true, QStringLiteral("l1\nl2"), false, true, QStringLiteral("\n")),
              QStringLiteral("l1\nl2"));
    // Positions count from 1 and 0 means not found. Starting at 3 skips the match at 2 and finds
    // the one at 5. An empty search text gives 0 rather than a match at the start.
    EXPECT_EQ(PosFrom(QStringLiteral("ab"), QStringLiteral("xabxab"), 1), 2);
    EXPECT_EQ(PosFrom(QStringLiteral("ab"), QStringLiteral("xabxab"), 3), 5);
    EXPECT_EQ(PosFrom(QStringLiteral("ab"), QStringLiteral("xabxab"), 6), 0);
    EXPECT_EQ(PosFrom(QString(), QStringLiteral("x"), 1), 0);
}

TEST(Gerador, SalvarArquivoETexto) {
    QTemporaryDir pasta;
    TGerador g;
    // wTexto appends its text raw: the markup is not escaped and the accents stay, although
    // RetirarAcentos is on by default.
    g.wTexto(QStringLiteral("<nfeProc><NFe>Ação</NFe>"));
    g.wGrupo(QStringLiteral("/nfeProc"));
    const QString caminho = pasta.filePath(QStringLiteral("proc.xml"));
    EXPECT_TRUE(g.SalvarArquivo(caminho));
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The saved file is UTF-8 and ends with a CRLF that was not part of the text written.
    EXPECT_EQ(f.readAll(), QStringLiteral("<nfeProc><NFe>Ação</NFe></nfeProc>\r\n").toUtf8());
}

TEST(Gerador, LeiauteTxt) {
    TGerador g;
    // In a layout line, the names ending in ¨ are the slots that field values fill, so 35 and 123
    // replace cUF and cNF.
    g.LayoutArquivoTXT << QStringLiteral("<B01>B|cUF¨|cNF¨") << QStringLiteral("<C01>C|xNome¨");
    // The id is given in lowercase and still selects the <B01> line. The C01 line has no group
    // opened for it and leaves nothing in the TXT.
    g.wGrupo(QStringLiteral("ide"), QStringLiteral("b01"));
    g.wCampo(tcStr, "B02", "cUF", 2, 2, 1, QStringLiteral("35"));
    g.wCampo(tcStr, "B03", "cNF", 1, 8, 1, QStringLiteral("123"));
    g.wGrupo(QStringLiteral("/ide"));
    EXPECT_EQ(g.IDNivel(), QString());
    EXPECT_EQ(g.ArquivoFormatoTXT, QStringLiteral("<B01>B|35|123\r"));
    EXPECT_EQ(g.ArquivoFormatoXML, QStringLiteral("<ide><cUF>35</cUF><cNF>123</cNF></ide>"));
}
