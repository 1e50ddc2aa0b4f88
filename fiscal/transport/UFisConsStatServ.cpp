/*
 * Writes the service-status request and reads its answer. The version, namespace, root suffix and
 * the choice to send the state code are fixed at construction, while tpAmb and cUF are set by the
 * caller before GerarXML. The answer's bytes go into XmlRetorno and LerXml spreads them over the
 * public fields. Most failures in reading come back as false, but a refused XML reaches the caller
 * as an exception.
 */
#include "UFisConsStatServ.h"

#include "UFisTextoXml.h"
#include "UFisXml.h"
#include "UFisXmlWriter.h"
#include "UNFeXmlReaderComum.h"
#include "URelogio.h"

namespace velk {

TConsStatServ::TConsStatServ(const QString& AVersao, const QString& ANamespace,
                             const QString& AGrupo, bool AGerarcUF)
    : FVersao(AVersao), FNamespace(ANamespace), FGrupo(AGrupo), FGerarcUF(AGerarcUF) {}

QString TConsStatServ::GerarXML() const {
    // FGrupo is glued to the root's name here and again in the closing tag, so both stay equal:
    // "X" gives consStatServX at both ends. FNamespace goes in unescaped because it is a complete
    // attribute, quotes included; only the version is escaped.
    QString xml = QStringLiteral("<consStatServ") + FGrupo + u' ' + FNamespace +
                  QStringLiteral(" versao=\"") + EscapaAtributoXml(FVersao) +
                  QStringLiteral("\">") +
                  ElementoXml(QStringLiteral("tpAmb"), TipoAmbienteParaTexto(tpAmb));
    // The schema fixes the order of the elements, so cUF has to stay between tpAmb and xServ.
    if (FGerarcUF)
        xml += ElementoXml(QStringLiteral("cUF"), QString::number(cUF));
    return xml + ElementoXml(QStringLiteral("xServ"), QStringLiteral("STATUS")) +
           QStringLiteral("</consStatServ") + FGrupo + u'>';
}

QString TConsStatServ::ObterNomeArquivo() const {
    // The name is exact to the second, so two calls within the same second give the same name.
    return Agora().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("-ped-sta.xml");
}

TRetConsStatServ::TRetConsStatServ(const QString& AGrupo) : FGrupo(AGrupo) {}

bool TRetConsStatServ::LerXml() {
    if (XmlRetorno.isEmpty())
        return false;
    try {
        TFisXmlDocument documento;
        documento.LoadFromXml(XmlRetorno);
        const TFisXmlNode* raiz = documento.Root();
        // A document without a root counts as read, and the fields stay as they were.
        if (!raiz)
            return true;
        if (const TFisXmlAttribute* a = raiz->Attributes().Items(QStringLiteral("versao")))
            versao = ObterConteudoAtributo(a);
        const TFisXMLNodeList& filhos = raiz->Childrens();
        const auto filho = [&](const char* nome) {
            return filhos.FindAnyNs(QString::fromLatin1(nome));
        };
        // Strict: an answer without a valid environment is not read as one.
        tpAmb = CodigoParaTipoAmbienteEstrito(LerConteudoTipado(filho("tpAmb"), tcStr).toString());
        verAplic = LerConteudoTipado(filho("verAplic"), tcStr).toString();
        cStat = leitor_nfe::NumeroDaResposta(raiz, "cStat", tcInt).toInt();
        xMotivo = LerConteudoTipado(filho("xMotivo"), tcStr).toString();
        cUF = LerConteudoTipado(filho("cUF"), tcInt).toInt();
        dhRecbto = LerConteudoTipado(filho("dhRecbto"), tcDatHor).toDateTime();
        tMed = LerConteudoTipado(filho("tMed"), tcInt).toInt();
        dhRetorno = LerConteudoTipado(filho("dhRetorno"), tcDatHor).toDateTime();
        xObs = LerConteudoTipado(filho("xObs"), tcStr).toString();
        return true;
    } catch (const EFisXmlRecusado&) {
        // Handlers are tried in order, so this one must stay ahead of the general one for the
        // refusal to reach the caller instead of becoming false.
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace velk
