#pragma once
// The checks and repairs of the sales that every start of the program runs,
// before anyone can sell. The login's start-up checks call it; so does any
// test that starts the program again after a crash, so that both see the
// same start.
#include <QString>
#include <functional>

// What a start without internet says, once, in the log and on the wait window.
inline constexpr const char16_t* TextoPartidaSemInternet =
    u"Sem conexão com a internet: vendas, cancelamentos e inutilizações pendentes serão "
    u"verificados na próxima partida";

// In this order: the sales the end of the last run interrupted, the
// cancellations and the voidings asked whose answer was never recorded, the stock
// posting of the sales the back office has not had (when the link is up),
// the repairs of the issued receipts (when a certificate is configured) and
// of the sales table. `progresso` gets each step's text for the wait window.
// Before any of them it loads the fiscal state a sale configures its
// component with, and asks `internet` whether the authority can be reached
// (the internet probe by default; its answer lands in InternetAtiva): without
// it nothing is asked and every pending sale is left as it is for the next start.
void VerificaVendasNaPartida(const std::function<void(const QString&)>& progresso = {},
                             const std::function<bool()>& internet = {});
