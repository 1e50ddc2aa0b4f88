/*
 * Posts a sale's stock withdrawal to the back office and marks it on the terminal, and gives the
 * stock back on a return. The two databases have no common commit, so an operation first commits
 * on the terminal the negated CONTREG of a movement row still uncommitted in the back office, then
 * commits the back office, then the final marks. A later call looks that row up to learn whether
 * the middle commit happened. BaixaEstoqueVenda and EstornaEstoqueVendaVELK settle such leftovers
 * before new work and start over on a database collision, up to the attempts their options allow.
 */
#include "UBaixaEstoqueVenda.h"

#include "UDM.h"
#include "ULog.h"
#include "URelogio.h"
#include "USincronia.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

namespace {

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

QString Decimal(velk::Currency v) {
    return v.ParaTextoXml(4);
}

// What one posting needs of the sale.
struct TVenda {
    QVariant CodVen;
    QVariant DataVen;
    QString NumNFCe;
    QVariant Serie;
    QVariant StatusExporta;
};

// One line of a posting.
struct TLinha {
    QSqlRecord Item;
    bool Kit = false;   // its kit's components were posted instead
    int Movimento = 0;  // CONTREG of the first movement row it wrote; 0: none
    QVariant ChaveLoja; // NREG of its store row in the back office
};

// Runs a step whose failure may be passed over (logged); a collision always
// stops the posting.
template <typename F> void Toleravel(bool tolera, const QString& oque, F&& passo) {
    // Only EBancoErro can be passed over; other exceptions leave at once. A collision is raised
    // even when failures are tolerated, because the whole transaction has to be run again by
    // BaixaEstoqueVenda.
    try {
        passo();
    } catch (const EBancoErro& e) {
        if (!tolera || ColisaoBanco(e))
            throw;
        GravaLog(oque + QStringLiteral(": ") + Texto(e));
    }
}

QString Historico(const QSqlRecord& item, int CodCaixa) {
    return QStringLiteral("NFC-e: %1, CX: %2, F: %3")
        .arg(item.value(QStringLiteral("NFCE_NUM")).toString())
        .arg(CodCaixa)
        .arg(item.value(QStringLiteral("COD_USU")).toString());
}

// The store history's text: the logged-in user, where the movement rows
// carry the sale's.
QString HistoricoLoja(const TVenda& v, int CodCaixa) {
    return QStringLiteral("NFC-e: %1, CX: %2, F: %3").arg(v.NumNFCe).arg(CodCaixa).arg(CodUsuario);
}

// Records the sale on the back office's row of the sold serial number. A line whose serial is
// blank is skipped, and a serial that has no row there changes nothing, since this is a plain
// UPDATE.
void MarcaSerieRetaguarda(const QSqlDatabase& velk, const TVenda& v, const QSqlRecord& item) {
    const QString serie = item.value(QStringLiteral("NSERIE")).toString().trimmed();
    if (serie.isEmpty())
        return;
    ExecutaSql(velk,
               QStringLiteral("UPDATE PROD_SERIE SET NF_SAIDA = :NF_SAIDA, MODELO_SAIDA = "
                              ":MODELO_SAIDA, DT_SAIDA = :DT_SAIDA WHERE COD_PROD = :COD_PROD AND "
                              "NSERIE = :NSERIE"),
               {{"NF_SAIDA", v.NumNFCe.toInt()},
                {"MODELO_SAIDA", QStringLiteral("65")},
                {"DT_SAIDA", v.DataVen},
                {"COD_PROD", item.value(QStringLiteral("COD_PRO"))},
                {"NSERIE", serie}});
}

void MarcaSerieTerminal(const QSqlDatabase& terminal, const TVenda& v, const QSqlRecord& item) {
    const QString serie = item.value(QStringLiteral("NSERIE")).toString().trimmed();
    if (serie.isEmpty())
        return;
    ExecutaSql(terminal,
               QStringLiteral("UPDATE PRODUTO_SERIE SET NFCE = :NFCE, DATA_VENDA = :DATA_VENDA "
                              "WHERE COD_PRO = :COD_PRO AND NSERIE = :NSERIE"),
               {{"NFCE", v.NumNFCe.toInt()},
                {"DATA_VENDA", v.DataVen},
                {"COD_PRO", item.value(QStringLiteral("COD_PRO"))},
                {"NSERIE", serie}});
}

// NREG of the item's store row in the back office (null when there is none).
QVariant ChaveLojaRetaguarda(const QSqlDatabase& velk, const QSqlRecord& item) {
    // ORDER BY NREG makes the choice repeatable when a product has several rows for one store: the
    // lowest key is taken.
    QSqlQuery q = ExecutaSql(velk,
                             QStringLiteral("SELECT FIRST 1 NREG FROM LOJA_ESTOQUE WHERE CODPROD = "
                                            ":CODPROD AND CODLOJA = :CODLOJA ORDER BY NREG"),
                             {{"CODPROD", item.value(QStringLiteral("COD_PRO"))},
                              {"CODLOJA", item.value(QStringLiteral("MULTILOJA"))}});
    return q.next() ? q.value(0) : QVariant();
}

// The item's store stock in the back office; gives the NREG of its
// LOJA_ESTOQUE row, the key the terminal's copy of that row carries.
QVariant LojaRetaguarda(const QSqlDatabase& velk, const TVenda& v, const QSqlRecord& item,
                        velk::Currency quant, int CodCaixa) {
    const QVariant loja = item.value(QStringLiteral("MULTILOJA"));
    const QVariant codPro = item.value(QStringLiteral("COD_PRO"));
    // A missing store row is created with the sold quantity as a negative balance: 3 sold gives
    // -3, the same as subtracting 3 from a stock counted as 0.
    if (ChaveLojaRetaguarda(velk, item).isNull())
        ExecutaSql(velk,
                   QStringLiteral("INSERT INTO LOJA_ESTOQUE (NLIGACAO_NF, CODLOJA, CODPROD, "
                                  "ESTOQUE) VALUES (0, :CODLOJA, :CODPROD, :ESTOQUE)"),
                   {{"CODLOJA", loja}, {"CODPROD", codPro}, {"ESTOQUE", Decimal(-quant)}});
    else
        ExecutaSql(velk,
                   QStringLiteral("UPDATE LOJA_ESTOQUE SET ESTOQUE = COALESCE(ESTOQUE, 0) - "
                                  ":QUANT WHERE CODPROD = :CODPROD AND CODLOJA = :CODLOJA"),
                   {{"QUANT", Decimal(quant)}, {"CODPROD", codPro}, {"CODLOJA", loja}});
    const QVariant chave = ChaveLojaRetaguarda(velk, item);
    // Two postings running together can work out the same MAX(ID) + 1. When the table refuses the
    // second one, ColisaoBanco recognises the key collision and the posting is tried again.
    ExecutaSql(velk,
               QStringLiteral("INSERT INTO LOJA_CC (ID, COD_LOJA, NOME_LOJA, CODIGO_PROD, "
                              "DESCRICAO, QTDE, DATA, HORA, FUNCION, TIPO, HISTORICO) VALUES "
                              "((SELECT COALESCE(MAX(ID), 0) + 1 FROM LOJA_CC), :COD_LOJA, '', "
                              ":CODIGO_PROD, :DESCRICAO, :QTDE, :DATA, :HORA, 0, 'T', :HISTORICO)"),
               {{"COD_LOJA", loja},
                {"CODIGO_PROD", codPro},
                {"DESCRICAO", item.value(QStringLiteral("NOME_PRO_V")).toString().left(64)},
                {"QTDE", Decimal(-quant)},
                {"DATA", velk::Hoje()},
                {"HORA", velk::Agora().time()},
                {"HISTORICO", HistoricoLoja(v, CodCaixa)}});
    return chave;
}

// Lowers the item's store stock on the terminal and writes its history row. When the store has no
// row yet, one is inserted under `chave`, the NREG of the back office's row, so that both
// databases know it by the same key. Runs in the caller's terminal transaction.
void LojaTerminal(const QSqlDatabase& terminal, const TVenda& v, const QSqlRecord& item,
                  velk::Currency quant, const QVariant& chave, int CodCaixa) {
    const QVariant loja = item.value(QStringLiteral("MULTILOJA"));
    const QVariant codPro = item.value(QStringLiteral("COD_PRO"));
    QSqlQuery q = ExecutaSql(terminal,
                             QStringLiteral("SELECT COUNT(*) FROM LOJAS_ESTOQUE WHERE COD_PRO = "
                                            ":COD_PRO AND COD_LOJA = :COD_LOJA"),
                             {{"COD_PRO", codPro}, {"COD_LOJA", loja}});
    const bool existe = q.next() && q.value(0).toInt() > 0;
    q.finish();
    if (existe) {
        ExecutaSql(terminal,
                   QStringLiteral("UPDATE LOJAS_ESTOQUE SET ESTOQUE = ESTOQUE - :QUANT WHERE "
                                  "COD_PRO = :COD_PRO AND COD_LOJA = :COD_LOJA"),
                   {{"QUANT", Decimal(quant)}, {"COD_PRO", codPro}, {"COD_LOJA", loja}});
    } else {
        // Without a back-office key the new row cannot be numbered. This can happen when the
        // back-office store step failed and was passed over; the error then goes through Toleravel
        // in PostaTerminal like other store failures.
        if (chave.isNull())
            throw EBancoErro("loja sem registro de estoque no VELK");
        ExecutaSql(terminal,
                   QStringLiteral("INSERT INTO LOJAS_ESTOQUE (CODIGO, COD_PRO, COD_LOJA, ESTOQUE) "
                                  "VALUES (:CODIGO, :COD_PRO, :COD_LOJA, :ESTOQUE)"),
                   {{"CODIGO", chave},
                    {"COD_PRO", codPro},
                    {"COD_LOJA", loja},
                    {"ESTOQUE", Decimal(-quant)}});
    }
    ExecutaSql(terminal,
               QStringLiteral("INSERT INTO LOJAS_CC (CODIGO, COD_LOJA, COD_PRO, DESCRICAO, QUANT, "
                              "DATA, HORA, TIPO, HISTORICO) VALUES ((SELECT COALESCE(MAX(CODIGO), "
                              "0) + 1 FROM LOJAS_CC), :COD_LOJA, :COD_PRO, :DESCRICAO, :QUANT, "
                              ":DATA, :HORA, 'T', :HISTORICO)"),
               {{"COD_LOJA", loja},
                {"COD_PRO", codPro},
                {"DESCRICAO", item.value(QStringLiteral("NOME_PRO_V")).toString().left(64)},
                {"QUANT", Decimal(-quant)},
                {"DATA", velk::Hoje()},
                {"HORA", velk::Agora().time()},
                {"HISTORICO", HistoricoLoja(v, CodCaixa)}});
}

// Marks by product and not by ORDEM, so uncancelled lines of the same product in this sale are
// marked together; repeating it for the next such line changes nothing.
void MarcaItem(const QSqlDatabase& terminal, const TVenda& v, const QVariant& codPro) {
    ExecutaSql(terminal,
               QStringLiteral("UPDATE ITENS_VENDA SET STATUS_EXPORTA = 1 WHERE COD_VEN = :COD_VEN "
                              "AND COD_PRO = :COD_PRO AND COALESCE(CANCELADO, 0) <> 1"),
               {{"COD_VEN", v.CodVen}, {"COD_PRO", codPro}});
}

void MarcaLinha(const QSqlDatabase& terminal, const TVenda& v, const QSqlRecord& item,
                const QVariant& marca) {
    ExecutaSql(terminal,
               QStringLiteral("UPDATE ITENS_VENDA SET STATUS_EXPORTA = :STATUS_EXPORTA WHERE "
                              "COD_VEN = :COD_VEN AND ORDEM = :ORDEM"),
               {{"STATUS_EXPORTA", marca},
                {"COD_VEN", v.CodVen},
                {"ORDEM", item.value(QStringLiteral("ORDEM"))}});
}

// The values are taken by position, so the column order of the SELECT and the indexes below must
// change together. A sale that is not there is an error, never an empty TVenda.
TVenda LeVenda(const QSqlDatabase& terminal, int CodVenda) {
    const auto vendas =
        LinhasSql(terminal,
                  QStringLiteral("SELECT COD_VEN, DATA_VEN, NFCE_NUM, NFCE_SERIE, STATUS_EXPORTA "
                                 "FROM VENDAS WHERE COD_VEN = :COD_VEN"),
                  {{"COD_VEN", CodVenda}});
    if (vendas.empty())
        throw EBancoErro(QStringLiteral("venda %1 não encontrada").arg(CodVenda).toStdString());
    TVenda v;
    v.CodVen = vendas.front().value(0);
    v.DataVen = vendas.front().value(1);
    v.NumNFCe = vendas.front().value(2).toString();
    v.Serie = vendas.front().value(3);
    v.StatusExporta = vendas.front().value(4);
    return v;
}

// The sale's lines as one posting reads them; `filtro` selects them.
std::vector<QSqlRecord> LeLinhas(const QSqlDatabase& terminal, int CodVenda, const QString& filtro,
                                 bool multiLoja) {
    // `filtro` becomes part of the SQL text, so callers build it from constants, never from data.
    // The multiloja column is read only when asked for; the store steps need it and run under the
    // same option. ORDER BY keeps the lines in the same order on each attempt.
    return LinhasSql(
        terminal,
        QStringLiteral("SELECT v.cod_ven, v.data_ven, v.nfce_num, v.cod_usu, v.cod_cli, i.ordem, "
                       "i.cod_pro, i.nserie, i.nome_pro_v, i.quant, i.valor_custo, i.valor, "
                       "i.status_exporta%1 FROM itens_venda i INNER JOIN vendas v ON v.cod_ven = "
                       "i.cod_ven WHERE v.cod_ven = :cod_ven AND %2 ORDER BY i.ordem")
            .arg(multiLoja ? QStringLiteral(", i.multiloja") : QString(), filtro),
        {{"cod_ven", CodVenda}});
}

// The back-office side of a posting, in the open transaction on `velk`.
std::vector<TLinha> PostaRetaguarda(const QSqlDatabase& velk, const TVenda& v,
                                    const std::vector<QSqlRecord>& itens,
                                    const TOpcoesBaixaVenda& o) {
    std::vector<TLinha> linhas;
    if (!itens.empty() && o.AoPostar)
        o.AoPostar(v.NumNFCe);
    for (const QSqlRecord& item : itens) {
        TLinha l;
        l.Item = item;
        const QVariant codPro = item.value(QStringLiteral("COD_PRO"));
        const velk::Currency quant = ValorMonetario(item.value(QStringLiteral("QUANT")));
        // The kit handler is asked first. When it returns true, the kit itself gets no balance,
        // serial or store movement here; when it is unset or returns false, the line is posted as
        // an ordinary product.
        if (o.Kit && o.Kit(v.NumNFCe, codPro.toString(), quant, l.Movimento)) {
            l.Kit = true;
            linhas.push_back(l);
            continue;
        }
        // EST1 moves only with BaixaMedio; ESTMEDIO moves for every line that gets here and also
        // sets DT_ULTFISCAL. The first row written becomes the line's proof: rows 501 and 502 give
        // Movimento 501, and if the first insert failed and was passed over, 502.
        if (o.BaixaMedio)
            l.Movimento = MovimentaSaldoVELK(velk, item, o.CodCaixa, "EST1", QStringLiteral("M"),
                                             QStringLiteral("S"), quant, false, o.ToleraFalhas);
        const int a = MovimentaSaldoVELK(velk, item, o.CodCaixa, "ESTMEDIO", QStringLiteral("A"),
                                         QStringLiteral("S"), quant, true, o.ToleraFalhas);
        if (l.Movimento == 0)
            l.Movimento = a;
        MarcaSerieRetaguarda(velk, v, item);
        if (o.MultiLoja)
            Toleravel(o.ToleraFalhas,
                      QStringLiteral("Estoque da loja no VELK do produto ") + codPro.toString(),
                      [&] { l.ChaveLoja = LojaRetaguarda(velk, v, item, quant, o.CodCaixa); });
        linhas.push_back(l);
    }
    // Done even when there are no lines, so the last number of the CodCaixa is kept up for a sale
    // with nothing left to post.
    GravaUltimaNFCeVELK(velk, o.CodCaixa, v.NumNFCe.toInt(), v.Serie);
    return linhas;
}

// Before the back office commits: each line keeps the movement row that
// proves its posting (a line without one of its own takes another of the
// same posting). False when the posting wrote no movement row at all.
bool RegistraMovimentos(const QSqlDatabase& terminal, const TVenda& v,
                        const std::vector<TLinha>& linhas) {
    // Example with movements 501, 0 and 503: the lines get -501, -501 and -503. The second line
    // borrows 501, which proves it as well because the rows share one back-office transaction. The
    // minus sign is what tells ConcluiBaixaPendente that a line is pending.
    int qualquer = 0;
    for (const TLinha& l : linhas)
        if (l.Movimento > 0) {
            qualquer = l.Movimento;
            break;
        }
    if (qualquer == 0)
        return false;
    for (const TLinha& l : linhas)
        MarcaLinha(terminal, v, l.Item, -(l.Movimento > 0 ? l.Movimento : qualquer));
    return true;
}

// The terminal side of a posting the back office holds: serials, store
// stock, the marks (a kit line gets MarcaKitPostado) and the sale's mark.
void PostaTerminal(const QSqlDatabase& terminal, const TVenda& v, const std::vector<TLinha>& linhas,
                   const TOpcoesBaixaVenda& o) {
    // Runs in the caller's terminal transaction, both right after a posting and when
    // ConcluiBaixaPendente finishes an old one. Nothing here touches the back office, so it can be
    // repeated from the pending marks if this transaction is lost.
    for (const TLinha& l : linhas) {
        const QVariant codPro = l.Item.value(QStringLiteral("COD_PRO"));
        if (l.Kit) {
            // Its own mark: a return must give back the components, never the kit.
            MarcaLinha(terminal, v, l.Item, MarcaKitPostado);
            continue;
        }
        MarcaSerieTerminal(terminal, v, l.Item);
        if (o.MultiLoja)
            Toleravel(o.ToleraFalhas,
                      QStringLiteral("Estoque da loja no terminal do produto ") + codPro.toString(),
                      [&] {
                          LojaTerminal(terminal, v, l.Item,
                                       ValorMonetario(l.Item.value(QStringLiteral("QUANT"))),
                                       l.ChaveLoja, o.CodCaixa);
                      });
        MarcaItem(terminal, v, codPro);
    }
    ExecutaSql(terminal,
               QStringLiteral("UPDATE VENDAS SET STATUS_EXPORTA = 1 WHERE COD_VEN = :COD_VEN"),
               {{"COD_VEN", v.CodVen}});
}

// A failed commit leaves the transaction open on the server while the driver
// forgets it; ending the attachment from a second connection rolls it back.
void EncerraAnexo(const QSqlDatabase& banco, const QVariant& anexo) {
    const QString nome = QStringLiteral("encerra-anexo-%1").arg(anexo.toString());
    {
        // The inner block matters: the copy and its query must be gone before removeDatabase,
        // which expects that nothing still uses the connection.
        QSqlDatabase outra = QSqlDatabase::cloneDatabase(banco, nome);
        if (outra.open()) {
            QSqlQuery q(outra);
            q.prepare(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"));
            q.bindValue(QStringLiteral(":ID"), anexo);
            if (!q.exec())
                GravaLog(QStringLiteral("Conexão da baixa não encerrada: ") + q.lastError().text());
            q.finish();
            outra.commit();
        }
        outra.close();
    }
    QSqlDatabase::removeDatabase(nome);
}

// The posting's attachment to `banco`, for a commit that may fail.
QVariant Anexo(const QSqlDatabase& banco, const TOpcoesBaixaVenda& o) {
    // Deleting an attachment ends everything that runs on it, so its number is fetched only when
    // the options say the connections belong to the posting. A null result makes Confirma leave
    // the connection alone.
    if (!o.ConexoesProprias)
        return {};
    QSqlQuery q = ExecutaSql(banco, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    return q.next() ? q.value(0) : QVariant();
}

// Commits and, when that fails, has the attachment ended so that the open transaction does not
// keep its locks. The error is raised again in either case: the caller must not go on to the next
// commit of the sequence.
void Confirma(TTransacao& t, const QSqlDatabase& banco, const QVariant& anexo) {
    try {
        t.Commit();
    } catch (const EBancoErro&) {
        if (!anexo.isNull())
            EncerraAnexo(banco, anexo);
        throw;
    }
}

} // namespace

// Recognises errors that come from another connection working at the same moment, by fragments of
// the message text and without regard to case. A key violation counts because numbers taken as MAX
// + 1 can be chosen by two connections at once; a new attempt then reads the new maximum.
bool ColisaoBanco(const EBancoErro& e) {
    const QString t = QString::fromUtf8(e.what());
    for (const char* s : {"PRIMARY or UNIQUE KEY", "lock conflict", "update conflicts", "deadlock",
                          "concurrent update"})
        if (t.contains(QLatin1String(s), Qt::CaseInsensitive))
            return true;
    return false;
}

void GravaUltimaNFCeVELK(const QSqlDatabase& velk, int CodCaixa, int Numero,
                         const QVariant& Serie) {
    const QString titulo = QStringLiteral("NUM_NFCE_CX") + QString::number(CodCaixa);
    const auto linhas =
        LinhasSql(velk,
                  QStringLiteral("SELECT NREG, TITULO, VAL_RETORNO FROM TAB_AUXILIAR WHERE "
                                 "TITULO=:TITULO"),
                  {{"TITULO", titulo}});
    if (linhas.empty()) {
        ExecutaSql(velk,
                   QStringLiteral("INSERT INTO tab_auxiliar (NREG, TITULO, DESCRICAO, "
                                  "VAL_RETORNO, STATUS, SEQUENCIA) VALUES ((SELECT "
                                  "COALESCE(MAX(NREG), 0) FROM TAB_AUXILIAR)+1, :TITULO, "
                                  ":DESCRICAO, :VAL_RETORNO, :STATUS, :SEQUENCIA)"),
                   {{"TITULO", titulo},
                    {"DESCRICAO", QStringLiteral("NUMERO DA ULTIMA NFC-e DO CAIXA ") +
                                      QString::number(CodCaixa)},
                    {"VAL_RETORNO", QString::number(Numero)},
                    {"STATUS", QStringLiteral("ATUALIZAR")},
                    {"SEQUENCIA", Serie}});
        return;
    }
    const QSqlRecord& r = linhas.front();
    bool ok = false;
    const int gravado = r.value(2).toString().trimmed().toInt(&ok);
    // The stored number only grows: with 120 stored, 118 or 120 changes nothing and 121 replaces
    // it together with the series. This keeps a late posting of an older sale from moving the
    // number back. NULL, or text that is no number, is replaced as well.
    if (r.value(2).isNull() || !ok || gravado < Numero)
        ExecutaSql(velk,
                   QStringLiteral("UPDATE tab_auxiliar SET VAL_RETORNO=:VAL_RETORNO, "
                                  "STATUS=:STATUS, SEQUENCIA=:SEQUENCIA WHERE NREG=:NREG "
                                  "AND TITULO=:TITULO"),
                   {{"VAL_RETORNO", QString::number(Numero)},
                    {"STATUS", QStringLiteral("ATUALIZAR")},
                    {"SEQUENCIA", Serie},
                    {"NREG", r.value(0)},
                    {"TITULO", titulo}});
}

// Moves one balance column of a product by `quant` (down for tipo S, up otherwise) and writes the
// matching ES row, whose CONTREG it returns. A failed balance update is raised to the caller; a
// failed ES insert is passed over when `toleraMovimento` is set, unless it is a collision, and the
// result is then 0. Runs in the caller's transaction, so the caller decides when the row counts.
int MovimentaSaldoVELK(const QSqlDatabase& velk, const QSqlRecord& item, int CodCaixa,
                       const char* coluna, const QString& estatualMedio, const QString& tipo,
                       velk::Currency quant, bool dataFiscal, bool toleraMovimento) {
    const QVariant codPro = item.value(QStringLiteral("COD_PRO"));
    // The column name goes into the SQL text because a bound value cannot stand for a column; the
    // calls here pass the literals EST1 and ESTMEDIO.
    const QString col = QLatin1String(coluna);
    const bool saida = tipo == u"S";
    const QString sinal = saida ? QStringLiteral("-") : QStringLiteral("+");
    // Relative to what is stored and read back after the update: a
    // concurrent move is either serialised before this one or refused as a
    // conflict, never overwritten.
    if (dataFiscal)
        ExecutaSql(velk,
                   QStringLiteral("UPDATE PRODUTO SET %1 = COALESCE(%1, 0) %2 :QUANT, "
                                  "DT_ULTFISCAL = :DT_ULTFISCAL WHERE CODIGO = :CODIGO")
                       .arg(col, sinal),
                   {{"QUANT", Decimal(quant)},
                    {"DT_ULTFISCAL", item.value(QStringLiteral("DATA_VEN"))},
                    {"CODIGO", codPro}});
    else
        ExecutaSql(velk,
                   QStringLiteral("UPDATE PRODUTO SET %1 = COALESCE(%1, 0) %2 :QUANT WHERE "
                                  "CODIGO = :CODIGO")
                       .arg(col, sinal),
                   {{"QUANT", Decimal(quant)}, {"CODIGO", codPro}});
    QSqlQuery q =
        ExecutaSql(velk, QStringLiteral("SELECT %1 FROM PRODUTO WHERE CODIGO = :CODIGO").arg(col),
                   {{"CODIGO", codPro}});
    // The balance before is worked back from the one read after. Sale of 3 from 10: the update
    // leaves 7, so novo is 7 and anterior 7 + 3 = 10. Return of 3 to 7: novo 10, anterior 7. A
    // product without a row counts as starting from 0: a sale of 3 gives novo -3 and anterior 0.
    const velk::Currency novo = q.next() ? ValorMonetario(q.value(0)) : (saida ? -quant : quant);
    q.finish();
    const velk::Currency anterior = saida ? novo + quant : novo - quant;
    int contreg = 0;
    Toleravel(
        toleraMovimento, QStringLiteral("Movimento de estoque do produto ") + codPro.toString(),
        [&] {
            // RETURNING gives the key of the new row while the transaction is still open; this is
            // what lets the terminal record the proof before the back office commits.
            QSqlQuery es = ExecutaSql(
                velk,
                QStringLiteral("INSERT INTO ES (CODES, DATAES, TIPO, ESTATUAL_MEDIO, ESTOQUE, "
                               "ESTANTERIOR, QTDEES, DESCRICAO, HISTORICO, CODFUNC, CODIGO, NNOTA, "
                               "PCUSTO, PVENDA) VALUES (:CODES, :DATAES, :TIPO, :ESTATUAL_MEDIO, "
                               ":ESTOQUE, :ESTANTERIOR, :QTDEES, :DESCRICAO, :HISTORICO, :CODFUNC, "
                               ":CODIGO, :NNOTA, :PCUSTO, :PVENDA) RETURNING CONTREG"),
                {{"CODES", codPro.toString()},
                 {"DATAES", item.value(QStringLiteral("DATA_VEN"))},
                 {"TIPO", tipo},
                 {"ESTATUAL_MEDIO", estatualMedio},
                 {"ESTOQUE", Decimal(novo)},
                 {"ESTANTERIOR", Decimal(anterior)},
                 {"QTDEES", Decimal(quant)},
                 {"DESCRICAO", item.value(QStringLiteral("NOME_PRO_V")).toString().left(40)},
                 {"HISTORICO", Historico(item, CodCaixa)},
                 {"CODFUNC", item.value(QStringLiteral("COD_USU"))},
                 {"CODIGO", item.value(QStringLiteral("COD_CLI"))},
                 {"NNOTA", item.value(QStringLiteral("NFCE_NUM")).toInt()},
                 {"PCUSTO", Decimal(ValorMonetario(item.value(QStringLiteral("VALOR_CUSTO"))))},
                 {"PVENDA", Decimal(ValorMonetario(item.value(QStringLiteral("VALOR"))))}});
            if (es.next())
                contreg = es.value(0).toInt();
        });
    return contreg;
}

// Settles a posting of this sale left between its commits. True means the back office had it and
// the terminal's marks are now complete; false means there was nothing pending, or the pending
// marks were put back to 0 so that those lines can be posted again.
bool ConcluiBaixaPendente(const QSqlDatabase& terminal, const QSqlDatabase& velk, int CodVenda,
                          const TOpcoesBaixaVenda& o) {
    TTransacao tv(velk);
    TTransacao tt(terminal);
    const QVariant anexo = Anexo(terminal, o);
    const QVariant anexoVelk = Anexo(velk, o);
    const auto itens =
        LeLinhas(terminal, CodVenda, QStringLiteral("i.status_exporta < 0"), o.MultiLoja);
    if (itens.empty())
        return false;
    const TVenda v = LeVenda(terminal, CodVenda);
    // One posting wrote every recorded row in one back-office transaction:
    // either all are there or none.
    std::vector<TLinha> linhas;
    bool naRetaguarda = false;
    for (const QSqlRecord& item : itens) {
        TLinha l;
        l.Item = item;
        const auto es =
            LinhasSql(velk,
                      QStringLiteral("SELECT HISTORICO FROM ES WHERE CONTREG = "
                                     ":CONTREG"),
                      {{"CONTREG", -item.value(QStringLiteral("STATUS_EXPORTA")).toInt()}});
        if (!es.empty()) {
            naRetaguarda = true;
            // The pending mark does not say what kind of line it is, so the movement's text
            // decides: rows written by MovimentaSaldoVELK begin with "NFC-e:", and a text
            // beginning with PRODUTO_KIT is taken as a kit.
            l.Kit = es.front().value(0).toString().startsWith(QStringLiteral("PRODUTO_KIT"));
        }
        // PostaTerminal may have to insert the terminal's store row and needs the key that the
        // interrupted posting held only in memory.
        if (o.MultiLoja && !l.Kit)
            l.ChaveLoja = ChaveLojaRetaguarda(velk, item);
        linhas.push_back(l);
    }
    if (naRetaguarda) {
        GravaLog(QStringLiteral("Baixa da venda %1 no VELK já gravada: concluída no terminal")
                     .arg(CodVenda));
        PostaTerminal(terminal, v, linhas, o);
    } else {
        GravaLog(QStringLiteral("Baixa da venda %1 no VELK não gravada: será postada de novo")
                     .arg(CodVenda));
        // Only the pending marks return to 0; lines already marked as posted keep their mark and
        // are not posted again.
        ExecutaSql(terminal,
                   QStringLiteral("UPDATE ITENS_VENDA SET STATUS_EXPORTA = 0 WHERE COD_VEN = "
                                  ":COD_VEN AND STATUS_EXPORTA < 0"),
                   {{"COD_VEN", CodVenda}});
    }
    Confirma(tv, velk, anexoVelk);
    Confirma(tt, terminal, anexo);
    return naRetaguarda;
}

// Clears the marks of posted lines and of the sale so that BaixaEstoqueVenda takes it as new.
// Negative marks are left alone, since they still prove a pending posting. Both updates belong to
// the caller's transaction and have to be committed together: an open sale whose lines were still
// marked would be posted with no stock moved.
void LiberaNovaBaixa(const QSqlDatabase& terminal, int CodVenda) {
    ExecutaSql(terminal,
               QStringLiteral("UPDATE ITENS_VENDA SET STATUS_EXPORTA = 0 WHERE COD_VEN = :COD_VEN "
                              "AND STATUS_EXPORTA IN (1, %1)")
                   .arg(MarcaKitPostado),
               {{"COD_VEN", CodVenda}});
    ExecutaSql(terminal,
               QStringLiteral("UPDATE VENDAS SET STATUS_EXPORTA = 0, EXPORTA_CANCELADA = 0 WHERE "
                              "COD_VEN = :COD_VEN"),
               {{"COD_VEN", CodVenda}});
}

namespace {

// A sale that stands (CANCELADA_VEN not 1) while a return of its stock was
// left between the return's two commits (a negative EXPORTA_CANCELADA): it
// was given up or voided, then found authorised before that return was
// settled. When the back office has the return, the stock came back and the
// sale takes it again: its posting marks are cleared for the posting that
// follows. When it has not, the sale's posting stands and only the proof goes.
void AcertaEstornoDaVendaDePe(const QSqlDatabase& terminal, const QSqlDatabase& velk, int CodVenda,
                              const TOpcoesBaixaVenda& o) {
    // The proof is read in a short terminal transaction of its own, so that a sale without a
    // pending return opens nothing on the back office here.
    int prova = 0;
    {
        TTransacao tt(terminal);
        const auto venda = LinhasSql(terminal,
                                     QStringLiteral("SELECT EXPORTA_CANCELADA FROM VENDAS WHERE "
                                                    "COD_VEN = :COD_VEN AND EXPORTA_CANCELADA < 0 "
                                                    "AND COALESCE(CANCELADA_VEN, 0) <> 1"),
                                     {{"COD_VEN", CodVenda}});
        tt.Commit();
        if (venda.empty())
            return;
        prova = -venda.front().value(0).toInt();
    }
    TTransacao tv(velk);
    TTransacao tt(terminal);
    const QVariant anexo = Anexo(terminal, o);
    const QVariant anexoVelk = Anexo(velk, o);
    const bool devolvida =
        !LinhasSql(velk, QStringLiteral("SELECT CONTREG FROM ES WHERE CONTREG = :CONTREG"),
                   {{"CONTREG", prova}})
             .empty();
    if (devolvida) {
        GravaLog(QStringLiteral("Venda %1 voltou a valer com o estoque devolvido ao VELK: será "
                                "baixada de novo")
                     .arg(CodVenda));
        LiberaNovaBaixa(terminal, CodVenda);
    } else {
        GravaLog(QStringLiteral("Venda %1 voltou a valer antes de o estoque ser devolvido ao VELK: "
                                "a baixa continua valendo")
                     .arg(CodVenda));
        ExecutaSql(terminal,
                   QStringLiteral("UPDATE VENDAS SET EXPORTA_CANCELADA = 0 WHERE COD_VEN = "
                                  ":COD_VEN AND EXPORTA_CANCELADA < 0"),
                   {{"COD_VEN", CodVenda}});
    }
    Confirma(tv, velk, anexoVelk);
    Confirma(tt, terminal, anexo);
}

} // namespace

// Each attempt starts from what the databases hold and not from what the last attempt had in
// memory, so a retry sees which commits went through. For example, after a collision while the
// final marks are written, the next attempt finds the recorded movement rows, completes the marks
// and answers SoMarcas.
TResultadoBaixa BaixaEstoqueVenda(const QSqlDatabase& terminal, const QSqlDatabase& velk,
                                  int CodVenda, const TOpcoesBaixaVenda& opcoes) {
    for (int tentativa = 1;; ++tentativa) {
        try {
            // Has to come first: if the stock was returned, this clears the sale's mark, and
            // without that the check for 1 below would answer JaPostada.
            AcertaEstornoDaVendaDePe(terminal, velk, CodVenda, opcoes);
            // Must precede the reading of lines: the filter below lets negative marks through, so
            // a pending line would be posted a second time.
            if (ConcluiBaixaPendente(terminal, velk, CodVenda, opcoes))
                return TResultadoBaixa::SoMarcas;
            TTransacao tv(velk);
            // Held in an optional because the terminal needs two transactions in turn, one for the
            // proofs and one for the marks.
            std::optional<TTransacao> tt(std::in_place, terminal);
            const QVariant anexo = Anexo(terminal, opcoes);
            const QVariant anexoVelk = Anexo(velk, opcoes);
            const TVenda v = LeVenda(terminal, CodVenda);
            if (v.StatusExporta.toInt() == 1)
                return TResultadoBaixa::JaPostada;
            const auto itens = LeLinhas(terminal, CodVenda,
                                        QStringLiteral("COALESCE(i.cancelado, 0) <> 1 AND "
                                                       "COALESCE(i.status_exporta, 0) NOT IN "
                                                       "(1, %1)")
                                            .arg(MarcaKitPostado),
                                        opcoes.MultiLoja);
            const std::vector<TLinha> linhas = PostaRetaguarda(velk, v, itens, opcoes);
            RegistraMovimentos(terminal, v, linhas);
            // The lines' record first, then the back office, then the terminal side.
            Confirma(*tt, terminal, anexo);
            // If the program ends before this commit, the lines carry proofs such as -501 with no
            // row 501 in the back office, and the next call posts again. If it ends after, the row
            // is found and only the terminal's marks are completed.
            Confirma(tv, velk, anexoVelk);
            tt.emplace(terminal);
            PostaTerminal(terminal, v, linhas, opcoes);
            Confirma(*tt, terminal, anexo);
            return TResultadoBaixa::Postada;
        } catch (const EBancoErro& e) {
            // With Tentativas at 3, the first two collisions are logged and tried again and the
            // third is raised. Other errors are raised at once.
            if (tentativa >= opcoes.Tentativas || !ColisaoBanco(e))
                throw;
            GravaLog(QStringLiteral("Baixa da venda %1 no VELK, nova tentativa: %2")
                         .arg(CodVenda)
                         .arg(Texto(e)));
        }
    }
}

namespace {

// Writes the final marks of a return: VENDA_CANCELADA on the lines, and 1 in EXPORTA_CANCELADA,
// which replaces the proof and makes later calls answer JaDevolvida. It commits nothing itself.
void FinalizaEstorno(const QSqlDatabase& terminal, int CodVenda) {
    ExecutaSql(terminal,
               QStringLiteral("UPDATE ITENS_VENDA SET VENDA_CANCELADA = 1 WHERE COD_VEN = "
                              ":COD_VEN"),
               {{"COD_VEN", CodVenda}});
    ExecutaSql(terminal,
               QStringLiteral("UPDATE VENDAS SET EXPORTA_CANCELADA = 1 WHERE COD_VEN = :COD_VEN"),
               {{"COD_VEN", CodVenda}});
}

// Settles a return of sale `CodVenda` that an earlier call left between the
// two commits (a negative EXPORTA_CANCELADA): true when the back office had
// it and only the terminal's mark was completed; otherwise the proof is
// cleared for a new return.
bool ConcluiEstornoPendente(const QSqlDatabase& terminal, const QSqlDatabase& velk, int CodVenda) {
    TTransacao tv(velk);
    TTransacao tt(terminal);
    const auto venda = LinhasSql(terminal,
                                 QStringLiteral("SELECT EXPORTA_CANCELADA FROM VENDAS WHERE "
                                                "COD_VEN = :COD_VEN AND EXPORTA_CANCELADA < 0"),
                                 {{"COD_VEN", CodVenda}});
    if (venda.empty())
        return false;
    // One row is enough to decide, because the return wrote its rows in a single back-office
    // transaction.
    const bool naRetaguarda =
        !LinhasSql(velk, QStringLiteral("SELECT CONTREG FROM ES WHERE CONTREG = :CONTREG"),
                   {{"CONTREG", -venda.front().value(0).toInt()}})
             .empty();
    if (naRetaguarda) {
        GravaLog(QStringLiteral("Devolução do estoque da venda %1 no VELK já gravada: concluída "
                                "no terminal")
                     .arg(CodVenda));
        FinalizaEstorno(terminal, CodVenda);
    } else {
        GravaLog(QStringLiteral("Devolução do estoque da venda %1 no VELK não gravada: será "
                                "feita de novo")
                     .arg(CodVenda));
        ExecutaSql(terminal,
                   QStringLiteral("UPDATE VENDAS SET EXPORTA_CANCELADA = 0 WHERE COD_VEN = "
                                  ":COD_VEN"),
                   {{"COD_VEN", CodVenda}});
    }
    tv.Commit();
    tt.Commit();
    return naRetaguarda;
}

// The back-office side of a return, in the open transaction on `velk`; gives
// the CONTREG of the first movement row written (0: none).
int DevolveRetaguarda(const QSqlDatabase& velk, const std::vector<QSqlRecord>& itens,
                      const TOpcoesEstorno& o) {
    int prova = 0;
    for (const QSqlRecord& item : itens) {
        const QString num = item.value(QStringLiteral("NFCE_NUM")).toString();
        const QString codPro = item.value(QStringLiteral("COD_PRO")).toString();
        const velk::Currency quant = ValorMonetario(item.value(QStringLiteral("QUANT")));
        int movimento = 0;
        // A line posted as a kit gives back its components through a handler of its own. If that
        // handler is unset or returns false, this is only logged and the rest of the return goes
        // on.
        if (item.value(QStringLiteral("STATUS_EXPORTA")).toInt() == MarcaKitPostado) {
            if (!o.Componentes || !o.Componentes(num, codPro, quant, movimento))
                GravaLog(QStringLiteral("Devolução da NFC-e %1: o kit %2 não tem componentes no "
                                        "VELK")
                             .arg(num, codPro));
        } else if (!o.Kit || !o.Kit(num, codPro, quant, movimento)) {
            // Mirrors the posting with tipo E, so the quantities are added. BaixaMedio has to be
            // what it was when the sale was posted, or EST1 would not come back to its earlier
            // balance. Unlike the posting, DT_ULTFISCAL is not touched and a failed movement row
            // is never passed over.
            if (o.BaixaMedio)
                movimento = MovimentaSaldoVELK(velk, item, o.CodCaixa, "EST1", QStringLiteral("M"),
                                               QStringLiteral("E"), quant, false, false);
            const int a =
                MovimentaSaldoVELK(velk, item, o.CodCaixa, "ESTMEDIO", QStringLiteral("A"),
                                   QStringLiteral("E"), quant, false, false);
            if (movimento == 0)
                movimento = a;
        }
        if (prova == 0)
            prova = movimento;
    }
    return prova;
}

} // namespace

// Gives a posted sale's stock back to the back office. A posting left unfinished is settled first:
// if its rows are in the back office, the lines become posted and are returned below; if not,
// their marks go to 0 and they are not selected for the return.
TResultadoEstorno EstornaEstoqueVendaVELK(const QSqlDatabase& terminal, const QSqlDatabase& velk,
                                          int CodVenda, const TOpcoesEstorno& opcoes) {
    TOpcoesBaixaVenda baixa;
    baixa.CodCaixa = opcoes.CodCaixa;
    baixa.BaixaMedio = opcoes.BaixaMedio;
    baixa.MultiLoja = opcoes.MultiLoja;
    for (int tentativa = 1;; ++tentativa) {
        try {
            // A posting left between its two commits first, so the return
            // sees what the back office really holds.
            ConcluiBaixaPendente(terminal, velk, CodVenda, baixa);
            if (ConcluiEstornoPendente(terminal, velk, CodVenda))
                return TResultadoEstorno::SoMarcas;
            TTransacao tv(velk);
            std::optional<TTransacao> tt(std::in_place, terminal);
            const auto venda =
                LinhasSql(terminal,
                          QStringLiteral("SELECT EXPORTA_CANCELADA FROM VENDAS WHERE COD_VEN = "
                                         ":COD_VEN"),
                          {{"COD_VEN", CodVenda}});
            if (venda.empty())
                throw EBancoErro(
                    QStringLiteral("venda %1 não encontrada").arg(CodVenda).toStdString());
            if (venda.front().value(0).toInt() == 1)
                return TResultadoEstorno::JaDevolvida;
            // Only lines marked as posted are given back. The store column is not asked for,
            // because DevolveRetaguarda reads no store from the lines.
            const auto itens = LeLinhas(terminal, CodVenda,
                                        QStringLiteral("COALESCE(i.cancelado, 0) <> 1 AND "
                                                       "i.status_exporta IN (1, %1)")
                                            .arg(MarcaKitPostado),
                                        false);
            // No line was posted, so there is nothing to give back and the sale is not marked as
            // returned.
            if (itens.empty())
                return TResultadoEstorno::NadaPostado;
            const int prova = DevolveRetaguarda(velk, itens, opcoes);
            // Example with proof 812: EXPORTA_CANCELADA becomes -812 and is committed, the back
            // office commits, then FinalizaEstorno writes 1. A stop between the first two commits
            // leaves -812 with no row 812, so the return is done again; a stop after the second
            // finds the row and only the marks are completed.
            if (prova > 0) {
                // The proof first, then the back office, then the mark.
                ExecutaSql(terminal,
                           QStringLiteral("UPDATE VENDAS SET EXPORTA_CANCELADA = :PROVA WHERE "
                                          "COD_VEN = :COD_VEN"),
                           {{"PROVA", -prova}, {"COD_VEN", CodVenda}});
                tt->Commit();
                tv.Commit();
                tt.emplace(terminal);
            } else {
                // No movement row was written, so there is no key to record as proof; the back
                // office still commits before the terminal is marked.
                tv.Commit();
            }
            FinalizaEstorno(terminal, CodVenda);
            tt->Commit();
            return TResultadoEstorno::Devolvida;
        } catch (const EBancoErro& e) {
            // A collision starts the whole sequence again, including the settling of whatever the
            // failed attempt had already committed.
            if (tentativa >= opcoes.Tentativas || !ColisaoBanco(e))
                throw;
            GravaLog(QStringLiteral("Devolução do estoque da venda %1 no VELK, nova tentativa: %2")
                         .arg(CodVenda)
                         .arg(Texto(e)));
        }
    }
}
