#include "UPartidaVendas.h"

#include "Func.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "UIndicesTerminal.h"
#include "ULog.h"
#include "UPedidoCancelamento.h"
#include "UVendaAtual.h"

#include <QStringList>

namespace {

// What this start settled, said once at its end.
QStringList& AcertosDaPartida() {
    static QStringList acertos;
    return acertos;
}

// A cancellation the manager saw go without an answer: what the authority
// holds is told to the person who asked for it, whichever it was.
void AvisaCancelamentosAcertados(const TAcertoCancelamentos& acerto) {
    if (acerto.Achados.isEmpty())
        return;
    MostraMensagem(QString::fromUtf16(TextoCancelamentosAcertados) +
                       acerto.Achados.join(QStringLiteral("\r")),
                   QString::fromUtf16(TituloCancelamentosAcertados), QStringLiteral("INFO"));
}

// A connection of the data module opened before the schema changed may go
// on reading a changed table as it was ("Column unknown") until it connects
// again: each one open on this thread connects again; the one that made the
// change sees it already.
void ReconectaAposEsquema() {
    for (TConexaoFirebird* c : {&DM->IBServer, &DM->IBDataVendaNFCe, &DM->IBDataEstoque,
                                &DM->IBDataClientes, &DM->IBDataAuto}) {
        try {
            if (!c->Connected())
                continue;
            c->Disconnect();
            c->Connect();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Conexão %1 não reaberta após a criação de colunas: %2")
                         .arg(c->Nome(), QString::fromUtf8(e.what())));
        }
    }
}

} // namespace

void AnotaAcertoNaPartida(const QString& acerto) {
    AcertosDaPartida() << acerto;
}

void VerificaVendasNaPartida(const std::function<void(const QString&)>& progresso,
                             const std::function<bool()>& internet) {
    const auto mostra = [&progresso](const QString& texto) {
        if (progresso)
            progresso(texto);
    };
    AcertosDaPartida().clear();
    // The main window loads these settings only after the login: without
    // them the component would ask for services of another document version.
    DM->CarregaEstadoNFCe();
    // What the steps below and every sale read and write, on a database
    // delivered without it: when it cannot be made the start stops here, its
    // caller says which and why, and nobody sells. Then the indexes the steps
    // read by, which never hold the start.
    if (GaranteEsquemaTerminal(DM->IBDatabase.Banco()))
        ReconectaAposEsquema();
    GaranteIndicesTerminal(DM->IBDatabase.Banco());
    // The login's probe runs on a worker that may not have answered yet:
    // this start asks for itself before it decides anything by the answer.
    InternetAtiva = internet ? internet() : VerificaInternet();
    if (!InternetAtiva) {
        const QString texto = QString::fromUtf16(TextoPartidaSemInternet);
        GravaLog(texto);
        mostra(texto);
    }
    // Interrupted sales first: the posting and the repairs must find each
    // sale either issued or given up.
    if (const int indecisas = DM->RetomaVendasInterrompidas()) {
        const QString texto = QString::fromUtf16(TextoPartidaSemDecisao).arg(indecisas);
        GravaLog(texto);
        mostra(texto);
    }
    // An authority that left a question without an answer is not asked
    // again at this start: what it owes waits for the next.
    if (!DM->SefazSemRespostaNaPartida) {
        // Cancellations asked whose answer the last run never recorded:
        // settled by consultation before the catch-up, which then returns
        // their stock.
        AvisaCancelamentosAcertados(AcertaCancelamentosPendentes());
        // Voidings asked whose answer was never recorded: asked again (the
        // authority answers a number it already voided as such) and
        // recorded, before the catch-up returns the voided sales' stock.
        ChamaAcertoInutilizacoes();
    }
    if (ConectadoVELK && DMVELK)
        DM->SincronizaVendasVELK(mostra);
    if (DM->Verifica_Certificado()) {
        mostra(QStringLiteral("Validando autorização da NFC-e"));
        DM->ReparaNFCeEmitidas();
    }
    mostra(QStringLiteral("Validando configurações NFC-e"));
    DM->ReparaVendas();
    // Last: every step above may have settled a sale as authorised.
    DM->ImprimeRecibosDevidos();
    if (!AcertosDaPartida().isEmpty()) {
        const QString texto =
            QString::fromUtf16(TextoPartidaAcertos) + AcertosDaPartida().join(QStringLiteral("; "));
        AcertosDaPartida().clear();
        GravaLog(texto);
        mostra(texto);
    }
}
