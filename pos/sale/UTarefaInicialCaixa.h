#pragma once
// The sale screen's start-up job: legacy XML moved into the sales table,
// authorised XML files stored in their sales, the back-office export tables
// created and cleaned, then the pending sales exported. Runs on a worker
// thread with connections of its own; every error is swallowed (a failed row
// is tried again at the next start because its conditions still hold).
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace velk {
class TFisNFe;
}

// Status text of the job ("" ends it): shown in the sale screen's status line.
using TStatusTarefa = std::function<void(const QString& texto)>;

// Step 1: rows of the legacy table XML_NFCE into VENDAS.ARQ_XML, then the table
// and its generator dropped. A row with a key is matched by the key only; by
// number only when it has none.
void MigraXMLLegado(const QSqlDatabase& terminal, const TStatusTarefa& status);

// Step 2: authorised sales of the last 90 days without XML get it from their
// month folder file, read through `nfce` (which `configura` prepares once
// there is something to read).
void ImportaXMLAutorizados(const QSqlDatabase& terminal, velk::TFisNFe& nfce,
                           const std::function<void()>& configura, const QString& cnpj,
                           const TStatusTarefa& status);

// Step 3: the export tables created when the back office lacks them, rows of
// sales without protocol and XML removed there and their local sales marked
// for export again.
void LimpaExportacaoVELK(const QSqlDatabase& velk, const QSqlDatabase& terminal);

// The whole job on connections of its own (copies of the addresses of the
// user-interface thread's ones), status texts through `status`.
void ExecutaTarefaInicialCaixa(const TStatusTarefa& status);
