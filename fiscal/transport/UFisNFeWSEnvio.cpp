/*
 * Lets the caller supply what other services work out for themselves: address, action and XML are
 * taken from public fields that must be set before the call, and only the service namespace and
 * the layout version are derived from them.
 */
#include "UFisNFeWSEnvio.h"

#include <QRegularExpression>

namespace velk {

TNFeEnvioWebService::TNFeEnvioWebService(TFisNFe* AOwner) : TNFeWebService(AOwner) {
    TNFeEnvioWebService::Clear();
}

void TNFeEnvioWebService::Clear() {
    TNFeWebService::Clear();
    // Shown while the call runs, as every other service's.
    FPStatus = stEnvioWebService;
    FPArqEnv.clear();
    FPArqResp.clear();
    FVersao.clear();
}

void TNFeEnvioWebService::DefinirURL() {
    FPURL = URLEnvio.trimmed();
}

void TNFeEnvioWebService::DefinirServicoEAction() {
    FPSoapAction = SoapActionEnvio.trimmed();
    const qsizetype barra = FPSoapAction.lastIndexOf(u'/');
    // An action without "/" or with its only one at the start gives an empty namespace.
    FPServico = barra > 0 ? FPSoapAction.left(barra) : QString();
}

void TNFeEnvioWebService::DefinirDadosMsg() {
    static const QRegularExpression raiz(
        QStringLiteral("<[A-Za-z_][^\\s>/]*[^>]*?\\sversao\\s*=\\s*[\"']([^\"']*)[\"']"));
    // The first element that is not a declaration or a comment is the root.
    QString texto = XMLEnvio;
    static const QRegularExpression prologo(
        QStringLiteral("^\\s*(<\\?[^>]*\\?>\\s*|<!--.*?-->\\s*)*"),
        QRegularExpression::DotMatchesEverythingOption);
    texto.remove(prologo);
    const qsizetype fimTag = texto.indexOf(u'>');
    // The search is cut at the end of the first tag and must match at position 0, so the versao of
    // a child is not taken for the root's: <a versao="4.00"> gives 4.00, while <a><b
    // versao="4.00"> gives an empty version.
    const QRegularExpressionMatch m = raiz.match(texto.left(fimTag < 0 ? -1 : fimTag + 1));
    FVersao = m.hasMatch() && m.capturedStart() == 0 ? m.captured(1) : QString();
    // The original text is sent; the prologue was removed only from the copy used to read the
    // version.
    FPDadosMsg = XMLEnvio.toUtf8();
}

QString TNFeEnvioWebService::GerarVersaoDadosSoap() {
    return QStringLiteral("<versaoDados>") + FVersao + QStringLiteral("</versaoDados>");
}

bool TNFeEnvioWebService::TratarResposta() {
    LerRetWS({QStringLiteral("soap:Body"), QStringLiteral("Body")});
    // No status is judged here: the caller must read the answer.
    return true;
}

QString TNFeEnvioWebService::MontarMsgErro(const std::exception&) {
    return QStringLiteral("WebService: ") + FPServico +
           QStringLiteral("\r\n- Inativo ou Inoperante tente novamente.");
}

} // namespace velk
