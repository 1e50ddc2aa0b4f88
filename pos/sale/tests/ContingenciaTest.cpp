// Offline contingency as the customer lives it: the sale closed without
// internet prints its DANFE; when the authority is back the resend job
// transmits that very document, so the printed key and QR code are the
// authorised receipt's. And a receipt the authority names as authorised
// under another key (539) is fetched by the job and printed.
#include "MundoCaixa.h"
#include "TelaTeste.h"
#include "UDM.h"
#include "UECF.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWebServices.h"
#include "UMultiThreadNew.h"
#include "UVendaAtual.h"
#include "VendaOffline.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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
void RodaReenvioAutomatico(MundoCaixa& m) {
    DM->IBDataAuto.Server = QStringLiteral("127.0.0.1");
    DM->IBDataAuto.Database = m.fechamento().venda().banco().terminal().caminho();
    DM->NFCe_Auto.Configuracoes().WebServices().SetParams(
        m.sefaz().TabelaServicos(QStringLiteral("NFCe"), QStringLiteral("MG"), false));
    DM->NFCe_Auto.SSL().SetArquivoCA(m.sefaz().caminhoAc());
    DM->EnviaNFCePendenteAuto();
    QDeadlineTimer prazo(std::chrono::minutes(5));
    while (ListaMultiThread.Count() > 0 && !prazo.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    EXPECT_EQ(ListaMultiThread.Count(), 0);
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

// The authority answers the kept document with 539 naming another key of the
// same number, authorised earlier (the answer of that send was lost): the
// sale takes that key over without its protocol and stays pending; the next
// run of the job fetches the protocol and the XML and prints the receipt.
TEST(Contingencia, Tomada539SemProtocoloBuscadaEImpressaPeloReenvio) {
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
    QString aviso;
    {
        RoteiroModal roteiro;
        roteiro.espera(TituloVELK(), teste::Responde(aviso));
        RodaReenvioAutomatico(m);
    }
    EXPECT_EQ(s(aviso), "Nota já autorizada. Consulte a nota para atualizar seu status!");
    const auto coluna = [&](const char* nome) {
        return m.terminal(QStringLiteral("SELECT %1 FROM VENDAS WHERE COD_VEN = %2")
                              .arg(QString::fromLatin1(nome))
                              .arg(v.venda));
    };
    // Pending under the authorised key until its protocol and XML are here.
    EXPECT_EQ(coluna("CHAVE_NFCE"), normal);
    EXPECT_EQ(coluna("OFFLINE"), QStringLiteral("1"));
    EXPECT_EQ(coluna("NFCE_CSTAT"), QStringLiteral("539"));
    EXPECT_TRUE(coluna("NFCE_PROTOCOLO").isEmpty());
    EXPECT_EQ(impressora.jobs(), 1);

    RodaReenvioAutomatico(m);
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
}
