/*
 * Asks the authority to void a range of document numbers and, once it is registered, joins the
 * signed request and the answer into one document for the voiding folder. The caller fills the
 * request fields first. The endpoint step then fixes the layout version, which the message step
 * writes into the request and the answer step into the stored document, so they must run in that
 * order. The message step also leaves the request's ID, from which the file name is made. Status
 * 102 is the one reported as success.
 */
#include "UFisNFeWSInutilizacao.h"

#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "UFisInutNFe.h"
#include "UFisNFeComponente.h"

#include <QFileInfo>

namespace velk {

namespace {

const QByteArray kDeclaracaoUtf8 = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// An invalid moment, such as the one Clear leaves behind, gives an empty text, so the log line
// stays blank after its label.
QString DataHoraLog(const QDateTime& momento) {
    return momento.isValid() ? momento.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

} // namespace

TNFeInutilizacao::TNFeInutilizacao(TFisNFe* AOwner) : TNFeWebService(AOwner) {
    TNFeInutilizacao::Clear();
}

void TNFeInutilizacao::Clear() {
    TNFeWebService::Clear();
    // Set after the base class's Clear, so that nothing it resets can replace these values.
    FPStatus = stNFeInutilizacao;
    FPLayout = LayNfeInutilizacao;
    FPArqEnv = QStringLiteral("ped-inu");
    FPArqResp = QStringLiteral("inu");
    FverAplic.clear();
    FxMotivo.clear();
    Fversao.clear();
    FProtocolo.clear();
    FXML_ProcInutNFe.clear();
    FcStat = 0;
    FdhRecbto = {};
    // Environment and state start from the settings when there are any; TratarResposta later
    // replaces both with what the authority answered.
    if (FPConfiguracoes) {
        FTpAmb = FPConfiguracoes->WebServices().Ambiente();
        FcUF = FPConfiguracoes->WebServices().UFCodigo();
    }
}

void TNFeInutilizacao::SetJustificativa(const QString& valor) {
    // The length is measured after trimming: 12 letters padded with 5 blanks count as 12 and are
    // refused. A refused text leaves the earlier one in place.
    const QString texto = valor.trimmed();
    if (texto.isEmpty())
        GerarExcecaoServico(QStringLiteral(
            "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica"));
    else if (texto.size() < 15)
        GerarExcecaoServico(
            QStringLiteral("A Justificativa para Inutilização de numeração da Nota Fiscal "
                           "Eletronica deve ter no minimo 15 caracteres"));
    else
        FJustificativa = texto;
}

// Serves both the endpoint lookup and the folder name. FModelo starts at 0, which raises here, so
// the model must be set before the service runs.
QString TNFeInutilizacao::PrefixoModelo() {
    if (FModelo == 55)
        return QStringLiteral("NFe");
    if (FModelo == 65)
        return QStringLiteral("NFCe");
    throw EFisNFeException(QStringLiteral("Modelo Inválido: ") + QString::number(FModelo));
}

void TNFeInutilizacao::DefinirURL() {
    // Emptied first, so that a model refused by PrefixoModelo leaves no endpoint of an earlier
    // call behind.
    FPVersaoServico.clear();
    FPURL.clear();
    FPServico.clear();
    FPSoapAction.clear();
    const QString prefixo = PrefixoModelo();
    const TConfiguracoesNFe& c = ConfiguracoesNFe();
    // A voiding always goes to the state's own authority, never to a
    // contingency one.
    double versao = VersaoDFParaNumero(c.Geral().VersaoDF());
    FisNFe().LerServicoDeParams(prefixo, c.WebServices().UF(), c.WebServices().Ambiente(),
                                LayOutParaServico(FPLayout), versao, FPURL, FPServico,
                                FPSoapAction);
    // The same text ends up in the request's Versao and in the root of the stored document.
    FPVersaoServico = VersaoComDuasCasas(versao);
}

void TNFeInutilizacao::DefinirServicoEAction() {
    const TConfiguracoesNFe& c = ConfiguracoesNFe();
    // From layout 4.00 on the base class settles the names; the older layouts are settled below.
    if (c.Geral().VersaoDF() >= ve400) {
        TNFeWebService::DefinirServicoEAction();
        return;
    }
    const QString ns = ObterNameSpaceWsdl();
    // All four conditions must hold. State 29 with model 65 at 3.10, for instance, falls to the
    // other branch and uses NfeInutilizacao2.
    if (c.WebServices().UFCodigo() == 29 && FModelo == 55 && c.Geral().VersaoDF() == ve310 &&
        c.Geral().FormaEmissao() == teNormal) {
        // A service name found by DefinirURL is kept here, while the other branch overwrites it.
        if (FPServico.isEmpty())
            FPServico = ns + QStringLiteral("NfeInutilizacao");
        FPSoapAction = FPServico + QStringLiteral("/NfeInutilizacao");
    } else {
        FPServico = ns + QStringLiteral("NfeInutilizacao2");
        FPSoapAction = FPServico;
    }
}

void TNFeInutilizacao::DefinirDadosMsg() {
    TinutNFe pedido;
    const TWebServicesConf& ws = FPConfiguracoes->WebServices();
    pedido.tpAmb = ws.Ambiente();
    pedido.cUF = ws.UFCodigo();
    pedido.ano = FAno;
    pedido.CNPJ = FCNPJ;
    pedido.modelo = FModelo;
    pedido.serie = FSerie;
    pedido.nNFIni = FNumeroInicial;
    pedido.nNFFin = FNumeroFinal;
    pedido.xJust = FJustificativa;
    pedido.Versao = FPVersaoServico;
    const QByteArray xml = pedido.GerarXML().toUtf8();
    AssinarDadosMsg(xml, QStringLiteral("inutNFe"), QStringLiteral("infInut"),
                    QStringLiteral("Falha ao assinar Inutilização Nota Fiscal Eletrônica "));
    // ID is not among the fields filled above, so it is read after GerarXML has run.
    // ObterPrefixoArquivo builds the file name from it.
    FID = pedido.ID;
}

QString TNFeInutilizacao::ObterPrefixoArquivo() {
    return SomenteChave(FID).trimmed();
}

bool TNFeInutilizacao::TratarResposta() {
    LerRetWS({QStringLiteral("nfeInutilizacaoNF2Result"), QStringLiteral("nfeInutilizacaoNFResult"),
              QStringLiteral("nfeResultMsg")});
    VerificarRetornoVazio();

    TRetInutNFe resposta;
    resposta.XmlRetorno = FPRetWS;
    resposta.LerXml();
    Fversao = resposta.versao;
    FTpAmb = resposta.tpAmb;
    FverAplic = resposta.verAplic;
    FcStat = resposta.cStat;
    FxMotivo = resposta.xMotivo;
    FcUF = resposta.cUF;
    FdhRecbto = resposta.dhRecbto;
    FProtocolo = resposta.nProt;
    FPMsg = FxMotivo;

    // 563: the same range was voided before; the document is kept all the
    // same, but never over the one an earlier answer left: that file is the
    // proof of the voiding (its 102 and protocol), 563 only repeats it.
    if (FcStat == 102 || FcStat == 563) {
        const QString ns = FPDFeOwner->GetNameSpaceURI();
        // Request and answer are joined byte for byte, since rewriting the signed request could
        // break its signature. Neither part may bring an XML declaration, which is allowed just
        // once, at the start.
        FXML_ProcInutNFe = kDeclaracaoUtf8 +
                           (QStringLiteral("<ProcInutNFe versao=\"") + FPVersaoServico +
                            QStringLiteral("\" xmlns=\"") + ns + QStringLiteral("\">"))
                               .toUtf8() +
                           FPDadosMsg + FPRetWS + QByteArrayLiteral("</ProcInutNFe>");
        TArquivosConfNFe& arquivos = ConfiguracoesNFe().Arquivos();
        const QString pasta =
            arquivos.GetPathInu(arquivos.SepararPorCNPJ() ? FCNPJ : QString(), {}, PrefixoModelo());
        const QString arquivo = ObterPrefixoArquivo() + QStringLiteral("-procInutNFe.xml");
        // Set even when saving is switched off, so a filled name does not prove that the file
        // exists.
        FNomeArquivo = pasta + u'/' + arquivo;
        // A 563 with no file on disk is still written, as it is then the one record at hand.
        if (arquivos.Salvar() && !(FcStat == 563 && QFileInfo::exists(FNomeArquivo)))
            FPDFeOwner->Gravar(arquivo, FXML_ProcInutNFe, pasta, true);
    }
    // A 563 gives false although its document was composed above.
    return FcStat == 102;
}

QString TNFeInutilizacao::MontarMsgLog() {
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\n"
                          "Status Código: %4 \r\nStatus Descrição: %5 \r\nUF: %6 \r\n"
                          "Recebimento: %7 \r\n")
        .arg(Fversao, TipoAmbienteParaTexto(FTpAmb), FverAplic, QString::number(FcStat), FxMotivo,
             CodigoUFParaSigla(FcUF), DataHoraLog(FdhRecbto));
}

} // namespace velk
