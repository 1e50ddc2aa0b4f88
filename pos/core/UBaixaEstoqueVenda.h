#pragma once
// Posting of one issued sale to the back office: stock balances and their
// movement rows, serial numbers, the per-store stock, the terminal's export
// marks and its last NFC-e number. The closing window posts each sale right
// after it is issued; the start-up catch-up posts what was left behind. Both
// go through BaixaEstoqueVenda, so a sale can never be posted twice.
//
// Whether a sale is posted is the terminal's own record of it: VENDAS and
// ITENS_VENDA STATUS_EXPORTA = 1. The two databases commit one after the
// other, so before the back office commits, every line of the posting keeps
// in the terminal the movement row (ES.CONTREG, stored as a negative
// STATUS_EXPORTA) its posting wrote. A later call that meets such a line looks
// that row up: found, the back office has the posting and only the terminal
// side is completed; not found, the back office lost it and the sale is
// posted again. A crash or failure anywhere thus moves the stock once.
//
// The routine is given both connections, so two terminals (or two threads)
// can post at once; a collision with another writer is rolled back and the
// posting runs again.
#include "UBanco.h"
#include "UCurrency.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>

// ITENS_VENDA.STATUS_EXPORTA of a line posted as its kit's components (1: the
// line's own product was posted).
constexpr int MarcaKitPostado = 2;

struct TOpcoesBaixaVenda {
    int CodCaixa = 0;
    // Back-office flag "NFCE_BAIXAREST_MEDIO" on: Est1 moves as well as EstMedio.
    bool BaixaMedio = false;
    // PARAMETROS.MULTILOJA: the item's store stock moves in both databases.
    bool MultiLoja = false;
    // The closing window passes over a failed movement row or store block
    // (logged); the catch-up stops the sale on them.
    bool ToleraFalhas = false;
    // Offers an item to the kit posting (NFC-e number, product, quantity), in
    // the posting's own back-office transaction; true when the kit's
    // components were posted instead, with `Movimento` = the CONTREG of the
    // first movement row written (0 when none). Empty: no kits.
    std::function<bool(const QString& NumNFCe, const QString& CodPro, velk::Currency Quant,
                       int& Movimento)>
        Kit;
    // Called once the sale is known to have items to post, with its number.
    std::function<void(const QString& NumNFCe)> AoPostar;
    // Postings in total before a collision is reported.
    int Tentativas = 3;
    // Both connections are the posting's own: when a commit fails the
    // attachment is ended, so the transaction the driver lost track of does
    // not keep the sale's rows locked.
    bool ConexoesProprias = false;
};

// What a call did.
enum class TResultadoBaixa {
    Postada,   // stock and marks written
    SoMarcas,  // the back office already had the sale's movements: only the terminal side
    JaPostada, // the sale was marked posted: nothing done
};

// Posts sale `CodVenda`: a return of its stock left unsettled while the sale
// came to stand again is settled first (the back office read for it); then
// the back office is written first, the lines record
// their movement rows in the terminal, the back office commits, then the
// terminal side (serials, store stock, marks) commits. Throws EBancoErro when
// the posting failed; a later call finishes or repeats it (see above).
TResultadoBaixa BaixaEstoqueVenda(const QSqlDatabase& terminal, const QSqlDatabase& velk,
                                  int CodVenda, const TOpcoesBaixaVenda& opcoes);

// Clears the posting marks of sale `CodVenda` (its lines and the sale posted
// no more, no return pending), in the caller's open transaction: its stock
// is back in the back office, or never left it, and the sale stands, so the
// next posting takes it out again.
void LiberaNovaBaixa(const QSqlDatabase& terminal, int CodVenda);

// Settles a posting of sale `CodVenda` that an earlier call left between the
// two commits (lines with a recorded movement row): completes its terminal
// side when the back office has the rows, else clears the lines for a new
// posting. True when it completed one. Cancellation paths call it before
// they return a sale's posted items.
bool ConcluiBaixaPendente(const QSqlDatabase& terminal, const QSqlDatabase& velk, int CodVenda,
                          const TOpcoesBaixaVenda& opcoes);

// Moves one balance (`coluna`, "EST1" or "ESTMEDIO") of the item's product in
// the open back-office transaction: down by `quant` for a sale (`tipo` "S"),
// up for a return ("E"), always relative to the stored value (never an
// absolute write, so a concurrent move is kept), with DT_ULTFISCAL = the sale
// date when `dataFiscal`, and records the ES row ("M"/"A" in `estatualMedio`).
// The item record holds COD_PRO, NOME_PRO_V, DATA_VEN, NFCE_NUM, COD_USU,
// COD_CLI, VALOR_CUSTO, VALOR. Gives the CONTREG of the row written; 0 when
// its insert failed and `toleraMovimento` (logged). Throws EBancoErro.
int MovimentaSaldoVELK(const QSqlDatabase& velk, const QSqlRecord& item, int CodCaixa,
                       const char* coluna, const QString& estatualMedio, const QString& tipo,
                       velk::Currency quant, bool dataFiscal, bool toleraMovimento);

// The terminal's last NFC-e number in TAB_AUXILIAR ("NUM_NFCE_CX" + terminal),
// in the caller's open back-office transaction; the recorded number never goes down.
void GravaUltimaNFCeVELK(const QSqlDatabase& velk, int CodCaixa, int Numero, const QVariant& Serie);

// A key violation, lock conflict, update conflict or deadlock: another
// writer took the same row or number; running again may succeed.
bool ColisaoBanco(const EBancoErro& e);

// ---- Return of a cancelled or voided sale's stock ----------------------------
//
// Whether a sale's stock is back is the terminal's record of it: VENDAS.
// EXPORTA_CANCELADA = 1. As with the posting, before the back office commits
// the sale keeps the first movement row of its return (ES.CONTREG, stored as
// a negative EXPORTA_CANCELADA); a later call that meets it looks the row up:
// found, only the terminal's mark is completed; not found, the return runs
// again. A crash or failure anywhere thus returns the stock once.

struct TOpcoesEstorno {
    int CodCaixa = 0;
    // Back-office flag "NFCE_BAIXAREST_MEDIO" on: Est1 moves as well as EstMedio.
    bool BaixaMedio = false;
    // PARAMETROS.MULTILOJA, for a posting of the sale left between its commits.
    bool MultiLoja = false;
    // A line posted as its own product is offered to it first (NFC-e number,
    // product, quantity), in the return's back-office transaction: true when
    // it returned a kit's components instead, with `Movimento` = the CONTREG
    // of the first movement row written. Empty: every such line is returned
    // as itself.
    std::function<bool(const QString& NumNFCe, const QString& CodPro, velk::Currency Quant,
                       int& Movimento)>
        Kit;
    // Returns the components of a line posted as its kit's components
    // (MarcaKitPostado), whatever the kit setting is now; false when the kit
    // has none left (the line is then passed over, logged).
    std::function<bool(const QString& NumNFCe, const QString& CodPro, velk::Currency Quant,
                       int& Movimento)>
        Componentes;
    // Returns in total before a collision is reported.
    int Tentativas = 3;
};

enum class TResultadoEstorno {
    Devolvida,   // stock returned and the sale marked
    SoMarcas,    // the back office already had the return: only the terminal's mark
    JaDevolvida, // EXPORTA_CANCELADA was 1: nothing done
    NadaPostado, // no line of the sale is posted: nothing done, nothing marked
};

// Returns to the back-office stock the posted lines of sale `CodVenda` (the
// caller has marked it cancelled or voided): a posting left between its
// commits is settled first; each line posted as its own product moves Est1
// ("M", with BaixaMedio) and EstMedio ("A") up with TIPO "E", each kit line
// its components; then ITENS_VENDA.VENDA_CANCELADA and EXPORTA_CANCELADA = 1.
// Idempotent: a second call, or any call after a crash or failure at any
// point of an earlier one, returns nothing twice and loses nothing. Throws
// EBancoErro when the return failed; a later call finishes or repeats it.
TResultadoEstorno EstornaEstoqueVendaVELK(const QSqlDatabase& terminal, const QSqlDatabase& velk,
                                          int CodVenda, const TOpcoesEstorno& opcoes);

// EstornaEstoqueVendaVELK on the data modules' back-office connection, with
// the flag "NFCE_BAIXAREST_MEDIO" read from the back office; `ComKit` offers a
// line posted as its own product to TDM::Composicao_Kit first (the
// cancellation; the voiding does not). Without the back office a sale with
// something to return throws ("VELK não conectado"); one with nothing gives
// NadaPostado.
TResultadoEstorno EstornaEstoqueVendaDM(const QSqlDatabase& terminal, int CodVenda, bool ComKit);
