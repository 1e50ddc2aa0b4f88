// A TXT of our own carrying the values of a published NF-e: read by the TXT
// reader and written by the XML writer, it must give the same document as the
// XML reader and the same writer give for the published file.
#include "ConsultaXPath.h"
#include "NFeRTXT.h"
#include "UFisNFe.h"
#include "UNFeXmlReader.h"
#include "UNFeXmlWriter.h"
#include "VelkTeste.h"

#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace brindor::teste {
namespace {

QByteArray Le(const QString& arquivo) {
    QFile f(arquivo);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
    return f.readAll();
}

QByteArray Escreve(velk::TNFe& nfe) {
    velk::TNFeXmlWriter w(nfe);
    EXPECT_TRUE(w.GerarXml());
    return w.Document().Xml();
}

// Every element text and attribute as "path=value", in document order; the
// signature, the protocol and the NFC-e supplement left out.
QStringList Achata(const QByteArray& xml) {
    QStringList r, caminho;
    QXmlStreamReader x(xml);
    int ignorando = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const QString nome = x.name().toString();
            if (ignorando || nome == u"Signature" || nome == u"protNFe" || nome == u"infNFeSupl") {
                ++ignorando;
                continue;
            }
            if (nome == u"nfeProc") // the protocol's wrapper
                continue;
            caminho << nome;
            for (const auto& a : x.attributes())
                r << caminho.join(u'/') + QStringLiteral("/@") + a.name().toString() + u'=' +
                         a.value().toString();
        } else if (x.isEndElement()) {
            if (ignorando) {
                --ignorando;
                continue;
            }
            if (x.name() != u"nfeProc")
                caminho.removeLast();
        } else if (x.isCharacters() && !x.isWhitespace() && !ignorando) {
            r << caminho.join(u'/') + u'=' + x.text().toString();
        }
    }
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    return r;
}

const QString Publicado = QStringLiteral("/nfe/nfe-proc-rj-para-sp.xml");
const QString Contraparte = QStringLiteral("/txt/nfe-400-contraparte.txt");

velk::TNFe LeTxt() {
    velk::TNFe nfe;
    TNFeRTXT leitor(&nfe);
    EXPECT_TRUE(leitor.CarregarArquivo(velk::teste::PastaDados() + Contraparte));
    EXPECT_TRUE(leitor.LerTxt());
    return nfe;
}

TEST(ContraparteTxt, MesmoDocumentoQueOXml) {
    velk::TNFe doXml;
    velk::TNFeXmlReader leitor(&doXml);
    leitor.SetArquivo(Le(velk::teste::PastaDados() + Publicado));
    ASSERT_TRUE(leitor.LerXml());
    velk::TNFe doTxt = LeTxt();

    const QStringList a = Achata(Escreve(doXml)), b = Achata(Escreve(doTxt));
    ASSERT_GT(a.size(), 100);
    QStringList soXml, soTxt;
    for (const QString& l : a)
        if (!b.contains(l))
            soXml << l;
    for (const QString& l : b)
        if (!a.contains(l))
            soTxt << l;
    EXPECT_EQ(soXml.join(u'\n').toStdString(), "");
    EXPECT_EQ(soTxt.join(u'\n').toStdString(), "");

    // In the model the only differences are fields that layout 4.00 does not
    // carry and that an NF-e 4.00 does not write: Ide.indPag (no longer in the
    // B line: the model keeps its default, the XML reader its "none") and the
    // ICMS motDesICMSST (no N record names it). Protocol and signature aside.
    EXPECT_NE(doTxt.Ide.indPag, doXml.Ide.indPag);
    doTxt.Ide.indPag = doXml.Ide.indPag;
    doTxt.Det[0].Imposto.ICMS.motDesICMSST = doXml.Det[0].Imposto.ICMS.motDesICMSST;
    doTxt.procNFe = doXml.procNFe;
    doTxt.signature = doXml.signature;
    doTxt.infNFeSupl = doXml.infNFeSupl;
    EXPECT_TRUE(doTxt == doXml);
}

TEST(ContraparteTxt, ChaveTotaisEItensDoArquivoPublicado) {
    velk::TNFe nfe = LeTxt();
    // Placeholder signature values: the schema wants the block.
    nfe.signature.SetDigestValue(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA="));
    nfe.signature.SetSignatureValue(QStringLiteral("QUJDRA=="));
    nfe.signature.SetX509Certificate(QStringLiteral("TUlJQg=="));
    const QByteArray xml = Escreve(nfe);
    const QString arquivo =
        velk::teste::PastaSaidaTeste(QStringLiteral("txt")) + QStringLiteral("/contraparte.xml");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
    f.close();

    const velk::teste::ConsultaXPath nosso(xml),
        publicado(Le(velk::teste::PastaDados() + Publicado));
    ASSERT_TRUE(nosso.valido());
    ASSERT_TRUE(publicado.valido());
    EXPECT_EQ(nosso.texto("//n:infNFe/@Id"), publicado.texto("//n:infNFe/@Id"));
    EXPECT_EQ(nosso.texto("//n:infNFe/@Id"),
              QStringLiteral("NFe33180702414602000110550010007020011000212025"));
    for (const char* total :
         {"vBC",    "vICMS",   "vICMSDeson", "vFCPUFDest", "vICMSUFDest", "vICMSUFRemet",
          "vFCP",   "vBCST",   "vST",        "vFCPST",     "vFCPSTRet",   "vProd",
          "vFrete", "vSeg",    "vDesc",      "vII",        "vIPI",        "vIPIDevol",
          "vPIS",   "vCOFINS", "vOutro",     "vNF",        "vTotTrib"}) {
        const QByteArray expr = QByteArray("//n:ICMSTot/n:") + total;
        EXPECT_EQ(nosso.conta(expr), 1) << total;
        EXPECT_DOUBLE_EQ(nosso.numero(expr), publicado.numero(expr)) << total;
    }
    for (const char* item :
         {"n:prod/n:qCom", "n:prod/n:vUnCom", "n:prod/n:vProd", "n:prod/n:qTrib",
          "n:prod/n:vUnTrib", "n:prod/n:CFOP", "n:prod/n:NCM", "n:imposto/n:vTotTrib",
          "n:imposto/n:ICMS/*/n:vBC", "n:imposto/n:ICMS/*/n:pICMS", "n:imposto/n:ICMS/*/n:vICMS",
          "n:imposto/n:ICMSUFDest/n:vICMSUFDest", "n:imposto/n:ICMSUFDest/n:vFCPUFDest"}) {
        const QByteArray expr = QByteArray("//n:det[@nItem='1']/") + item;
        EXPECT_EQ(nosso.conta(expr), 1) << item;
        EXPECT_DOUBLE_EQ(nosso.numero(expr), publicado.numero(expr)) << item;
    }
    EXPECT_EQ(nosso.texto("//n:det/n:prod/n:xProd"), publicado.texto("//n:det/n:prod/n:xProd"));

    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--noout"), QStringLiteral("--schema"),
                   QStringLiteral(VELK_SCHEMAS_DIR "/nfe_v4.00.xsd"), arquivo});
    ASSERT_TRUE(xmllint.waitForFinished(120000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
}

} // namespace
} // namespace brindor::teste
