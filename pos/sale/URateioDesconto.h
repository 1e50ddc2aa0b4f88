#pragma once
// Spreading the sale discount over the items of an NFC-e: the NFC-e has no
// sale-level discount, so each item carries its share in vDesc, and the cents
// lost by cutting every share go to one item. A pure computation; the issue
// stores each item's result with RateiaDesconto.
#include "UCurrency.h"

#include <vector>

// One item of the sale as the issue reads it (cancelled items left out), in
// ascending ORDEM.
struct TItemRateio {
    int COD_PRO = 0;
    int ORDEM = 0;
    velk::Currency Quantidade; // q
    velk::Currency Valor;      // unit price v
    velk::Currency Desconto;   // the item's own discount d
};

struct TResultadoRateio {
    int Numero = 0; // n: position in the document, from 1
    velk::Currency vProd;
    velk::Currency vDesc;
    bool Escolhido = false; // takes the remainder of the cut shares
    // What RateiaDesconto stores.
    velk::Currency RATEIO_PERCDESC;
    velk::Currency RATEIO_VALORDESC;
    velk::Currency VALOR_LIQUIDO;
};

// D: the sale discount (its absolute value counts). G: the gross total (see
// TotalBrutoRateio); a G of 0 counts D / G as 0. Truncar: the terminal's
// TRUNCAR_CAI. Reenvio: a resend of a stored sale (the remainder item is then
// always chosen).
std::vector<TResultadoRateio> CalculaRateio(velk::Currency D, velk::Currency G,
                                            const std::vector<TItemRateio>& itens, bool Truncar,
                                            bool Reenvio);

// G: the stored TOTAL_VEN plus the discount; when TOTAL_VEN is 0, the sale
// screen's running total.
velk::Currency TotalBrutoRateio(velk::Currency TotalVen, velk::Currency D,
                                velk::Currency TotalVendaTela);

// Cents of money, as the sale road cuts them (quantity x price and the like):
// Trunc(x * 100 + 0.0009) / 100 of the exact product, or rounded half up.
velk::Currency CentavosDoProduto(velk::Currency a, velk::Currency b, bool Truncar);
