/*
 * Turns a list of file paths into receipts, notices and read errors in two passes. The first opens
 * each file and picks its treatment by the name of the XML root, gathering candidate documents and
 * accepted cancellations without judging them. The second runs once, after the last file, and
 * settles which document stands for each key, then which keys stand for each number, and lastly
 * which receipts are cancelled. Both passes share one reader object that holds the gathered lists
 * and writes straight into the caller's result.
 */
#include "UPastaNFCe.h"

#include "Func.h"
#include "UFisChaveAcesso.h"
#include "UFisConversaoEvento.h"
#include "UFisConversaoGeral.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisRetEnvEvento.h"
#include "UFisXml.h"

#include <QFile>
#include <QFileInfo>
#include <map>
#include <stdexcept>
#include <tuple>

namespace {

// One receipt document read from a file, before the folder decides.
struct TDocumento {
    TReciboPasta Recibo;
    int Peso = 0;       // the stronger stands: authorised, contingency, signed
    double Emissao = 0; // dhEmi: the later of two equal tries is the till's last
    size_t Posicao = 0; // the file's place in the list
};

// What the authority holds ranks first; without an authorisation, the
// contingency document the till issued in place of its first try, then
// any signed document, then the rest.
int Peso(const velk::TNFe& nfe, bool autorizada) {
    // The protocol outranks the emission type: an authorised contingency document weighs 3, the
    // same one without a protocol 2 if signed and 0 if not.
    if (autorizada)
        return 3;
    const bool assinada = !nfe.signature.DigestValue().isEmpty();
    if (assinada && nfe.Ide.tpEmis != velk::teNormal)
        return 2;
    return assinada ? 1 : 0;
}

// An event file without any answer arrives here with 0 and is refused, so a cancellation merely
// asked for never marks a receipt.
bool Aceito(int cStat) {
    return cStat == 135 || cStat == 136 || cStat == 155;
}

QString Nome(const QString& arquivo) {
    return QFileInfo(arquivo).fileName();
}

// Le may run any number of times and only gathers; Decide runs once after the last Le, because an
// event or a stronger copy may come in a later file than the receipt it concerns.
class TLeitor {
public:
    explicit TLeitor(TLeituraPasta& r) : m_r(r) {
        m_componente.Configuracoes().Geral().SetModeloDF(velk::moNFCe);
    }

    // Throws when the file can't be opened or has no root element; the caller lists it as
    // unreadable and goes on with the next. Cancellations already gathered from that file stay
    // gathered.
    void Le(const QString& arquivo, size_t posicao) {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(f.errorString().toStdString());
        QByteArray bytes = f.readAll();
        // The UTF-8 mark is cut here once, since these same bytes go to the parser and on to
        // Evento and Documentos.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        velk::TFisXmlDocument xml;
        xml.LoadFromXml(bytes);
        const velk::TFisXmlNode* raiz = xml.Root();
        if (!raiz)
            throw std::runtime_error("documento XML vazio");
        const QString nome = raiz->LocalName();
        if (nome == u"procEventoNFe") {
            Evento(bytes, arquivo, true);
        } else if (nome == u"enviNFe") {
            Aviso(arquivo, QStringLiteral("Lote de envio (enviNFe), não é NFC-e emitida"));
        } else if (nome == u"nfeProc" || nome == u"NFe" || nome == u"NFeDFe" ||
                   nome == u"procNFe") {
            // A distribution document carries the receipt and its events.
            if (nome == u"NFeDFe")
                for (const auto& filho : raiz->Childrens())
                    if (filho->LocalName() == u"procEventoNFe")
                        Evento(filho->OuterXml().toUtf8(), arquivo, false);
            // The whole file is handed over, wrapper included; finding the receipts in it is left
            // to the component's loader.
            Documentos(bytes, arquivo, posicao, nome);
        } else {
            Aviso(arquivo, QStringLiteral("Não é NFC-e nem evento (%1)").arg(nome));
        }
    }

    void Decide() {
        // Per key and emitter: the strongest document, the first of equals.
        std::map<std::pair<QString, QString>, size_t> daChave;
        std::vector<TDocumento> chaves;
        for (TDocumento& d : m_documentos) {
            const auto k = std::pair{d.Recibo.CNPJ, d.Recibo.Chave};
            const auto achada = daChave.find(k);
            if (achada == daChave.end()) {
                daChave.emplace(k, chaves.size());
                chaves.push_back(d);
                continue;
            }
            TDocumento& atual = chaves[achada->second];
            // Strictly greater, so among equal copies the first file listed stands.
            if (d.Peso > atual.Peso) {
                // The assignment below replaces the whole record, so the list of copies and the
                // place are saved first. With a.xml of weight 1 and then b.xml of weight 3 for one
                // key, the entry ends as b.xml with a.xml among its copies, still in a.xml's slot.
                QStringList repetidos = atual.Recibo.Repetidos;
                repetidos << atual.Recibo.Arquivo;
                const size_t posicao = atual.Posicao;
                atual = d;
                atual.Recibo.Repetidos = repetidos;
                atual.Posicao = posicao;
            } else {
                atual.Recibo.Repetidos << d.Recibo.Arquivo;
            }
        }
        // Per number: every authorised document is a receipt; without one,
        // the strongest (then the latest) only; the others are leftovers.
        using TNumero = std::tuple<QString, int, int, int>;
        std::map<TNumero, std::vector<size_t>> doNumero;
        for (size_t i = 0; i < chaves.size(); ++i) {
            const TReciboPasta& r = chaves[i].Recibo;
            doNumero[{r.CNPJ, r.Modelo, r.Serie, r.Numero}].push_back(i);
        }
        std::vector<bool> sobra(chaves.size(), false);
        std::vector<QString> emQue(chaves.size());
        for (const auto& [numero, indices] : doNumero) {
            // A document alone on its number stays a receipt even without a protocol or a
            // signature.
            if (indices.size() < 2)
                continue;
            size_t melhor = indices.front();
            for (size_t i : indices) {
                const TDocumento& d = chaves[i];
                const TDocumento& m = chaves[melhor];
                // Weight decides before time: an authorised try from 10:00 beats a signed one from
                // 10:05, while of two signed tries the one from 10:05 wins. Equal in both, the
                // earlier in the list stays.
                if (d.Peso > m.Peso || (d.Peso == m.Peso && d.Emissao > m.Emissao))
                    melhor = i;
            }
            for (size_t i : indices) {
                // Two authorised documents of one number, under different keys, both pass here and
                // both become receipts.
                if (i == melhor || chaves[i].Recibo.Autorizada)
                    continue;
                sobra[i] = true;
                emQue[i] = Nome(chaves[melhor].Recibo.Arquivo);
            }
        }
        std::map<QString, bool> comRecibo;
        for (size_t i = 0; i < chaves.size(); ++i) {
            TReciboPasta r = chaves[i].Recibo;
            if (sobra[i]) {
                Aviso(r.Arquivo,
                      QStringLiteral("NFC-e %1 sem protocolo (chave %2) não é NFC-e emitida: o "
                                     "número está em %3")
                          .arg(r.Numero)
                          .arg(r.Chave, emQue[i]));
                continue;
            }
            // Looked up by key alone, without the emitter, and whether or not the receipt carries
            // a protocol.
            const auto cancelamento = m_cancelamentos.find(r.Chave);
            if (cancelamento != m_cancelamentos.end()) {
                r.Cancelada = true;
                r.ArquivoEvento = cancelamento->second;
            }
            // Reached only by receipts that were kept, so a cancellation whose key belongs to a
            // leftover gets the notice below.
            comRecibo[r.Chave] = true;
            m_r.Recibos.push_back(r);
        }
        for (const auto& [chave, arquivo] : m_cancelamentos)
            if (!comRecibo.count(chave))
                Aviso(arquivo,
                      QStringLiteral("Cancelamento da chave %1 sem a NFC-e na pasta").arg(chave));
    }

private:
    void Aviso(const QString& arquivo, const QString& texto) {
        m_r.Avisos.push_back({arquivo, texto});
    }

    // A processed event: an accepted cancellation marks its key; any other
    // event changes no receipt. Inside a distribution document (`proprio`
    // false) only a cancellation counts and nothing is said of the rest.
    void Evento(const QByteArray& xml, const QString& arquivo, bool proprio) {
        velk::TRetEventoNFe evento;
        evento.XmlRetorno = xml;
        if (!evento.LerXml()) {
            if (proprio)
                Aviso(arquivo, QStringLiteral("Evento sem leitura, não é NFC-e"));
            return;
        }
        QString chave = SomenteNumeros(evento.InfEvento.chNFe);
        int cStat = 0;
        // Only the first answer is read; its key serves when the request itself gives none.
        if (evento.retEvento.Count() > 0) {
            const auto& resposta = evento.retEvento[0].RetInfEvento;
            cStat = resposta.cStat;
            if (chave.isEmpty())
                chave = SomenteNumeros(resposta.chNFe);
        }
        const auto tipo = evento.InfEvento.tpEvento;
        const bool cancela = tipo == velk::teCancelamento || tipo == velk::teCancSubst;
        if (cancela && Aceito(cStat) && !chave.isEmpty()) {
            // emplace leaves an existing entry alone, so a second event for the key changes
            // nothing.
            m_cancelamentos.emplace(chave, arquivo);
            return;
        }
        if (proprio)
            Aviso(arquivo, QStringLiteral("Evento %1 da chave %2 (situação %3) não cancela a NFC-e")
                               .arg(velk::TipoEventoParaCodigo(tipo), chave)
                               .arg(cStat));
    }

    void Documentos(const QByteArray& xml, const QString& arquivo, size_t posicao,
                    const QString& raiz) {
        auto& notas = m_componente.NotasFiscais();
        // One component serves all the files: emptying its list keeps the previous file's notes
        // out of the loop below.
        notas.Clear();
        if (!notas.LoadFromString(xml)) {
            Aviso(arquivo, QStringLiteral("Não é NFC-e nem evento (%1)").arg(raiz));
            return;
        }
        // A file may hold several notes; each becomes a candidate with the same path and place.
        for (int n = 0; n < notas.Count(); ++n) {
            const velk::TNFe& nfe = notas[n].NFe();
            const auto& p = nfe.procNFe;
            // Status and protocol number are both required: a 100 with an empty nProt counts as
            // not authorised.
            const bool autorizada = (p.cStat == 100 || p.cStat == 150) && !p.nProt.isEmpty();
            TDocumento d;
            d.Recibo.Arquivo = arquivo;
            // The key the authority answered for, else the document's own.
            d.Recibo.Chave = SomenteNumeros(p.chNFe);
            if (d.Recibo.Chave.isEmpty())
                d.Recibo.Chave = SomenteNumeros(velk::SomenteChave(nfe.infNFe.ID));
            d.Recibo.CNPJ = SomenteNumeros(nfe.Emit.CNPJCPF);
            d.Recibo.Modelo = nfe.Ide.modelo;
            d.Recibo.Serie = nfe.Ide.serie;
            d.Recibo.Numero = nfe.Ide.nNF;
            d.Recibo.Autorizada = autorizada;
            d.Peso = Peso(nfe, autorizada);
            d.Emissao = nfe.Ide.dEmi;
            d.Posicao = posicao;
            m_documentos.push_back(d);
        }
    }

    // Only a reference, so the result must outlive the reader.
    TLeituraPasta& m_r;
    velk::TFisNFe m_componente;
    std::vector<TDocumento> m_documentos;
    std::map<QString, QString> m_cancelamentos; // key -> the first event file found
};

} // namespace

// The notices made while reading come first in Avisos, followed by those Decide adds about
// leftovers and cancellations without a receipt.
TLeituraPasta LePastaNFCe(const QStringList& arquivos) {
    TLeituraPasta r;
    TLeitor leitor(r);
    for (qsizetype i = 0; i < arquivos.size(); ++i) {
        try {
            leitor.Le(arquivos[i], size_t(i));
        } catch (const std::exception& e) {
            r.Ilegiveis.push_back({arquivos[i], QString::fromUtf8(e.what())});
        }
    }
    leitor.Decide();
    return r;
}
