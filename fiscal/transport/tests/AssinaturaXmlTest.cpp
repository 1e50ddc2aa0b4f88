// Enveloped XML signature of fiscal documents and its check, against xmlsec1
// as the independent verifier.
#include "NfceTeste.h"
#include "SSLTeste.h"
#include "UFisXml.h"
#include "VelkTeste.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// These two names go to Assinar as a pair: the element that receives the Signature as a child,
// then the element the digest covers. VerificarAssinatura takes only the second.
const QString kNFe = QStringLiteral("NFe");
const QString kInfNFe = QStringLiteral("infNFe");
// The Id of infNFe in the document NfceTeste gives. The signer puts '#' before it to form the
// Reference URI, so this value has to change together with that sample.
const QString kChave = QStringLiteral("NFe43211105730928000145650010000002401717268120");
// The check puts the name of the signed element in %1, so the same text serves infNFe and
// infEvento.
const QString kAlterado =
    QStringLiteral("DigestValue não confere. Conteúdo de \"%1\" foi alterado");

// Gives the first capture of the first match in the delivered text, without going through an XML
// parser. The pattern needs one capture group. With no match the result is an empty string, so a
// comparison fails with a readable difference.
QString Primeiro(const QByteArray& xml, const QString& padrao) {
    return QRegularExpression(padrao).match(QString::fromUtf8(xml)).captured(1);
}

// The name of the last element child of the first element named `pai`.
QString UltimoFilho(const QByteArray& xml, const char* pai) {
    // The node pointers below belong to this tree, so doc has to live until the name has been
    // copied into a QString.
    XmlDocPtr doc = CarregaXmlSeguro(xml);
    for (xmlNodePtr n = xmlDocGetRootElement(doc.get()); n;) {
        if (n->type == XML_ELEMENT_NODE &&
            qstrcmp(reinterpret_cast<const char*>(n->name), pai) == 0) {
            // The last child can be white space or other text, so the loop steps back to the
            // nearest element. An element without element children gives an empty string.
            xmlNodePtr ultimo = xmlGetLastChild(n);
            while (ultimo && ultimo->type != XML_ELEMENT_NODE)
                ultimo = ultimo->prev;
            return ultimo ? QString::fromUtf8(reinterpret_cast<const char*>(ultimo->name))
                          : QString();
        }
        // The walk goes down to the first child, or else on to the next sibling, and does not
        // climb back. `pai` must therefore be reachable that way: here it is the root (NFe) or the
        // first child of the root (infEvento).
        n = n->children ? n->children : n->next;
    }
    return {};
}

} // namespace

// The acceptance of the point of sale: an NFC-e signed with the shop's A1
// certificate passes xmlsec1 with the chain trusted to the test CA.
TEST(AssinaturaXml, NfceAssinadaPassaNoXmlsec1) {
    AmbienteAssinatura a({}, QStringLiteral("nfce-assinada-ac.pem"));
    // The signed bytes are also written to disk because xmlsec1 is a separate process that reads a
    // file.
    const QByteArray assinado = a.ssl.Assinar(NfceTeste(), kNFe, kInfNFe);
    const QString arquivo =
        GravaSaida(QStringLiteral("signed"), QStringLiteral("nfce-assinada.xml"), assinado);

    EXPECT_TRUE(assinado.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe "));
    // Covers the seam after the declaration, where libxml2 normally writes a line break, and the
    // Base64 of the signature and certificate, which is often wrapped.
    EXPECT_FALSE(assinado.contains('\n'));
    EXPECT_FALSE(assinado.contains('\r'));
    EXPECT_EQ(UltimoFilho(assinado, "NFe"), QStringLiteral("Signature"));
    // The NF-e layout fixes the order infNFe, infNFeSupl, Signature, so the signature has to
    // follow the supplement and declare its own namespace.
    EXPECT_TRUE(
        assinado.contains("</infNFeSupl><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"));
    EXPECT_EQ(Primeiro(assinado, QStringLiteral("<Reference URI=\"([^\"]*)\"")), u'#' + kChave);
    EXPECT_EQ(Primeiro(assinado, QStringLiteral("<SignatureMethod Algorithm=\"([^\"]*)\"")),
              QStringLiteral("http://www.w3.org/2000/09/xmldsig#rsa-sha1"));
    // The certificate travels as the Base64 of its DER form, without the PEM header and footer
    // lines.
    EXPECT_EQ(Primeiro(assinado, QStringLiteral("<X509Certificate>([^<]*)<")),
              a.ssl.DadosCertificado().DERBase64());

    // Without a DTD a parser does not know that Id is an identifier. Naming infNFe lets xmlsec1
    // resolve the "#NFe..." reference.
    const ResultadoProcesso xmlsec = Xmlsec1Verifica(arquivo, a.acPem, {kInfNFe});
    EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida.toStdString();
    EXPECT_TRUE(xmlsec.saida.contains(QStringLiteral("OK"))) << xmlsec.saida.toStdString();
    QString erro;
    EXPECT_TRUE(a.ssl.VerificarAssinatura(assinado, erro, kInfNFe)) << erro.toStdString();
    EXPECT_TRUE(erro.isEmpty());
}

// One cent more in vProd keeps the document well formed and leaves SignedInfo as it was, so the
// refusal has to come from the digest of infNFe.
TEST(AssinaturaXml, InfNFeAlteradoDepoisDeAssinadoERecusado) {
    AmbienteAssinatura a({}, QStringLiteral("nfce-alterada-ac.pem"));
    QByteArray alterado = a.ssl.Assinar(NfceTeste(), kNFe, kInfNFe);
    // replace does nothing when the text is absent. This guard makes a changed sample fail here,
    // not later as a signature that unexpectedly holds.
    ASSERT_TRUE(alterado.contains("<vProd>1.00</vProd>"));
    alterado.replace("<vProd>1.00</vProd>", "<vProd>1.01</vProd>");
    const QString arquivo =
        GravaSaida(QStringLiteral("signed"), QStringLiteral("nfce-alterada.xml"), alterado);

    QString erro;
    EXPECT_FALSE(a.ssl.VerificarAssinatura(alterado, erro, kInfNFe));
    EXPECT_EQ(erro, kAlterado.arg(kInfNFe));
    // The check leaves no certificate behind: the shop's is loaded again when needed.
    EXPECT_FALSE(a.ssl.CertificadoLido());
    const ResultadoProcesso xmlsec = Xmlsec1Verifica(arquivo, a.acPem, {kInfNFe});
    EXPECT_NE(xmlsec.codigo, 0) << xmlsec.saida.toStdString();
}

// Documents signed elsewhere whose signatures hold, and the same documents
// edited after signing.
TEST(AssinaturaXml, DocumentosAssinadosDeFora) {
    // Each row has the file, its signed element, and a piece of text with its replacement. The
    // piece has to lie inside the signed element, otherwise the edit would leave the digest
    // intact.
    const struct {
        const char* arquivo;
        const char* elemento;
        const char* trecho;
        const char* troca;
    } casos[] = {
        {"evento-cce-assinado.xml", "infEvento", "<nSeqEvento>1</nSeqEvento>",
         "<nSeqEvento>2</nSeqEvento>"},
        {"evento-cancelamento-assinado.xml", "infEvento", "<nSeqEvento>1</nSeqEvento>",
         "<nSeqEvento>2</nSeqEvento>"},
        {"envinfe-ibscbs-assinado.xml", "infNFe", "<nNF>1245</nNF>", "<nNF>1246</nNF>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.arquivo);
        const QByteArray original = LeArquivo(PastaDados() + u'/' + QString::fromUtf8(c.arquivo));
        const QString elemento = QString::fromUtf8(c.elemento);
        // No certificate is configured here: the check has to work with the one the document
        // carries.
        TDFeSSL ssl;
        ssl.SetSSLCryptLib(cryOpenSSL);
        ssl.SetSSLXmlSignLib(xsLibXml2);
        QString erro;
        // The same erro serves the checks below, so it has to be examined after each call before
        // the next one can overwrite it.
        EXPECT_TRUE(ssl.VerificarAssinatura(original, erro, elemento)) << erro.toStdString();
        EXPECT_TRUE(erro.isEmpty());

        QByteArray editado = original;
        ASSERT_TRUE(editado.contains(c.trecho));
        editado.replace(c.trecho, c.troca);
        EXPECT_FALSE(ssl.VerificarAssinatura(editado, erro, elemento));
        EXPECT_EQ(erro, kAlterado.arg(elemento));

        // Digest intact, signature value of another document: refused too.
        QByteArray outraAssinatura = original;
        const QString valor = Primeiro(original, QStringLiteral("<SignatureValue>([^<]*)<"));
        QByteArray bytes = QByteArray::fromBase64(valor.toLatin1());
        // Flipping the lowest bit of the eleventh byte is sure to change the value and keeps its
        // length. The digest still matches, so only the RSA check over SignedInfo can refuse it.
        bytes[10] = static_cast<char>(bytes[10] ^ 1);
        outraAssinatura.replace(valor.toLatin1(), bytes.toBase64());
        EXPECT_FALSE(ssl.VerificarAssinatura(outraAssinatura, erro, elemento));
    }
}

// The declaration the caller wrote comes back as it was; no declaration, none.
TEST(AssinaturaXml, DeclaracaoDoTextoOriginal) {
    AmbienteAssinatura a;
    // The body is stripped of its declaration so that each case can put its own in front, or none.
    const QByteArray corpo = RemoverDeclaracaoXML(NfceTeste());
    // The lower-case "utf-8" row tells a declaration carried over from the input from one written
    // anew, which could come out in upper case.
    const struct {
        QByteArray declaracao;
        QByteArray inicio;
    } casos[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><NFe"},
        {"", "<NFe"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.declaracao.toStdString());
        const QByteArray assinado = a.ssl.Assinar(c.declaracao + corpo, kNFe, kInfNFe);
        EXPECT_TRUE(assinado.startsWith(c.inicio)) << assinado.left(60).toStdString();
        QString erro;
        EXPECT_TRUE(a.ssl.VerificarAssinatura(assinado, erro, kInfNFe)) << erro.toStdString();
    }
}

// Signing a signed document must drop the old Signature first; otherwise NFe would hold two.
TEST(AssinaturaXml, AssinarDeNovoSubstituiAAssinatura) {
    AmbienteAssinatura a({}, QStringLiteral("nfce-reassinada-ac.pem"));
    const QByteArray primeira = a.ssl.Assinar(NfceTeste(), kNFe, kInfNFe);
    const QByteArray segunda = a.ssl.Assinar(primeira, kNFe, kInfNFe);
    // The space after the name matters: without it the count would also take in SignatureMethod
    // and SignatureValue.
    EXPECT_EQ(segunda.count("<Signature "), 1);
    // Equality also shows that removing the old signature leaves no residue, such as white space,
    // in the text.
    EXPECT_EQ(segunda, primeira); // RSA PKCS #1 v1.5 is deterministic
    const QString arquivo =
        GravaSaida(QStringLiteral("signed"), QStringLiteral("nfce-reassinada.xml"), segunda);
    EXPECT_EQ(Xmlsec1Verifica(arquivo, a.acPem, {kInfNFe}).codigo, 0);
}

// Empty elements come out with an end tag, the template's own included.
TEST(AssinaturaXml, ElementosVaziosComTagDeFechamento) {
    AmbienteAssinatura a;
    const QByteArray assinado = a.ssl.Assinar("<doc><inf Id=\"X1\"><vazio/><b>1</b></inf></doc>",
                                              QStringLiteral("doc"), QStringLiteral("inf"));
    // Canonical XML writes empty elements as a start and end tag too, so the delivered text has
    // the same form as the digested one.
    EXPECT_FALSE(assinado.contains("/>"));
    EXPECT_TRUE(assinado.contains("<vazio></vazio>"));
    EXPECT_TRUE(assinado.contains(
        "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\">"
        "</CanonicalizationMethod>"));
}

// Without an Id on the signed element the reference is the whole document.
TEST(AssinaturaXml, SemIdAReferenciaEODocumentoInteiro) {
    AmbienteAssinatura a({}, QStringLiteral("documento-sem-id-ac.pem"));
    const QByteArray assinado = a.ssl.Assinar("<doc xmlns=\"urn:teste\"><inf><a>1</a></inf></doc>",
                                              QStringLiteral("doc"), QStringLiteral("inf"));
    // An empty URI refers to the document that holds the signature, so the digest starts at doc
    // and the enveloped transform leaves the Signature out.
    EXPECT_TRUE(assinado.contains("<Reference URI=\"\">"));
    const QString arquivo =
        GravaSaida(QStringLiteral("signed"), QStringLiteral("documento-sem-id.xml"), assinado);
    // With no Id to resolve, xmlsec1 gets an empty list of elements.
    const ResultadoProcesso xmlsec = Xmlsec1Verifica(arquivo, a.acPem, {});
    EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida.toStdString();
    QString erro;
    EXPECT_TRUE(a.ssl.VerificarAssinatura(assinado, erro, QStringLiteral("inf")))
        << erro.toStdString();
}

// The signed element receives its own signature: the enveloped-signature
// transform takes it out again before the digest.
TEST(AssinaturaXml, AssinaturaDentroDoElementoAssinado) {
    AmbienteAssinatura a({}, QStringLiteral("evento-envelopado-ac.pem"));
    // Receiver and signed element are the same here, so the Signature lands inside the content its
    // own digest covers.
    const QByteArray assinado = a.ssl.Assinar(
        "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infEvento Id=\"ID1\"><a>1</a>"
        "</infEvento></evento>",
        QStringLiteral("infEvento"), QStringLiteral("infEvento"));
    EXPECT_EQ(UltimoFilho(assinado, "infEvento"), QStringLiteral("Signature"));
    const QString arquivo =
        GravaSaida(QStringLiteral("signed"), QStringLiteral("evento-envelopado.xml"), assinado);
    const ResultadoProcesso xmlsec =
        Xmlsec1Verifica(arquivo, a.acPem, {QStringLiteral("infEvento")});
    EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida.toStdString();
}

// The digest of infNFe is the one a verifier computes wherever NFe stands,
// and other namespaces in scope count as Canonical XML says.
TEST(AssinaturaXml, DigestDoInfNFeDentroDeOutroDocumento) {
    AmbienteAssinatura a({}, QStringLiteral("lote-ac.pem"));
    const QByteArray nfe = RemoverDeclaracaoXML(NfceTeste());
    // The digest of the note signed alone, kept as the reference value for the batch below.
    const QString sozinho =
        Primeiro(a.ssl.Assinar(nfe, kNFe, kInfNFe), QStringLiteral("<DigestValue>([^<]*)<"));
    // enviNFe declares the same default namespace as NFe. Inclusive canonicalisation therefore
    // writes infNFe with the same namespaces as in the note alone, and the digest must be equal.
    const QByteArray lote = "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                            "<idLote>1</idLote><indSinc>1</indSinc>" +
                            nfe + "</enviNFe>";
    const QByteArray loteAssinado = a.ssl.Assinar(lote, kNFe, kInfNFe);
    EXPECT_EQ(Primeiro(loteAssinado, QStringLiteral("<DigestValue>([^<]*)<")), sozinho);

    // Here xmlns:xsi is also in scope, and inclusive canonicalisation writes it on infNFe even
    // though it is unused there. This digest is therefore not compared with the one of the note
    // alone; only the verifiers judge it.
    const QByteArray comXsi =
        "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" versao=\"4.00\">" +
        nfe + "</nfeProc>";
    const QByteArray comXsiAssinado = a.ssl.Assinar(comXsi, kNFe, kInfNFe);
    for (const auto& [nome, texto] :
         {std::pair{"lote.xml", loteAssinado}, std::pair{"lote-xsi.xml", comXsiAssinado}}) {
        const QString arquivo =
            GravaSaida(QStringLiteral("signed"), QString::fromUtf8(nome), texto);
        const ResultadoProcesso xmlsec = Xmlsec1Verifica(arquivo, a.acPem, {kInfNFe});
        EXPECT_EQ(xmlsec.codigo, 0) << nome << xmlsec.saida.toStdString();
        QString erro;
        EXPECT_TRUE(a.ssl.VerificarAssinatura(texto, erro, kInfNFe)) << erro.toStdString();
    }
}

// A document with line breaks (indented, or inside a text) comes out without
// them, and the signature covers the text as delivered.
TEST(AssinaturaXml, QuebrasDeLinhaSaemAntesDaAssinatura) {
    AmbienteAssinatura a({}, QStringLiteral("nfce-com-quebras-ac.pem"));
    QByteArray comQuebras = NfceTeste();
    // Breaks go in both between tags and, on the next line, inside a text, since the two could be
    // treated differently.
    comQuebras.replace("><", ">\r\n  <");
    comQuebras.replace("<infAdFisco>DOCUMENTO EMITIDO", "<infAdFisco>DOCUMENTO\nEMITIDO");
    const QByteArray assinado = a.ssl.Assinar(comQuebras, kNFe, kInfNFe);
    EXPECT_FALSE(assinado.contains('\n'));
    EXPECT_FALSE(assinado.contains('\r'));
    // The break is taken out and no space takes its place: "DOCUMENTO\nEMITIDO" becomes
    // "DOCUMENTOEMITIDO". Were this done after the digest, the signature would no longer match the
    // delivered text.
    EXPECT_TRUE(assinado.contains("<infAdFisco>DOCUMENTOEMITIDO"));
    const QString arquivo =
        GravaSaida(QStringLiteral("signed"), QStringLiteral("nfce-com-quebras.xml"), assinado);
    const ResultadoProcesso xmlsec = Xmlsec1Verifica(arquivo, a.acPem, {kInfNFe});
    EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida.toStdString();
}

// The other digests and the exclusive canonicalisation, as far as the signer offers them.
TEST(AssinaturaXml, OutrosDigestsECanonicalizacaoExclusiva) {
    // The signature algorithm follows the digest. The last row keeps SHA-1 and changes only the
    // canonicalisation, so its method is the same as in the default case.
    const struct {
        const char* nome;
        TSSLDgst digest;
        TSSLC14NMode modo;
        const char* metodo;
    } casos[] = {
        {"sha256", dgstSHA256, cmC14N_1_0, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"},
        {"sha512", dgstSHA512, cmC14N_1_0, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512"},
        {"exclusiva", dgstSHA1, cmC14N_EXCLUSIVE, "http://www.w3.org/2000/09/xmldsig#rsa-sha1"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The case name goes into the file names so that one case does not overwrite the output of
        // another.
        const QString nome = QStringLiteral("nfce-%1").arg(QString::fromUtf8(c.nome));
        AmbienteAssinatura a({}, nome + QStringLiteral("-ac.pem"));
        a.ssl.SetSSLDgst(c.digest);
        a.ssl.SetSSLC14NMode(c.modo);
        const QByteArray assinado = a.ssl.Assinar(NfceTeste(), kNFe, kInfNFe);
        EXPECT_EQ(Primeiro(assinado, QStringLiteral("<SignatureMethod Algorithm=\"([^\"]*)\"")),
                  QString::fromUtf8(c.metodo));
        const QString arquivo =
            GravaSaida(QStringLiteral("signed"), nome + QStringLiteral(".xml"), assinado);
        const ResultadoProcesso xmlsec = Xmlsec1Verifica(arquivo, a.acPem, {kInfNFe});
        EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida.toStdString();
        QString erro;
        EXPECT_TRUE(a.ssl.VerificarAssinatura(assinado, erro, kInfNFe)) << erro.toStdString();
    }
}

// The handler runs before the back end and may change the text. Left unchanged, the text is signed
// as usual; changed, it is returned as the result.
TEST(AssinaturaXml, AntesDeAssinarPodeAssinarNoLugarDoBackEnd) {
    AmbienteAssinatura a;
    QStringList vistos;
    a.ssl.SetAntesDeAssinar([&](QByteArray&, const QString& doc, const QString& inf, const QString&,
                                const QString&, const QString&) { vistos << doc << inf; });
    EXPECT_TRUE(a.ssl.Assinar(NfceTeste(), kNFe, kInfNFe).contains("<SignatureValue>"));
    // Two entries mean exactly one call; a second call would have left four.
    EXPECT_EQ(vistos, (QStringList{kNFe, kInfNFe}));

    a.ssl.SetAntesDeAssinar([](QByteArray& xml, const QString&, const QString&, const QString&,
                               const QString&, const QString&) { xml = "<assinado-fora/>"; });
    // The replacement comes back byte for byte, with no signature added, even though it has no NFe
    // element.
    EXPECT_EQ(a.ssl.Assinar(NfceTeste(), kNFe, kInfNFe), QByteArrayLiteral("<assinado-fora/>"));
}

TEST(AssinaturaXml, ErrosDeAssinatura) {
    AmbienteAssinatura a;
    // Only the start of each message is compared, because the parser's own explanation follows the
    // arrow. The unquoted Id is malformed XML as well, yet it gives the URI message: the Id is
    // looked up in the text before the parser sees it.
    const struct {
        const char* caso;
        QByteArray xml;
        const char* doc;
        const char* inf;
        const char* inicio;
    } casos[] = {
        {"mal formado", "<NFe><infNFe Id=\"NFe1\"></NFe>", "NFe", "infNFe",
         "Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> "},
        {"sem o elemento que recebe", "<doc><inf Id=\"X\">1</inf></doc>", "NFe", "inf",
         "Nenhum elemento encontrado"},
        {"sem o elemento assinado", "<doc Id=\"X\"><a>1</a></doc>", "doc", "inf",
         "Erro: Falha ao localizar o nó de Assinatura"},
        {"Id sem aspas", "<doc><inf Id=X>1</inf></doc>", "doc", "inf",
         "Não encontrei inicio do URI: aspas inicial"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const QString erro = MensagemDe(
            [&] { a.ssl.Assinar(c.xml, QString::fromUtf8(c.doc), QString::fromUtf8(c.inf)); });
        EXPECT_TRUE(erro.startsWith(QString::fromUtf8(c.inicio))) << erro.toStdString();
    }
}

// Malformed XML and a missing signature return false with the reason in erro, while an unsupported
// algorithm raises an exception.
TEST(AssinaturaXml, ErrosDeVerificacao) {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(cryOpenSSL);
    ssl.SetSSLXmlSignLib(xsLibXml2);
    QString erro;
    EXPECT_FALSE(ssl.VerificarAssinatura("<NFe><infNFe>", erro, kInfNFe));
    EXPECT_TRUE(
        erro.startsWith(QStringLiteral("Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> ")))
        << erro.toStdString();
    EXPECT_FALSE(ssl.VerificarAssinatura(RemoverDeclaracaoXML(NfceTeste()), erro, kInfNFe));
    EXPECT_EQ(erro, QStringLiteral("Erro: Falha ao localizar o nó de Assinatura"));

    QByteArray md5 = LeArquivo(PastaDados() + QStringLiteral("/envinfe-ibscbs-assinado.xml"));
    // Only the algorithm name changes. The message quotes the part of the URI after '#', here
    // "rsa-md5".
    md5.replace("http://www.w3.org/2000/09/xmldsig#rsa-sha1",
                "http://www.w3.org/2001/04/xmldsig-more#rsa-md5");
    // MensagemDe catches the exception, so the text compared is the one raised and not the one in
    // erro.
    EXPECT_EQ(MensagemDe([&] { ssl.VerificarAssinatura(md5, erro, kInfNFe); }),
              QStringLiteral("Digest Algorithm, \"rsa-md5\" não suportado"));
}

// Outside XML never pulls in a local file through an external entity.
TEST(AssinaturaXml, EntidadeExternaNaoEhLida) {
    AmbienteAssinatura a;
    const QString segredo =
        GravaSaida(QStringLiteral("entidade"), QStringLiteral("segredo.txt"), "CONTEUDO-SECRETO");
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE doc [<!ENTITY s "
                           "SYSTEM \"file://" +
                           segredo.toUtf8() + "\">]><doc><inf Id=\"X1\">&s;</inf></doc>";
    // Stays empty if Assinar raises. The test accepts either outcome, as long as the file's
    // content appears neither in the result nor in the message.
    QByteArray assinado;
    const QString erro = MensagemDe(
        [&] { assinado = a.ssl.Assinar(xml, QStringLiteral("doc"), QStringLiteral("inf")); });
    EXPECT_FALSE(assinado.contains("CONTEUDO-SECRETO"));
    EXPECT_FALSE(erro.contains(QStringLiteral("CONTEUDO-SECRETO")));
    QString msg;
    // Schema validation reads the same text by its own route, and its messages may quote element
    // values, so msg is searched too. Whether the document is valid does not matter here.
    a.ssl.Validar(xml, QStringLiteral(VELK_SCHEMAS_DIR "/nfe_v4.00.xsd"), msg);
    EXPECT_FALSE(msg.contains(QStringLiteral("CONTEUDO-SECRETO")));
}
