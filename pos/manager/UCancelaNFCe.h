#pragma once
// Cancellation of an authorised receipt with the tax authority's event, and
// the return of a cancelled or voided sale's stock to the back office.
#include <QSqlDatabase>

class TFrmGerenciador;

// Returns the back-office stock of the posted items of sale CodVenda (with
// kits: a kit's components instead of the kit) and sets its
// EXPORTA_CANCELADA, all in the back-office transaction the call opens on
// `velk` and commits before the terminal mark; nothing when the mark is
// already set. Throws with the database's text; then nothing of it is left.
void EstornaEstoqueVenda(const QSqlDatabase& terminal, const QSqlDatabase& velk, int CodVenda,
                         bool ComKit);

// The button "Cancelar NFC-e" of the manager on its current row.
void CancelaNFCe(TFrmGerenciador& janela);
