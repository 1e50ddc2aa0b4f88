#include "UIndicesTerminal.h"

#include "UBanco.h"
#include "ULog.h"

#include <QSet>
#include <QSqlQuery>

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
    // the cash movement of one sale, replaced by a new closing or removed
    {"IX_NEWCAIXA_MOVIMENTOS_VENDA",
     "INDEX IX_NEWCAIXA_MOVIMENTOS_VENDA ON NEWCAIXA_MOVIMENTOS (COD_VEN)"},
};

struct TColuna {
    const char* Tabela;
    const char* Nome;
    const char* Tipo;
};

// Columns a database upgraded from an older delivery may lack.
constexpr TColuna Colunas[] = {
    // the sale a cash movement belongs to
    {"NEWCAIXA_MOVIMENTOS", "COD_VEN", "INTEGER"},
};

void GaranteColunas(const QSqlDatabase& banco) {
    for (const TColuna& c : Colunas) {
        try {
            TTransacao t(banco);
            QSqlQuery q = ExecutaSql(
                banco,
                QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS "
                               "WHERE RDB$RELATION_NAME = :T AND "
                               "RDB$FIELD_NAME = :C"),
                {{"T", QString::fromLatin1(c.Tabela)}, {"C", QString::fromLatin1(c.Nome)}});
            const bool existe = q.next() && q.value(0).toInt() > 0;
            q.finish();
            if (!existe) {
                ExecutaSql(banco,
                           QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                               .arg(QString::fromLatin1(c.Tabela), QString::fromLatin1(c.Nome),
                                    QString::fromLatin1(c.Tipo)));
                GravaLog(QStringLiteral("Coluna criada: %1.%2")
                             .arg(QString::fromLatin1(c.Tabela), QString::fromLatin1(c.Nome)));
            }
            t.Commit();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Coluna %1.%2 não criada: %3")
                         .arg(QString::fromLatin1(c.Tabela), QString::fromLatin1(c.Nome),
                              QString::fromUtf8(e.what())));
        }
    }
}

// The build whose columns the indexes name.
constexpr int BuildMinimo = 1271;

} // namespace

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
    GaranteColunas(banco);
    for (const TIndice& i : Indices) {
        const QString nome = QString::fromLatin1(i.Nome);
        if (existentes.contains(nome))
            continue;
        try {
            TTransacao t(banco);
            ExecutaSql(banco, QStringLiteral("CREATE ") + QString::fromLatin1(i.Definicao));
            t.Commit();
            feitos << nome;
        } catch (const std::exception& e) {
            GravaLog(
                QStringLiteral("Índice %1 não criado: %2").arg(nome, QString::fromUtf8(e.what())));
        }
    }
    if (!feitos.isEmpty())
        GravaLog(QStringLiteral("Índices criados: ") + feitos.join(QStringLiteral(", ")));
    return feitos;
}
