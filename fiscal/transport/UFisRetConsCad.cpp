/*
 * Reads the XML answer of a registry query into the fields of TRetConsCad, with one InfCad item
 * for each infCad element. The helpers accept a null parent, so optional groups need no test
 * before their fields are read. A true result means only that the XML had a root; the authority's
 * verdict is in cStat.
 */
#include "UFisRetConsCad.h"

#include "UFisXml.h"
#include "UFisXmlWriter.h"

namespace velk {

namespace {

// A null parent gives a null child, which lets lookups be chained through an absent element.
const TFisXmlNode* Filho(const TFisXmlNode* no, const char* nome) {
    return no ? no->Childrens().FindAnyNs(QString::fromLatin1(nome)) : nullptr;
}

QString Texto(const TFisXmlNode* no, const char* nome) {
    return LerConteudoTipado(Filho(no, nome), tcStr).toString();
}

int Inteiro(const TFisXmlNode* no, const char* nome) {
    return LerConteudoTipado(Filho(no, nome), tcInt).toInt();
}

// Reads a plain date by default; dhCons passes tcDatHor because it also carries a time.
QDateTime Data(const TFisXmlNode* no, const char* nome, TFisTipoCampo tipo = tcDat) {
    return LerConteudoTipado(Filho(no, nome), tipo).toDateTime();
}

} // namespace

bool TRetConsCad::LerXml() {
    if (XmlRetorno.isEmpty())
        return false;
    try {
        TFisXmlDocument documento;
        documento.LoadFromXml(XmlRetorno);
        const TFisXmlNode* raiz = documento.Root();
        if (!raiz)
            return false;
        // Without the attribute, versao keeps the value it had.
        if (const TFisXmlAttribute* a = raiz->Attributes().Items(QStringLiteral("versao")))
            versao = ObterConteudoAtributo(a);
        const TFisXmlNode* inf = Filho(raiz, "infCons");
        verAplic = Texto(inf, "verAplic");
        cStat = Inteiro(inf, "cStat");
        xMotivo = Texto(inf, "xMotivo");
        UF = Texto(inf, "UF");
        IE = Texto(inf, "IE");
        CNPJ = Texto(inf, "CNPJ");
        CPF = Texto(inf, "CPF");
        dhCons = Data(inf, "dhCons", tcDatHor);
        cUF = Inteiro(inf, "cUF");
        // The header reads above cope with a null inf, but the loop dereferences it.
        if (!inf)
            return true;
        for (const TFisXmlNode* cad : inf->Childrens().FindAllAnyNs(QStringLiteral("infCad"))) {
            TInfCadCollectionItem& i = InfCad.New();
            i.IE = Texto(cad, "IE");
            i.CNPJ = Texto(cad, "CNPJ");
            i.CPF = Texto(cad, "CPF");
            i.UF = Texto(cad, "UF");
            i.cSit = Inteiro(cad, "cSit");
            i.indCredNFe = Inteiro(cad, "indCredNFe");
            i.indCredCTe = Inteiro(cad, "indCredCTe");
            i.xNome = Texto(cad, "xNome");
            i.xFant = Texto(cad, "xFant");
            i.xRegApur = Texto(cad, "xRegApur");
            i.CNAE = Inteiro(cad, "CNAE");
            i.dIniAtiv = Data(cad, "dIniAtiv");
            i.dUltSit = Data(cad, "dUltSit");
            i.dBaixa = Data(cad, "dBaixa");
            i.IEUnica = Texto(cad, "IEUnica");
            i.IEAtual = Texto(cad, "IEAtual");
            // The address fields sit one level deeper; when ender is absent, each read below gets
            // a null parent.
            const TFisXmlNode* ender = Filho(cad, "ender");
            i.xLgr = Texto(ender, "xLgr");
            i.nro = Texto(ender, "nro");
            i.xCpl = Texto(ender, "xCpl");
            i.xBairro = Texto(ender, "xBairro");
            i.cMun = Inteiro(ender, "cMun");
            i.xMun = Texto(ender, "xMun");
            // Held as a number, so leading zeros are lost: 01310100 becomes 1310100.
            i.CEP = Inteiro(ender, "CEP");
        }
        return true;
    } catch (const std::exception&) {
        // Fields and items filled before the exception stay, so after false the object may hold
        // part of an answer.
        return false;
    }
}

} // namespace velk
