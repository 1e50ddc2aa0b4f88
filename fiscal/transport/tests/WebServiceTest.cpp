// The call template of the tax-authority services: the envelope as sent, the
// endpoint and the standard names, the certificate check, the saved files,
// the log, the status and every kind of failure, against the fake authority.
#include "SSLTeste.h"
#include "SefazTeste.h"
#include "UFisDFeException.h"
#include "UFisDFeWebService.h"
#include "UFisNFeWebServices.h"
#include "UNFeXmlWriter.h"
#include "URelogio.h"
#include "VelkTeste.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;
using testing::HasSubstr;

namespace {

const QByteArray kDeclaracao = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
const QByteArray kConsStatServ = QByteArrayLiteral(
    "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
    "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>");
const QString kNsStatus =
    QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4");
const QString kErroStatus = QStringLiteral(
    "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.");

// A status service as a service class fills the template: its layout, files,
// request, answer element, log and error texts. Switches make it misbehave.
class TServicoStatusTeste : public TNFeWebService {
public:
    explicit TServicoStatusTeste(TFisNFe* dono) : TNFeWebService(dono) { Clear(); }

    QString ClassName() const override { return QStringLiteral("TServicoStatusTeste"); }
    void Clear() override {
        TNFeWebService::Clear();
        FPStatus = stNFeStatusServico;
        FPLayout = LayNfeStatusServico;
        FPArqEnv = semArqEnv ? QString() : QStringLiteral("ped-sta");
        FPArqResp = QStringLiteral("sta");
        cStat = 0;
    }

    // The envelope of the current fields, built without a call.
    QByteArray Envelope(const QString& servico, const QString& versao, const QByteArray& dados) {
        FPServico = servico;
        FPVersaoServico = versao;
        FPDadosMsg = dados;
        MontarEnvelopeSoap();
        return FPEnvelopeSoap;
    }

    using TDFeWebService::AssinarDadosMsg;
    using TNFeWebService::AjustarOpcoes;
    using TNFeWebService::ModeloDaChave;
    using TNFeWebService::TimeZoneConf;

    int cStat = 0;
    QByteArray dados = kConsStatServ;
    bool semArqEnv = false, semUrl = false, semServico = false, semAcao = false;
    bool leituraFalha = false;

protected:
    void DefinirURL() override {
        TNFeWebService::DefinirURL();
        if (semUrl)
            FPURL.clear();
    }
    void DefinirServicoEAction() override {
        TNFeWebService::DefinirServicoEAction();
        if (semServico)
            FPServico.clear();
        if (semAcao)
            FPSoapAction.clear();
    }
    void DefinirDadosMsg() override { FPDadosMsg = dados; }
    bool TratarResposta() override {
        LerRetWS({QStringLiteral("nfeStatusServicoNF2Result"),
                  QStringLiteral("NfeStatusServicoNFResult"), QStringLiteral("nfeResultMsg")});
        VerificarRetornoVazio();
        if (leituraFalha)
            throw std::runtime_error("leitura");
        const qsizetype i = FPRetWS.indexOf("<cStat>");
        cStat = FPRetWS.mid(i + 7, FPRetWS.indexOf("</cStat>") - i - 7).toInt();
        return cStat == 107;
    }
    QString MontarMsgLog() override { return QStringLiteral("Status: %1").arg(cStat); }
    QString MontarMsgErro(const std::exception&) override { return kErroStatus; }
};

// A service that provides none of its steps.
class TServicoVazio : public TDFeWebService {
public:
    using TDFeWebService::TDFeWebService;
    QString ClassName() const override { return QStringLiteral("TServicoVazio"); }
    using TDFeWebService::DefinirDadosMsg;
    using TDFeWebService::DefinirServicoEAction;
    using TDFeWebService::GerarVersaoDadosSoap;
    using TDFeWebService::TratarResposta;
};

QByteArray Arquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(ausente)");
}

QString Erro(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const EFisDFeException& e) {
        return e.Mensagem();
    }
    return {};
}

const QDateTime kMomento(QDate(2024, 5, 1), QTime(10, 20, 30));

} // namespace

// The status request of layout 4.00 reaches the authority as this exact
// envelope (declaration, no SOAP header), with its action and the shop's
// certificate; the request and the answer are saved as "<time>-ped-sta.xml"
// and "<time>-sta.xml" in the folder for saved files; the log and the
// component status follow the call.
TEST(WebService, StatusChegaComOEnvelopeExatoESalvaOsArquivos) {
    FixaRelogio(kMomento);
    AmbienteSefaz a;
    TServicoStatusTeste servico(&a.nfe);
    QByteArray transmitido;
    int statusTransmitido = 0;
    a.nfe.SetOnTransmitted([&](const QByteArray& xml, int status) {
        transmitido = xml;
        statusTransmitido = status;
    });

    EXPECT_TRUE(servico.Executar());
    EXPECT_EQ(servico.cStat, 107);
    EXPECT_EQ(statusTransmitido, 200);

    const QByteArray esperado =
        kDeclaracao +
        "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>"
        "<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">" +
        kConsStatServ + "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
    const std::vector<RequisicaoSefaz> recebidas = a.sefaz.requisicoes();
    ASSERT_EQ(recebidas.size(), 1u);
    const RequisicaoSefaz& r = recebidas.front();
    EXPECT_EQ(r.envelope, esperado);
    EXPECT_EQ(servico.EnvelopeSoap(), esperado);
    EXPECT_EQ(transmitido, esperado);
    EXPECT_EQ(r.soapAction, (u'"' + kNsStatus + QStringLiteral("/nfeStatusServicoNF\"")).toUtf8());
    EXPECT_EQ(r.tipoConteudo, QByteArrayLiteral("application/soap+xml; charset=utf-8"));
    EXPECT_EQ(r.assuntoCertificado, a.certificado.assunto());
    EXPECT_EQ(r.erroEnvelope, QString());
    EXPECT_EQ(r.erroSchema, QString());

    EXPECT_EQ(servico.URL(), a.sefaz.url(ServicoSefaz::StatusServico));
    EXPECT_EQ(servico.Servico(), kNsStatus);
    EXPECT_EQ(servico.VersaoServico(), QStringLiteral("4.00"));
    EXPECT_EQ(servico.RetWS(), SefazFalsa::MensagemDaResposta(servico.RetornoWS()));

    const QString docs = a.PastaSalvar();
    EXPECT_EQ(Arquivo(docs + QStringLiteral("20240501102030-ped-sta.xml")),
              kDeclaracao + kConsStatServ);
    EXPECT_EQ(Arquivo(docs + QStringLiteral("20240501102030-sta.xml")),
              kDeclaracao + servico.RetWS());
    EXPECT_EQ(QDir(docs).entryList(QDir::Files).size(), 2);

    EXPECT_EQ(a.log, (QStringList{QStringLiteral("Inicio TServicoStatusTeste"),
                                  QStringLiteral("Status: 107")}));
    EXPECT_EQ(a.estados, (std::vector<TStatusFisNFe>{stNFeStatusServico, stIdle}));
}

// With WebServices.Salvar the envelopes are saved too; without ArqEnv no
// request file is written at all.
TEST(WebService, ArquivosDoEnvelopeESemArqEnv) {
    FixaRelogio(kMomento);
    AmbienteSefaz a;
    a.nfe.Configuracoes().WebServices().SetSalvar(true);
    TServicoStatusTeste servico(&a.nfe);
    servico.semArqEnv = true;
    EXPECT_TRUE(servico.Executar());
    const QString docs = a.PastaSalvar();
    EXPECT_EQ(QDir(docs).entryList(QDir::Files),
              (QStringList{QStringLiteral("20240501102030-sta-soap.xml"),
                           QStringLiteral("20240501102030-sta.xml")}));
    EXPECT_EQ(Arquivo(docs + QStringLiteral("20240501102030-sta-soap.xml")), servico.RetornoWS());

    servico.semArqEnv = false;
    EXPECT_TRUE(servico.Executar());
    EXPECT_EQ(Arquivo(docs + QStringLiteral("20240501102030-ped-sta-soap.xml")),
              servico.EnvelopeSoap());
}

// Below layout 4.00 the envelope carries the SOAP header with the state code
// and the version.
TEST(WebService, EnvelopeComCabecalhoAbaixoDe400) {
    AmbienteSefaz a;
    a.nfe.Configuracoes().Geral().SetVersaoDF(ve310);
    TServicoStatusTeste servico(&a.nfe);
    EXPECT_EQ(servico.Envelope(QStringLiteral("urn:ns"), QStringLiteral("3.10"), "<dados/>"),
              QByteArrayLiteral(
                  "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                  "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Header>"
                  "<nfeCabecMsg xmlns=\"urn:ns\"><cUF>35</cUF><versaoDados>3.10</versaoDados>"
                  "</nfeCabecMsg></soap12:Header><soap12:Body><nfeDadosMsg xmlns=\"urn:ns\">"
                  "<dados/></nfeDadosMsg></soap12:Body></soap12:Envelope>"));
}

// An action "*" in the services table sends no SOAPAction header.
TEST(WebService, AcaoAsteriscoNaoEnviaCabecalho) {
    AmbienteSefaz a;
    QStringList tabela = a.sefaz.TabelaServicos();
    tabela.insert(1, QStringLiteral("SoapAction=SOAP_TESTE"));
    tabela << QStringLiteral("[SOAP_TESTE]") << QStringLiteral("NFeStatusServico_4.00=*");
    a.nfe.Configuracoes().WebServices().SetParams(tabela);
    TServicoStatusTeste servico(&a.nfe);
    EXPECT_TRUE(servico.Executar());
    EXPECT_EQ(servico.SoapAction(), QString());
    ASSERT_EQ(a.sefaz.requisicoes().size(), 1u);
    EXPECT_EQ(a.sefaz.requisicoes().front().soapAction, QByteArray());
}

// What is missing before the send stops the call with its text, logged, and
// nothing goes out.
TEST(WebService, FaltasAntesDoEnvio) {
    struct Caso {
        bool semUrl, semServico, semAcao;
        QString erro;
    };
    const Caso casos[] = {
        {true, false, false, QStringLiteral("URL não definida para: TServicoStatusTeste")},
        {false, true, false, QStringLiteral("Servico não definido para: TServicoStatusTeste")},
        {false, false, true, QStringLiteral("SoapAction não definido para: TServicoStatusTeste")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.erro.toStdString());
        AmbienteSefaz a;
        TServicoStatusTeste servico(&a.nfe);
        servico.semUrl = c.semUrl;
        servico.semServico = c.semServico;
        servico.semAcao = c.semAcao;
        EXPECT_EQ(Erro([&] { servico.Executar(); }), c.erro);
        EXPECT_TRUE(a.log.contains(QStringLiteral("ERRO: ") + c.erro));
        EXPECT_TRUE(a.sefaz.requisicoes().empty());
    }

    AmbienteSefaz a;
    TServicoVazio vazio(&a.nfe);
    EXPECT_EQ(Erro([&] { vazio.Executar(); }),
              QStringLiteral("DefinirURL não implementado para: TServicoVazio"));
    const std::pair<std::function<void()>, QString> passos[] = {
        {[&] { vazio.DefinirServicoEAction(); }, QStringLiteral("DefinirServicoEAction")},
        {[&] { vazio.DefinirDadosMsg(); }, QStringLiteral("DefinirDadosMsg")},
        {[&] { vazio.TratarResposta(); }, QStringLiteral("TratarResposta")},
        {[&] { vazio.GerarVersaoDadosSoap(); }, QStringLiteral("GerarVersaoDadosSoap")},
    };
    for (const auto& [passo, nome] : passos)
        EXPECT_EQ(Erro(passo), nome + QStringLiteral(" não implementado para: TServicoVazio"));
}

// An expired certificate stops the call before any network access; with the
// check off the request goes out (and the authority refuses the handshake).
TEST(WebService, CertificadoVencido) {
    OpcoesCertificado opcoes = CertificadoDaLoja();
    opcoes.validoDe = QDateTime::currentDateTime().addYears(-2);
    opcoes.validoAte = QDateTime::currentDateTime().addDays(-3);
    AmbienteSefaz a(opcoes);
    TServicoStatusTeste servico(&a.nfe);
    const QString vencimento = a.nfe.SSL().CertDataVenc().toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(vencimento, opcoes.validoAte.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")));

    const QString erro =
        QStringLiteral("Data de Validade do Certificado já expirou: ") + vencimento;
    EXPECT_EQ(Erro([&] { servico.Executar(); }), erro);
    EXPECT_TRUE(a.log.contains(QStringLiteral("ERRO: ") + erro));
    EXPECT_EQ(a.nfe.Status(), stIdle);

    a.nfe.Configuracoes().Certificados().SetVerificarValidade(false);
    EXPECT_THAT(Erro([&] { servico.Executar(); }).toStdString(),
                HasSubstr("Falha no handshake TLS com o servidor"));
    EXPECT_TRUE(a.sefaz.requisicoes().empty());
}

// Without the client certificate the authority refuses the TLS handshake:
// nothing reaches it and the transport's error says so.
TEST(WebService, SemCertificadoAAutoridadeRecusaOHandshake) {
    AmbienteSefaz a;
    a.nfe.SSL().SetUseCertificateHTTP(false);
    QByteArray envelope = kDeclaracao + kConsStatServ;
    const QString erro =
        Erro([&] { a.nfe.SSL().Enviar(envelope, a.sefaz.url(ServicoSefaz::StatusServico), {}); });
    EXPECT_THAT(erro.toStdString(),
                HasSubstr("Erro: 12175 - Falha no handshake TLS com o servidor"));
    EXPECT_TRUE(a.sefaz.requisicoes().empty());
}

// An authority that does not answer: the call ends in the time-out exception
// soon after the time-out, logged.
TEST(WebService, TempoEsgotadoLevantaEFisDFeExceptionTimeOut) {
    AmbienteSefaz a;
    // Room for the TLS handshake of a loaded or instrumented run (one second
    // did not always reach the authority), still far below its silence.
    a.nfe.Configuracoes().WebServices().SetTimeOut(5000);
    a.sefaz.define(ServicoSefaz::StatusServico, CenarioSefaz::Trava(std::chrono::seconds(30)));
    TServicoStatusTeste servico(&a.nfe);

    QElapsedTimer relogio;
    relogio.start();
    bool esgotou = false;
    try {
        servico.Executar();
    } catch (const EFisDFeExceptionTimeOut& e) {
        esgotou = true;
        EXPECT_EQ(e.Mensagem(), QStringLiteral("Connection Time Out"));
    }
    EXPECT_TRUE(esgotou);
    // Far below the authority's 30 s silence, with room for a loaded machine.
    EXPECT_LT(relogio.elapsed(), 15000);
    EXPECT_TRUE(a.log.contains(QStringLiteral("ERRO: Connection Time Out")));
    EXPECT_EQ(a.sefaz.requisicoes().size(), 1u);
    EXPECT_EQ(a.nfe.Status(), stIdle);
}

// An HTTP error passes with the transport's text; a handler of send errors
// that asks for a new try gets one.
TEST(WebService, ErroHttpERetentativa) {
    AmbienteSefaz a;
    a.sefaz.enfileira(ServicoSefaz::StatusServico, CenarioSefaz::Http(500));
    a.sefaz.enfileira(ServicoSefaz::StatusServico, CenarioSefaz::Http(503));
    TServicoStatusTeste servico(&a.nfe);
    const QString url = a.sefaz.url(ServicoSefaz::StatusServico);
    EXPECT_THAT(Erro([&] { servico.Executar(); }).toStdString(),
                HasSubstr(("Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + url).toStdString()));

    std::vector<int> erros;
    a.nfe.SetOnTransmitError([&](int http, int interno, const QString& endereco,
                                 const QByteArray& dados, const QString&, bool& retentar, bool&) {
        erros.push_back(http);
        EXPECT_EQ(interno, 0);
        EXPECT_EQ(endereco, url);
        EXPECT_EQ(dados, servico.EnvelopeSoap());
        retentar = erros.size() < 2;
    });
    EXPECT_TRUE(servico.Executar());
    EXPECT_EQ(erros, std::vector<int>{503});
    EXPECT_EQ(a.sefaz.requisicoes().size(), 3u);
}

// An answer without the expected element, or with it empty, is no answer;
// the log line and the answer files are written all the same.
TEST(WebService, RespostaSemElementoEsperado) {
    FixaRelogio(kMomento);
    const QByteArray vazio = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
        "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">  \r\n "
        "</nfeResultMsg></soap:Body></soap:Envelope>");
    for (const CenarioSefaz& cenario : {CenarioSefaz::Malformado(), CenarioSefaz::Fixo(vazio)}) {
        AmbienteSefaz a;
        a.nfe.Configuracoes().WebServices().SetSalvar(true);
        a.sefaz.define(ServicoSefaz::StatusServico, cenario);
        TServicoStatusTeste servico(&a.nfe);
        const QString erro = Erro([&] { servico.Executar(); });
        ASSERT_FALSE(servico.RetornoWS().isEmpty());
        EXPECT_EQ(erro, QStringLiteral("Erro ao obter resposta do webservice.\r\n") +
                            QString::fromUtf8(servico.RetornoWS()));
        EXPECT_TRUE(a.log.contains(QStringLiteral("Status: 0")));
        EXPECT_TRUE(a.log.contains(QStringLiteral("ERRO: ") + erro));
        EXPECT_EQ(Arquivo(a.PastaSalvar() + QStringLiteral("20240501102030-sta-soap.xml")),
                  servico.RetornoWS());
    }
}

// Any other failure while reading the answer carries the service's error text.
TEST(WebService, FalhaDeLeituraComOTextoDoServico) {
    AmbienteSefaz a;
    TServicoStatusTeste servico(&a.nfe);
    servico.leituraFalha = true;
    EXPECT_EQ(Erro([&] { servico.Executar(); }), kErroStatus + QStringLiteral("\r\nleitura"));
    EXPECT_TRUE(
        a.log.contains(QStringLiteral("ERRO: ") + kErroStatus + QStringLiteral("\r\nleitura")));
}

// A log handler that takes the errors turns them into a false result.
TEST(WebService, ErroTratadoPeloLogDevolveFalso) {
    AmbienteSefaz a;
    a.nfe.Configuracoes().WebServices().SetTimeOut(1000);
    a.sefaz.define(ServicoSefaz::StatusServico, CenarioSefaz::Trava(std::chrono::seconds(30)));
    QStringList linhas;
    a.nfe.SetOnGerarLog([&](const QString& linha, bool& tratado) {
        linhas << linha;
        tratado = linha.startsWith(QStringLiteral("ERRO: "));
    });
    TServicoStatusTeste servico(&a.nfe);
    EXPECT_FALSE(servico.Executar());
    EXPECT_TRUE(linhas.contains(QStringLiteral("ERRO: Connection Time Out")));
}

// A host may carry out the exchange itself; it gets the envelope as it would
// travel: headed by the declaration, except when it holds a signed document.
TEST(WebService, OnTransmitFazATrocaEDeclaracaoSoSemAssinatura) {
    AmbienteSefaz a;
    const QByteArray resposta = QByteArrayLiteral(
        "<soap:Envelope><soap:Body><nfeResultMsg><retConsStatServ><cStat>107</cStat>"
        "</retConsStatServ></nfeResultMsg></soap:Body></soap:Envelope>");
    QByteArray enviado;
    int interno = 0;
    a.nfe.SetOnTransmit([&](const QByteArray& dados, const QString& url, const QString& acao,
                            const QString& mime, QByteArray& retorno, int& http, int& codigo) {
        enviado = dados;
        EXPECT_EQ(url, a.sefaz.url(ServicoSefaz::StatusServico));
        EXPECT_EQ(acao, kNsStatus + QStringLiteral("/nfeStatusServicoNF"));
        EXPECT_EQ(mime, QString());
        retorno = resposta;
        http = 200;
        codigo = interno;
    });
    TServicoStatusTeste servico(&a.nfe);
    struct Caso {
        QByteArray dados;
        bool comDeclaracao;
    };
    const Caso casos[] = {
        {kConsStatServ, true},
        {QByteArrayLiteral("<inutNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>"
                           "</inutNFe>"),
         false},
    };
    for (const Caso& c : casos) {
        servico.dados = c.dados;
        EXPECT_TRUE(servico.Executar());
        EXPECT_EQ(enviado.startsWith(kDeclaracao), c.comDeclaracao);
        EXPECT_TRUE(enviado.endsWith("<nfeDadosMsg xmlns=\"" + kNsStatus.toUtf8() + "\">" +
                                     c.dados + "</nfeDadosMsg></soap12:Body></soap12:Envelope>"));
    }
    EXPECT_TRUE(a.sefaz.requisicoes().empty());

    interno = 12029;
    EXPECT_EQ(Erro([&] { servico.Executar(); }), QStringLiteral("Erro ao Transmitir"));
}

// With Visualizar the answer summary is shown in a message box.
TEST(WebService, VisualizarMostraOResumo) {
    AmbienteSefaz a;
    a.nfe.Configuracoes().WebServices().SetVisualizar(true);
    QString texto;
    RoteiroModal roteiro;
    roteiro.espera(QStringLiteral("TServicoStatusTeste"), [&](QDialog& janela) {
        texto = static_cast<QMessageBox&>(janela).text();
        janela.accept();
    });
    TServicoStatusTeste servico(&a.nfe);
    EXPECT_TRUE(servico.Executar());
    EXPECT_EQ(texto, QStringLiteral("Status: 107"));
}

// The answer element: the first of the names found (with or without a
// prefix, letter case ignored), trimmed; an empty one counts as absent.
TEST(WebService, ElementoDaResposta) {
    const QStringList nomes{QStringLiteral("nfeAutorizacaoLoteResult"),
                            QStringLiteral("nfeResultMsg")};
    const QByteArray real =
        LeArquivo(PastaDados() + QStringLiteral("/soap/retorno-autorizacao-104-100.xml"));
    const QByteArray conteudo = ElementoDaResposta(real, nomes);
    EXPECT_TRUE(conteudo.startsWith("<retEnviNFe versao=\"4.00\""));
    EXPECT_TRUE(conteudo.endsWith("</retEnviNFe>"));

    struct Caso {
        QByteArray resposta;
        QByteArray esperado;
    };
    const Caso casos[] = {
        {"<a:NFERESULTMSG x=\"1\"> <ret/> </a:NFERESULTMSG>", "<ret/>"},
        {"<nfeAutorizacaoLoteResult> </nfeAutorizacaoLoteResult><nfeResultMsg>x</nfeResultMsg>",
         "x"},
        {"<nfeResultMsgX>x</nfeResultMsgX>", ""},
        {"<nfeResultMsg/>", ""},
        {"", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ElementoDaResposta(c.resposta, nomes), c.esperado) << c.resposta.constData();
}

// The standard names of the layout 4.00 services fill what the services table
// leaves empty.
TEST(WebService, NomesPadraoDosServicos400) {
    struct Caso {
        TLayOut layout;
        const char* servico;
        const char* operacao;
    };
    const Caso casos[] = {
        {LayNfeStatusServico, "NFeStatusServico4", "nfeStatusServicoNF"},
        {LayNfeAutorizacao, "NFeAutorizacao4", "nfeAutorizacaoLote"},
        {LayNfeRetAutorizacao, "NFeRetAutorizacao4", "nfeRetAutorizacaoLote"},
        {LayNfeConsulta, "NFeConsultaProtocolo4", "nfeConsultaNF"},
        {LayNfeInutilizacao, "NFeInutilizacao4", "nfeInutilizacaoNF"},
        {LayNFeEvento, "NFeRecepcaoEvento4", "nfeRecepcaoEvento"},
        {LayNfeCadastro, "CadConsultaCadastro4", "consultaCadastro"},
        {LayAdministrarCSCNFCe, "CscNFCe", "admCscNFCe"},
        {LayDistDFeInt, "NFeDistribuicaoDFe", "nfeDistDFeInteresse"},
    };
    for (const Caso& c : casos) {
        QString servico, operacao;
        EXPECT_TRUE(NomesServicoV4(c.layout, servico, operacao));
        EXPECT_EQ(servico, QLatin1String(c.servico));
        EXPECT_EQ(operacao, QLatin1String(c.operacao));
    }
    QString servico, operacao;
    EXPECT_FALSE(NomesServicoV4(LayNFeURLQRCode, servico, operacao));
}

// Request data signed for a service: the signed text becomes DadosMsg; a
// failure carries the service's text before the signer's.
TEST(WebService, AssinarDadosMsg) {
    AmbienteSefaz a;
    TServicoStatusTeste servico(&a.nfe);
    const QByteArray inut = QByteArrayLiteral(
        "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut "
        "Id=\"ID1\"><tpAmb>2</tpAmb></infInut></inutNFe>");
    servico.AssinarDadosMsg(inut, QStringLiteral("inutNFe"), QStringLiteral("infInut"),
                            QStringLiteral("Falha ao assinar"));
    EXPECT_TRUE(servico.DadosMsg().startsWith(inut.chopped(10)));
    EXPECT_THAT(servico.DadosMsg().toStdString(), HasSubstr("<Reference URI=\"#ID1\">"));

    const QString erroDoAssinador = Erro(
        [&] { a.nfe.SSL().Assinar(inut, QStringLiteral("outro"), QStringLiteral("infInut")); });
    ASSERT_FALSE(erroDoAssinador.isEmpty());
    for (const QString& texto : {QStringLiteral("Falha ao assinar"), QString()})
        EXPECT_EQ(Erro([&] {
                      servico.AssinarDadosMsg(inut, QStringLiteral("outro"),
                                              QStringLiteral("infInut"), texto);
                  }),
                  texto.isEmpty() ? erroDoAssinador
                                  : texto + QStringLiteral("\r\n") + erroDoAssinador);
}

// The writers of the documents a service composes take the general settings;
// a key names its model, else the settings do.
TEST(WebService, OpcoesDeEscritaEModeloDaChave) {
    AmbienteSefaz a;
    TConfiguracoesNFe& c = a.nfe.Configuracoes();
    c.Geral().SetFormatoAlerta(QStringLiteral("%TAG%: %MSG%"));
    c.Geral().SetRetirarAcentos(false);
    c.Geral().SetRetirarEspacos(false);
    c.Geral().SetIdentarXML(true);
    c.WebServices().SetQuebradeLinha(QStringLiteral("#"));
    c.WebServices().TimeZoneConf().ModoDeteccao = tzManual;
    TServicoStatusTeste servico(&a.nfe);
    TGeradorOpcoes gerador;
    servico.AjustarOpcoes(gerador);
    TNFeXmlWriterOptions escrita;
    servico.AjustarOpcoes(escrita);
    EXPECT_EQ(gerador.FormatoAlerta, QStringLiteral("%TAG%: %MSG%"));
    EXPECT_EQ(escrita.FormatoAlerta, QStringLiteral("%TAG%: %MSG%"));
    EXPECT_FALSE(gerador.RetirarAcentos || escrita.RetirarAcentos);
    EXPECT_FALSE(gerador.RetirarEspacos || escrita.RetirarEspacos);
    EXPECT_TRUE(gerador.IdentarXML && escrita.IdentarXML);
    EXPECT_EQ(gerador.QuebraLinha, QStringLiteral("#"));
    EXPECT_EQ(escrita.QuebraLinha, QStringLiteral("#"));
    EXPECT_EQ(servico.TimeZoneConf().ModoDeteccao, tzManual);

    const struct {
        const char* chave;
        TpcnModeloDF modelo;
    } casos[] = {
        {"35240511222333000181550010000010011123456780", moNFe},
        {" 35240511222333000181650010000010011123456780 ", moNFCe},
        {"35240511222333000181590010000010011123456780", moNFCe},
        {"", moNFCe},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(servico.ModeloDaChave(QString::fromLatin1(caso.chave)), caso.modelo)
            << caso.chave;
}
