/*
 * Asks a state's registry about one taxpayer and keeps the answer both as an object and as plain
 * fields. UFConsulta decides the state once for the address, the cUF of the SOAP header and the
 * request, so the three agree. CorpoProprio then decides whether the request text and the envelope
 * take the special form, and both places must ask it, since each adds one of the two wrappings.
 */
#include "UFisNFeWSCadastro.h"

#include "UFisConsultas.h"
#include "UFisNFeComponente.h"
#include "UFisNFeConversao.h"
#include "UFisNFeServicos.h"

namespace velk {

TNFeConsultaCadastro::TNFeConsultaCadastro(TFisNFe* AOwner) : TNFeWebService(AOwner) {
    TNFeConsultaCadastro::Clear();
}

TNFeConsultaCadastro::~TNFeConsultaCadastro() = default;

// Resets the answer only: the state and the identifier set by the caller stay, so they may be set
// before or after a Clear.
void TNFeConsultaCadastro::Clear() {
    TNFeWebService::Clear();
    FPStatus = stNFeCadastro;
    FPLayout = LayNfeCadastro;
    FPArqEnv = QStringLiteral("ped-cad");
    FPArqResp = QStringLiteral("cad");
    Fversao.clear();
    FverAplic.clear();
    FcStat = 0;
    FxMotivo.clear();
    FcUF = 0;
    FDhCons = {};
    FRetConsCad = std::make_unique<TRetConsCad>();
}

// An empty value clears just this field. A caller can thus assign all three in turn from a form: a
// filled SetCNPJ followed by SetCPF with an empty text keeps the CNPJ.
void TNFeConsultaCadastro::SetIE(const QString& valor) {
    FIE = valor;
    if (!valor.isEmpty()) {
        FCNPJ.clear();
        FCPF.clear();
    }
}

void TNFeConsultaCadastro::SetCNPJ(const QString& valor) {
    FCNPJ = valor;
    if (!valor.isEmpty()) {
        FIE.clear();
        FCPF.clear();
    }
}

void TNFeConsultaCadastro::SetCPF(const QString& valor) {
    FCPF = valor;
    if (!valor.isEmpty()) {
        FIE.clear();
        FCNPJ.clear();
    }
}

// The state of the settings stands in when the caller names none.
QString TNFeConsultaCadastro::UFConsulta() const {
    return FUF.isEmpty() ? FPConfiguracoes->WebServices().UF() : FUF;
}

// The comparison is strict, so layout 3.10 itself still uses the common body. The state is put in
// capitals because SetUF stores it as typed.
bool TNFeConsultaCadastro::CorpoProprio() const {
    return ConfiguracoesNFe().Geral().VersaoDF() > ve310 &&
           UFConsulta().toUpper() == QStringLiteral("MT");
}

void TNFeConsultaCadastro::DefinirURL() {
    DefinirURLDe(ConfiguracoesNFe().Geral().ModeloDF(), UFConsulta());
}

// Below 4.00 the names are fixed and the action equals the service. From 4.00 on, values already
// present are kept and only empty ones get a default; the service must be settled first because
// the default action is built from it.
void TNFeConsultaCadastro::DefinirServicoEAction() {
    const QString ns = ObterNameSpaceWsdl();
    if (ConfiguracoesNFe().Geral().VersaoDF() < ve400) {
        FPServico = ns + QStringLiteral("CadConsultaCadastro2");
        FPSoapAction = FPServico;
        return;
    }
    if (FPServico.isEmpty())
        FPServico = ns + QStringLiteral("CadConsultaCadastro4");
    if (FPSoapAction.isEmpty())
        FPSoapAction = FPServico + QStringLiteral("/consultaCadastro");
}

QString TNFeConsultaCadastro::MontarUFSoap() {
    return QStringLiteral("<cUF>") + QString::number(SiglaUFParaCodigo(UFConsulta().toUpper())) +
           QStringLiteral("</cUF>");
}

void TNFeConsultaCadastro::DefinirDadosMsg() {
    TConsCad pedido;
    pedido.UF = UFConsulta();
    pedido.IE = FIE;
    pedido.CNPJ = FCNPJ;
    pedido.CPF = FCPF;
    pedido.Versao = FPVersaoServico;
    QString texto = pedido.GerarXML();
    if (CorpoProprio())
        texto = QStringLiteral("<nfeDadosMsg>") + texto + QStringLiteral("</nfeDadosMsg>");
    FPDadosMsg = texto.toUtf8();
}

void TNFeConsultaCadastro::MontarEnvelopeSoap() {
    if (!CorpoProprio()) {
        TNFeWebService::MontarEnvelopeSoap();
        return;
    }
    // The element name is swapped just for this call and then put back, so a later query for
    // another state does not inherit it.
    const QString antes = FPBodyElement;
    FPBodyElement = QStringLiteral("consultaCadastro");
    TNFeWebService::MontarEnvelopeSoap();
    FPBodyElement = antes;
}

bool TNFeConsultaCadastro::TratarResposta() {
    LerRetWS({QStringLiteral("consultaCadastroResult"), QStringLiteral("consultaCadastro2Result"),
              QStringLiteral("nfeResultMsg"), QStringLiteral("consultaCadastro4Result")});
    VerificarRetornoVazio();
    FRetConsCad->XmlRetorno = FPRetWS;
    FRetConsCad->LerXml();
    Fversao = FRetConsCad->versao;
    FverAplic = FRetConsCad->verAplic;
    FcStat = FRetConsCad->cStat;
    FxMotivo = FRetConsCad->xMotivo;
    FDhCons = FRetConsCad->dhCons;
    FcUF = FRetConsCad->cUF;
    FPMsg = FxMotivo;
    // Either of these two codes counts as success; for others the fields above are filled all the
    // same.
    return FcStat == 111 || FcStat == 112;
}

QString TNFeConsultaCadastro::MontarMsgLog() {
    return QStringLiteral("Versão Layout: %1 \r\nVersão Aplicativo: %2 \r\nStatus Código: %3 \r\n"
                          "Status Descrição: %4 \r\nUF: %5 \r\nConsulta: %6 \r\n")
        .arg(Fversao, FverAplic, QString::number(FcStat), FxMotivo, CodigoUFParaSigla(FcUF),
             FDhCons.isValid() ? FDhCons.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                               : QString());
}

} // namespace velk
