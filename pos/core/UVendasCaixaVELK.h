#pragma once
// The sale screen's back-office routines, kept in the core library because
// the start job, the closing window, the NFC-e manager and the client search
// call them too: the sale export, the one-client import and refresh, and the
// one-product lookup, import and refresh.
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>

// ---- Sale export -----------------------------------------------------------

// Exports one sale (code >= 1, whatever its marker says) or every pending sale
// of the last 90 days (code <= 0) into LANCNFCE1, LANCNFCE2 and LANCNFCE_PGTO.
// Does nothing without ConectadoVELK; never raises. Safe from any thread: the
// user-interface thread uses IBServer and IBDataVELKXML, another thread
// connections of its own, and one lock keeps two exports from interleaving.
void SincronizaVendas(int CodVenda);

// Creates LANCNFCE1, LANCNFCE2 and LANCNFCE_PGTO on the back office when the
// catalogue has no LANCNFCE1, and commits; what the sale screen's start job
// runs before the catch-up. Throws EBancoErro.
void CriaTabelasExportacaoVELK(const QSqlDatabase& velk);

// ---- Clients ---------------------------------------------------------------

// True when the terminal has the client; clears ClienteCompleto when it is
// missing or its CPF/CNPJ is empty or invalid.
bool BuscaCNPJCliente(int CodCliente);
bool ImportaClienteVELK(int CodCliente);
bool AtualizaClienteVELK(int CodCliente);

// The terminal CLIENTE columns of a back-office CLIENTES row; `lote` gives the
// bulk job's variant. Throws when NUM_END or CODCIDADE is no number.
QHash<QString, QVariant> MapeiaClienteVELK(const QSqlRecord& r, bool lote);
// The 33 columns in statement order (COD_CLI first).
const QStringList& ColunasClienteVELK();

// ---- Products --------------------------------------------------------------

bool VerificaDadosFiscaisProduto(const QString& Produto);
bool ImportaProdutoVELK(const QString& Produto);
bool AtualizaProdutoVELK(const QString& Produto, bool Precos);

// Adds a barcode row to PRODUTO_COD_BARRAS with the highest NREG + 1, moving to
// the next number when another writer took it first. Throws EBancoErro.
void InsereCodigoBarras(const QSqlDatabase& db, const QVariant& CodPro, const QString& CodBarra);
