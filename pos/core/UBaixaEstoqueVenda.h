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

// Posts sale `CodVenda`: the back office is written first, the lines record
// their movement rows in the terminal, the back office commits, then the
// terminal side (serials, store stock, marks) commits. Throws EBancoErro when
// the posting failed; a later call finishes or repeats it (see above).
TResultadoBaixa BaixaEstoqueVenda(const QSqlDatabase& terminal, const QSqlDatabase& velk,
                                  int CodVenda, const TOpcoesBaixaVenda& opcoes);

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
