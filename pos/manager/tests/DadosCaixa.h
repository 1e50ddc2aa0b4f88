#pragma once
// Rows of the cash tests: sales with their payments, additions, withdrawals.
#include <QString>

namespace teste {

// A sale of `usuario` on terminal `caixa` of company `empresa` at `momento`
// ("2025-03-14 09:00:00"); `autorizada` is NFCE_DATA_AUT or empty for none.
QString VendaCaixa(int cod, int usuario, int caixa, int empresa, const QString& momento,
                   const QString& total = QStringLiteral("0"), int cancelada = 0,
                   const QString& autorizada = QString());
QString Pagamento(int venda, int forma, const QString& valor);
QString Receber(int cod, int venda, const QString& valor, const QString& pago = QString());
// A row of SUPRIMENTOS_ECF or SANGRIAS_ECF.
QString Movimento(const QString& tabela, int cod, int usuario, int caixa, const QString& momento,
                  const QString& valor);

} // namespace teste
