/*
 * Gives the NF-e services their common call steps and holds the concrete service objects. The
 * layout in FPLayout picks the endpoint and, from layout 4.00 on, the names that complete it.
 * DefinirURL has to run before DefinirServicoEAction, because it clears the fields the latter
 * fills in. PrepararServico and EncerrarServico form a pair around a call: the first saves what
 * the second puts back.
 */
#include "UFisNFeWebServices.h"

#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "UFisNFeComponente.h"
#include "UFisNFeConversao.h"
#include "UFisNFeServicos.h"
#include "UFisNFeWSCSC.h"
#include "UFisNFeWSCadastro.h"
#include "UFisNFeWSDistribuicao.h"
#include "UFisNFeWSEnvio.h"
#include "UFisNFeWSEvento.h"
#include "UFisNFeWSInutilizacao.h"
#include "UFisNFeWSRecepcao.h"
#include "UFisNFeWSStatus.h"

namespace velk {

// On false both output strings keep the caller's contents, as they are assigned only after a case
// has matched.
bool NomesServicoV4(TLayOut layout, QString& servico, QString& operacao) {
    struct Nomes {
        const char* servico;
        const char* operacao;
    };
    Nomes nomes{nullptr, nullptr};
    switch (layout) {
    case LayNfeStatusServico:
        nomes = {"NFeStatusServico4", "nfeStatusServicoNF"};
        break;
    case LayNfeAutorizacao:
        nomes = {"NFeAutorizacao4", "nfeAutorizacaoLote"};
        break;
    case LayNfeRetAutorizacao:
        nomes = {"NFeRetAutorizacao4", "nfeRetAutorizacaoLote"};
        break;
    case LayNfeConsulta:
        nomes = {"NFeConsultaProtocolo4", "nfeConsultaNF"};
        break;
    case LayNfeInutilizacao:
        nomes = {"NFeInutilizacao4", "nfeInutilizacaoNF"};
        break;
    // The three event layouts share these names but are still passed as distinct layouts to the
    // endpoint lookup.
    case LayNFeCCe:
    case LayNFeEvento:
    case LayNFeEventoAN:
        nomes = {"NFeRecepcaoEvento4", "nfeRecepcaoEvento"};
        break;
    case LayNfeCadastro:
        nomes = {"CadConsultaCadastro4", "consultaCadastro"};
        break;
    case LayAdministrarCSCNFCe:
        nomes = {"CscNFCe", "admCscNFCe"};
        break;
    case LayDistDFeInt:
        nomes = {"NFeDistribuicaoDFe", "nfeDistDFeInteresse"};
        break;
    default:
        return false;
    }
    servico = QString::fromLatin1(nomes.servico);
    operacao = QString::fromLatin1(nomes.operacao);
    return true;
}

TNFeWebService::TNFeWebService(TFisNFe* AOwner) : TDFeWebService(AOwner) {
    FPLayout = LayNfeStatusServico;
    // During construction a virtual call would stop at this class anyway: a derived Clear does not
    // run here, so a derived service cannot count on it for its own fields.
    TNFeWebService::Clear();
}

TFisNFe& TNFeWebService::FisNFe() const {
    // Unchecked downcast, valid because the constructor accepts only a TFisNFe as owner.
    return static_cast<TFisNFe&>(*FPDFeOwner);
}

TConfiguracoesNFe& TNFeWebService::ConfiguracoesNFe() const {
    return static_cast<TConfiguracoesNFe&>(*FPConfiguracoes);
}

void TNFeWebService::Clear() {
    TDFeWebService::Clear();
    FPStatus = stIdle;
    // Clear accepts a null owner; PrepararServico and EncerrarServico dereference it directly.
    if (FPDFeOwner)
        FPDFeOwner->SSL().SetUseCertificateHTTP(true);
}

void TNFeWebService::PrepararServico() {
    TDFeWebService::PrepararServico();
    // Saved after the base step, so its changes are part of what is restored, and before the
    // header is cleared, or EncerrarServico would put back an empty one.
    FOldSSLType = FPDFeOwner->SSL().SSLType();
    FOldHeaderElement = FPHeaderElement;
    // From layout 4.00 on the envelope has no SOAP header.
    if (ConfiguracoesNFe().Geral().VersaoDF() > ve310)
        FPHeaderElement.clear();
    FisNFe().SetStatus(FPStatus);
}

// Needs a preceding PrepararServico: without it the initial LT_TLSv1_2 and an empty header would
// be written over the current settings.
void TNFeWebService::EncerrarServico() {
    FPDFeOwner->SSL().SetSSLType(FOldSSLType);
    FPHeaderElement = FOldHeaderElement;
    FisNFe().SetStatus(stIdle);
}

void TNFeWebService::DefinirURL() {
    // Emptied first so that a field the lookup leaves alone does not keep the endpoint of an
    // earlier call.
    FPVersaoServico.clear();
    FPURL.clear();
    FPServico.clear();
    FPSoapAction.clear();
    double versao = 0;
    FisNFe().LerServicoDeParams(FPLayout, versao, FPURL, FPServico, FPSoapAction);
    FPVersaoServico = VersaoComDuasCasas(versao);
}

void TNFeWebService::DefinirServicoEAction() {
    QString servico, operacao;
    // Older layouts, and layouts without an entry in NomesServicoV4, go to the base step.
    if (ConfiguracoesNFe().Geral().VersaoDF() < ve400 ||
        !NomesServicoV4(FPLayout, servico, operacao)) {
        TDFeWebService::DefinirServicoEAction();
        return;
    }
    // A value from the table wins over the built one. For LayNfeStatusServico with both fields
    // empty, the service becomes the namespace plus NFeStatusServico4, and the action adds
    // /nfeStatusServicoNF to that. The service must be settled first, since the action is built
    // from it.
    if (FPServico.isEmpty())
        FPServico = ObterNameSpaceWsdl() + servico;
    if (FPSoapAction.isEmpty())
        FPSoapAction = FPServico + u'/' + operacao;
}

QString TNFeWebService::GerarVersaoDadosSoap() {
    // The version DefinirURL stored is reused; the lookup runs only when there is none, and its
    // result stays in the field.
    if (FPVersaoServico.isEmpty())
        FPVersaoServico = FisNFe().LerVersaoDeParams(FPLayout);
    return QStringLiteral("<versaoDados>") + FPVersaoServico + QStringLiteral("</versaoDados>");
}

void TNFeWebService::AjustarOpcoes(TGeradorOpcoes& opcoes) const {
    const TGeralConfNFe& geral = ConfiguracoesNFe().Geral();
    opcoes.FormatoAlerta = geral.FormatoAlerta();
    opcoes.RetirarAcentos = geral.RetirarAcentos();
    opcoes.RetirarEspacos = geral.RetirarEspacos();
    opcoes.IdentarXML = geral.IdentarXML();
    opcoes.QuebraLinha = ConfiguracoesNFe().WebServices().QuebradeLinha();
}

// Copies the same five settings as the other overload. A change made in one alone would let
// documents differ by the way they are written.
void TNFeWebService::AjustarOpcoes(TFisXmlWriterOptions& opcoes) const {
    const TGeralConfNFe& geral = ConfiguracoesNFe().Geral();
    opcoes.FormatoAlerta = geral.FormatoAlerta();
    opcoes.RetirarAcentos = geral.RetirarAcentos();
    opcoes.RetirarEspacos = geral.RetirarEspacos();
    opcoes.IdentarXML = geral.IdentarXML();
    opcoes.QuebraLinha = ConfiguracoesNFe().WebServices().QuebradeLinha();
}

const TTimeZoneConf& TNFeWebService::TimeZoneConf() const {
    return ConfiguracoesNFe().WebServices().TimeZoneConf();
}

TpcnModeloDF TNFeWebService::ModeloDaChave(const QString& chave) const {
    // Positions count from zero, so mid(20, 2) is digits 21 and 22. The key must come without a
    // prefix, which would shift them; a key too short gives empty text and falls through to the
    // configured model.
    const QString modelo = chave.trimmed().mid(20, 2);
    if (modelo == u"55")
        return moNFe;
    if (modelo == u"65")
        return moNFCe;
    return ConfiguracoesNFe().Geral().ModeloDF();
}

void TNFeWebService::DefinirURLDe(TpcnModeloDF modelo, const QString& autorizador) {
    FPVersaoServico.clear();
    FPURL.clear();
    FPServico.clear();
    FPSoapAction.clear();
    const TConfiguracoesNFe& c = ConfiguracoesNFe();
    // Starts from the configured version, where DefinirURL starts from 0; the same variable is
    // formatted after the lookup.
    double versao = VersaoDFParaNumero(c.Geral().VersaoDF());
    FisNFe().LerServicoDeParams(ModeloDFParaPrefixo(modelo), autorizador,
                                c.WebServices().Ambiente(), LayOutParaServico(FPLayout), versao,
                                FPURL, FPServico, FPSoapAction);
    FPVersaoServico = VersaoComDuasCasas(versao);
}

// The owner's note list, event object and SSL settings must already exist here: the first two are
// passed to the constructors, and TNFeWebService::Clear reaches the third.
TWebServices::TWebServices(TFisNFe& AOwner)
    : FFisNFe(AOwner), FStatusServico(std::make_unique<TNFeStatusServico>(&AOwner)),
      FEnviar(std::make_unique<TNFeRecepcao>(&AOwner, AOwner.NotasFiscais())),
      FRetorno(std::make_unique<TNFeRetRecepcao>(&AOwner, AOwner.NotasFiscais())),
      FRecibo(std::make_unique<TNFeRecibo>(&AOwner, AOwner.NotasFiscais())),
      FConsulta(std::make_unique<TNFeConsulta>(&AOwner, AOwner.NotasFiscais())),
      FInutilizacao(std::make_unique<TNFeInutilizacao>(&AOwner)),
      FConsultaCadastro(std::make_unique<TNFeConsultaCadastro>(&AOwner)),
      FEnvEvento(std::make_unique<TNFeEnvEvento>(&AOwner, AOwner.EventoNFe())),
      FAdministrarCSCNFCe(std::make_unique<TAdministrarCSCNFCe>(&AOwner)),
      FDistribuicaoDFe(std::make_unique<TDistribuicaoDFe>(&AOwner)),
      FEnvioWebService(std::make_unique<TNFeEnvioWebService>(&AOwner)) {}

// Defined where the service types are complete, as unique_ptr needs to delete them. Left to
// themselves, the members would go in reverse order of declaration.
TWebServices::~TWebServices() {
    // Freed in the order of creation.
    FStatusServico.reset();
    FEnviar.reset();
    FRetorno.reset();
    FRecibo.reset();
    FConsulta.reset();
    FInutilizacao.reset();
    FConsultaCadastro.reset();
    FEnvEvento.reset();
    FAdministrarCSCNFCe.reset();
    FDistribuicaoDFe.reset();
    FEnvioWebService.reset();
}

void TWebServices::Inutiliza(const QString& ACNPJ, const QString& AJustificativa, int Ano,
                             int Modelo, int Serie, int NumeroInicial, int NumeroFinal) {
    QString cnpj;
    // Punctuation is dropped before the check, so 12.345.678/0001-95 is validated and sent on as
    // 12345678000195.
    for (const QChar c : ACNPJ)
        if (c >= u'0' && c <= u'9')
            cnpj += c;
    if (!ValidarCNPJouCPF(cnpj))
        throw EFisNFeException(QStringLiteral("CNPJ: ") + cnpj + QStringLiteral(", inválido."));
    // The authority refuses a range that ends before it starts: not sent.
    if (NumeroFinal < NumeroInicial)
        throw EFisNFeException(QStringLiteral("Faixa de inutilização inválida: %1 a %2.")
                                   .arg(NumeroInicial)
                                   .arg(NumeroFinal));

    // The object is reused between calls, so each input is set again. Both checks come earlier, so
    // a refused call leaves its previous values alone. Equal limits pass them: 10 to 10 voids one
    // number.
    TNFeInutilizacao& inutilizacao = *FInutilizacao;
    inutilizacao.SetCNPJ(cnpj);
    inutilizacao.SetModelo(Modelo);
    inutilizacao.SetSerie(Serie);
    inutilizacao.SetAno(Ano);
    inutilizacao.SetNumeroInicial(NumeroInicial);
    inutilizacao.SetNumeroFinal(NumeroFinal);
    inutilizacao.SetJustificativa(AJustificativa);
    if (!inutilizacao.Executar())
        FFisNFe.GerarException(inutilizacao.Msg());
}

} // namespace velk
