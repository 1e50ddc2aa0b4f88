#include "UFisEnvEvento.h"

#include "UFisAssinatura.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"

#include <QRegularExpression>

namespace velk {

namespace {

const QString kNamespaceNFe = QStringLiteral("http://www.portalfiscal.inf.br/nfe");
const QString kInvalido = QStringLiteral("Conteúdo inválido");

QString LetrasEDigitosMaiusculos(const QString& texto) {
    QString r;
    for (const QChar c : texto)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            r += c.toUpper();
    return r;
}

bool Manifestacao(TFisTipoEvento tipo) {
    return tipo == teManifDestConfirmacao || tipo == teManifDestCiencia ||
           tipo == teManifDestDesconhecimento || tipo == teManifDestOperNaoRealizada;
}

// The reform events and these two describe themselves with accented texts
// that must go out unchanged.
bool MantemAcentos(TFisTipoEvento tipo) {
    return tipo == teAtorInteressadoNFe || tipo == teCancConcFinanceira ||
           (tipo >= tePagIntegLibCredPresAdq && tipo <= teAtualizacaoDataPrevisaoEntrega);
}

QString TextoFuso(int segundos) {
    const int abs = segundos < 0 ? -segundos : segundos;
    return QStringLiteral("%1%2:%3")
        .arg(QChar(segundos < 0 ? u'-' : u'+'))
        .arg(abs / 3600, 2, 10, QChar(u'0'))
        .arg((abs % 3600) / 60, 2, 10, QChar(u'0'));
}

} // namespace

TEventoNFe::TEventoNFe() = default;

TEventoNFe::~TEventoNFe() = default;

std::unique_ptr<TFisXmlWriterOptions> TEventoNFe::CriarOpcoes() {
    return std::make_unique<TFisXmlWriterOptions>();
}

void TEventoNFe::Anexa(TFisXmlNode* pai, std::unique_ptr<TFisXmlNode> filho) {
    if (filho)
        pai->AppendChild(std::move(filho));
}

bool TEventoNFe::GerarXml() {
    ListaDeAlertas().clear();
    Document().Clear();

    auto raiz = CreateWriterElement(QStringLiteral("envEvento"), kNamespaceNFe);
    raiz->SetAttribute(QStringLiteral("versao"), Versao);
    TFisXmlNode* envEvento = Document().SetRoot(std::move(raiz));
    Anexa(envEvento, AppendTypedField(tcInt64, QStringLiteral("#1"), QStringLiteral("idLote"), 1,
                                      15, 1, idLote, QStringLiteral("Numero do Lote")));
    for (int i = 0; i < FEvento.Count(); ++i)
        Anexa(envEvento, GerarEvento(FEvento[i]));
    if (FEvento.Count() > 20)
        AddWriterAlert(QStringLiteral("#1"), QStringLiteral("evento"), {},
                       QStringLiteral("Número de ocorrências maior que o máximo permitido - "
                                      "Máximo 20"));

    QByteArray xml = Document().Xml();
    xml.replace("\r\n", "\n");
    xml.replace('\r', '\n');
    xml.replace("\n", "");
    XmlEnvio = xml;
    return true;
}

std::unique_ptr<TFisXmlNode> TEventoNFe::GerarEvento(TInfEventoCollectionItem& item) {
    TInfEvento& evento = item.InfEvento;
    evento.id = QStringLiteral("ID") + evento.TipoEvento() + SomenteChave(evento.chNFe) +
                QString::number(evento.nSeqEvento).rightJustified(2, u'0');
    if (evento.id.size() < 54)
        AddWriterAlert(QStringLiteral("HP07"), QStringLiteral("ID"), {},
                       QStringLiteral("ID de Evento inválido"));

    auto no = CreateWriterElement(QStringLiteral("evento"), kNamespaceNFe);
    no->SetAttribute(QStringLiteral("versao"), Versao);
    no->AppendChild(GerarInfEvento(evento));
    if (!item.signature.URI().isEmpty())
        no->AppendChild(BuildSignatureNode(*this, item.signature));
    return no;
}

QString TEventoNFe::DataHoraEvento(const TInfEvento& evento) const {
    const QDateTime momento = DiasParaDataHora(evento.dhEvento);
    if (momento.isNull())
        return {};
    const QString texto = momento.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    QString zona;
    switch (TimeZoneConf.ModoDeteccao) {
    case tzPCN: {
        // The national environment's codes 90 and 91 keep Brasília's time.
        const int orgao = evento.cOrgao();
        zona = TimeZoneDaUF(orgao == 90 || orgao == 91 ? QStringLiteral("DF")
                                                       : CodigoUFParaSigla(orgao));
        break;
    }
    case tzManual:
        zona = TimeZoneConf.TimeZoneStr.trimmed();
        break;
    case tzSistema:
        break;
    }
    if (zona.isEmpty())
        return texto + TextoFuso(QDateTime(momento.date(), momento.time()).offsetFromUtc());
    if (zona == u"Z")
        return texto + TextoFuso(0);
    static const QRegularExpression formato(QStringLiteral("^[+-]\\d{2}:\\d{2}$"));
    if (!formato.match(zona).hasMatch())
        throw EFisDFeException(QStringLiteral("Fuso horário inválido: \"%1\"").arg(zona));
    return texto + zona;
}

std::unique_ptr<TFisXmlNode> TEventoNFe::GerarInfEvento(TInfEvento& evento) {
    auto inf = CreateWriterElement(QStringLiteral("infEvento"));
    inf->SetAttribute(QStringLiteral("Id"), evento.id);
    TFisXmlNode* no = inf.get();

    Anexa(no, AppendTypedField(tcInt, QStringLiteral("HP08"), QStringLiteral("cOrgao"), 1, 2, 1,
                               evento.cOrgao()));
    Anexa(no, AppendTypedField(tcStr, QStringLiteral("HP09"), QStringLiteral("tpAmb"), 1, 1, 1,
                               TipoAmbienteParaTexto(evento.tpAmb),
                               QStringLiteral("Identificação do Ambiente")));

    QString documento = LetrasEDigitosMaiusculos(evento.CNPJ);
    if (documento.isEmpty())
        documento = ExtrairCNPJCPFChave(evento.chNFe);
    // An individual issuer (series 910 to 969) is stored with three leading
    // zeros; the recipient's manifestations keep the 14 characters.
    const int serie = ExtrairSerieChave(evento.chNFe);
    if (documento.size() == 14 && serie >= 910 && serie <= 969 && !Manifestacao(evento.tpEvento))
        documento = documento.mid(3);
    if (documento.size() == 14) {
        Anexa(no, AppendTypedField(tcStr, QStringLiteral("HP10"), QStringLiteral("CNPJ"), 14, 14, 1,
                                   documento, QStringLiteral("CNPJ(MF)")));
        if (!ValidarCNPJ(documento))
            AddWriterAlert(QStringLiteral("HP10"), QStringLiteral("CNPJ"),
                           QStringLiteral("CNPJ(MF)"), kInvalido);
    } else {
        Anexa(no, AppendTypedField(tcStr, QStringLiteral("HP11"), QStringLiteral("CPF"), 11, 11, 1,
                                   documento, QStringLiteral("CPF")));
        if (!ValidarCPF(documento))
            AddWriterAlert(QStringLiteral("HP11"), QStringLiteral("CPF"), QStringLiteral("CPF"),
                           kInvalido);
    }

    Anexa(no, AppendTypedField(tcStr, QStringLiteral("HP12"), QStringLiteral("chNFe"), 44, 44, 1,
                               evento.chNFe, QStringLiteral("Chave do DFe")));
    if (!ValidarChaveAcesso(evento.chNFe))
        AddWriterAlert(QStringLiteral("HP12"), QStringLiteral("chNFe"), {},
                       QStringLiteral("Chave de NF-e inválida"));
    Anexa(no, AppendTypedField(tcStr, QStringLiteral("HP13"), QStringLiteral("dhEvento"), 1, 50, 1,
                               DataHoraEvento(evento)));
    Anexa(no, AppendTypedField(tcInt, QStringLiteral("HP14"), QStringLiteral("tpEvento"), 6, 6, 1,
                               evento.TipoEvento()));
    Anexa(no, AppendTypedField(tcInt, QStringLiteral("HP15"), QStringLiteral("nSeqEvento"), 1, 2, 1,
                               evento.nSeqEvento));
    Anexa(no, AppendTypedField(tcStr, QStringLiteral("HP16"), QStringLiteral("verEvento"), 1, 4, 1,
                               Versao));
    // Not restored: later events and documents of this writer keep accents.
    if (MantemAcentos(evento.tpEvento))
        Opcoes().RetirarAcentos = false;
    Anexa(no, GerarDetEvento(evento));
    return inf;
}

std::unique_ptr<TFisXmlNode> TEventoNFe::GerarDetEvento(const TInfEvento& evento) {
    if (evento.tpEvento != teCancelamento)
        return nullptr;
    const TDetEvento& det = evento.detEvento;
    auto no = CreateWriterElement(QStringLiteral("detEvento"));
    no->SetAttribute(QStringLiteral("versao"), Versao);
    Anexa(no.get(), AppendTypedField(tcStr, QStringLiteral("HP19"), QStringLiteral("descEvento"), 4,
                                     60, 1, evento.DescEvento()));
    Anexa(no.get(), AppendTypedField(tcStr, QStringLiteral("HP20"), QStringLiteral("nProt"), 15, 17,
                                     1, det.nProt));
    Anexa(no.get(), AppendTypedField(tcStr, QStringLiteral("HP21"), QStringLiteral("xJust"), 15,
                                     255, 1, det.xJust));
    return no;
}

QString TEventoNFe::ObterNomeArquivo(TFisTipoEvento tpEvento) const {
    const QString lote = QString::number(idLote);
    const auto chave = [this] { return FEvento[0].InfEvento.chNFe; };
    switch (tpEvento) {
    case teCCe:
        return lote + QStringLiteral("-cce.xml");
    case teCancelamento:
    case teCancSubst:
        return lote + QStringLiteral("-can-eve.xml");
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
    case teManifDestOperNaoRealizada:
        return lote + QStringLiteral("-man-des.xml");
    case teEPECNFe:
        return chave() + QStringLiteral("-ped-epec.xml");
    case tePedProrrog1:
    case tePedProrrog2:
        return chave() + QStringLiteral("-ped-prorr.xml");
    case teCanPedProrrog1:
    case teCanPedProrrog2:
        return chave() + QStringLiteral("-can-prorr.xml");
    case teComprEntregaNFe:
        return chave() + QStringLiteral("-comp-entr.xml");
    case teCancComprEntregaNFe:
        return chave() + QStringLiteral("-can-entr.xml");
    case teAtorInteressadoNFe:
        return chave() + QStringLiteral("-ator-inter.xml");
    default:
        throw EventoException(QStringLiteral("Obter nome do arquivo de Evento não Implementado!"));
    }
}

} // namespace velk
