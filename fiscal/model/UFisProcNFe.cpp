/*
 * Composes the processed-document text nfeProc by placing a signed NFe element and its protocol
 * inside a new root, and copies and compares the record that holds them. GerarXML checks both
 * inputs, cuts the NFe element out of the surrounding text with ElementoNFe, and then feeds the
 * pieces in order to the object's own generator. The generator's alert list doubles as the result:
 * it is emptied at the start, and an alert in it means failure. Copies share no generator, so
 * composing in one object leaves the text and alerts of another alone.
 */
#include "UFisProcNFe.h"

#include "UFisGerador.h"

namespace velk {

namespace {

const QString kNamespaceNFe = QStringLiteral("http://www.portalfiscal.inf.br/nfe");

// The NFe element of a signed document text, with the NF-e namespace declared
// on it; empty when there is none.
QString ElementoNFe(const QString& xml) {
    static const QString inicioTag = QStringLiteral("<NFe");
    static const QString fimTag = QStringLiteral("</NFe>");
    qsizetype inicio = xml.indexOf(inicioTag);
    // The tag name has to end right after these four characters. A blank, a line break or ">"
    // stops the loop, while a longer name such as NFeX is passed over and the search goes on one
    // character later.
    while (inicio >= 0) {
        const qsizetype pos = inicio + inicioTag.size();
        const QChar seguinte = pos < xml.size() ? xml.at(pos) : QChar();
        if (seguinte == u' ' || seguinte == u'>' || seguinte == u'\t' || seguinte == u'\r' ||
            seguinte == u'\n')
            break;
        inicio = xml.indexOf(inicioTag, inicio + 1);
    }
    if (inicio < 0)
        return {};
    const qsizetype fim = xml.indexOf(fimTag, inicio);
    // The first ">" must come before the closing tag; otherwise the start tag itself is cut off
    // and the result is empty.
    const qsizetype fimInicio = xml.indexOf(u'>', inicio);
    if (fim < 0 || fimInicio < 0 || fimInicio > fim)
        return {};
    QString elemento = xml.mid(inicio, fim + fimTag.size() - inicio);
    // Every caller passes the writer's output, which starts "<NFe xmlns"; a
    // start tag without its own declaration gets it, so the element keeps its
    // namespace inside nfeProc whatever came before it.
    const QString abertura = xml.mid(inicio, fimInicio - inicio);
    if (!abertura.contains(QStringLiteral("xmlns=")))
        elemento.insert(inicioTag.size(), QStringLiteral(" xmlns=\"") + kNamespaceNFe + u'"');
    return elemento;
}

} // namespace

TProcNFe::TProcNFe() : FGerador(std::make_unique<TGerador>()) {}

// Delegates to the default constructor because Assign leaves FGerador alone; without that the copy
// would hold a null generator.
TProcNFe::TProcNFe(const TProcNFe& Source) : TProcNFe() {
    Assign(Source);
}

TProcNFe& TProcNFe::operator=(const TProcNFe& Source) {
    Assign(Source);
    return *this;
}

TProcNFe::~TProcNFe() = default;

void TProcNFe::Assign(const TProcNFe& Source) {
    PathNFe = Source.PathNFe;
    PathRetConsReciNFe = Source.PathRetConsReciNFe;
    PathRetConsSitNFe = Source.PathRetConsSitNFe;
    tpAmb = Source.tpAmb;
    verAplic = Source.verAplic;
    chNFe = Source.chNFe;
    dhRecbto = Source.dhRecbto;
    nProt = Source.nProt;
    digVal = Source.digVal;
    cStat = Source.cStat;
    xMotivo = Source.xMotivo;
    Versao = Source.Versao;
    cMsg = Source.cMsg;
    xMsg = Source.xMsg;
    XML_NFe = Source.XML_NFe;
    XML_prot = Source.XML_prot;
}

bool TProcNFe::GerarXML() {
    TGerador& g = *FGerador;
    g.ListaDeAlertas.clear();
    if (XML_NFe.isEmpty())
        g.wAlerta(QString(), QStringLiteral("NFe"), QStringLiteral("NF-e assinada"),
                  QStringLiteral("Nenhum valor informado"));
    // Both inputs are checked before anything is written, so one call can report both as missing.
    if (XML_prot.isEmpty())
        g.wAlerta(QString(), QStringLiteral("protNFe"), QStringLiteral("Protocolo de autorização"),
                  QStringLiteral("Nenhum valor informado"));
    const QString nfe = ElementoNFe(XML_NFe);
    // An empty XML_NFe already has its alert; this one is for a text that has content but no
    // usable element.
    if (!XML_NFe.isEmpty() && nfe.isEmpty())
        g.wAlerta(QString(), QStringLiteral("NFe"), QStringLiteral("NF-e assinada"),
                  QStringLiteral("Conteúdo inválido"));
    if (!g.ListaDeAlertas.isEmpty())
        return false;

    g.wGrupo(QStringLiteral("?xml version=\"1.0\" encoding=\"UTF-8\"?"));
    g.wGrupo(QStringLiteral("nfeProc versao=\"") + Versao + QStringLiteral("\" xmlns=\"") +
             kNamespaceNFe + u'"');
    g.wTexto(nfe);
    g.wTexto(XML_prot);
    g.wGrupo(QStringLiteral("/nfeProc"));
    return g.ListaDeAlertas.isEmpty();
}

bool TProcNFe::operator==(const TProcNFe& Outro) const {
    return PathNFe == Outro.PathNFe && PathRetConsReciNFe == Outro.PathRetConsReciNFe &&
           PathRetConsSitNFe == Outro.PathRetConsSitNFe && tpAmb == Outro.tpAmb &&
           verAplic == Outro.verAplic && chNFe == Outro.chNFe && dhRecbto == Outro.dhRecbto &&
           nProt == Outro.nProt && digVal == Outro.digVal && cStat == Outro.cStat &&
           xMotivo == Outro.xMotivo && Versao == Outro.Versao && cMsg == Outro.cMsg &&
           xMsg == Outro.xMsg && XML_NFe == Outro.XML_NFe && XML_prot == Outro.XML_prot;
}

} // namespace velk
