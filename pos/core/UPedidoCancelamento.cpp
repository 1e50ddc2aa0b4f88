/*
 * Marks sales whose NFC-e cancellation was requested, records or drops those requests, and at
 * start-up settles the ones left open. AcertaCancelamentosPendentes drives the rest: it reads the
 * marked sales into memory, consults the authority for one after another through DM->NFCe, and the
 * status in the answer decides whether the cancellation is recorded, the mark is cleared or
 * nothing changes. The writers each commit a transaction of their own, so a failure on one sale
 * leaves those settled before it as they are.
 */
#include "UPedidoCancelamento.h"

#include "Func.h"
#include "UBanco.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UFimVenda.h"
#include "UFisNFe.h"
#include "UFisNFeConfiguracoes.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "ULog.h"
#include "URelogio.h"

#include <QSqlQuery>
#include <vector>

namespace {

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

void MarcaPedidoCancelamento(const QSqlDatabase& db, int CodVenda) {
    TTransacao t(db);
    // The update does not look at the present mark, so asking again replaces the earlier time. The
    // company is part of the condition here as in the other statements on VENDAS.
    ExecutaSql(db,
               QStringLiteral("UPDATE VENDAS SET NFCE_PEDIDO_CANCELAMENTO = :AGORA WHERE COD_VEN = "
                              ":COD_VEN AND COD_EMP = :COD_EMP"),
               {{"AGORA", velk::Agora()}, {"COD_VEN", CodVenda}, {"COD_EMP", CodEmpresa}});
    t.Commit();
}

void DesmarcaPedidoCancelamento(const QSqlDatabase& db, int CodVenda) {
    TTransacao t(db);
    // NULL takes the sale out of the start-up search, which selects on IS NOT NULL.
    ExecutaSql(db,
               QStringLiteral("UPDATE VENDAS SET NFCE_PEDIDO_CANCELAMENTO = NULL WHERE COD_VEN = "
                              ":COD_VEN AND COD_EMP = :COD_EMP"),
               {{"COD_VEN", CodVenda}, {"COD_EMP", CodEmpresa}});
    t.Commit();
}

void GravaCancelamentoNFCe(const QSqlDatabase& db, int CodVenda, const TCancelamentoNFCe& c) {
    TTransacao t(db);
    // The event's protocol in c is not handed over; the reason, the registration time and the XML
    // are.
    VendaCancelada(db, CodVenda, {101, c.Motivo, c.Registro}, c.XML);
    t.Commit();
}

std::optional<TCancelamentoNFCe> CancelamentoDaConsulta(const velk::TNFeConsulta& consulta) {
    if (SituacaoDaConsulta(consulta.cStat()) != TSituacaoNFCe::Cancelada)
        return std::nullopt;
    // The XML stays empty because the consultation is not a source for it here, so ARQ_XML keeps
    // its content.
    return TCancelamentoNFCe{consulta.XMotivo(), consulta.Protocolo(), consulta.DhRecbto(), {}};
}

TAcertoCancelamentos AcertaCancelamentosPendentes() {
    TAcertoCancelamentos r;
    if (!DM)
        return r;
    struct TMarcada {
        int CodVenda;
        int Numero;
        QString Chave;
    };
    // The sales are copied out first, so the reading transaction is over before the slow
    // consultations begin and each result can be written in its own transaction.
    std::vector<TMarcada> marcadas;
    try {
        const QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(
            db,
            QStringLiteral("SELECT COD_VEN, NFCE_NUM, CHAVE_NFCE FROM VENDAS WHERE "
                           "NFCE_PEDIDO_CANCELAMENTO IS NOT NULL AND COD_EMP = :COD_EMP ORDER BY "
                           "COD_VEN"),
            {{"COD_EMP", CodEmpresa}});
        while (q.next())
            marcadas.push_back(
                {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString().trimmed()});
        // Releases the result set before the transaction that produced it is committed.
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Cancelamentos pendentes: ") + Texto(e));
        // The counts are all zero here although marks may remain in the database: how many there
        // are is not known.
        return r;
    }
    if (marcadas.empty())
        return r;
    // Offline each consultation would hold the start for the transport's
    // time-out; the marks stay for a start that can ask.
    if (!InternetAtiva) {
        // Three marked sales, for example, give Mantidos = 3 with nothing asked.
        r.Mantidos = int(marcadas.size());
        return r;
    }
    try {
        DM->ConfiguraNFCe();
        // The consultation keeps the cancellation event where the manager's
        // cancellation would have saved it.
        DM->NFCe.Configuracoes().Arquivos().SetSalvarEvento(true);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Cancelamentos pendentes, configuração: ") + Texto(e));
        r.Mantidos = int(marcadas.size());
        return r;
    }
    const QSqlDatabase db = DM->IBDatabase.Banco();
    for (const TMarcada& m : marcadas) {
        // The try sits inside the loop so that a receipt that fails does not keep the following
        // ones from being consulted.
        try {
            DM->NFCe.NotasFiscais().Clear();
            DM->NFCe.Consultar(m.Chave, true);
            const velk::TNFeConsulta& consulta = DM->NFCe.WebServices().Consulta();
            if (const auto cancelamento = CancelamentoDaConsulta(consulta)) {
                // The counter moves after the write. A database error goes to the catch below,
                // where the sale counts as kept, not as recorded.
                GravaCancelamentoNFCe(db, m.CodVenda, *cancelamento);
                ++r.Gravados;
                r.Achados << QStringLiteral("NFC-e %1: cancelada na SEFAZ, cancelamento gravado.")
                                 .arg(m.Numero);
                GravaLog(QStringLiteral("NFC-e %1: cancelamento registrado na SEFAZ gravado na "
                                        "partida (%2: %3)")
                             .arg(m.Numero)
                             .arg(consulta.cStat())
                             .arg(consulta.XMotivo()));
            } else if (SituacaoDaConsulta(consulta.cStat()) == TSituacaoNFCe::Autorizada) {
                // Reached on an explicit authorised status; an unclear answer must not clear the
                // mark, or a registered cancellation would never be found again by this search.
                DesmarcaPedidoCancelamento(db, m.CodVenda);
                ++r.Desmarcados;
                r.Achados << QStringLiteral("NFC-e %1: continua autorizada na SEFAZ, o pedido de "
                                            "cancelamento não foi registrado e foi descartado. "
                                            "Cancele-a novamente se for o caso.")
                                 .arg(m.Numero);
                GravaLog(QStringLiteral("NFC-e %1: autorizada e não cancelada na SEFAZ, pedido de "
                                        "cancelamento desfeito")
                             .arg(m.Numero));
            } else {
                ++r.Mantidos;
                GravaLog(QStringLiteral("NFC-e %1: pedido de cancelamento mantido (%2: %3)")
                             .arg(m.Numero)
                             .arg(consulta.cStat())
                             .arg(consulta.XMotivo()));
            }
        } catch (const std::exception& e) {
            ++r.Mantidos;
            GravaLog(QStringLiteral("NFC-e %1: pedido de cancelamento mantido, consulta: %2")
                         .arg(m.Numero)
                         .arg(Texto(e)));
        }
    }
    // The component is shared through DM, so the list is left empty after the last consultation.
    DM->NFCe.NotasFiscais().Clear();
    // The recorded sales read cancelled with their stock still out: the
    // back-office catch-up returns it once.
    if (r.Gravados > 0 && DMVELK && ConectadoVELK) {
        // The cancellations are already committed at this point, so an error in the catch-up is
        // logged and the counts are returned unchanged.
        try {
            if (!DMVELK->IBDataVELK.Connected())
                DMVELK->IBDataVELK.Connect();
            DM->SincronizaVendasVELK();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Estoque dos cancelamentos da partida: ") + Texto(e));
        }
    }
    return r;
}
