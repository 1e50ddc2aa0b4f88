#pragma once
// What a crash walk after the sale checks once the program has started again:
// every sale row of the terminal, not only the newest, against the stand-in
// authority and the back office. A sale either stands (an authorised receipt,
// or a printed contingency document kept for its resend) or does not
// (cancelled, voided, never issued); the authority holds the same; the cash
// has one movement for each sale that stands and none for the others; the
// key kept is the key the authority authorised; and the back office's
// balances moved exactly once each way for what was sold.
#include "CaminhadaQueda.h"
#include "UCurrency.h"

#include <QString>
#include <cstdint>
#include <map>

namespace teste {

class MundoCaixa;

// While a child works on the databases the parent holds no connection to
// them; they open again after.
void FechaConexoes();
void AbreConexoes();
// The child of `caso` at point `n`, with the parent's connections closed.
velk::teste::FilhoQueda RodaFilhoSemConexoes(const QString& caso, std::int64_t n,
                                             int limiteMs = 300000);

// A product's back-office balances.
struct SaldoRetaguarda {
    velk::Currency est1;
    velk::Currency estMedio;
};
// Every back-office product by its code.
using SaldosRetaguarda = std::map<int, SaldoRetaguarda>;
SaldosRetaguarda LeSaldosRetaguarda(MundoCaixa& m);

// Checks every sale row of the terminal after point `n` (named in every
// failure, with the sale's COD_VEN and number); `antes` are the balances
// before the walk's first sale. Only in the parent, which holds the
// stand-in authority.
void ConfereVendasQueda(MundoCaixa& m, const SaldosRetaguarda& antes, std::int64_t n);

} // namespace teste
