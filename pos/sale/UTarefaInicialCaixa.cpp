/*
 * Start-up job of the till that tidies stored receipts over connections of its own. It first moves
 * the XML kept in the old XML_NFCE table into VENDAS, then looks up files for recent sales that
 * still have none. When the back office is connected, it also deletes incomplete exported sales
 * there, marks them for export again and starts the synchronisation. The steps share the terminal
 * connection and run one after the other, each ending its transaction before the next begins.
 * Errors are logged within each step, so one that fails does not stop the others.
 */
#include "UTarefaInicialCaixa.h"

#include "UAutorizacaoXml.h"
#include "UBanco.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"
#include "ULog.h"
#include "URelogio.h"
#include "UVendasCaixaVELK.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace {

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Commit retaining: what was done so far stays, the work goes on in a new
// transaction of the same connection.
void CommitRetendo(QSqlDatabase& db) {
    // Qt needs an explicit new transaction after a commit; without it the following statements
    // would no longer be grouped or open to rollback.
    db.commit();
    db.transaction();
}

// The XML of one sale, by its key when it has one, else by its number.
void GravaXMLVenda(QSqlDatabase& db, int numero, const QString& chave, const QByteArray& xml) {
    // The key is preferred as it identifies one receipt; the number serves only when the key is
    // blank. Both forms also set IMPORTADO_NFE to 'S', which takes the sale out of the search of
    // ImportaXMLAutorizados.
    if (!chave.trimmed().isEmpty())
        ExecutaSql(db,
                   QStringLiteral("UPDATE VENDAS SET IMPORTADO_NFE = 'S', ARQ_XML = :XML WHERE "
                                  "CHAVE_NFCE = :CHAVE"),
                   {{"XML", xml}, {"CHAVE", chave.trimmed()}});
    else
        ExecutaSql(db,
                   QStringLiteral("UPDATE VENDAS SET IMPORTADO_NFE = 'S', ARQ_XML = :XML WHERE "
                                  "NFCE_NUM = :NUMERO"),
                   {{"XML", xml}, {"NUMERO", numero}});
}

} // namespace

// Moves each XML of XML_NFCE to its sale, then drops the table. Once the table is gone, later runs
// end at the check below.
void MigraXMLLegado(const QSqlDatabase& terminal, const TStatusTarefa& status) {
    QSqlDatabase db = terminal;
    try {
        db.transaction();
        QSqlQuery existe = ExecutaSql(
            db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$FLAGS = 1 AND "
                               "RDB$RELATION_NAME = 'XML_NFCE'"));
        if (!existe.next() || existe.value(0).toInt() == 0) {
            db.commit();
            return;
        }
        existe.finish();
        // The rows are read into memory first, since the loop commits after each step and a cursor
        // left open would depend on the transaction being ended.
        QList<std::tuple<int, QString, QByteArray>> linhas;
        QSqlQuery q = ExecutaSql(
            db, QStringLiteral("SELECT NUMERO, CHAVE, ARQ_XML FROM XML_NFCE ORDER BY NUMERO DESC"));
        while (q.next())
            linhas.append(
                {q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toByteArray()});
        q.finish();
        for (const auto& [numero, chave, xml] : linhas) {
            try {
                status(QStringLiteral("Validando XML(s) da vendas (%1)...").arg(numero));
                GravaXMLVenda(db, numero, chave, xml);
                // The copy is committed before its source row is deleted, so an interruption
                // between the two leaves the XML in both places and not in neither.
                CommitRetendo(db);
                if (!chave.isEmpty())
                    ExecutaSql(db, QStringLiteral("DELETE FROM XML_NFCE WHERE CHAVE = :CHAVE"),
                               {{"CHAVE", chave}});
                else
                    ExecutaSql(db, QStringLiteral("DELETE FROM XML_NFCE WHERE NUMERO = :NUMERO"),
                               {{"NUMERO", numero}});
                CommitRetendo(db);
            } catch (const std::exception& e) {
                // Only the current row's uncommitted work is undone, as earlier rows are already
                // committed; a new transaction is opened for the next one.
                db.rollback();
                db.transaction();
                GravaLog(QStringLiteral("XML_NFCE %1: %2").arg(numero).arg(Texto(e)));
            }
        }
        db.commit();
    } catch (const std::exception& e) {
        db.rollback();
        GravaLog(QStringLiteral("XML_NFCE: ") + Texto(e));
        return;
    }
    // An error outside the row loop has returned above, so the table is kept in that case.
    for (const QString& ddl : {QStringLiteral("DROP TABLE XML_NFCE"),
                               QStringLiteral("DROP GENERATOR GEN_XML_NFCE_ID")}) {
        // Each drop has its own transaction, so that a failure of one, such as a generator that
        // does not exist, does not undo the other.
        try {
            db.transaction();
            ExecutaSql(db, ddl);
            db.commit();
        } catch (const std::exception&) {
            db.rollback();
        }
    }
}

// Finds the authorised XML of sales that have a key but no stored file, and saves it in VENDAS.
// The list is read and its transaction closed before the component is configured.
void ImportaXMLAutorizados(const QSqlDatabase& terminal, velk::TFisNFe& nfce,
                           const std::function<void()>& configura, const QString& cnpj,
                           const TStatusTarefa& status) {
    QSqlDatabase db = terminal;
    try {
        QList<std::tuple<int, QString, QDateTime, QDate>> linhas;
        {
            TTransacao t(db);
            // The date test is strict: a sale made exactly 90 days ago is left out, one of 89 days
            // ago is included.
            QSqlQuery q = ExecutaSql(
                db,
                QStringLiteral("SELECT NFCE_NUM, CHAVE_NFCE, NFCE_DATA_AUT, DATA_VEN FROM VENDAS "
                               "WHERE IMPORTADO_NFE = 'N' AND CHAVE_NFCE IS NOT NULL AND ARQ_XML "
                               "IS NULL AND DATA_VEN > :DATA ORDER BY NFCE_NUM DESC"),
                {{"DATA", velk::Hoje().addDays(-90)}});
            while (q.next())
                linhas.append({q.value(0).toInt(), q.value(1).toString().trimmed(),
                               q.value(2).toDateTime(), q.value(3).toDate()});
            q.finish();
            t.Commit();
        }
        // Nothing to import, so the component is not configured at all.
        if (linhas.isEmpty())
            return;
        // The configuration reads its settings on this same connection, in a
        // transaction of its own: before the one the files are stored in.
        if (configura)
            configura();
        db.transaction();
        for (const auto& [numero, chave, autorizacao, venda] : linhas) {
            try {
                status(QStringLiteral("Importando XML(s) da venda (%1)...").arg(numero));
                // The file is in the month of the authorisation, or of the
                // issue when the receipt was authorised in another month.
                if (!CarregaNFCeAutorizada(nfce, autorizacao.date(), cnpj, chave) &&
                    (venda == autorizacao.date() ||
                     !CarregaNFCeAutorizada(nfce, venda, cnpj, chave)))
                    continue;
                // A sale of 31 January authorised on 1 February is tried with 1 February, then
                // with 31 January; with equal dates the second try is skipped. If no file loads,
                // the row keeps IMPORTADO_NFE = 'N' and is tried again on later runs while within
                // the 90 days.
                GravaXMLVenda(db, numero, chave, nfce.NotasFiscais().Items(0).XMLOriginal());
                CommitRetendo(db);
            } catch (const std::exception& e) {
                db.rollback();
                db.transaction();
                GravaLog(QStringLiteral("XML da venda %1: %2").arg(numero).arg(Texto(e)));
            }
        }
        db.commit();
    } catch (const std::exception& e) {
        db.rollback();
        GravaLog(QStringLiteral("XML das vendas: ") + Texto(e));
    }
}

// Deletes from the back office the exported sales that the query finds incomplete, and sets their
// local rows to be exported again.
void LimpaExportacaoVELK(const QSqlDatabase& velk, const QSqlDatabase& terminal) {
    QSqlDatabase v = velk;
    QSqlDatabase t = terminal;
    try {
        CriaTabelasExportacaoVELK(v);
        v.transaction();
        QList<std::pair<int, int>> linhas;
        // Three cases qualify: no key, protocol, XML or number; no protocol or XML with a status
        // other than 'Inutilizada'; or the fixed authorisation date. In the second case a NULL
        // status does not match, as SQL comparisons with NULL are not true.
        QSqlQuery q = ExecutaSql(
            v,
            QStringLiteral("SELECT COD_VEN, NFCE_NUM FROM LANCNFCE1 WHERE (CHAVE_NFCE IS NULL AND "
                           "NFCE_PROTOCOLO IS NULL AND ARQ_XML IS NULL AND NFCE_NUM = 0) OR "
                           "(NFCE_PROTOCOLO IS NULL AND ARQ_XML IS NULL AND NFCE_STATUS <> "
                           "'Inutilizada') OR NFCE_DATA_AUT = '1899-12-30 00:00:00'"));
        while (q.next())
            linhas.append({q.value(0).toInt(), q.value(1).toInt()});
        q.finish();
        // Items and payments go before the header they refer to, and the three deletes are
        // committed together for each sale.
        for (const auto& [venda, numero] : linhas) {
            ExecutaSql(v, QStringLiteral("DELETE FROM LANCNFCE2 WHERE COD_VEN = :COD"),
                       {{"COD", venda}});
            ExecutaSql(v, QStringLiteral("DELETE FROM LANCNFCE_PGTO WHERE COD_VENDA = :COD"),
                       {{"COD", venda}});
            ExecutaSql(v, QStringLiteral("DELETE FROM LANCNFCE1 WHERE COD_VEN = :COD"),
                       {{"COD", venda}});
            CommitRetendo(v);
            // Without a number, NULL included as it reads as 0, there is no local sale to look up.
            if (numero <= 0)
                continue;
            try {
                // The terminal is a separate database, so this update has its own transaction,
                // begun after the back office's deletes are committed.
                t.transaction();
                ExecutaSql(t,
                           QStringLiteral("UPDATE VENDAS SET EXPORTADO_VELK = 'N' WHERE NFCE_NUM "
                                          "= :NUM"),
                           {{"NUM", numero}});
                t.commit();
            } catch (const std::exception&) {
                t.rollback();
            }
        }
        v.commit();
    } catch (const std::exception& e) {
        v.rollback();
        GravaLog(QStringLiteral("Exportação VELK: ") + Texto(e));
    }
}

void ExecutaTarefaInicialCaixa(const TStatusTarefa& status) {
    // The random suffix gives each copy a connection name of its own, as Qt replaces an existing
    // connection when its name is used again.
    const auto copia = [](const TConexaoFirebird& origem, const QString& nome) {
        return origem.Copia(nome + QUuid::createUuid().toString(QUuid::WithoutBraces));
    };
    try {
        if (DM) {
            auto terminal = copia(DM->IBDatabase, QStringLiteral("TarefaInicial"));
            terminal->Connect();
            // Runs before the import so that sales whose XML was in the old table are already
            // filled and need no file search.
            MigraXMLLegado(terminal->Banco(), status);
            // The background component is configured on this job's own
            // connection: the data module's belongs to no thread of this job.
            ImportaXMLAutorizados(
                terminal->Banco(), DM->NFCe_Auto,
                [&terminal] { DM->ConfiguraNFCeAuto(terminal->Banco()); }, CNPJEmitente, status);
            if (ConectadoVELK && DMVELK) {
                auto velk = copia(DMVELK->IBDataVELKXML, QStringLiteral("TarefaInicialVELK"));
                velk->Connect();
                // The clean-up comes before SincronizaVendas, so the sales it sets back to 'N' are
                // already marked when the synchronisation starts.
                LimpaExportacaoVELK(velk->Banco(), terminal->Banco());
                velk->Disconnect();
                SincronizaVendas(0);
            }
            terminal->Disconnect();
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Tarefa inicial do caixa: ") + Texto(e));
    }
    // The empty text is sent after a failure too, so the caller's last status is not left showing
    // a step in progress.
    status(QString());
}
