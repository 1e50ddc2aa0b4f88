#include "UIndicesTerminal.h"

#include "UBanco.h"
#include "ULog.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>
#include <ibase.h>

namespace {

struct TIndice {
    const char* Nome;
    const char* Definicao; // what follows CREATE
};

// What each one serves:
constexpr TIndice Indices[] = {
    // the two repairs that group all sales by number, series, key and protocol
    {"IX_VENDAS_NFCE_GRUPO",
     "INDEX IX_VENDAS_NFCE_GRUPO ON VENDAS (NFCE_NUM, NFCE_SERIE, CHAVE_NFCE, NFCE_PROTOCOLO)"},
    // the highest number of a series (issue, numbering, manager's list order)
    {"IX_VENDAS_SERIE_NUM_DESC",
     "DESCENDING INDEX IX_VENDAS_SERIE_NUM_DESC ON VENDAS (COD_EMP, NFCE_SERIE, NFCE_NUM)"},
    // the highest number of all (next number of the repairs and the terminal)
    {"IX_VENDAS_NFCE_NUM_DESC", "DESCENDING INDEX IX_VENDAS_NFCE_NUM_DESC ON VENDAS (NFCE_NUM)"},
    // the highest sale code (a new sale, a sale rebuilt or voided)
    {"IX_VENDAS_COD_VEN_DESC", "DESCENDING INDEX IX_VENDAS_COD_VEN_DESC ON VENDAS (COD_VEN)"},
    // sales without protocol: interrupted and open sales
    {"IX_VENDAS_PROTOCOLO", "INDEX IX_VENDAS_PROTOCOLO ON VENDAS (NFCE_PROTOCOLO)"},
    // issued receipts without total
    {"IX_VENDAS_TOTAL", "INDEX IX_VENDAS_TOTAL ON VENDAS (TOTAL_VEN)"},
    // client names to complete or clean
    {"IX_VENDAS_NOME_CLIENTE", "INDEX IX_VENDAS_NOME_CLIENTE ON VENDAS (R04_NOME_CLIENTE)"},
    // status codes: duplicate rejections, cancelled receipts
    {"IX_VENDAS_CSTAT", "INDEX IX_VENDAS_CSTAT ON VENDAS (NFCE_CSTAT)"},
    // whether a seller ever sold
    {"IX_VENDAS_VENDEDOR", "INDEX IX_VENDAS_VENDEDOR ON VENDAS (COD_VEND)"},
    // sales and cancellations not yet posted to the back office
    {"IX_VENDAS_EXPORTA", "INDEX IX_VENDAS_EXPORTA ON VENDAS (STATUS_EXPORTA)"},
    {"IX_VENDAS_CANCELADA_EXPORTA",
     "INDEX IX_VENDAS_CANCELADA_EXPORTA ON VENDAS (CANCELADA_VEN, EXPORTA_CANCELADA)"},
    // periods by authorisation time (manager, sales totals) and by sale time
    // (cash summary)
    {"IX_VENDAS_DATA_AUT", "INDEX IX_VENDAS_DATA_AUT ON VENDAS (NFCE_DATA_AUT)"},
    {"IX_VENDAS_DATA_HORA", "INDEX IX_VENDAS_DATA_HORA ON VENDAS (DATA_HORA_VEN)"},
    // negative change amounts
    {"IX_VENDAS_FORMAS_FORMA_VALOR",
     "INDEX IX_VENDAS_FORMAS_FORMA_VALOR ON VENDAS_FORMAS_PAGAMENTO (COD_FORMA, VALOR)"},
    // withdrawals and additions of a day
    {"IX_SANGRIAS_ECF_DATA_HORA", "INDEX IX_SANGRIAS_ECF_DATA_HORA ON SANGRIAS_ECF (DATA_HORA)"},
    {"IX_SUPRIMENTOS_ECF_DATA_HORA",
     "INDEX IX_SUPRIMENTOS_ECF_DATA_HORA ON SUPRIMENTOS_ECF (DATA_HORA)"},
    // the few sales with a cancellation asked, among years of sales
    {"IX_VENDAS_PEDIDO_CANCELAMENTO",
     "INDEX IX_VENDAS_PEDIDO_CANCELAMENTO ON VENDAS (NFCE_PEDIDO_CANCELAMENTO)"},
    // the open cash session (the drawer's period), among years of closed ones
    {"IX_ABRE_FECHA_CAIXA_FECHA",
     "INDEX IX_ABRE_FECHA_CAIXA_FECHA ON ABRE_FECHA_CAIXA (DATA_FECHA)"},
    // the cash movement of one sale, replaced by a new closing or removed
    {"IX_NEWCAIXA_MOVIMENTOS_VENDA",
     "INDEX IX_NEWCAIXA_MOVIMENTOS_VENDA ON NEWCAIXA_MOVIMENTOS (COD_VEN)"},
};

struct TColuna {
    const char* Tabela;
    const char* Nome;
    const char* Tipo;
};

// Columns the program adds to a delivered database.
constexpr TColuna Colunas[] = {
    // the sale a cash movement belongs to
    {"NEWCAIXA_MOVIMENTOS", "COD_VEN", "INTEGER"},
    // when a cancellation was sent and not yet recorded (every end of a sale
    // clears it)
    {"VENDAS", "NFCE_PEDIDO_CANCELAMENTO", "TIMESTAMP"},
    // 'N' until the sale's last change reached the back office (every end of
    // a sale sets it; the upgrade adds it too)
    {"VENDAS", "EXPORTADO_VELK", "CHAR(1)"},
    // 'N' while the receipt of a numbered sale has not printed (the rows
    // before it read as printed)
    {"VENDAS", "NFCE_IMPRESSA", "CHAR(1)"},
    // when a send of the receipt left and its answer was not yet recorded (the
    // start asks the authority only about the sales so marked or never ended)
    {"VENDAS", "NFCE_ENVIO_EM_CURSO", "TIMESTAMP"},
};

struct TTabela {
    const char* Nome;
    const char* Colunas; // what follows CREATE TABLE <Nome>
};

// Tables the program adds to a delivered database.
constexpr TTabela Tabelas[] = {
    // voidings asked whose answer was never recorded
    {"NFCE_INUTILIZACAO_PEDIDA",
     "(COD_EMP INTEGER NOT NULL, NFCE_SERIE INTEGER NOT NULL, NFCE_NUM_INI INTEGER NOT NULL, "
     "NFCE_NUM_FIN INTEGER NOT NULL, ANO INTEGER NOT NULL, JUSTIFICATIVA VARCHAR(255), "
     "DATA_PEDIDO TIMESTAMP)"},
};

bool ExisteNoCatalogo(const QSqlDatabase& banco, const QString& sql, ParametrosSql valores) {
    QSqlQuery q = ExecutaSql(banco, sql, valores);
    const bool existe = q.next() && q.value(0).toInt() > 0;
    q.finish();
    return existe;
}

// What the schema's objects came to.
struct TEsquema {
    bool Criado = false; // at least one was made now
    QStringList Falhas;  // "<name>: <the server's text>" of each that could not be
};

// One object in its own transaction: a failure is logged and noted, and the
// others are still made.
void Garante(TEsquema& esquema, const QSqlDatabase& banco, const QString& nome,
             const QString& consulta, ParametrosSql valores, const QString& criacao) {
    try {
        TTransacao t(banco);
        const bool existe = ExisteNoCatalogo(banco, consulta, valores);
        if (!existe)
            ExecutaSql(banco, criacao);
        t.Commit();
        if (!existe) {
            esquema.Criado = true;
            GravaLog(QStringLiteral("Criado no banco: ") + nome);
        }
    } catch (const std::exception& e) {
        const QString falha = nome + QStringLiteral(": ") + QString::fromUtf8(e.what());
        GravaLog(QStringLiteral("Não criado no banco: ") + falha);
        esquema.Falhas << falha;
    }
}

// A lock another attachment holds did not come free in the time given.
class EBancoBloqueado : public EBancoErro {
public:
    using EBancoErro::EBancoErro;
};

// The server's text of a failed call of the client library.
QString TextoDoEstado(const ISC_STATUS* estado) {
    QStringList partes;
    char texto[1024];
    const ISC_STATUS* v = estado;
    while (fb_interpret(texto, sizeof texto, &v) > 0)
        partes << QString::fromUtf8(texto);
    return partes.join(QStringLiteral(" - "));
}

// Runs one statement that changes the schema (`ddl`, fixed text of the
// program) in a transaction of its own on the attachment of `banco`, which
// waits at most `segundos` for a lock: a change that needs a table another
// attachment is writing (an index on it) fails then instead of holding its
// caller. Qt's transactions always wait, so this one is started through the
// client library. Throws EBancoErro with the server's text, EBancoBloqueado
// on the time-out.
void ExecutaDDLComEspera(const QSqlDatabase& banco, const QString& ddl, int segundos) {
    const QVariant h = banco.isOpen() && banco.driver() ? banco.driver()->handle() : QVariant();
    if (h.metaType() != QMetaType::fromType<isc_db_handle>() || !h.constData())
        throw EBancoErro("conexão sem banco Firebird aberto");
    isc_db_handle anexo = *static_cast<const isc_db_handle*>(h.constData());
    const auto espera = static_cast<char>(std::clamp(segundos, 1, 120));
    const char tpb[] = {isc_tpb_version3,
                        isc_tpb_write,
                        isc_tpb_read_committed,
                        isc_tpb_rec_version,
                        isc_tpb_wait,
                        isc_tpb_lock_timeout,
                        1,
                        espera};
    ISC_STATUS_ARRAY estado{};
    isc_tr_handle transacao = 0;
    if (isc_start_transaction(estado, &transacao, 1, &anexo, static_cast<short>(sizeof tpb), tpb))
        throw EBancoErro(TextoDoEstado(estado).toStdString());
    const QByteArray sql = ddl.toUtf8();
    if (!isc_dsql_execute_immediate(estado, &anexo, &transacao, 0, sql.constData(), SQL_DIALECT_V6,
                                    nullptr) &&
        !isc_commit_transaction(estado, &transacao))
        return;
    const QString erro = TextoDoEstado(estado);
    const bool bloqueado = estado[1] == isc_lock_timeout || estado[1] == isc_lock_conflict;
    if (transacao) {
        ISC_STATUS_ARRAY outro{};
        isc_rollback_transaction(outro, &transacao);
    }
    if (bloqueado)
        throw EBancoBloqueado(erro.toStdString());
    throw EBancoErro(erro.toStdString());
}

// The longest an index waits for a table another attachment is writing.
constexpr int EsperaIndiceSegundos = 2;

// The build whose columns the indexes name.
constexpr int BuildMinimo = 1271;

} // namespace

bool GaranteEsquemaTerminal(const QSqlDatabase& banco) {
    TEsquema esquema;
    for (const TColuna& c : Colunas) {
        const QString tabela = QString::fromLatin1(c.Tabela);
        const QString nome = QString::fromLatin1(c.Nome);
        Garante(esquema, banco, tabela + u'.' + nome,
                QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME "
                               "= :T AND RDB$FIELD_NAME = :C"),
                {{"T", tabela}, {"C", nome}},
                QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                    .arg(tabela, nome, QString::fromLatin1(c.Tipo)));
    }
    for (const TTabela& t : Tabelas) {
        const QString nome = QString::fromLatin1(t.Nome);
        Garante(esquema, banco, nome,
                QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T"),
                {{"T", nome}},
                QStringLiteral("CREATE TABLE %1 %2").arg(nome, QString::fromLatin1(t.Colunas)));
    }
    if (!esquema.Falhas.isEmpty())
        throw EBancoErro((QStringLiteral("Não foi possível criar no banco de dados do caixa o que "
                                         "o VELK NFC-e usa para vender:\r\r") +
                          esquema.Falhas.join(QStringLiteral("\r")))
                             .toStdString());
    return esquema.Criado;
}

QStringList IndicesTerminal() {
    QStringList r;
    for (const TIndice& i : Indices)
        r << QString::fromLatin1(i.Nome);
    return r;
}

QStringList GaranteIndicesTerminal(const QSqlDatabase& banco) {
    QStringList feitos;
    QSet<QString> existentes;
    try {
        TTransacao t(banco);
        QSqlQuery b = ExecutaSql(banco, QStringLiteral("SELECT FIRST 1 BUILD FROM SYSTEM"));
        const int build = b.next() ? b.value(0).toInt() : 0;
        b.finish();
        if (build < BuildMinimo) {
            t.Commit();
            return feitos;
        }
        QSqlQuery q = ExecutaSql(banco, QStringLiteral("SELECT TRIM(RDB$INDEX_NAME) FROM "
                                                       "RDB$INDICES WHERE RDB$INDEX_NAME "
                                                       "STARTING WITH 'IX_'"));
        while (q.next())
            existentes.insert(q.value(0).toString());
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Índices do banco: ") + QString::fromUtf8(e.what()));
        return feitos;
    }
    for (const TIndice& i : Indices) {
        const QString nome = QString::fromLatin1(i.Nome);
        if (existentes.contains(nome))
            continue;
        try {
            ExecutaDDLComEspera(banco, QStringLiteral("CREATE ") + QString::fromLatin1(i.Definicao),
                                EsperaIndiceSegundos);
            feitos << nome;
        } catch (const EBancoBloqueado& e) {
            // Another attachment is writing the table: the start does not
            // wait for it; this and the indexes after it are made next time.
            GravaLog(QStringLiteral("Índice %1 não criado, tabela em uso por outra conexão (%2): "
                                    "será criado na próxima partida")
                         .arg(nome, QString::fromUtf8(e.what())));
            break;
        } catch (const std::exception& e) {
            GravaLog(
                QStringLiteral("Índice %1 não criado: %2").arg(nome, QString::fromUtf8(e.what())));
        }
    }
    if (!feitos.isEmpty())
        GravaLog(QStringLiteral("Índices criados: ") + feitos.join(QStringLiteral(", ")));
    return feitos;
}
