#pragma once
// How a sale ends, once for every road that ends it: the manager's
// cancellation and consultation, the resend job and the manager's resend, the
// start-up check of interrupted sales, repairs and settlings, the till's
// cancellation and the voidings. Each routine writes the whole change in the
// caller's open transaction on the terminal database: the sale row, its
// items, its cash movement, the request marks and the export mark
// (MarcaExportacao: every end reaches the back office), so that no road
// leaves a sale half ended. Payments stay with the sale and count only while
// it stands (CANCELADA_VEN 0). The back-office stock stays the caller's: a
// sale that reads cancelled or voided with its items posted gets it back
// through EstornaEstoqueVenda or the start-up catch-up, and one that stands
// again is posted by that catch-up. All throw EBancoErro.
#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// What the authority's answer about one receipt means.
enum class TSituacaoNFCe {
    Autorizada,   // 100, 150
    Cancelada,    // 101, 135, 151, 155: a cancellation registered, in time or late
    Desconhecida, // 217: the authority holds no receipt under that key
    OutraChave,   // 562: the number holds another key
    Indefinida,   // anything else decides nothing
};

// The one reader of a consultation's status code.
TSituacaoNFCe SituacaoDaConsulta(int cStat);

// The answer a routine records.
struct TRespostaNFCe {
    int CStat = 0;
    QString Motivo;                    // trimmed and cut to 500 characters here
    std::optional<QDateTime> Registro; // NFCE_DATA_AUT; nothing leaves it as it is
};

// Cancelled at the authority: CANCELADA_VEN 1, NFCE_CANCELADA "S", OFFLINE 0,
// the answer with "Cancelada", the cancellation request's mark cleared, every
// item VENDA_CANCELADA 1 and the cash movement no longer counted. The
// authorisation protocol stays in NFCE_PROTOCOLO: the event's own protocol is
// kept with the event; a sale that never stored it (a contingency receipt
// found cancelled) gets `autorizacao`, the authorisation protocol the answer
// carries, when given. `xml`, when given, is stored in ARQ_XML; `corrigida`
// also sets NFCE_CORRIGIDA "S".
void VendaCancelada(const QSqlDatabase& db, int CodVenda, const TRespostaNFCe& r,
                    const QByteArray& xml = {}, bool corrigida = false,
                    const QString& autorizacao = {});

// The number voided: as cancelled, with "Inutilizada" and, when given, the
// voiding's protocol (a voided number never had an authorisation).
void VendaInutilizada(const QSqlDatabase& db, int CodVenda, const TRespostaNFCe& r,
                      const std::optional<QString>& protocolo = std::nullopt);

// Given up without a receipt that stands: CANCELADA_VEN 1, every item
// VENDA_CANCELADA 1 and the cash movement no longer counted. A numbered sale
// (`Numero` > 0) is also left pending for its number's voiding ("Não
// enviada", OFFLINE 1, no status code, a provisional key when it has none).
// Its payments stay and no longer count. Such a sale is never sent again and
// never stands again by a consultation that finds the key unknown
// (VendaPendente); only one that finds it authorised brings it back.
void VendaNaoEmitida(const QSqlDatabase& db, int CodVenda, int Numero = 0);

// Authorised (found so by a consultation or a late answer): OFFLINE 0,
// CANCELADA_VEN 0 with its items standing again, NFCE_CANCELADA "N", the
// authorisation protocol and the answer with "Autorizada". `xml` as above;
// `chave` replaces the stored key when given. A sale that did not stand (given
// up) stands again: its kept payments count, one cash movement counts again,
// its stock is left for the catch-up to post once, and the log names it
// (AvisoVendaRetomada). True in that case.
bool VendaAutorizada(const QSqlDatabase& db, int CodVenda, const TRespostaNFCe& r,
                     const QString& protocolo, const QByteArray& xml = {},
                     const std::optional<QString>& chave = std::nullopt);

// The text naming a given-up sale that the authority holds authorised.
QString AvisoVendaRetomada(int CodVenda, int Numero);

// The till gave the sale up (CANCELADA_VEN 1): no road sends it; it waits
// for its number's voiding.
bool VendaDesistida(const QSqlDatabase& db, int CodVenda);

// Pending at the authority again ("Não enviada", OFFLINE 1): with the answer
// when there is one (217: NFCE_CORRIGIDA emptied), else with no status code
// and a provisional key when it has none (`Numero`). A sale already given
// up (CANCELADA_VEN 1) is left as it is: false then.
bool VendaPendente(const QSqlDatabase& db, int CodVenda, const std::optional<TRespostaNFCe>& r,
                   int Numero = 0);

// The sale's receipt is being printed, or the shop chose not to print it
// (NFCE_IMPRESSA 'S'): the start prints only an authorised receipt still
// marked 'N', the mark the issue gives a sale when it draws its number. A
// sale without the mark predates it and counts as printed. Set before the
// print, so that an end of the program between the print and the mark never
// prints the receipt twice. In a transaction of its own; when the database
// does not take it the mark is kept in a file of the program's folder, which
// GravaMarcasDANFEPendentes stores later.
void MarcaDANFEImpresso(const QSqlDatabase& db, int CodVenda);
// The print marked failed: the receipt is owed again ('N').
void DesmarcaDANFEImpresso(const QSqlDatabase& db, int CodVenda);
// Stores the marks of receipts printed while the database did not take them
// (the start runs it before it prints what is owed).
void GravaMarcasDANFEPendentes(const QSqlDatabase& db);

// The back office hears of the sale's end as soon as it is committed: the
// sale is marked to be exported (EXPORTADO_VELK "N") in the caller's open
// transaction, and that transaction's commit exports it (SincronizaVendas
// with its code, as the closing window does). Whatever that export could not
// send (the back office down) the start's catch-up sends by the mark.
void MarcaExportacao(const QSqlDatabase& db, int CodVenda);

// A resend of the sale's receipt ended (the issue recorded its answer, or
// none): MarcaExportacao in a transaction of its own; a failure is logged.
void VendaReenviada(const QSqlDatabase& db, int CodVenda);

// The sale's cash movement stops counting (CANCELADO 1); the row stays for
// the cash history. Every sum of the cash reads only CANCELADO 0.
void CancelaMovimentoCaixaVenda(const QSqlDatabase& db, int CodVenda);
