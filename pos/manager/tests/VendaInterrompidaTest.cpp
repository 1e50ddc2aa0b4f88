// A sale whose NFC-e number was drawn but whose receipt never came: the
// certificate failed at the authority's door, the sale was given up and the
// program ended. At the next start the number is pending (the warning counts
// it, the manager lists it), the manager's voiding voids it at the authority,
// and the next sale takes the next number: no silent gap.
#include "BancoTeste.h"
#include "Func.h"
#include "MundoGerenciador.h"
#include "UBanco.h"
#include "UDM.h"
#include "UECF.h"
#include "UIndicesTerminal.h"
#include "UPartidaVendas.h"
#include "URelogio.h"
#include "UStatus.h"
#include "UVendaAtual.h"

#include <QElapsedTimer>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

using teste::MundoGerenciador;
using velk::teste::CenarioSefaz;
using velk::teste::LinhasDaConsulta;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

QString Terminal(const QString& sql) {
    return LinhasDaConsulta(DM->IBDatabase.Banco(), sql).value(0);
}

} // namespace

TEST(GerenciadorInutilizacao, VendaAbandonadaAposCertificadoVencido) {
    MundoGerenciador m;
    for (int n = 38; n <= 40; ++n)
        m.Nota({.numero = n});
    const int venda = m.emissao().VendaPadrao();
    // The certificate expired: the issue stops at the authority's door and
    // the sale stays open with its number drawn.
    velk::FixaRelogio(QDateTime::currentDateTime().addYears(3));
    {
        RoteiroModal r;
        m.Responde(r);
        EXPECT_FALSE(EmiteNFCe(venda, false));
    }
    CancelaComunicacao = false;
    ASSERT_EQ(m.emissao().coluna(venda, QStringLiteral("NFCE_NUM")).toInt(), 41);
    EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).empty());

    // The next start, still without a valid certificate: the authority
    // cannot be asked, so the sale stays as it was.
    EXPECT_EQ(DM->RetomaVendasInterrompidas(), 1);
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COALESCE(OFFLINE, 0) || '|' || "
                                      "COALESCE(NFCE_STATUS, '-') || '|' || CANCELADA_VEN FROM "
                                      "VENDAS WHERE COD_VEN = %1")
                           .arg(venda)),
              QStringLiteral("0|-|0"));
    // The certificate renewed, the start after: the authority does not know
    // the key, the sale is given up.
    velk::FixaRelogio(teste::MomentoVenda());
    EXPECT_EQ(DM->RetomaVendasInterrompidas(), 0);
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(COD_VEN) FROM VENDAS WHERE OFFLINE = 1 AND "
                                      "NFCE_PROTOCOLO IS NULL AND NFCE_CANCELADA = 'N'")),
              QStringLiteral("1"));
    EXPECT_EQ(Terminal(QStringLiteral("SELECT NFCE_STATUS || '|' || COALESCE(NFCE_CSTAT, -1) FROM "
                                      "VENDAS WHERE COD_VEN = %1")
                           .arg(venda)),
              QStringLiteral("Não enviada|-1"));

    // The closing had stored the sale's money before the issue.
    m.sql(QStringLiteral("INSERT INTO NEWCAIXA_MOVIMENTOS (COD_EMP, COD_CAI, MODULO, VALOR, "
                         "COD_VEN) VALUES (1, 1, 'VENDA_PDV', 48, %1);")
              .arg(venda));

    // The manager lists the number and voids it.
    auto f = m.Abre();
    EXPECT_TRUE(MundoGerenciador::Numeros(*f).contains(41));
    MundoGerenciador::Seleciona(*f, 41);
    MundoGerenciador::Foto(*f, QStringLiteral("gerenciador-venda-interrompida"));
    {
        RoteiroModal r;
        m.Responde(r, true, QStringLiteral("41"));
        m.Responde(r, true, QStringLiteral("41"));
        m.Responde(r, true, QStringLiteral("Número da NFC-e não utilizado"));
        m.Responde(r);
        f->ui.cmd_inutilizar_nfce->click();
    }
    const auto pedidos = m.sefaz().requisicoes(ServicoSefaz::Inutilizacao);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_TRUE(pedidos[0].mensagem.contains("<nNFIni>41</nNFIni>"));
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COD_VEN || '|' || NFCE_STATUS || '|' || "
                                      "NFCE_CANCELADA || '|' || CANCELADA_VEN FROM VENDAS WHERE "
                                      "NFCE_NUM = 41")),
              QStringLiteral("%1|Inutilizada|S|1").arg(venda));
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(COD_VEN) FROM VENDAS WHERE OFFLINE = 1 AND "
                                      "NFCE_PROTOCOLO IS NULL AND NFCE_CANCELADA = 'N'")),
              QStringLiteral("0"));
    // A voided number was never a receipt: its money never came in.
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE "
                                      "COALESCE(CANCELADO, 0) = 0")),
              QStringLiteral("0"));

    // The next sale takes 42.
    const int seguinte = m.emissao().VendaPadrao();
    {
        RoteiroModal r;
        EXPECT_TRUE(EmiteNFCe(seguinte, false));
    }
    EXPECT_EQ(m.emissao().coluna(seguinte, QStringLiteral("NFCE_NUM")).toInt(), 42);
    EXPECT_EQ(m.emissao().coluna(seguinte, QStringLiteral("NFCE_STATUS")).toString(),
              QStringLiteral("Autorizada"));
}

namespace {

// The usual sale signed with its key stored, then the end of the program
// before any answer: its code.
int VendaComChaveSemResposta(MundoGerenciador& m) {
    const int venda = m.emissao().VendaPadrao();
    InternetAtiva = false;
    EXPECT_TRUE(EmiteNFCe(venda, false));
    InternetAtiva = true;
    m.sql(QStringLiteral("UPDATE VENDAS SET OFFLINE = 0, NFCE_STATUS = NULL, NFCE_CSTAT = "
                         "NULL, NFCE_RETORNO = NULL WHERE COD_VEN = %1;")
              .arg(venda));
    return venda;
}

QString Pagamentos(int venda) {
    return Terminal(
        QStringLiteral("SELECT COUNT(*) FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = %1")
            .arg(venda));
}

} // namespace

// The program ended after the key of a first issue was stored, before the
// authority's answer. At the next start the key is looked up: only "not in the
// authority's base" (217) says the receipt was never issued, so the sale is
// given up (its payments kept, counting nothing while it does not stand); a paused or throttled
// service, an uncatalogued error, a certificate answer, another key under the number, an HTTP error
// or a broken answer say nothing of the receipt, which may stand authorised: the sale stays as the
// end of the program left it, with its money, for the next start to ask again.
TEST(GerenciadorInutilizacao, RespostasDaConsultaNaVendaInterrompida) {
    const struct {
        const char* nome;
        CenarioSefaz consulta; // Codigo(0): what the authority knows (never received)
        bool desistida;
    } casos[] = {
        {"217", CenarioSefaz::Codigo(0), true},
        {"108", CenarioSefaz::Codigo(108), false},
        {"109", CenarioSefaz::Codigo(109), false},
        {"656", CenarioSefaz::Codigo(656), false},
        {"999", CenarioSefaz::Codigo(999), false},
        {"280", CenarioSefaz::Codigo(280), false},
        {"562", CenarioSefaz::Codigo(562), false},
        {"http 500", CenarioSefaz::Http(500), false},
        {"resposta quebrada", CenarioSefaz::Malformado(), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        const int venda = VendaComChaveSemResposta(m);
        const QString chave =
            Terminal(QStringLiteral("SELECT CHAVE_NFCE FROM VENDAS WHERE COD_VEN = %1").arg(venda))
                .trimmed();
        ASSERT_EQ(chave.size(), 44);
        const QString pagamentos = Pagamentos(venda);
        ASSERT_NE(pagamentos, QStringLiteral("0"));
        m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, c.consulta);

        EXPECT_EQ(DM->RetomaVendasInterrompidas(), c.desistida ? 0 : 1);
        const auto consultas = m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo);
        ASSERT_EQ(consultas.size(), 1u);
        EXPECT_TRUE(consultas[0].mensagem.contains(chave.toUtf8()));
        EXPECT_EQ(Terminal(QStringLiteral("SELECT OFFLINE || '|' || COALESCE(NFCE_STATUS, '-') || "
                                          "'|' || CANCELADA_VEN || '|' || TRIM(CHAVE_NFCE) || '|' "
                                          "|| COALESCE(NFCE_PROTOCOLO, '-') FROM VENDAS WHERE "
                                          "COD_VEN = %1")
                               .arg(venda)),
                  c.desistida ? QStringLiteral("1|Não enviada|1|%1|-").arg(chave)
                              : QStringLiteral("0|-|0|%1|-").arg(chave));
        EXPECT_EQ(Pagamentos(venda), pagamentos);
        EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN = %1 AND "
                                          "VENDA_CANCELADA = 1")
                               .arg(venda)) != QStringLiteral("0"),
                  c.desistida);
        EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).empty());
    }
}

// The first start on a shop's terminal database delivered before the program
// added its own columns and tables: they are made before any sale is looked
// at, and an interrupted sale the authority never received is given up as on
// a new database, its money counting nothing and its number waiting for its voiding.
TEST(GerenciadorInutilizacao, PrimeiraPartidaNumBancoEntregue) {
    const struct {
        const char* nome;
        bool entregue;
    } casos[] = {{"banco novo", false}, {"banco entregue sem as colunas do programa", true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        const QString existe =
            QStringLiteral("SELECT (SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE "
                           "RDB$RELATION_NAME = 'VENDAS' AND RDB$FIELD_NAME = "
                           "'NFCE_PEDIDO_CANCELAMENTO') || '|' || (SELECT COUNT(*) FROM "
                           "RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_VENDAS_PEDIDO_CANCELAMENTO') "
                           "|| '|' || (SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME "
                           "= 'NFCE_INUTILIZACAO_PEDIDA') FROM RDB$DATABASE");
        if (c.entregue) {
            m.sql(QStringLiteral("DROP INDEX IX_VENDAS_PEDIDO_CANCELAMENTO;"
                                 "ALTER TABLE VENDAS DROP NFCE_PEDIDO_CANCELAMENTO;"));
            if (Terminal(existe) != QStringLiteral("0|0|0"))
                m.sql(QStringLiteral("DROP TABLE NFCE_INUTILIZACAO_PEDIDA;"));
            ASSERT_EQ(Terminal(existe), QStringLiteral("0|0|0"));
        }
        const int venda = VendaComChaveSemResposta(m);
        m.sql(QStringLiteral("INSERT INTO NEWCAIXA_MOVIMENTOS (COD_EMP, COD_CAI, MODULO, VALOR, "
                             "COD_VEN) VALUES (1, 1, 'VENDA_PDV', 48, %1);")
                  .arg(venda));
        m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(0));
        const QString pagamentos = Pagamentos(venda);

        // As the login starts: the checks of the sales, which make the
        // columns, tables and indexes first.
        VerificaVendasNaPartida({}, [] { return true; });

        EXPECT_EQ(Terminal(existe), QStringLiteral("1|1|1"));
        EXPECT_EQ(Terminal(QStringLiteral("SELECT OFFLINE || '|' || NFCE_STATUS || '|' || "
                                          "CANCELADA_VEN || '|' || COALESCE(NFCE_PROTOCOLO, '-') "
                                          "FROM VENDAS WHERE COD_VEN = %1")
                               .arg(venda)),
                  QStringLiteral("1|Não enviada|1|-"));
        // The payments are kept for the way back; a given-up sale counts none.
        EXPECT_EQ(Pagamentos(venda), pagamentos);
        EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE COD_VEN "
                                          "= %1 AND COALESCE(CANCELADO, 0) = 0")
                               .arg(venda)),
                  QStringLiteral("0"));
    }
}

namespace {

// `quantas` receipts of this terminal waiting in contingency (numbers 101 on),
// as a shop offline all day leaves them; those of `marcadas` had a send in
// course when the program ended.
void RecibosEmContingencia(MundoGerenciador& m, int quantas, const QList<int>& marcadas) {
    for (int n = 101; n < 101 + quantas; ++n)
        m.Nota({.numero = n,
                .offline = 1,
                .protocolo = QString(),
                .status = QStringLiteral("Não enviada"),
                .cstat = 0,
                .chave = MundoGerenciador::Chave(n, 1, 9)});
    for (const int n : marcadas)
        m.sql(QStringLiteral("UPDATE VENDAS SET NFCE_ENVIO_EM_CURSO = CURRENT_TIMESTAMP WHERE "
                             "NFCE_NUM = %1;")
                  .arg(n));
}

} // namespace

// A shop offline all day starts with its receipts waiting in contingency. The
// start asks only about those whose send was in course when the program
// ended (the resend job asks about the others before it sends them), all its
// questions share one send time-out, and the first question without an answer
// ends them: the rest stay as they were and the start says so once.
TEST(GerenciadorInutilizacao, PartidaNaoEsperaPelaSefaz) {
    constexpr int Tempo = 2000; // the send time-out, ms
    const struct {
        const char* nome;
        int recibos;
        QList<int> marcadas;
        std::optional<CenarioSefaz> consulta; // none: the authority answers at once
        size_t maxConsultas;
        size_t minConsultas;
        int naoDecididas;    // what the start says it left as it was (-1: not checked)
        int marcasRestantes; // sales still marked (-1: not checked)
    } casos[] = {
        {"consulta que não responde",
         100,
         {},
         CenarioSefaz::Trava(std::chrono::seconds(60)),
         1,
         1,
         100,
         100},
        {"só as que tinham envio em curso", 100, {110, 150}, std::nullopt, 2, 2, 0, 0},
        // Each answer takes 800 ms of the 2 s: the third question, if any, is
        // the last.
        {"respostas lentas, um só tempo de envio",
         10,
         {},
         CenarioSefaz::Trava(std::chrono::milliseconds(800)),
         3,
         1,
         -1,
         -1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        m.sql(QStringLiteral("UPDATE PARAMETROS SET ENVIO_TIMEOUT = %1;").arg(Tempo));
        QList<int> marcadas = c.marcadas;
        if (marcadas.isEmpty())
            for (int n = 101; n < 101 + c.recibos; ++n)
                marcadas << n;
        RecibosEmContingencia(m, c.recibos, marcadas);
        if (c.consulta)
            m.sefaz().define(ServicoSefaz::ConsultaProtocolo, *c.consulta);
        QStringList ditos;

        QElapsedTimer relogio;
        relogio.start();
        VerificaVendasNaPartida([&ditos](const QString& t) { ditos << t; }, [] { return true; });
        const qint64 levou = relogio.elapsed();

        const size_t consultas = m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).size();
        EXPECT_LE(consultas, c.maxConsultas);
        EXPECT_GE(consultas, c.minConsultas);
        // One send time-out and the start's own work, with a wide margin for
        // a loaded machine; each question on its own would take 200 s.
        EXPECT_LT(levou, Tempo + 60000);
        // Every receipt still waits in contingency as it was.
        EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE OFFLINE = 1 AND "
                                          "NFCE_PROTOCOLO IS NULL AND CANCELADA_VEN = 0 AND "
                                          "NFCE_STATUS = 'Não enviada' AND NFCE_NUM > 100")),
                  QString::number(c.recibos));
        // A receipt the authority answered about is not asked again; the
        // others keep their mark for the next start.
        if (c.marcasRestantes >= 0)
            EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE "
                                              "NFCE_ENVIO_EM_CURSO IS NOT NULL")),
                      QString::number(c.marcasRestantes));
        if (c.naoDecididas > 0) {
            const QString aviso = QString::fromUtf16(TextoPartidaSemDecisao).arg(c.naoDecididas);
            EXPECT_EQ(ditos.count(aviso), 1) << ditos.join(u'\n').toStdString();
        }
        EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).empty());
    }
}

// A send marks its sale before the document leaves and clears the mark once
// its answer is recorded, on a first issue and on a resend: what the program
// ends in between is what the start asks the authority about.
TEST(GerenciadorInutilizacao, EnvioMarcadoAteOFimDaResposta) {
    const struct {
        const char* nome;
        bool reenvio;
    } casos[] = {{"primeira emissão", false}, {"reenvio da contingência", true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoGerenciador m;
        const int venda = m.emissao().VendaPadrao();
        if (c.reenvio) {
            InternetAtiva = false;
            ASSERT_TRUE(EmiteNFCe(venda, false));
            InternetAtiva = true;
            ASSERT_EQ(m.emissao().coluna(venda, QStringLiteral("OFFLINE")).toInt(), 1);
        }
        // Every change of the mark, in order.
        m.sql(QStringLiteral(
            "CREATE TABLE MARCAS_ENVIO (ID INTEGER GENERATED BY DEFAULT AS IDENTITY, COD_VEN "
            "INTEGER, MARCADA SMALLINT);\n"
            "SET TERM ^ ;\n"
            "CREATE TRIGGER TG_MARCAS_ENVIO FOR VENDAS AFTER UPDATE AS BEGIN IF "
            "(NEW.NFCE_ENVIO_EM_CURSO IS DISTINCT FROM OLD.NFCE_ENVIO_EM_CURSO) THEN INSERT INTO "
            "MARCAS_ENVIO (COD_VEN, MARCADA) VALUES (NEW.COD_VEN, IIF(NEW.NFCE_ENVIO_EM_CURSO IS "
            "NULL, 0, 1)); END^\n"
            "SET TERM ; ^\n"));
        {
            RoteiroModal r;
            EmissaoSilenciosa = c.reenvio;
            EXPECT_TRUE(EmiteNFCe(venda, c.reenvio));
            EmissaoSilenciosa = false;
        }
        EXPECT_EQ(m.emissao().coluna(venda, QStringLiteral("NFCE_STATUS")).toString().trimmed(),
                  QStringLiteral("Autorizada"));
        EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 1u);
        EXPECT_EQ(
            LinhasDaConsulta(DM->IBDatabase.Banco(),
                             QStringLiteral("SELECT COD_VEN, MARCADA FROM MARCAS_ENVIO "
                                            "ORDER BY ID")),
            QStringList({QStringLiteral("%1|1").arg(venda), QStringLiteral("%1|0").arg(venda)}));
    }
}

// A terminal database on which the program cannot make its own table
// (another object of the database holds its name): the start says which and
// why, and stops before it looks at any sale, so nobody sells on it.
TEST(GerenciadorInutilizacao, PartidaParaSemAsTabelasDoPrograma) {
    MundoGerenciador m;
    m.sql(QStringLiteral("DROP TABLE NFCE_INUTILIZACAO_PEDIDA;\nSET TERM ^;\nCREATE PROCEDURE "
                         "NFCE_INUTILIZACAO_PEDIDA AS BEGIN END^\nSET TERM ;^\n"));
    const int venda = VendaComChaveSemResposta(m);
    m.sefaz().enfileira(ServicoSefaz::ConsultaProtocolo, CenarioSefaz::Codigo(0));
    QString erro;
    try {
        VerificaVendasNaPartida({}, [] { return true; });
    } catch (const EBancoErro& e) {
        erro = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Não foi possível criar no banco de dados do caixa "
                                               "o que o VELK NFC-e usa para vender:\r\r"
                                               "NFCE_INUTILIZACAO_PEDIDA: ")))
        << erro.toStdString();
    EXPECT_TRUE(m.sefaz().requisicoes(ServicoSefaz::ConsultaProtocolo).empty());
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COALESCE(NFCE_STATUS, '-') || '|' || CANCELADA_VEN "
                                      "FROM VENDAS WHERE COD_VEN = %1")
                           .arg(venda)),
              QStringLiteral("-|0"));
}

// Another attachment writes VENDAS and has not committed: the index the
// start makes on it waits a moment, never for that attachment, and is made
// by the next start.
TEST(GerenciadorInutilizacao, IndiceNaoPrendeAPartida) {
    MundoGerenciador m;
    m.Nota({.numero = 5});
    m.sql(QStringLiteral("DROP INDEX IX_VENDAS_CSTAT;"));
    std::mutex trava;
    std::condition_variable sinal;
    bool escrito = false, solta = false;
    std::thread outra([&] {
        const auto c = DM->IBDatabase.Copia(QStringLiteral("OutraConexao"));
        c->Connect();
        {
            TTransacao t(c->Banco());
            ExecutaSql(c->Banco(), QStringLiteral("UPDATE VENDAS SET OBS = 'em uso'"));
            std::unique_lock espera(trava);
            escrito = true;
            sinal.notify_all();
            // Long enough for a start that waits to show it.
            sinal.wait_for(espera, std::chrono::seconds(90), [&] { return solta; });
            espera.unlock();
            t.Commit();
        }
        c->Disconnect();
    });
    {
        std::unique_lock espera(trava);
        sinal.wait(espera, [&] { return escrito; });
    }
    QElapsedTimer relogio;
    relogio.start();
    const QStringList feitos = GaranteIndicesTerminal(DM->IBDatabase.Banco());
    const qint64 ms = relogio.elapsed();
    {
        std::lock_guard guarda(trava);
        solta = true;
    }
    sinal.notify_all();
    outra.join();
    EXPECT_LT(ms, 45000);
    EXPECT_FALSE(feitos.contains(QStringLiteral("IX_VENDAS_CSTAT")));

    VerificaVendasNaPartida({}, [] { return false; });
    EXPECT_EQ(Terminal(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = "
                                      "'IX_VENDAS_CSTAT'")),
              QStringLiteral("1"));
}

// A connection of the program that was reading VENDAS while the start added
// a column to it reads that column after the start.
TEST(GerenciadorInutilizacao, ConexaoAbertaLeAColunaDaPartida) {
    MundoGerenciador m;
    m.Nota({.numero = 5});
    m.sql(QStringLiteral("ALTER TABLE VENDAS DROP NFCE_IMPRESSA;"));
    DM->IBServer.Server = DM->IBDatabase.Server;
    DM->IBServer.Database = DM->IBDatabase.Database;
    DM->IBServer.Connect();
    {
        QSqlQuery aberta = ExecutaSql(DM->IBServer.Banco(), QStringLiteral("SELECT COD_VEN FROM "
                                                                           "VENDAS"));
        ASSERT_TRUE(aberta.next());
        VerificaVendasNaPartida({}, [] { return false; });
    }
    QString erro;
    try {
        QSqlQuery q = ExecutaSql(DM->IBServer.Banco(),
                                 QStringLiteral("SELECT COUNT(NFCE_IMPRESSA) FROM VENDAS"));
        q.finish();
    } catch (const EBancoErro& e) {
        erro = QString::fromUtf8(e.what());
    }
    EXPECT_EQ(erro, QString());
    DM->IBServer.Disconnect();
}
