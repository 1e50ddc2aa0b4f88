#pragma once
// The NF-e layer of the web-service calls: the endpoint of a service comes
// from the services table by its layout, the component shows the running
// service in its status, layout 4.00 envelopes go without SOAP header, and the
// transport settings a call changes are put back at its end. TWebServices holds
// the component's service objects for its whole life.
#include "UFisConversaoServicos.h"
#include "UFisDFeSSL.h"
#include "UFisDFeWebService.h"
#include "UFisGerador.h"
#include "UFisValidacao.h"
#include "UFisXmlWriter.h"

#include <memory>

namespace velk {

class TFisNFe;
class TConfiguracoesNFe;

class TNFeWebService : public TDFeWebService {
public:
    explicit TNFeWebService(TFisNFe* AOwner);

    QString ClassName() const override { return QStringLiteral("TNFeWebService"); }
    // The base's, then the component's status back to idle for this service
    // and the client certificate on for every request.
    void Clear() override;

    TStatusFisNFe Status() const { return FPStatus; }
    TLayOut Layout() const { return FPLayout; }

protected:
    void PrepararServico() override;
    void EncerrarServico() override;
    void DefinirURL() override;
    // Layout 4.00: the namespace and action the services table left empty,
    // by the service's layout; other layouts are for the service to set.
    void DefinirServicoEAction() override;
    QString GerarVersaoDadosSoap() override;

    TFisNFe& FisNFe() const;
    TConfiguracoesNFe& ConfiguracoesNFe() const;

    // The settings every document a service composes is written with (nfeProc,
    // receipt request, event batch): alert template, accents, spaces,
    // indentation from the general settings, line breaks from the web-service
    // settings. The writer takes its time zone from TimeZoneConf.
    void AjustarOpcoes(TGeradorOpcoes& opcoes) const;
    void AjustarOpcoes(TFisXmlWriterOptions& opcoes) const;
    const TTimeZoneConf& TimeZoneConf() const;
    // The model of an access key: digits 21 and 22 when they are 55 or 65,
    // otherwise the model of the settings.
    TpcnModeloDF ModeloDaChave(const QString& chave) const;
    // The endpoint of this service's layout for a model and an authoriser (a
    // state or "AN"), asked in the configured layout version and environment:
    // VersaoServico, URL, Servico and SoapAction as the table gives them.
    void DefinirURLDe(TpcnModeloDF modelo, const QString& autorizador);

    TStatusFisNFe FPStatus = stIdle;
    TLayOut FPLayout = LayNfeStatusServico;

private:
    TSSLType FOldSSLType = LT_TLSv1_2;
    QString FOldHeaderElement;
};

// The namespace suffix (after the NF-e namespace and "/wsdl/") and operation
// name of a layout-4.00 service; false for a layout without one.
bool NomesServicoV4(TLayOut layout, QString& servico, QString& operacao);

class TNFeRecepcao;
class TNFeRetRecepcao;
class TNFeRecibo;
class TNFeStatusServico;
class TNFeConsulta;
class TNFeInutilizacao;
class TNFeEnvEvento;
class TNFeConsultaCadastro;
class TAdministrarCSCNFCe;
class TDistribuicaoDFe;
class TNFeEnvioWebService;

class TWebServices {
public:
    explicit TWebServices(TFisNFe& AOwner);
    ~TWebServices();
    TWebServices(const TWebServices&) = delete;
    TWebServices& operator=(const TWebServices&) = delete;

    TFisNFe& FisNFe() const { return FFisNFe; }
    TNFeRecepcao& Enviar() const { return *FEnviar; }
    TNFeRetRecepcao& Retorno() const { return *FRetorno; }
    TNFeRecibo& Recibo() const { return *FRecibo; }

    // Sends the loaded notes as one batch and, when the authority keeps it for
    // later, queries its receipt. True, or raises with the authority's text.
    bool Envia(const QString& ALote, bool ASincrono = false, bool AZipado = false);
    bool Envia(qint64 ALote, bool ASincrono = false, bool AZipado = false);

    TNFeStatusServico& StatusServico() const { return *FStatusServico; }
    TNFeConsulta& Consulta() const { return *FConsulta; }
    TNFeInutilizacao& Inutilizacao() const { return *FInutilizacao; }
    TNFeEnvEvento& EnvEvento() const { return *FEnvEvento; }
    TNFeConsultaCadastro& ConsultaCadastro() const { return *FConsultaCadastro; }
    TAdministrarCSCNFCe& AdministrarCSCNFCe() const { return *FAdministrarCSCNFCe; }
    TDistribuicaoDFe& DistribuicaoDFe() const { return *FDistribuicaoDFe; }
    TNFeEnvioWebService& EnvioWebService() const { return *FEnvioWebService; }

    // Voids a range of numbers; raises when the authority does not register it.
    void Inutiliza(const QString& ACNPJ, const QString& AJustificativa, int Ano, int Modelo,
                   int Serie, int NumeroInicial, int NumeroFinal);

private:
    TFisNFe& FFisNFe;
    // Declared in the order the services are created.
    std::unique_ptr<TNFeStatusServico> FStatusServico;
    std::unique_ptr<TNFeRecepcao> FEnviar;
    std::unique_ptr<TNFeRetRecepcao> FRetorno;
    std::unique_ptr<TNFeRecibo> FRecibo;
    std::unique_ptr<TNFeConsulta> FConsulta;
    std::unique_ptr<TNFeInutilizacao> FInutilizacao;
    std::unique_ptr<TNFeConsultaCadastro> FConsultaCadastro;
    std::unique_ptr<TNFeEnvEvento> FEnvEvento;
    std::unique_ptr<TAdministrarCSCNFCe> FAdministrarCSCNFCe;
    std::unique_ptr<TDistribuicaoDFe> FDistribuicaoDFe;
    std::unique_ptr<TNFeEnvioWebService> FEnvioWebService;
};

} // namespace velk
