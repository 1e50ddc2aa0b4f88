// Sales that the end of the program left between the closing and a known
// answer of the tax authority. The closing stores the sale's money before the
// receipt is issued and the issue stores the document's key before it is
// sent, so at the next start a sale of this terminal is in one of these
// states:
// - no number drawn: the closing never reached the issue; its payments and
//   cash movement go (the sale stays open and is dropped later with the
//   abandoned ones);
// - a number drawn, with the key of a document that may have been sent: the
//   authority is asked; an authorised receipt is completed (protocol, XML),
//   a cancelled one recorded; one the authority does not know (217, not in
//   its base) is treated as never sent. Any other answer (service paused or
//   throttled, an uncatalogued error, a certificate answer), no answer or an
//   error on the way says nothing of the receipt, which may stand
//   authorised: the sale stays as the end of the program left it, its money
//   kept, and the next start asks again, as after a start without internet.
//   A receipt found authorised gets the DANFE the sale would have printed
//   (and the start's last step prints any authorised one still owed);
// - a contingency receipt not given up (OFFLINE 1) whose resend the end of
//   the program may have interrupted: asked about as well; authorised or
//   cancelled it is recorded (its DANFE was printed at the issue), any other
//   outcome leaves it pending for the next send;
// - a number drawn and never sent: the number must not become a silent gap.
//   The sale is cancelled locally (no money, no stock) and left pending at
//   the authority (OFFLINE 1, no protocol, no status code), which lists it in
//   the pending warning and the manager and voids it by hand or, after 8
//   days, automatically; the resend job leaves it alone (no status code).
#include "Func.h"
#include "UAutorizacaoXml.h"
#include "UBanco.h"
#include "UDM.h"
#include "UDMDANFce.h"
#include "UFimVenda.h"
#include "UFisChaveAcesso.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "ULog.h"
#include "UPartidaVendas.h"
#include "USincronia.h"
#include "UVendaAtual.h"

#include <QDate>
#include <QSqlRecord>
#include <vector>

namespace {

QString Erro(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

struct TVendaInterrompida {
    int CodVenda = 0;
    int Numero = 0;
    QString Chave;
    QDate Data;
    // A contingency receipt a resend may have reached the authority with:
    // its printed document stands, whatever the answer.
    bool Contingencia = false;
};

bool ChaveDeDocumento(const QString& chave) {
    if (chave.size() != 44)
        return false;
    bool algum = false;
    for (const QChar c : chave) {
        if (!c.isDigit())
            return false;
        algum = algum || c != u'0';
    }
    return algum;
}

// The number is given up and left pending for its voiding (listed, warned
// about, voided by hand or after 8 days): no money, no stock.
void DesisteDaVenda(const QSqlDatabase& db, const TVendaInterrompida& v) {
    TTransacao t(db);
    VendaNaoEmitida(db, v.CodVenda, v.Numero);
    t.Commit();
    GravaLog(QStringLiteral("Venda %1: NFC-e %2 não emitida, pendente de inutilização")
                 .arg(v.CodVenda)
                 .arg(v.Numero));
}

// The receipt the sale would have printed once authorised, from the
// authorised document loaded in the component, marked once printed. A
// failure is logged and leaves the mark: the next start prints it again, the
// manager reprints it.
void ImprimeNaPartida(TDM& dm, const QSqlDatabase& db, int CodVenda) {
    try {
        dm.DANFce.ViaConsumidor = true;
        dm.DANFce.vTroco = {}; // the document carries its own change
        dm.DANFce.ImprimirDANFE(&dm.NFCe.NotasFiscais().Items(0).NFe());
        GravaLog(QStringLiteral("Venda %1: DANFE impresso na partida").arg(CodVenda));
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Venda %1: DANFE não impresso na partida: ").arg(CodVenda) +
                 Erro(e));
        return;
    }
    MarcaDANFEImpresso(db, CodVenda);
}

// The receipt a settled sale prints goes where the sale's would have: the
// main window reads the terminal's printer later.
void PreparaImpressaoNaPartida(TDM& dm, const QSqlDatabase& db) {
    try {
        CarregaImpressaoCaixa(db);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Impressora do caixa na partida: ") + Erro(e));
    }
    dm.ConfiguraNFCe();
}

struct TReciboDevido {
    int CodVenda = 0;
    QByteArray Xml;
};

// Authorised first issues of this terminal whose receipt is owed, from
// yesterday on: an older one is no use to a customer long gone (the manager
// reprints it).
std::vector<TReciboDevido> RecibosDevidos(const QSqlDatabase& db) {
    TTransacao t(db);
    std::vector<TReciboDevido> recibos;
    for (const QSqlRecord& r : LinhasSql(
             db,
             QStringLiteral("SELECT COD_VEN, ARQ_XML FROM VENDAS WHERE DATA_VEN >= :DESDE AND "
                            "COD_EMP = :COD_EMP AND COD_CAI = :COD_CAI AND NFCE_IMPRESSA = 'N' "
                            "AND COALESCE(OFFLINE, 0) = 0 AND NFCE_STATUS = 'Autorizada' AND "
                            "COALESCE(CANCELADA_VEN, 0) = 0 AND ARQ_XML IS NOT NULL ORDER BY "
                            "COD_VEN"),
             {{"DESDE", QDate::currentDate().addDays(-1)},
              {"COD_EMP", CodEmpresa},
              {"COD_CAI", CodCaixa}}))
        recibos.push_back({r.value(0).toInt(), r.value(1).toString().toUtf8()});
    t.Commit();
    return recibos;
}

} // namespace

void TDM::ImprimeRecibosDevidos() {
    try {
        const QSqlDatabase db = IBDatabase.Banco();
        const std::vector<TReciboDevido> recibos = RecibosDevidos(db);
        if (recibos.empty())
            return;
        PreparaImpressaoNaPartida(*this, db);
        for (const TReciboDevido& r : recibos) {
            NFCe.NotasFiscais().Clear();
            if (!NFCe.NotasFiscais().LoadFromString(r.Xml) || NFCe.NotasFiscais().Count() == 0) {
                GravaLog(QStringLiteral("Venda %1: DANFE não impresso na partida: XML ilegível")
                             .arg(r.CodVenda));
                continue;
            }
            ImprimeNaPartida(*this, db, r.CodVenda);
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("DANFEs devidos na partida: ") + Erro(e));
    }
    try {
        NFCe.NotasFiscais().Clear();
    } catch (...) {
    }
}

int TDM::RetomaVendasInterrompidas() {
    std::vector<TVendaInterrompida> vendas;
    try {
        const QSqlDatabase db = IBDatabase.Banco();
        TTransacao t(db);
        // The open sales first, then their payments one sale at a time: a
        // single DELETE ... IN (SELECT ...) would read every payment stored.
        for (const QSqlRecord& r :
             LinhasSql(db,
                       QStringLiteral("SELECT COD_VEN FROM VENDAS WHERE COD_EMP = :COD_EMP AND "
                                      "COD_CAI = :COD_CAI AND NFCE_NUM IS NULL AND CHAVE_NFCE IS "
                                      "NULL AND NFCE_PROTOCOLO IS NULL"),
                       {{"COD_EMP", CodEmpresa}, {"COD_CAI", CodCaixa}})) {
            ExecutaSql(db,
                       QStringLiteral("DELETE FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = "
                                      ":COD_VEN"),
                       {{"COD_VEN", r.value(0)}});
            CancelaMovimentoCaixaVenda(db, r.value(0).toInt());
        }
        // First issues (OFFLINE 0) and contingency receipts not given up
        // (OFFLINE 1, CANCELADA_VEN 0), which a resend may have sent.
        for (const QSqlRecord& r : LinhasSql(
                 db,
                 QStringLiteral("SELECT COD_VEN, NFCE_NUM, CHAVE_NFCE, DATA_VEN, "
                                "COALESCE(OFFLINE, 0) FROM VENDAS WHERE COD_EMP = :COD_EMP AND "
                                "COD_CAI = :COD_CAI AND NFCE_NUM > 0 AND NFCE_PROTOCOLO IS NULL "
                                "AND COALESCE(NFCE_CANCELADA, 'N') <> 'S' AND (COALESCE(OFFLINE, "
                                "0) = 0 OR (OFFLINE = 1 AND COALESCE(CANCELADA_VEN, 0) = 0)) "
                                "ORDER BY COD_VEN"),
                 {{"COD_EMP", CodEmpresa}, {"COD_CAI", CodCaixa}}))
            vendas.push_back({r.value(0).toInt(), r.value(1).toInt(),
                              r.value(2).toString().trimmed(), r.value(3).toDate(),
                              r.value(4).toInt() == 1});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Vendas interrompidas: ") + Erro(e));
        return 0;
    }
    bool configurado = false;
    int indecisas = 0;
    for (const TVendaInterrompida& v : vendas) {
        try {
            const QSqlDatabase db = IBDatabase.Banco();
            // A contingency receipt without a real key was never sent.
            if (v.Contingencia && !velk::ValidarChaveAcesso(velk::SomenteChave(v.Chave)))
                continue;
            if (!ChaveDeDocumento(v.Chave)) {
                DesisteDaVenda(db, v);
                continue;
            }
            // Not asked, nothing is known of it: an authorised receipt must not
            // be listed for voiding. It stays as the crash left it, and the
            // next start with internet asks (the start says once why not now).
            if (!InternetAtiva)
                continue;
            if (!configurado) {
                PreparaImpressaoNaPartida(*this, db);
                configurado = true;
            }
            const TConsultaChaveVenda r =
                LiquidaChavePorConsulta(NFCe, db, v.CodVenda, v.Chave, {v.Data});
            if (r.Autorizada && r.ComXML && !v.Contingencia)
                ImprimeNaPartida(*this, db, v.CodVenda);
            if (v.Contingencia && (r.Autorizada || r.Cancelada)) {
                const QString acerto = QStringLiteral("NFC-e %1 %2 (reenvio interrompido)")
                                           .arg(v.Numero)
                                           .arg(r.Autorizada ? QStringLiteral("autorizada")
                                                             : QStringLiteral("cancelada"));
                GravaLog(QStringLiteral("Venda %1: ").arg(v.CodVenda) + acerto);
                AnotaAcertoNaPartida(acerto);
            }
            if (r.Autorizada || r.Cancelada || v.Contingencia)
                continue;
            // Only "not in the authority's base" says the document was never
            // received.
            if (SituacaoDaConsulta(r.cStat) == TSituacaoNFCe::Desconhecida) {
                DesisteDaVenda(db, v);
                continue;
            }
            ++indecisas;
            GravaLog(QStringLiteral("Venda %1 interrompida, NFC-e %2 mantida: consulta sem "
                                    "decisão (%3)")
                         .arg(v.CodVenda)
                         .arg(v.Numero)
                         .arg(r.cStat));
        } catch (const std::exception& e) {
            if (!v.Contingencia)
                ++indecisas;
            GravaLog(QStringLiteral("Venda %1 interrompida, NFC-e %2 mantida: ")
                         .arg(v.CodVenda)
                         .arg(v.Numero) +
                     Erro(e));
        }
    }
    try {
        NFCe.NotasFiscais().Clear();
    } catch (...) {
    }
    return indecisas;
}
