/*
 * Turns the answer to a submitted batch into header fields and, when infRec is present, the
 * receipt data. Fields are assigned one by one as they are read, so a failure part way leaves the
 * earlier ones set.
 */
#include "UFisRetEnvDFe.h"

#include "UFisXml.h"
#include "UFisXmlWriter.h"
#include "UNFeXmlReaderComum.h"

namespace velk {

using leitor_nfe::NumeroDaResposta;

using leitor_nfe::FilhoQualquerNs;

namespace {

QVariant Campo(const TFisXmlNode* pai, const char* nome, TFisTipoCampo tipo) {
    return LerConteudoTipado(FilhoQualquerNs(pai, nome), tipo);
}

} // namespace

bool TretEnvDFe::LerXml() {
    if (XmlRetorno.isEmpty())
        return false;
    try {
        TFisXmlDocument documento;
        documento.LoadFromXml(XmlRetorno);
        const TFisXmlNode* raiz = documento.Root();
        if (!raiz)
            return true;
        versao = ObterConteudoAtributo(raiz->Attributes().Items(QStringLiteral("versao")));
        // An environment code that is not accepted ends the reading here: versao is already set,
        // while cStat and the receipt keep their earlier values.
        tpAmb = CodigoParaTipoAmbienteEstrito(Campo(raiz, "tpAmb", tcStr).toString());
        cUF = Campo(raiz, "cUF", tcInt).toInt();
        verAplic = Campo(raiz, "verAplic", tcStr).toString();
        cStat = NumeroDaResposta(raiz, "cStat", tcInt).toInt();
        xMotivo = Campo(raiz, "xMotivo", tcStr).toString();
        // Without infRec the receipt fields are left as they were.
        if (const TFisXmlNode* rec = FilhoQualquerNs(raiz, "infRec")) {
            infRec.nRec = Campo(rec, "nRec", tcStr).toString();
            infRec.dhRecbto = DataHoraParaDias(Campo(rec, "dhRecbto", tcDatHor).toDateTime());
            infRec.tMed = Campo(rec, "tMed", tcInt).toInt();
        }
        return true;
    } catch (const EFisXmlRecusado&) {
        // Passed on so that a refused document is not mistaken for an unreadable one.
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace velk
