// Offline contingency as the customer lives it: the sale closed without
// internet prints its DANFE; when the authority is back the resend job
// transmits that very document, so the printed key and QR code are the
// authorised receipt's. And a receipt the authority names as authorised
// under another key (539) is fetched by the job and printed.
#include "Func.h"
#include "MundoCaixa.h"
#include "TelaTeste.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UECF.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWebServices.h"
#include "UMultiThreadNew.h"
#include "UPartidaVendas.h"
#include "UVendaAtual.h"
#include "VendaOffline.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <gtest/gtest.h>

using teste::ConsumidorDigitado;
using teste::MundoCaixa;
using teste::PagamentoDigitado;
using teste::s;
using velk::teste::CenarioSefaz;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

// The resend job as the sale screen's timer starts it, on its own thread and
// connection, until it has ended.
void RodaReenvioAutomatico(teste::MundoVenda& venda, velk::teste::SefazFalsa& sefaz) {
    DM->IBDataAuto.Server = QStringLiteral("127.0.0.1");
    DM->IBDataAuto.Database = venda.banco().terminal().caminho();
    DM->NFCe_Auto.Configuracoes().WebServices().SetParams(
        sefaz.TabelaServicos(QStringLiteral("NFCe"), QStringLiteral("MG"), false));
    DM->NFCe_Auto.SSL().SetArquivoCA(sefaz.caminhoAc());
    DM->EnviaNFCePendenteAuto();
    QDeadlineTimer prazo(std::chrono::minutes(5));
    while (ListaMultiThread.Count() > 0 && !prazo.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    EXPECT_EQ(ListaMultiThread.Count(), 0);
}

void RodaReenvioAutomatico(MundoCaixa& m) {
    RodaReenvioAutomatico(m.fechamento().venda(), m.sefaz());
}

struct EmissaoRegistrada {
    EmissaoRegistrada() { RegistraEmissaoNFCe(); }
    ~EmissaoRegistrada() { RegistraEmiteNFCe({}); }
};

} // namespace

// Cash with change, a consumer's CPF, two payment forms: each printed offline
// and authorised by the resend job as printed.
TEST(Contingencia, ImpressaOfflineEAutorizadaPeloReenvioAutomatico) {
    const struct {
        const char* nome;
        std::vector<PagamentoDigitado> pagamentos;
        ConsumidorDigitado consumidor;
    } casos[] = {
        {"dinheiro", {{1, QStringLiteral("50,00")}}, {}},
        {"cpf",
         {{1, QStringLiteral("50,00")}},
         {QStringLiteral("MARIA DAS DORES"), QStringLiteral("123.456.789-09")}},
        {"duas-formas", {{1, QStringLiteral("20,00")}, {4, QStringLiteral("28,00")}}, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoCaixa m;
        teste::ImpressoraDANFE impressora;
        ASSERT_TRUE(impressora.pronta()) << s(impressora.erro);
        EmissaoRegistrada emissao;
        const teste::VendaImpressa v =
            teste::FechaSemConexao(m, impressora, c.pagamentos, c.consumidor,
                                   QStringLiteral("contingencia-") + QString::fromLatin1(c.nome));
        ASSERT_GT(v.venda, 0);
        // The offline texts of the DANFE NFC-e.
        EXPECT_TRUE(v.texto.contains(QStringLiteral("EMITIDA EM CONTINGÊNCIA"))) << s(v.texto);
        EXPECT_TRUE(v.texto.contains(QStringLiteral("Pendente de autorização"))) << s(v.texto);
        const QByteArray documento = teste::ElementoNFe(v.documento);
        EXPECT_EQ(documento.count("<detPag>"), qsizetype(c.pagamentos.size()));
        if (!c.consumidor.cpf.isEmpty()) {
            EXPECT_EQ(teste::Campo(documento, QStringLiteral("CPF")),
                      QStringLiteral("12345678909"));
            // The schema takes 14 characters: the CPF goes padded with zeros.
            ASSERT_EQ(v.codigos.size(), 1);
            EXPECT_TRUE(v.codigos.front().contains(QStringLiteral("|2|00012345678909|")))
                << s(v.codigos.front());
            EXPECT_TRUE(v.texto.contains(QStringLiteral("123.456.789-09"))) << s(v.texto);
        }

        RodaReenvioAutomatico(m);
        teste::ConfereAutorizadaComoImpressa(m, impressora, v);
    }
}

// The authority records the receipt and holds its answer past the send
// time-out: the till asks about the key it sent, and the sale ends as that
// receipt, authorised, never offline under a second key of its number. The
// customer's DANFE carries that key and its protocol, the sale's change, and
// no contingency text.
TEST(Contingencia, TempoEsgotadoTerminaNaChaveAutorizada) {
    MundoCaixa m;
    teste::ImpressoraDANFE impressora;
    ASSERT_TRUE(impressora.pronta()) << s(impressora.erro);
    EmissaoRegistrada emissao;
    // As the till reads them at its start, and as they stand now. Room for an
    // instrumented TLS handshake to reach the stand-in; the answer is held
    // far longer than that.
    m.sql(QStringLiteral("UPDATE PARAMETROS SET ENVIO_TIMEOUT = 5000, N_TENTATIVAS_REENVIO = 0;"));
    EnvioTimeout = 5000;
    TentativasReenvio = 0;
    m.sefaz().seguraProximaGravada(std::chrono::seconds(30));
    const teste::VendaImpressa v = teste::FechaNoCaixa(
        m, impressora, {{1, QStringLiteral("50,00")}}, {}, QStringLiteral("tempo-esgotado"), true);
    ASSERT_GT(v.venda, 0);

    const QStringList autorizadas = m.sefaz().chavesAutorizadas();
    ASSERT_EQ(autorizadas.size(), 1);
    EXPECT_EQ(v.chave, autorizadas.front());
    EXPECT_EQ(v.chave.mid(34, 1), QStringLiteral("1"));
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 1u);
    const auto coluna = [&](const char* nome) {
        return m.terminal(QStringLiteral("SELECT %1 FROM VENDAS WHERE COD_VEN = %2")
                              .arg(QString::fromLatin1(nome))
                              .arg(v.venda));
    };
    EXPECT_EQ(coluna("OFFLINE"), QStringLiteral("0"));
    EXPECT_EQ(s(coluna("NFCE_STATUS")), "Autorizada");
    const QString protocolo = teste::Campo(m.sefaz().protocolo(v.chave), QStringLiteral("nProt"));
    EXPECT_EQ(coluna("NFCE_PROTOCOLO"), protocolo);
    EXPECT_EQ(m.terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE NFCE_NUM = %1")
                             .arg(coluna("NFCE_NUM"))),
              QStringLiteral("1"));

    // What the customer took home.
    EXPECT_FALSE(v.texto.contains(QStringLiteral("EMITIDA EM CONTINGÊNCIA"))) << s(v.texto);
    EXPECT_FALSE(v.texto.contains(QStringLiteral("Pendente de autorização"))) << s(v.texto);
    EXPECT_TRUE(v.texto.contains(protocolo)) << s(v.texto);
    EXPECT_TRUE(v.texto.contains(QStringLiteral("Troco"))) << s(v.texto);
    ASSERT_EQ(v.codigos.size(), 1) << s(v.codigos.join(u'|'));
    EXPECT_TRUE(v.codigos.front().contains(v.chave)) << s(v.codigos.front());
    EXPECT_EQ(impressora.jobs(), 1);
}

// The authority answers the kept document with 539 naming another key of the
// same number, authorised earlier (the answer of that send was lost): the
// same run of the job takes that key over, consults it for its protocol and
// XML, records the sale authorised and prints the receipt of that key (the
// consumer holds the contingency one). Nothing is left for a next run.
TEST(Contingencia, Tomada539LiquidadaEImpressaPeloMesmoReenvio) {
    MundoCaixa m;
    teste::ImpressoraDANFE impressora;
    ASSERT_TRUE(impressora.pronta()) << s(impressora.erro);
    EmissaoRegistrada emissao;
    const teste::VendaImpressa v = teste::FechaSemConexao(
        m, impressora, {{1, QStringLiteral("50,00")}}, {}, QStringLiteral("contingencia-539"));
    ASSERT_GT(v.venda, 0);

    // The same sale sent as a normal document before the connection fell:
    // authorised, its signed file kept beside the contingency one.
    velk::NotaFiscal& nota = DM->NFCe.NotasFiscais().Items(0);
    nota.NFe().Ide.tpEmis = velk::teNormal;
    nota.NFe().Ide.dhCont = 0;
    nota.NFe().Ide.xJust.clear();
    DM->NFCe.NotasFiscais().GerarNFe();
    DM->NFCe.NotasFiscais().Assinar();
    DM->NFCe.NotasFiscais().Validar();
    const QString normal = nota.NumID();
    ASSERT_NE(normal, v.chave);
    DM->NFCe.WebServices().Envia(QStringLiteral("1"), true, false);
    const QByteArray protocolo = m.sefaz().protocolo(normal);
    ASSERT_FALSE(protocolo.isEmpty());
    const QString nProt = teste::Campo(protocolo, QStringLiteral("nProt"));

    CenarioSefaz duplicada = CenarioSefaz::Codigo(104, 539);
    duplicada.xMotivoItem = QStringLiteral("Rejeição: Duplicidade de NF-e, com diferença na "
                                           "Chave de Acesso [chNFe:%1][nRec:%2]")
                                .arg(normal, nProt);
    m.sefaz().enfileira(ServicoSefaz::Autorizacao, duplicada);
    {
        RoteiroModal roteiro; // no window may come
        RodaReenvioAutomatico(m);
    }
    const auto coluna = [&](const char* nome) {
        return m.terminal(QStringLiteral("SELECT %1 FROM VENDAS WHERE COD_VEN = %2")
                              .arg(QString::fromLatin1(nome))
                              .arg(v.venda));
    };
    EXPECT_EQ(coluna("CHAVE_NFCE"), normal);
    EXPECT_EQ(coluna("OFFLINE"), QStringLiteral("0"));
    EXPECT_EQ(s(coluna("NFCE_STATUS")), "Autorizada");
    EXPECT_EQ(coluna("NFCE_PROTOCOLO"), nProt);
    const QByteArray xml = coluna("ARQ_XML").toUtf8();
    EXPECT_TRUE(xml.contains("<nfeProc")) << xml.left(200).toStdString();
    EXPECT_EQ(teste::Campo(xml.mid(xml.indexOf("<protNFe")), QStringLiteral("chNFe")), normal);
    EXPECT_EQ(teste::Campo(xml.mid(xml.indexOf("<protNFe")), QStringLiteral("nProt")), nProt);
    // Printed now: the receipt of the authorised key.
    const QList<int> jobs = impressora.cups.aguardaJobs(impressora.fila, 2);
    ASSERT_EQ(jobs.size(), 2) << s(impressora.cups.finalDoLog());
    // Two authorisation requests in all: the normal document and the kept one.
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 2u);
    // A next run finds nothing to send nor to print.
    RodaReenvioAutomatico(m);
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 2u);
    EXPECT_EQ(impressora.jobs(), 2);
}

// The authority authorised, but the sale's row refused the answer (a failed
// store): the sale stays pending under the authorised key, without protocol,
// and the resend job fetches protocol and XML. It was printed at the closing:
// the job prints nothing.
TEST(Contingencia, AutorizadaSemGravarFicaPendenteAteOReenvio) {
    teste::MundoEmissao m;
    const int venda = m.VendaPadrao();
    // The row takes no protocol while the check stands.
    m.sql(QStringLiteral("ALTER TABLE VENDAS ADD CONSTRAINT CK_SEM_PROTOCOLO CHECK "
                         "(NFCE_PROTOCOLO IS NULL);"));
    EXPECT_TRUE(EmiteNFCe(venda, false));
    EXPECT_TRUE(ImprimirNFCe);
    const QString chave = DM->NFCe.NotasFiscais().Items(0).NumID();
    ASSERT_FALSE(m.sefaz().protocolo(chave).isEmpty());
    EXPECT_EQ(m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed(), chave);
    EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);
    EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_CSTAT")).toInt(), 100);
    EXPECT_TRUE(m.coluna(venda, QStringLiteral("NFCE_PROTOCOLO")).isNull());
    EXPECT_TRUE(m.coluna(venda, QStringLiteral("ARQ_XML")).isNull());
    m.sql(QStringLiteral("ALTER TABLE VENDAS DROP CONSTRAINT CK_SEM_PROTOCOLO;"));

    ImprimirNFCe = false;
    RodaReenvioAutomatico(m.venda(), m.sefaz());
    EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 0);
    EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_STATUS")).toString().trimmed(),
              QStringLiteral("Autorizada"));
    EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_PROTOCOLO")).toString(),
              teste::Campo(m.sefaz().protocolo(chave), QStringLiteral("nProt")));
    const QByteArray xml = m.coluna(venda, QStringLiteral("ARQ_XML")).toString().toUtf8();
    EXPECT_TRUE(xml.contains("<nfeProc")) << xml.left(200).toStdString();
    EXPECT_EQ(teste::Campo(xml.mid(xml.indexOf("<protNFe")), QStringLiteral("chNFe")), chave);
    // Looked up once, sent once.
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size(), 1u);
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 1u);
    EXPECT_FALSE(ImprimirNFCe);
}

// The authority refuses the kept contingency document for what it says: the
// refusal is handled as any resend's (778: stored, not sent), the refused key
// goes to the sale's note, and the next resend makes a new document of the
// sale under the same number.
TEST(Contingencia, DocumentoGuardadoRecusadoERefeitoComOMesmoNumero) {
    teste::MundoEmissao m;
    RegistraEmissaoNFCe();
    const int venda = m.VendaPadrao();
    InternetAtiva = false;
    EXPECT_TRUE(EmiteNFCe(venda, false));
    InternetAtiva = true;
    const QString offline = m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
    const int numero = m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt();
    ASSERT_EQ(offline.mid(34, 1), QStringLiteral("9"));
    m.sefaz().enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(104, 778));
    EmissaoSilenciosa = true;
    EXPECT_FALSE(EmiteNFCe(venda, true));
    EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_STATUS")).toString().trimmed(),
              QStringLiteral("Rejeitada"));
    EXPECT_EQ(m.coluna(venda, QStringLiteral("OBS")).toString(),
              QStringLiteral("NFC-e em contingência recusada, chave ") + offline);
    EXPECT_TRUE(m.coluna(venda, QStringLiteral("CHAVE_NFCE")).isNull());
    EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);

    EXPECT_TRUE(EmiteNFCe(venda, true));
    EmissaoSilenciosa = false;
    const auto pedidos = m.sefaz().requisicoes(ServicoSefaz::Autorizacao);
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_TRUE(pedidos[0].envelope.contains(offline.toUtf8()));
    EXPECT_FALSE(pedidos[1].envelope.contains(offline.toUtf8()));
    const QString nova = m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
    EXPECT_NE(nova, offline);
    EXPECT_EQ(nova.mid(34, 1), QStringLiteral("1"));
    EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt(), numero);
    EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 0);
    EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_STATUS")).toString().trimmed(),
              QStringLiteral("Autorizada"));
    RegistraEmiteNFCe({});
}

// A resend of the kept contingency document answered by the service (paused,
// throttled, uncatalogued), a certificate or the transport keeps the key the
// consumer holds and the printed file: the next resend sends that very
// document. Only a refusal of the document's content makes it again.
TEST(Contingencia, DocumentoGuardadoMantidoSalvoRecusaDoConteudo) {
    const struct {
        int cStat;
        int cStatItem;
        const char* motivo;
        bool refeito;
    } casos[] = {
        {108, 0, "Serviço Paralisado Momentaneamente (curto prazo)", false},
        {109, 0, "Serviço Paralisado sem Previsão", false},
        {656, 0, "Rejeição: Consumo Indevido", false},
        {678, 0, "Rejeição: Uso Indevido", false},
        {999, 0, "Rejeição: Erro não catalogado", false},
        {280, 0, "Rejeição: Certificado Transmissor inválido", false},
        {104, 291, "Rejeição: Certificado Assinatura Data Validade", false},
        {104, 225, "Rejeição: Falha no Schema XML da NFe", true},
        {104, 778, "Rejeição: Informado NCM inexistente", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cStatItem ? c.cStatItem : c.cStat);
        teste::MundoEmissao m;
        const int venda = m.VendaPadrao();
        InternetAtiva = false;
        ASSERT_TRUE(EmiteNFCe(venda, false));
        InternetAtiva = true;
        const QString offline = m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
        ASSERT_EQ(offline.mid(34, 1), QStringLiteral("9"));
        const QString arquivo =
            velk::MapeiaCaminho(DM->NFCe.NotasFiscais().Items(0).CalcularNomeArquivoCompleto());
        ASSERT_TRUE(arquivo.endsWith(offline + QStringLiteral("-nfe.xml"))) << s(arquivo);
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << s(arquivo);
        const QByteArray impresso = f.readAll();
        f.close();

        CenarioSefaz resposta = CenarioSefaz::Codigo(c.cStat, c.cStatItem);
        if (c.cStatItem)
            resposta.xMotivoItem = QString::fromUtf8(c.motivo);
        else
            resposta.xMotivo = QString::fromUtf8(c.motivo);
        m.sefaz().enfileira(ServicoSefaz::Autorizacao, resposta);
        EmissaoSilenciosa = true;
        {
            RoteiroModal roteiro; // silent: no window may come
            EXPECT_FALSE(EmiteNFCe(venda, true));
        }
        const QString chave = m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
        EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);
        if (c.refeito) {
            EXPECT_TRUE(chave.isEmpty()) << s(chave);
            EXPECT_EQ(m.coluna(venda, QStringLiteral("OBS")).toString(),
                      QStringLiteral("NFC-e em contingência recusada, chave ") + offline);
        } else {
            EXPECT_EQ(chave, offline);
            EXPECT_TRUE(m.coluna(venda, QStringLiteral("OBS")).toString().isEmpty());
            QFile g(arquivo);
            ASSERT_TRUE(g.open(QIODevice::ReadOnly));
            EXPECT_EQ(g.readAll(), impresso);
        }

        // The next resend: the printed document itself, or a new one.
        {
            RoteiroModal roteiro;
            EXPECT_TRUE(EmiteNFCe(venda, true));
        }
        EmissaoSilenciosa = false;
        const auto pedidos = m.sefaz().requisicoes(ServicoSefaz::Autorizacao);
        ASSERT_EQ(pedidos.size(), 2u);
        EXPECT_TRUE(pedidos[0].envelope.contains(offline.toUtf8()));
        EXPECT_EQ(pedidos[1].envelope.contains(offline.toUtf8()), !c.refeito);
        EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_STATUS")).toString().trimmed(),
                  QStringLiteral("Autorizada"));
        EXPECT_EQ(m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed() == offline,
                  !c.refeito);
    }
}

// A receipt printed at the till, authorised there or printed offline and
// authorised later by the resend job, is not printed again at the next start.
TEST(Contingencia, ImpressaNoCaixaNaoVoltaNaPartida) {
    const struct {
        const char* nome;
        bool comInternet;
    } casos[] = {{"autorizada no caixa", true}, {"contingencia autorizada pelo reenvio", false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoCaixa m;
        teste::ImpressoraDANFE impressora;
        ASSERT_TRUE(impressora.pronta()) << s(impressora.erro);
        // The start reads the terminal's printer: a reprint would reach it.
        m.sql(QStringLiteral("UPDATE CAIXA SET NFCE_IMPRESSORA = 'DANFE Caixa 1', "
                             "NFCE_TIPO_IMPRESSAO = 'BOBINA';"));
        EmissaoRegistrada emissao;
        const QString foto = QStringLiteral("impressa-no-caixa-") + QString::fromLatin1(c.nome);
        const teste::VendaImpressa v =
            c.comInternet
                ? teste::FechaNoCaixa(m, impressora, {{1, QStringLiteral("50,00")}}, {}, foto, true)
                : teste::FechaSemConexao(m, impressora, {{1, QStringLiteral("50,00")}}, {}, foto);
        ASSERT_GT(v.venda, 0);
        if (!c.comInternet)
            RodaReenvioAutomatico(m);
        const auto coluna = [&](const char* nome) {
            return m.terminal(QStringLiteral("SELECT %1 FROM VENDAS WHERE COD_VEN = %2")
                                  .arg(QString::fromLatin1(nome))
                                  .arg(v.venda));
        };
        ASSERT_EQ(s(coluna("NFCE_STATUS")), "Autorizada");
        EXPECT_EQ(coluna("OFFLINE"), QStringLiteral("0"));
        EXPECT_EQ(coluna("NFCE_IMPRESSA"), QStringLiteral("S"));

        VerificaVendasNaPartida({}, [] { return true; });
        EXPECT_EQ(impressora.cups.jobsRecebidos(impressora.fila), 1);
    }
}
