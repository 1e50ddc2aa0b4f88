/*
 * Sends a batch of signed documents for authorisation, fetches the result later when the authority
 * hands out a receipt, and writes each protocol into its note. Envia drives both services: an
 * answer carrying a protocol is settled at once, while a receipt number goes to the query service,
 * which polls until the batch is processed or the attempts run out. Both paths end in
 * GravarProtocoloNaNota, which composes and saves the processed document. The services hold the
 * note list by reference and change its notes. Within a call the layout version comes first, then
 * the endpoint, then the message, as each builds on the one before.
 */
#include "UFisNFeWSRecepcao.h"

#include "UCaminhos.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "UFisGZip.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeServicos.h"
#include "UFisRetConsReciDFe.h"
#include "UFisRetConsSitNFe.h"
#include "UFisRetEnvDFe.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>

namespace velk {

namespace {

const QString kCRLF = QStringLiteral("\r\n");
const QByteArray kDeclaracaoUtf8 = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
// 512000 bytes, compared with the message as it is sent, thus after compression and base64 when
// the batch is zipped.
constexpr qsizetype kTamanhoMaximoLote = 500 * 1024;

// The note's XML from the first "<NFe" to the following "</NFe>": whatever
// surrounds the NFe element (a declaration) is left out.
QByteArray ElementoNFe(const QByteArray& xml) {
    // The search heeds case, so a surrounding nfeProc root is not mistaken for the note.
    const qsizetype inicio = xml.indexOf("<NFe");
    if (inicio < 0)
        return {};
    const qsizetype fim = xml.indexOf("</NFe>", inicio);
    if (fim < 0)
        return {};
    // The 6 is the length of the closing tag, which belongs to the element and must be kept for
    // the signed text to stay whole.
    return xml.mid(inicio, fim + 6 - inicio);
}

// The result is placed inside another document, where a second declaration would be ill-formed. A
// declaration that is not closed, or one that follows a blank, is left as it is.
QString SemDeclaracao(const QByteArray& xml) {
    QString texto = QString::fromUtf8(xml);
    if (texto.startsWith(QStringLiteral("<?"))) {
        const qsizetype fim = texto.indexOf(QStringLiteral("?>"));
        if (fim >= 0)
            texto.remove(0, fim + 2);
    }
    return texto;
}

// The day count starts at 30/12/1899. A zero therefore logs either nothing or 30/12/1899 00:00:00,
// as the flag says.
QString DataHoraLog(double dias, bool vazioQuandoZero) {
    if (dias == 0 && vazioQuandoZero)
        return {};
    const QDateTime momento =
        dias == 0 ? QDateTime(QDate(1899, 12, 30), QTime(0, 0)) : DiasParaDataHora(dias);
    return momento.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// Character entities some authorities leave in the answer text.
QString DecodificaEntidades(QString texto) {
    // The order matters: the ampersand entity comes last, so that &amp;lt; becomes &lt; and is not
    // decoded a second time into a bracket.
    static const struct {
        const char16_t* entidade;
        const char16_t* letra;
    } kEntidades[] = {
        {u"&lt;", u"<"},     {u"&gt;", u">"},     {u"&quot;", u"\""},  {u"&#39;", u"'"},
        {u"&#45;", u"-"},    {u"&apos;", u"'"},   {u"&aacute;", u"á"}, {u"&Aacute;", u"Á"},
        {u"&acirc;", u"â"},  {u"&Acirc;", u"Â"},  {u"&atilde;", u"ã"}, {u"&Atilde;", u"Ã"},
        {u"&agrave;", u"à"}, {u"&Agrave;", u"À"}, {u"&eacute;", u"é"}, {u"&Eacute;", u"É"},
        {u"&ecirc;", u"ê"},  {u"&Ecirc;", u"Ê"},  {u"&iacute;", u"í"}, {u"&Iacute;", u"Í"},
        {u"&oacute;", u"ó"}, {u"&Oacute;", u"Ó"}, {u"&otilde;", u"õ"}, {u"&Otilde;", u"Õ"},
        {u"&ocirc;", u"ô"},  {u"&Ocirc;", u"Ô"},  {u"&uacute;", u"ú"}, {u"&Uacute;", u"Ú"},
        {u"&uuml;", u"ü"},   {u"&Uuml;", u"Ü"},   {u"&ccedil;", u"ç"}, {u"&Ccedil;", u"Ç"},
        {u"&amp;", u"&"},
    };
    if (!texto.contains(u'&'))
        return texto;
    for (const auto& e : kEntidades)
        texto.replace(QString::fromUtf16(e.entidade), QString::fromUtf16(e.letra));
    return texto;
}

// The first loaded note whose key is `chave` (its digits); none when no note has it.
NotaFiscal* NotaDaChave(TNotasFiscais& notas, const QString& chave) {
    // Just the key looked for is reduced to digits; NumID is compared as it stands. The pointer
    // returned leads into the list, so the list must not change while it is in use.
    const QString procurada = SomenteChave(chave);
    for (int i = 0; i < notas.Count(); ++i)
        if (notas[i].NumID() == procurada)
            return &notas[i];
    return nullptr;
}

QString MensagemChaveForaDoLote(const QString& chave) {
    return QStringLiteral("Protocolo recebido para a chave ") + chave +
           QStringLiteral(", que não pertence ao lote enviado.");
}

// The layout version of a batch: of its first document, else of the settings.
TpcnVersaoDF VersaoDoLote(TNotasFiscais& notas, TConfiguracoesNFe& c) {
    if (notas.Count() == 0)
        return c.Geral().VersaoDF();
    bool ok = false;
    return NumeroParaVersaoDF(ok, notas[0].NFe().infNFe.Versao);
}

// The outcome of one lookup, handed back whole so that the sending and the query service fill the
// same fields. The layout records which service generation was chosen.
struct Endereco {
    TFisTipoAmbiente tpAmb = taProducao;
    TLayOut layout = LayNfeAutorizacao;
    QString versao;
    QString url;
    QString servico;
    QString acao;
};

// The endpoint of the batch's authoriser: model, state and environment of the
// first document (which must be the configured environment), else the settings.
Endereco EnderecoDoLote(TFisNFe& componente, TNotasFiscais& notas, TpcnVersaoDF versaoDF,
                        TLayOut layoutAutorizacao, TLayOut layoutAntigo) {
    TConfiguracoesNFe& c = componente.Configuracoes();
    TpcnModeloDF modelo = c.Geral().ModeloDF();
    int cUF = c.WebServices().UFCodigo();
    if (notas.Count() > 0) {
        // One document speaks for the whole batch, so a batch must not mix models, states or
        // environments. The environment is compared before the lookup, which keeps a test document
        // from being sent to the production endpoint.
        const TIde& ide = notas[0].NFe().Ide;
        bool ok = false;
        modelo = TextoParaModeloDF(ok, QString::number(ide.modelo));
        cUF = ide.cUF;
        if (ide.tpAmb != c.WebServices().Ambiente())
            throw EFisNFeException(
                QStringLiteral("Ambiente do XML (tpAmb) é diferente do configurado no Componente "
                               "(Configuracoes.WebServices.Ambiente)"));
    }
    Endereco e;
    e.tpAmb = c.WebServices().Ambiente();
    e.layout = TFisNFe::EhAutorizacao(versaoDF, modelo, cUF) ? layoutAutorizacao : layoutAntigo;
    // A contingency authoriser replaces the state in the lookup alone: with teSVCRS a state 29
    // batch is looked up under SVC-RS, yet its layout was still chosen by code 29. Other forms of
    // issue keep the state.
    QString autorizador = CodigoUFParaSigla(cUF);
    if (c.Geral().FormaEmissao() == teSVCAN)
        autorizador = QStringLiteral("SVC-AN");
    else if (c.Geral().FormaEmissao() == teSVCRS)
        autorizador = QStringLiteral("SVC-RS");
    double versao = VersaoDFParaNumero(versaoDF);
    componente.LerServicoDeParams(ModeloDFParaPrefixo(modelo), autorizador, e.tpAmb,
                                  LayOutParaServico(e.layout), versao, e.url, e.servico, e.acao);
    e.versao = VersaoComDuasCasas(versao);
    return e;
}

} // namespace

// ------------------------------------------------------------------ protocol

void GravarProtocoloNaNota(TFisNFe& componente, NotaFiscal& nota, const TProtocoloNFe& protocolo,
                           const QString& versaoServico, const TGeradorOpcoes& opcoes) {
    // The digest is compared before anything is copied, so a mismatch raises with the note
    // unchanged. An answer without a digest skips the comparison.
    TConfiguracoesNFe& c = componente.Configuracoes();
    TNFe& nfe = nota.NFe();
    if (c.Geral().ValidarDigest() && !protocolo.digVal.isEmpty() &&
        nfe.signature.DigestValue() != protocolo.digVal)
        throw EFisNFeException(QStringLiteral("DigestValue do documento ") + nota.NumID() +
                               QStringLiteral(" não confere."));

    // Copied before the status is examined, so that a note whose protocol is a refusal carries the
    // reason too.
    TProcNFe& proc = nfe.procNFe;
    proc.tpAmb = protocolo.tpAmb;
    proc.verAplic = protocolo.verAplic;
    proc.chNFe = protocolo.chNFe;
    proc.dhRecbto = protocolo.dhRecbto;
    proc.nProt = protocolo.nProt;
    proc.digVal = protocolo.digVal;
    proc.cStat = protocolo.cStat;
    proc.xMotivo = protocolo.xMotivo;
    proc.cMsg = protocolo.cMsg;
    proc.xMsg = protocolo.xMsg;
    proc.XML_prot = QString::fromUtf8(protocolo.XML);

    // A refused document stops here and keeps its signed XML; just a processed status leads to a
    // composed document.
    if (!TFisNFe::CstatProcessado(protocolo.cStat))
        return;

    TProcNFe composicao;
    // The signed text is used and not a regenerated one, because the signature holds for exactly
    // that content.
    composicao.XML_NFe = SemDeclaracao(nota.XMLAssinado());
    composicao.XML_prot = QString::fromUtf8(protocolo.XML);
    composicao.Versao = versaoServico;
    composicao.Gerador().Opcoes = opcoes;
    // Without a protocol text (or an NFe in the signed text) nothing is
    // composed: the signed document stays the note's XML.
    if (!composicao.GerarXML() || composicao.Gerador().ArquivoFormatoXML.isEmpty())
        return;
    // Must precede the saving below, which writes XMLOriginal. The note also keeps the composed
    // document in memory when saving is switched off.
    nota.SetXMLOriginal(composicao.Gerador().ArquivoFormatoXML.toUtf8());

    TArquivosConfNFe& arquivos = c.Arquivos();
    if (!arquivos.Salvar() || (arquivos.SalvarApenasNFeProcessadas() && !nota.Processada()))
        return;
    // A file already stored under the note's present name is rewritten in place, so it does not
    // stay behind without its protocol. If the computed name differs, the note is stored again
    // through GravarXML.
    const QString nomeAtual = nota.NomeArq();
    if (!nomeAtual.isEmpty() && QFile::exists(MapeiaCaminho(nomeAtual)))
        componente.Gravar(nomeAtual, nota.XMLOriginal());
    if (nomeAtual != nota.CalcularNomeArquivoCompleto())
        nota.GravarXML();
}

// ------------------------------------------------------------------ authorisation

TNFeRecepcao::TNFeRecepcao(TFisNFe* AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {
    // Besides resetting the fields this creates the two answer objects, which the reading and
    // logging methods use without a null test.
    TNFeRecepcao::Clear();
}

TNFeRecepcao::~TNFeRecepcao() = default;

void TNFeRecepcao::Clear() {
    TNFeWebService::Clear();
    FPStatus = stNFeRecepcao;
    FPLayout = LayNfeRecepcao;
    FPArqEnv = QStringLiteral("env-lot");
    FPArqResp = QStringLiteral("rec");
    Fversao.clear();
    FTpAmb = taProducao;
    FverAplic.clear();
    FcStat = 0;
    FcUF = 0;
    FxMotivo.clear();
    FdhRecbto = 0;
    FTMed = 0;
    FRecibo.clear();
    FProtocolo.clear();
    // New objects replace the old ones, so no field of an earlier answer can survive. References
    // to the old objects must not be used afterwards. Batch number, synchronous flag and zip flag
    // are not reset here.
    FRetornoSincrono = std::make_unique<TRetConsSitNFe>();
    FRetornoAssincrono = std::make_unique<TretEnvDFe>();
}

void TNFeRecepcao::PrepararServico() {
    TConfiguracoesNFe& c = ConfiguracoesNFe();
    const int quantidade = FNotasFiscais.Count();
    // The count is checked before anything is prepared. For other models 50 notes still pass and
    // 51 raise.
    if (c.Geral().ModeloDF() == moNFCe) {
        // An NFC-e goes alone and is always processed at once.
        FSincrono = true;
        if (quantidade > 1)
            GerarExcecaoServico(
                QStringLiteral("ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) "
                               "excedido. Quantidade atual: ") +
                QString::number(quantidade));
    } else if (quantidade > 50) {
        GerarExcecaoServico(QStringLiteral("ERRO: Conjunto de NF-e transmitidas (máximo de 50 "
                                           "NF-e) excedido. Quantidade atual: ") +
                            QString::number(quantidade));
    }
    // Fixed ahead of the later steps, because the endpoint, the service names, the message and the
    // choice of answer reader all depend on FVersaoDF.
    FVersaoDF = VersaoDoLote(FNotasFiscais, c);
    TNFeWebService::PrepararServico();
    // Layouts before 4.00 carry a nfeCabecMsg header in the envelope; from 4.00 on there is none.
    if (FVersaoDF < ve400)
        FPHeaderElement = QStringLiteral("nfeCabecMsg");
    else
        FPHeaderElement.clear();
}

void TNFeRecepcao::DefinirURL() {
    // Emptied first, because EnderecoDoLote raises on a wrong environment and must not leave the
    // endpoint of an earlier batch in place.
    FPVersaoServico.clear();
    FPURL.clear();
    FPServico.clear();
    FPSoapAction.clear();
    const Endereco e =
        EnderecoDoLote(FisNFe(), FNotasFiscais, FVersaoDF, LayNfeAutorizacao, LayNfeRecepcao);
    FTpAmb = e.tpAmb;
    // Replaces the provisional layout set by Clear. DefinirServicoEAction and DefinirDadosMsg both
    // branch on it, so this method has to run before them.
    FPLayout = e.layout;
    FPURL = e.url;
    FPServico = e.servico;
    FPSoapAction = e.acao;
    FPVersaoServico = e.versao;
}

void TNFeRecepcao::DefinirServicoEAction() {
    const QString ns = ObterNameSpaceWsdl();
    // Three service generations: the old reception, the authorisation before 4.00, and 4.00. The
    // first two overwrite whatever the lookup found.
    if (FPLayout != LayNfeAutorizacao) {
        FPServico = ns + QStringLiteral("NfeRecepcao2");
        FPSoapAction = FPServico;
    } else if (FVersaoDF < ve400) {
        FPServico = ns + QStringLiteral("NfeAutorizacao");
        FPSoapAction = FPServico;
    } else {
        // At 4.00 the names found by the lookup win and just the gaps are filled. The service
        // comes first because the action is built from it.
        if (FPServico.isEmpty())
            FPServico = ns + QStringLiteral("NFeAutorizacao4");
        if (FPSoapAction.isEmpty())
            FPSoapAction = FPServico + QStringLiteral("/nfeAutorizacaoLote");
    }
    // The suffix is added to the action chosen above: NfeAutorizacao becomes NfeAutorizacaoLoteZip
    // before 4.00, and nfeAutorizacaoLote becomes nfeAutorizacaoLoteZIP at 4.00. As 4.00 keeps a
    // filled action, DefinirURL must have reset it, or a second run would add the suffix twice.
    if (FZipado) {
        FPSoapAction += FVersaoDF < ve400 ? QStringLiteral("LoteZip") : QStringLiteral("ZIP");
        FPBodyElement = QStringLiteral("nfeDadosMsgZip");
    } else {
        FPBodyElement = QStringLiteral("nfeDadosMsg");
    }
}

void TNFeRecepcao::DefinirDadosMsg() {
    TConfiguracoesNFe& c = ConfiguracoesNFe();
    // Stays empty, and the element is left out, for an old-reception batch of another model than
    // NFC-e up to layout 3.00.
    QByteArray indSinc;
    if (FPLayout == LayNfeAutorizacao || c.Geral().ModeloDF() == moNFCe || FVersaoDF > ve300)
        indSinc = QByteArrayLiteral("<indSinc>") + (FSincrono ? "1" : "0") + "</indSinc>";

    // The signed bytes are taken over untouched and the root is written around them by hand, since
    // writing the notes anew could break their signatures.
    QByteArray documentos;
    for (int i = 0; i < FNotasFiscais.Count(); ++i)
        documentos += ElementoNFe(FNotasFiscais[i].XMLAssinado());

    QByteArray lote = QByteArrayLiteral("<enviNFe xmlns=\"") + FisNFe().GetNameSpaceURI().toUtf8() +
                      "\" versao=\"" + FPVersaoServico.toUtf8() + "\"><idLote>" + FLote.toUtf8() +
                      "</idLote>" + indSinc + documentos + "</enviNFe>";
    // The compressed bytes need base64 to travel as text in the envelope. The declaration is added
    // because the unpacked content is a document of its own.
    if (FZipado)
        lote = Gzip(kDeclaracaoUtf8 + lote).toBase64();
    FPDadosMsg = lote;

    // Base64 adds a third, so a batch compressed to 390 KB grows to 520 KB and is refused. Exactly
    // 512000 bytes still pass.
    if (FPDadosMsg.size() > kTamanhoMaximoLote)
        GerarExcecaoServico(
            QStringLiteral("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: ") +
            QString::number(FPDadosMsg.size() / 1024) + QStringLiteral(" Kbytes"));
    // A receipt of an earlier batch must not survive, as ObterPrefixoArquivo and Envia both decide
    // by it.
    FRecibo.clear();
}

bool TNFeRecepcao::LeituraAssincrona() const {
    return !FSincrono || (ConfiguracoesNFe().Geral().ModeloDF() == moNFe && FVersaoDF < ve310);
}

bool TNFeRecepcao::TratarResposta() {
    // The result element is named differently by service generation and by the zipped variants.
    LerRetWS({QStringLiteral("nfeAutorizacaoLoteResult"), QStringLiteral("nfeAutorizacaoResult"),
              QStringLiteral("nfeAutorizacaoLoteZipResult"), QStringLiteral("nfeResultMsg"),
              QStringLiteral("nfeResultMsgZip"), QStringLiteral("nfeRecepcaoLote2Result")});
    VerificarRetornoVazio();

    if (!LeituraAssincrona())
        return TratarRespostaSincrona();

    TretEnvDFe& r = *FRetornoAssincrono;
    r.XmlRetorno = FPRetWS;
    r.LerXml();
    Fversao = r.versao;
    FTpAmb = r.tpAmb;
    FverAplic = r.verAplic;
    FcStat = r.cStat;
    FxMotivo = r.xMotivo;
    FcUF = r.cUF;
    FdhRecbto = r.infRec.dhRecbto;
    FTMed = r.infRec.tMed;
    FRecibo = r.infRec.nRec;
    FPMsg = FxMotivo;
    // 103 means the batch was received and will be processed later. True here is no authorisation
    // yet; it sends Envia on to the receipt query.
    return FcStat == 103;
}

bool TNFeRecepcao::TratarRespostaSincrona() {
    // The answer is read as a consultation answer under that root name.
    QString texto = QString::fromUtf8(FPRetWS);
    const QRegularExpression::PatternOption semCaixa = QRegularExpression::CaseInsensitiveOption;
    // Opening and closing tags are both renamed, so the text stays well formed. The change is made
    // in a copy; FPRetWS keeps the answer as received.
    if (texto.contains(QStringLiteral("retEnviNFe")))
        texto.replace(QRegularExpression(QStringLiteral("retEnviNFe"), semCaixa),
                      QStringLiteral("retConsSitNFe"));
    else if (texto.contains(QStringLiteral("retConsReciNFe")))
        texto.replace(QRegularExpression(QStringLiteral("retConsReciNFe"), semCaixa),
                      QStringLiteral("retConsSitNFe"));

    TRetConsSitNFe& r = *FRetornoSincrono;
    r.XmlRetorno = texto.toUtf8();
    r.LerXml();
    Fversao = r.versao;
    FTpAmb = r.tpAmb;
    FverAplic = r.verAplic;
    FdhRecbto = r.dhRecbto;
    FcUF = r.cUF;
    FRecibo = r.nRec;
    if (FRecibo.isEmpty()) {
        // A batch left for later carries its receipt inside infRec.
        FRetornoAssincrono->XmlRetorno = r.XmlRetorno;
        // The batch reader is used just to find this number; the other fields it fills are not
        // taken over.
        if (FRetornoAssincrono->LerXml())
            FRecibo = FRetornoAssincrono->infRec.nRec;
    }
    // The document's own status outranks the batch's: batch 104 with protocol status 100 gives
    // 100, while an answer without a protocol shows the batch status. The tests below therefore
    // use r.cStat and not FcStat.
    FcStat = r.protNFe.cStat > 0 ? r.protNFe.cStat : r.cStat;
    FxMotivo = !r.protNFe.xMotivo.isEmpty() ? r.protNFe.xMotivo : r.xMotivo;
    FPMsg = FxMotivo;

    // The authority may keep a synchronous batch for later: its receipt
    // starts the receipt query.
    if (r.cStat == 103 && !Recibo().isEmpty())
        return true;
    // Two levels must agree: the batch was processed (104) and the document's status is a
    // processed one. A document refused here returns before its protocol reaches the note, unlike
    // in the receipt query.
    if (r.cStat != 104 || !TFisNFe::CstatProcessado(r.protNFe.cStat))
        return false;

    // Set before the note is looked up, so it is filled even when the key turns out to be foreign
    // to the batch.
    FProtocolo = r.protNFe.nProt;
    NotaFiscal* nota = NotaDaChave(FNotasFiscais, r.protNFe.chDFe);
    if (!nota) {
        // An authorisation of a document that is not in the batch authorises
        // nothing of ours.
        FPMsg = MensagemChaveForaDoLote(r.protNFe.chDFe);
        return false;
    }
    TProtocoloNFe protocolo;
    // Environment and application version come from the head of the answer, the document's values
    // from protNFe. The protocol's XML text goes along because the processed document is composed
    // from it.
    protocolo.tpAmb = r.tpAmb;
    protocolo.verAplic = r.verAplic;
    protocolo.chNFe = r.protNFe.chDFe;
    protocolo.dhRecbto = r.protNFe.dhRecbto;
    protocolo.nProt = r.protNFe.nProt;
    protocolo.digVal = r.protNFe.digVal;
    protocolo.cStat = r.protNFe.cStat;
    protocolo.xMotivo = r.protNFe.xMotivo;
    protocolo.cMsg = r.protNFe.cMsg;
    protocolo.xMsg = r.protNFe.xMsg;
    protocolo.XML = r.XMLprotNFe;
    TGeradorOpcoes opcoes;
    AjustarOpcoes(opcoes);
    GravarProtocoloNaNota(FisNFe(), *nota, protocolo, FPVersaoServico, opcoes);
    return true;
}

QString TNFeRecepcao::MontarMsgLog() {
    if (LeituraAssincrona()) {
        const TretEnvDFe& r = *FRetornoAssincrono;
        return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 "
                              "\r\nStatus Código: %4 \r\nStatus Descrição: %5 \r\nUF: %6 "
                              "\r\nRecibo: %7 \r\nRecebimento: %8 \r\nTempo Médio: %9 \r\n")
            .arg(r.versao, TipoAmbienteParaCodigo(r.tpAmb), r.verAplic, QString::number(r.cStat),
                 r.xMotivo, CodigoUFParaSigla(r.cUF), r.infRec.nRec,
                 DataHoraLog(r.infRec.dhRecbto, true), QString::number(r.infRec.tMed));
    }
    const TRetConsSitNFe& r = *FRetornoSincrono;
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus "
                          "Código: %4 \r\nStatus Descrição: %5 \r\nUF: %6 \r\ndhRecbto: %7 "
                          "\r\nchNFe: %8 \r\n")
        .arg(r.versao, TipoAmbienteParaCodigo(r.tpAmb), r.verAplic,
             QString::number(r.protNFe.cStat), r.protNFe.xMotivo, CodigoUFParaSigla(r.cUF),
             DataHoraLog(r.dhRecbto, false), r.protNFe.chDFe);
}

// Also sets the answer's file name part for a synchronous batch: pro-rec with the receipt number,
// or pro-lot with the batch number when there is no receipt. An asynchronous batch keeps the rec
// set by Clear.
QString TNFeRecepcao::ObterPrefixoArquivo() {
    if (!FSincrono)
        return Lote();
    if (!Recibo().isEmpty()) {
        FPArqResp = QStringLiteral("pro-rec");
        return Recibo();
    }
    FPArqResp = QStringLiteral("pro-lot");
    return Lote();
}

// ------------------------------------------------------------------ receipt query

TNFeRetRecepcao::TNFeRetRecepcao(TFisNFe* AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {
    TNFeRetRecepcao::Clear();
}

TNFeRetRecepcao::~TNFeRetRecepcao() = default;

void TNFeRetRecepcao::Clear() {
    // Null during construction, when there is no earlier answer. Otherwise the notes lose the
    // protocol data of that answer first, because its keys are gone once LimparResultado replaces
    // it.
    if (FNFeRetorno) {
        for (int p = 0; p < FNFeRetorno->ProtDFe.Count(); ++p) {
            const QString chave = SomenteChave(FNFeRetorno->ProtDFe[p].chDFe);
            // The loop runs on after a match, so a key loaded twice is cleared in both notes.
            for (int i = 0; i < FNotasFiscais.Count(); ++i) {
                if (FNotasFiscais[i].NumID() != chave)
                    continue;
                TProcNFe& proc = FNotasFiscais[i].NFe().procNFe;
                proc.verAplic.clear();
                proc.chNFe.clear();
                proc.dhRecbto = 0;
                proc.nProt.clear();
                proc.digVal.clear();
                proc.cStat = 0;
                proc.xMotivo.clear();
                proc.cMsg = 0;
                proc.xMsg.clear();
            }
        }
    }
    LimparResultado();
}

// Kept apart from Clear so that TNFeRecibo can reset the results without touching the notes. The
// receipt number is not reset here.
void TNFeRetRecepcao::LimparResultado() {
    TNFeWebService::Clear();
    FPStatus = stNFeRetRecepcao;
    FPLayout = LayNfeRetRecepcao;
    FPArqEnv = QStringLiteral("ped-rec");
    FPArqResp = QStringLiteral("pro-rec");
    FProtocolo.clear();
    FChaveNFe.clear();
    Fversao.clear();
    FTpAmb = taProducao;
    FverAplic.clear();
    FcStat = 0;
    FcUF = 0;
    FxMotivo.clear();
    FcMsg = 0;
    FxMsg.clear();
    FNFeRetorno = std::make_unique<TRetConsReciDFe>(QStringLiteral("NFe"));
}

bool TNFeRetRecepcao::Executar() {
    TConfiguracoesNFe& c = ConfiguracoesNFe();
    FisNFe().SetStatus(stNFeRetRecepcao);
    bool emProcessamento = false;
    try {
        // Gives the authority time to process the batch before the first query. This wait and
        // those in the loop block the calling thread.
        QThread::msleep(c.WebServices().AguardarConsultaRet());
        // The pause is at least one second: a setting of 200 still waits 1000 ms.
        const unsigned intervalo = std::max(1000u, c.WebServices().IntervaloTentativas());
        int tentativa = 0;
        emProcessamento = TNFeWebService::Executar();
        // True means still in process (105), not success. The first query lies outside the loop,
        // so a setting of 5 allows up to 6 queries.
        while (emProcessamento && tentativa < c.WebServices().Tentativas()) {
            ++tentativa;
            QThread::msleep(intervalo);
            emProcessamento = TNFeWebService::Executar();
        }
    } catch (...) {
        // The polling holds the status through all its queries, so it must be released here as
        // well when one of them raises.
        FisNFe().SetStatus(stIdle);
        throw;
    }
    FisNFe().SetStatus(stIdle);
    // Still 105 after the last attempt, or a refusal of the query itself, ends here and leaves the
    // notes without protocols.
    if (FcStat != 104)
        return false;
    return TratarProtocolos();
}

bool TNFeRetRecepcao::TratarProtocolos() {
    TProtDFeCollection& protocolos = FNFeRetorno->ProtDFe;
    // The first protocol's reason stands for the batch, until the list of unconfirmed notes below
    // replaces the message.
    if (protocolos.Count() > 0) {
        FxMotivo = protocolos[0].xMotivo;
        FPMsg = FxMotivo;
    }
    TGeradorOpcoes opcoes;
    AjustarOpcoes(opcoes);
    // A protocol for a document that is not in the batch authorises nothing of
    // ours: the call fails for that key, while the batch's own documents still
    // get their protocols (they are authorised at the authority).
    QStringList estranhas;
    for (int p = 0; p < protocolos.Count(); ++p) {
        const TProtDFeCollectionItem& item = protocolos[p];
        NotaFiscal* nota = NotaDaChave(FNotasFiscais, item.chDFe);
        if (!nota) {
            estranhas << MensagemChaveForaDoLote(item.chDFe);
            continue;
        }
        TProtocoloNFe protocolo;
        protocolo.tpAmb = item.tpAmb;
        protocolo.verAplic = item.verAplic;
        protocolo.chNFe = item.chDFe;
        protocolo.dhRecbto = item.dhRecbto;
        protocolo.nProt = item.nProt;
        protocolo.digVal = item.digVal;
        protocolo.cStat = item.cStat;
        protocolo.xMotivo = item.xMotivo;
        protocolo.cMsg = item.cMSg;
        protocolo.xMsg = item.xMsg;
        protocolo.XML = item.XMLprotDFe.toUtf8();
        GravarProtocoloNaNota(FisNFe(), *nota, protocolo, FPVersaoServico, opcoes);
    }

    bool algumaConfirmada = false;
    QString naoConfirmadas;
    // Goes through the notes and not the protocols, so a note that received no protocol is listed
    // as well. Number 123 with status 204 gives a line starting with 123->204- and then the note's
    // message.
    for (int i = 0; i < FNotasFiscais.Count(); ++i) {
        const NotaFiscal& nota = FNotasFiscais[i];
        if (nota.Confirmada()) {
            algumaConfirmada = true;
            continue;
        }
        naoConfirmadas += QString::number(nota.NFe().Ide.nNF) + QStringLiteral("->") +
                          QString::number(nota.cStat()) + u'-' + nota.Msg() + kCRLF;
    }
    if (!naoConfirmadas.isEmpty())
        FPMsg = QStringLiteral("Nota(s) não confirmadas:") + kCRLF + naoConfirmadas;

    // From here on cStat gives the first document's status, for example 100, in place of the
    // batch's 104. Executar has already tested the 104.
    if (protocolos.Count() > 0) {
        FChaveNFe = protocolos[0].chDFe;
        FProtocolo = protocolos[0].nProt;
        FcStat = protocolos[0].cStat;
    }
    // Foreign keys come first in the message, then the unconfirmed notes. The call fails even if
    // some of the batch's own notes were confirmed.
    if (!estranhas.isEmpty()) {
        FPMsg = estranhas.join(kCRLF) + (naoConfirmadas.isEmpty() ? QString() : kCRLF + FPMsg);
        return false;
    }
    // One confirmed note is enough: with 1 of 3 confirmed this returns true, Envia does not raise,
    // and the other two are named in the message.
    return algumaConfirmada;
}

void TNFeRetRecepcao::PrepararServico() {
    // Set before the endpoint and the service names are worked out, as both read it.
    FVersaoDF = VersaoDoLote(FNotasFiscais, ConfiguracoesNFe());
    // Kept here: the end of a query puts these back without touching the
    // component status, which the polling loop holds.
    FSSLTypeAntes = FPDFeOwner->SSL().SSLType();
    FHeaderAntes = FPHeaderElement;
    TNFeWebService::PrepararServico();
    if (FVersaoDF < ve400)
        FPHeaderElement = QStringLiteral("nfeCabecMsg");
    else
        FPHeaderElement.clear();
}

// Relies on the values saved by PrepararServico, so it has to follow it.
void TNFeRetRecepcao::EncerrarServico() {
    FPDFeOwner->SSL().SetSSLType(FSSLTypeAntes);
    FPHeaderElement = FHeaderAntes;
}

void TNFeRetRecepcao::DefinirURL() {
    FPVersaoServico.clear();
    FPURL.clear();
    FPServico.clear();
    FPSoapAction.clear();
    // The same lookup as for sending, with the query's pair of layouts, so both calls reach the
    // same authoriser as long as batch and settings stay unchanged.
    const Endereco e =
        EnderecoDoLote(FisNFe(), FNotasFiscais, FVersaoDF, LayNfeRetAutorizacao, LayNfeRetRecepcao);
    // Goes into the request as tpAmb; the answer's value replaces it afterwards.
    FTpAmb = e.tpAmb;
    FPLayout = e.layout;
    FPURL = e.url;
    FPServico = e.servico;
    FPSoapAction = e.acao;
    FPVersaoServico = e.versao;
}

void TNFeRetRecepcao::DefinirServicoEAction() {
    const QString ns = ObterNameSpaceWsdl();
    // The same three generations as for sending, with no zipped variant: the older two overwrite
    // the lookup's names, 4.00 fills just what is missing.
    if (FPLayout != LayNfeRetAutorizacao) {
        FPServico = ns + QStringLiteral("NfeRetRecepcao2");
        FPSoapAction = FPServico;
    } else if (FVersaoDF < ve400) {
        FPServico = ns + QStringLiteral("NfeRetAutorizacao");
        FPSoapAction = FPServico;
    } else {
        if (FPServico.isEmpty())
            FPServico = ns + QStringLiteral("NFeRetAutorizacao4");
        if (FPSoapAction.isEmpty())
            FPSoapAction = FPServico + QStringLiteral("/nfeRetAutorizacaoLote");
    }
}

void TNFeRetRecepcao::DefinirDadosMsg() {
    TConsReciDFe pedido(FPVersaoServico, QStringLiteral("NFe"),
                        QStringLiteral("xmlns=\"") + FisNFe().GetNameSpaceURI() + u'"');
    pedido.tpAmb = FTpAmb;
    // The caller must have handed over the receipt before the query runs; Envia does so after
    // sending.
    pedido.nRec = Recibo();
    // Has to come before GerarXML, which writes the text under these options.
    AjustarOpcoes(pedido.Gerador.Opcoes);
    pedido.GerarXML();
    FPDadosMsg = pedido.Gerador.ArquivoFormatoXML.toUtf8();
}

bool TNFeRetRecepcao::TratarResposta() {
    LerRetWS({QStringLiteral("nfeRetAutorizacaoResult"),
              QStringLiteral("nfeRetAutorizacaoLoteResult"), QStringLiteral("nfeResultMsg"),
              QStringLiteral("nfeRetRecepcao2Result")});
    VerificarRetornoVazio();
    // Decoded before reading, so that markup escaped inside the answer is seen as elements and its
    // protocols are found.
    FNFeRetorno->Leitor.Arquivo = DecodificaEntidades(QString::fromUtf8(FPRetWS));
    FNFeRetorno->LerXML();
    Fversao = FNFeRetorno->versao;
    FTpAmb = FNFeRetorno->tpAmb;
    FverAplic = FNFeRetorno->verAplic;
    FcStat = FNFeRetorno->cStat;
    FcUF = FNFeRetorno->cUF;
    FxMotivo = FNFeRetorno->xMotivo;
    FcMsg = FNFeRetorno->cMsg;
    FxMsg = FNFeRetorno->xMsg;
    FPMsg = FxMotivo;
    // True asks the polling loop for another round. A processed batch (104) gives false, which
    // ends the loop, and Executar then checks the status itself.
    return FcStat == 105;
}

QString TNFeRetRecepcao::MontarMsgLog() {
    const TRetConsReciDFe& r = *FNFeRetorno;
    return QStringLiteral(
               "Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nRecibo: "
               "%4 \r\nStatus Código: %5 \r\nStatus Descrição: %6 \r\nUF: %7 \r\ncMsg: "
               "%8 \r\nxMsg: %9 \r\n")
        .arg(r.versao, TipoAmbienteParaCodigo(r.tpAmb), r.verAplic, r.nRec,
             QString::number(r.cStat), r.xMotivo, CodigoUFParaSigla(r.cUF), QString::number(r.cMsg),
             r.xMsg);
}

// ------------------------------------------------------------------ receipt

TNFeRecibo::TNFeRecibo(TFisNFe* AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeRetRecepcao(AOwner, ANotasFiscais) {
    TNFeRecibo::Clear();
}

void TNFeRecibo::Clear() {
    // Goes past the inherited Clear on purpose of keeping the notes' protocol data. The status is
    // set afterwards because LimparResultado sets the one of the polling query.
    LimparResultado();
    FPStatus = stNFeRecibo;
}

bool TNFeRecibo::Executar() {
    // The receipt query's end leaves the status alone (its polling holds it).
    bool ok = false;
    try {
        // Calls the basic service directly: one query, with no waiting, no repetition and no
        // protocols written into the notes.
        ok = TNFeWebService::Executar();
    } catch (...) {
        FisNFe().SetStatus(stIdle);
        throw;
    }
    FisNFe().SetStatus(stIdle);
    return ok;
}

bool TNFeRecibo::TratarResposta() {
    // Called to fill the fields; its result is dropped because there true means 105. Here a
    // processed batch (104) is the success, and one still in process gives false.
    TNFeRetRecepcao::TratarResposta();
    return cStat() == 104;
}

QString TNFeRecibo::MontarMsgLog() {
    const TRetConsReciDFe& r = NFeRetorno();
    return QStringLiteral(
               "Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nRecibo: "
               "%4 \r\nStatus Código: %5 \r\nStatus Descrição: %6 \r\nUF: %7 \r\n")
        .arg(r.versao, TipoAmbienteParaCodigo(r.tpAmb), r.verAplic, r.nRec,
             QString::number(r.cStat), r.xMotivo, CodigoUFParaSigla(r.cUF));
}

// ------------------------------------------------------------------ container

bool TWebServices::Envia(const QString& ALote, bool ASincrono, bool AZipado) {
    TNFeRecepcao& enviar = Enviar();
    TNFeRetRecepcao& retorno = Retorno();
    // Both are reset before sending, so a batch settled at once does not leave an older query
    // result in Retorno. Clearing Retorno also takes that result's protocol data out of the notes.
    enviar.Clear();
    retorno.Clear();
    enviar.SetLote(ALote);
    enviar.SetSincrono(ASincrono);
    enviar.SetZipado(AZipado);

    // Failures are reported through GerarException with the service's message; the return
    // statements here give true.
    if (!enviar.Executar())
        FFisNFe.GerarException(enviar.Msg());

    // The argument decides, not the stored flag an NFC-e batch forces on.
    if (ASincrono && (enviar.Recibo().isEmpty() || enviar.cStat() != 103))
        return true;

    // Reached by an asynchronous batch, and by a synchronous one that the authority put off with
    // 103 and a receipt.
    retorno.SetRecibo(enviar.Recibo());
    if (!retorno.Executar())
        FFisNFe.GerarException(retorno.Msg());
    return true;
}

bool TWebServices::Envia(qint64 ALote, bool ASincrono, bool AZipado) {
    return Envia(QString::number(ALote), ASincrono, AZipado);
}

} // namespace velk
