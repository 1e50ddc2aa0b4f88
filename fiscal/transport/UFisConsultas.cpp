/*
 * Turns the fields of two queries, one for a document's situation and one for the taxpayer
 * registry, into request text. Both methods open the root through one shared helper and close it
 * themselves.
 */
#include "UFisConsultas.h"

#include "UFisChaveAcesso.h"
#include "UFisTextoXml.h"

namespace velk {

namespace {

// Only opens the element: the caller must append the closing tag with the same name. The name is
// written as given and only the version is escaped.
QString Raiz(const QString& nome, const QString& versao) {
    return u'<' + nome + QStringLiteral(" xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"") +
           EscapaAtributoXml(versao) + QStringLiteral("\">");
}

} // namespace

QString TConsSitNFe::GerarXML() const {
    return Raiz(QStringLiteral("consSitNFe"), Versao) +
           ElementoXml(QStringLiteral("tpAmb"), TipoAmbienteParaTexto(tpAmb)) +
           ElementoXml(QStringLiteral("xServ"), QStringLiteral("CONSULTAR")) +
           ElementoXml(QStringLiteral("chNFe"), chNFe) + QStringLiteral("</consSitNFe>");
}

QString TConsSitNFe::ObterNomeArquivo() const {
    return SomenteChave(chNFe) + QStringLiteral("-ped-sit.xml");
}

QString TConsCad::GerarXML() const {
    QString xml = Raiz(QStringLiteral("ConsCad"), Versao) + QStringLiteral("<infCons>") +
                  ElementoXml(QStringLiteral("xServ"), QStringLiteral("CONS-CAD")) +
                  ElementoXml(QStringLiteral("UF"), UF);
    // Filling more than one identifier is not an error: with CNPJ and CPF both set and IE empty,
    // only CNPJ is sent.
    if (!IE.isEmpty())
        xml += ElementoXml(QStringLiteral("IE"), IE);
    else if (!CNPJ.isEmpty())
        xml += ElementoXml(QStringLiteral("CNPJ"), CNPJ);
    else
        xml += ElementoXml(QStringLiteral("CPF"), CPF);
    return xml + QStringLiteral("</infCons></ConsCad>");
}

} // namespace velk
