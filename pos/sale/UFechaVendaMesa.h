#pragma once
// Money of a sale that did not come through the closing window's grid: the
// advances already paid on the table tab being billed, and the change given
// on a card. Both steps log their errors and let the closing go on.
#include "UCurrency.h"

// Registers the advances of CodContaFaturada once per sale as a cash payment.
void FazPagamentosAdiantamentos();
// Stores the card change of the sale in TROCO_CARTAO_H2.
void GravaTrocoCartaoH2(velk::Currency Valor);
