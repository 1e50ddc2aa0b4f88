/*
 * Writes a batch of NF-e events as one envEvento message and names the file for it. GerarXml
 * starts a new document, has GerarEvento build each event and stores the result without line
 * breaks in XmlEnvio. Each event passes through GerarInfEvento for the common fields and
 * GerarDetEvento for the group that depends on the event type, which branches further for EPEC,
 * payments and the tax reform events. Elements are appended in the order of the calls, so moving a
 * call changes the message. Invalid keys, documents and counts add alerts but do not stop the
 * writing, so the alert list has to be read after GerarXml.
 */
#include "UFisEnvEvento.h"

#include "UFisAssinatura.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"

#include <QRegularExpression>

namespace velk {

namespace {

// Given to envEvento and again to every evento element.
const QString kNamespaceNFe = QStringLiteral("http://www.portalfiscal.inf.br/nfe");
const QString kInvalido = QStringLiteral("Conteúdo inválido");

// Drops punctuation but keeps letters, so a CNPJ containing letters survives: "12.abc.345/01de-35"
// becomes "12ABC34501DE35", 14 characters. The test below 128 shuts out accented letters and
// digits of other scripts, which isLetterOrNumber would accept.
QString LetrasEDigitosMaiusculos(const QString& texto) {
    QString r;
    for (const QChar c : texto)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            r += c.toUpper();
    return r;
}

// The four manifestations of the recipient. GerarInfEvento uses this to leave their CNPJ field at
// 14 characters whatever the series of the key.
bool Manifestacao(TFisTipoEvento tipo) {
    return tipo == teManifDestConfirmacao || tipo == teManifDestCiencia ||
           tipo == teManifDestDesconhecimento || tipo == teManifDestOperNaoRealizada;
}

// The reform events and these two describe themselves with accented texts
// that must go out unchanged.
bool MantemAcentos(TFisTipoEvento tipo) {
    // The range repeats the one in Reforma, so both must change together when the first or last
    // reform event changes.
    return tipo == teAtorInteressadoNFe || tipo == teCancConcFinanceira ||
           (tipo >= tePagIntegLibCredPresAdq && tipo <= teAtualizacaoDataPrevisaoEntrega);
}

// Relies on the reform events being declared side by side in the enumeration. A type placed
// between the two limits counts as a reform event at once, and one placed outside them does not.
bool Reforma(TFisTipoEvento tipo) {
    return tipo >= tePagIntegLibCredPresAdq && tipo <= teAtualizacaoDataPrevisaoEntrega;
}

// The types that carry a detEvento group.
bool TemDetalhe(TFisTipoEvento tipo) {
    // A type missing from this list gets no detEvento at all, because GerarDetEvento returns
    // before writing anything. A new event needs an entry here as well as a case in
    // GerarDetOutros.
    switch (tipo) {
    case teCancelamento:
    case teCCe:
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
    case teManifDestOperNaoRealizada:
    case teEPECNFe:
    case tePedProrrog1:
    case tePedProrrog2:
    case teCanPedProrrog1:
    case teCanPedProrrog2:
    case teCancSubst:
    case teComprEntregaNFe:
    case teCancComprEntregaNFe:
    case teAtorInteressadoNFe:
    case teInsucessoEntregaNFe:
    case teCancInsucessoEntregaNFe:
    case teConcFinanceira:
    case teCancConcFinanceira:
    case teCancGenerico:
        return true;
    default:
        return Reforma(tipo);
    }
}

// Turns an offset in seconds into sign, hours and minutes. The sign is taken off first so that
// division and remainder work on a positive number: -12600 gives 12600 / 3600 = 3 and 1800 / 60 =
// 30, hence "-03:30". Zero gives "+00:00".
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

// Takes ownership of the child and ignores a null one, so a builder can return null to mean that
// there is nothing to write, as GerarDetEvento does.
void TEventoNFe::Anexa(TFisXmlNode* pai, std::unique_ptr<TFisXmlNode> filho) {
    if (filho)
        pai->AppendChild(std::move(filho));
}

// Returns true even when alerts were added, so the result says nothing about the validity of the
// content. Alerts and document are emptied first, which lets the same object generate again
// without leftovers from the previous run.
bool TEventoNFe::GerarXml() {
    ListaDeAlertas().clear();
    Document().Clear();

    auto raiz = CreateWriterElement(QStringLiteral("envEvento"), kNamespaceNFe);
    raiz->SetAttribute(QStringLiteral("versao"), Versao);
    // The document now owns the root; the plain pointer is kept because raiz is empty after the
    // move.
    TFisXmlNode* envEvento = Document().SetRoot(std::move(raiz));
    Anexa(envEvento, AppendTypedField(tcInt64, QStringLiteral("#1"), QStringLiteral("idLote"), 1,
                                      15, 1, idLote, QStringLiteral("Numero do Lote")));
    for (int i = 0; i < FEvento.Count(); ++i)
        Anexa(envEvento, GerarEvento(FEvento[i]));
    // The count is checked after the loop, so with 21 events all 21 are in the message and the
    // alert comes on top. Exactly 20 raises none.
    if (FEvento.Count() > 20)
        AddWriterAlert(QStringLiteral("#1"), QStringLiteral("evento"), {},
                       QStringLiteral("Número de ocorrências maior que o máximo permitido - "
                                      "Máximo 20"));

    QByteArray xml = Document().Xml();
    // Pairs and single carriage returns become line feeds first, and then all line feeds are
    // removed, so XmlEnvio is a single line.
    xml.replace("\r\n", "\n");
    xml.replace('\r', '\n');
    xml.replace("\n", "");
    XmlEnvio = xml;
    return true;
}

// Composes the identifier and stores it in the item before calling GerarInfEvento, which writes it
// as the Id attribute. The caller's list is changed by this, so the identifier can be read from it
// afterwards.
std::unique_ptr<TFisXmlNode> TEventoNFe::GerarEvento(TInfEventoCollectionItem& item) {
    TInfEvento& evento = item.InfEvento;
    // Two letters, the six digits of the event type, the 44 characters of the key and the sequence
    // padded to two digits: 2 + 6 + 44 + 2 = 54. Sequence 1 ends the identifier with "01".
    evento.id = QStringLiteral("ID") + evento.TipoEvento() + SomenteChave(evento.chNFe) +
                QString::number(evento.nSeqEvento).rightJustified(2, u'0');
    // A result under 54 characters means that a part came out short, for instance an empty or
    // truncated key.
    if (evento.id.size() < 54)
        AddWriterAlert(QStringLiteral("HP07"), QStringLiteral("ID"), {},
                       QStringLiteral("ID de Evento inválido"));

    auto no = CreateWriterElement(QStringLiteral("evento"), kNamespaceNFe);
    no->SetAttribute(QStringLiteral("versao"), Versao);
    no->AppendChild(GerarInfEvento(evento));
    // The signature goes after infEvento, and only when its URI is filled in; otherwise the event
    // is written unsigned.
    if (!item.signature.URI().isEmpty())
        no->AppendChild(BuildSignatureNode(*this, item.signature));
    return no;
}

QString TEventoNFe::DataHoraEvento(const TInfEvento& evento) const {
    // The national environment's codes 90 and 91 keep Brasília's time.
    const int orgao = evento.cOrgao();
    // The state matters only when the time zone is detected by state; DataHoraLocal ignores it in
    // the manual and system modes.
    return DataHoraLocal(evento.dhEvento, orgao == 90 || orgao == 91 ? QStringLiteral("DF")
                                                                     : CodigoUFParaSigla(orgao));
}

// Formats the moment as 19 characters of date and time followed by a 6 character offset, 25 in
// all, which is the exact length asked of fields such as dhEntrega. The offset is only appended;
// the clock time is not converted. A null moment gives an empty string.
QString TEventoNFe::DataHoraLocal(double dias, const QString& uf) const {
    const QDateTime momento = DiasParaDataHora(dias);
    if (momento.isNull())
        return {};
    const QString texto = momento.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    QString zona;
    switch (TimeZoneConf.ModoDeteccao) {
    case tzPCN:
        zona = TimeZoneDaUF(uf);
        break;
    case tzManual:
        zona = TimeZoneConf.TimeZoneStr.trimmed();
        break;
    // Leaves zona empty on purpose of the mode: the test after the switch then takes the offset
    // from the operating system.
    case tzSistema:
        break;
    }
    // Reached in system mode, and also when the manual text is blank or no zone came back for the
    // state. The offset is asked for the event's own date, so daylight saving time in force on
    // that day is respected.
    if (zona.isEmpty())
        return texto + TextoFuso(QDateTime(momento.date(), momento.time()).offsetFromUtc());
    // "Z" is rewritten as "+00:00", which keeps the offset at six characters.
    if (zona == u"Z")
        return texto + TextoFuso(0);
    // Sign, two digits, colon, two digits: "-03:00" passes, "-3:00" does not. The pattern checks
    // only the shape, not the range of hours and minutes.
    static const QRegularExpression formato(QStringLiteral("^[+-]\\d{2}:\\d{2}$"));
    // When thrown during GerarXml, the exception leaves before XmlEnvio is assigned, so that field
    // still holds its earlier content.
    if (!formato.match(zona).hasMatch())
        throw EFisDFeException(QStringLiteral("Fuso horário inválido: \"%1\"").arg(zona));
    return texto + zona;
}

// Needs evento.id already composed by GerarEvento. It may also switch off the removal of accents
// in the writer's options, and it must do so before the detail group is built, since the texts
// concerned are in that group.
std::unique_ptr<TFisXmlNode> TEventoNFe::GerarInfEvento(TInfEvento& evento) {
    auto inf = CreateWriterElement(QStringLiteral("infEvento"));
    inf->SetAttribute(QStringLiteral("Id"), evento.id);
    TFisXmlNode* no = inf.get();

    Anexa(no, AppendTypedField(tcInt, QStringLiteral("HP08"), QStringLiteral("cOrgao"), 1, 2, 1,
                               evento.cOrgao()));
    Anexa(no, AppendTypedField(tcStr, QStringLiteral("HP09"), QStringLiteral("tpAmb"), 1, 1, 1,
                               TipoAmbienteParaTexto(evento.tpAmb),
                               QStringLiteral("Identificação do Ambiente")));

    // Punctuation is removed before the length is tested, because the length decides between CNPJ
    // and CPF below. Without a document, the issuer's is taken from the access key.
    QString documento = LetrasEDigitosMaiusculos(evento.CNPJ);
    if (documento.isEmpty())
        documento = ExtrairCNPJCPFChave(evento.chNFe);
    // An individual issuer (series 910 to 969) is stored with three leading
    // zeros; the recipient's manifestations keep the 14 characters.
    const int serie = ExtrairSerieChave(evento.chNFe);
    // Dropping three characters from 14 leaves the 11 of a CPF, "00012345678901" becoming
    // "12345678901", so the length test that follows takes the CPF branch. Both limits of the
    // series belong to the range.
    if (documento.size() == 14 && serie >= 910 && serie <= 969 && !Manifestacao(evento.tpEvento))
        documento = documento.mid(3);
    // Everything that is not 14 characters long is written as CPF, even a text of the wrong size;
    // ValidarCPF then decides whether an alert is added.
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
    // The same Versao also fills the versao attribute of envEvento, evento and detEvento, so the
    // four cannot differ.
    Anexa(no, AppendTypedField(tcStr, QStringLiteral("HP16"), QStringLiteral("verEvento"), 1, 4, 1,
                               Versao));
    // Not restored: later events and documents of this writer keep accents.
    if (MantemAcentos(evento.tpEvento))
        Opcoes().RetirarAcentos = false;
    // For a type without detail the builder gives null and infEvento simply ends after verEvento.
    Anexa(no, GerarDetEvento(evento));
    return inf;
}

// Writes the description that every detailed event starts with, then the cancellation fields here
// or those of any other type through GerarDetOutros. Returns null for types that TemDetalhe does
// not accept.
std::unique_ptr<TFisXmlNode> TEventoNFe::GerarDetEvento(const TInfEvento& evento) {
    if (!TemDetalhe(evento.tpEvento))
        return nullptr;
    const TDetEvento& det = evento.detEvento;
    auto no = CreateWriterElement(QStringLiteral("detEvento"));
    no->SetAttribute(QStringLiteral("versao"), Versao);
    // Changes only the identifier given for the description field, "P19" or "HP19"; the tag and
    // the text are the same in both groups.
    const bool grupoP = evento.tpEvento == teConcFinanceira ||
                        evento.tpEvento == teCancConcFinanceira || Reforma(evento.tpEvento);
    Campo(no.get(), tcStr, grupoP ? "P19" : "HP19", "descEvento", 4, 60, 1, evento.DescEvento());
    // Cancellation is complete with these two fields and never reaches GerarDetOutros, which has
    // no case for it.
    if (evento.tpEvento == teCancelamento) {
        Campo(no.get(), tcStr, "HP20", "nProt", 15, 17, 1, det.nProt);
        Campo(no.get(), tcStr, "HP21", "xJust", 15, 255, 1, det.xJust);
    } else {
        GerarDetOutros(no.get(), evento);
    }
    return no;
}

// Shortens the pair of creating a typed field and attaching it. The element lands at the end of
// pai, so the order of calls is the order in the XML.
void TEventoNFe::Campo(TFisXmlNode* pai, TFisTipoCampo tipo, const QString& id, const QString& tag,
                       int16_t min, int16_t max, int16_t ocorrencias, const QVariant& valor,
                       const QString& descricao) {
    Anexa(pai, AppendTypedField(tipo, id, tag, min, max, ocorrencias, valor, descricao));
}

// Only adds an alert and removes nothing. Callers run it after writing their list, so 991 items
// against a limit of 990 are all present; the limit itself is accepted.
void TEventoNFe::VerificaMaximo(int quantidade, int maximo, const QString& tag) {
    if (quantidade > maximo)
        AddWriterAlert(QStringLiteral("#1"), tag, {},
                       QStringLiteral("Número de ocorrências maior que o máximo permitido - "
                                      "Máximo ") +
                           QString::number(maximo));
}

// Adds the fields of each type after descEvento, directly under detEvento. Seen from
// GerarDetEvento, the outer default is reached by reform events alone, because each other type
// that TemDetalhe accepts has its own case.
void TEventoNFe::GerarDetOutros(TFisXmlNode* no, const TInfEvento& evento) {
    const TDetEvento& det = evento.detEvento;
    // State of the authoring body, used to place the dates of the EPEC and proof of delivery
    // events in the right zone.
    const QString ufAutor = CodigoUFParaSigla(det.cOrgaoAutor);
    const QString autor = TipoAutorParaTexto(det.tpAutor);
    // The author blocks differ only in the identifiers of their fields.
    const auto blocoAutor = [&](const char* orgao, const char* tipo, const char* versao) {
        Campo(no, tcInt, orgao, "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor);
        Campo(no, tcStr, tipo, "tpAutor", 1, 1, 1, autor);
        Campo(no, tcStr, versao, "verAplic", 1, 20, 1, det.verAplic);
    };
    // The author type is fixed at "1" here, whatever det.tpAutor holds; blocoAutor is the one that
    // writes the value given by the caller.
    const auto autorEmitente = [&] {
        Campo(no, tcInt, "HP20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor);
        Campo(no, tcStr, "HP21", "tpAutor", 1, 1, 1, QStringLiteral("1"));
        Campo(no, tcStr, "HP22", "verAplic", 1, 20, 1, det.verAplic);
    };

    switch (evento.tpEvento) {
    case teCCe:
        Campo(no, tcStr, "HP20", "xCorrecao", 15, 1000, 1, det.xCorrecao);
        Campo(no, tcStr, "HP20a", "xCondUso", 1, 5000, 1, det.xCondUso());
        break;
    // These two manifestations carry nothing beyond the description. The case must stay, or they
    // would fall into the default and receive an author block.
    case teManifDestConfirmacao:
    case teManifDestCiencia:
        break;
    case teManifDestDesconhecimento:
        // Passed with 0 occurrences, while the operation not carried out, just below, passes 1 for
        // the same tag.
        Campo(no, tcStr, "HP20", "xJust", 15, 255, 0, det.xJust);
        break;
    case teManifDestOperNaoRealizada:
        Campo(no, tcStr, "HP20", "xJust", 15, 255, 1, det.xJust);
        break;
    case teEPECNFe:
        Campo(no, tcInt, "HP20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor);
        Campo(no, tcStr, "HP21", "tpAutor", 1, 1, 1, QStringLiteral("1"));
        Campo(no, tcStr, "HP22", "verAplic", 1, 20, 1, det.verAplic);
        Campo(no, tcStr, "HP23", "dhEmi", 1, 50, 1, DataHoraLocal(det.dhEmi, ufAutor));
        Campo(no, tcStr, "HP24", "tpNF", 1, 1, 1, TipoNFeParaCodigo(det.tpNF));
        Campo(no, tcStr, "HP25", "IE", 2, 14, 1, det.IE);
        GerarDestEPEC(no, evento);
        break;
    case tePedProrrog1:
    case tePedProrrog2:
        Campo(no, tcStr, "HP20", "nProt", 15, 17, 1, det.nProt);
        // Each item is finished before it is moved into the parent; after the move the local
        // pointer is empty.
        for (int i = 0; i < det.itemPedido.Count(); ++i) {
            auto item = CreateWriterElement(QStringLiteral("itemPedido"));
            item->SetAttribute(QStringLiteral("numItem"),
                               QString::number(det.itemPedido[i].numItem));
            Campo(item.get(), tcDe2, "HP22", "qtdeItem", 1, 15, 1,
                  QVariant::fromValue(det.itemPedido[i].qtdeItem));
            no->AppendChild(std::move(item));
        }
        VerificaMaximo(det.itemPedido.Count(), 990, QStringLiteral("itemPedido"));
        break;
    case teCanPedProrrog1:
    case teCanPedProrrog2:
        // 54 is the length of an event identifier as GerarEvento composes it, since the value
        // refers to an earlier request event.
        Campo(no, tcStr, "HP20", "idPedidoCancelado", 54, 54, 1, det.idPedidoCancelado);
        Campo(no, tcStr, "HP21", "nProt", 15, 17, 1, det.nProt);
        break;
    case teCancSubst:
        autorEmitente();
        Campo(no, tcStr, "HP23", "nProt", 15, 17, 1, det.nProt);
        Campo(no, tcStr, "HP24", "xJust", 15, 255, 1, det.xJust);
        Campo(no, tcStr, "HP25", "chNFeRef", 44, 44, 1, det.chNFeRef, "Chave do DFe");
        if (!ValidarChaveAcesso(det.chNFeRef))
            AddWriterAlert(QStringLiteral("HP31"), QStringLiteral("chNFeRef"), {},
                           QStringLiteral("Chave de NF-e Refenciada inválida"));
        break;
    case teComprEntregaNFe:
        autorEmitente();
        // The exact length of 25 fits the output of DataHoraLocal: 19 characters of date and time
        // plus 6 of offset.
        Campo(no, tcStr, "HP23", "dhEntrega", 25, 25, 1, DataHoraLocal(det.dhEntrega, ufAutor),
              "Data de emissão");
        Campo(no, tcStr, "HP24", "nDoc", 2, 20, 1, det.nDoc);
        Campo(no, tcStr, "HP25", "xNome", 2, 60, 1, det.xNome);
        Campo(no, tcDe6, "HP26", "latGPS", 1, 10, 0, det.latGPS);
        Campo(no, tcDe6, "HP27", "longGPS", 1, 11, 0, det.longGPS);
        Campo(no, tcStr, "HP28", "hashComprovante", 28, 28, 1, det.hashComprovante);
        Campo(no, tcStr, "HP29", "dhHashComprovante", 25, 25, 1,
              DataHoraLocal(det.dhHashComprovante, ufAutor), "Data de emissão");
        break;
    case teCancComprEntregaNFe:
        autorEmitente();
        Campo(no, tcStr, "HP23", "nProtEvento", 15, 17, 1, det.nProtEvento);
        break;
    case teAtorInteressadoNFe:
        blocoAutor("HP20", "HP21", "HP22");
        // Every entry is written even though the accepted maximum is one; a second entry only
        // leads to the alert after the loop.
        for (int i = 0; i < det.autXML.Count(); ++i) {
            auto item = CreateWriterElement(QStringLiteral("autXML"));
            Anexa(item.get(), AppendCnpjCpfField(QStringLiteral("HP24"), QStringLiteral("HP25"),
                                                 det.autXML[i].CNPJCPF, 1));
            no->AppendChild(std::move(item));
        }
        VerificaMaximo(det.autXML.Count(), 1, QStringLiteral("autXML"));
        Campo(no, tcStr, "HP27", "tpAutorizacao", 1, 1, 0, AutorizacaoParaTexto(det.tpAutorizacao));
        // The condition of use is a fixed text, sent only when the authorization permits. It needs
        // its accents, which is why MantemAcentos includes this event.
        if (det.tpAutorizacao == taPermite)
            Campo(no, tcStr, "HP28", "xCondUso", 1, 255, 1,
                  QStringLiteral("O emitente ou destinatário da NF-e, declara que permite o "
                                 "transportador declarado no campo CNPJ/CPF deste evento a "
                                 "autorizar os transportadores subcontratados ou redespachados a "
                                 "terem acesso ao download da NF-e"));
        break;
    case teInsucessoEntregaNFe:
        Campo(no, tcInt, "P20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor);
        Campo(no, tcStr, "P21", "verAplic", 1, 20, 1, det.verAplic);
        // Dates of this event take their zone from det.UF, not from the state of the authoring
        // body as in the proof of delivery.
        Campo(no, tcStr, "P30", "dhTentativaEntrega", 1, 50, 1,
              DataHoraLocal(det.dhTentativaEntrega, det.UF));
        Campo(no, tcInt, "P31", "nTentativa", 3, 3, 0, det.nTentativa);
        Campo(no, tcStr, "P32", "tpMotivo", 1, 1, 1, TpMotivoParaTexto(det.tpMotivo));
        // The free justification goes out only with the reason tmOutro; for other reasons a filled
        // xJustMotivo is ignored.
        if (det.tpMotivo == tmOutro)
            Campo(no, tcStr, "P33", "xJustMotivo", 25, 250, 0, det.xJustMotivo);
        Campo(no, tcDe6, "P34", "latGPS", 1, 10, 0, det.latGPS);
        Campo(no, tcDe6, "P35", "longGPS", 1, 11, 0, det.longGPS);
        Campo(no, tcStr, "P36", "hashTentativaEntrega", 20, 20, 1, det.hashTentativaEntrega);
        Campo(no, tcStr, "P37", "dhHashTentativaEntrega", 25, 25, 0,
              DataHoraLocal(det.dhHashTentativaEntrega, det.UF));
        break;
    case teCancInsucessoEntregaNFe:
        Campo(no, tcInt, "P20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor);
        Campo(no, tcStr, "P21", "verAplic", 1, 20, 1, det.verAplic);
        Campo(no, tcStr, "HP23", "nProtEvento", 15, 17, 1, det.nProtEvento);
        break;
    case teConcFinanceira:
        // Both financial reconciliation events skip the author fields and start directly with
        // verAplic.
        Campo(no, tcStr, "P20", "verAplic", 1, 20, 1, det.verAplic);
        GerarDetPag(no, det);
        break;
    case teCancConcFinanceira:
        Campo(no, tcStr, "P22", "verAplic", 1, 20, 1, det.verAplic);
        Campo(no, tcStr, "P23", "nProtEvento", 15, 17, 1, det.nProtEvento);
        break;
    case teCancGenerico:
        Campo(no, tcInt, "HP20", "cOrgaoAutor", 1, 2, 1, det.cOrgaoAutor);
        Campo(no, tcStr, "P21", "verAplic", 1, 20, 1, det.verAplic);
        Campo(no, tcStr, "HP22", "tpEventoAut", 6, 6, 1, det.tpEventoAut);
        Campo(no, tcStr, "HP23", "nProtEvento", 15, 17, 1, det.nProtEvento);
        break;
    default:
        // The inner switch selects only field identifiers. The three author fields and the call
        // that follows are the same for all reform events.
        switch (evento.tpEvento) {
        // Author block P.
        case teImporALCZFM:
        case tePerecPerdaRouboFurtoTranspContratFornec:
        case teFornecNaoRealizPagAntec:
        case teManifPedTransfCredIBSSucessao:
        case teManifPedTransfCredCBSSucessao:
        case teAtualizacaoDataPrevisaoEntrega:
            blocoAutor("P20", "P21", "P22");
            break;
        default:
            blocoAutor("HP20", "HP21", "P22");
        }
        GerarGruposReforma(no, evento);
    }
}

// Writes the recipient and the totals in one of two layouts, chosen by the document model. Model
// 55 has everything inside dest, including vST; other models have an optional dest and the totals
// after it, directly under detEvento.
void TEventoNFe::GerarDestEPEC(TFisXmlNode* no, const TInfEvento& evento) {
    const TDetEvento& det = evento.detEvento;
    const TDestinatario& d = det.dest;
    // The model follows the state (2), year and month (4) and CNPJ (14) in the key: 2 + 4 + 14 =
    // 20, so it starts at index 20 and takes two characters.
    const QString modelo = SomenteChave(evento.chNFe).mid(20, 2);
    const auto identificacao = [&](TFisXmlNode* dest) {
        // A foreign identifier or the state "EX" settles the matter: idEstrangeiro is passed on
        // even if empty, and CNPJCPF is not looked at.
        if (!d.idEstrangeiro.isEmpty() || d.UF == u"EX") {
            Campo(dest, tcStr, "HP30", "idEstrangeiro", 5, 20, 1, d.idEstrangeiro);
            return;
        }
        const QString doc = LetrasEDigitosMaiusculos(d.CNPJCPF);
        if (doc.size() == 14) {
            Campo(dest, tcStr, "HP28", "CNPJ", 14, 14, 1, doc, "CNPJ(MF)");
            if (!ValidarCNPJ(doc))
                AddWriterAlert(QStringLiteral("HP28"), QStringLiteral("CNPJ"),
                               QStringLiteral("CNPJ(MF)"), kInvalido);
        } else {
            // As in GerarInfEvento, any length other than 14 is treated as CPF, an empty text
            // included.
            Campo(dest, tcStr, "HP29", "CPF", 11, 11, 1, doc, "CPF");
            if (!ValidarCPF(doc))
                AddWriterAlert(QStringLiteral("HP29"), QStringLiteral("CPF"), QStringLiteral("CPF"),
                               kInvalido);
        }
    };
    const auto valores = [&](TFisXmlNode* pai, bool comST) {
        Campo(pai, tcDe2, "HP32", "vNF", 1, 15, 1, QVariant::fromValue(det.vNF),
              "Valor Total do DF-e");
        Campo(pai, tcDe2, "HP33", "vICMS", 1, 15, 1, QVariant::fromValue(det.vICMS),
              "Valor do ICMS");
        // vST is asked for only by the model 55 layout.
        if (comST)
            Campo(pai, tcDe2, "HP34", "vST", 1, 15, 1, QVariant::fromValue(det.vST),
                  "Valor TOTAL Icms substituição Tributária");
    };
    // For this model dest is always created, even when the recipient's data is incomplete.
    if (modelo == u"55") {
        auto dest = CreateWriterElement(QStringLiteral("dest"));
        Campo(dest.get(), tcStr, "HP27", "UF", 2, 2, 1, d.UF);
        identificacao(dest.get());
        Campo(dest.get(), tcStr, "HP31", "IE", 2, 14, 0, d.IE);
        valores(dest.get(), true);
        no->AppendChild(std::move(dest));
        return;
    }
    // Here the recipient is optional, but dest appears only with both a state and some
    // identification; a state alone is not enough.
    if (!d.UF.isEmpty() && (!d.CNPJCPF.isEmpty() || !d.idEstrangeiro.isEmpty())) {
        auto dest = CreateWriterElement(QStringLiteral("dest"));
        Campo(dest.get(), tcStr, "HP27", "UF", 2, 2, 1, d.UF);
        identificacao(dest.get());
        no->AppendChild(std::move(dest));
    }
    valores(no, false);
}

// One detPag per payment, with up to two optional blocks, one for where the payment was processed
// and one for the beneficiary. An empty list writes nothing.
void TEventoNFe::GerarDetPag(TFisXmlNode* no, const TDetEvento& det) {
    for (int i = 0; i < det.detPag.Count(); ++i) {
        const TdetPagCollectionItem& p = det.detPag[i];
        auto pag = CreateWriterElement(QStringLiteral("detPag"));
        TFisXmlNode* g = pag.get();
        Campo(g, tcStr, "P22", "indPag", 1, 1, 0, IndicadorPagamentoParaTexto(p.indPag),
              "Indicador da forma de pagamento");
        Campo(g, tcStr, "P23", "tPag", 2, 2, 1, FormaPagamentoParaTexto(p.tPag),
              "Forma de Pagamento");
        Campo(g, tcStr, "P24", "xPag", 2, 60, 0, p.xPag, "Descrição da forma de Pagamento");
        Campo(g, tcDe2, "P25", "vPag", 1, 15, 1, QVariant::fromValue(p.vPag), "Valor do Pagamento");
        Campo(g, tcDat, "P26", "dPag", 10, 10, 1, p.dPag,
              "Data de pagamento do Documento de Arrecadação");
        // Either value opens the block, and then both are passed as fields with one occurrence, so
        // they are expected together. The institution, card brand and authorization number are
        // written only within this block.
        if (!p.CNPJPag.isEmpty() || !p.UFPag.isEmpty()) {
            Campo(g, tcStr, "P28", "CNPJPag", 14, 14, 1, p.CNPJPag,
                  "CNPJ Transacional do Pagamento");
            Campo(g, tcStr, "P29", "UFPag", 2, 2, 1, p.UFPag,
                  "UF do CNPJ do estabelecimento onde o pagamento foi "
                  "processado/transacionado/recebido");
            Campo(g, tcStr, "P30", "CNPJIF", 14, 14, 0, p.CNPJIF,
                  "CNPJ da instituição financeira, de pagamento, adquirente ou "
                  "subadquirente.");
            Campo(g, tcStr, "P31", "tBand", 2, 2, 0, BandeiraCartaoParaTexto(p.tBand),
                  "Bandeira da Operadora de Cartão");
            Campo(g, tcStr, "P32", "cAut", 1, 128, 0, p.cAut, "Número da Autorização");
        }
        // Independent of the previous block: a payment can have either one, both or neither. Again
        // one of the two values is enough to bring out both fields.
        if (!p.CNPJReceb.isEmpty() || !p.UFReceb.isEmpty()) {
            Campo(g, tcStr, "P28", "CNPJReceb", 14, 14, 1, p.CNPJReceb,
                  "CNPJ do beneficiário do pagamento");
            Campo(g, tcStr, "P29", "UFReceb", 2, 2, 1, p.UFReceb,
                  "UF do CNPJ do estabelecimento beneficiário do pagamento.");
        }
        no->AppendChild(std::move(pag));
    }
    VerificaMaximo(det.detPag.Count(), 100, QStringLiteral("detPag"));
}

// Writes what follows the author block in each reform event. The lambdas hold the shared shapes, a
// numbered list, a pair of tax amounts and a stock control group, and the cases supply the tags,
// identifiers and values that differ.
void TEventoNFe::GerarGruposReforma(TFisXmlNode* no, const TInfEvento& evento) {
    const TDetEvento& det = evento.detEvento;
    // One element per list item with its nItem attribute; the children come
    // from `filhos`.
    const auto grupos = [&](const auto& lista, const QString& tag, auto filhos) {
        // The children are filled in through a plain pointer while g still owns the element; only
        // then does it move into the parent. nItem comes from the data, not from the loop index.
        for (int i = 0; i < lista.Count(); ++i) {
            auto g = CreateWriterElement(tag);
            g->SetAttribute(QStringLiteral("nItem"), QString::number(lista[i].nItem));
            filhos(g.get(), lista[i]);
            no->AppendChild(std::move(g));
        }
        VerificaMaximo(lista.Count(), 990, tag);
    };
    const auto valores = [&](TFisXmlNode* g, const char* idIBS, const char* idCBS, double vIBS,
                             double vCBS) {
        // IBS goes before CBS for every event, and zero amounts are passed on like any others.
        Campo(g, tcDe2, idIBS, "vIBS", 1, 15, 1, vIBS);
        Campo(g, tcDe2, idCBS, "vCBS", 1, 15, 1, vCBS);
    };
    // gControleEstoque with a quantity and its unit, in the identifiers given.
    const auto estoque = [&](TFisXmlNode* g, const char* idQ, const char* tagQ, int16_t maxQ,
                             double q, const char* idU, const char* tagU, const QString& u) {
        auto e = CreateWriterElement(QStringLiteral("gControleEstoque"));
        Campo(e.get(), tcDe4, idQ, tagQ, 1, maxQ, 1, q);
        Campo(e.get(), tcStr, idU, tagU, 1, 6, 1, u);
        // The pointer is taken before the move, as e is empty afterwards. The parent owns the
        // group, and the caller may use the returned pointer to add more fields to it.
        TFisXmlNode* r = e.get();
        g->AppendChild(std::move(e));
        return r;
    };

    switch (evento.tpEvento) {
    case tePagIntegLibCredPresAdq:
        // The indicator is constant; this event takes no value from the event data besides the
        // author block.
        Campo(no, tcStr, "P23", "indQuitacao", 1, 1, 1, QStringLiteral("1"));
        break;
    case teImporALCZFM:
        // Uses the list gConsumoZFM, yet the tag is gConsumo, the same one the personal
        // consumption event writes from its own list.
        grupos(det.gConsumoZFM, QStringLiteral("gConsumo"),
               [&](TFisXmlNode* g, const TgConsumoZFMCollectionItem& i) {
                   valores(g, "P25", "P26", i.vIBS, i.vCBS);
                   estoque(g, "P28", "qtde", 15, i.gControleEstoque.qtde, "P29", "unidade",
                           i.gControleEstoque.unidade);
               });
        break;
    case tePerecPerdaRouboFurtoTranspContratFornec:
        grupos(det.gPerecimentoForn, QStringLiteral("gPerecimento"),
               [&](TFisXmlNode* g, const TgPerecimentoFornCollectionItem& i) {
                   valores(g, "P25", "P26", i.vIBS, i.vCBS);
                   TFisXmlNode* e =
                       estoque(g, "P28", "qPerecimento", 15, i.gControleEstoque.qPerecimento, "P29",
                               "uPerecimento", i.gControleEstoque.uPerecimento);
                   // The amounts appear twice in this event: once for the item and once more
                   // inside gControleEstoque, taken from separate fields.
                   valores(e, "P31", "P32", i.gControleEstoque.vIBS, i.gControleEstoque.vCBS);
               });
        break;
    case teFornecNaoRealizPagAntec:
        grupos(det.gItemNaoFornecido, QStringLiteral("gItemNaoFornecido"),
               [&](TFisXmlNode* g, const TgItemNaoFornecidoCollectionItem& i) {
                   valores(g, "P24", "P25", i.vIBS, i.vCBS);
                   // The quantity is limited to 14 here, against 15 in the other stock groups.
                   estoque(g, "P28", "qNaoFornecida", 14, i.gControleEstoque.qNaoFornecida, "P29",
                           "uNaoFornecida", i.gControleEstoque.uNaoFornecida);
               });
        break;
    case teSolicApropCredPres:
        grupos(det.gCredPres, QStringLiteral("gCredPres"),
               [&](TFisXmlNode* g, const TgCredPresCollectionItem& i) {
                   Campo(g, tcDe2, "HP22", "vBC", 1, 15, 1, i.vBC);
                   const auto credito = [&](const TgIBSgCBS& c, const QString& tag) {
                       // Without a credit code the whole group is left out. gIBS and gCBS are
                       // decided separately, so an item may have either, both, or only vBC.
                       if (c.cCredPres == cpNenhum)
                           return;
                       auto e = CreateWriterElement(tag);
                       Campo(e.get(), tcStr, "HP27", "cCredPres", 2, 2, 1,
                             CCredPresParaCodigo(c.cCredPres),
                             "Código de Classificação do Crédito Presumido");
                       Campo(e.get(), tcDe2, "HP28", "pCredPres", 1, 7, 1, c.pCredPres);
                       Campo(e.get(), tcDe2, "HP29", "vCredPres", 1, 15, 1, c.vCredPres);
                       g->AppendChild(std::move(e));
                   };
                   credito(i.gIBS, QStringLiteral("gIBS"));
                   credito(i.gCBS, QStringLiteral("gCBS"));
               });
        break;
    case teDestItemConsPessoal:
        grupos(det.gConsumo, QStringLiteral("gConsumo"),
               [&](TFisXmlNode* g, const TgConsumoCollectionItem& i) {
                   valores(g, "HP25", "HP26", i.vIBS, i.vCBS);
                   estoque(g, "HP28", "qConsumo", 15, i.gControleEstoque.qConsumo, "HP29",
                           "uConsumo", i.gControleEstoque.uConsumo);
                   // The referenced document closes the item, after gControleEstoque, and is
                   // created for every item regardless of whether its key is filled.
                   auto r = CreateWriterElement(QStringLiteral("DFeReferenciado"));
                   Campo(r.get(), tcStr, "HP31", "chaveAcesso", 1, 44, 1,
                         i.DFeReferenciado.chaveAcesso);
                   Campo(r.get(), tcInt, "HP32", "nItem", 1, 3, 1, i.DFeReferenciado.nItem);
                   g->AppendChild(std::move(r));
               });
        break;
    case tePerecPerdaRouboFurtoTranspContratAqu:
        grupos(det.gPerecimento, QStringLiteral("gPerecimento"),
               [&](TFisXmlNode* g, const TgPerecimentoCollectionItem& i) {
                   valores(g, "HP25", "HP26", i.vIBS, i.vCBS);
                   estoque(g, "HP28", "qPerecimento", 15, i.gControleEstoque.qPerecimento, "HP29",
                           "uPerecimento", i.gControleEstoque.uPerecimento);
               });
        break;
    case teAceiteDebitoApuracaoNotaCredito:
        // Sends the numeric value of the enumerator, so reordering that enumeration would change
        // the message. The succession events below convert the same field through
        // IndAceitacaoParaCodigo instead.
        Campo(no, tcInt, "P23", "indAceitacao", 1, 2, 1, static_cast<int>(det.indAceitacao));
        break;
    case teImobilizacaoItem:
        grupos(det.gImobilizacao, QStringLiteral("gImobilizacao"),
               [&](TFisXmlNode* g, const TgImobilizacaoCollectionItem& i) {
                   valores(g, "HP25", "HP26", i.vIBS, i.vCBS);
                   estoque(g, "HP28", "qImobilizado", 15, i.gControleEstoque.qImobilizado, "HP29",
                           "uImobilizado", i.gControleEstoque.uImobilizado);
               });
        break;
    case teSolicApropCredCombustivel:
        grupos(det.gConsumoComb, QStringLiteral("gConsumoComb"),
               [&](TFisXmlNode* g, const TgConsumoCombCollectionItem& i) {
                   valores(g, "HP25", "HP26", i.vIBS, i.vCBS);
                   estoque(g, "HP28", "qComb", 15, i.gControleEstoque.qComb, "HP29", "uComb",
                           i.gControleEstoque.uComb);
               });
        break;
    case teSolicApropCredBensServicos:
        grupos(det.gCredito, QStringLiteral("gCredito"),
               [&](TFisXmlNode* g, const TgCreditoCollectionItem& i) {
                   // This group has only the two credit amounts, under their own tags, and no
                   // stock control.
                   Campo(g, tcDe2, "HP25", "vCredIBS", 1, 15, 1, i.vCredIBS);
                   Campo(g, tcDe2, "HP26", "vCredCBS", 1, 15, 1, i.vCredCBS);
               });
        break;
    case teManifPedTransfCredIBSSucessao:
    case teManifPedTransfCredCBSSucessao:
        Campo(no, tcStr, "P23", "indAceitacao", 1, 1, 1, IndAceitacaoParaCodigo(det.indAceitacao));
        break;
    case teAtualizacaoDataPrevisaoEntrega:
        // The date is written with ten characters.
        Campo(no, tcDat, "P23", "dPrevEntrega", 10, 10, 1, det.dPrevEntrega);
        break;
    // A reform event without a case here consists of the description and the author block.
    default:
        break;
    }
}

// Names the file by the type passed in, without comparing it with the events in the list. Some
// types use the batch number, so batch 7 of correction letters gives "7-cce.xml"; others use the
// key of the first event.
QString TEventoNFe::ObterNomeArquivo(TFisTipoEvento tpEvento) const {
    const QString lote = QString::number(idLote);
    // A lambda, so that the first event is read only by the names that need it. Those types
    // require at least one event in the list, while the names by batch number work with an empty
    // one.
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
        // Types without a name of their own end here, among them the reform events, the financial
        // reconciliation and the generic cancellation, although GerarXml can write them.
        throw EventoException(QStringLiteral("Obter nome do arquivo de Evento não Implementado!"));
    }
}

} // namespace velk
