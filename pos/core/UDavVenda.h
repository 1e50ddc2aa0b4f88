#pragma once
// The back-office sales document (DAV) a sale of this terminal came from:
// the one sale that stands for it, and the document's mark pointing at that
// sale's receipt. A DAV is sold once; it may be sold again only when its sale
// was cancelled or given up, and the back office then reads the receipt that
// stands, never a cancelled one while another stands.
#include <QSqlDatabase>
#include <QVariant>
#include <optional>

// A sale that stands for a DAV.
struct TVendaDav {
    int CodVenda = 0;
    QVariant NumeroNFCe; // VENDAS.NFCE_NUM; null while the sale has none
    QVariant DataAut;    // VENDAS.NFCE_DATA_AUT; null in contingency
};

// The newest sale of this terminal for DAV `NDAV` that stands (CANCELADA_VEN
// 0: not cancelled, not voided, not given up), whether it was sold by the
// DAV window (VENDAS.NDAV) or typed as a local quote (ORCAMENTO.COO_VENDA of
// a sold copy). Read in the caller's transaction; throws EBancoErro.
std::optional<TVendaDav> VendaDaDav(const QSqlDatabase& terminal, qint64 NDAV);

// The back-office document `NDAV` (MOV) marked as converted into receipt
// `NumeroNFCe` (NFCE_STATUS 3), with its authorisation time when it has one.
// In the caller's transaction on `velk`; throws EBancoErro.
void MarcaDavVELK(const QSqlDatabase& velk, qint64 NDAV, const QVariant& NumeroNFCe,
                  const QVariant& DataAut);

// After sale `CodVenda` stopped standing (cancelled, voided): when it came
// from a DAV and another sale of that DAV stands, the back-office document
// points at that one's receipt. Each database in a transaction of its own; a
// failure is logged and leaves the mark as it was.
void ReapontaDavVELK(const QSqlDatabase& terminal, const QSqlDatabase& velk, int CodVenda);
