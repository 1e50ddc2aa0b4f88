/*
 * Sends a batch of events and brings the outcome back into the caller's TEventoNFe. DefinirURL
 * routes the whole batch by its first event and fixes layout, version and environment, so it must
 * run before DefinirDadosMsg, which builds a working copy, signs each event and has ValidarLote
 * check the result. TratarResposta then pairs the answers with the caller's events and joins each
 * accepted one with its signed request into a procEventoNFe document. FEvento is shared with the
 * caller throughout; the signed FPDadosMsg must survive until the answer is handled.
 */
#include "UFisNFeWSEvento.h"

#include "UFisCampo.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "UFisEnvEvento.h"
#include "UFisNFeComponente.h"
#include "UFisNFeServicos.h"
#include "UFisTextoXml.h"

namespace velk {

namespace {

const QByteArray kDeclaracaoUtf8 = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
const QByteArray kNamespaceDSig = QByteArrayLiteral("http://www.w3.org/2000/09/xmldsig#");

QString DataHoraLog(double dias) {
    const QDateTime momento = DiasParaDataHora(dias);
    return momento.isNull() ? QString() : momento.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// Keeps only ASCII 0 to 9; QChar's own digit test would also let digits of other scripts into a
// file name.
QString SoDigitos(const QString& texto) {
    QString r;
    for (const QChar c : texto)
        if (c >= u'0' && c <= u'9')
            r += c;
    return r;
}

} // namespace

// Maps an event type to the schema of its detail. For a type not listed it returns false and
// leaves `esquema` untouched, and DefinirDadosMsg then has the batch refused. A new event type
// therefore needs its case here before it can be sent.
bool SchemaDoEvento(TFisTipoEvento tipo, TSchemaNFe& esquema) {
    switch (tipo) {
    case teCCe:
        esquema = schEnvCCe;
        break;
    case teCancelamento:
        // The schema whose event file is "e110111": the batch schema's own
        // name (schEnvEventoCancNFe) names no detail file.
        esquema = schcancNFe;
        break;
    case teManifDestConfirmacao:
        esquema = schManifDestConfirmacao;
        break;
    case teManifDestCiencia:
        esquema = schManifDestCiencia;
        break;
    case teManifDestDesconhecimento:
        esquema = schManifDestDesconhecimento;
        break;
    case teManifDestOperNaoRealizada:
        esquema = schManifDestOperNaoRealizada;
        break;
    case teEPECNFe:
        esquema = schEnvEPEC;
        break;
    case tePedProrrog1:
        esquema = schPedProrrog1;
        break;
    case tePedProrrog2:
        esquema = schPedProrrog2;
        break;
    case teCanPedProrrog1:
        esquema = schCanPedProrrog1;
        break;
    case teCanPedProrrog2:
        esquema = schCanPedProrrog2;
        break;
    case teCancSubst:
        esquema = schCancSubst;
        break;
    case teComprEntregaNFe:
        esquema = schCompEntrega;
        break;
    case teCancComprEntregaNFe:
        esquema = schCancCompEntrega;
        break;
    case teAtorInteressadoNFe:
        esquema = schAtorInteressadoNFe;
        break;
    case teInsucessoEntregaNFe:
        esquema = schInsucessoEntregaNFe;
        break;
    case teCancInsucessoEntregaNFe:
        esquema = schCancInsucessoEntregaNFe;
        break;
    case teConcFinanceira:
        esquema = schConcFinanceira;
        break;
    case teCancConcFinanceira:
        esquema = schCancConcFinanceira;
        break;
    case teCancGenerico:
        esquema = schCancGenerico;
        break;
    case tePagIntegLibCredPresAdq:
        esquema = schPagIntegLibCredPresAdq;
        break;
    case teImporALCZFM:
        esquema = schImporALCZFM;
        break;
    case tePerecPerdaRouboFurtoTranspContratFornec:
        esquema = schPerecPerdaRouboFurtoTranspContratFornec;
        break;
    case teFornecNaoRealizPagAntec:
        esquema = schFornecNaoRealizPagAntec;
        break;
    case teSolicApropCredPres:
        esquema = schSolicApropCredPres;
        break;
    case teDestItemConsPessoal:
        esquema = schDestItemConsPessoal;
        break;
    case tePerecPerdaRouboFurtoTranspContratAqu:
        esquema = schPerecPerdaRouboFurtoTranspContratAqu;
        break;
    case teAceiteDebitoApuracaoNotaCredito:
        esquema = schAceiteDebitoApuracaoNotaCredito;
        break;
    case teImobilizacaoItem:
        esquema = schImobilizacaoItem;
        break;
    case teSolicApropCredCombustivel:
        esquema = schSolicApropCredCombustivel;
        break;
    case teSolicApropCredBensServicos:
        esquema = schSolicApropCredBensServicos;
        break;
    case teManifPedTransfCredIBSSucessao:
        esquema = schManifPedTransfCredIBSSucessao;
        break;
    case teManifPedTransfCredCBSSucessao:
        esquema = schManifPedTransfCredCBSSucessao;
        break;
    case teAtualizacaoDataPrevisaoEntrega:
        esquema = schAtualizacaoDataPrevisaoEntrega;
        break;
    default:
        return false;
    }
    return true;
}

// Only a reference to the events is kept: AEvento must outlive this object, and changes made to it
// before the call are seen.
TNFeEnvEvento::TNFeEnvEvento(TFisNFe* AOwner, TEventoNFe& AEvento)
    : TNFeWebService(AOwner), FEvento(AEvento) {
    TNFeEnvEvento::Clear();
}

TNFeEnvEvento::~TNFeEnvEvento() = default;

void TNFeEnvEvento::Clear() {
    TNFeWebService::Clear();
    FPStatus = stNFeEvento;
    FPLayout = LayNFeEvento;
    FPArqEnv = QStringLiteral("ped-eve");
    FPArqResp = QStringLiteral("eve");
    FcStat = 0;
    FxMotivo.clear();
    FCNPJ.clear();
    // Without settings the environment keeps its former value. The batch number and the events are
    // not touched by Clear.
    if (FPConfiguracoes)
        FTpAmb = FPConfiguracoes->WebServices().Ambiente();
    FEventoRetorno = std::make_unique<TRetEventoNFe>();
}

QString TNFeEnvEvento::ObterPrefixoArquivo() {
    return QString::number(FidLote);
}

void TNFeEnvEvento::DefinirURL() {
    // An empty batch is reported before the first event is read below.
    if (FEvento.Evento().Count() == 0)
        GerarExcecaoServico(QStringLiteral("ERRO: Nenhum Evento adicionado ao Lote"));
    const TInfEvento& primeiro = FEvento.Evento()[0].InfEvento;
    const TConfiguracoesNFe& c = ConfiguracoesNFe();

    FPLayout = LayNFeEvento;
    double versao = VersaoDFParaNumero(c.Geral().VersaoDF());
    FCNPJ = primeiro.CNPJ;
    FIE = primeiro.detEvento.IE;
    FTpAmb = primeiro.tpAmb;
    const TpcnModeloDF modelo = ModeloDaChave(SomenteChave(primeiro.chNFe));

    // The state coded in the access key is the starting point, not the state of the settings; the
    // two contingency forms replace it. The choices by event type further down can replace either.
    QString autorizador = CodigoUFParaSigla(ExtrairUFChave(primeiro.chNFe));
    if (c.Geral().FormaEmissao() == teSVCAN)
        autorizador = QStringLiteral("SVC-AN");
    else if (c.Geral().FormaEmissao() == teSVCRS)
        autorizador = QStringLiteral("SVC-RS");

    const TFisTipoEvento tipo = primeiro.tpEvento;
    if (tipo == teEPECNFe && c.WebServices().UFCodigo() == 35 && modelo == moNFCe) {
        FPLayout = LayNFCeEPEC;
    } else {
        // The types listed stay with the authoriser found above. The rest go to the national one
        // first, and the tests after the switch take some of them away again, so those tests must
        // come after it.
        switch (tipo) {
        case teCCe:
        case teCancelamento:
        case tePedProrrog1:
        case tePedProrrog2:
        case teCanPedProrrog1:
        case teCanPedProrrog2:
        case teCancSubst:
            break;
        default:
            FPLayout = LayNFeEventoAN;
            autorizador = QStringLiteral("AN");
        }
        if (tipo == teInsucessoEntregaNFe || tipo == teCancInsucessoEntregaNFe) {
            FPLayout = LayNFeEvento;
            autorizador = QStringLiteral("SVRS");
        } else if (tipo == teConcFinanceira || tipo == teCancConcFinanceira) {
            FPLayout = LayNFeEvento;
            // Model moNFe goes to SVRS; another model returns to the state of its key, passing
            // over a contingency authoriser chosen earlier.
            autorizador = modelo == moNFe ? QStringLiteral("SVRS")
                                          : CodigoUFParaSigla(ExtrairUFChave(primeiro.chNFe));
        } else if (tipo >= teCancGenerico && tipo <= teAtualizacaoDataPrevisaoEntrega) {
            // The range test depends on the order of the enumeration: a type declared between
            // these two ends is routed here too, so a new constant must be placed with care.
            FPLayout = LayNFeEvento;
            autorizador = QStringLiteral("SVRS");
        }
    }

    // Emptied so that nothing from an earlier call remains if the lookup leaves a value unset.
    FPURL.clear();
    FPServico.clear();
    FPSoapAction.clear();
    FisNFe().LerServicoDeParams(ModeloDFParaPrefixo(modelo), autorizador, FTpAmb,
                                LayOutParaServico(FPLayout), versao, FPURL, FPServico,
                                FPSoapAction);
    // The number is read after the lookup, which may change it, and is kept as text with two
    // decimals, 4 becoming "4.00". This text later goes into the batch, the detail elements and
    // the choice of schemas.
    FPVersaoServico = VersaoComDuasCasas(versao);
}

// Below 4.00 the action is the service name itself; later layouts follow the base.
void TNFeEnvEvento::DefinirServicoEAction() {
    if (ConfiguracoesNFe().Geral().VersaoDF() >= ve400) {
        TNFeWebService::DefinirServicoEAction();
        return;
    }
    FPServico = ObterNameSpaceWsdl() + QStringLiteral("RecepcaoEvento");
    FPSoapAction = FPServico;
}

// Builds the request in stages: copy the events into a local batch, generate its XML, cut out and
// sign the events one by one, put the batch together again and validate it. The caller's events
// receive only their identifiers, at the very end.
void TNFeEnvEvento::DefinirDadosMsg() {
    TEventoNFe lote;
    lote.idLote = FidLote;
    // Each event keeps its own detail schema: a batch mixing types validates
    // every event against the schema of its type.
    std::vector<TSchemaNFe> esquemas;
    bool todosComEsquema = true;
    for (int i = 0; i < FEvento.Evento().Count(); ++i) {
        const TInfEvento& origem = FEvento.Evento()[i].InfEvento;
        TInfEvento& destino = lote.Evento().New().InfEvento;
        // The environment of the first event is imposed on all, since one address serves the whole
        // batch.
        destino.tpAmb = FTpAmb;
        destino.CNPJ = origem.CNPJ;
        destino.SetcOrgao(origem.cOrgao());
        destino.chNFe = origem.chNFe;
        destino.dhEvento = origem.dhEvento;
        destino.tpEvento = origem.tpEvento;
        destino.nSeqEvento = origem.nSeqEvento;
        destino.versaoEvento = origem.versaoEvento;
        TSchemaNFe esquema = schErro;
        if (SchemaDoEvento(origem.tpEvento, esquema)) {
            // The detail writer of each type writes only its own fields.
            destino.detEvento = origem.detEvento;
        } else {
            // With no schema known, only the author fields are copied and the flag is lowered,
            // which makes ValidarLote throw.
            destino.detEvento.cOrgaoAutor = origem.detEvento.cOrgaoAutor;
            destino.detEvento.tpAutor = origem.detEvento.tpAutor;
            destino.detEvento.verAplic = origem.detEvento.verAplic;
            todosComEsquema = false;
        }
        // An entry is added even for a type without schema, so that position i here remains event
        // i of the batch.
        esquemas.push_back(esquema);
    }
    lote.Versao = FPVersaoServico;
    AjustarOpcoes(lote.Opcoes());
    lote.TimeZoneConf = TimeZoneConf();
    lote.GerarXml();
    const QByteArray& xmlEnvio = lote.XmlEnvio;

    const qsizetype inicio = InicioElemento(xmlEnvio, "evento", 0);
    // Whatever precedes the first event is kept as the head, to be put back before the signed
    // events. Without an event the head is the entire text.
    const QByteArray cabecalho = inicio < 0 ? xmlEnvio : xmlEnvio.left(inicio);
    QByteArray eventos;
    if (inicio >= 0) {
        const qsizetype fim = xmlEnvio.lastIndexOf("</envEvento>");
        eventos = xmlEnvio.mid(inicio, fim < inicio ? -1 : fim - inicio);
    }

    QByteArray assinados;
    const QByteArray fechaEvento = QByteArrayLiteral("</evento>");
    // Each pass cuts one event off the front, so the loop ends when no closing tag is left.
    // AssinarDadosMsg leaves its result in FPDadosMsg, which the next pass overwrites; it must be
    // collected at once.
    while (!eventos.isEmpty() && eventos.contains(fechaEvento)) {
        const qsizetype fim = eventos.indexOf(fechaEvento) + fechaEvento.size();
        const QByteArray evento = eventos.left(fim);
        eventos = eventos.mid(fim);
        AssinarDadosMsg(evento, QStringLiteral("evento"), QStringLiteral("infEvento"),
                        QStringLiteral("Falha ao assinar o Envio de Evento "));
        assinados += FPDadosMsg;
    }

    // A declaration must open the document, so one found in the signed text is moved ahead of the
    // head. If it is <?xml version="1.0" encoding="UTF-8"?>, "?>" is found at 36 and the cut falls
    // at 38, just behind it.
    const qsizetype fimDeclaracao = assinados.indexOf("?>");
    if (fimDeclaracao >= 0)
        FPDadosMsg = assinados.left(fimDeclaracao + 2) + cabecalho +
                     assinados.mid(fimDeclaracao + 2) + "</envEvento>";
    else
        FPDadosMsg = cabecalho + assinados + "</envEvento>";

    ValidarLote(xmlEnvio, esquemas, todosComEsquema);

    // Reached only when validation passed. TratarResposta later names the saved files from these
    // identifiers.
    for (int i = 0; i < FEvento.Evento().Count() && i < lote.Evento().Count(); ++i)
        FEvento.Evento()[i].InfEvento.id = lote.Evento()[i].InfEvento.id;
}

// Checks twice: first the signed batch against the schema of its layout, then the detail of each
// event against the schema of its type. Either failure throws, with the reason left in FPMsg.
void TNFeEnvEvento::ValidarLote(const QByteArray& xmlEnvio, const std::vector<TSchemaNFe>& esquemas,
                                bool todosComEsquema) {
    TFisNFe& nfe = FisNFe();
    const double versao = FPVersaoServico.toDouble();
    FPMsg.clear();
    QString mensagem;
    const bool valido =
        nfe.SSL().Validar(FPDadosMsg, nfe.GerarNomeArqSchema(FPLayout, versao), mensagem);
    FPMsg = mensagem;
    // A type without schema fails the batch even if the batch schema accepted it; the validator's
    // own message takes precedence over the fixed one.
    if (!valido || !todosComEsquema) {
        if (!todosComEsquema && FPMsg.isEmpty())
            FPMsg = QStringLiteral("Schema do Evento não foi definido");
        throw EFisNFeException(QStringLiteral("Falha na validação da Mensagem do Evento: ") +
                               FPMsg);
    }

    const QByteArray ns = nfe.GetNameSpaceURI().toUtf8();
    const QList<QByteArray> eventos = Elementos(xmlEnvio, "evento");
    for (qsizetype i = 0; i < eventos.size() && i < static_cast<qsizetype>(esquemas.size()); ++i) {
        // The detail is checked as a document of its own, so its opening tag is written anew with
        // version and namespace; cut out of the batch, it would lack a namespace declared on an
        // outer element.
        const QByteArray detalhe = "<detEvento versao=\"" + FPVersaoServico.toUtf8() +
                                   "\" xmlns=\"" + ns + "\">" +
                                   Conteudo(eventos.at(i), "detEvento") + "</detEvento>";
        mensagem.clear();
        if (!nfe.SSL().Validar(detalhe, nfe.GerarNomeArqSchemaEvento(esquemas.at(i), versao),
                               mensagem)) {
            FPMsg = mensagem;
            throw EFisNFeException(QStringLiteral("Falha na validação dos dados do Evento: ") +
                                   FPMsg);
        }
    }
}

// Handles the answer on two levels: the status of the batch decides whether the events are looked
// at, then each event receives its own result.
bool TNFeEnvEvento::TratarResposta() {
    FEvento.idLote = FidLote;
    LerRetWS({QStringLiteral("nfeRecepcaoEventoResult"),
              QStringLiteral("nfeRecepcaoEventoNFResult"), QStringLiteral("nfeResultMsg")});
    VerificarRetornoVazio();

    TRetEventoNFe& retorno = *FEventoRetorno;
    retorno.XmlRetorno = FPRetWS;
    retorno.LerXml();
    FcStat = retorno.cStat;
    FxMotivo = retorno.xMotivo;
    FTpAmb = retorno.tpAmb;
    FPMsg = FxMotivo;
    // With any other batch status the results of the caller's events are left as they were.
    if (FcStat != 128)
        return false;

    // Sent events are taken from the signed request and lie in the order of FEvento, hence index
    // i; results are indexed by k, their place in the answer.
    const QList<QByteArray> eventosEnviados = Elementos(FPDadosMsg, "evento");
    const QList<QByteArray> resultados = Elementos(FPRetWS, "retEvento");
    const QString versao = FisNFe().LerVersaoDeParams(LayNFeEvento);
    const QByteArray v = versao.toUtf8();
    const QByteArray ns = FPDFeOwner->GetNameSpaceURI().toUtf8();
    TArquivosConfNFe& arquivos = ConfiguracoesNFe().Arquivos();

    for (int i = 0; i < FEvento.Evento().Count(); ++i) {
        TInfEventoCollectionItem& item = FEvento.Evento()[i];
        // Results are found by access key, not by position. An event whose key is absent from the
        // answer is passed over and keeps its former result.
        int k = 0;
        while (k < retorno.retEvento.Count() &&
               retorno.retEvento[k].RetInfEvento.chNFe != item.InfEvento.chNFe)
            ++k;
        if (k >= retorno.retEvento.Count())
            continue;
        TRetInfEvento& resultado = retorno.retEvento[k].RetInfEvento;
        TRetInfEvento& ret = item.RetInfEvento;
        ret.tpAmb = resultado.tpAmb;
        ret.nProt = resultado.nProt;
        ret.dhRegEvento = resultado.dhRegEvento;
        ret.cStat = resultado.cStat;
        ret.xMotivo = resultado.xMotivo;

        // Only these three statuses yield a document. A refused event still has its status and
        // reason copied above.
        if (resultado.cStat != 135 && resultado.cStat != 136 && resultado.cStat != 155)
            continue;
        const QByteArray enviado =
            i < eventosEnviados.size() ? eventosEnviados.at(i) : QByteArray();
        const QByteArray recebido = k < resultados.size() ? resultados.at(k) : QByteArray();
        // Joins the signed infEvento and signature that were sent with the infEvento received. The
        // enclosing tags are written anew, so the version and both namespaces are stated in the
        // document itself.
        const QByteArray documento =
            "<procEventoNFe versao=\"" + v + "\" xmlns=\"" + ns + "\"><evento versao=\"" + v +
            "\">" + Elemento(enviado, "infEvento") + "<Signature xmlns=\"" + kNamespaceDSig +
            "\">" + Conteudo(enviado, "Signature") + "</Signature></evento><retEvento versao=\"" +
            v + "\">" + Elemento(recebido, "infEvento") + "</retEvento></procEventoNFe>";

        if (arquivos.SalvarEvento()) {
            // The identifier's digits only: the name never carries a path.
            const QString arquivo =
                SoDigitos(SomenteChave(item.InfEvento.id)) + QStringLiteral("-procEventoNFe.xml");
            const QString pasta =
                arquivos.GetPathEvento(FEvento.Evento()[0].InfEvento.tpEvento, item.InfEvento.CNPJ,
                                       item.InfEvento.detEvento.IE);
            FPDFeOwner->Gravar(arquivo, documento, pasta, true);
            // The file name goes into both the parsed answer and the caller's event, so either can
            // be used to find the file.
            resultado.NomeArquivo = pasta + u'/' + arquivo;
            ret.NomeArquivo = resultado.NomeArquivo;
        }
        // The XML is kept in memory whether or not saving is switched on, here with the
        // declaration in front.
        resultado.XML = kDeclaracaoUtf8 + documento;
        ret.XML = resultado.XML;
    }
    // True means that the batch was processed, not that its events were accepted: the caller must
    // look at the cStat of each.
    return true;
}

QString TNFeEnvEvento::MontarMsgLog() {
    const TRetEventoNFe& r = *FEventoRetorno;
    QString texto = QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 "
                                   "\r\nStatus Código: %4 \r\nStatus Descrição: %5 \r\n")
                        .arg(r.versao, TipoAmbienteParaTexto(r.tpAmb), r.verAplic,
                             QString::number(r.cStat), r.xMotivo);
    // Only the first result's registration time is logged, and an answer without results omits the
    // line.
    if (r.retEvento.Count() > 0)
        texto += QStringLiteral("Recebimento: %1 \r\n")
                     .arg(DataHoraLog(r.retEvento[0].RetInfEvento.dhRegEvento));
    return texto;
}

} // namespace velk
