#pragma once
// The enveloped XML signature of fiscal documents: the values a document
// carries, the empty template the signing back end fills in, and the reference
// and "already signed" tests on XML text.
#include "UFisSSLDgst.h"

#include <QString>
#include <memory>

namespace velk {

class TFisXmlNode;
class TFisXmlWriter;

class TSignature {
public:
    // Empties all six values.
    void Clear();
    void Assign(const TSignature& Source);
    // The whole signature element as text, with RSA-SHA1 and SHA-1.
    QString GerarXML() const;

    // As written in Reference (with its "#" when read from a document).
    const QString& URI() const { return FURI; }
    void SetURI(const QString& valor) { FURI = valor; }
    const QString& DigestValue() const { return FDigestValue; }
    void SetDigestValue(const QString& valor) { FDigestValue = valor; }
    const QString& SignatureValue() const { return FSignatureValue; }
    void SetSignatureValue(const QString& valor) { FSignatureValue = valor; }
    const QString& X509Certificate() const { return FX509Certificate; }
    void SetX509Certificate(const QString& valor) { FX509Certificate = valor; }
    // Attribute texts put verbatim after the element name (` Id="..."` or empty).
    const QString& IdSignature() const { return FIdSignature; }
    void SetIdSignature(const QString& valor) { FIdSignature = valor; }
    const QString& IdSignatureValue() const { return FIdSignatureValue; }
    void SetIdSignatureValue(const QString& valor) { FIdSignatureValue = valor; }

private:
    QString FURI;
    QString FDigestValue;
    QString FSignatureValue;
    QString FX509Certificate;
    QString FIdSignature;
    QString FIdSignatureValue;
};

// Fills the values from a Signature element (nothing without one); parts that
// are missing give empty values. IdSignature and IdSignatureValue stay as they are.
void LerAssinatura(const TFisXmlNode* no, TSignature& assinatura);

// The Signature element built in the writer's document from the values, in the
// XML-DSig namespace as default namespace; the caller appends it.
std::unique_ptr<TFisXmlNode> BuildSignatureNode(TFisXmlWriter& writer,
                                                const TSignature& assinatura);

// The empty signature template over the element whose Id is `idReferencia`.
// Only SHA-256 and SHA-512 change the algorithms; every other kind signs with
// RSA-SHA1 and SHA-1.
QString MontarElementoAssinatura(const QString& idReferencia, bool incluirCertificado = true,
                                 const QString& atributosSignature = {}, TSSLDgst digest = dgstSHA1,
                                 const QString& atributosSignatureValue = {},
                                 bool canonicalizacaoExclusiva = false);

// The value of the id attribute (default "Id") of `elemento` (or the first one
// in the text when empty); empty when not found. Raises EFisDFeException when
// the value is not in double quotes.
QString ObterURIReferencia(const QString& xml, const QString& elemento = {},
                           const QString& atributo = {});

// The text holds a Signature element without prefix, in any letter case.
bool XmlEstaAssinado(const QString& xml);

} // namespace velk
