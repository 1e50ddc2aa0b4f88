#pragma once
// Posting of one issued sale to the back office: stock balances and their
// movement rows, serial numbers, the per-store stock, the terminal's export
// marks and its last NFC-e number. The closing window posts each sale right
// after it is issued; the start-up catch-up posts what was left behind. Both
// go through BaixaEstoqueVenda, so a sale can never be posted twice.
//
// The routine is given both connections, so two terminals (or two threads)
// can post at once; a collision with another writer is rolled back and the
// posting runs again.
#include "UBanco.h"
#include "UCurrency.h"

#include <QSqlDatabase>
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
    // Offers an item to the kit posting (NFC-e number, product, quantity);
    // true when the kit's components were posted instead. Empty: no kits.
    std::function<bool(const QString& NumNFCe, const QString& CodPro, velk::Currency Quant)> Kit;
    // The kit posting commits by itself (it is not undone with this posting),
    // so a rerun after a collision must not offer the same item again.
    bool KitConfirmaSozinho = false;
    // Called once the sale is known to have items to post, with its number.
    std::function<void(const QString& NumNFCe)> AoPostar;
    // Postings in total before a collision is reported.
    int Tentativas = 3;
    // The terminal connection is the posting's own: when its commit fails
    // the attachment is ended, so the transaction the driver lost track of
    // does not keep the sale's rows locked.
    bool ConexaoTerminalPropria = false;
};

// What a call did.
enum class TResultadoBaixa {
    Postada,  // stock and marks written
    SoMarcas, // the back office already had the sale's movements: only the marks
};

// Posts sale `CodVenda`: each connection gets a transaction of its own, the
// back office is committed first, then the terminal. Throws EBancoErro when
// the posting failed (nothing of this call is left, apart from kits that
// commit by themselves) or when the terminal commit failed after the back
// office's (the next call then finds the movements and writes only the marks).
TResultadoBaixa BaixaEstoqueVenda(const QSqlDatabase& terminal, const QSqlDatabase& velk,
                                  int CodVenda, const TOpcoesBaixaVenda& opcoes);

// The terminal's last NFC-e number in TAB_AUXILIAR ("NUM_NFCE_CX" + terminal),
// in the caller's open back-office transaction; the recorded number never goes down.
void GravaUltimaNFCeVELK(const QSqlDatabase& velk, int CodCaixa, int Numero, const QVariant& Serie);

// A key violation, lock conflict, update conflict or deadlock: another
// writer took the same row or number; running again may succeed.
bool ColisaoBanco(const EBancoErro& e);
