// The generic sender against the fake authority: a ready status request sent
// with a given action reaches the status service with that action and the
// namespace made from it.
#include "SSLTeste.h"
#include "SefazTeste.h"
#include "UFisNFeWSEnvio.h"
#include "UFisNFeWebServices.h"

#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// The namespace expected on nfeDadosMsg below is this text up to its last slash: the part ending
// in NFeStatusServico4 stays and /nfeStatusServicoNF falls off. Changing the action means changing
// that expectation too.
const QString kAcao =
    QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF");
const QString kPedido =
    QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><consStatServ "
                   "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                   "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>");

} // namespace

TEST(EnvioWebService, StatusComAcaoDada) {
    AmbienteSefaz a;
    TNFeEnvioWebService& envio = a.nfe.WebServices().EnvioWebService();
    // Clear comes before the fields are set, so nothing from an earlier use of this service object
    // reaches the call.
    envio.Clear();
    envio.XMLEnvio = kPedido;
    envio.URLEnvio = a.sefaz.url(ServicoSefaz::StatusServico);
    envio.SoapActionEnvio = kAcao;
    EXPECT_TRUE(envio.Executar());
    // The test sets no version itself; 4.00 stands in the versao attribute of kPedido.
    EXPECT_EQ(envio.Versao(), QStringLiteral("4.00"));
    const auto r = a.sefaz.requisicoes(ServicoSefaz::StatusServico);
    // Stops the test here when the count is wrong, because the lines below index r[0].
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].erroEnvelope, QString());
    EXPECT_EQ(r[0].erroSchema, QString());
    // The recorded action is compared with its double quotes, which belong to the header value.
    EXPECT_EQ(r[0].soapAction, '"' + kAcao.toUtf8() + '"');
    EXPECT_TRUE(r[0].envelope.contains(
        "<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"));
    EXPECT_TRUE(envio.RetWS().contains("<cStat>107</cStat>")) << envio.RetWS().toStdString();
    EXPECT_EQ(a.nfe.Status(), stIdle);
    // The exact list also fails on an extra or repeated state change, not just on a wrong final
    // state.
    EXPECT_EQ(a.estados, (std::vector<TStatusFisNFe>{stEnvioWebService, stIdle}));
}

// Without an action or an address the call stops before the network.
TEST(EnvioWebService, SemAcaoOuEndereco) {
    AmbienteSefaz a;
    const struct {
        bool comUrl;
        bool comAcao;
        QString mensagem;
    } casos[] = {
        {false, true, QStringLiteral("URL não definida para: TNFeEnvioWebService")},
        {true, false, QStringLiteral("Servico não definido para: TNFeEnvioWebService")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensagem.toStdString());
        TNFeEnvioWebService& envio = a.nfe.WebServices().EnvioWebService();
        envio.Clear();
        envio.XMLEnvio = kPedido;
        envio.URLEnvio = c.comUrl ? a.sefaz.url(ServicoSefaz::StatusServico) : QString();
        envio.SoapActionEnvio = c.comAcao ? kAcao : QString();
        // Just the start of the message is compared, so the text after the class name may vary.
        EXPECT_TRUE(MensagemDe([&] { envio.Executar(); }).startsWith(c.mensagem));
    }
    // Asked without a service, and once after both cases, so a request left by either of them
    // fails here.
    EXPECT_TRUE(a.sefaz.requisicoes().empty());
}
