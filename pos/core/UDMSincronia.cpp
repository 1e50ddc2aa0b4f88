// Stock posting of the sales that reached the back office without their
// stock, and the kit postings the closing window and the manager share.
#include "UBaixaEstoqueVenda.h"
#include "UBanco.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDavVenda.h"
#include "ULog.h"
#include "UProdutoVELK.h"
#include "URelogio.h"
#include "USincronia.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>
#include <vector>

namespace {

// Messages are read as UTF-8, so an accented text such as "VELK não conectado" reaches the log
// intact.
QString Erro(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

namespace {

// Both callbacks post in direction "E", which MovimentaKitVELK adds to the stock, the reverse of
// the "S" used for a sale. They copy the connection handle instead of keeping a reference, because
// the options are returned and used after this function's parameters are gone.
TOpcoesEstorno OpcoesEstorno(const QSqlDatabase& velk, bool comKit) {
    TOpcoesEstorno o;
    o.CodCaixa = CodCaixa;
    o.MultiLoja = MultiLoja;
    // Verificar_ConfTela answers "NAO" on a lost link or a failed read, so the flag is then false.
    o.BaixaMedio =
        DMVELK->Verificar_ConfTela(QStringLiteral("NFCE_BAIXAREST_MEDIO")) == QStringLiteral("SIM");
    if (comKit)
        o.Kit = [velk](const QString& num, const QString& codPro, velk::Currency q, int& mov) {
            return DM && DM->Composicao_Kit(num, codPro, QStringLiteral("E"), q, &velk, &mov);
        };
    // Skips the kit parameter and asks for the strict mode: a failure on one component is thrown
    // to the caller instead of being logged.
    o.Componentes = [velk](const QString& num, const QString& codPro, velk::Currency q, int& mov) {
        return MovimentaKitVELK(velk, true, true, num, codPro, QStringLiteral("E"), q, &mov);
    };
    return o;
}

// Whether sale `CodVenda` has anything to return or to settle.
bool TemEstorno(const QSqlDatabase& terminal, int CodVenda) {
    TTransacao t(terminal);
    // One row is enough, hence FIRST 1. EXPORTA_CANCELADA = 1 rules the sale out at once.
    // Otherwise it counts when that column or an item's STATUS_EXPORTA is negative, or when an
    // item marked 1 or MarcaKitPostado is not cancelled. An item with status 1 and CANCELADO null
    // counts, since the null reads as 0; with CANCELADO = 1 that last condition fails.
    return !LinhasSql(terminal,
                      QStringLiteral("SELECT FIRST 1 1 FROM VENDAS V JOIN ITENS_VENDA I ON "
                                     "I.COD_VEN = V.COD_VEN WHERE V.COD_VEN = :COD_VEN AND "
                                     "COALESCE(V.EXPORTA_CANCELADA, 0) <> 1 AND "
                                     "(I.STATUS_EXPORTA < 0 OR V.EXPORTA_CANCELADA < 0 OR "
                                     "(I.STATUS_EXPORTA IN (1, %1) AND COALESCE(I.CANCELADO, 0) "
                                     "<> 1))")
                          .arg(MarcaKitPostado),
                      {{"COD_VEN", CodVenda}})
                .empty();
}

} // namespace

// Runs the return of one sale on the shared back-office connection. Failures are thrown to the
// caller, unlike in SincronizaVendasVELK, which logs them and goes on.
TResultadoEstorno EstornaEstoqueVendaDM(const QSqlDatabase& terminal, int CodVenda, bool ComKit) {
    // Without the link the terminal's own rows decide: a sale with nothing to return or settle
    // answers NadaPostado, while one with postings stops here, since its stock cannot be returned
    // now.
    if (!DMVELK || !ConectadoVELK) {
        if (TemEstorno(terminal, CodVenda))
            throw EBancoErro("VELK não conectado");
        return TResultadoEstorno::NadaPostado;
    }
    // ConectadoVELK tells that the link was accepted earlier. The connection itself may have been
    // closed since, so it is opened again before its handle is taken.
    if (!DMVELK->IBDataVELK.Connected())
        DMVELK->IBDataVELK.Connect();
    const QSqlDatabase velk = DMVELK->IBDataVELK.Banco();
    const TResultadoEstorno r =
        EstornaEstoqueVendaVELK(terminal, velk, CodVenda, OpcoesEstorno(velk, ComKit));
    // Reached for every result, NadaPostado included, but skipped when the return throws.
    ReapontaDavVELK(terminal, velk, CodVenda);
    return r;
}

// Works from one list read at the beginning: issued sales first, cancelled ones next, the
// register's last number at the end. A failure in one sale is logged and the next sale is tried; a
// failure outside those loops ends the run and is logged as well, so the caller learns of it only
// from the log. DMVELK must already exist.
void TDM::SincronizaVendasVELK(const TProgressoSincronia& Progresso) {
    // The progress callback may be empty; testing it here spares the later calls the check.
    auto mostra = [&Progresso](const QString& texto) {
        if (Progresso)
            Progresso(texto);
    };
    try {
        QSqlDatabase db = IBDatabase.Banco();
        QSqlDatabase velk = DMVELK->IBDataVELK.Banco();
        // Held in an optional so that it can be ended before the loops, where the sales get
        // transactions of their own on the same connection.
        std::optional<TTransacao> tTerminal(std::in_place, db);
        // "x <> 1" is written as "x < 1 OR x > 1" (the same rows, nulls
        // excluded) so that the export indexes find the few sales to post;
        // "nfce_num + 0" keeps the server from preferring the number's index,
        // which selects nearly every sale. A standing sale whose stock return
        // was interrupted is asked for with both columns of the cancellation
        // index ("= 0", not "<> 1"), so it is found without reading the rest.
        const auto vendas = LinhasSql(
            db, QStringLiteral("SELECT cod_ven, nfce_serie, nfce_num, cancelada_ven FROM vendas "
                               "WHERE nfce_num + 0 > 0 AND chave_nfce IS NOT NULL AND "
                               "chave_nfce <> '' AND ((cancelada_ven = 1 AND exporta_cancelada < "
                               "1) OR (cancelada_ven = 1 AND exporta_cancelada > 1) OR "
                               "(cancelada_ven <> 1 AND status_exporta < 1) OR (cancelada_ven <> 1 "
                               "AND status_exporta > 1) OR (cancelada_ven = 0 AND "
                               "exporta_cancelada < 0))"));
        // With no sale pending, no message is shown and the last number is left as it is.
        if (vendas.empty()) {
            tTerminal->Commit();
            return;
        }
        mostra(QStringLiteral("Sincronizando vendas, aguarde..."));

        tTerminal->Commit();
        tTerminal.reset();

        // Issued sales: each in a unit of its own, through the same posting
        // as the closing window's, kit components in the posting's
        // transaction; a sale that fails waits for the next start.
        TOpcoesBaixaVenda o;
        o.CodCaixa = CodCaixa;
        o.MultiLoja = MultiLoja;
        o.BaixaMedio = DMVELK->Verificar_ConfTela(QStringLiteral("NFCE_BAIXAREST_MEDIO")) ==
                       QStringLiteral("SIM");
        // Direction "S" takes the components out of the stock. `velk` is captured by reference,
        // which holds because `o` lives in the same block.
        o.Kit = [this, &velk](const QString& num, const QString& codPro, velk::Currency q,
                              int& mov) {
            return Composicao_Kit(num, codPro, QStringLiteral("S"), q, &velk, &mov);
        };
        o.AoPostar = [&mostra](const QString& num) {
            mostra(QStringLiteral("Sincronizando venda (%1), aguarde...").arg(num));
        };
        for (const QSqlRecord& venda : vendas) {
            // Cancelled sales wait for the second loop. A standing sale listed for its negative
            // exporta_cancelada has cancelada_ven = 0, so it is handled here, by
            // BaixaEstoqueVenda.
            if (venda.value(3).toInt() == 1)
                continue;
            try {
                BaixaEstoqueVenda(db, velk, venda.value(0).toInt(), o);
            } catch (const std::exception& e) {
                GravaLog(QStringLiteral("Estoque da venda %1 no VELK: %2")
                             .arg(venda.value(0).toString(), Erro(e)));
            }
        }

        // Cancelled sales: each returns its posted items in a unit of its own,
        // through the same return as the manager's cancellation.
        std::optional<TOpcoesEstorno> oe;
        for (const QSqlRecord& venda : vendas) {
            if (venda.value(3).toInt() != 1)
                continue;
            const QVariant codVen = venda.value(0);
            try {
                // Built at the first cancelled sale, because it queries a back-office setting that
                // a run without cancellations does not need. Inside the try, a failure costs this
                // sale alone and the next one tries to build it again.
                if (!oe)
                    oe = OpcoesEstorno(velk, true);
                if (EstornaEstoqueVendaVELK(db, velk, codVen.toInt(), *oe) ==
                    TResultadoEstorno::NadaPostado) {
                    // Nothing of it reached the stock: it leaves the list.
                    TTransacao tt(db);
                    // The value 1 matches neither "< 1" nor "> 1" in the list's query, so the sale
                    // is not selected at the next run.
                    ExecutaSql(db,
                               QStringLiteral("UPDATE VENDAS SET EXPORTA_CANCELADA = 1 WHERE "
                                              "COD_VEN = :COD_VEN"),
                               {{"COD_VEN", codVen}});
                    tt.Commit();
                }
                ReapontaDavVELK(db, velk, codVen.toInt());
            } catch (const std::exception& e) {
                GravaLog(QStringLiteral("Estoque da venda cancelada %1 no VELK: %2")
                             .arg(codVen.toString(), Erro(e)));
            }
        }

        // The terminal's last number: the highest of the run, never lowered.
        int numero = 0;
        QVariant serie;
        // The whole list counts, cancelled sales and failed postings included. With 101, 105 and
        // 103 the result is 105, together with the series of that same row.
        for (const QSqlRecord& venda : vendas)
            if (venda.value(2).toInt() > numero) {
                numero = venda.value(2).toInt();
                serie = venda.value(1);
            }
        TTransacao tv(velk);
        GravaUltimaNFCeVELK(velk, CodCaixa, numero, serie);
        tv.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Sincronização do estoque das vendas com o VELK: ") + Erro(e));
    }
}

// Walks the components of one kit: each has its product stock changed and then gets an entry in
// `es`. The result is true once a stock update has been executed, even if a later step fails and
// is only logged, so true does not mean that the whole kit was posted. `Movimento`, when given,
// ends with the CONTREG of the first entry, or 0.
bool MovimentaKitVELK(const QSqlDatabase& velk, bool transacaoDoChamador, bool estrito,
                      const QString& Num_NFCe, const QString& CodigoComposicao, const QString& E_S,
                      velk::Currency Qtde, int* Movimento) {
    if (Movimento)
        *Movimento = 0;
    // In the caller's transaction a collision is the caller's to run again;
    // `estrito` passes every failure on.
    auto repassa = [&](const std::exception& e) {
        if (estrito)
            throw;
        if (const auto* b = dynamic_cast<const EBancoErro*>(&e);
            b && transacaoDoChamador && ColisaoBanco(*b))
            throw *b;
    };
    // Without the caller's transaction each statement commits by itself.
    auto executa = [&](const QString& sql, ParametrosSql p) {
        std::optional<TTransacao> t;
        if (!transacaoDoChamador)
            t.emplace(velk);
        QSqlQuery q = ExecutaSql(velk, sql, p);
        const QVariant r = q.next() ? q.value(0) : QVariant();
        q.finish();
        if (t)
            t->Commit();
        return r;
    };
    bool postou = false;
    try {
        std::vector<QSqlRecord> componentes;
        {
            std::optional<TTransacao> t;
            if (!transacaoDoChamador)
                t.emplace(velk);
            componentes = LinhasSql(velk,
                                    QStringLiteral("SELECT CODIGO, QTDE FROM PRODUTO_KIT WHERE "
                                                   "CODIGO_VINCULO = :CODIGO_VINCULO"),
                                    {{"CODIGO_VINCULO", CodigoComposicao}});
            if (t)
                t->Commit();
        }
        const QDate hoje = velk::Hoje();
        for (const QSqlRecord& c : componentes) {
            const QVariant codigo = c.value(0);
            QSqlRecord prod;
            {
                std::optional<TTransacao> t;
                if (!transacaoDoChamador)
                    t.emplace(velk);
                const auto r =
                    LinhasSql(velk,
                              QStringLiteral("SELECT ESTMEDIO, PCUSTO, PVENDA, DESCRICAO "
                                             "FROM PRODUTO WHERE CODIGO = :CODIGO"),
                              {{"CODIGO", codigo}});
                if (t)
                    t->Commit();
                if (!r.empty())
                    prod = r.front();
            }
            // The component's quantity per kit times the kits moved, halves rounded up: 0.25 per
            // kit and 3 kits give 0.75.
            const velk::Currency q =
                ValorMonetario(c.value(1)).Multiplica(Qtde, velk::Arredondamento::MeioAcima);
            // These two figures go into the `es` entry only. The product is changed by arithmetic
            // inside the SQL, which starts from the value stored at that moment. With 10 in stock
            // and q = 6, "S" records 10 and 4, "E" records 10 and 16.
            const velk::Currency anterior = ValorMonetario(prod.value(0));
            const velk::Currency novo = E_S == u"S" ? anterior - q : anterior + q;
            // The outgoing branch alone sets dt_ultfiscal. A direction other than "S" is treated
            // as an entry into stock.
            if (E_S == u"S")
                executa(
                    QStringLiteral("update produto set estmedio = (estmedio - :quant),"
                                   "dt_ultfiscal=:dt_ultfiscal,DataAtualizacao=:DataAtualizacao,"
                                   "clone=:clone,exportar=:exportar,DataUltimaVenda="
                                   ":DataUltimaVenda where codigo = :codigo"),
                    {{"quant", q.ParaTextoXml(4)},
                     {"dt_ultfiscal", hoje},
                     {"DataAtualizacao", QDateTime(hoje, QTime(0, 0))},
                     {"clone", 1},
                     {"exportar", 1},
                     {"DataUltimaVenda", hoje},
                     {"codigo", codigo}});
            else
                executa(QStringLiteral("update produto set estmedio = (estmedio + :quant), "
                                       "DataAtualizacao=:DataAtualizacao,clone=:clone,exportar="
                                       ":exportar,DataUltimaVenda=:DataUltimaVenda where codigo = "
                                       ":codigo "),
                        {{"quant", q.ParaTextoXml(4)},
                         {"DataAtualizacao", QDateTime(hoje, QTime(0, 0))},
                         {"clone", 1},
                         {"exportar", 1},
                         {"DataUltimaVenda", hoje},
                         {"codigo", codigo}});
            // Set before the entry is written, because the product update has run even when the
            // insert below fails.
            postou = true;
            // With a try of its own, a failed entry that is not passed on does not stop the
            // remaining components.
            try {
                const QVariant contreg = executa(
                    QStringLiteral("insert into es (CodES, DataES, Tipo, EstAtual_Medio, "
                                   "Estoque, EstAnterior, QtdeES, descricao, Historico, "
                                   "CODFunc, CODIGO, NNota, Pcusto, Pvenda) values (:CodES, "
                                   ":DataES, :Tipo, :EstAtual_Medio, :Estoque, :EstAnterior, "
                                   ":QtdeES, :descricao, :Historico, :CODFunc, :CODIGO, "
                                   ":NNota, :Pcusto, :Pvenda) returning CONTREG"),
                    {{"CodES", codigo.toString()},
                     {"DataES", hoje},
                     {"Tipo", E_S},
                     {"EstAtual_Medio", QStringLiteral("A")},
                     {"Estoque", novo.ParaTextoXml(4)},
                     {"EstAnterior", anterior.ParaTextoXml(4)},
                     {"QtdeES", q.ParaTextoXml(4)},
                     {"descricao", prod.value(3).toString().left(40)},
                     {"Historico", QStringLiteral("PRODUTO_KIT NFC-e: ") + Num_NFCe},
                     {"CODFunc", CodUsuario},
                     {"CODIGO", 0},
                     {"NNota", Num_NFCe.toInt()},
                     {"Pcusto", ValorFixo(prod.value(1))},
                     {"Pvenda", ValorFixo(prod.value(2))}});
                // Zero marks that no entry has been noted yet, so later components do not replace
                // the first number.
                if (Movimento && *Movimento == 0)
                    *Movimento = contreg.toInt();
            } catch (const std::exception& e) {
                repassa(e);
                GravaLog(QStringLiteral("Composicao_Kit, movimento de %1: %2")
                             .arg(codigo.toString(), Erro(e)));
            }
        }
    } catch (const std::exception& e) {
        repassa(e);
        GravaLog(QStringLiteral("Composicao_Kit %1: %2").arg(CodigoComposicao, Erro(e)));
    }
    return postou;
}

// Decides whether kits are posted and on which connection, then leaves the work to
// MovimentaKitVELK in its non-strict mode. False covers a disabled parameter, a kit connection
// that cannot be opened and a kit for which no stock update ran.
bool TDM::Composicao_Kit(const QString& Num_NFCe, const QString& CodigoComposicao,
                         const QString& E_S, velk::Currency Qtde, const QSqlDatabase* BancoVELK,
                         int* Movimento) {
    if (Movimento)
        *Movimento = 0;
    // The parameter is read again at every call, so a change takes effect without a restart. If
    // the read fails or the table is empty, the previous value stays in force.
    try {
        QSqlDatabase db = IBDatabase.Banco();
        const auto p =
            LinhasSql(db, QStringLiteral("SELECT FIRST 1 BAIXA_PRODUTO_COMPOSTO_KIT FROM "
                                         "PARAMETROS"));
        if (!p.empty())
            BaixaProdutoCompostoKit = p.front().value(0).toString().trimmed() == u"S";
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Composicao_Kit: ") + Erro(e));
    }
    if (!BaixaProdutoCompostoKit)
        return false;

    // Without the caller's transaction each statement commits by itself on the
    // kit connection.
    QSqlDatabase velk;
    try {
        // A given connection means that the caller has a transaction open on it; otherwise the
        // postings use the separate kit connection.
        if (BancoVELK) {
            velk = *BancoVELK;
        } else {
            if (!DMVELK->IBDataVELKKit.Connected())
                DMVELK->IBDataVELKKit.Connect();
            velk = DMVELK->IBDataVELKKit.Banco();
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Composicao_Kit: ") + Erro(e));
        return false;
    }
    // This call is outside the try blocks above, so a collision in the caller's transaction still
    // leaves as an exception.
    return MovimentaKitVELK(velk, BancoVELK != nullptr, false, Num_NFCe, CodigoComposicao, E_S,
                            Qtde, Movimento);
}

void TDM::GravarLoja_Estoque(const QString&, int, int, velk::Currency) {}
