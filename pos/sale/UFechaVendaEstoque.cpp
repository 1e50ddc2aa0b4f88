/*
 * Runs the back-office work that follows a closed sale, on connections the caller passes in. One
 * entry point posts the sale's stock and then exports the sale; the other carries the NFC-e number
 * and authorisation time over to the quote the sale came from. Both return at once without
 * ConectadoVELK, and both turn a std::exception into a log line plus a message box, so the caller
 * gets no error back.
 */
#include "UFechaVendaEstoque.h"

#include "UBaixaEstoqueVenda.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDavVenda.h"
#include "UDialog.h"
#include "ULog.h"
#include "USincronia.h"
#include "UVendasCaixaVELK.h"

#include <QSqlQuery>

namespace {

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The connection open on this thread, with what an earlier step left open
// committed.
QSqlDatabase Abre(TConexaoFirebird& c) {
    if (!c.Connected())
        c.Connect();
    QSqlDatabase db = c.Banco();
    // The result is ignored, so having nothing to commit does not stop the step.
    db.commit();
    return db;
}

// Swallows the error because it also runs as cleanup after a failed posting: a throw here would
// skip the disconnects that follow.
void Desconecta(TConexaoFirebird& c) {
    try {
        c.Disconnect();
    } catch (const std::exception&) {
    }
}

} // namespace

void AtualizaEstoqueVenda(TConexaoFirebird& terminal, TConexaoFirebird& velk, int CodVenda,
                          bool ManterVELK) {
    if (!ConectadoVELK)
        return;
    bool falhou = false;
    try {
        QSqlDatabase t = Abre(terminal);
        QSqlDatabase v = Abre(velk);
        TOpcoesBaixaVenda o;
        o.CodCaixa = CodCaixa;
        o.MultiLoja = MultiLoja;
        o.ToleraFalhas = true;
        o.ConexoesProprias = true;
        o.BaixaMedio =
            DMVELK && DMVELK->Verificar_ConfTela(QStringLiteral("NFCE_BAIXAREST_MEDIO")) ==
                          QStringLiteral("SIM");
        if (DM) {
            // Kit components go in the posting's own back-office transaction:
            // they commit with it or not at all.
            o.Kit = [v](const QString& num, const QString& codPro, velk::Currency q, int& mov) {
                // v was captured by value; a QSqlDatabase copy is a handle to the same connection,
                // so the kit's writes join the posting's transaction.
                return DM->Composicao_Kit(num, codPro, QStringLiteral("S"), q, &v, &mov);
            };
        }
        // A throw here skips the export, so only a sale whose posting returned normally reaches
        // SincronizaVendas.
        BaixaEstoqueVenda(t, v, CodVenda, o);
        SincronizaVendas(CodVenda);
    } catch (const std::exception& e) {
        falhou = true;
        GravaLog(QStringLiteral("AtualizaEstoque da venda %1: %2").arg(CodVenda).arg(Texto(e)));
        MostraMensagem(
            QStringLiteral(
                "Não foi possível gravar todos os dados da venda no banco de dados:\r\r") +
                Texto(e),
            TituloVELK(), QStringLiteral("ERRO"));
    }
    Desconecta(terminal);
    // After a failure the posting's connection may have lost its attachment:
    // the next posting opens a fresh one.
    if (falhou)
        Desconecta(velk);
    if (!ManterVELK) {
        Desconecta(velk);
        if (DMVELK)
            Desconecta(DMVELK->IBDataVELK);
    }
}

void AtualizaDavVELK(TConexaoFirebird& velk, int iAux) {
    if (!ConectadoVELK || !DM)
        return;
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        const auto vendas =
            LinhasSql(db,
                      QStringLiteral("SELECT NFCE_NUM, NFCE_DATA_AUT, NDAV FROM VENDAS WHERE "
                                     "COD_VEN = :COD_VEN AND COD_CAI = :COD_CAI"),
                      {{"COD_VEN", iAux}, {"COD_CAI", CodCaixa}});
        // A sale of no DAV (a local quote typed at the till) marks nothing.
        if (vendas.empty() || vendas.front().value(2).isNull())
            return;
        // Columns follow the SELECT: 0 is NFCE_NUM, 1 is NFCE_DATA_AUT, 2 is NDAV. r refers into
        // vendas, which must outlive it.
        const QSqlRecord& r = vendas.front();
        // Opened only now, so a sale without a quote leaves the back-office connection alone.
        QSqlDatabase v = Abre(velk);
        TTransacao tv(v);
        MarcaDavVELK(v, r.value(2).toLongLong(), r.value(0), r.value(1));
        tv.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("AtualizaDavVELK %1: %2").arg(iAux).arg(Texto(e)));
        MostraMensagem(QStringLiteral("Erro ao atualizar status da DAV no VELK, verifique se o "
                                      "VELK esta atualizado!\r\r") +
                           Texto(e),
                       TituloVELK(), QStringLiteral("ERRO"));
    }
}
