/*
 * Checks the TLeitor reader, which pulls groups, fields and attributes out of XML held as text.
 * Arquivo holds the whole document; rExtrai cuts a group from it, returns it and leaves it in
 * Grupo, where rCampo and rAtributo then look. Extraction therefore has to come before reading,
 * except in tests that assign Grupo directly to try the readers alone. Other tests cover
 * conversion by type, error messages, saving and restoring Grupo, and loading files in several
 * encodings.
 */
#include "UFisLeitor.h"
#include "ImprimeQt.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velk;

namespace {

// cStat occurs both in the root (104) and inside each protNFe (100), so the result shows which
// group was searched. The second protNFe differs on purpose in its single-quoted Id and its
// escaped &.
const QString kRetorno = QStringLiteral(
    "<retConsReciNFe versao=\"4.00\"><tpAmb>2</tpAmb><cStat>104</cStat>"
    "<protNFe versao=\"4.00\"><infProt Id=\"ID1\"><chNFe>A1</chNFe><cStat>100</cStat></infProt>"
    "</protNFe>"
    "<protNFe versao=\"4.00\"><infProt Id='ID2'><chNFe>B&amp;C</chNFe><cStat>100</cStat>"
    "</infProt></protNFe>  \r\n</retConsReciNFe>");

// Returns the exception's message, or a fixed marker when nothing is thrown, so that a missing
// error shows up as an ordinary text mismatch.
QString Erro(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<sem erro>");
}

} // namespace

TEST(Leitor, ExtraiOSegundoGrupoEDesceNiveis) {
    TLeitor l;
    l.Arquivo = kRetorno;
    // The last argument picks the occurrence, here the second protNFe. Level 1 searches Arquivo
    // itself.
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("protNFe"), QString(), 2),
              QStringLiteral("<protNFe versao=\"4.00\"><infProt Id='ID2'><chNFe>B&amp;C</chNFe>"
                             "<cStat>100</cStat></infProt></protNFe>"));
    EXPECT_EQ(l.Grupo, l.rExtrai(1, QStringLiteral("protNFe"), QString(), 2));
    // Level 2 searches the group last extracted at level 1, so ID2 is found here because of the
    // calls above.
    EXPECT_EQ(l.rExtrai(2, QStringLiteral("infProt")),
              QStringLiteral("<infProt Id='ID2'><chNFe>B&amp;C</chNFe><cStat>100</cStat>"
                             "</infProt>"));
    // Field names match regardless of case. tcStr decodes entities, while tcEsp returns the
    // content as it stands.
    EXPECT_EQ(l.rCampo(tcStr, QStringLiteral("chnfe")).toString(), QStringLiteral("B&C"));
    EXPECT_EQ(l.rCampo(tcEsp, QStringLiteral("chNFe")).toString(), QStringLiteral("B&amp;C"));
    EXPECT_EQ(l.rAtributo(QStringLiteral("Id"), QStringLiteral("infProt")), QStringLiteral("ID2"));

    // There is no third protNFe: the result is empty and Grupo is cleared too, so later reads
    // cannot pick up the previous group.
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("protNFe"), QString(), 3), QString());
    EXPECT_EQ(l.Grupo, QString());
    EXPECT_EQ(l.rExtrai(1, QStringLiteral("retConsReciNFe")).right(17),
              QStringLiteral("</retConsReciNFe>"));
    // Grupo is now the whole root, and the first cStat in it is the outer 104.
    EXPECT_EQ(l.rCampo(tcInt, QStringLiteral("cStat")).toInt(), 104);
    EXPECT_EQ(l.rAtributo(QStringLiteral("versao")), QStringLiteral("4.00"));
}

// Levels outside 1 to 10 raise an error naming the level and the group. A valid level whose parent
// level holds nothing just returns empty text.
TEST(Leitor, NivelForaDaFaixaDaErroClaro) {
    TLeitor l;
    l.Arquivo = kRetorno;
    EXPECT_EQ(
        Erro([&] { l.rExtrai(0, QStringLiteral("protNFe")); }),
        QStringLiteral("Nível 0 inválido para extrair o grupo protNFe: use um nível de 1 a 10."));
    EXPECT_EQ(
        Erro([&] { l.rExtrai(11, QStringLiteral("infProt")); }),
        QStringLiteral("Nível 11 inválido para extrair o grupo infProt: use um nível de 1 a 10."));
    l.rExtrai(1, QStringLiteral("protNFe"));
    EXPECT_EQ(l.rExtrai(10, QStringLiteral("chNFe")), QString()); // level 9 is empty
}

TEST(Leitor, CampoPorTipo) {
    // An unreadable entity such as &#zz; stays as text. With inteiroImplicito, "1250" in tcDe2 has
    // its last two digits taken as decimals, giving 12.5. The offset -03:00 is ignored, so the
    // clock time stays 10:20:30, and unreadable seconds count as 0. Empty content gives 0, a null
    // date or midnight, depending on the type.
    struct Caso {
        TFisTipoCampo tipo;
        const char* conteudo;
        bool inteiroImplicito;
        QVariant esperado;
    } casos[] = {
        {tcStr, " a &lt;b&gt; &#233; &#xE9; &quot;&apos; &#zz; ", false,
         QStringLiteral("a <b> é é \"' &#zz;")},
        {tcInt, "-15", false, -15},
        {tcInt, "", false, 0},
        {tcInt64, "12345678901", false, qlonglong(12345678901)},
        {tcDe2, "12,50", false, 12.5},
        {tcDe2, "12.50", false, 12.5},
        {tcDe2, "1250", true, 12.5},
        {tcDe2, "x", false, 0.0},
        {tcDat, "2024-05-01", false, QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {tcDatCFe, "20240501", false, QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {tcDatVcto, "01/05/2024", false, QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {tcDatBol, "01052024", false, QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {tcDatHor, "2024-05-01T10:20:30-03:00", false,
         QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30))},
        {tcDatHor, "01/05/2024 10:20:30", false, QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30))},
        {tcDatHor, "01/05/202410:20:30", false, QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30))},
        {tcDatHor, "2024-05-01T10:20:xx", false, QDateTime(QDate(2024, 5, 1), QTime(10, 20))},
        {tcDatHorCFe, "20240501102030", false, QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30))},
        {tcDatHor, "", false, QDateTime()},
        {tcHor, "10:20:30", false, QTime(10, 20, 30)},
        {tcHorCFe, "102030", false, QTime(10, 20, 30)},
        {tcHor, "", false, QTime(0, 0)},
    };
    for (const auto& c : casos) {
        TLeitor l;
        l.FloatIsIntString = c.inteiroImplicito;
        l.Grupo =
            QStringLiteral("<g><v>") + QString::fromUtf8(c.conteudo) + QStringLiteral("</v></g>");
        const QVariant v = l.rCampo(c.tipo, QStringLiteral("v"));
        // QVariant can compare numbers of different types as equal, so the type is checked
        // separately.
        EXPECT_EQ(v.metaType(), c.esperado.metaType()) << c.conteudo;
        // Doubles are compared with a small tolerance; the other types must match exactly.
        if (c.esperado.metaType().id() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(v.toDouble(), c.esperado.toDouble()) << c.conteudo;
        else
            EXPECT_EQ(v, c.esperado) << c.conteudo;
    }
}

TEST(Leitor, CampoAusenteComAtributosEParada) {
    TLeitor l;
    // Attributes in the opening tag must not hide the field. An absent field and an empty one both
    // read as 0 for tcInt.
    l.Grupo = QStringLiteral("<a><chNFe xmlns=\"urn:x\">123</chNFe><qtd></qtd></a>");
    EXPECT_EQ(l.rCampo(tcStr, QStringLiteral("chNFe")).toString(), QStringLiteral("123"));
    EXPECT_EQ(l.rCampo(tcInt, QStringLiteral("nada")).toInt(), 0);
    EXPECT_EQ(l.rCampo(tcInt, QStringLiteral("qtd")).toInt(), 0);
    EXPECT_EQ(l.rCampo(tcDat, QStringLiteral("nada")).toDateTime(), QDateTime());

    // The third argument is a tag at which the search stops. xNome is found before <dest>, and a
    // stop tag that does not occur changes nothing.
    l.Grupo = QStringLiteral("<emit><xNome>A</xNome></emit><dest><xNome>B</xNome></dest>");
    EXPECT_EQ(l.rCampo(tcStr, QStringLiteral("xNome"), QStringLiteral("dest")).toString(),
              QStringLiteral("A"));
    EXPECT_EQ(l.rCampo(tcStr, QStringLiteral("xNome"), QStringLiteral("transp")).toString(),
              QStringLiteral("A"));
    // Here xNome comes after the stop tag, so it counts as absent.
    l.Grupo = QStringLiteral("<dest><CPF>1</CPF></dest><xNome>C</xNome>");
    EXPECT_EQ(l.rCampo(tcStr, QStringLiteral("xNome"), QStringLiteral("dest")).toString(),
              QString());
    EXPECT_EQ(l.rCampoCNPJCPF(), QStringLiteral("1"));
    // CNPJ wins when both are present; the CPF is used when there is no CNPJ, as in the group
    // before.
    l.Grupo = QStringLiteral("<dest><CNPJ>11222333000181</CNPJ><CPF>1</CPF></dest>");
    EXPECT_EQ(l.rCampoCNPJCPF(), QStringLiteral("11222333000181"));
}

// A bad hour, a month of 13 and a tcBool content of "true" raise errors, unlike the unreadable
// decimals and seconds above, which fall back to zero. The boolean message shows the tag name in
// capitals.
TEST(Leitor, ErrosDeConteudo) {
    TLeitor l;
    l.Grupo = QStringLiteral("<h>aa:20:30</h><d>2024-13-01</d><b>true</b>");
    EXPECT_EQ(Erro([&] { l.rCampo(tcHor, QStringLiteral("h")); }),
              QStringLiteral("'aa' não é um valor inteiro válido"));
    EXPECT_EQ(Erro([&] { l.rCampo(tcDat, QStringLiteral("d")); }),
              QStringLiteral("Argumento de data inválido"));
    EXPECT_EQ(Erro([&] { l.rCampo(tcBool, QStringLiteral("b")); }),
              QStringLiteral("Tag <B> com conteúdo inválido. true"));
}

TEST(Leitor, Atributos) {
    TLeitor l;
    l.Grupo = QStringLiteral(
        "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe3524\" versao='4.00'>"
        "<x a=\"1 &amp; 2\"/><y c=\"<![CDATA[&amp;]]>\"/></infNFe><Signature><SignedInfo>"
        "<Reference URI=\"#NFe3524\"></Reference></SignedInfo></Signature></NFe>");
    EXPECT_EQ(l.rAtributo(QStringLiteral("Id"), QStringLiteral("infNFe")),
              QStringLiteral("NFe3524"));
    EXPECT_EQ(l.rAtributo(QStringLiteral("versao"), QStringLiteral("infNFe")),
              QStringLiteral("4.00"));
    // The name may also carry the tag and the equals sign, which pins the search to that element.
    EXPECT_EQ(l.rAtributo(QStringLiteral("Reference URI=")), QStringLiteral("#NFe3524"));
    EXPECT_EQ(l.rAtributo(QStringLiteral("a")), QStringLiteral("1 & 2"));
    // A CDATA value comes back with its wrapper and its entity undecoded, whereas the plain value
    // above is decoded.
    EXPECT_EQ(l.rAtributo(QStringLiteral("c")), QStringLiteral("<![CDATA[&amp;]]>"));
    EXPECT_EQ(l.rAtributo(QStringLiteral("nada")), QString());
    EXPECT_EQ(l.rAtributo(QString()), QString());

    // the first "Id=" lies before the tag asked for: searched again from the tag
    l.Grupo = QStringLiteral("<a Id=\"primeiro\"><infNFe Id=\"segundo\"/></a>");
    EXPECT_EQ(l.rAtributo(QStringLiteral("Id"), QStringLiteral("infNFe")),
              QStringLiteral("segundo"));
}

TEST(Leitor, PosLastEGrupos) {
    EXPECT_EQ(TLeitor::PosLast(QStringLiteral("ab"), QStringLiteral("xabxab")), 5);
    // Positions count from 1 and overlapping matches count: "aa" in "aaa" is last found at 2.
    EXPECT_EQ(TLeitor::PosLast(QStringLiteral("aa"), QStringLiteral("aaa")), 2);
    EXPECT_EQ(TLeitor::PosLast(QStringLiteral("z"), QStringLiteral("xab")), 0);

    TLeitor l;
    l.Arquivo = QStringLiteral("<a/>");
    l.Grupo = QStringLiteral("um");
    l.GroupStore();
    l.Grupo = QStringLiteral("dois");
    l.GroupStore();
    l.Grupo = QStringLiteral("tres");
    // With false the saved group is copied back but stays stored, so the next restore yields
    // "dois" again. "tres" was not stored and is lost.
    l.GroupRestore(false);
    EXPECT_EQ(l.Grupo, QStringLiteral("dois"));
    l.GroupRestore();
    EXPECT_EQ(l.Grupo, QStringLiteral("dois"));
    l.GroupRestore();
    EXPECT_EQ(l.Grupo, QStringLiteral("um"));
    // Nothing is stored any more, so Grupo falls back to the whole of Arquivo.
    l.GroupRestore();
    EXPECT_EQ(l.Grupo, QStringLiteral("<a/>"));
}

// Four encodings of the same text must load alike, with line ends turned into CRLF and one added
// at the end if missing. In the cp1252 row, the byte E3 followed by "o" is not valid UTF-8, which
// tells it apart from the unmarked UTF-8 row. The UTF-16 row gives its length of 32 because its
// zero bytes would otherwise end the string early.
TEST(Leitor, CarregarArquivoPorCodificacao) {
    QTemporaryDir pasta;
    struct Caso {
        const char* nome;
        QByteArray bytes;
    } casos[] = {
        {"utf8 sem marca", QByteArray("<a>N\xC3\xA3o</a>\n<b/>")},
        {"cp1252", QByteArray("<a>N\xE3o</a>\r\n<b/>\r\n")},
        {"utf8 com marca", QByteArray("\xEF\xBB\xBF<a>N\xC3\xA3o</a>\r<b/>")},
        {"utf16", QByteArray("\xFF\xFE<\0a\0>\0N\0\xE3\0o\0<\0/\0a\0>\0\n\0<\0b\0/\0>\0", 32)},
    };
    for (const auto& c : casos) {
        const QString caminho = pasta.filePath(QString::fromUtf8(c.nome));
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing flushes the bytes to disk before the reader opens the same path.
        f.close();
        TLeitor l;
        EXPECT_TRUE(l.CarregarArquivo(caminho));
        EXPECT_EQ(l.Arquivo, QStringLiteral("<a>Não</a>\r\n<b/>\r\n")) << c.nome;
    }
    QBuffer buffer;
    // QBuffer ignores setData while it is open, so the data goes in first.
    buffer.setData(QByteArray("<a>N\xC3\xA3o</a>\n"));
    buffer.open(QIODevice::ReadOnly);
    TLeitor l;
    EXPECT_TRUE(l.CarregarArquivo(buffer));
    // Loading from a device keeps the single line feed; the CRLF conversion seen with paths does
    // not happen here.
    EXPECT_EQ(l.Arquivo, QStringLiteral("<a>Não</a>\n"));
}
