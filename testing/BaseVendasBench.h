#pragma once
// A shop's year at the till, for the benchmarks: the demo terminal database
// climbed through the whole upgrade chain (the model of TerminalDemonstracao)
// holding 100,000 authorised sales with 1,000,000 items, spread over the 365
// days that end today, 08:00 to 20:00:
// - terminal 1 (series 1, MARIA) issues five sales in six, terminal 2
//   (series 2, JOAO) the sixth; each series numbered from 1 without gaps and
//   CAIXA.NFCE_NUMERO of each terminal past its last number;
// - 1 to 19 items per sale (10 on average) of the demo products, with the
//   product snapshot the sale road stores, quantity 1 or 2;
// - payments: cash with change, exact cash, or credit card, in turn;
// - one sale in 97 cancelled (and its cancellation exported);
// - a cash session per terminal and day (today's still open), with one
//   addition at the opening and one withdrawal at 14:00;
// - every sale already posted to the back office.
// Access keys have the real layout (state, month, company CNPJ, model 65,
// series, number, normal issue) but an unchecked last digit; the authorised
// XML is not stored (ARQ_XML null).
//
// The filled database is made once and kept in the build tree
// (bench-data/vendas-100000), remade when the demo model changes, the
// filling below does or the day turns; benchmark programs running at the same time wait for
// one another while it is made. Each BaseVendasBench works on copies of its
// own of the three databases, dropped when it ends, and points the
// program's CONF.INI and installation settings at them as
// TerminalDemonstracao does; a benchmark that only reads keeps one instance
// for all its runs.
//
// A program that uses it depends on the velk-atualiza-banco target and needs
// VELK_BUILD_DIR.
#include "TerminalDemonstracao.h"

#include <QString>

namespace velk::teste {

class BaseVendasBench : public TerminalDemonstracao {
public:
    static constexpr int Vendas = 100000;
    static constexpr int Itens = 1000000;

    BaseVendasBench();

    // Folder of the filled databases (made when missing or out of date).
    static QString PastaModelo();
    // Seconds the filling took when this process made the folder, else 0.
    static double SegundosConstrucao();
};

// The same year of sales, `vendas` of them (an even number; 10 items each
// on average), added to the terminal database at `caminhoTerminal` (a copy
// of the demo model nobody else writes to), for tests that want a smaller
// shop.
void PreencheVendas(const QString& caminhoTerminal, int vendas);

} // namespace velk::teste
