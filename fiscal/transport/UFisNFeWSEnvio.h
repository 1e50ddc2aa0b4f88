#pragma once
// Sends a ready XML text to a given address: the SOAP action is given, the
// namespace of the envelope's elements is that action without its last
// "/" part (".../wsdl/NFeStatusServico4/nfeStatusServicoNF" gives
// ".../wsdl/NFeStatusServico4"). Nothing is saved; the answer is the content
// of the SOAP body.
#include "UFisNFeWebServices.h"

namespace velk {

class TNFeEnvioWebService : public TNFeWebService {
public:
    explicit TNFeEnvioWebService(TFisNFe* AOwner);

    QString ClassName() const override { return QStringLiteral("TNFeEnvioWebService"); }
    void Clear() override;

    QString XMLEnvio;
    QString URLEnvio;
    QString SoapActionEnvio;
    // The versao attribute of XMLEnvio's root, known once the request is built.
    const QString& Versao() const { return FVersao; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString GerarVersaoDadosSoap() override;
    QString MontarMsgLog() override { return {}; }
    QString MontarMsgErro(const std::exception& E) override;

private:
    QString FVersao;
};

} // namespace velk
