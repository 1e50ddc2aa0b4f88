/*
 * Finds the sale that currently stands for a back-office document and writes that sale's receipt
 * into the document. After a cancellation, the document number is read from the terminal,
 * VendaDaDav picks the remaining sale, and MarcaDavVELK updates the other database. The first two
 * functions leave the commit and any exception to their caller, while ReapontaDavVELK owns its
 * transactions and logs failures.
 */
#include "UDavVenda.h"

#include "UBanco.h"
#include "ULog.h"
#include "USincronia.h"

#include <QSqlRecord>

std::optional<TVendaDav> VendaDaDav(const QSqlDatabase& terminal, qint64 NDAV) {
    // The highest sale code wins: with 10 cancelled and 14 and 17 standing, the row is 17. A null
    // CANCELADA_VEN counts as standing.
    const auto linhas = LinhasSql(
        terminal,
        QStringLiteral("SELECT FIRST 1 V.COD_VEN, V.NFCE_NUM, V.NFCE_DATA_AUT FROM VENDAS V WHERE "
                       "COALESCE(V.CANCELADA_VEN, 0) = 0 AND (V.NDAV = :NDAV OR V.COD_VEN IN "
                       "(SELECT O.COO_VENDA FROM ORCAMENTO O WHERE O.SEQUENCIA_DAV = :NDAV AND "
                       "O.STATUS = 3 AND O.COO_VENDA > 0)) ORDER BY V.COD_VEN DESC"),
        {{"NDAV", NDAV}});
    if (linhas.empty())
        return std::nullopt;
    const QSqlRecord& r = linhas.front();
    return TVendaDav{r.value(0).toInt(), r.value(1), r.value(2)};
}

void MarcaDavVELK(const QSqlDatabase& velk, qint64 NDAV, const QVariant& NumeroNFCe,
                  const QVariant& DataAut) {
    // Without an authorisation time NFCE_DATA is left out of the UPDATE and keeps its value.
    if (DataAut.isNull())
        ExecutaSql(velk,
                   QStringLiteral("UPDATE MOV SET NFCE_NUM = :NFCE_NUM, NFCE_STATUS = 3 WHERE "
                                  "NUMERO = :NUMERO"),
                   {{"NFCE_NUM", NumeroNFCe}, {"NUMERO", NDAV}});
    else
        ExecutaSql(velk,
                   QStringLiteral("UPDATE MOV SET NFCE_NUM = :NFCE_NUM, NFCE_STATUS = 3, "
                                  "NFCE_DATA = :NFCE_DATA WHERE NUMERO = :NUMERO"),
                   {{"NFCE_NUM", NumeroNFCe}, {"NFCE_DATA", DataAut}, {"NUMERO", NDAV}});
}

// The stopped sale must already have CANCELADA_VEN set, or VendaDaDav could return that same sale.
void ReapontaDavVELK(const QSqlDatabase& terminal, const QSqlDatabase& velk, int CodVenda) {
    try {
        std::optional<TVendaDav> vigente;
        qint64 ndav = 0;
        {
            TTransacao t(terminal);
            const auto venda = LinhasSql(
                terminal, QStringLiteral("SELECT NDAV FROM VENDAS WHERE COD_VEN = :COD_VEN"),
                {{"COD_VEN", CodVenda}});
            // A missing sale or a null NDAV leaves 0, which skips the search and ends in the
            // return below.
            if (!venda.empty())
                ndav = venda.front().value(0).toLongLong();
            if (ndav > 0)
                vigente = VendaDaDav(terminal, ndav);
            t.Commit();
        }
        // With no sale standing the document keeps what it read: the shop
        // finds it among the converted ones and may sell it again.
        if (!vigente || vigente->NumeroNFCe.toInt() <= 0)
            return;
        // Opened only after the terminal's transaction has committed, so the two are not held
        // together.
        TTransacao t(velk);
        MarcaDavVELK(velk, ndav, vigente->NumeroNFCe, vigente->DataAut);
        t.Commit();
        GravaLog(QStringLiteral("DAV %1 no VELK: NFC-e %2 da venda %3, a que vale depois da "
                                "venda %4")
                     .arg(ndav)
                     .arg(vigente->NumeroNFCe.toString())
                     .arg(vigente->CodVenda)
                     .arg(CodVenda));
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("DAV da venda %1 no VELK: %2")
                     .arg(CodVenda)
                     .arg(QString::fromUtf8(e.what())));
    }
}
