#pragma once
// XML-signature back end on libxml2: the enveloped signature of a fiscal
// document, its check, and validation against an XSD file.
#include "UFisDFeSSL.h"

#include <memory>

struct _xmlDoc;

namespace velk {

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
public:
    explicit TDFeSSLXmlSignLibXml2(TDFeSSL& ADFeSSL);

    QString ClassName() const override { return QStringLiteral("TDFeSSLXmlSignLibXml2"); }
    // docElement receives the Signature as its last child; infElement is the
    // element signed (its IdAttr, "Id" when empty, gives the reference).
    QByteArray Assinar(const QByteArray& ConteudoXML, const QString& docElement,
                       const QString& infElement, const QString& SignatureNode,
                       const QString& SelectionNamespaces, const QString& IdSignature,
                       const QString& IdAttr, const QString& IdSignatureValue) override;
    bool Validar(const QByteArray& ConteudoXML, const QString& ArqSchema,
                 QString& MsgErro) override;
    bool VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro,
                             const QString& infElement, const QString& SignatureNode,
                             const QString& SelectionNamespaces, const QString& IdSignature,
                             const QString& IdAttr) override;
    // Signs the tree when its text, stripped of line breaks as Assinar strips
    // it, parses back to the same tree: the writer's documents.
    bool AssinarDocumento(_xmlDoc* Documento, const QString& docElement, const QString& infElement,
                          QByteArray& Assinado, const QString& SignatureNode,
                          const QString& SelectionNamespaces, const QString& IdSignature,
                          const QString& IdAttr, const QString& IdSignatureValue) override;
    bool ValidarDocumento(_xmlDoc* Documento, const QString& ArqSchema, QString& MsgErro) override;
    // This back end always looks for Signature in the XML Signature namespace.
    virtual void FixarPadroesAssinatura(QString& SignatureNode, QString& SelectionNamespaces);

private:
    // Signs the reference `uri` of infElement (none: the whole document) into
    // docElement; the serialised result, line breaks taken out.
    QByteArray AssinarArvore(_xmlDoc* doc, const QString& uri, const QString& docElement,
                             const QString& infElement, const QString& IdSignature,
                             const QString& IdSignatureValue);

    // The last signed text and its tree.
    QByteArray FUltimoAssinado;
    std::shared_ptr<_xmlDoc> FUltimoDocumento;
};

} // namespace velk
