/*
 * Reads a consultation answer from XmlRetorno into the header fields, then the protocol, the
 * cancellation data and the registered events. The header status decides which parts are taken:
 * protocol and cancellation each need both a fitting cStat and their element, while events are
 * read whatever the status. The root's name is not tested, which lets other answers with the same
 * children pass through this reader. Each event is handed as XML text to its own TRetEventoNFe,
 * which parses it separately.
 */
#include "UFisRetConsSitNFe.h"

#include "UFisXml.h"
#include "UFisXmlWriter.h"
#include "UNFeXmlReaderComum.h"

namespace velk {

using leitor_nfe::NumeroDaResposta;

using leitor_nfe::FilhoQualquerNs;
using leitor_nfe::FilhosQualquerNs;
using leitor_nfe::Leniente;

namespace {

const QString kNamespaceNFe = QStringLiteral("xmlns=\"http://www.portalfiscal.inf.br/nfe\"");

QString Texto(const TFisXmlNode* pai, const char* nome) {
    return LerConteudoTipado(FilhoQualquerNs(pai, nome), tcStr).toString();
}

int Inteiro(const TFisXmlNode* pai, const char* nome) {
    return LerConteudoTipado(FilhoQualquerNs(pai, nome), tcInt).toInt();
}

double Data(const TFisXmlNode* pai, const char* nome) {
    return DataHoraParaDias(LerConteudoTipado(FilhoQualquerNs(pai, nome), tcDatHor).toDateTime());
}

TFisTipoAmbiente Ambiente(const TFisXmlNode* pai) {
    return Leniente(TextoParaTipoAmbiente, Texto(pai, "tpAmb"));
}

} // namespace

TProcDFe::TProcDFe(TpcnVersaoDF AVersao, const QString& ATagDFe, const QString& ATagGrupo,
                   const QString& ANamespace)
    : FVersao(AVersao), FTagDFe(ATagDFe), FTagGrupo(ATagGrupo), FNamespace(ANamespace) {}

TRetConsSitNFe::TRetConsSitNFe(TpcnVersaoDF Versao)
    : protNFe(Versao, QStringLiteral("NFe"), QStringLiteral("nfeProc"), kNamespaceNFe) {}

bool TRetConsSitNFe::LerXml() {
    if (XmlRetorno.isEmpty())
        return false;
    try {
        TFisXmlDocument documento;
        documento.LoadFromXml(XmlRetorno);
        const TFisXmlNode* raiz = documento.Root();
        if (!raiz)
            return false;

        versao = ObterConteudoAtributo(raiz->Attributes().Items(QStringLiteral("versao")));
        verAplic = Texto(raiz, "verAplic");
        tpAmb = Ambiente(raiz);
        cUF = Inteiro(raiz, "cUF");
        nRec = Texto(raiz, "nRec");
        cStat = NumeroDaResposta(raiz, "cStat", tcInt).toInt();
        xMotivo = Texto(raiz, "xMotivo");
        dhRecbto = Data(raiz, "dhRecbto");
        chNfe = Texto(raiz, "chNFe");

        // Under any other status a protNFe element is ignored, and protNFe and XMLprotNFe keep
        // what they held before.
        const bool comProtocolo = cStat == 100 || cStat == 101 || cStat == 104 || cStat == 150 ||
                                  cStat == 151 || cStat == 155;
        if (const TFisXmlNode* prot = FilhoQualquerNs(raiz, "protNFe"); comProtocolo && prot) {
            // The whole element is kept even when it has no infProt, in which case the protocol
            // fields stay untouched.
            XMLprotNFe = prot->OuterXml().toUtf8();
            if (const TFisXmlNode* inf = FilhoQualquerNs(prot, "infProt")) {
                protNFe.tpAmb = Ambiente(inf);
                protNFe.verAplic = Texto(inf, "verAplic");
                protNFe.chDFe = Texto(inf, "chNFe");
                protNFe.dhRecbto = Data(inf, "dhRecbto");
                protNFe.nProt = NumeroDaResposta(inf, "nProt", tcStr).toString();
                protNFe.digVal = Texto(inf, "digVal");
                protNFe.cStat = NumeroDaResposta(inf, "cStat", tcInt).toInt();
                protNFe.xMotivo = Texto(inf, "xMotivo");
                protNFe.cMsg = Inteiro(inf, "cMsg");
                protNFe.xMsg = Texto(inf, "xMsg");
            }
        }

        // Zero marks an answer without cancellation data, also when the object is used again after
        // one that had it. The other cancellation fields are not reset, so cStat is the one to
        // test first.
        retCancNFe.cStat = 0;
        // These three are also among the protocol statuses above, so an answer with status 101 can
        // fill both protNFe and retCancNFe.
        const bool cancelada = cStat == 101 || cStat == 151 || cStat == 155;
        if (const TFisXmlNode* inf =
                FilhoQualquerNs(FilhoQualquerNs(raiz, "retCancNFe"), "infCanc");
            cancelada && inf) {
            retCancNFe.tpAmb = Ambiente(inf);
            retCancNFe.verAplic = Texto(inf, "verAplic");
            retCancNFe.cStat = NumeroDaResposta(inf, "cStat", tcInt).toInt();
            retCancNFe.xMotivo = Texto(inf, "xMotivo");
            retCancNFe.cUF = Inteiro(inf, "cUF");
            retCancNFe.chNFE = Texto(inf, "chNFe");
            retCancNFe.dhRecbto = Data(inf, "dhRecbto");
            retCancNFe.nProt = NumeroDaResposta(inf, "nProt", tcStr).toString();
        }

        // A fresh list per reading keeps events of an earlier answer from piling up. It also
        // destroys the earlier list, so a pointer taken from procEventoNFe() before this call must
        // not be used afterwards. A failure further up leaves the earlier list in place.
        FprocEventoNFe = std::make_unique<TRetEventoNFeCollection>();
        for (const TFisXmlNode* proc : FilhosQualquerNs(raiz, "procEventoNFe")) {
            TRetEventoNFe& evento = FprocEventoNFe->New().RetEventoNFe;
            // The event gets its own copy of the text and its reading result is not looked at: an
            // event that gives false still has its item with the XML, and the loop goes on.
            evento.XmlRetorno = proc->OuterXml().toUtf8();
            evento.XML = evento.XmlRetorno;
            evento.LerXml();
        }
        return true;
    } catch (const EFisXmlRecusado&) {
        // Also passes on a refusal raised while one of the events was being read.
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace velk
