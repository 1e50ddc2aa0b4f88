/*
 * Builds the XML request that voids a range of invoice numbers and reads such requests and their
 * answers back. GerarXML turns the public fields of TinutNFe into the request text and leaves the
 * computed ID behind, which ObterNomeArquivo then uses for the file name. LerXML reads a file and
 * hands the bytes to LerXMLFromString, which fills the same fields and lets TRetInutNFe parse the
 * same bytes for the answer. Parse failures come back as false, while EFisXmlRecusado passes
 * through to the caller.
 */
#include "UFisInutNFe.h"

#include "UFisChaveAcesso.h"
#include "UFisTextoXml.h"
#include "UFisXml.h"
#include "UFisXmlWriter.h"
#include "UNFeXmlReaderComum.h"

#include <QFile>

namespace velk {

using leitor_nfe::NumeroDaResposta;

namespace {

// Accented letters, dots, slashes and other punctuation drop out and the rest goes to upper case:
// "12.abc-3" becomes "12ABC3".
QString LetrasEDigitosMaiusculos(const QString& texto) {
    QString r;
    for (const QChar c : texto)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            r += c.toUpper();
    return r;
}

// Pads on the left and never cuts: 7 in three digits is "007", while 1234 in three digits stays
// "1234" and widens the text.
QString Zeros(int valor, int digitos) {
    return QString::number(valor).rightJustified(digitos, u'0');
}

// A null parent yields null, so a lookup below an absent element needs no test of its own.
const TFisXmlNode* Filho(const TFisXmlNode* pai, const char* nome) {
    return pai ? pai->Childrens().FindAnyNs(QString::fromLatin1(nome)) : nullptr;
}

QString Texto(const TFisXmlNode* pai, const char* nome) {
    return LerConteudoTipado(Filho(pai, nome), tcStr).toString();
}

int Inteiro(const TFisXmlNode* pai, const char* nome) {
    return LerConteudoTipado(Filho(pai, nome), tcInt).toInt();
}

QString Atributo(const TFisXmlNode* no, const char* nome) {
    return no ? ObterConteudoAtributo(no->Attributes().Items(QString::fromLatin1(nome)))
              : QString();
}

// Anything but "1" and "2" reads as production.
TFisTipoAmbiente AmbienteTolerante(const QString& codigo) {
    TFisTipoAmbiente valor = taProducao;
    if (!CodigoParaTipoAmbiente(codigo, valor))
        valor = taProducao;
    return valor;
}

} // namespace

bool TRetInutNFe::LerXml() {
    if (XmlRetorno.isEmpty())
        return false;
    try {
        TFisXmlDocument documento;
        documento.LoadFromXml(XmlRetorno);
        const TFisXmlNode* raiz = documento.Root();
        if (!raiz)
            return false;
        versao = Atributo(raiz, "versao");
        // Inside procInutNFe the answer is the child retInutNFe.
        const TFisXmlNode* ret = Filho(raiz, "retInutNFe");
        // When the answer itself is the root there is no retInutNFe child, so infInut is looked
        // for directly below the root.
        const TFisXmlNode* inf = Filho(ret ? ret : raiz, "infInut");
        Id = Atributo(inf, "Id");
        tpAmb = AmbienteTolerante(Texto(inf, "tpAmb"));
        verAplic = Texto(inf, "verAplic");
        cStat = NumeroDaResposta(inf, "cStat", tcInt).toInt();
        xMotivo = Texto(inf, "xMotivo");
        cUF = Inteiro(inf, "cUF");
        ano = Inteiro(inf, "ano");
        CNPJ = LerCNPJCPF(inf);
        Modelo = Inteiro(inf, "mod");
        Serie = Inteiro(inf, "serie");
        nNFIni = Inteiro(inf, "nNFIni");
        nNFFin = Inteiro(inf, "nNFFin");
        dhRecbto = LerConteudoTipado(Filho(inf, "dhRecbto"), tcDatHor).toDateTime();
        nProt = NumeroDaResposta(inf, "nProt", tcStr).toString();
        xJust = Texto(inf, "xJust");
        return true;
    } catch (const EFisXmlRecusado&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

TinutNFe::TinutNFe()
    : FRetInutNFe(std::make_unique<TRetInutNFe>()), FSignature(std::make_unique<TSignature>()) {}

TinutNFe::~TinutNFe() = default;

QString TinutNFe::GerarXML() {
    const QString documento = LetrasEDigitosMaiusculos(CNPJ);
    // An individual in state 51 voids by CPF, padded to the CNPJ's width.
    const bool cpf = cUF == 51 && documento.size() == 11;
    // After "ID" come 41 characters: state 2, year 2, document 14, model 2, series 3 and two
    // numbers of 9. Padding the year to four before taking two makes 2024 and 24 both give "24".
    ID = QStringLiteral("ID") + Zeros(cUF, 2) + Zeros(ano, 4).right(2) +
         (cpf ? QStringLiteral("000") : QString()) + documento + Zeros(modelo, 2) +
         Zeros(serie, 3) + Zeros(nNFIni, 9) + Zeros(nNFFin, 9);
    // The ID is already built, and a second call finds 24 instead of 2024 and yields the same ID,
    // so GerarXML can be repeated.
    if (ano > 2000)
        ano -= 2000;

    return QStringLiteral("<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"") +
           EscapaAtributoXml(Versao) + QStringLiteral("\"><infInut Id=\"") + EscapaAtributoXml(ID) +
           QStringLiteral("\">") +
           ElementoXml(QStringLiteral("tpAmb"), TipoAmbienteParaTexto(tpAmb)) +
           ElementoXml(QStringLiteral("xServ"), QStringLiteral("INUTILIZAR")) +
           ElementoXml(QStringLiteral("cUF"), QString::number(cUF)) +
           ElementoXml(QStringLiteral("ano"), Zeros(ano, 2)) +
           ElementoXml(cpf ? QStringLiteral("CPF") : QStringLiteral("CNPJ"), documento) +
           ElementoXml(QStringLiteral("mod"), QString::number(modelo)) +
           ElementoXml(QStringLiteral("serie"), QString::number(serie)) +
           ElementoXml(QStringLiteral("nNFIni"), QString::number(nNFIni)) +
           ElementoXml(QStringLiteral("nNFFin"), QString::number(nNFFin)) +
           ElementoXml(QStringLiteral("xJust"), xJust) + QStringLiteral("</infInut></inutNFe>");
}

// ID has to be filled first, by GerarXML or by reading a document.
QString TinutNFe::ObterNomeArquivo() const {
    return SomenteChave(ID) + QStringLiteral("-ped-inu.xml");
}

bool TinutNFe::LerXML(const QString& CaminhoArquivo) {
    QFile arquivo(CaminhoArquivo);
    if (!arquivo.open(QIODevice::ReadOnly))
        return false;
    return LerXMLFromString(arquivo.readAll());
}

bool TinutNFe::LerXMLFromString(const QByteArray& AXML) {
    try {
        TFisXmlDocument documento;
        documento.LoadFromXml(AXML);
        const TFisXmlNode* raiz = documento.Root();
        if (!raiz)
            return true;
        XML = AXML;

        const TFisXmlNode* pedido = raiz;
        if (raiz->LocalName().toLower() == u"procinutnfe") {
            Versao = Atributo(raiz, "versao");
            pedido = Filho(raiz, "inutNFe");
        }
        const TFisXmlNode* inf = Filho(pedido, "infInut");
        // The throw is caught below and turned into false; its text does not reach the caller. XML
        // already holds the new bytes by then.
        if (!inf)
            throw std::runtime_error("infInut");
        ID = Atributo(inf, "Id");
        tpAmb = AmbienteTolerante(Texto(inf, "tpAmb"));
        cUF = Inteiro(inf, "cUF");
        ano = Inteiro(inf, "ano");
        CNPJ = LerCNPJCPF(inf);
        modelo = Inteiro(inf, "mod");
        serie = Inteiro(inf, "serie");
        nNFIni = Inteiro(inf, "nNFIni");
        nNFFin = Inteiro(inf, "nNFFin");
        xJust = Texto(inf, "xJust");
        LerAssinatura(Filho(pedido, "Signature"), *FSignature);

        // The answer is parsed into a local, so FRetInutNFe keeps its earlier content when parsing
        // fails. For a plain inutNFe the parser finds the request's own infInut, and the answer
        // then repeats the request's values.
        TRetInutNFe resposta;
        resposta.XmlRetorno = AXML;
        if (resposta.LerXml()) {
            if (ID.isEmpty()) {
                ID = resposta.Id;
                tpAmb = resposta.tpAmb;
            }
            *FRetInutNFe = resposta;
            if (FRetInutNFe->xJust.isEmpty())
                FRetInutNFe->xJust = xJust;
        }
        return true;
    } catch (const EFisXmlRecusado&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace velk
