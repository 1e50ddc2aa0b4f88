#pragma once
// The renumbering shared by the start-up repairs and the rebuild of sales from
// XML files.
#include <QSqlDatabase>
#include <QVariant>

// Gives sale CodVenda the number Numero as an offline receipt not yet sent
// ("Não enviada"), without the protocol and status code of the receipt it was
// taken for: the resend job and the NFC-e manager pick only sales without a
// protocol, so only then is it issued under its new number. With
// ChaveProvisoria its key becomes a placeholder (zeros and a random code; the
// issue builds the real key). Runs in the caller's transaction.
void RenumeraVendaNaoEnviada(const QSqlDatabase& db, const QVariant& CodVenda, int Numero,
                             bool ChaveProvisoria);
