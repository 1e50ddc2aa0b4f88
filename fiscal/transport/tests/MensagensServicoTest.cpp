// The request messages of the status, consultation, voiding and registry
// services, and the reading of the status and voiding answers.
#include "SSLTeste.h"
#include "UFisConsStatServ.h"
#include "UFisConsultas.h"
#include "UFisInutNFe.h"
#include "URelogio.h"
#include "VelkTeste.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// The whole attribute, name included, is passed to TConsStatServ, which puts it in the root tag.
// The consultation, registry and voiding requests below are given no namespace and still write the
// same one.
const QString kNs = QStringLiteral("xmlns=\"http://www.portalfiscal.inf.br/nfe\"");

// A file that cannot be opened gives an empty array instead of an error, so a caller has to check
// for emptiness before trusting its comparisons.
QByteArray Dados(const QString& nome) {
    QFile f(PastaDados() + u'/' + nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fills all fields the voiding tests have in common, so that only the state and the document vary.
// The year goes in with four digits and the document as given, masked or not; GerarXML is what
// reduces them to two digits and to bare digits.
void PreenchePedido(TinutNFe& pedido, int cUF, const QString& documento) {
    pedido.tpAmb = taHomologacao;
    pedido.cUF = cUF;
    pedido.ano = 2024;
    pedido.CNPJ = documento;
    pedido.modelo = 65;
    pedido.serie = 1;
    pedido.nNFIni = 10;
    pedido.nNFFin = 12;
    pedido.xJust = QStringLiteral("Numeracao pulada por falha do sistema");
    pedido.Versao = QStringLiteral("4.00");
}

} // namespace

// São Paulo in production, version 4.00; the file name carries the clock.
TEST(MensagensServico, PedidoDeStatus) {
    // The clock has to be fixed before the file name is asked for: 2024-05-01 10:20:30 becomes the
    // prefix 20240501102030, which the real time would change on each run.
    FixaRelogio(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30)));
    TConsStatServ pedido(QStringLiteral("4.00"), kNs, {}, true);
    pedido.tpAmb = taProducao;
    pedido.cUF = 35;
    EXPECT_EQ(pedido.GerarXML(),
              QStringLiteral("<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                             "versao=\"4.00\"><tpAmb>1</tpAmb><cUF>35</cUF><xServ>STATUS</xServ>"
                             "</consStatServ>"));
    EXPECT_EQ(pedido.ObterNomeArquivo(), QStringLiteral("20240501102030-ped-sta.xml"));

    // The third argument is appended to the root element's name, in the opening and the closing
    // tag alike: "NFe" turns consStatServ into consStatServNFe. With false as the last argument
    // and no state set, the message has no cUF element at all.
    TConsStatServ semUF(QStringLiteral("4.00"), kNs, QStringLiteral("NFe"), false);
    semUF.tpAmb = taHomologacao;
    EXPECT_EQ(semUF.GerarXML(),
              QStringLiteral("<consStatServNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                             "versao=\"4.00\"><tpAmb>2</tpAmb><xServ>STATUS</xServ>"
                             "</consStatServNFe>"));
}

// The consultation is by access key. The registry query carries a single identifier even when
// several are filled in.
TEST(MensagensServico, PedidoDeConsultaECadastro) {
    TConsSitNFe consulta;
    consulta.tpAmb = taHomologacao;
    consulta.chNFe = QStringLiteral("35240511222333000181650010000000011000000019");
    consulta.Versao = QStringLiteral("4.00");
    EXPECT_EQ(consulta.GerarXML(),
              QStringLiteral("<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                             "versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ>"
                             "<chNFe>35240511222333000181650010000000011000000019</chNFe>"
                             "</consSitNFe>"));
    // The prefix is added only after the XML was compared, so the message is checked with the bare
    // 44-digit key. The file name must drop "NFe" again and start with the digits.
    consulta.chNFe.prepend(QStringLiteral("NFe"));
    EXPECT_EQ(consulta.ObterNomeArquivo(),
              QStringLiteral("35240511222333000181650010000000011000000019-ped-sit.xml"));

    struct Caso {
        const char* ie;
        const char* cnpj;
        const char* cpf;
        const char* identificador;
    };
    // The rows fix the precedence: IE wins over CNPJ, and CNPJ wins over CPF. With none filled in,
    // the CPF element is still written, empty, rather than left out.
    for (const Caso& c :
         {Caso{"110042490114", "11222333000181", "", "<IE>110042490114</IE>"},
          Caso{"", "11222333000181", "12345678909", "<CNPJ>11222333000181</CNPJ>"},
          Caso{"", "", "12345678909", "<CPF>12345678909</CPF>"}, Caso{"", "", "", "<CPF></CPF>"}}) {
        TConsCad cadastro;
        cadastro.UF = QStringLiteral("SP");
        cadastro.IE = QString::fromLatin1(c.ie);
        cadastro.CNPJ = QString::fromLatin1(c.cnpj);
        cadastro.CPF = QString::fromLatin1(c.cpf);
        cadastro.Versao = QStringLiteral("2.00");
        EXPECT_EQ(cadastro.GerarXML(),
                  QStringLiteral("<ConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                 "versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ><UF>SP</UF>") +
                      QString::fromLatin1(c.identificador) +
                      QStringLiteral("</infCons></ConsCad>"));
    }
}

// The identifier: "ID", state, two-digit year, document, model, series and
// both numbers with nine digits; the object keeps the two-digit year.
TEST(MensagensServico, PedidoDeInutilizacao) {
    // GerarXML has to run before the identifier is read, because it composes ID and changes ano
    // from 2024 to 24 in the object itself. The Id splits into 35, 24, 11222333000181, 65, 001,
    // 000000010 and 000000012: 41 digits, 43 characters with "ID". The padding exists only there;
    // the elements carry 1, 10 and 12.
    TinutNFe pedido;
    PreenchePedido(pedido, 35, QStringLiteral("11.222.333/0001-81"));
    const QString xml = pedido.GerarXML();
    EXPECT_EQ(pedido.ID, QStringLiteral("ID35241122233300018165001000000010000000012"));
    EXPECT_EQ(pedido.ID.size(), 43);
    EXPECT_EQ(pedido.ano, 24);
    EXPECT_EQ(xml, QStringLiteral(
                       "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                       "<infInut Id=\"ID35241122233300018165001000000010000000012\">"
                       "<tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano>"
                       "<CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</serie>"
                       "<nNFIni>10</nNFIni><nNFFin>12</nNFFin>"
                       "<xJust>Numeracao pulada por falha do sistema</xJust></infInut></inutNFe>"));
    // The file name uses the identifier without its "ID" letters.
    EXPECT_EQ(pedido.ObterNomeArquivo(),
              QStringLiteral("35241122233300018165001000000010000000012-ped-inu.xml"));

    // An individual in Mato Grosso voids by CPF, padded with "000" in the Id.
    TinutNFe mt;
    // "000" plus the 11 digits of the CPF fills the 14 places of a CNPJ, so the Id keeps its
    // length of 43. The CPF element itself stays unpadded.
    PreenchePedido(mt, 51, QStringLiteral("123.456.789-09"));
    const QString xmlMt = mt.GerarXML();
    EXPECT_EQ(mt.ID, QStringLiteral("ID51240001234567890965001000000010000000012"));
    EXPECT_TRUE(xmlMt.contains(QStringLiteral("<CPF>12345678909</CPF>")));
    EXPECT_FALSE(xmlMt.contains(QStringLiteral("<CNPJ>")));
    // Elsewhere an 11-digit number still goes as CNPJ, unpadded.
    TinutNFe sp;
    // The same digits as above with state 35 instead of 51 show that the state, not the length
    // alone, selects the CPF element.
    PreenchePedido(sp, 35, QStringLiteral("12345678909"));
    EXPECT_TRUE(sp.GerarXML().contains(QStringLiteral("<CNPJ>12345678909</CNPJ>")));
}

// The justification is free text: "<" and "&" travel escaped and the request
// stays one well-formed document that reads back to the same text.
TEST(MensagensServico, JustificativaEscapada) {
    TinutNFe pedido;
    PreenchePedido(pedido, 35, QStringLiteral("11222333000181"));
    pedido.xJust = QStringLiteral("Falha <grave> & perda de numeração");
    const QString xml = pedido.GerarXML();
    EXPECT_TRUE(xml.contains(
        QStringLiteral("<xJust>Falha &lt;grave&gt; &amp; perda de numeração</xJust>")));

    // Reading into a second object proves the round trip: the escapes are undone, the accented
    // text survives UTF-8, and ID and the last number come from the XML, not from values left in
    // the request.
    TinutNFe lido;
    ASSERT_TRUE(lido.LerXMLFromString(xml.toUtf8()));
    EXPECT_EQ(lido.xJust, pedido.xJust);
    EXPECT_EQ(lido.ID, pedido.ID);
    EXPECT_EQ(lido.nNFFin, 12);
}

// LerXml reports failure by returning false, so each unusable answer below gets an object of its
// own.
TEST(MensagensServico, RespostaDeStatus) {
    // Without tpAmb the reading fails part way: the version of the root element is already stored,
    // but cStat stays 0 although the text says 107. After a false result the fields must not be
    // taken as the answer.
    TRetConsStatServ semAmbiente;
    semAmbiente.XmlRetorno = QByteArrayLiteral(
        "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
        "<verAplic>X</verAplic><cStat>107</cStat></retConsStatServ>");
    EXPECT_FALSE(semAmbiente.LerXml());
    EXPECT_EQ(semAmbiente.versao, QStringLiteral("4.00"));
    EXPECT_EQ(semAmbiente.cStat, 0);

    TRetConsStatServ vazio;
    EXPECT_FALSE(vazio.LerXml());
    TRetConsStatServ malformado;
    // The root element is never closed, so this fails as XML even though tpAmb is present.
    malformado.XmlRetorno = QByteArrayLiteral("<retConsStatServ><tpAmb>2</tpAmb>");
    EXPECT_FALSE(malformado.LerXml());

    TRetConsStatServ ok;
    ok.XmlRetorno = QByteArrayLiteral(
        "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
        "<tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>107</cStat><xMotivo>Serviço em "
        "Operação</xMotivo><cUF>35</cUF><dhRecbto>2024-01-10T10:00:00-03:00</dhRecbto>"
        "<tMed>3</tMed><dhRetorno>2024-01-10T12:00:00-03:00</dhRetorno><xObs>Obs</xObs>"
        "</retConsStatServ>");
    ASSERT_TRUE(ok.LerXml());
    EXPECT_EQ(ok.tpAmb, taHomologacao);
    EXPECT_EQ(ok.cStat, 107);
    EXPECT_EQ(ok.xMotivo, QStringLiteral("Serviço em Operação"));
    EXPECT_EQ(ok.cUF, 35);
    // The expected value is a local time with the same clock reading as the text, 10:00 for
    // 10:00:00-03:00. Converting by the offset would match only on a machine in that zone.
    EXPECT_EQ(ok.dhRecbto, QDateTime(QDate(2024, 1, 10), QTime(10, 0)));
    EXPECT_EQ(ok.tMed, 3);
    EXPECT_EQ(ok.dhRetorno, QDateTime(QDate(2024, 1, 10), QTime(12, 0)));
    EXPECT_EQ(ok.xObs, QStringLiteral("Obs"));
}

// A real voiding answer; inside procInutNFe it reads the same, with the
// version of the outer element.
TEST(MensagensServico, RespostaDeInutilizacao) {
    const QByteArray envelope = Dados(QStringLiteral("soap/retorno-inutilizacao-102.xml"));
    // The answer is cut out of its SOAP envelope, from the opening tag, searched without ">"
    // because attributes follow, to the end of the closing tag. With the tags at 100 and 500 the
    // length is 500 + 13 - 100 = 413. If the data file was not read, the result is empty and the
    // assertion below stops the test.
    const qsizetype inicio = envelope.indexOf("<retInutNFe");
    const QByteArray fecha = "</retInutNFe>";
    const QByteArray ret = envelope.mid(inicio, envelope.indexOf(fecha) + fecha.size() - inicio);
    ASSERT_FALSE(ret.isEmpty());

    // The wrapper says 4.01 while the request inside it says 4.00, so the version check can tell
    // which element was read. The request comes first, so the reader must get past it to find the
    // answer.
    for (const QByteArray& texto :
         {ret, QByteArrayLiteral("<procInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                 "versao=\"4.01\"><inutNFe versao=\"4.00\"><infInut Id=\"ID1\">"
                                 "<xJust>pedido</xJust></infInut></inutNFe>") +
                   ret + "</procInutNFe>"}) {
        TRetInutNFe r;
        r.XmlRetorno = texto;
        ASSERT_TRUE(r.LerXml());
        EXPECT_EQ(r.versao,
                  texto.startsWith("<proc") ? QStringLiteral("4.01") : QStringLiteral("4.00"));
        EXPECT_EQ(r.tpAmb, taHomologacao);
        EXPECT_EQ(r.verAplic, QStringLiteral("GO4.0"));
        EXPECT_EQ(r.cStat, 102);
        EXPECT_EQ(r.xMotivo, QStringLiteral("Inutilização de número homologado"));
        EXPECT_EQ(r.cUF, 52);
        // The expected values belong to the recorded answer, not to PreenchePedido. The year has
        // two digits here too, and a range of one number has 53 at both ends.
        EXPECT_EQ(r.ano, 25);
        EXPECT_EQ(r.CNPJ, QStringLiteral("00000000000000"));
        EXPECT_EQ(r.Modelo, 55);
        EXPECT_EQ(r.Serie, 3);
        EXPECT_EQ(r.nNFIni, 53);
        EXPECT_EQ(r.nNFFin, 53);
        EXPECT_EQ(r.dhRecbto, QDateTime(QDate(2025, 2, 10), QTime(14, 31, 1)));
        EXPECT_EQ(r.nProt, QStringLiteral("152250025831513"));
    }

    // An object whose XmlRetorno was never set must return false rather than pass for an answer.
    TRetInutNFe vazio;
    EXPECT_FALSE(vazio.LerXml());
}
