// The start-up checks, the NFC-e numbering, the manager's list and total and
// the cash reports read only the sales they need: on a shop with a year of
// sales, the records each one reads from the tables of the terminal (the
// server's own count for the connection, before and after) stay within what
// it returns or changes plus the rows its joins look up; a full read would
// be thousands. The two repairs that group every sale by number read them
// all by definition and are left out.
#include "BaseVendasBench.h"
#include "MundoVenda.h"
#include "UBanco.h"
#include "UConsVendasCaixa.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UEntradaValores.h"
#include "UFuncoes.h"
#include "UGerenciadorDados.h"
#include "UIndicesTerminal.h"

#include <QSqlQuery>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int Vendas = 3000;

// Records read so far by this connection from the tables of the terminal
// (system and monitoring tables left out). The monitoring tables are a
// snapshot taken once per transaction: each reading has one of its own.
qint64 Leituras(const QSqlDatabase& db) {
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(
        db, QStringLiteral("SELECT COALESCE(SUM(r.MON$RECORD_SEQ_READS + r.MON$RECORD_IDX_READS), "
                           "0) FROM MON$ATTACHMENTS a JOIN MON$TABLE_STATS s ON s.MON$STAT_ID = "
                           "a.MON$STAT_ID JOIN MON$RECORD_STATS r ON r.MON$STAT_ID = "
                           "s.MON$RECORD_STAT_ID WHERE a.MON$ATTACHMENT_ID = CURRENT_CONNECTION "
                           "AND s.MON$TABLE_NAME NOT STARTING WITH 'RDB$' AND s.MON$TABLE_NAME "
                           "NOT STARTING WITH 'MON$'"));
    const qint64 n = q.next() ? q.value(0).toLongLong() : -1;
    q.finish();
    t.Commit();
    return n;
}

qint64 Valor(teste::MundoVenda& m, const QString& consulta) {
    return m.valor(consulta).toLongLong();
}

struct TCaso {
    const char* nome;
    std::function<void()> executa;
    qint64 limite; // records that may be read
};

} // namespace

TEST(LeiturasVendas, CadaConsultaLeSoAsVendasDeQuePrecisa) {
    teste::MundoVenda m;
    velk::teste::PreencheVendas(m.banco().terminal().caminho(), Vendas);
    // An open sale of today with a payment, and a client name with the old
    // prefix: the interrupted-sales check and the name repair have one row
    // each to work on.
    m.sql(QStringLiteral(
        "INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, COD_EMP, COD_CAI, COD_USU, "
        "COD_VEND, TOTAL_VEN, CANCELADA_VEN, R04_NOME_CLIENTE, STATUS_EXPORTA, EXPORTA_CANCELADA) "
        "VALUES (GEN_ID(GNT_COD_VENDA, 1), CURRENT_DATE, CURRENT_TIMESTAMP, 1, 1, 2, 2, 10, 0, "
        "'VENDA AO CONSUMIDOR', 0, 0);\n"
        "INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES "
        "(GEN_ID(GNT_COD_VENDA, 0), 1, 10);\n"
        "UPDATE VENDAS SET R04_NOME_CLIENTE = 'Cliente : ANA' WHERE COD_VEN = 7;\n"));
    ASSERT_EQ(Valor(m, QStringLiteral("SELECT COUNT(*) FROM VENDAS")), Vendas + 1);

    // The indexes the upgrade leaves are there (the model was upgraded by the
    // program); asking again makes none.
    QSqlDatabase db = DM->IBDatabase.Banco();
    EXPECT_EQ(GaranteIndicesTerminal(db), QStringList());
    EXPECT_EQ(Valor(m, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME IN "
                                      "('") +
                           IndicesTerminal().join(QStringLiteral("', '")) + QStringLiteral("')")),
              IndicesTerminal().size());

    // The last day of sales and its month; the cash of terminal 1 that day.
    const QDate dia = m.valor(QStringLiteral("SELECT MAX(DATA_VEN) FROM VENDAS WHERE "
                                             "NFCE_PROTOCOLO IS NOT NULL"))
                          .toDate();
    const QDate mes(dia.year(), dia.month(), 1);
    const QString doMes =
        QStringLiteral(" NFCE_DATA_AUT >= '%1' AND NFCE_DATA_AUT < '%2'")
            .arg(mes.toString(Qt::ISODate), mes.addMonths(1).toString(Qt::ISODate));
    const qint64 vendasDoMes =
        Valor(m, QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE") + doMes);
    const QString doDia =
        QStringLiteral(" CAST(DATA_HORA_VEN AS DATE) = '%1'").arg(dia.toString(Qt::ISODate));
    const qint64 vendasDoDia =
        Valor(m, QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE") + doDia);
    const qint64 pagamentosDoDia =
        Valor(m, QStringLiteral("SELECT COUNT(*) FROM VENDAS_FORMAS_PAGAMENTO P JOIN VENDAS V ON "
                                "V.COD_VEN = P.COD_VENDA WHERE") +
                     doDia);
    ASSERT_GT(vendasDoMes, 100);
    ASSERT_GT(vendasDoDia, 3);

    TDMVELK velk;
    ASSERT_TRUE(velk.ConexaoVELK());

    TConsultaNFce mesPorAutorizacao;
    mesPorAutorizacao.DataIni = mes;
    mesPorAutorizacao.DataFin = mes.addMonths(1).addDays(-1);
    mesPorAutorizacao.PorAutorizacao = true;
    mesPorAutorizacao.CodEmpresa = 1;
    mesPorAutorizacao.Serie = 1;
    mesPorAutorizacao.Hoje = dia;
    qint64 listadas = 0;

    // Each case: what it may read. "Lookups" are the rows a join reads for
    // each row found (client, sale type, payment form).
    const TCaso casos[] = {
        // start-up: the open sale (found twice: open, then as not
        // interrupted) and its payment
        {"vendas interrompidas", [] { DM->RetomaVendasInterrompidas(); }, 3},
        // every issued sale already posted to the back office; the open one
        // is found and passed over
        {"vendas a postar no VELK", [] { DM->SincronizaVendasVELK(); }, 1},
        // the open sale is the one sale without a key: looked at, passed over
        {"vendas abandonadas", [] { DM->ApagaVendasAbandonadas(); }, 1},
        {"NFC-e sem total", [] { DM->ReparaTotalSemValor(); }, 0},
        {"duplicidade sem chave", [] { DM->ReparaDuplicidadeSemChave(); }, 1},
        // the client-name prefix: the sale found and the sale changed
        {"reparos gerais", [] { DM->ReparaVendas(); }, 2},
        // sellers that sold: one sale each is enough (users, sellers and the
        // terminal's user links are small tables of their own)
        {"importação de usuários", [&] { velk.AtualizaUser(); }, 40},
        // numbering: the highest number of the series, of all, the highest code
        {"número da NFC-e",
         [] {
             int numero = 0, serie = 0;
             DM->NovoNumeroNFCe(numero, serie, false);
         },
         2},
        {"próximo número", [&db] { ProximoCodigo(TCampoCodigo::VENDAS_NFCE_NUM, db); }, 1},
        {"nova venda",
         [&db] {
             TTransacao t(db);
             ExecutaSql(db, QStringLiteral("SELECT CODVEN FROM SP_INICIA_VENDA(CURRENT_DATE, 1, 1, "
                                           "CURRENT_TIMESTAMP, 2, 0, 1, 2, 1, NULL, 1, NULL, 0, 0, "
                                           "0, 'N')"));
             t.Rollback();
         },
         1},
        // manager: the month's sales of every series (the series is checked on
        // the row) with their client and sale type
        {"lista do mês por autorização",
         [&] { listadas = ListaNFce(db, mesPorAutorizacao).size(); }, 3 * vendasDoMes},
        {"total do mês", [&] { TotalAutorizadas(db, mesPorAutorizacao); }, vendasDoMes},
        // cash: the day's sales of both terminals, their payments and forms
        {"totais por forma de pagamento",
         [&] {
             const QDateTime d(dia, QTime(0, 0));
             TotaisVendasCaixa(db, d, d, true, 1, 1);
         },
         vendasDoDia + 2 * pagamentosDoDia},
        {"resumo do caixa", [&] { ResumoCaixa(db, dia, 2, 1, 1); },
         // three sums over the day's sales and payments (and the receivables,
         // none), the additions and withdrawals of the day
         3 * (vendasDoDia + 2 * pagamentosDoDia) + 8},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nome);
        const qint64 antes = Leituras(db);
        ASSERT_GE(antes, 0);
        c.executa();
        const qint64 lidas = Leituras(db) - antes;
        std::printf("%-32s %6lld registros lidos (limite %lld; %d vendas)\n", c.nome,
                    static_cast<long long>(lidas), static_cast<long long>(c.limite), Vendas);
        EXPECT_LE(lidas, c.limite);
    }
    EXPECT_GT(listadas, 0);
    // What the repairs did with the two rows.
    EXPECT_EQ(Valor(m, QStringLiteral("SELECT COUNT(*) FROM VENDAS_FORMAS_PAGAMENTO WHERE "
                                      "COD_VENDA = GEN_ID(GNT_COD_VENDA, 0)")),
              0);
    EXPECT_EQ(
        m.valor(QStringLiteral("SELECT R04_NOME_CLIENTE FROM VENDAS WHERE COD_VEN = 7")).toString(),
        QStringLiteral("ANA"));
}
