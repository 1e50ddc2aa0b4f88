/*
 * Builds the request that asks the national service for fiscal documents and reads its answer back
 * into fields and a list of delivered documents. GerarXML picks one of three queries and can wrap
 * the message in a group. In the other direction, LerXml parses XmlRetorno, copies the header
 * values and then, for each docZip, adds an item, unpacks it and hands it to LerDocumento. That
 * last step depends on the schema and the unpacked XML already being in the item. Parsing
 * exceptions stay inside: a broken answer gives false, while a broken document only leaves its own
 * item less filled.
 */
#include "UFisDistDFeInt.h"

#include "UFisGZip.h"
#include "UFisTextoXml.h"
#include "UFisXml.h"
#include "UFisXmlWriter.h"

namespace velk {

namespace {

// A null parent gives a null child, so lookups can be chained, as in Filho(Filho(raiz, "NFe"),
// "infNFe"), without a test at each level.
const TFisXmlNode* Filho(const TFisXmlNode* no, const char* nome) {
    return no ? no->Childrens().FindAnyNs(QString::fromLatin1(nome)) : nullptr;
}

QString Texto(const TFisXmlNode* no, const char* nome) {
    return LerConteudoTipado(Filho(no, nome), tcStr).toString();
}

// A missing node and a missing attribute both come back as an empty string.
QString Atributo(const TFisXmlNode* no, const char* nome) {
    const TFisXmlAttribute* a = no ? no->Attributes().Items(QString::fromLatin1(nome)) : nullptr;
    return a ? ObterConteudoAtributo(a) : QString();
}

QDateTime DataHora(const TFisXmlNode* no, const char* nome) {
    return LerConteudoTipado(Filho(no, nome), tcDatHor).toDateTime();
}

} // namespace

TDistDFeInt::TDistDFeInt(const QString& ANameSpace, const QString& AGrupo,
                         const QString& ATagConsChave, const QString& ATagChave,
                         bool AGerarcUFAutor)
    : FNameSpace(ANameSpace), FGrupo(AGrupo), FTagConsChave(ATagConsChave), FTagChave(ATagChave),
      FGerarcUFAutor(AGerarcUFAutor) {}

QString TDistDFeInt::GerarXML() const {
    const QString documento = CNPJCPF.trimmed();
    QString xml = QStringLiteral("<distDFeInt xmlns=\"") + EscapaAtributoXml(FNameSpace) +
                  QStringLiteral("\" versao=\"") + EscapaAtributoXml(Versao) +
                  QStringLiteral("\">") +
                  ElementoXml(QStringLiteral("tpAmb"), TipoAmbienteParaTexto(tpAmb));
    if (FGerarcUFAutor)
        xml += ElementoXml(QStringLiteral("cUFAutor"), QString::number(cUFAutor));
    // The length alone picks the tag: 14 characters go out as CNPJ, any other length as CPF.
    // CNPJCPF must therefore come without punctuation, since a masked CNPJ has 18 characters.
    xml += ElementoXml(documento.size() == 14 ? QStringLiteral("CNPJ") : QStringLiteral("CPF"),
                       documento);
    if (!NSU.trimmed().isEmpty())
        xml += QStringLiteral("<consNSU>") + ElementoXml(QStringLiteral("NSU"), NSU.trimmed()) +
               QStringLiteral("</consNSU>");
    else if (!Chave.trimmed().isEmpty())
        xml += u'<' + FTagConsChave + u'>' + ElementoXml(FTagChave, Chave.trimmed()) +
               QStringLiteral("</") + FTagConsChave + u'>';
    else
        xml += QStringLiteral("<distNSU>") +
               ElementoXml(QStringLiteral("ultNSU"), ultNSU.trimmed()) +
               QStringLiteral("</distNSU>");
    xml += QStringLiteral("</distDFeInt>");
    // With no group name the message goes out bare, with distDFeInt as its outermost element.
    if (FGrupo.isEmpty())
        return xml;
    return u'<' + FGrupo + u'>' + xml + QStringLiteral("</") + FGrupo + u'>';
}

TRetDistDFeInt::TRetDistDFeInt(const QString& ATipoDFe) : FTipoDFe(ATipoDFe) {}

bool TRetDistDFeInt::LerXml() {
    if (XmlRetorno.isEmpty())
        return false;
    try {
        TFisXmlDocument documento;
        documento.LoadFromXml(XmlRetorno);
        const TFisXmlNode* raiz = documento.Root();
        if (!raiz)
            return false;
        versao = Atributo(raiz, "versao");
        bool ok = false;
        // An answer without tpAmb leaves the field at the value it had before the call.
        if (const QString t = Texto(raiz, "tpAmb"); !t.isEmpty())
            tpAmb = TextoParaTipoAmbiente(ok, t);
        verAplic = Texto(raiz, "verAplic");
        // toInt gives 0 when the text is missing or not a number, so 0 also means that no status
        // was read.
        cStat = Texto(raiz, "cStat").toInt();
        xMotivo = Texto(raiz, "xMotivo");
        dhResp = DataHora(raiz, "dhResp");
        ultNSU = Texto(raiz, "ultNSU");
        maxNSU = Texto(raiz, "maxNSU");
        const TFisXmlNode* lote = Filho(raiz, "loteDistDFeInt");
        // An answer without a batch is still a valid one; cStat and xMotivo tell why nothing was
        // delivered.
        if (!lote)
            return true;
        for (const TFisXmlNode* zip : lote->Childrens().FindAllAnyNs(QStringLiteral("docZip"))) {
            // The item joins the list before anything is decoded, so its NSU is kept even when the
            // content cannot be unpacked.
            TdocZipCollectionItem& item = docZip.New();
            item.NSU = Atributo(zip, "NSU");
            item.schemaTexto = Atributo(zip, "schema");
            try {
                item.schema = TextoParaSchemaDFe(item.schemaTexto);
            } catch (const std::exception&) {
                // An unknown schema name must not end the loop. The item keeps schemaTexto and its
                // XML is still unpacked, but LerDocumento then returns at once.
                item.schema.reset();
            }
            if (DecodificarDocZip(LerConteudoTipado(zip, tcStr).toString().toLatin1(), item.XML))
                LerDocumento(item);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TRetDistDFeInt::LerDocumento(TdocZipCollectionItem& item) const {
    if (!item.schema)
        return;
    // A document the reader cannot take keeps what was read before it.
    try {
        TFisXmlDocument documento;
        documento.LoadFromXml(item.XML);
        const TFisXmlNode* raiz = documento.Root();
        if (!raiz)
            return;
        // Shared by the two event schemas, which hold the same tags at different depths: directly
        // under the root in the summary, inside infEvento in the full event.
        const auto evento = [&](const TFisXmlNode* inf) {
            item.chDFe = Texto(inf, "chNFe");
            item.CNPJCPF = LerCNPJCPF(inf);
            item.dhEmi = DataHora(inf, "dhEvento");
            bool ok = false;
            item.tpEvento = TextoParaTipoEvento(ok, Texto(inf, "tpEvento"), FTipoDFe);
            item.nSeqEvento = Texto(inf, "nSeqEvento").toInt();
        };
        switch (*item.schema) {
        case schresNFe:
            item.chDFe = Texto(raiz, "chNFe");
            item.CNPJCPF = LerCNPJCPF(raiz);
            item.xNome = Texto(raiz, "xNome");
            item.IE = Texto(raiz, "IE");
            item.dhEmi = DataHora(raiz, "dhEmi");
            break;
        case schresEvento:
            evento(raiz);
            break;
        case schprocNFe: {
            const TFisXmlNode* inf = Filho(Filho(raiz, "NFe"), "infNFe");
            // The key comes from the protocol first. Without one it is cut from the Id attribute,
            // where mid(3) drops the prefix "NFe" and leaves the 44 characters of the key.
            item.chDFe = Texto(Filho(Filho(raiz, "protNFe"), "infProt"), "chNFe");
            if (item.chDFe.isEmpty())
                item.chDFe = Atributo(inf, "Id").mid(3);
            const TFisXmlNode* emitente = Filho(inf, "emit");
            item.CNPJCPF = LerCNPJCPF(emitente);
            item.xNome = Texto(emitente, "xNome");
            item.IE = Texto(emitente, "IE");
            item.dhEmi = DataHora(Filho(inf, "ide"), "dhEmi");
            break;
        }
        case schprocEventoNFe: {
            const TFisXmlNode* inf = Filho(Filho(raiz, "evento"), "infEvento");
            item.Id = Atributo(inf, "Id");
            evento(inf);
            break;
        }
        // Other schemas keep only the NSU, the schema and the unpacked XML.
        default:
            break;
        }
    } catch (const std::exception&) {
    }
}

} // namespace velk
