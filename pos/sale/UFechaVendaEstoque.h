#pragma once
// The closing window's back-office posting after a sale: the stock of the
// sale (AtualizaEstoque) and the mark on the back-office quote a sold quote
// came from (AtualizaDavVELK). Kept beside the window and given the
// connections, so that a test can run two postings at once.
#include "UBanco.h"

class TDMVELK;

// Posts sale `CodVenda` through `terminal` (IBDataVendaNFCe) and `velk`
// (IBDataVELKVenda), then exports it (SincronizaVendas). Does nothing unless
// ConectadoVELK. A failure shows "Não foi possível gravar todos os dados da
// venda no banco de dados:" with the error and leaves nothing of the sale's
// posting. The terminal connection is closed at the end; the back-office
// ones too unless `ManterVELK` (the automatic closing keeps them).
void AtualizaEstoqueVenda(TConexaoFirebird& terminal, TConexaoFirebird& velk, int CodVenda,
                          bool ManterVELK);

// Marks the back-office document (MOV) of the quote sale `iAux` with the
// sale's NFC-e number and status 3, and with its authorisation time when it
// has one. Does nothing unless ConectadoVELK; a failure shows its message.
void AtualizaDavVELK(TConexaoFirebird& velk, int iAux);
