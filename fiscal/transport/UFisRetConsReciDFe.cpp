/*
 * Builds the request that asks for the outcome of a batch by its receipt number, and reads the
 * answer into header fields plus a list of protocols. The suffix given to each constructor
 * completes the tag names, so "NFe" leads to consReciNFe in the request and to retConsReciNFe,
 * protNFe and chNFe in the answer. Reading goes through the one Leitor the caller has filled: a
 * group is extracted first and the field reads after it refer to that group, so the order of the
 * calls matters. Protocols are gathered only under batch status 104.
 */
#include "UFisRetConsReciDFe.h"

#include "UFisCampo.h"
#include "UFisXml.h"

namespace velk {

namespace {

// Only the exact text "2" gives taHomologacao; an empty or unknown code counts as taProducao.
TFisTipoAmbiente AmbienteLeniente(const QString& codigo) {
    return codigo == u"2" ? taHomologacao : taProducao;
}

double DataHora(const QVariant& valor) {
    return DataHoraParaDias(valor.toDateTime());
}

// A status code or protocol number: digits only, or the answer is refused.
QString Numero(TLeitor& leitor, const QString& campo) {
    const QString texto = leitor.rCampo(tcStr, campo).toString();
    ConfereCampoNumerico(texto, campo);
    return texto;
}

// The text is checked before the integer reading, so a code such as "10x" is refused rather than
// turned into some number.
int Codigo(TLeitor& leitor, const QString& campo) {
    Numero(leitor, campo);
    return leitor.rCampo(tcInt, campo).toInt();
}

} // namespace

TConsReciDFe::TConsReciDFe(const QString& AVersao, const QString& ASufixo,
                           const QString& ANamespace)
    : FVersao(AVersao), FSufixo(ASufixo), FNamespace(ANamespace) {}

bool TConsReciDFe::GerarXML() {
    const QString grupo = QStringLiteral("consReci") + FSufixo;
    // Alerts left by an earlier call would otherwise make this one return false.
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo(grupo + u' ' + FNamespace + QStringLiteral(" versao=\"") + FVersao + u'"');
    Gerador.wCampo(tcStr, QStringLiteral("BP03"), QStringLiteral("tpAmb"), 1, 1, 1,
                   TipoAmbienteParaCodigo(tpAmb), QStringLiteral("Identificação do Ambiente"));
    Gerador.wCampo(tcEsp, QStringLiteral("BP04"), QStringLiteral("nRec"), 15, 15, 1, nRec,
                   QStringLiteral("Numero do recibo"));
    Gerador.wGrupo(u'/' + grupo);
    return Gerador.ListaDeAlertas.isEmpty();
}

QString TConsReciDFe::ObterNomeArquivo() const {
    QString digitos;
    // Keeps ASCII digits only: nRec "35-001" gives "35001-ped-rec.xml", and an nRec without digits
    // gives just "-ped-rec.xml".
    for (const QChar c : nRec)
        if (c >= u'0' && c <= u'9')
            digitos += c;
    return digitos + QStringLiteral("-ped-rec.xml");
}

TRetConsReciDFe::TRetConsReciDFe(const QString& ASufixo) : FSufixo(ASufixo) {}

bool TRetConsReciDFe::LerXML() {
    try {
        RecusaDoctype(Leitor.Arquivo);
        const QString grupo = QStringLiteral("retConsReci") + FSufixo;
        if (Leitor.rExtrai(1, grupo).isEmpty())
            return false;
        versao = Leitor.rAtributo(QStringLiteral("versao"), grupo);
        tpAmb = AmbienteLeniente(Leitor.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
        verAplic = Leitor.rCampo(tcStr, QStringLiteral("verAplic")).toString();
        nRec = Leitor.rCampo(tcStr, QStringLiteral("nRec")).toString();
        cStat = Codigo(Leitor, QStringLiteral("cStat"));
        xMotivo = Leitor.rCampo(tcStr, QStringLiteral("xMotivo")).toString();
        cUF = Leitor.rCampo(tcInt, QStringLiteral("cUF")).toInt();
        cMsg = Leitor.rCampo(tcInt, QStringLiteral("cMsg")).toInt();
        xMsg = Leitor.rCampo(tcStr, QStringLiteral("xMsg")).toString();

        if (cStat == 104) {
            const QString prot = QStringLiteral("prot") + FSufixo;
            // The occurrence number starts at 1 and the loop ends at the first empty extraction,
            // so no count is needed from the answer.
            for (int n = 1;; ++n) {
                const QString texto = Leitor.rExtrai(1, prot, {}, n);
                if (texto.isEmpty())
                    break;
                TProtDFeCollectionItem& item = ProtDFe.New();
                // The raw group is stored before infProt is looked for, so a protocol without
                // infProt still yields an item, with its XML and default fields.
                item.XMLprotDFe = texto;
                if (Leitor.rExtrai(2, QStringLiteral("infProt")).isEmpty())
                    continue;
                item.Id = Leitor.rAtributo(QStringLiteral("Id"), QStringLiteral("infProt"));
                item.tpAmb =
                    AmbienteLeniente(Leitor.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
                item.verAplic = Leitor.rCampo(tcStr, QStringLiteral("verAplic")).toString();
                item.chDFe = Leitor.rCampo(tcStr, QStringLiteral("ch") + FSufixo).toString();
                item.dhRecbto = DataHora(Leitor.rCampo(tcDatHor, QStringLiteral("dhRecbto")));
                item.nProt = Numero(Leitor, QStringLiteral("nProt"));
                item.digVal = Leitor.rCampo(tcStr, QStringLiteral("digVal")).toString();
                item.cStat = Codigo(Leitor, QStringLiteral("cStat"));
                item.xMotivo = Leitor.rCampo(tcStr, QStringLiteral("xMotivo")).toString();
                item.cMSg = Leitor.rCampo(tcInt, QStringLiteral("cMsg")).toInt();
                item.xMsg = Leitor.rCampo(tcStr, QStringLiteral("xMsg")).toString();
            }
        }
        return true;
    } catch (const EFisXmlRecusado&) {
        // A refused document reaches the caller as an exception; this handler must stay ahead of
        // the general one, which turns failures into false.
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace velk
