#pragma once
// A receipt's cancellation as the terminal records it. The authority
// registers the event before the terminal can write anything, so the sale is
// marked (VENDAS.NFCE_PEDIDO_CANCELAMENTO, the time of the request) before the
// event leaves: an answer lost on the way or a program ended between the
// registration and the local record leaves the mark, and the start-up asks the
// authority about every marked sale and settles it. Whatever registers the
// cancellation (the event's answer, or a consultation that reports it) is
// recorded in one transaction with the mark cleared.
#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace velk {
class TNFeConsulta;
}

// What the authority registered for a cancellation.
struct TCancelamentoNFCe {
    QString Motivo;    // the answer's reason (stored trimmed, at most 500 characters)
    QString Protocolo; // the cancellation event's protocol (kept in the event's file)
    QDateTime Registro;
    QByteArray XML; // the receipt's XML for ARQ_XML; empty leaves ARQ_XML as it is
};

// Sets or clears the mark of this company's sale, each in its own
// transaction. Throw EBancoErro.
void MarcaPedidoCancelamento(const QSqlDatabase& db, int CodVenda);
void DesmarcaPedidoCancelamento(const QSqlDatabase& db, int CodVenda);

// One transaction: the sale cancelled as VendaCancelada records it (status
// 101, the answer's reason and time, the receipt's XML when given) with the
// mark cleared; NFCE_PROTOCOLO keeps the authorisation's protocol. The stock
// is the caller's: it goes back once the sale reads cancelled. Throws
// EBancoErro.
void GravaCancelamentoNFCe(const QSqlDatabase& db, int CodVenda, const TCancelamentoNFCe& c);

// The cancellation a consultation's answer reports (SituacaoDaConsulta reads
// it cancelled, with the cancellation event's protocol and time); nothing
// otherwise.
std::optional<TCancelamentoNFCe> CancelamentoDaConsulta(const velk::TNFeConsulta& consulta);

// What the start-up settling did.
struct TAcertoCancelamentos {
    int Gravados = 0;    // cancelled at the authority: recorded here
    int Desmarcados = 0; // authorised without the cancellation: mark cleared
    int Mantidos = 0;    // no answer or an answer that decides nothing: still marked
    // One line per recorded or dropped request, for the manager.
    QStringList Achados;
};

// Start-up: every marked sale of this company is consulted at the authority
// (the cancellation event saved into its folder when the answer carries it):
// cancelled there, it is recorded (GravaCancelamentoNFCe) and its stock goes
// back through the back-office catch-up; authorised without the
// cancellation, the mark is cleared; any other outcome keeps the mark for the
// next start. Without internet (InternetAtiva) nothing is asked and every
// mark is kept. Errors are logged, never raised.
TAcertoCancelamentos AcertaCancelamentosPendentes();
