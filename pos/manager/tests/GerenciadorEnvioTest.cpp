// Sending from the manager: the status service, the batch of pending
// receipts and validate-and-send, through the sale layer's real issue and
// the fake authority.
#include "BancoTeste.h"
#include "ExportacaoTeste.h"
#include "Func.h"
#include "MundoGerenciador.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UECF.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWebServices.h"
#include "UIndicesTerminal.h"
#include "UInutilizaNFCe.h"
#include "UPartidaVendas.h"
#include "URelogio.h"
#include "UStatus.h"
#include "UVendaAtual.h"
#include "UVendasCaixaVELK.h"
#include "VendaOffline.h"

#include <QFile>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using teste::MundoGerenciador;
using teste::NotaTeste;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using velk::teste::CenarioSefaz;
using velk::teste::RoteiroModal;
using velk::teste::SefazFalsa;
using velk::teste::ServicoSefaz;

namespace {

// Records the sales handed to the issue instead of issuing them.
struct EmissaoGravada {
    QList<int> vendas;
    QList<bool> silenciosa;
    std::function<void(int)> aoEmitir;
    EmissaoGravada() {
        RegistraEmiteNFCe([this](int venda, bool reenvio) {
            EXPECT_TRUE(reenvio);
            vendas << venda;
            silenciosa << EmissaoSilenciosa;
            if (aoEmitir)
                aoEmitir(venda);
            return true;
        });
    }
    ~EmissaoGravada() { RegistraEmiteNFCe({}); }
};

// A real sale kept in offline contingency by its first issue.
int Contingencia(MundoGerenciador& m) {
    const int venda = m.emissao().VendaPadrao();
    InternetAtiva = false;
    EXPECT_TRUE(EmiteNFCe(venda, false));
    InternetAtiva = true;
    EmissaoSilenciosa = false;
    EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);
    return venda;
}

QString Status(MundoGerenciador& m, int venda) {
    return m.emissao().coluna(venda, QStringLiteral("NFCE_STATUS")).toString().trimmed();
}

} // namespace

TEST(GerenciadorEnvio, ConsultaWebService) {
    MundoGerenciador m;
    auto f = m.Abre();
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_consulta_webserver->click();
    }
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Status WebService"));
    EXPECT_TRUE(m.vistas[0].texto.startsWith(QStringLiteral("Status NFC-e : ")));
    EXPECT_THAT(m.vistas[0].texto.toStdString(), HasSubstr(SefazFalsa::Motivo(107).toStdString()));
    EXPECT_TRUE(m.vistas[0].texto.endsWith(QStringLiteral("(107)")));

    // A service that hangs past the time-out.
    EnvioTimeout = 1000;
    m.sefaz().define(ServicoSefaz::StatusServico, CenarioSefaz::Trava(std::chrono::seconds(8)));
    m.vistas.clear();
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_consulta_webserver->click();
    }
    EnvioTimeout = 0;
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("Status WebService"));
    EXPECT_TRUE(m.vistas[0].texto.startsWith(QStringLiteral("ERRO NFC-e: ")))
        << m.vistas[0].texto.toStdString();
}

// Thirteen receipts that cannot go: twelve numbers a line, all still offline.
TEST(GerenciadorEnvio, PendentesNaoEnviados) {
    MundoGerenciador m;
    RegistraEmissaoNFCe();
    const int base = Contingencia(m);
    QList<int> vendas;
    for (int n = 2001; n <= 2013; ++n)
        vendas << m.CopiaVenda(base, n, MundoGerenciador::Chave(n, 1, 9));
    m.sql(QStringLiteral("UPDATE VENDAS SET NFCE_SERIE = 9 WHERE COD_VEN = %1;").arg(base));
    auto f = m.Abre();
    f->ui.Image11->click();
    ASSERT_EQ(f->QNFce.rowCount(), 13);
    InternetAtiva = false;
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_enviar_pendentes->click();
    }
    InternetAtiva = true;
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].titulo, QStringLiteral("VELK NFC-e"));
    EXPECT_EQ(
        m.vistas[0].texto,
        QStringLiteral("Nota(s) não enviada(s): \r\r2013, 2012, 2011, 2010, 2009, 2008, 2007, "
                       "2006, 2005, 2004, 2003, 2002\r2001"));
    for (const int v : vendas)
        EXPECT_EQ(m.emissao().coluna(v, QStringLiteral("OFFLINE")).toInt(), 1);
    EXPECT_FALSE(EmissaoSilenciosa);
    EXPECT_FALSE(SemImpressaoLote);
    RegistraEmiteNFCe({});
}

// Contingency receipts authorised by the batch; a click on the status window
// during the third send stops the batch after it.
TEST(GerenciadorEnvio, PendentesAutorizadosEInterrompidos) {
    MundoGerenciador m;
    QList<int> vendas;
    for (int i = 0; i < 4; ++i)
        vendas << Contingencia(m);
    int chamadas = 0;
    RegistraEmiteNFCe([&](int venda, bool reenvio) {
        if (++chamadas == 3)
            QTimer::singleShot(0, [] {
                if (TfrmStatus* s = DM->JanelaStatus(); s && s->isVisible())
                    QTest::mouseClick(s, Qt::LeftButton);
            });
        return EmiteNFCe(venda, reenvio);
    });
    auto f = m.Abre();
    f->ui.Image11->click();
    ASSERT_EQ(f->QNFce.rowCount(), 4);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_enviar_pendentes->click();
    }
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].texto, QStringLiteral("Todas as notas elegíveis enviadas!"));
    EXPECT_EQ(chamadas, 3);
    QStringList status;
    for (const int v : vendas)
        status << Status(m, v);
    EXPECT_EQ(status.count(QStringLiteral("Autorizada")), 3);
    EXPECT_EQ(f->QNFce.rowCount(), 1);
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-pendentes-interrompido"));

    // The next batch sends the one left.
    m.vistas.clear();
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_enviar_pendentes->click();
    }
    for (const int v : vendas)
        EXPECT_EQ(Status(m, v), QStringLiteral("Autorizada"));
    EXPECT_EQ(chamadas, 4);
    RegistraEmiteNFCe({});
}

// The back office reads what the batch's resend recorded as soon as it is
// recorded, not at the next start: the contingency receipt it never had
// reads authorised.
TEST(GerenciadorEnvio, VELKLeOReenvioNaHora) {
    MundoGerenciador m;
    RegistraEmissaoNFCe();
    const int venda = Contingencia(m);
    teste::LigaExportacaoVELK(m);
    SincronizaVendas(venda);
    const QString colunas = QStringLiteral("OFFLINE, NFCE_STATUS, NFCE_PROTOCOLO");
    const auto terminal = [&] {
        return velk::teste::LinhasDaConsulta(
            DM->IBDatabase.Banco(),
            QStringLiteral("SELECT %1 FROM VENDAS WHERE COD_VEN = %2").arg(colunas).arg(venda));
    };
    const auto retaguarda = [&] {
        return velk::teste::LinhasDaConsulta(
            m.emissao().venda().banco().retaguarda().conexao(),
            QStringLiteral("SELECT %1 FROM LANCNFCE1 WHERE COD_VEN = %2").arg(colunas).arg(venda));
    };
    // A receipt without authorisation time is not exported by the closing.
    ASSERT_EQ(retaguarda(), QStringList());
    auto f = m.Abre();
    f->ui.Image11->click();
    ASSERT_EQ(f->QNFce.rowCount(), 1);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_enviar_pendentes->click();
    }
    ASSERT_EQ(Status(m, venda), QStringLiteral("Autorizada"))
        << m.textos().join(u'\n').toStdString();
    EXPECT_EQ(retaguarda(), terminal());
    EXPECT_THAT(retaguarda().value(0).toStdString(), ::testing::StartsWith("0|Autorizada|"));
    RegistraEmiteNFCe({});
}

// Which rows a batch hands over: offline ones and corrected ones.
TEST(GerenciadorEnvio, PendentesElegiveis) {
    MundoGerenciador m;
    NotaTeste off;
    off.numero = 10;
    off.offline = 1;
    off.protocolo.clear();
    const int v10 = m.Nota(off);
    NotaTeste corrigida;
    corrigida.numero = 11;
    corrigida.protocolo.clear();
    corrigida.cstat = 204;
    corrigida.corrigida = QStringLiteral("S");
    const int v11 = m.Nota(corrigida);
    NotaTeste rejeitada = corrigida;
    rejeitada.numero = 12;
    rejeitada.corrigida = QStringLiteral("N");
    m.Nota(rejeitada);
    NotaTeste autorizada;
    autorizada.numero = 13;
    m.Nota(autorizada);
    // Given up by the till: it waits for its voiding, never sent.
    NotaTeste desistida = off;
    desistida.numero = 14;
    m.sql(QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 1 WHERE COD_VEN = %1;")
              .arg(m.Nota(desistida)));
    auto f = m.Abre();
    EmissaoGravada emissao;
    RoteiroModal roteiro;
    m.Responde(roteiro);
    f->ui.cmd_enviar_pendentes->click();
    EXPECT_THAT(emissao.vendas, ElementsAre(v11, v10));
    EXPECT_THAT(emissao.silenciosa, ElementsAre(true, true));
    EXPECT_EQ(m.textos(), QStringList{QStringLiteral("Todas as notas elegíveis enviadas!")});
}

// A sale whose state cannot be read (the terminal's connection refuses the
// read) is not sent, and that is said: the batch lists it as not sent, never
// "Todas as notas elegíveis enviadas!", and validate-and-send reports the
// error instead of calling it given up.
TEST(GerenciadorEnvio, SituacaoIlegivelNaoEnviadaEDita) {
    MundoGerenciador m;
    NotaTeste off;
    off.numero = 10;
    off.offline = 1;
    off.protocolo.clear();
    const int v10 = m.Nota(off);
    NotaTeste outra = off;
    outra.numero = 11;
    const int v11 = m.Nota(outra);
    auto f = m.Abre();
    ASSERT_EQ(f->QNFce.rowCount(), 2);
    EmissaoGravada emissao;
    // After the first send the connection holds a transaction of its own:
    // every later read of a sale's state on it fails.
    QSqlDatabase db = DM->IBDatabase.Banco();
    emissao.aoEmitir = [&](int) { ASSERT_TRUE(db.transaction()); };
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_enviar_pendentes->click();
    }
    EXPECT_THAT(emissao.vendas, ElementsAre(v11));
    EXPECT_EQ(m.textos(), QStringList{QStringLiteral("Nota(s) não enviada(s): \r\r10")});

    m.vistas.clear();
    const QList<TLinhaNFce> linhas = f->QNFce.Linhas();
    for (int i = 0; i < linhas.size(); ++i)
        if (linhas[i].COD_VEN == v10)
            f->ui.DBGrid1->selectRow(i);
    ASSERT_EQ(f->Atual()->COD_VEN, v10);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_valida_nfce->click();
    }
    db.rollback();
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_TRUE(m.vistas[0].texto.startsWith(
        QStringLiteral("Erro ao ler a situação da NFC-e 10, não enviada!")))
        << m.vistas[0].texto.toStdString();
    EXPECT_THAT(emissao.vendas, ElementsAre(v11));
}

// Validate and send: each refusal, the contingency age question, the change
// zeroed before a resend after 869, a 539 sent for real.
TEST(GerenciadorEnvio, ValidarEEnviar) {
    MundoGerenciador m;
    const auto nota = [&](int numero, int cstat, int offline, const QString& corrigida,
                          const QDate& data = QDate(2025, 3, 14)) {
        NotaTeste n;
        n.numero = numero;
        n.cstat = cstat;
        n.offline = offline;
        n.protocolo.clear();
        n.corrigida = corrigida;
        n.dataVen = data;
        return m.Nota(n);
    };
    nota(563, 563, 1, QStringLiteral("N"));
    nota(101, 101, 0, QStringLiteral("N"));
    const int v204 = nota(204, 204, 0, QStringLiteral("N"));
    const int v205 = nota(205, 204, 0, QStringLiteral("S"));
    nota(230, 232, 0, QStringLiteral("N"));
    const int v8 = nota(808, 0, 1, QStringLiteral("N"), QDate(2025, 3, 6));
    const int v9 = nota(909, 0, 1, QStringLiteral("N"), QDate(2025, 3, 5));
    const int v869 = nota(869, 869, 0, QStringLiteral("N"));
    m.sql(QStringLiteral("INSERT INTO VENDAS_FORMAS_PAGAMENTO VALUES (%1, 1, 50);"
                         "INSERT INTO VENDAS_FORMAS_PAGAMENTO VALUES (%1, 2, 21);")
              .arg(v869));
    NotaTeste aut;
    aut.numero = 100;
    m.Nota(aut);
    m.sql(QStringLiteral("UPDATE VENDAS SET CANCELADA_VEN = 1 WHERE COD_VEN = %1;")
              .arg(nota(707, 0, 1, QStringLiteral("N"))));
    auto f = m.Abre();
    EmissaoGravada emissao;
    QString trocoNoEnvio;
    emissao.aoEmitir = [&](int venda) {
        if (venda == v869)
            trocoNoEnvio = m.valor(QStringLiteral("SELECT VALOR FROM VENDAS_FORMAS_PAGAMENTO WHERE "
                                                  "COD_VENDA = %1 AND COD_FORMA = 2")
                                       .arg(v869))
                               .toString();
    };
    const QString correcao = QStringLiteral("NFC-e deve ser corrigida no VELK para continuar!");
    const struct {
        int numero;
        bool sim;
        int janelas;
        QString texto; // start of the first window's text
        int enviada;   // sale handed to the issue, 0: none
    } casos[] = {
        {563, true, 1, QStringLiteral("NFC-e Inutilizada!"), 0},
        {101, true, 1, QStringLiteral("NFC-e Cancelada!"), 0},
        {100, true, 1, QStringLiteral("NFC-e já Autorizada!"), 0},
        // The authority holds the receipt under its key: nothing to correct.
        {204, true, 0, QString(), v204},
        {230, true, 1, correcao, 0},
        {205, true, 0, QString(), v205},
        {808, true, 0, QString(), v8},
        {909, false, 1, QStringLiteral("NFC-e emitida a mais de 7 dias"), 0},
        {909, true, 1, QStringLiteral("NFC-e emitida a mais de 7 dias"), v9},
        {869, true, 0, QString(), v869},
        {707, true, 1, QStringLiteral("NFC-e não emitida, pendente de inutilização!"), 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.numero);
        f->ui.Image2->click();
        f->ui.EdtDataIni->setText(QStringLiteral("01/03/2025"));
        f->BtnOkClick();
        MundoGerenciador::Seleciona(*f, c.numero);
        m.vistas.clear();
        emissao.vendas.clear();
        EmissaoSilenciosa = true;
        {
            RoteiroModal roteiro;
            for (int i = 0; i < c.janelas; ++i)
                m.Responde(roteiro, c.sim);
            f->ui.cmd_valida_nfce->click();
        }
        ASSERT_EQ(m.vistas.size(), c.janelas);
        if (c.janelas)
            EXPECT_TRUE(m.vistas[0].texto.startsWith(c.texto)) << m.vistas[0].texto.toStdString();
        if (c.enviada) {
            EXPECT_THAT(emissao.vendas, ElementsAre(c.enviada));
            EXPECT_THAT(emissao.silenciosa, testing::Contains(false));
        } else {
            EXPECT_TRUE(emissao.vendas.isEmpty());
        }
    }
    EXPECT_EQ(trocoNoEnvio.toDouble(), 0.0);
    EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).empty());
}

// A receipt rejected with 539 goes to the authority for real, and the
// manager is told what was authorised.
TEST(GerenciadorEnvio, ValidarEEnviar539) {
    MundoGerenciador m;
    RegistraEmissaoNFCe();
    const int venda = Contingencia(m);
    m.sql(QStringLiteral("UPDATE VENDAS SET OFFLINE = 0, NFCE_CSTAT = 539, NFCE_STATUS = "
                         "'Rejeitada' WHERE COD_VEN = %1;")
              .arg(venda));
    auto f = m.Abre();
    ASSERT_EQ(f->QNFce.rowCount(), 1);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_valida_nfce->click();
    }
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 1u);
    EXPECT_EQ(Status(m, venda), QStringLiteral("Autorizada"));
    EXPECT_EQ(m.textos(),
              QStringList{QStringLiteral("NFC-e %1 série 1 enviada e autorizada!\r\rProtocolo: %2")
                              .arg(m.emissao().coluna(venda, QStringLiteral("NFCE_NUM")).toInt())
                              .arg(m.emissao()
                                       .coluna(venda, QStringLiteral("NFCE_PROTOCOLO"))
                                       .toString()
                                       .trimmed())});
    EXPECT_EQ(f->QNFce.Linhas().front().NFCE_STATUS, QStringLiteral("Autorizada"));
    RegistraEmiteNFCe({});
}

// A contingency receipt whose number the authority holds under another key
// (the normal document of the same sale, sent before the connection fell,
// its answer lost): the resend's 539 names that key, which is consulted at
// once. Either road records the sale authorised under it with its protocol
// and XML and the receipt owed (the consumer holds the contingency one); the
// manager says so as of any authorisation.
TEST(GerenciadorEnvio, Reenvio539LiquidaPelaChaveQueASefazTem) {
    for (const bool lote : {false, true}) {
        SCOPED_TRACE(lote ? "Enviar Pendentes" : "Validar e Enviar");
        MundoGerenciador m;
        RegistraEmissaoNFCe();
        const int venda = Contingencia(m);
        velk::NotaFiscal& nota = DM->NFCe.NotasFiscais().Items(0);
        const QString offline = nota.NumID();
        nota.NFe().Ide.tpEmis = velk::teNormal;
        nota.NFe().Ide.dhCont = 0;
        nota.NFe().Ide.xJust.clear();
        DM->NFCe.NotasFiscais().GerarNFe();
        DM->NFCe.NotasFiscais().Assinar();
        DM->NFCe.NotasFiscais().Validar();
        const QString normal = nota.NumID();
        ASSERT_NE(normal, offline);
        DM->NFCe.WebServices().Envia(QStringLiteral("1"), true, false);
        ASSERT_FALSE(m.sefaz().protocolo(normal).isEmpty());
        auto f = m.Abre();
        ASSERT_EQ(f->QNFce.rowCount(), 1);
        {
            RoteiroModal roteiro;
            m.Responde(roteiro);
            if (lote)
                f->ui.cmd_enviar_pendentes->click();
            else
                f->ui.cmd_valida_nfce->click();
        }
        const auto coluna = [&](const char* nome) {
            return m.emissao().coluna(venda, QString::fromLatin1(nome)).toString().trimmed();
        };
        EXPECT_EQ(coluna("CHAVE_NFCE"), normal);
        EXPECT_EQ(coluna("OFFLINE"), QStringLiteral("0"));
        EXPECT_EQ(coluna("NFCE_STATUS"), QStringLiteral("Autorizada"));
        const QString nProt = teste::Campo(m.sefaz().protocolo(normal), QStringLiteral("nProt"));
        EXPECT_EQ(coluna("NFCE_PROTOCOLO"), nProt);
        EXPECT_TRUE(coluna("ARQ_XML").contains(QStringLiteral("<protNFe")));
        EXPECT_EQ(coluna("NFCE_IMPRESSA"), QStringLiteral("N"));
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 2u);
        EXPECT_EQ(m.textos(),
                  QStringList{lote ? QStringLiteral("Todas as notas elegíveis enviadas!")
                                   : QStringLiteral("NFC-e %1 série 1 enviada e "
                                                    "autorizada!\r\rProtocolo: %2")
                                         .arg(coluna("NFCE_NUM"), nProt)});
        RegistraEmiteNFCe({});
    }
}

// The start says once, at its end, what it settled of what the last run left
// unfinished: a resend interrupted after the authority authorised it, and a
// voiding asked whose answer was never recorded.
TEST(GerenciadorEnvio, PartidaDizUmaVezOQueAcertou) {
    MundoGerenciador m;
    RegistraEmissaoNFCe();
    RegistraInutilizacaoNFCe();
    const int reenviada = Contingencia(m);
    EmissaoSilenciosa = true;
    ASSERT_TRUE(EmiteNFCe(reenviada, true));
    EmissaoSilenciosa = false;
    ASSERT_EQ(Status(m, reenviada), QStringLiteral("Autorizada"));
    const int numero = m.emissao().coluna(reenviada, QStringLiteral("NFCE_NUM")).toInt();
    // The end of the program came before the answer was stored, its send
    // still marked in course; its receipt was printed at the closing.
    GaranteEsquemaTerminal(DM->IBDatabase.Banco());
    m.sql(QStringLiteral("UPDATE VENDAS SET OFFLINE = 1, NFCE_PROTOCOLO = NULL, NFCE_STATUS = "
                         "'Não enviada', NFCE_CSTAT = 0, NFCE_RETORNO = NULL, NFCE_DATA_AUT = "
                         "NULL, ARQ_XML = NULL, NFCE_IMPRESSA = 'S', NFCE_ENVIO_EM_CURSO = "
                         "CURRENT_TIMESTAMP WHERE COD_VEN = %1;")
              .arg(reenviada));
    m.sql(QStringLiteral("INSERT INTO NFCE_INUTILIZACAO_PEDIDA (COD_EMP, NFCE_SERIE, "
                         "NFCE_NUM_INI, NFCE_NUM_FIN, ANO, JUSTIFICATIVA, DATA_PEDIDO) VALUES "
                         "(1, 1, 900, 900, %1, 'Numero nao utilizado', CURRENT_TIMESTAMP);")
              .arg(velk::Hoje().year()));
    QStringList textos;
    {
        RoteiroModal roteiro; // no window may come
        VerificaVendasNaPartida([&](const QString& t) { textos << t; }, [] { return true; });
    }
    RegistraEmiteNFCe({});
    RegistraInutilizarNFCe({});
    RegistraAcertoInutilizacoes({});
    EXPECT_EQ(Status(m, reenviada), QStringLiteral("Autorizada"));
    const QString acertos = QStringLiteral("Acertado(s) nesta inicialização: NFC-e %1 autorizada "
                                           "(reenvio interrompido); NFC-e 900 inutilizada")
                                .arg(numero);
    EXPECT_EQ(textos.count(acertos), 1) << textos.join(u'|').toStdString();
}

// A sale closed on the authority's word that it already held the receipt
// (204), its protocol not given by the consultation, waits as pending under
// its key. There is nothing to correct in the back office: "Validar e
// Enviar" resends it, and the sale is settled as that receipt under the same
// number and key, its money kept in the cash.
TEST(GerenciadorEnvio, ValidarEEnviarPendenteDeDuplicidade204) {
    MundoGerenciador m;
    RegistraEmissaoNFCe();
    const int venda = m.emissao().VendaPadrao();
    m.sql(QStringLiteral("INSERT INTO NEWCAIXA_MOVIMENTOS (COD_EMP, COD_CAI, MODULO, VALOR, "
                         "COD_VEN) VALUES (1, 1, 'VENDA_PDV', 29, %1);")
              .arg(venda));
    m.sefaz().enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(104, 204));
    {
        RoteiroModal roteiro;
        ASSERT_TRUE(EmiteNFCe(venda, false));
    }
    EmissaoSilenciosa = false;
    ASSERT_EQ(m.emissao().coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);
    ASSERT_EQ(m.emissao().coluna(venda, QStringLiteral("NFCE_CSTAT")).toInt(), 204);
    const QString chave =
        m.emissao().coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
    const int numero = m.emissao().coluna(venda, QStringLiteral("NFCE_NUM")).toInt();

    auto f = m.Abre();
    MundoGerenciador::Seleciona(*f, numero);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.cmd_valida_nfce->click();
    }
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 2u);
    EXPECT_EQ(Status(m, venda), QStringLiteral("Autorizada"));
    EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("OFFLINE")).toInt(), 0);
    EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed(), chave);
    EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("NFCE_NUM")).toInt(), numero);
    EXPECT_FALSE(m.sefaz().protocolo(chave).isEmpty());
    EXPECT_EQ(m.valor(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE COD_VEN = %1 "
                                     "AND COALESCE(CANCELADO, 0) = 0")
                          .arg(venda))
                  .toInt(),
              1);
    RegistraEmiteNFCe({});
}

// A sale closed without internet, its DANFE printed: "Enviar Pendentes"
// transmits the printed document itself, authorised under the printed key.
TEST(GerenciadorEnvio, PendenteEmContingenciaEnviadaComoImpressa) {
    teste::MundoCaixa m;
    teste::ImpressoraDANFE impressora;
    ASSERT_TRUE(impressora.pronta()) << impressora.erro.toStdString();
    RegistraEmissaoNFCe();
    const teste::VendaImpressa v =
        teste::FechaSemConexao(m, impressora, {{1, QStringLiteral("50,00")}}, {},
                               QStringLiteral("gerenciador-contingencia"));
    ASSERT_GT(v.venda, 0);
    // The manager lists the terminal's series.
    SerieNFCe =
        m.terminal(QStringLiteral("SELECT NFCE_SERIE FROM VENDAS WHERE COD_VEN = %1").arg(v.venda))
            .toInt();
    auto f = std::make_unique<TFrmGerenciador>();
    f->show();
    QCoreApplication::processEvents();
    f->ui.Image11->click();
    ASSERT_EQ(f->QNFce.rowCount(), 1);
    QString fim;
    {
        RoteiroModal roteiro;
        roteiro.espera(QString(), teste::Responde(fim));
        f->ui.cmd_enviar_pendentes->click();
    }
    EXPECT_EQ(fim, QStringLiteral("Todas as notas elegíveis enviadas!"));
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-contingencia-enviada"));
    teste::ConfereAutorizadaComoImpressa(m, impressora, v);
    RegistraEmiteNFCe({});
}

// The program ended while a resend was being stored: the component had
// written the authorised file (the kept document joined to its protocol), the
// sale's row was not yet committed. "Enviar Pendentes" settles it by
// consultation as that receipt, under the same key: nothing is sent again and
// no second key is made for the number.
TEST(GerenciadorEnvio, PendenteComArquivoAutorizadoLiquidadoPelaConsulta) {
    MundoGerenciador m;
    RegistraEmissaoNFCe();
    const int venda = Contingencia(m);
    const QString chave =
        m.emissao().coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
    const int cstat = m.emissao().coluna(venda, QStringLiteral("NFCE_CSTAT")).toInt();
    EmissaoSilenciosa = true;
    ASSERT_TRUE(EmiteNFCe(venda, true));
    EmissaoSilenciosa = false;
    ASSERT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 1u);
    const QByteArray protocolo = m.sefaz().protocolo(chave);
    ASSERT_FALSE(protocolo.isEmpty());
    const QString arquivo =
        velk::MapeiaCaminho(DM->NFCe.NotasFiscais().Items(0).CalcularNomeArquivoCompleto());
    ASSERT_TRUE(arquivo.endsWith(chave + QStringLiteral("-nfe.xml"))) << arquivo.toStdString();
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f.readAll().contains("<protNFe"));
    f.close();
    // The answer never reached the sale's row.
    m.sql(QStringLiteral("UPDATE VENDAS SET OFFLINE = 1, NFCE_PROTOCOLO = NULL, NFCE_STATUS = "
                         "'Não enviada', NFCE_CSTAT = %2, NFCE_RETORNO = NULL, NFCE_DATA_AUT = "
                         "NULL, ARQ_XML = NULL WHERE COD_VEN = %1;")
              .arg(venda)
              .arg(cstat));

    auto f2 = m.Abre();
    f2->ui.Image11->click();
    ASSERT_EQ(f2->QNFce.rowCount(), 1);
    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f2->ui.cmd_enviar_pendentes->click();
    }
    EXPECT_EQ(m.textos(), QStringList{QStringLiteral("Todas as notas elegíveis enviadas!")});
    // Not sent again: looked up by its key.
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 1u);
    const auto consultas = m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo);
    ASSERT_EQ(consultas.size(), 1u);
    EXPECT_TRUE(consultas[0].mensagem.contains(chave.toUtf8()));
    EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed(), chave);
    EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("OFFLINE")).toInt(), 0);
    EXPECT_EQ(Status(m, venda), QStringLiteral("Autorizada"));
    const QString nProt = m.emissao().coluna(venda, QStringLiteral("NFCE_PROTOCOLO")).toString();
    EXPECT_FALSE(nProt.trimmed().isEmpty());
    EXPECT_TRUE(protocolo.contains(nProt.trimmed().toUtf8()));
    const QByteArray xml = m.emissao().coluna(venda, QStringLiteral("ARQ_XML")).toByteArray();
    EXPECT_TRUE(xml.contains("<protNFe")) << xml.left(200).toStdString();
    EXPECT_TRUE(xml.contains(chave.toUtf8()));
    RegistraEmiteNFCe({});
}

// Two receipts the authority authorised whose answers the end of the program
// lost: a first issue (its DANFE never printed, the sale waited for the
// answer) and a contingency receipt "Enviar Pendentes" was resending. The next
// start settles both under their one key; the first issue's DANFE comes out
// of the terminal's printer once, the contingency receipt's was printed when
// it was issued.
TEST(GerenciadorEnvio, PartidaAcertaReenvioInterrompidoEImprimeAAutorizada) {
    MundoGerenciador m;
    teste::ImpressoraDANFE impressora;
    ASSERT_TRUE(impressora.pronta()) << impressora.erro.toStdString();
    // The login has not read the terminal's printer yet.
    ImpressoraNFCe.clear();
    m.sql(QStringLiteral("UPDATE CAIXA SET NFCE_IMPRESSORA = '%1', NFCE_TIPO_IMPRESSAO = "
                         "'BOBINA' WHERE COD_CAI = %2 AND COD_EMP = %3;")
              .arg(QStringLiteral("DANFE Caixa 1"))
              .arg(CodCaixa)
              .arg(CodEmpresa));
    RegistraEmissaoNFCe();
    const teste::NotaEmitida primeira = m.Emite();
    const int reenviada = Contingencia(m);
    const QString chave =
        m.emissao().coluna(reenviada, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
    const int cstat = m.emissao().coluna(reenviada, QStringLiteral("NFCE_CSTAT")).toInt();
    EmissaoSilenciosa = true;
    ASSERT_TRUE(EmiteNFCe(reenviada, true));
    EmissaoSilenciosa = false;
    ASSERT_FALSE(m.sefaz().protocolo(chave).isEmpty());
    ASSERT_FALSE(m.sefaz().protocolo(primeira.chave).isEmpty());
    m.sql(QStringLiteral("UPDATE VENDAS SET OFFLINE = 0, NFCE_PROTOCOLO = NULL, NFCE_STATUS = "
                         "NULL, NFCE_CSTAT = NULL, NFCE_RETORNO = NULL, NFCE_DATA_AUT = NULL "
                         "WHERE COD_VEN = %1;"
                         "UPDATE VENDAS SET OFFLINE = 1, NFCE_PROTOCOLO = NULL, NFCE_STATUS = "
                         "'Não enviada', NFCE_CSTAT = %3, NFCE_RETORNO = NULL, NFCE_DATA_AUT = "
                         "NULL, ARQ_XML = NULL, NFCE_ENVIO_EM_CURSO = CURRENT_TIMESTAMP, "
                         "NFCE_IMPRESSA = 'S' WHERE COD_VEN = %2;")
              .arg(primeira.venda)
              .arg(reenviada)
              .arg(cstat));
    const size_t envios = m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size();

    EXPECT_EQ(DM->RetomaVendasInterrompidas(), 0);
    DM->ImprimeRecibosDevidos();

    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), envios);
    for (const auto& [venda, chaveVenda] :
         {std::pair{primeira.venda, primeira.chave}, std::pair{reenviada, chave}}) {
        SCOPED_TRACE(venda);
        EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed(),
                  chaveVenda);
        EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("OFFLINE")).toInt(), 0);
        EXPECT_EQ(Status(m, venda), QStringLiteral("Autorizada"));
        const QString nProt =
            m.emissao().coluna(venda, QStringLiteral("NFCE_PROTOCOLO")).toString().trimmed();
        EXPECT_FALSE(nProt.isEmpty());
        EXPECT_TRUE(m.sefaz().protocolo(chaveVenda).contains(nProt.toUtf8()));
    }
    const QList<int> jobs = impressora.cups.aguardaJobs(impressora.fila, 1);
    ASSERT_EQ(jobs.size(), 1) << impressora.cups.finalDoLog().toStdString();
    EXPECT_FALSE(impressora.cups.bytesDoJob(jobs[0]).isEmpty());
    RegistraEmiteNFCe({});
}

// A receipt authorised at the till whose DANFE never printed, the program
// having ended first (the change window up, the print under way): the next
// start prints it once, on the terminal's printer, and marks it; a later start
// prints nothing. The start's day is the program's clock's, and one age limit
// holds for all it prints: a sale from before yesterday, even one the start
// itself finds authorised, is not printed; nor one of a database delivered
// before the mark existed, one being cancelled, one cancelled, one the manager
// reprinted, nor anything at a start without internet.
TEST(GerenciadorEnvio, PartidaImprimeUmaVezAAutorizadaNaoImpressa) {
    const auto data = [](int dias) { return velk::Hoje().addDays(dias).toString(Qt::ISODate); };
    const struct {
        const char* nome;
        // What the terminal holds before the start.
        std::function<void(MundoGerenciador&, const teste::NotaEmitida&)> antes;
        int impressos;
        const char* marca; // after the starts; a null mark reads empty
        bool internet = true;
    } casos[] = {
        {"o programa terminou antes da impressão", {}, 1, "S"},
        {"venda de anteontem",
         [&](MundoGerenciador& m, const teste::NotaEmitida& n) {
             m.sql(QStringLiteral("UPDATE VENDAS SET DATA_VEN = '%1' WHERE COD_VEN = %2;")
                       .arg(data(-2))
                       .arg(n.venda));
         },
         0, "N"},
        {"banco de antes da marca",
         [](MundoGerenciador& m, const teste::NotaEmitida&) {
             m.sql(QStringLiteral("ALTER TABLE VENDAS DROP NFCE_IMPRESSA;"));
         },
         0, ""},
        {"cancelamento pedido sem resposta",
         [](MundoGerenciador& m, const teste::NotaEmitida& n) {
             m.sql(QStringLiteral("UPDATE VENDAS SET NFCE_PEDIDO_CANCELAMENTO = CURRENT_TIMESTAMP "
                                  "WHERE COD_VEN = %1;")
                       .arg(n.venda));
             // The authority's answer decides nothing: the request stands.
             m.sefaz().define(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(108));
         },
         0, "N"},
        {"cancelada",
         [](MundoGerenciador& m, const teste::NotaEmitida& n) {
             m.sql(QStringLiteral("UPDATE VENDAS SET NFCE_CANCELADA = 'S', CANCELADA_VEN = 1, "
                                  "NFCE_STATUS = 'Cancelada', NFCE_CSTAT = 101 WHERE COD_VEN = %1;")
                       .arg(n.venda));
         },
         0, "N"},
        {"sem internet", {}, 0, "N", false},
        {"reimpressa no gerenciador",
         [](MundoGerenciador& m, const teste::NotaEmitida& n) {
             auto f = m.Abre();
             MundoGerenciador::Seleciona(*f, n.numero);
             RoteiroModal r;
             m.Responde(r);
             f->cmd_imprimir_nfceClick();
         },
         0, "S"},
        {"interrompida de antes de ontem, achada autorizada na partida",
         [&](MundoGerenciador& m, const teste::NotaEmitida& n) {
             m.sql(QStringLiteral("UPDATE VENDAS SET DATA_VEN = '%1', OFFLINE = 0, "
                                  "NFCE_PROTOCOLO = NULL, NFCE_STATUS = NULL, NFCE_CSTAT = NULL, "
                                  "NFCE_RETORNO = NULL, NFCE_DATA_AUT = NULL, ARQ_XML = NULL WHERE "
                                  "COD_VEN = %2;")
                       .arg(data(-2))
                       .arg(n.venda));
         },
         0, "N"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        teste::ImpressoraDANFE impressora;
        ASSERT_TRUE(impressora.pronta()) << impressora.erro.toStdString();
        // The login has not read the terminal's printer yet.
        ImpressoraNFCe.clear();
        m.sql(QStringLiteral("UPDATE CAIXA SET NFCE_IMPRESSORA = 'DANFE Caixa 1', "
                             "NFCE_TIPO_IMPRESSAO = 'BOBINA' WHERE COD_CAI = %1 AND COD_EMP = %2;")
                  .arg(CodCaixa)
                  .arg(CodEmpresa));
        RegistraEmissaoNFCe();
        const teste::NotaEmitida nota = m.Emite();
        const auto marca = [&] {
            return m.emissao()
                .coluna(nota.venda, QStringLiteral("NFCE_IMPRESSA"))
                .toString()
                .trimmed();
        };
        // A sale of today, by the program's clock.
        ASSERT_EQ(m.emissao().coluna(nota.venda, QStringLiteral("DATA_VEN")).toDate(),
                  velk::Hoje());
        ASSERT_EQ(Status(m, nota.venda), QStringLiteral("Autorizada"));
        EXPECT_EQ(marca(), QStringLiteral("N"));
        if (c.antes)
            c.antes(m, nota);

        for (int partida = 1; partida <= 2; ++partida) {
            SCOPED_TRACE(partida);
            const bool internet = c.internet;
            VerificaVendasNaPartida({}, [internet] { return internet; });
            EXPECT_EQ(impressora.cups.jobsRecebidos(impressora.fila), c.impressos);
        }
        EXPECT_EQ(marca(), QString::fromUtf8(c.marca));
        if (c.impressos) {
            const QList<int> jobs = impressora.cups.aguardaJobs(impressora.fila, c.impressos);
            ASSERT_EQ(jobs.size(), c.impressos) << impressora.cups.finalDoLog().toStdString();
            EXPECT_FALSE(impressora.cups.bytesDoJob(jobs[0]).isEmpty());
        }
        InternetAtiva = true;
        RegistraEmiteNFCe({});
    }
}
