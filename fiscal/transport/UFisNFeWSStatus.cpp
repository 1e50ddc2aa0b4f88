/*
 * Queries the tax authority for two things: whether its service is up, and the state of one
 * document, found by its access key. For each, Clear sets defaults, the Definir methods fill in
 * address, service name and request body, and TratarResposta parses the reply into the result
 * fields and decides success. In the consultation DefinirURL has to come first, because the state,
 * environment and service version it derives are used by the later steps. A consultation that ends
 * processed or cancelled also updates the loaded note with the same key, and can save the events
 * found in the reply as separate files.
 */
#include "UFisNFeWSStatus.h"

#include "UCaminhos.h"
#include "UFisCampo.h"
#include "UFisChaveAcesso.h"
#include "UFisConsStatServ.h"
#include "UFisConsultas.h"
#include "UFisDFeException.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisProcNFe.h"
#include "UFisTextoXml.h"
#include "URelogio.h"

#include <QFileInfo>

namespace velk {

namespace {

const QString kCRLF = QStringLiteral("\r\n");
// Answers of the shared virtual authority of Rio Grande do Sul may carry a
// clock one hour off outside summer time.
const QString kDominioSVRS = QStringLiteral("svrs.rs.gov.br");

QString DataHoraLog(const QDateTime& momento) {
    return momento.isValid() ? momento.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

// Gauss's Easter formula with the constants 24 and 5, which hold for 1900 to 2099. For 2018: a =
// 4, b = 2, c = 2, d = 100 % 30 = 10, e = 77 % 7 = 0, so d + e = 10 and the result is 1 April.
QDate DomingoDePascoa(int ano) {
    const int a = ano % 19, b = ano % 4, c = ano % 7;
    const int d = (19 * a + 24) % 30;
    const int e = (2 * b + 4 * c + 6 * d + 5) % 7;
    // A sum of 9 is still 31 March; from 10 on the date falls in April.
    if (d + e < 10)
        return QDate(ano, 3, 22 + d + e);
    int dia = d + e - 9;
    // The two exceptions of the formula, each moving the date one week back. 1981 gives d = 29 and
    // e = 6, so 26 becomes 19 April; 1954 gives d = 28, e = 6 and a = 16, so 25 becomes 18 April.
    if (dia == 26)
        dia = 19;
    else if (dia == 25 && d == 28 && e == 6 && a > 10)
        dia = 18;
    return QDate(ano, 4, dia);
}

// The n-th Sunday of a month.
QDate Domingo(int ano, int mes, int n) {
    QDate dia(ano, mes, 1);
    while (dia.dayOfWeek() != Qt::Sunday)
        dia = dia.addDays(1);
    // The first Sunday already counts as n = 1; n = 3 adds 14 days and lands between the 15th and
    // the 21st.
    return dia.addDays(7 * (n - 1));
}

} // namespace

bool HorarioDeVeraoBrasil(const QDateTime& momento, const QString& UF) {
    // The dots around the state code make it match a whole entry of the list, so a lone "S" finds
    // nothing. An invalid time or an unlisted state is outside summer time.
    if (!momento.isValid() || UF.isEmpty() ||
        !QStringLiteral(".MT.MS.GO.MG.ES.RJ.SP.PR.SC.RS.DF.").contains(u'.' + UF + u'.'))
        return false;
    const QDate data = momento.date();
    // October to December counts towards the season ending next February.
    const int anoInicio = data.month() >= 10 ? data.year() : data.year() - 1;
    // Brazil dropped summer time after the 2018 season. January 2019 still has anoInicio 2018 and
    // can count; October 2019 cannot.
    if (anoInicio > 2018)
        return false;
    // The season opens on the third Sunday of October, except in 2018, when it opened on the first
    // Sunday of November.
    const QDate inicio = anoInicio == 2018 ? Domingo(2018, 11, 1) : Domingo(anoInicio, 10, 3);
    QDate fim = Domingo(anoInicio + 1, 2, 3);
    // Carnival Sunday lies 49 days before Easter, and a season due to end on it runs one week
    // longer. In 2015 Easter was 5 April, so Carnival Sunday was 15 February, also the third
    // Sunday, and the end moves to 22 February.
    if (fim == DomingoDePascoa(anoInicio + 1).addDays(-49))
        fim = fim.addDays(7);
    const QDateTime de(inicio, QTime(0, 0));
    const QDateTime ate(fim, QTime(0, 0));
    return momento >= de && momento <= ate;
}

TNFeStatusServico::TNFeStatusServico(TFisNFe* AOwner) : TNFeWebService(AOwner) {
    TNFeStatusServico::Clear();
}

// The base is cleared first, so that the status, layout and file names set here are the ones that
// remain.
void TNFeStatusServico::Clear() {
    TNFeWebService::Clear();
    FPStatus = stNFeStatusServico;
    FPLayout = LayNfeStatusServico;
    FPArqEnv = QStringLiteral("ped-sta");
    FPArqResp = QStringLiteral("sta");
    Fversao.clear();
    FverAplic.clear();
    FxMotivo.clear();
    FxObs.clear();
    FcStat = 0;
    FdhRecbto = {};
    FTMed = 0;
    FdhRetorno = {};
    // Environment and state are only defaults from the settings; TratarResposta replaces them with
    // what the authority answered.
    if (FPConfiguracoes) {
        FtpAmb = FPConfiguracoes->WebServices().Ambiente();
        FcUF = FPConfiguracoes->WebServices().UFCodigo();
    }
}

void TNFeStatusServico::DefinirServicoEAction() {
    const TConfiguracoesNFe& c = ConfiguracoesNFe();
    // From layout 4.00 on the base supplies the names; older layouts build them here from the WSDL
    // namespace.
    if (c.Geral().VersaoDF() >= ve400) {
        TNFeWebService::DefinirServicoEAction();
        return;
    }
    const QString ns = ObterNameSpaceWsdl();
    // All four conditions must hold for the older service name, whose action also differs from the
    // service. State 29 on layout 3.10 but in a contingency mode, for example, gets
    // NfeStatusServico2 like the other states.
    if (c.WebServices().UFCodigo() == 29 && c.Geral().ModeloDF() == moNFe &&
        c.Geral().VersaoDF() == ve310 && c.Geral().FormaEmissao() == teNormal) {
        FPServico = ns + QStringLiteral("NfeStatusServico");
        FPSoapAction = FPServico + QStringLiteral("/NfeStatusServicoNF");
    } else {
        FPServico = ns + QStringLiteral("NfeStatusServico2");
        FPSoapAction = FPServico;
    }
}

void TNFeStatusServico::DefinirDadosMsg() {
    TConsStatServ pedido(FPVersaoServico,
                         QStringLiteral("xmlns=\"") + FPDFeOwner->GetNameSpaceURI() + u'"', {},
                         true);
    // Read from the settings and not from FtpAmb and FcUF, which may still hold the values of an
    // earlier reply.
    pedido.tpAmb = FPConfiguracoes->WebServices().Ambiente();
    pedido.cUF = FPConfiguracoes->WebServices().UFCodigo();
    FPDadosMsg = pedido.GerarXML().toUtf8();
}

bool TNFeStatusServico::TratarResposta() {
    LerRetWS({QStringLiteral("nfeStatusServicoNF2Result"),
              QStringLiteral("NfeStatusServicoNFResult"), QStringLiteral("nfeResultMsg")});
    VerificarRetornoVazio();

    TRetConsStatServ resposta;
    resposta.XmlRetorno = FPRetWS;
    resposta.LerXml();
    Fversao = resposta.versao;
    FtpAmb = resposta.tpAmb;
    FverAplic = resposta.verAplic;
    FcStat = resposta.cStat;
    FxMotivo = resposta.xMotivo;
    FcUF = resposta.cUF;
    FTMed = resposta.tMed;
    FdhRetorno = resposta.dhRetorno;
    FxObs = resposta.xObs;

    FdhRecbto = resposta.dhRecbto;
    // FcUF must already come from the reply, since it selects the state for the summer time test.
    // The 50 minute margin leaves ordinary clock drift alone: a reply of 15:00 received at 14:00
    // is 3600 seconds off, more than 3000, and becomes 14:00.
    if (FdhRecbto.isValid() && FPURL.contains(kDominioSVRS, Qt::CaseInsensitive) &&
        qAbs(FdhRecbto.secsTo(Agora())) > 50 * 60 &&
        !HorarioDeVeraoBrasil(FdhRecbto, CodigoUFParaSigla(FcUF)))
        FdhRecbto = FdhRecbto.addSecs(-3600);

    FPMsg = FxMotivo + kCRLF + FxObs;
    TWebServicesConf& ws = FPConfiguracoes->WebServices();
    // FTMed is turned from seconds into milliseconds, so 2 becomes 2000. Negative values are
    // raised to zero before the cast, which would otherwise wrap them into a huge wait.
    if (ws.AjustaAguardaConsultaRet())
        ws.SetAguardarConsultaRet(static_cast<unsigned>(qMax(0, FTMed)) * 1000u);
    // Any status other than 107 is a failure for the caller, though the fields and FPMsg are
    // filled all the same.
    return FcStat == 107;
}

// One arg call replaces all the placeholders in a single pass, so a percent sign followed by
// digits in the authority's text is not taken for another placeholder.
QString TNFeStatusServico::MontarMsgLog() {
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2\r\nVersão Aplicativo: %3 \r\n"
                          "Status Código: %4\r\nStatus Descrição: %5\r\nUF: %6\r\n"
                          "Recebimento: %7\r\nTempo Médio: %8\r\nRetorno: %9\r\n"
                          "Observação: %10\r\n")
        .arg(Fversao, TipoAmbienteParaTexto(FtpAmb), FverAplic, QString::number(FcStat), FxMotivo,
             CodigoUFParaSigla(FcUF), DataHoraLog(FdhRecbto), QString::number(FTMed),
             DataHoraLog(FdhRetorno), FxObs);
}

// The exception's own text is left out; the user gets this fixed message whatever the cause.
QString TNFeStatusServico::MontarMsgErro(const std::exception&) {
    return QStringLiteral(
        "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.");
}

// --- consultation ----------------------------------------------------------------

namespace {

const QByteArray kDeclaracaoUtf8 = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// Only the ASCII digits pass, so the result can hold no dot, slash or other path character. Text
// without digits gives an empty string.
QString SoDigitos(const QString& texto) {
    QString r;
    for (const QChar c : texto)
        if (c >= u'0' && c <= u'9')
            r += c;
    return r;
}

// The text between "<tag>" and "</tag>" (first occurrence); empty when absent.
QString ValorTag(const QByteArray& texto, const QByteArray& tag) {
    // The closing bracket is part of the search, so a longer tag name with the same beginning does
    // not match, nor does an element with attributes. For CPF in "<CPF>123</CPF>", i = 0 and f =
    // 8, which leaves 8 - 0 - 5 = 3 characters.
    const QByteArray abre = '<' + tag + '>';
    const qsizetype i = texto.indexOf(abre);
    if (i < 0)
        return {};
    const qsizetype f = texto.indexOf("</" + tag + '>', i);
    return f < 0 ? QString() : QString::fromUtf8(texto.mid(i + abre.size(), f - i - abre.size()));
}

// Drops the XML declaration so that the text can be placed inside another element, where a
// declaration is not allowed. Text without one comes back unchanged, surrounding blanks included.
QByteArray SemDeclaracao(const QByteArray& texto) {
    const QByteArray t = texto.trimmed();
    if (!t.startsWith("<?xml"))
        return texto;
    return t.mid(t.indexOf("?>") + 2);
}

} // namespace

TNFeConsulta::TNFeConsulta(TFisNFe* AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {
    TNFeConsulta::Clear();
}

TNFeConsulta::~TNFeConsulta() = default;

void TNFeConsulta::SetNFeChave(const QString& valor) {
    // A repeated value is not validated again, which also lets an empty value through while no key
    // is set.
    if (valor == FNFeChave)
        return;
    const QString chave = SomenteChave(valor);
    // The check comes before the assignment, so an invalid key raises and leaves the previous one
    // in place.
    if (!ValidarChaveAcesso(chave))
        throw EFisNFeException(QStringLiteral("Chave \"") + valor + QStringLiteral("\" inválida."));
    FNFeChave = chave;
}

// Clears the results of the last query but leaves FNFeChave alone, so the same document can be
// queried again.
void TNFeConsulta::Clear() {
    TNFeWebService::Clear();
    FPStatus = stNFeConsulta;
    FPLayout = LayNfeConsulta;
    FPArqEnv = QStringLiteral("ped-sit");
    FPArqResp = QStringLiteral("sit");
    FverAplic.clear();
    FXMotivo.clear();
    FProtocolo.clear();
    Fversao.clear();
    FRetNFeDFe.clear();
    FcStat = 0;
    FDhRecbto = {};
    if (FPConfiguracoes) {
        FTpAmb = FPConfiguracoes->WebServices().Ambiente();
        FcUF = FPConfiguracoes->WebServices().UFCodigo();
    }
    // The result objects are replaced, not emptied, so references to the earlier ones must not be
    // kept across a Clear. Creating them here also lets the other methods use them without a null
    // check.
    FprotNFe = std::make_unique<TProcNFe>();
    FretCancNFe = std::make_unique<TRetCancNFe>();
    FprocEventoNFe = std::make_unique<TRetEventoNFeCollection>();
}

QString TNFeConsulta::ObterPrefixoArquivo() {
    return FNFeChave.trimmed();
}

void TNFeConsulta::DefinirURL() {
    FPVersaoServico.clear();
    FPURL.clear();
    FPServico.clear();
    FPSoapAction.clear();
    const TConfiguracoesNFe& c = ConfiguracoesNFe();
    // Model and state come from the key, not from the settings, so a document of another state is
    // asked of its own authority.
    const TpcnModeloDF modelo = ModeloDaChave(FNFeChave);
    FcUF = ExtrairUFChave(FNFeChave);
    // The first loaded note decides the environment for the query; the settings count only when no
    // note is loaded.
    FTpAmb =
        FNotasFiscais.Count() > 0 ? FNotasFiscais[0].NFe().Ide.tpAmb : c.WebServices().Ambiente();
    QString autorizador = CodigoUFParaSigla(FcUF);
    // In these two contingency modes the contingency authority takes the place of the one of the
    // key's state.
    if (c.Geral().FormaEmissao() == teSVCAN)
        autorizador = QStringLiteral("SVC-AN");
    else if (c.Geral().FormaEmissao() == teSVCRS)
        autorizador = QStringLiteral("SVC-RS");
    double versao = VersaoDFParaNumero(c.Geral().VersaoDF());
    FisNFe().LerServicoDeParams(ModeloDFParaPrefixo(modelo), autorizador, FTpAmb,
                                LayOutParaServico(FPLayout), versao, FPURL, FPServico,
                                FPSoapAction);
    FPVersaoServico = VersaoComDuasCasas(versao);
}

void TNFeConsulta::DefinirServicoEAction() {
    const TConfiguracoesNFe& c = ConfiguracoesNFe();
    if (c.Geral().VersaoDF() >= ve400) {
        TNFeWebService::DefinirServicoEAction();
        return;
    }
    const QString ns = ObterNameSpaceWsdl();
    // The same exception as in the status query, but tested on the key's state and model. FcUF is
    // the value DefinirURL has just set.
    if (FcUF == 29 && ModeloDaChave(FNFeChave) == moNFe && c.Geral().VersaoDF() == ve310 &&
        c.Geral().FormaEmissao() == teNormal)
        FPServico = ns + QStringLiteral("NfeConsulta");
    else
        FPServico = ns + QStringLiteral("NfeConsulta2");
    FPSoapAction = FPServico;
}

QString TNFeConsulta::MontarUFSoap() {
    return QStringLiteral("<cUF>") + QString::number(ExtrairUFChave(FNFeChave)) +
           QStringLiteral("</cUF>");
}

void TNFeConsulta::DefinirDadosMsg() {
    TConsSitNFe pedido;
    pedido.tpAmb = FTpAmb;
    pedido.chNFe = FNFeChave;
    pedido.Versao = FPVersaoServico;
    FPDadosMsg = pedido.GerarXML().toUtf8();
}

// Fills the result fields by precedence: a cancellation, from retCancNFe or from an event, wins
// over the authorisation protocol. Only then does it decide whether the status counts as success
// and whether a note is updated.
bool TNFeConsulta::TratarResposta() {
    LerRetWS({QStringLiteral("NfeConsultaNF2Result"), QStringLiteral("NfeConsultaNFResult"),
              QStringLiteral("nfeResultMsg")});
    VerificarRetornoVazio();

    bool ok = false;
    TRetConsSitNFe resposta(NumeroParaVersaoDF(ok, FPVersaoServico.toDouble()));
    resposta.XmlRetorno = FPRetWS;
    resposta.LerXml();
    Fversao = resposta.versao;
    FTpAmb = resposta.tpAmb;
    FverAplic = resposta.verAplic;
    FcStat = resposta.cStat;
    FXMotivo = resposta.xMotivo;
    FcUF = resposta.cUF;
    FPMsg = FXMotivo;
    bool cancelada = false;

    if (resposta.retCancNFe.cStat > 0) {
        *FretCancNFe = resposta.retCancNFe;
        cancelada = true;
        FProtocolo = resposta.retCancNFe.nProt;
        FDhRecbto = DiasParaDataHora(resposta.retCancNFe.dhRecbto);
        FPMsg = resposta.xMotivo;
    }

    // Copied member by member because the reply's protocol and the component's are different
    // types; the version comes from the reply as a whole.
    const TProcDFe& prot = resposta.protNFe;
    TProcNFe& protNFe = *FprotNFe;
    protNFe.PathNFe = prot.PathDFe;
    protNFe.PathRetConsReciNFe = prot.PathRetConsReciDFe;
    protNFe.PathRetConsSitNFe = prot.PathRetConsSitDFe;
    protNFe.tpAmb = prot.tpAmb;
    protNFe.verAplic = prot.verAplic;
    protNFe.chNFe = prot.chDFe;
    protNFe.dhRecbto = prot.dhRecbto;
    protNFe.nProt = prot.nProt;
    protNFe.digVal = prot.digVal;
    protNFe.cStat = prot.cStat;
    protNFe.xMotivo = prot.xMotivo;
    protNFe.cMsg = prot.cMsg;
    protNFe.xMsg = prot.xMsg;
    protNFe.Versao = Fversao;

    if (resposta.procEventoNFe() && resposta.procEventoNFe()->Count() > 0) {
        *FprocEventoNFe = *resposta.procEventoNFe();
        for (int i = 0; i < FprocEventoNFe->Count(); ++i) {
            const TRetInfEventoCollection& resultados = (*FprocEventoNFe)[i].RetEventoNFe.retEvento;
            for (int j = 0; j < resultados.Count(); ++j) {
                const TRetInfEvento& r = resultados[j].RetInfEvento;
                // Other kinds of event stay in FprocEventoNFe without affecting the outcome. The
                // loops do not stop at the first cancellation, so with several the last one
                // supplies protocol, time and message.
                if (r.tpEvento != teCancelamento && r.tpEvento != teCancSubst)
                    continue;
                cancelada = true;
                FProtocolo = r.nProt;
                FDhRecbto = DiasParaDataHora(r.dhRegEvento);
                FPMsg = r.xMotivo;
            }
        }
    }

    // Without the cancelada test the authorisation's number and date would overwrite those of the
    // cancellation.
    if (!cancelada && !protNFe.nProt.isEmpty()) {
        FProtocolo = protNFe.nProt;
        FDhRecbto = DiasParaDataHora(protNFe.dhRecbto);
        FPMsg = protNFe.xMotivo;
    }

    // Updating notes and saving files both need the owner, so without one the work ends with the
    // parsed fields.
    if (!FPDFeOwner)
        return true;
    // For any other status the result fields keep the answer, but no note or file is touched.
    if (!TFisNFe::CstatProcessado(FcStat) && !TFisNFe::CstatCancelada(FcStat))
        return false;

    if (FNotasFiscais.Count() == 0) {
        if (FExtrairEventos && ConfiguracoesNFe().Arquivos().SalvarEvento() &&
            FPRetWS.contains("<procEventoNFe"))
            SalvarEventos();
        return true;
    }
    const QString chave = SomenteChave(FNFeChave);
    // Only the first note with this key is updated. Finding none is no failure, since the query
    // itself succeeded.
    for (int i = 0; i < FNotasFiscais.Count(); ++i)
        if (FNotasFiscais[i].NumID() == chave) {
            AtualizarNota(FNotasFiscais[i], resposta);
            break;
        }
    return true;
}

// Returns the events exactly as received, from the first one up to the end tag of the reply, or to
// the end of the text when that tag is absent.
QByteArray TNFeConsulta::TextoEventos() const {
    const qsizetype inicio = FPRetWS.indexOf("<procEventoNFe");
    if (inicio < 0)
        return {};
    const qsizetype fim = FPRetWS.indexOf("</retConsSitNFe", inicio);
    return FPRetWS.mid(inicio, fim < 0 ? -1 : fim - inicio);
}

void TNFeConsulta::SalvarEventos() {
    QByteArray texto = TextoEventos();
    const QByteArray ns = FPDFeOwner->GetNameSpaceURI().toUtf8();
    QByteArray versao;
    // The first version found in the events is used for all the files written below. The 8 skips
    // the characters of versao=" to reach the value.
    if (const qsizetype v = texto.indexOf("versao=\""); v >= 0) {
        const qsizetype de = v + 8;
        versao = texto.mid(de, texto.indexOf('"', de) - de);
    }
    TArquivosConfNFe& arquivos = ConfiguracoesNFe().Arquivos();
    const QByteArray fecha = QByteArrayLiteral("</procEventoNFe>");
    while (!texto.isEmpty()) {
        const qsizetype inicio = texto.indexOf("<procEventoNFe");
        const qsizetype fim = texto.indexOf(fecha, inicio);
        // An element without its end tag stops the loop, so no partial event is written.
        if (inicio < 0 || fim < 0)
            break;
        const QByteArray elemento = texto.mid(inicio, fim + fecha.size() - inicio);
        // The element is cut off before it is processed, so each round shortens the text and the
        // loop ends.
        texto = texto.mid(fim + fecha.size());

        const QByteArray conteudo = Conteudo(elemento, "procEventoNFe");
        // The wrapper is written anew with its own namespace, so the file stands alone even if the
        // event inherited the namespace from the reply.
        const QByteArray documento = "<procEventoNFe versao=\"" + versao + "\" xmlns=\"" + ns +
                                     "\">" + conteudo + "</procEventoNFe>";
        // The identifier's digits name the file; nothing else of the answer
        // reaches the file system.
        QString nome;
        // The offset 6 skips Id="ID, so the 52 characters taken begin at the first digit.
        if (const qsizetype id = elemento.indexOf("Id="); id >= 0)
            nome = SoDigitos(QString::fromUtf8(elemento.mid(id + 6, 52)));
        if (nome.isEmpty())
            nome = Agora().toString(QStringLiteral("yyyyMMddHHmmss"));
        nome += QStringLiteral("-procEventoNFe.xml");

        bool ok = false;
        const TFisTipoEvento tipo = TextoParaTipoEventoNFe(ok, ValorTag(elemento, "tpEvento"));
        QString documentoAutor = ValorTag(elemento, "CNPJ");
        // The author is identified by CNPJ, or by CPF when there is none.
        if (documentoAutor.isEmpty())
            documentoAutor = ValorTag(elemento, "CPF");
        // Only the date part is used: "2024-05-10T14:30:00-03:00" gives 2024-05-10. An unreadable
        // date is passed on as an invalid time.
        const QDate data = QDate::fromString(ValorTag(elemento, "dhEvento").left(10),
                                             QStringLiteral("yyyy-MM-dd"));
        const QString pasta = arquivos.GetPathEvento(
            tipo, documentoAutor, {}, data.isValid() ? QDateTime(data, QTime(0, 0)) : QDateTime());
        // The setting is tested here as well because AtualizarNota calls this method without
        // looking at it.
        if (arquivos.SalvarEvento())
            FPDFeOwner->Gravar(nome, documento, pasta, true);
    }
}

void TNFeConsulta::AtualizarNota(NotaFiscal& nota, const TRetConsSitNFe& resposta) {
    const TGeralConfNFe& geral = ConfiguracoesNFe().Geral();
    TNFe& nfe = nota.NFe();
    const TProcNFe& prot = *FprotNFe;

    // A reply with a protocol updates the note. A cancelled status with AtualizarXMLCancelado off
    // withdraws that, but a protocol that is itself processed restores it, so a cancelled note can
    // still receive its authorisation.
    bool atualizar = !resposta.XMLprotNFe.isEmpty();
    if (TFisNFe::CstatCancelada(FcStat) && !geral.AtualizarXMLCancelado())
        atualizar = false;
    if (TFisNFe::CstatProcessado(prot.cStat))
        atualizar = true;

    const QString digest = nfe.signature.DigestValue();
    // This comes before the first change, so a mismatch raises with the note intact. The check is
    // skipped when either digest is empty.
    if (geral.ValidarDigest() && !prot.digVal.isEmpty() && !digest.isEmpty() &&
        prot.digVal.toUpper() != digest.toUpper())
        throw EFisNFeException(QStringLiteral("DigestValue do documento ") + nota.NumID() +
                               QStringLiteral(" não confere."));

    // Set even when nothing else is updated, so the note shows the consulted status; the block
    // below replaces it with the protocol's own status.
    nfe.procNFe.cStat = FcStat;

    if (atualizar) {
        TProcNFe& proc = nfe.procNFe;
        proc.tpAmb = prot.tpAmb;
        proc.verAplic = prot.verAplic;
        proc.chNFe = prot.chNFe;
        proc.dhRecbto = prot.dhRecbto;
        proc.nProt = prot.nProt;
        proc.digVal = prot.digVal;
        proc.cStat = prot.cStat;
        proc.xMotivo = prot.xMotivo;
        proc.cMsg = prot.cMsg;
        proc.xMsg = prot.xMsg;
        proc.Versao = Fversao;
        // The note learns it is cancelled, but its document keeps the
        // authorisation: the cancellation's proof is its own event file.
        if (TFisNFe::CstatCancelada(FcStat) && geral.AtualizarXMLCancelado()) {
            proc.cStat = FcStat;
            proc.xMotivo = FXMotivo;
        }

        // The protocol goes in as the authority wrote it (its times keep
        // their offset); an authorisation already in the document is never
        // replaced by a protocol that is not one.
        const bool substitui = TFisNFe::CstatProcessado(prot.cStat) ||
                               Elemento(nota.XMLOriginal(), "protNFe").isEmpty();
        TProcNFe composicao;
        composicao.XML_NFe = QString::fromUtf8(SemDeclaracao(nota.XMLOriginal()));
        composicao.XML_prot = QString::fromUtf8(resposta.XMLprotNFe).replace(u'\'', u'"');
        // The version of the reply is preferred; the requested one stands in when the reply gave
        // none.
        composicao.Versao = Fversao.isEmpty() ? FPVersaoServico : Fversao;
        AjustarOpcoes(composicao.Gerador().Opcoes);
        // Without both texts nothing is composed and the note keeps its XML.
        if (substitui && composicao.GerarXML())
            nota.SetXMLOriginal(composicao.Gerador().ArquivoFormatoXML.toUtf8());
    }

    // Emptied first so that a note without events does not keep the previous text. It is built
    // after the XML was updated, so it carries the new protocol together with the events.
    FRetNFeDFe.clear();
    if (FPRetWS.contains("<procEventoNFe"))
        FRetNFeDFe = kDeclaracaoUtf8 + "<NFeDFe><procNFe versao=\"" + Fversao.toUtf8() + "\">" +
                     Conteudo(nota.XMLOriginal(), "nfeProc") + "</procNFe>" + TextoEventos() +
                     "</NFeDFe>";

    TArquivosConfNFe& arquivos = ConfiguracoesNFe().Arquivos();
    // Up to here the changes are in memory only; what follows writes files. Leaving here also
    // skips the saving of events.
    if (!atualizar || !arquivos.Salvar())
        return;
    // The settings choose whether the folder follows the issue date or the current date.
    const QDateTime data = arquivos.EmissaoPathNFe() ? DiasParaDataHora(nfe.Ide.dEmi) : Agora();
    const QString pasta = arquivos.GetPathNFe(data, nfe.Emit.CNPJCPF, nfe.Emit.IE, nfe.Ide.modelo);
    if (!FRetNFeDFe.isEmpty())
        FPDFeOwner->Gravar(FNFeChave + QStringLiteral("-NFeDFe.xml"), FRetNFeDFe, pasta, true);
    const QString existente = nota.NomeArq();
    // A file already on disk is rewritten at its own path, hence the empty folder argument. The
    // next test then also saves the note when that path is not the calculated one, which includes
    // a note that has no file name yet.
    if (!existente.isEmpty() && QFileInfo::exists(MapeiaCaminho(existente)))
        FPDFeOwner->Gravar(existente, nota.XMLOriginal(), {}, true);
    if (existente != nota.CalcularNomeArquivoCompleto())
        nota.GravarXML();
    if (FExtrairEventos)
        SalvarEventos();
}

QString TNFeConsulta::MontarMsgLog() {
    return QStringLiteral("Versão Layout: %1 \r\nIdentificador: %2 \r\nAmbiente: %3 \r\n"
                          "Versão Aplicativo: %4 \r\nStatus Código: %5 \r\n"
                          "Status Descrição: %6 \r\nUF: %7 \r\nChave Acesso: %8 \r\n"
                          "Recebimento: %9 \r\nProtocolo: %10 \r\nDigest Value: %11 \r\n")
        .arg(Fversao, FNFeChave, TipoAmbienteParaTexto(FTpAmb), FverAplic, QString::number(FcStat),
             FXMotivo, CodigoUFParaSigla(FcUF), FNFeChave, DataHoraLog(FDhRecbto), FProtocolo,
             FprotNFe->digVal);
}

} // namespace velk
