// Reading answers of the tax authority: a receipt-query answer with 50, 800
// and 3,000 protocols through the text-search reader (linear in the answer's
// size), and the refusal of documents with a DOCTYPE.
#include "UFisConsStatServ.h"
#include "UFisRetConsReciDFe.h"
#include "UFisXml.h"

#include <benchmark/benchmark.h>

using namespace velk;

namespace {

// Times the readers on documents built in memory. The BM_ functions prepare their text before the
// timed loop, so only creating the reader object and reading are measured. The receipt query
// counts as good when every protocol comes back, whereas the two DOCTYPE cases count as good when
// EFisXmlRecusado is thrown, and any other outcome marks the run as failed.
QString Resposta(int protocolos) {
    QString texto = QStringLiteral(
        "<retConsReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
        "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><nRec>351000000000001</nRec>"
        "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
        "<dhRecbto>2024-05-10T14:33:00-03:00</dhRecbto>");
    // The index keeps identifiers distinct and of constant width: i = 7 gives nProt
    // 135240000000007 (15 digits) and a chNFe of 25 fixed digits plus 19 padded ones, 44 in all.
    // The first arg() fills both %1 places, the second fills %2.
    for (int i = 0; i < protocolos; ++i)
        texto += QStringLiteral(
                     "<protNFe versao=\"4.00\"><infProt Id=\"ID1352400000%1\"><tpAmb>2</tpAmb>"
                     "<verAplic>SP_NFE_PL009_V4</verAplic>"
                     "<chNFe>3524051234567800019565001%2</chNFe>"
                     "<dhRecbto>2024-05-10T14:33:00-03:00</dhRecbto><nProt>1352400000%1</nProt>"
                     "<digVal>abc=</digVal><cStat>100</cStat>"
                     "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>")
                     .arg(i, 5, 10, QChar(u'0'))
                     .arg(i, 19, 10, QChar(u'0'));
    return texto + QStringLiteral("</retConsReciNFe>");
}

void BM_RespostaReciboComProtocolos(benchmark::State& estado) {
    const QString texto = Resposta(int(estado.range(0)));
    for (auto _ : estado) {
        TRetConsReciDFe r(QStringLiteral("NFe"));
        r.Leitor.Arquivo = texto;
        // Comparing the count keeps a reader that drops protocols from passing as a fast one.
        if (!r.LerXML() || r.ProtDFe.Count() != estado.range(0))
            estado.SkipWithError("resposta mal lida");
    }
    // kIsRate divides the total by the elapsed time, so a similar figure at 50 and at 3,000
    // protocols shows linear reading.
    estado.counters["protocolos/s"] = benchmark::Counter(
        double(estado.range(0)) * double(estado.iterations()), benchmark::Counter::kIsRate);
}

// One internal entity of 50 KB referenced 2,000 times: 115 KB of text.
QByteArray DocumentoComEntidades() {
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"" +
                     QByteArray(50 * 1024, 'x') + "\">]><r>";
    for (int i = 0; i < 2000; ++i)
        xml += "<v>&a;</v>";
    // Blanks pad the text to exactly 117,760 bytes, the 4 being the closing tag. Expanded, the
    // references would come to 2,000 x 51,200 bytes, about 100 MB.
    return xml + QByteArray(115 * 1024 - xml.size() - 4, ' ') + "</r>";
}

void BM_RecusaDoctypeComEntidades(benchmark::State& estado) {
    const QByteArray xml = DocumentoComEntidades();
    for (auto _ : estado) {
        TFisXmlDocument doc;
        try {
            doc.LoadFromXml(xml);
            estado.SkipWithError("aceito");
        } catch (const EFisXmlRecusado&) {
        }
    }
}

// Here the entity is small and used once, so the refusal has to come from the DOCTYPE itself, and
// LerXml must let the exception out.
void BM_RecusaRespostaSoapComDoctype(benchmark::State& estado) {
    const QByteArray xml =
        "<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope [<!ENTITY a \"" + QByteArray(1000, 'x') +
        "\">]><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
        "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
        "<tpAmb>2</tpAmb><cStat>107</cStat><xMotivo>&a;</xMotivo></retConsStatServ></soap:Body>"
        "</soap:Envelope>";
    for (auto _ : estado) {
        TRetConsStatServ r;
        r.XmlRetorno = xml;
        try {
            r.LerXml();
            estado.SkipWithError("aceita");
        } catch (const EFisXmlRecusado&) {
        }
    }
}

} // namespace

BENCHMARK(BM_RespostaReciboComProtocolos)
    ->Arg(50)
    ->Arg(800)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecusaDoctypeComEntidades)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecusaRespostaSoapComDoctype)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
