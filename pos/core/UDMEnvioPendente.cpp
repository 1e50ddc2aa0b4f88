// The resend job of receipts issued in offline contingency and not yet
// authorised: each is looked up at the tax authority; an authorised or
// cancelled one is recorded as such, the others go back to the sale layer to
// be sent again. The job runs on a thread of the global list with NFCe_Auto
// and a connection of its own made from IBDataAuto; the issue routine and the
// sale screen's timer belong to the user-interface thread and are reached
// through it.
#include "Func.h"
#include "UAutorizacaoXml.h"
#include "UBanco.h"
#include "UDM.h"
#include "UFimVenda.h"
#include "UFisChaveAcesso.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeQRCode.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "ULog.h"
#include "UMultiThreadNew.h"
#include "USincronia.h"
#include "UVendaAtual.h"

#include <QDate>
#include <QSqlRecord>
#include <vector>

void GravaSituacaoConsultada(const QSqlDatabase& db, int CodVenda,
                             const velk::TNFeConsulta& consulta, bool cancelada,
                             const QByteArray& xml) {
    TTransacao t(db);
    // A cancellation registered late (151, 155) reads as every cancelled receipt does.
    const TRespostaNFCe r{cancelada ? 101 : consulta.cStat(), consulta.XMotivo(),
                          consulta.DhRecbto()};
    if (cancelada)
        VendaCancelada(db, CodVenda, r, xml, false, consulta.protNFe().nProt);
    else
        VendaAutorizada(db, CodVenda, r, consulta.Protocolo(), xml);
    t.Commit();
}

namespace {

QString Erro(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

struct TVendaPendente {
    int CodVenda = 0;
    QString Chave;
    QDate Data;
    int Status = 0; // NFCE_CSTAT
};

// Contingency receipts still without an answer, at most six tries each, and
// receipts the authority authorised whose protocol and XML the sale has not
// got (OFFLINE 1 without protocol, also with status 100: the issue leaves a
// sale so only when it could not store an authorisation). The status
// conditions are plain comparisons (a null status is not picked); a null
// NUM_ENVIOS, which the column allows, counts as no try yet. A sale the till
// gave up (CANCELADA_VEN 1) is never sent: it waits for its voiding.
std::vector<TVendaPendente> VendasPendentes(const QSqlDatabase& db) {
    TTransacao t(db);
    std::vector<TVendaPendente> vendas;
    for (const QSqlRecord& r :
         LinhasSql(db, QStringLiteral("SELECT COD_VEN, CHAVE_NFCE, DATA_VEN, NFCE_CSTAT FROM "
                                      "VENDAS WHERE OFFLINE = 1 AND NFCE_CANCELADA <> 'S' AND "
                                      "NFCE_PROTOCOLO IS NULL AND "
                                      "COALESCE(CANCELADA_VEN, 0) = 0 AND "
                                      "NFCE_CSTAT NOT IN (101, 386, 778, 218) AND "
                                      "COALESCE(NUM_ENVIOS, 0) <= 5 ORDER BY COD_VEN")))
        vendas.push_back({r.value(0).toInt(), r.value(1).toString().trimmed(), r.value(2).toDate(),
                          r.value(3).toInt()});
    t.Commit();
    return vendas;
}

// A sale closed on the authority's word that its key was authorised (a
// duplicate answer), without the protocol: nothing was printed then. An
// offline key was printed when it was issued.
bool ImprimeAoAutorizar(const TVendaPendente& v) {
    return (v.Status == 204 || v.Status == 539) && !velk::QRCodeOffline(v.Chave);
}

void ContaEnvio(const QSqlDatabase& db, int CodVenda) {
    TTransacao t(db);
    ExecutaSql(db,
               QStringLiteral("UPDATE VENDAS SET NUM_ENVIOS = COALESCE(NUM_ENVIOS, 0) + 1 "
                              "WHERE COD_VEN = :COD_VEN AND COD_EMP = :COD_EMP"),
               {{"COD_VEN", CodVenda}, {"COD_EMP", CodEmpresa}});
    t.Commit();
}

// The DANFE of a receipt the job completed, on the user-interface thread (the
// report belongs to it) while the job waits, marked once printed. A failure
// is logged and leaves the mark: the next start prints it, the manager
// reprints it.
void ImprimeAutorizada(TDM& dm, const QSqlDatabase& db, const velk::TNFe& nfe, int CodVenda) {
    bool impresso = false;
    NaInterfaceAteEncerrar([&dm, &nfe, CodVenda, &impresso] {
        try {
            dm.DANFce.ViaConsumidor = true;
            dm.DANFce.ImprimirDANFE(&nfe);
            impresso = true;
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Reenvio automático: DANFE da venda %1 não impresso: %2")
                         .arg(CodVenda)
                         .arg(Erro(e)));
        }
    });
    if (impresso)
        MarcaDANFEImpresso(db, CodVenda);
}

// The sale layer sends the receipt again, on the user-interface thread (its
// component and connection live there) while the job waits. False when the
// program is closing: nothing more is done then.
bool Reenvia(int CodVenda) {
    if (!EmiteNFCeRegistrada()) {
        GravaLog(QStringLiteral("Reenvio automático: venda %1 aguarda o próximo envio (emissão "
                                "da NFC-e indisponível)")
                     .arg(CodVenda));
        return true;
    }
    const bool feita = NaInterfaceAteEncerrar([CodVenda] { ChamaEmiteNFCe(CodVenda, true); });
    if (!feita)
        GravaLog(QStringLiteral("Reenvio automático: venda %1 não reenviada, programa em "
                                "encerramento")
                     .arg(CodVenda));
    return feita;
}

// A resend that settled the sale under a key other than the one printed (the
// authority held the number under another key) leaves its receipt owed: it
// is printed here from the stored XML.
void ImprimeDevida(TDM& dm, const QSqlDatabase& db, int CodVenda) {
    QByteArray xml;
    try {
        TTransacao t(db);
        const auto linhas = LinhasSql(
            db,
            QStringLiteral("SELECT ARQ_XML FROM VENDAS WHERE COD_VEN = :COD_VEN AND COD_EMP = "
                           ":COD_EMP AND COALESCE(OFFLINE, 1) = 0 AND NFCE_PROTOCOLO IS NOT NULL "
                           "AND NFCE_IMPRESSA = 'N' AND NFCE_STATUS = 'Autorizada'"),
            {{"COD_VEN", CodVenda}, {"COD_EMP", CodEmpresa}});
        t.Commit();
        if (linhas.empty())
            return;
        xml = linhas.front().value(0).toString().toUtf8();
        velk::TFisNFe& nfce = dm.NFCe_Auto;
        nfce.NotasFiscais().Clear();
        if (xml.isEmpty() || !nfce.NotasFiscais().LoadFromString(xml) ||
            nfce.NotasFiscais().Count() == 0) {
            GravaLog(QStringLiteral("Reenvio automático: DANFE da venda %1 devido, sem XML legível")
                         .arg(CodVenda));
            return;
        }
        ImprimeAutorizada(dm, db, nfce.NotasFiscais().Items(0).NFe(), CodVenda);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Reenvio automático: DANFE da venda %1 devido: %2")
                     .arg(CodVenda)
                     .arg(Erro(e)));
    }
}

// Steps 2 to 5 on the job's own connection.
void ReenviaPendentes(TDM& dm, TConexaoFirebird& conexao) {
    conexao.Connect();
    const QSqlDatabase db = conexao.Banco();
    const std::vector<TVendaPendente> vendas = VendasPendentes(db);
    if (vendas.empty())
        return;
    dm.ConfiguraNFCeAuto(db);
    velk::TFisNFe& nfce = dm.NFCe_Auto;
    for (const TVendaPendente& v : vendas) {
        // A sale without a usable key is not looked up: it goes to the issue.
        if (!velk::ValidarChaveAcesso(velk::SomenteChave(v.Chave))) {
            ContaEnvio(db, v.CodVenda);
            if (!Reenvia(v.CodVenda))
                break;
            continue;
        }
        const TConsultaChaveVenda r =
            LiquidaChavePorConsulta(nfce, db, v.CodVenda, v.Chave, {v.Data});
        ContaEnvio(db, v.CodVenda);
        if (r.Autorizada) {
            if (r.ComXML && ImprimeAoAutorizar(v))
                ImprimeAutorizada(dm, db, nfce.NotasFiscais().Items(0).NFe(), v.CodVenda);
        } else if (!r.Cancelada) {
            if (!Reenvia(v.CodVenda))
                break;
            ImprimeDevida(dm, db, v.CodVenda);
        }
    }
}

void JobReenvio(TDM& dm) {
    try {
        if (InternetAtiva) {
            // The job's own connection, opened on its thread and closed
            // there however the job ends.
            const auto conexao = dm.IBDataAuto.Copia(dm.IBDataAuto.Nome() + QStringLiteral("Job"));
            ReenviaPendentes(dm, *conexao);
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Reenvio automático de NFC-e: ") + Erro(e));
    }
    AtivaAutoEnvioNFCe();
}

} // namespace

void TDM::EnviaNFCePendenteAuto() {
    try {
        ListaMultiThread.Start({[this] { JobReenvio(*this); }});
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Reenvio automático de NFC-e não iniciado: ") + Erro(e));
        AtivaAutoEnvioNFCe();
    }
}
