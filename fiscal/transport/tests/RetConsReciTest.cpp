// The receipt query's request and answer, and the answer to a batch
// submitted for later processing.
#include "UFisCampo.h"
#include "UFisRetConsReciDFe.h"
#include "UFisRetEnvDFe.h"

#include <gtest/gtest.h>

using namespace velk;

namespace {

// The whole attribute, not just the address, because the request's constructor takes it ready to
// write: the expected texts below show it placed inside the root tag, ahead of versao.
const QString kNamespace = QStringLiteral("xmlns=\"http://www.portalfiscal.inf.br/nfe\"");

// Builds one protocol whose fields can all be told apart by n. For n = 1 the Id is ID001, the
// seconds are 31, nProt is 135240000000001 and the key ends in 0011123456780, which makes 44
// digits. Keep n to a single digit: 10 would give seconds of 310 and a protocol number one digit
// too long. The three-argument arg() fills every place in one pass, so a value is not searched for
// further markers.
QString ProtNFe(int n) {
    return QStringLiteral("<protNFe versao=\"4.00\"><infProt Id=\"ID%1\"><tpAmb>2</tpAmb>"
                          "<verAplic>SP_NFE</verAplic><chNFe>3524051122233300018155001000000%3"
                          "</chNFe><dhRecbto>2024-05-01T10:20:3%2-03:00</dhRecbto>"
                          "<nProt>13524000000000%2</nProt><digVal>ZGln%2</digVal><cStat>100"
                          "</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo><cMsg>%2</cMsg>"
                          "<xMsg>Msg %2</xMsg></infProt></protNFe>")
        .arg(QStringLiteral("00") + QString::number(n), QString::number(n),
             QStringLiteral("00") + QString::number(n) + QStringLiteral("1123456780"));
}

// The protocols go in raw after the header, so the caller decides how many there are and in what
// order. Header and protocol share element names such as cStat, cMsg, xMsg and dhRecbto. Their
// values differ on purpose (cMsg 5 and "Aviso" here, n and "Msg n" there), so a reader that
// searched the wrong level would fail the checks.
QString Resposta(int cStat, const QString& protocolos) {
    return QStringLiteral("<retConsReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                          "versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFE</verAplic>"
                          "<nRec>351000000000123</nRec><cStat>%1</cStat><xMotivo>Texto %1"
                          "</xMotivo><cUF>35</cUF><dhRecbto>2024-05-01T10:20:30-03:00</dhRecbto>"
                          "<cMsg>5</cMsg><xMsg>Aviso</xMsg>%2</retConsReciNFe>")
        .arg(QString::number(cStat), protocolos);
}

} // namespace

// The request names the receipt in the environment asked; a receipt number
// that is not 15 digits still writes the request, with an alert.
TEST(ConsReciDFe, PedidoENomeDoArquivo) {
    // The document name given here ends up in the root element: "NFe" makes consReciNFe.
    TConsReciDFe pedido(QStringLiteral("4.00"), QStringLiteral("NFe"), kNamespace);
    pedido.tpAmb = taProducao;
    pedido.nRec = QStringLiteral("351000000000123");
    EXPECT_TRUE(pedido.GerarXML());
    // The text is compared whole, so element order, the absence of an XML declaration and
    // taProducao written as 1 are all fixed by this check.
    EXPECT_EQ(pedido.Gerador.ArquivoFormatoXML,
              QStringLiteral("<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                             "versao=\"4.00\"><tpAmb>1</tpAmb><nRec>351000000000123</nRec>"
                             "</consReciNFe>"));
    // The file name is built from nRec, so it depends on the receipt having been set.
    EXPECT_EQ(pedido.ObterNomeArquivo(), QStringLiteral("351000000000123-ped-rec.xml"));

    TConsReciDFe curto(QStringLiteral("4.00"), QStringLiteral("NFe"), kNamespace);
    curto.tpAmb = taHomologacao;
    // Fourteen digits, one short of the required length.
    curto.nRec = QStringLiteral("35100000000012");
    // False here reports the alert and does not mean that no text was made: the XML is complete
    // and keeps the short number unpadded.
    EXPECT_FALSE(curto.GerarXML());
    EXPECT_EQ(curto.Gerador.ArquivoFormatoXML,
              QStringLiteral("<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                             "versao=\"4.00\"><tpAmb>2</tpAmb><nRec>35100000000012</nRec>"
                             "</consReciNFe>"));
    // Stops the test when the list is empty, since the next two checks index its first entry.
    ASSERT_EQ(curto.Gerador.ListaDeAlertas.size(), 1);
    EXPECT_TRUE(curto.Gerador.ListaDeAlertas[0].contains(QStringLiteral("BP04")));
    EXPECT_TRUE(curto.Gerador.ListaDeAlertas[0].contains(QStringLiteral("Numero do recibo")));
}

// Still in processing: the header only. Processed: one item per protocol,
// in order, each with its own text; a protocol without infProt keeps only
// its text.
TEST(RetConsReciDFe, ProtocolosDoLote) {
    TRetConsReciDFe emProcessamento(QStringLiteral("NFe"));
    // A protocol is put into the answer although the status is 105. The empty list below therefore
    // shows that the status decides whether protocols are read, not their presence in the text.
    emProcessamento.Leitor.Arquivo = Resposta(105, ProtNFe(1));
    ASSERT_TRUE(emProcessamento.LerXML());
    EXPECT_EQ(emProcessamento.cStat, 105);
    EXPECT_EQ(emProcessamento.ProtDFe.Count(), 0);

    // Placed last in the batch, so that its item also shows the reader carrying on through the
    // list after three complete ones.
    const QString semInf = QStringLiteral("<protNFe versao=\"4.00\"><Outro>x</Outro></protNFe>");
    TRetConsReciDFe r(QStringLiteral("NFe"));
    r.Leitor.Arquivo = Resposta(104, ProtNFe(1) + ProtNFe(2) + ProtNFe(3) + semInf);
    ASSERT_TRUE(r.LerXML());
    EXPECT_EQ(r.versao, QStringLiteral("4.00"));
    EXPECT_EQ(r.tpAmb, taHomologacao);
    EXPECT_EQ(r.verAplic, QStringLiteral("SP_NFE"));
    EXPECT_EQ(r.nRec, QStringLiteral("351000000000123"));
    EXPECT_EQ(r.xMotivo, QStringLiteral("Texto 104"));
    EXPECT_EQ(r.cUF, 35);
    EXPECT_EQ(r.cMsg, 5);
    EXPECT_EQ(r.xMsg, QStringLiteral("Aviso"));
    // Four items for three complete protocols: the one without infProt still takes a place, so
    // positions match those in the answer.
    ASSERT_EQ(r.ProtDFe.Count(), 4);
    for (int i = 0; i < 3; ++i) {
        const TProtDFeCollectionItem& p = r.ProtDFe[i];
        const QString n = QString::number(i + 1);
        // The stored text must equal the source character for character, including the protNFe
        // tags and the versao attribute.
        EXPECT_EQ(p.XMLprotDFe, ProtNFe(i + 1));
        EXPECT_EQ(p.Id, QStringLiteral("ID00") + n);
        EXPECT_EQ(p.tpAmb, taHomologacao);
        EXPECT_EQ(p.chDFe, QStringLiteral("3524051122233300018155001000000") +
                               QStringLiteral("00") + n + QStringLiteral("1123456780"));
        // The seconds follow the item: i = 0 expects 30 + 0 + 1 = 31, which ProtNFe(1) writes as
        // "3" followed by "1". The header's own time ends in 30, so it can't pass for an item's.
        EXPECT_EQ(DiasParaDataHora(p.dhRecbto),
                  QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30 + i + 1)));
        EXPECT_EQ(p.nProt, QStringLiteral("13524000000000") + n);
        EXPECT_EQ(p.digVal, QStringLiteral("ZGln") + n);
        EXPECT_EQ(p.cStat, 100);
        EXPECT_EQ(p.cMSg, i + 1);
        EXPECT_EQ(p.xMsg, QStringLiteral("Msg ") + n);
    }
    EXPECT_EQ(r.ProtDFe[3].XMLprotDFe, semInf);
    EXPECT_TRUE(r.ProtDFe[3].nProt.isEmpty());
    // Zero is the value of a status that was not read, so the item can't be mistaken for an
    // authorised one with 100.
    EXPECT_EQ(r.ProtDFe[3].cStat, 0);

    TRetConsReciDFe outro(QStringLiteral("NFe"));
    // A well-formed answer of another service. Its cStat of 107 must not leak into the fields,
    // which is why the status is checked as well as the result.
    outro.Leitor.Arquivo = QStringLiteral("<retConsStatServ><cStat>107</cStat></retConsStatServ>");
    EXPECT_FALSE(outro.LerXML());
    EXPECT_EQ(outro.cStat, 0);
}

// The answer to an asynchronous submission: its receipt; none when refused;
// an unknown environment makes the reading fail after the version.
TEST(RetEnvDFe, ReciboDoLote) {
    // Takes the environment as text so that a value outside the known ones can be written too. The
    // result is UTF-8 bytes because XmlRetorno holds the answer as bytes, unlike Leitor.Arquivo
    // above.
    const auto resposta = [](const char* tpAmb, int cStat, const char* infRec) {
        return QStringLiteral("<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                              "versao=\"4.00\"><tpAmb>%1</tpAmb><verAplic>SP_NFE</verAplic>"
                              "<cStat>%2</cStat><xMotivo>Texto %2</xMotivo><cUF>35</cUF>"
                              "<dhRecbto>2024-05-01T10:20:30-03:00</dhRecbto>%3</retEnviNFe>")
            .arg(QString::fromLatin1(tpAmb), QString::number(cStat), QString::fromLatin1(infRec))
            .toUtf8();
    };
    TretEnvDFe recebido;
    // The receipt's time is one second later than the header's, 31 against 30, so the check on
    // infRec.dhRecbto fails if the outer element is read instead.
    recebido.XmlRetorno =
        resposta("2", 103,
                 "<infRec><nRec>351000000000123</nRec><dhRecbto>2024-05-01T10:20:31-03:00"
                 "</dhRecbto><tMed>3</tMed></infRec>");
    ASSERT_TRUE(recebido.LerXml());
    EXPECT_EQ(recebido.versao, QStringLiteral("4.00"));
    EXPECT_EQ(recebido.tpAmb, taHomologacao);
    EXPECT_EQ(recebido.cStat, 103);
    EXPECT_EQ(recebido.cUF, 35);
    EXPECT_EQ(recebido.verAplic, QStringLiteral("SP_NFE"));
    EXPECT_EQ(recebido.xMotivo, QStringLiteral("Texto 103"));
    EXPECT_EQ(recebido.infRec.nRec, QStringLiteral("351000000000123"));
    EXPECT_EQ(DiasParaDataHora(recebido.infRec.dhRecbto),
              QDateTime(QDate(2024, 5, 1), QTime(10, 20, 31)));
    EXPECT_EQ(recebido.infRec.tMed, 3);

    TretEnvDFe recusado;
    recusado.XmlRetorno = resposta("1", 225, "");
    // A refused batch is still a successful reading: LerXml reports whether the answer could be
    // read, and cStat tells what the authority decided.
    ASSERT_TRUE(recusado.LerXml());
    EXPECT_EQ(recusado.cStat, 225);
    EXPECT_TRUE(recusado.infRec.nRec.isEmpty());
    EXPECT_EQ(recusado.infRec.tMed, 0);

    TretEnvDFe ambienteDesconhecido;
    ambienteDesconhecido.XmlRetorno = resposta("3", 103, "");
    EXPECT_FALSE(ambienteDesconhecido.LerXml());
    EXPECT_EQ(ambienteDesconhecido.versao, QStringLiteral("4.00"));
    // The text carries 103, yet the status stays 0: reading stops at tpAmb, before the later
    // fields are taken. A caller that ignores the result would find only the version filled.
    EXPECT_EQ(ambienteDesconhecido.cStat, 0);

    // Two ways to have nothing usable: no bytes at all, then a root tag that is cut off before it
    // closes.
    TretEnvDFe vazio;
    EXPECT_FALSE(vazio.LerXml());
    vazio.XmlRetorno = QByteArrayLiteral("<retEnviNFe");
    EXPECT_FALSE(vazio.LerXml());
}
