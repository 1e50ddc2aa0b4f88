/*
 * Builds the INSERT statements of the cash tests as text. Nothing runs here: each function returns
 * one statement ended by a semicolon and a line break, so callers join them with + and pass the
 * script on in one go. Amounts go in unquoted, so they need a decimal point, as in "42.96".
 */
#include "DadosCaixa.h"

namespace teste {

namespace {

// Empty text becomes the bare word NULL, a filled one gets single quotes: "2025-03-14" gives
// '2025-03-14'.
QString Texto(const QString& t) {
    return t.isEmpty() ? QStringLiteral("NULL") : u'\'' + t + u'\'';
}

} // namespace

// DATA_VEN is the first ten characters of `momento`, so "2025-03-14 09:00:00" also supplies the
// date 2025-03-14.
QString VendaCaixa(int cod, int usuario, int caixa, int empresa, const QString& momento,
                   const QString& total, int cancelada, const QString& autorizada) {
    return QStringLiteral(
               "INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, COD_EMP, COD_CAI, "
               "COD_CLI, COD_USU, COD_VEND, TOTAL_VEN, DESCONTO_VEN, CANCELADA_VEN, "
               "NFCE_DATA_AUT) VALUES (%1, '%2', '%3', %4, %5, 1, %6, 1, %7, 0, %8, %9);\n")
        .arg(cod)
        .arg(momento.left(10), momento)
        .arg(empresa)
        .arg(caixa)
        .arg(usuario)
        .arg(total)
        .arg(cancelada)
        .arg(Texto(autorizada));
}

QString Pagamento(int venda, int forma, const QString& valor) {
    return QStringLiteral(
               "INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (%1, %2, "
               "%3);\n")
        .arg(venda)
        .arg(forma)
        .arg(valor);
}

QString Receber(int cod, int venda, const QString& valor, const QString& pago) {
    return QStringLiteral("INSERT INTO CONTAS_RECEBER (COD_CTR, COD_VENDA, VALOR_CTR, DTPAGTO_CTR) "
                          "VALUES (%1, %2, %3, %4);\n")
        .arg(cod)
        .arg(venda)
        .arg(valor, Texto(pago));
}

// The company is fixed at 1 and COO at 0; `tabela` goes into the statement as it is.
QString Movimento(const QString& tabela, int cod, int usuario, int caixa, const QString& momento,
                  const QString& valor) {
    return QStringLiteral("INSERT INTO %1 (CODIGO, DATA_HORA, COO, COD_CAI, COD_EMP, VALOR, "
                          "COD_USU) VALUES (%2, '%3', 0, %4, 1, %5, %6);\n")
        .arg(tabela)
        .arg(1000 + cod) // clear of the generator's first codes
        .arg(momento)
        .arg(caixa)
        .arg(valor)
        .arg(usuario);
}

} // namespace teste
