/*
 * Deletes by sale and module, so movements of other modules with the same COD_VEN stay.
 */
#include "UMovimentoCaixaVenda.h"

#include "UBanco.h"

void ApagaMovimentoCaixaVenda(const QSqlDatabase& db, int CodVenda) {
    ExecutaSql(db,
               QStringLiteral("DELETE FROM NEWCAIXA_MOVIMENTOS WHERE COD_VEN = :COD_VEN AND "
                              "MODULO = 'VENDA_PDV'"),
               {{"COD_VEN", CodVenda}});
}
