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

// What a start says, once, when the authority gave no answer that decides
// about interrupted sales (%1: how many): they stay as they were.
inline constexpr const char16_t* TextoPartidaSemDecisao =
    u"Sem resposta conclusiva da SEFAZ: %1 venda(s) interrompida(s) mantida(s) como estavam, "
    u"serão verificadas na próxima partida";

// The window a start shows when it settled cancellations sent without an
// answer: its title, and the text before one line per receipt.
inline constexpr const char16_t* TituloCancelamentosAcertados = u"Cancelamentos sem resposta";
inline constexpr const char16_t* TextoCancelamentosAcertados =
    u"Cancelamentos enviados sem resposta da SEFAZ, consultados nesta inicialização:\r\r";

// What a start says, once at its end, of what it settled that the last run
// left unfinished (interrupted resends, voidings asked), in the log and on the
// wait window; one line a receipt follows, separated by "; ".
inline constexpr const char16_t* TextoPartidaAcertos = u"Acertado(s) nesta inicialização: ";

// A step of the start notes one thing it settled, for the start to say at
// its end (TextoPartidaAcertos). Outside a start it is only kept until the
// next one begins.
void AnotaAcertoNaPartida(const QString& acerto);

// In this order: the program's own columns and tables (GaranteEsquemaTerminal), the sales the end
// of the last run interrupted, the cancellations (what the authority holds is shown in a window)
// and the voidings asked whose answer was never recorded, the stock posting of the sales the back
// office has not had (when the link is up), the repairs of the issued receipts (when a certificate
// is configured) and of the sales table, then the receipts owed by authorised sales that never
// printed. `progresso` gets each step's text for the wait window. Before any of them it loads the
// fiscal state a sale configures its component with, and asks `internet` whether the authority can
// be reached (the internet probe by default; its answer lands in InternetAtiva): without it nothing
// is asked and every pending sale is left as it is for the next start.
void VerificaVendasNaPartida(const std::function<void(const QString&)>& progresso = {},
                             const std::function<bool()>& internet = {});
