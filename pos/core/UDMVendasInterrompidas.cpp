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
//   A receipt found authorised is owed its DANFE, which the start's last
//   step prints with any other authorised one still owed;
// - a contingency receipt not given up (OFFLINE 1) whose send was in course
//   when the program ended (NFCE_ENVIO_EM_CURSO): asked about as well;
//   authorised or cancelled it is recorded, any other outcome leaves it
//   pending for the next send. The other contingency receipts wait for the
//   resend job, which asks before it sends.
// - a number drawn and never sent: the number must not become a silent gap.
//   The sale is cancelled locally (no money, no stock) and left pending at
//   the authority (OFFLINE 1, no protocol, no status code), which lists it in
//   the pending warning and the manager and voids it by hand or, after 8
//   days, automatically; the resend job leaves it alone (no status code).
// All the questions of a start share one send time-out, and the first
// without an answer ends them: a hanging authority never holds the till.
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
#include "URelogio.h"
#include "USincronia.h"
#include "UVendaAtual.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QSqlRecord>
#include <chrono>
#include <optional>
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
// authorised document loaded in the component, marked before it prints (an
// end of the program after the print never prints it twice). A failure is
// logged and the receipt is owed again: the next start prints it, the
// manager reprints it.
void ImprimeNaPartida(TDM& dm, const QSqlDatabase& db, int CodVenda) {
    MarcaDANFEImpresso(db, CodVenda);
    try {
        dm.DANFce.ViaConsumidor = true;
        dm.DANFce.vTroco = {}; // the document carries its own change
        dm.DANFce.ImprimirDANFE(&dm.NFCe.NotasFiscais().Items(0).NFe());
        GravaLog(QStringLiteral("Venda %1: DANFE devido impresso").arg(CodVenda));
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Venda %1: DANFE devido não impresso: ").arg(CodVenda) + Erro(e));
        DesmarcaDANFEImpresso(db, CodVenda);
    }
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

// The one send time-out that all the questions of a start share: each
// consultation gets what is left of it, none starts once it is spent, and the
// component gets its own time-out back at the end.
class TPrazoDasConsultas {
public:
    explicit TPrazoDasConsultas(velk::TFisNFe& nfce)
        : m_nfce(nfce), m_tempo(nfce.Configuracoes().WebServices().TimeOut()),
          m_prazo(std::chrono::milliseconds(m_tempo > 0 ? m_tempo : 20000)) {}
    ~TPrazoDasConsultas() { m_nfce.Configuracoes().WebServices().SetTimeOut(m_tempo); }
    TPrazoDasConsultas(const TPrazoDasConsultas&) = delete;
    TPrazoDasConsultas& operator=(const TPrazoDasConsultas&) = delete;

    // False once the time-out is spent; else the next consultation gets what
    // is left of it.
    bool ProximaConsulta() {
        const qint64 resta = m_prazo.remainingTime();
        if (resta <= 0)
            return false;
        m_nfce.Configuracoes().WebServices().SetTimeOut(int(resta));
        return true;
    }

private:
    velk::TFisNFe& m_nfce;
    const int m_tempo;
    const QDeadlineTimer m_prazo;
};

// The authority answered about the sale: a later start need not ask for the
// send that was in course.
void EnvioRespondido(const QSqlDatabase& db, int CodVenda) {
    try {
        TTransacao t(db);
        ExecutaSql(db,
                   QStringLiteral("UPDATE VENDAS SET NFCE_ENVIO_EM_CURSO = NULL WHERE COD_VEN = "
                                  ":COD_VEN"),
                   {{"COD_VEN", CodVenda}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Venda %1: marca de envio não apagada: ").arg(CodVenda) + Erro(e));
    }
}

struct TReciboDevido {
    int CodVenda = 0;
    QByteArray Xml;
};

// Authorised receipts of this terminal whose print is owed, from yesterday on
// by the program's clock: an older one is no use to a customer long gone (the
// manager reprints it). This is the one road by which the start prints, so
// one limit holds for all. A sale being cancelled (a request whose answer is
// not recorded), cancelled or given up prints nothing.
std::vector<TReciboDevido> RecibosDevidos(const QSqlDatabase& db,
                                          std::optional<int> venda = std::nullopt) {
    TTransacao t(db);
    std::vector<TReciboDevido> recibos;
    for (const QSqlRecord& r : LinhasSql(
             db,
             QStringLiteral("SELECT COD_VEN, ARQ_XML FROM VENDAS WHERE DATA_VEN >= :DESDE AND "
                            "COD_EMP = :COD_EMP AND COD_CAI = :COD_CAI AND NFCE_IMPRESSA = 'N' "
                            "AND COALESCE(OFFLINE, 0) = 0 AND NFCE_STATUS = 'Autorizada' AND "
                            "COALESCE(CANCELADA_VEN, 0) = 0 AND COALESCE(NFCE_CANCELADA, 'N') <> "
                            "'S' AND NFCE_PEDIDO_CANCELAMENTO IS NULL AND ARQ_XML IS NOT NULL%1 "
                            "ORDER BY COD_VEN")
                 .arg(venda ? QStringLiteral(" AND COD_VEN = :COD_VEN") : QString()),
             {{"DESDE", velk::Hoje().addDays(-1)},
              {"COD_EMP", CodEmpresa},
              {"COD_CAI", CodCaixa},
              {"COD_VEN", venda.value_or(0)}}))
        recibos.push_back({r.value(0).toInt(), r.value(1).toString().toUtf8()});
    t.Commit();
    return recibos;
}

// Prints each receipt from its stored XML, on the terminal's printer.
void ImprimeRecibos(TDM& dm, const QSqlDatabase& db, const std::vector<TReciboDevido>& recibos) {
    if (recibos.empty())
        return;
    PreparaImpressaoNaPartida(dm, db);
    for (const TReciboDevido& r : recibos) {
        dm.NFCe.NotasFiscais().Clear();
        if (!dm.NFCe.NotasFiscais().LoadFromString(r.Xml) || dm.NFCe.NotasFiscais().Count() == 0) {
            GravaLog(QStringLiteral("Venda %1: DANFE não impresso: XML ilegível").arg(r.CodVenda));
            continue;
        }
        ImprimeNaPartida(dm, db, r.CodVenda);
    }
}

} // namespace

void TDM::ImprimeRecibosDevidos() {
    try {
        const QSqlDatabase db = IBDatabase.Banco();
        // Receipts printed while the database did not take their mark.
        GravaMarcasDANFEPendentes(db);
        // Without internet the start settled nothing (a cancellation asked,
        // a sale the authority holds otherwise): the receipts wait for a
        // start that did.
        if (InternetAtiva)
            ImprimeRecibos(*this, db, RecibosDevidos(db));
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("DANFEs devidos na partida: ") + Erro(e));
    }
    try {
        NFCe.NotasFiscais().Clear();
    } catch (...) {
    }
}

void TDM::ImprimeReciboDevido(int CodVenda) {
    try {
        const QSqlDatabase db = IBDatabase.Banco();
        ImprimeRecibos(*this, db, RecibosDevidos(db, CodVenda));
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Venda %1: DANFE devido: ").arg(CodVenda) + Erro(e));
    }
    try {
        NFCe.NotasFiscais().Clear();
    } catch (...) {
    }
}

int TDM::RetomaVendasInterrompidas() {
    SefazSemRespostaNaPartida = false;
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
        // First issues never ended (OFFLINE 0) and the contingency receipts
        // not given up (OFFLINE 1, CANCELADA_VEN 0) whose resend left without
        // its answer recorded: the others wait for the resend job, which asks
        // before it sends. The first issues are asked first.
        for (const QSqlRecord& r : LinhasSql(
                 db,
                 QStringLiteral(
                     "SELECT COD_VEN, NFCE_NUM, CHAVE_NFCE, DATA_VEN, "
                     "COALESCE(OFFLINE, 0) FROM VENDAS WHERE COD_EMP = :COD_EMP AND "
                     "COD_CAI = :COD_CAI AND NFCE_NUM > 0 AND NFCE_PROTOCOLO IS NULL "
                     "AND COALESCE(NFCE_CANCELADA, 'N') <> 'S' AND (COALESCE(OFFLINE, "
                     "0) = 0 OR (OFFLINE = 1 AND COALESCE(CANCELADA_VEN, 0) = 0 AND "
                     "NFCE_ENVIO_EM_CURSO IS NOT NULL)) ORDER BY COALESCE(OFFLINE, 0), COD_VEN"),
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
    int naoConsultadas = 0;
    // Every question of this start shares one send time-out, so that a
    // hanging authority never holds the till for longer whatever it owes.
    std::optional<TPrazoDasConsultas> prazo;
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
                prazo.emplace(NFCe);
                configurado = true;
            }
            // After a question without an answer, or once the time-out is
            // spent, the rest stay as they were for the resend job or the
            // next start.
            if (SefazSemRespostaNaPartida || !prazo->ProximaConsulta()) {
                SefazSemRespostaNaPartida = true;
                ++naoConsultadas;
                ++indecisas;
                continue;
            }
            TConsultaChaveVenda r;
            try {
                r = LiquidaChavePorConsulta(NFCe, db, v.CodVenda, v.Chave, {v.Data});
            } catch (const std::exception& e) {
                SefazSemRespostaNaPartida = true;
                ++indecisas;
                GravaLog(QStringLiteral("Venda %1 interrompida, NFC-e %2 mantida, consulta sem "
                                        "resposta: ")
                             .arg(v.CodVenda)
                             .arg(v.Numero) +
                         Erro(e));
                continue;
            }
            EnvioRespondido(db, v.CodVenda);
            // A receipt found authorised is printed with the others the
            // start owes (ImprimeRecibosDevidos), under the same age limit.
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
            ++indecisas;
            GravaLog(QStringLiteral("Venda %1 interrompida, NFC-e %2 mantida: ")
                         .arg(v.CodVenda)
                         .arg(v.Numero) +
                     Erro(e));
        }
    }
    if (naoConsultadas > 0)
        GravaLog(QStringLiteral("SEFAZ sem resposta na partida: %1 venda(s) não consultada(s), "
                                "ficam para o reenvio automático ou a próxima partida")
                     .arg(naoConsultadas));
    try {
        NFCe.NotasFiscais().Clear();
    } catch (...) {
    }
    return indecisas;
}
