/*
 * Builds the request that administers the security codes and reads the authority's answer into
 * plain fields and a list of codes. The request class is filled first and then turned into text by
 * GerarXML. For the answer, the raw bytes go into XmlRetorno before LerXml is called. The two
 * classes share no state.
 */
#include "UFisAdmCSCNFCe.h"

#include "UFisTextoXml.h"
#include "UFisXml.h"
#include "UFisXmlWriter.h"

namespace velk {

QString TAdmCSCNFCe::GerarXML() const {
    QString xml = QStringLiteral("<admCscNFCe versao=\"") + EscapaAtributoXml(Versao) +
                  QStringLiteral("\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">") +
                  ElementoXml(QStringLiteral("tpAmb"), TipoAmbienteParaTexto(tpAmb)) +
                  ElementoXml(QStringLiteral("indOp"), IndOperacaoParaTexto(indOp)) +
                  ElementoXml(QStringLiteral("raizCNPJ"), raizCNPJ);
    // Other operations go without this block, and whatever idCsc and codigoCsc hold is then
    // ignored.
    if (indOp == ioRevogaCSC)
        xml += QStringLiteral("<dadosCsc>") +
               ElementoXml(QStringLiteral("idCsc"), QString::number(idCsc)) +
               ElementoXml(QStringLiteral("codigoCsc"), codigoCsc) + QStringLiteral("</dadosCsc>");
    return xml + QStringLiteral("</admCscNFCe>");
}

// True means that the text was parsed and has a root, not that the authority accepted the request;
// for that the caller looks at cStat and xMotivo.
bool TRetAdmCSCNFCe::LerXml() {
    if (XmlRetorno.isEmpty())
        return false;
    try {
        TFisXmlDocument documento;
        documento.LoadFromXml(XmlRetorno);
        const TFisXmlNode* raiz = documento.Root();
        if (!raiz)
            return false;
        if (const TFisXmlAttribute* a = raiz->Attributes().Items(QStringLiteral("versao")))
            versao = ObterConteudoAtributo(a);
        const TFisXMLNodeList& filhos = raiz->Childrens();
        // Takes the parent node as a parameter, so it serves both the root and each dadosCsc
        // element.
        const auto texto = [](const TFisXmlNode* no, const char* nome) {
            return LerConteudoTipado(no->Childrens().FindAnyNs(QString::fromLatin1(nome)), tcStr)
                .toString();
        };
        bool ok = false;
        // An empty text leaves the field as it was, which in a new object is taHomologacao; indOp
        // below follows the same rule.
        if (const QString t = texto(raiz, "tpAmb"); !t.isEmpty())
            tpAmb = TextoParaTipoAmbiente(ok, t);
        if (const QString t = texto(raiz, "indOp"); !t.isEmpty())
            indOp = TextoParaIndOperacao(ok, t);
        cStat = texto(raiz, "cStat").toInt();
        xMotivo = texto(raiz, "xMotivo");
        for (const TFisXmlNode* d : filhos.FindAllAnyNs(QStringLiteral("dadosCsc"))) {
            TDadosCscCollectionItem& item = dadosCsc.New();
            item.idCsc = texto(d, "idCsc").toInt();
            item.codigoCsc = texto(d, "CSC");
            // The name CSC is tried first; codigoCsc, the name used in the request, is read only
            // when CSC gives no text.
            if (item.codigoCsc.isEmpty())
                item.codigoCsc = texto(d, "codigoCsc");
        }
        return true;
    } catch (const std::exception&) {
        // Fields assigned before the exception keep their new values.
        return false;
    }
}

} // namespace velk
