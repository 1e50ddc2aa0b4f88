#pragma once
// The cash movement a closing stores for its sale (NEWCAIXA_MOVIMENTOS,
// module "VENDA_PDV", keyed by COD_VEN). The closing stores it before the
// receipt is issued; the cash counts it only while the sale can still stand,
// so every road on which a sale ends without a receipt removes it.
#include <QSqlDatabase>

// Removes the cash movement of sale `CodVenda`, in the caller's open
// transaction on `db`. Throws EBancoErro.
void ApagaMovimentoCaixaVenda(const QSqlDatabase& db, int CodVenda);
