// Answers of the tax authority that must not be read as a plain "false" (or,
// worse, as a success with a status of 0): a status code or a protocol number
// that is not a number, and any document with a DOCTYPE.
#include "UFisConsStatServ.h"
#include "UFisInutNFe.h"
#include "UFisRetConsReciDFe.h"
#include "UFisRetConsSitNFe.h"
#include "UFisRetEnvDFe.h"
#include "UFisRetEnvEvento.h"
#include "UFisXml.h"

#include <functional>
#include <gtest/gtest.h>

using namespace velk;

namespace {

// Feeds hand-written answer texts to the response readers and compares the outcome as plain text.
// A small adapter for each reader type loads the text, runs the reader and hands the call to one
// shared catcher, which turns a refusal into its message and a normal return into a fixed word.
// Both tests can therefore state their expectation as a single string, whichever reader is
// involved. Each call builds a fresh reader, so no case depends on an earlier one.
const QByteArray Ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"";

// The message of the refusal, or "aceita" when the reader did not refuse.
QString Recusa(const std::function<void()>& le) {
    // Only EFisXmlRecusado counts as a refusal. Any other exception leaves this function and fails
    // the running test, so a different error cannot pass for the expected message.
    try {
        le();
    } catch (const EFisXmlRecusado& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("aceita");
}

// Each reader given one answer text.
template <class Leitor> QString Le(const QByteArray& xml) {
    // The result of LerXml is dropped on purpose: a reader that merely returns false ends up as
    // "aceita", which does not match an expected refusal message.
    return Recusa([&] {
        Leitor r;
        r.XmlRetorno = xml;
        r.LerXml();
    });
}
const auto LeStatus = Le<TRetConsStatServ>;
const auto LeSituacao = Le<TRetConsSitNFe>;
const auto LeEnvio = Le<TretEnvDFe>;
const auto LeEvento = Le<TRetEventoNFe>;
const auto LeInutilizacao = Le<TRetInutNFe>;

// This reader does not fit the template: its constructor takes an argument, its text goes into
// Leitor.Arquivo as a QString, and its method is spelled LerXML.
QString LeRecibo(const QByteArray& xml) {
    return Recusa([&] {
        TRetConsReciDFe r(QStringLiteral("NFe"));
        r.Leitor.Arquivo = QString::fromUtf8(xml);
        r.LerXML();
    });
}
} // namespace

TEST(RespostaRecusada, CodigoOuProtocoloNaoNumerico) {
    // The expected text names the field and quotes the rejected value, so a refusal caused by
    // another field would not match.
    const QString cStatAbc = QStringLiteral("Valor inválido no campo cStat: \"abc\"");
    // The value starts with digits, so a conversion that stopped at the first bad character would
    // yield 1352 and miss the error.
    const QString nProtX = QStringLiteral("Valor inválido no campo nProt: \"1352X\"");
    // In the nProt rows each cStat is a valid number (100, 104 or 102), which leaves the protocol
    // as the only cause of refusal. The " 107 " row is the counterpart: blanks around a number
    // must still be accepted.
    const struct {
        const char* nome;
        std::function<QString(const QByteArray&)> le;
        QByteArray xml;
        QString esperado;
    } casos[] = {
        {"status", LeStatus,
         "<retConsStatServ " + Ns +
             "><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>abc</cStat>"
             "<xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF></retConsStatServ>",
         cStatAbc},
        {"status válido", LeStatus,
         "<retConsStatServ " + Ns +
             "><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat> 107 </cStat>"
             "<xMotivo>Servico em Operacao</xMotivo><cUF>35</cUF></retConsStatServ>",
         QStringLiteral("aceita")},
        {"situação", LeSituacao,
         "<retConsSitNFe " + Ns +
             "><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>abc</cStat><xMotivo>x</xMotivo>"
             "<cUF>35</cUF></retConsSitNFe>",
         cStatAbc},
        {"protocolo da situação", LeSituacao,
         "<retConsSitNFe " + Ns +
             "><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>100</cStat><xMotivo>x</xMotivo>"
             "<cUF>35</cUF><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb>"
             "<nProt>1352X</nProt><cStat>100</cStat></infProt></protNFe></retConsSitNFe>",
         nProtX},
        {"envio", LeEnvio,
         "<retEnviNFe " + Ns +
             "><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>abc</cStat><xMotivo>x</xMotivo>"
             "<cUF>35</cUF></retEnviNFe>",
         cStatAbc},
        {"recibo", LeRecibo,
         "<retConsReciNFe " + Ns +
             "><tpAmb>2</tpAmb><verAplic>SP</verAplic><nRec>351000000000001</nRec>"
             "<cStat>abc</cStat><xMotivo>x</xMotivo></retConsReciNFe>",
         cStatAbc},
        {"protocolo do recibo", LeRecibo,
         "<retConsReciNFe " + Ns +
             "><tpAmb>2</tpAmb><cStat>104</cStat><protNFe versao=\"4.00\"><infProt Id=\"ID1\">"
             "<tpAmb>2</tpAmb><nProt>1352X</nProt><cStat>100</cStat></infProt></protNFe>"
             "</retConsReciNFe>",
         nProtX},
        {"evento", LeEvento,
         "<retEnvEvento " + Ns +
             "><idLote>1</idLote><tpAmb>2</tpAmb><cOrgao>35</cOrgao><cStat>abc</cStat>"
             "<xMotivo>x</xMotivo></retEnvEvento>",
         cStatAbc},
        {"inutilização", LeInutilizacao,
         "<retInutNFe " + Ns +
             "><infInut><tpAmb>2</tpAmb><cStat>102</cStat><nProt>1352X</nProt></infInut>"
             "</retInutNFe>",
         nProtX},
    };
    for (const auto& c : casos) {
        // Names the row in a failure message, since all rows share the one expectation below.
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(c.le(c.xml), c.esperado);
    }
}

// A SOAP answer with a DOCTYPE is refused whole, by the parsed readers and by
// the reader that searches the text.
TEST(RespostaRecusada, RespostaComDoctype) {
    // The entity is declared with 1000 characters inside the DOCTYPE, and the text ends right
    // where the root element has to follow.
    const QByteArray doctype =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"" + QByteArray(1000, 'x') + "\">]>";
    const QString recusada =
        QStringLiteral("Documento XML recusado: declaração DOCTYPE não é aceita.");
    EXPECT_EQ(LeStatus(doctype + "<retConsStatServ " + Ns +
                       "><tpAmb>2</tpAmb><cStat>107</cStat><xMotivo>&a;</xMotivo>"
                       "</retConsStatServ>"),
              recusada);
    EXPECT_EQ(LeRecibo(doctype + "<retConsReciNFe " + Ns +
                       "><tpAmb>2</tpAmb><cStat>104</cStat><xMotivo>&a;</xMotivo>"
                       "</retConsReciNFe>"),
              recusada);
    // This answer never uses the entity, so the declaration alone has to be enough for the
    // refusal.
    EXPECT_EQ(LeEvento(doctype + "<retEnvEvento " + Ns + "><cStat>128</cStat></retEnvEvento>"),
              recusada);
}
