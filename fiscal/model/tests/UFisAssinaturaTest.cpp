/*
 * Checks the XML signature block from both sides: the text generated from stored values, and the
 * template that an external tool fills in. TSignature carries the values, GerarXML and
 * BuildSignatureNode turn them into text or a node, and LerAssinatura takes them back from parsed
 * XML. MontarElementoAssinatura produces the template with empty values, which xmlsec1 signs and
 * verifies with a key made for the test. ObterURIReferencia supplies the Id the template refers
 * to, and XmlEstaAssinado tells whether a text has a signature. Most comparisons are of exact
 * text, so blanks and attribute order count.
 */
#include "UFisAssinatura.h"
#include "UFisDFeException.h"
#include "UFisXml.h"
#include "UFisXmlWriter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velk;

namespace {

std::string s(const QString& t) {
    return t.toStdString();
}

const char* const kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
const char* const kExc = "http://www.w3.org/2001/10/xml-exc-c14n#";

QString algoritmo(const char* elemento, const QString& valor) {
    // The blank before "/>" matters because the results are compared as text. GerarXML writes its
    // DigestMethod without that blank, so the expected text there spells it out instead of calling
    // this helper, while the template's DigestMethod has it.
    return QStringLiteral("<%1 Algorithm=\"%2\" />").arg(QLatin1String(elemento), valor);
}

// The smallest writer that can be instantiated: BuildSignatureNode needs one, and GerarXml has
// nothing to do because the test puts the node in the document itself.
class WriterTeste : public TFisXmlWriter {
public:
    bool GerarXml() override { return true; }

protected:
    std::unique_ptr<TFisXmlWriterOptions> CriarOpcoes() override {
        return std::make_unique<TFisXmlWriterOptions>();
    }
};

TSignature assinaturaPreenchida() {
    TSignature a;
    // The stored URI includes the "#", unlike the Id that MontarElementoAssinatura takes, which
    // gets its "#" there.
    a.SetURI("#NFe35260511222333000181650010000001231876543215");
    a.SetDigestValue("ZGlnZXN0");
    a.SetSignatureValue("YXNzaW5hdHVyYQ==");
    a.SetX509Certificate("Y2VydGlmaWNhZG8=");
    return a;
}

// Runs a program of the machine and gives its exit code (-1 when it did not run).
int executa(const QString& programa, const QStringList& args, QString* saida = nullptr) {
    QProcess p;
    // Error output is joined to the normal output, so `saida` holds the tool's complaints when a
    // test prints it.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, args);
    if (!p.waitForFinished(60000))
        return -1;
    if (saida)
        *saida = QString::fromUtf8(p.readAll());
    // A crash gives -1 just as a timeout or a failed start does, so comparing with 0 covers them
    // too. `saida` is filled even when the exit code is not 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(Assinatura, GerarXMLComValoresEVazio) {
    TSignature a = assinaturaPreenchida();
    // The Id texts are pasted right after the element name, so they bring their own leading blank
    // and the attribute name.
    a.SetIdSignature(R"( Id="Ass1")");
    a.SetIdSignatureValue(R"( Id="Val1")");
    const QString esperado =
        QStringLiteral(R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#" Id="Ass1">)") +
        "<SignedInfo>" + algoritmo("CanonicalizationMethod", kC14N) +
        algoritmo("SignatureMethod", "http://www.w3.org/2000/09/xmldsig#rsa-sha1") +
        R"(<Reference URI="#NFe35260511222333000181650010000001231876543215">)" + "<Transforms>" +
        algoritmo("Transform", "http://www.w3.org/2000/09/xmldsig#enveloped-signature") +
        algoritmo("Transform", kC14N) + "</Transforms>" +
        R"(<DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/>)" +
        "<DigestValue>ZGlnZXN0</DigestValue></Reference></SignedInfo>" +
        R"(<SignatureValue Id="Val1">YXNzaW5hdHVyYQ==</SignatureValue>)" +
        "<KeyInfo><X509Data><X509Certificate>Y2VydGlmaWNhZG8=</X509Certificate></X509Data>"
        "</KeyInfo></Signature>";
    EXPECT_EQ(s(a.GerarXML()), s(esperado));

    TSignature vazia;
    QString semValores = esperado;
    // The expected text for an empty signature is the full one with its values cut out: the
    // elements stay, and the "#" goes together with the URI, leaving URI="". QString::replace
    // edits semValores in place, which is why the chain needs no assignment.
    semValores.replace(R"( Id="Ass1")", "")
        .replace(R"( Id="Val1")", "")
        .replace("#NFe35260511222333000181650010000001231876543215", "")
        .replace("ZGlnZXN0", "")
        .replace("YXNzaW5hdHVyYQ==", "")
        .replace("Y2VydGlmaWNhZG8=", "");
    EXPECT_EQ(s(vazia.GerarXML()), s(semValores));
}

TEST(Assinatura, AssignEClear) {
    TSignature origem = assinaturaPreenchida();
    origem.SetIdSignature(" Id=\"a\"");
    origem.SetIdSignatureValue(" Id=\"b\"");
    TSignature copia;
    // The target gets the two Id texts as well as the four values, and Clear must return it to the
    // state of a new object.
    copia.Assign(origem);
    EXPECT_EQ(s(copia.GerarXML()), s(origem.GerarXML()));
    EXPECT_EQ(s(copia.IdSignatureValue()), " Id=\"b\"");
    copia.Clear();
    EXPECT_EQ(s(copia.GerarXML()), s(TSignature().GerarXML()));
    EXPECT_TRUE(copia.URI().isEmpty() && copia.IdSignature().isEmpty());
}

TEST(Assinatura, ModeloPorTipoDeDigest) {
    const QString sha1Completo =
        QStringLiteral(R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#">)") +
        "<SignedInfo>" + algoritmo("CanonicalizationMethod", kC14N) +
        algoritmo("SignatureMethod", "http://www.w3.org/2000/09/xmldsig#rsa-sha1") +
        R"(<Reference URI="#NFe1"><Transforms>)" +
        algoritmo("Transform", "http://www.w3.org/2000/09/xmldsig#enveloped-signature") +
        algoritmo("Transform", kC14N) + "</Transforms>" +
        algoritmo("DigestMethod", "http://www.w3.org/2000/09/xmldsig#sha1") +
        "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
        "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>";
    // "NFe1" is passed bare and comes out as "#NFe1". This SHA-1 template is the base from which
    // the other expected texts are derived.
    EXPECT_EQ(s(MontarElementoAssinatura("NFe1", true, "", dgstSHA1, "", false)), s(sha1Completo));

    const struct {
        TSSLDgst digest;
        const char* assinatura;
        const char* resumo;
    } casos[] = {
        {dgstSHA256, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
         "http://www.w3.org/2001/04/xmlenc#sha256"},
        {dgstSHA512, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512",
         "http://www.w3.org/2001/04/xmlenc#sha512"},
        {dgstMD5, "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
         "http://www.w3.org/2000/09/xmldsig#sha1"},
        {dgstMD2, "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
         "http://www.w3.org/2000/09/xmldsig#sha1"},
        {dgstSHA, "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
         "http://www.w3.org/2000/09/xmldsig#sha1"},
    };
    // SHA-256 and SHA-512 change both the signature and the digest address, while MD5, MD2 and SHA
    // get the SHA-1 template unchanged.
    for (const auto& c : casos) {
        QString esperado = sha1Completo;
        // The two replacements don't disturb each other: "#sha1" isn't found inside "#rsa-sha1",
        // since the "#" there is followed by "rsa".
        esperado.replace("http://www.w3.org/2000/09/xmldsig#rsa-sha1", c.assinatura)
            .replace("http://www.w3.org/2000/09/xmldsig#sha1", c.resumo);
        EXPECT_EQ(s(MontarElementoAssinatura("NFe1", true, "", c.digest, "", false)), s(esperado))
            << int(c.digest);
    }
}

TEST(Assinatura, ModeloSemIdSemCertificadoEExclusivo) {
    // An empty Id gives URI="" with no "#", which in XML Signature refers to the whole document.
    // Without a certificate the KeyInfo element stays but is empty.
    const QString modelo =
        MontarElementoAssinatura("", false, R"( Id="A")", dgstSHA1, R"( Id="B")", true);
    EXPECT_TRUE(modelo.contains(R"(<Reference URI="">)"));
    EXPECT_TRUE(
        modelo.contains(R"(<Signature xmlns="http://www.w3.org/2000/09/xmldsig#" Id="A">)"));
    EXPECT_TRUE(modelo.contains(R"(<SignatureValue Id="B"></SignatureValue>)"));
    EXPECT_TRUE(modelo.endsWith("<KeyInfo></KeyInfo></Signature>"));
    // Exclusive canonicalisation appears twice, as the CanonicalizationMethod and as the second
    // Transform; both must change together, so the inclusive address may not be left anywhere.
    EXPECT_EQ(modelo.count(kExc), 2);
    EXPECT_FALSE(modelo.contains(kC14N));
}

// The signing tool of the machine fills our template and checks the result,
// for each digest and canonicalisation the template offers.
TEST(Assinatura, ModeloAssinadoEVerificadoPorXmlsec) {
    const QString xmlsec = QStandardPaths::findExecutable("xmlsec1");
    const QString openssl = QStandardPaths::findExecutable("openssl");
    // A missing tool fails the test instead of skipping it, so a machine that runs these tests
    // needs both programs.
    ASSERT_FALSE(xmlsec.isEmpty()) << "xmlsec1 não instalado";
    ASSERT_FALSE(openssl.isEmpty()) << "openssl não instalado";
    // The folder and the private key inside it are deleted when this object goes out of scope.
    QTemporaryDir pasta;
    const QString chave = pasta.filePath("chave.pem"), cert = pasta.filePath("cert.pem");
    // Creates a self-signed certificate valid for one day; "-nodes" leaves the key unencrypted, so
    // xmlsec1 doesn't stop to ask for a password.
    ASSERT_EQ(executa(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", chave,
                                "-out", cert, "-subj", "/CN=Teste", "-days", "1"}),
              0);

    const struct {
        TSSLDgst digest;
        bool certificado, exclusiva;
    } casos[] = {{dgstSHA1, true, false},
                 {dgstSHA256, true, false},
                 {dgstSHA512, false, false},
                 {dgstSHA256, true, true}};
    int n = 0;
    for (const auto& c : casos) {
        const QString id = "NFe35260511222333000181650010000001231876543215";
        // The signature sits beside infNFe, not inside it, as the reference covers infNFe alone.
        // The accented text checks that the bytes signed are the UTF-8 that was written.
        const QString documento =
            R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe Id=")" + id +
            R"(" versao="4.00"><ide><cUF>35</cUF><natOp>Venda à vista</natOp></ide></infNFe>)" +
            MontarElementoAssinatura(
                ObterURIReferencia(R"(<infNFe Id=")" + id + R"(" versao="4.00">)", "infNFe"),
                c.certificado, "", c.digest, "", c.exclusiva) +
            "</NFe>";
        const QString entrada = pasta.filePath(QStringLiteral("modelo%1.xml").arg(n));
        const QString assinado = pasta.filePath(QStringLiteral("assinado%1.xml").arg(n));
        ++n;
        QFile f(entrada);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(documento.toUtf8());
        // Closing flushes the buffer; otherwise xmlsec1 could read an incomplete file.
        f.close();
        QString saida;
        // "--id-attr:Id" declares that Id on infNFe is an identifier. The document has no DTD that
        // says so, and without it the "#NFe..." reference could not be resolved. The certificate
        // is handed over with the key only when the template has a place for it.
        ASSERT_EQ(executa(xmlsec,
                          {"--sign", "--privkey-pem", c.certificado ? chave + "," + cert : chave,
                           "--id-attr:Id", "infNFe", "--output", assinado, entrada},
                          &saida),
                  0)
            << s(saida);
        // The public key is supplied on the command line because the SHA-512 case has an empty
        // KeyInfo and brings no certificate of its own.
        EXPECT_EQ(executa(xmlsec,
                          {"--verify", "--trusted-pem", cert, "--pubkey-cert-pem", cert,
                           "--id-attr:Id", "infNFe", assinado},
                          &saida),
                  0)
            << s(saida);

        // Our reader takes the values back from the signed document.
        TFisXmlDocument doc;
        doc.LoadFromFile(assinado);
        TSignature lida;
        // A marker that the reading must leave alone: LerAssinatura fills the URI and the values
        // but doesn't touch the Id text.
        lida.SetIdSignature(" Id=\"fica\"");
        LerAssinatura(doc.Root()->Childrens().FindAnyNs("Signature"), lida);
        EXPECT_EQ(s(lida.URI()), s("#" + id));
        EXPECT_FALSE(lida.DigestValue().isEmpty());
        EXPECT_FALSE(lida.SignatureValue().isEmpty());
        // The certificate is present exactly when the template was made with a place for it.
        EXPECT_EQ(lida.X509Certificate().isEmpty(), !c.certificado);
        EXPECT_EQ(s(lida.IdSignature()), " Id=\"fica\"");
        EXPECT_TRUE(XmlEstaAssinado(QString::fromUtf8(doc.Xml())));
    }
}

TEST(Assinatura, LerAssinaturaComPrefixoEIncompleta) {
    TFisXmlDocument doc;
    // The elements have a namespace prefix, and the values are surrounded by blanks or line
    // breaks, which the reader must trim.
    doc.LoadFromXml(R"(<ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#">)"
                    R"(<ds:SignedInfo><ds:Reference URI=" #ID1 ">)"
                    "<ds:DigestValue> ZGln </ds:DigestValue></ds:Reference></ds:SignedInfo>"
                    "<ds:SignatureValue>\n  YXNz\n</ds:SignatureValue></ds:Signature>");
    // Starting from a filled object shows that an element missing from the XML empties its field
    // instead of leaving the old value.
    TSignature a = assinaturaPreenchida();
    LerAssinatura(doc.Root(), a);
    EXPECT_EQ(s(a.URI()), "#ID1");
    EXPECT_EQ(s(a.DigestValue()), "ZGln");
    EXPECT_EQ(s(a.SignatureValue()), "YXNz");
    EXPECT_EQ(s(a.X509Certificate()), ""); // no KeyInfo

    doc.LoadFromXml("<Signature><SignedInfo><Reference/></SignedInfo></Signature>");
    a = assinaturaPreenchida();
    LerAssinatura(doc.Root(), a);
    EXPECT_TRUE(a.URI().isEmpty() && a.DigestValue().isEmpty() && a.SignatureValue().isEmpty());

    a = assinaturaPreenchida();
    // Without a node nothing is read, and the object keeps its values, unlike an incomplete
    // signature, which clears them.
    LerAssinatura(nullptr, a);
    EXPECT_EQ(s(a.GerarXML()), s(assinaturaPreenchida().GerarXML()));
}

TEST(Assinatura, ElementoDoWriterIgualAoTexto) {
    WriterTeste writer;
    // The writer's default prefix must not reach the signature: the node is still named plain
    // "Signature".
    writer.SetPrefixoPadrao("nfe");
    const TSignature a = assinaturaPreenchida();
    std::unique_ptr<TFisXmlNode> no = BuildSignatureNode(writer, a);
    ASSERT_TRUE(no);
    EXPECT_EQ(s(no->Name()), "Signature");
    // Ownership passes to the document, so `no` can't be used from here on.
    writer.Document().SetRoot(std::move(no));

    // The same tree as the text form, read back and written the same way.
    TFisXmlDocument texto;
    // Both documents need the same save options; otherwise the comparison would show differences
    // of formatting instead of content.
    texto.SetSaveOptions(writer.Document().SaveOptions());
    texto.LoadFromXml(a.GerarXML());
    EXPECT_EQ(writer.Document().Xml().toStdString(), texto.Xml().toStdString());

    TSignature lida;
    TFisXmlDocument relido;
    relido.LoadFromXml(writer.Document().Xml());
    LerAssinatura(relido.Root(), lida);
    EXPECT_EQ(s(lida.GerarXML()), s(a.GerarXML()));
}

TEST(Assinatura, ObterURIReferencia) {
    const QString xml = R"(<enviNFe><NFe><infNFe versao="4.00" Id="NFe123"><det nItem="1" )"
                        R"(Id="x"/></infNFe></NFe><evento Id="ID110111"/></enviNFe>)";
    const struct {
        const char* elemento;
        const char* atributo;
        const char* uri;
    } casos[] = {
        {"", "", "NFe123"},           {"infNFe", "", "NFe123"},
        {"evento", "Id", "ID110111"}, {"infNFe", "versao", "4.00"},
        {"det", "nItem", "1"},        {"infEvento", "", ""}, // element not in the text
        {"NFe", "Chave", ""},
    };
    // An empty attribute name means Id, found even when another attribute comes before it, and an
    // empty element name searches from the start of the text. The value comes back without "#". A
    // missing element or attribute gives empty text, not an exception.
    for (const auto& c : casos)
        EXPECT_EQ(s(ObterURIReferencia(xml, c.elemento, c.atributo)), c.uri)
            << c.elemento << "/" << c.atributo;

    const struct {
        const char* xml;
        const char* erro;
    } erros[] = {
        {"<infNFe Id='NFe123'>", "Não encontrei inicio do URI: aspas inicial"},
        {"<infNFe Id=NFe123>", "Não encontrei inicio do URI: aspas inicial"},
        {R"(<infNFe Id="NFe123>)", "Não encontrei inicio do URI: aspas final"},
    };
    // Once the attribute is found, its value must be in double quotes: single quotes or none give
    // the error about the opening quote, and an unclosed value the one about the closing quote.
    for (const auto& e : erros) {
        try {
            ObterURIReferencia(e.xml, "infNFe");
            ADD_FAILURE() << "sem exceção: " << e.xml;
        } catch (const EFisDFeException& ex) {
            EXPECT_STREQ(ex.what(), e.erro) << e.xml;
        }
    }
}

TEST(Assinatura, XmlEstaAssinado) {
    const struct {
        const char* xml;
        bool assinado;
    } casos[] = {
        {"<NFe><Signature xmlns=\"x\"/></NFe>", true},
        {"<NFe><SIGNATURE/></NFe>", true},
        {"<NFe><signature></signature></NFe>", true},
        {"<NFe><ds:Signature/></NFe>", false},
        {"<NFe><infNFe/></NFe>", false},
        {"", false},
    };
    // Letter case is ignored, but a prefixed "<ds:Signature" doesn't count, even though
    // LerAssinatura can read one.
    for (const auto& c : casos)
        EXPECT_EQ(XmlEstaAssinado(c.xml), c.assinado) << c.xml;
}
