/*
 * Fills the base service's steps with one request about the security code: the public input fields
 * go into a TAdmCSCNFCe whose XML becomes FPDadosMsg, and the answer is parsed into
 * FretAdmCSCNFCe, from which the result, the message and the log text are read. The inputs must be
 * set before the request is built; Clear renews the answer object but leaves them as they are.
 */
#include "UFisNFeWSCSC.h"

#include "UFisDFeException.h"
#include "UFisNFeComponente.h"

namespace velk {

TAdministrarCSCNFCe::TAdministrarCSCNFCe(TFisNFe* AOwner) : TNFeWebService(AOwner) {
    TAdministrarCSCNFCe::Clear();
}

TAdministrarCSCNFCe::~TAdministrarCSCNFCe() = default;

void TAdministrarCSCNFCe::Clear() {
    TNFeWebService::Clear();
    FPStatus = stAdmCSCNFCe;
    FPLayout = LayAdministrarCSCNFCe;
    // No file names: the request and the answer hold the security code.
    FPArqEnv.clear();
    FPArqResp.clear();
    // A new object drops the former answer, so a reference taken earlier from retAdmCSCNFCe() is
    // no longer valid after Clear.
    FretAdmCSCNFCe = std::make_unique<TRetAdmCSCNFCe>();
}

void TAdministrarCSCNFCe::PrepararServico() {
    TNFeWebService::PrepararServico();
    // This service keeps its SOAP header in every layout.
    FPHeaderElement = QStringLiteral("nfeCabecMsg");
}

void TAdministrarCSCNFCe::DefinirServicoEAction() {
    FPServico = ObterNameSpaceWsdl() + QStringLiteral("CscNFCe");
    FPSoapAction = FPServico + QStringLiteral("/admCscNFCe");
}

void TAdministrarCSCNFCe::DefinirDadosMsg() {
    TAdmCSCNFCe pedido;
    pedido.Versao = FPVersaoServico;
    pedido.tpAmb = FPConfiguracoes->WebServices().Ambiente();
    pedido.indOp = indOP;
    pedido.raizCNPJ = RaizCNPJ;
    pedido.idCsc = idCsc;
    pedido.codigoCsc = codigoCsc;
    FPDadosMsg = pedido.GerarXML().toUtf8();
}

bool TAdministrarCSCNFCe::TratarResposta() {
    LerRetWS({QStringLiteral("admCscNFCeResult")});
    VerificarRetornoVazio();
    FretAdmCSCNFCe->XmlRetorno = FPRetWS;
    FretAdmCSCNFCe->LerXml();
    FPMsg = FretAdmCSCNFCe->xMotivo;
    // Both ends count as success: 150 and 153 give true, 149 and 154 give false.
    return FretAdmCSCNFCe->cStat >= 150 && FretAdmCSCNFCe->cStat <= 153;
}

void TAdministrarCSCNFCe::VerificarRetornoVazio() {
    // Without the raw answer: it may hold the codes.
    if (FPRetWS.isEmpty())
        throw EFisDFeException(QStringLiteral("Erro ao obter resposta do webservice."));
}

QString TAdministrarCSCNFCe::MontarMsgLog() {
    const TRetAdmCSCNFCe& r = *FretAdmCSCNFCe;
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nStatus Código: %3 \r\n"
                          "Status Descrição: %4 \r\n")
        .arg(r.versao, TipoAmbienteParaTexto(r.tpAmb), QString::number(r.cStat), r.xMotivo);
}

// The exception is left unused, so none of its text reaches the message.
QString TAdministrarCSCNFCe::MontarMsgErro(const std::exception&) {
    return QStringLiteral(
        "WebService Administrar CSC da NFC-e:\r\n- Inativo ou Inoperante tente novamente.");
}

} // namespace velk
