/*
 * Writes, reads and detects the XML-DSig signature element of a document; no digest or signature
 * is computed here. TSignature holds a signature's values: LerAssinatura fills it from a parsed
 * element, and GerarXML or BuildSignatureNode writes it back as text or as nodes.
 * MontarElementoAssinatura instead gives a template with empty digest and signature.
 * ObterURIReferencia finds the id in the XML text and returns it without a "#" of its own, the
 * form the template expects. The text and node writers keep the same order of elements and
 * algorithms, so a change in one belongs in the others too.
 */
#include "UFisAssinatura.h"

#include "UFisDFeException.h"
#include "UFisXml.h"
#include "UFisXmlWriter.h"

namespace velk {

namespace {

// Identifiers fixed by the W3C standards. A verifier picks its algorithms by comparing these
// strings, so they must stay exact to the character.
const QString kNamespaceDSig = QStringLiteral("http://www.w3.org/2000/09/xmldsig#");
const QString kC14N = QStringLiteral("http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
const QString kC14NExclusiva = QStringLiteral("http://www.w3.org/2001/10/xml-exc-c14n#");
const QString kEnveloped = QStringLiteral("http://www.w3.org/2000/09/xmldsig#enveloped-signature");
const QString kRsaSha1 = QStringLiteral("http://www.w3.org/2000/09/xmldsig#rsa-sha1");
const QString kRsaSha256 = QStringLiteral("http://www.w3.org/2001/04/xmldsig-more#rsa-sha256");
const QString kRsaSha512 = QStringLiteral("http://www.w3.org/2001/04/xmldsig-more#rsa-sha512");
const QString kSha1 = QStringLiteral("http://www.w3.org/2000/09/xmldsig#sha1");
const QString kSha256 = QStringLiteral("http://www.w3.org/2001/04/xmlenc#sha256");
const QString kSha512 = QStringLiteral("http://www.w3.org/2001/04/xmlenc#sha512");

// <Nome Algorithm="..." /> as the templates write method and transform elements.
QString metodo(const char* nome, const QString& algoritmo) {
    // Neither argument is escaped, so both must be free of XML special characters, as the
    // constants above are.
    return u'<' + QLatin1String(nome) + QStringLiteral(" Algorithm=\"") + algoritmo +
           QStringLiteral("\" />");
}

// A missing child and an empty one give the same empty text. Trimming drops breaks and indentation
// around a value such as Base64 text; breaks inside it stay.
QString textoDoFilho(const TFisXmlNode* no, const char* nome) {
    if (!no)
        return {};
    const TFisXmlNode* filho = no->Childrens().FindAnyNs(QLatin1String(nome));
    return filho ? filho->Content().trimmed() : QString();
}

// Letting null through allows nested lookups, such as KeyInfo and then X509Data: a missing step
// ends in null without a test at each level.
const TFisXmlNode* filho(const TFisXmlNode* no, const char* nome) {
    return no ? no->Childrens().FindAnyNs(QLatin1String(nome)) : nullptr;
}

} // namespace

void TSignature::Clear() {
    FURI.clear();
    FDigestValue.clear();
    FSignatureValue.clear();
    FX509Certificate.clear();
    FIdSignature.clear();
    FIdSignatureValue.clear();
}

// Copies field by field, so a new field has to be added here and in Clear as well.
void TSignature::Assign(const TSignature& Source) {
    FURI = Source.FURI;
    FDigestValue = Source.FDigestValue;
    FSignatureValue = Source.FSignatureValue;
    FX509Certificate = Source.FX509Certificate;
    FIdSignature = Source.FIdSignature;
    FIdSignatureValue = Source.FIdSignatureValue;
}

// The values go in as they are, without escaping or a check that they are filled. FIdSignature and
// FIdSignatureValue land directly behind a quote or an element name, so a non-empty one has to
// bring its own leading blank; otherwise SignatureValue and Id="S1" would run together.
QString TSignature::GerarXML() const {
    return QStringLiteral("<Signature xmlns=\"") + kNamespaceDSig + u'"' + FIdSignature +
           QStringLiteral(">") + QStringLiteral("<SignedInfo>") +
           metodo("CanonicalizationMethod", kC14N) + metodo("SignatureMethod", kRsaSha1) +
           QStringLiteral("<Reference URI=\"") + FURI + QStringLiteral("\">") +
           QStringLiteral("<Transforms>") + metodo("Transform", kEnveloped) +
           metodo("Transform", kC14N) + QStringLiteral("</Transforms>") +
           QStringLiteral("<DigestMethod Algorithm=\"") + kSha1 + QStringLiteral("\"/>") +
           QStringLiteral("<DigestValue>") + FDigestValue +
           QStringLiteral("</DigestValue></Reference></SignedInfo>") +
           QStringLiteral("<SignatureValue") + FIdSignatureValue + u'>' + FSignatureValue +
           QStringLiteral("</SignatureValue>") +
           QStringLiteral("<KeyInfo><X509Data><X509Certificate>") + FX509Certificate +
           QStringLiteral("</X509Certificate></X509Data></KeyInfo></Signature>");
}

void LerAssinatura(const TFisXmlNode* no, TSignature& assinatura) {
    if (!no)
        return;
    // A missing SignedInfo or KeyInfo gives null here, which the reads below turn into empty
    // texts. Values left from an earlier reading are therefore overwritten, not kept.
    const TFisXmlNode* referencia = filho(filho(no, "SignedInfo"), "Reference");
    const TFisXmlNode* x509 = filho(filho(no, "KeyInfo"), "X509Data");
    const TFisXmlAttribute* uri =
        referencia ? referencia->Attributes().Items(QStringLiteral("URI")) : nullptr;
    // The "#" is kept, so GerarXML can write the same URI back; MontarElementoAssinatura, by
    // contrast, adds the "#" itself.
    assinatura.SetURI(uri ? uri->Content().trimmed() : QString());
    assinatura.SetDigestValue(textoDoFilho(referencia, "DigestValue"));
    assinatura.SetSignatureValue(textoDoFilho(no, "SignatureValue"));
    assinatura.SetX509Certificate(textoDoFilho(x509, "X509Certificate"));
}

std::unique_ptr<TFisXmlNode> BuildSignatureNode(TFisXmlWriter& writer,
                                                const TSignature& assinatura) {
    // Straight from the document, so the writer's default prefix never applies.
    auto signature = writer.Document().CreateElement(QStringLiteral("Signature"), kNamespaceDSig);
    auto algoritmo = [](TFisXmlNode* no, const QString& valor) {
        no->SetAttribute(QStringLiteral("Algorithm"), valor);
    };
    TFisXmlNode* signedInfo = signature->AddChild(QStringLiteral("SignedInfo"));
    algoritmo(signedInfo->AddChild(QStringLiteral("CanonicalizationMethod")), kC14N);
    algoritmo(signedInfo->AddChild(QStringLiteral("SignatureMethod")), kRsaSha1);
    TFisXmlNode* referencia = signedInfo->AddChild(QStringLiteral("Reference"));
    referencia->SetAttribute(QStringLiteral("URI"), assinatura.URI());
    // The order counts, because transforms run from first to last. The enveloped one takes the
    // Signature element out of the signed content before canonicalisation turns the nodes into
    // bytes; otherwise the signature would be part of its own digest.
    TFisXmlNode* transforms = referencia->AddChild(QStringLiteral("Transforms"));
    algoritmo(transforms->AddChild(QStringLiteral("Transform")), kEnveloped);
    algoritmo(transforms->AddChild(QStringLiteral("Transform")), kC14N);
    algoritmo(referencia->AddChild(QStringLiteral("DigestMethod")), kSha1);
    referencia->AddChild(QStringLiteral("DigestValue"))->SetContent(assinatura.DigestValue());
    signature->AddChild(QStringLiteral("SignatureValue"))->SetContent(assinatura.SignatureValue());
    signature->AddChild(QStringLiteral("KeyInfo"))
        ->AddChild(QStringLiteral("X509Data"))
        ->AddChild(QStringLiteral("X509Certificate"))
        ->SetContent(assinatura.X509Certificate());
    return signature;
}

QString MontarElementoAssinatura(const QString& idReferencia, bool incluirCertificado,
                                 const QString& atributosSignature, TSSLDgst digest,
                                 const QString& atributosSignatureValue,
                                 bool canonicalizacaoExclusiva) {
    // Signature method and digest method change as a pair, so both use the same hash: dgstSHA256
    // gives rsa-sha256 together with sha256.
    QString metodoAssinatura = kRsaSha1, metodoDigest = kSha1;
    if (digest == dgstSHA256) {
        metodoAssinatura = kRsaSha256;
        metodoDigest = kSha256;
    } else if (digest == dgstSHA512) {
        metodoAssinatura = kRsaSha512;
        metodoDigest = kSha512;
    }
    // One choice serves two places: the canonical form of SignedInfo, which is what gets signed,
    // and that of the referenced content before its digest.
    const QString canonicalizacao = canonicalizacaoExclusiva ? kC14NExclusiva : kC14N;
    // The id comes without "#": "NFe35" gives "#NFe35". An empty id must give an empty URI and not
    // a lone "#", since in XML-DSig the empty URI means the whole document that holds the
    // signature.
    const QString uri = idReferencia.isEmpty() ? QString() : u'#' + idReferencia;

    // DigestValue and SignatureValue are written as empty open and close pairs, places for the
    // values to come. KeyInfo stays even when the certificate is left out.
    return QStringLiteral("<Signature xmlns=\"") + kNamespaceDSig + u'"' + atributosSignature +
           u'>' + QStringLiteral("<SignedInfo>") +
           metodo("CanonicalizationMethod", canonicalizacao) +
           metodo("SignatureMethod", metodoAssinatura) + QStringLiteral("<Reference URI=\"") + uri +
           QStringLiteral("\">") + QStringLiteral("<Transforms>") +
           metodo("Transform", kEnveloped) + metodo("Transform", canonicalizacao) +
           QStringLiteral("</Transforms>") + metodo("DigestMethod", metodoDigest) +
           QStringLiteral("<DigestValue></DigestValue></Reference></SignedInfo>") +
           QStringLiteral("<SignatureValue") + atributosSignatureValue +
           QStringLiteral("></SignatureValue>") + QStringLiteral("<KeyInfo>") +
           (incluirCertificado
                ? QStringLiteral("<X509Data><X509Certificate></X509Certificate></X509Data>")
                : QString()) +
           QStringLiteral("</KeyInfo></Signature>");
}

QString ObterURIReferencia(const QString& xml, const QString& elemento, const QString& atributo) {
    const QString nomeAtributo = atributo.isEmpty() ? QStringLiteral("Id") : atributo;
    qsizetype inicio = 0;
    if (!elemento.isEmpty()) {
        // Starting the attribute search at this tag keeps an Id of an earlier element from being
        // taken.
        inicio = xml.indexOf(u'<' + elemento);
        if (inicio < 0)
            return {};
    }
    const qsizetype posAtributo = xml.indexOf(nomeAtributo + u'=', inicio);
    if (posAtributo < 0)
        return {};
    // The + 2 steps over the two letters of "Id" to its "=". With a longer attribute name the
    // search starts inside the name, which holds no quote, so it still finds the opening one.
    const qsizetype aspaInicial = xml.indexOf(u'"', posAtributo + 2);
    if (aspaInicial < 0)
        throw EFisDFeException(QStringLiteral("Não encontrei inicio do URI: aspas inicial"));
    const qsizetype aspaFinal = xml.indexOf(u'"', aspaInicial + 1);
    if (aspaFinal < 0)
        throw EFisDFeException(QStringLiteral("Não encontrei inicio do URI: aspas final"));
    // The text strictly between the quotes: with quotes at 11 and 17 this is mid(12, 5), the five
    // characters of "NFe35".
    return xml.mid(aspaInicial + 1, aspaFinal - aspaInicial - 1);
}

// Searches a lower-case copy of the whole text. The opening bracket must stand right before the
// name, so a closing tag or the bare word in a field does not count.
bool XmlEstaAssinado(const QString& xml) {
    return xml.toLower().contains(QStringLiteral("<signature"));
}

} // namespace velk
