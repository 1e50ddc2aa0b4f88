#include "UBaixaEstoqueVenda.h"

#include "UDM.h"
#include "ULog.h"
#include "URelogio.h"
#include "USincronia.h"

#include <QSet>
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
    QVariant CodUsu;
    QString Historico; // "NFC-e: n, CX: c, F: u", the key of its movement rows
};

// Runs a step whose failure the closing window passes over (logged); in
// the catch-up, and for any collision, the failure stops the posting.
template <typename F> void Toleravel(const TOpcoesBaixaVenda& o, const QString& oque, F&& passo) {
    try {
        passo();
    } catch (const EBancoErro& e) {
        if (!o.ToleraFalhas || ColisaoBanco(e))
            throw;
        GravaLog(oque + QStringLiteral(": ") + Texto(e));
    }
}

// Moves one balance of a product by -quant and records the movement. The
// balance is changed relative to what is stored and read back after the
// update, so a concurrent posting can never be overwritten: it is either
// serialised before this one or refused as a conflict.
void MoveSaldo(const QSqlDatabase& velk, const TVenda& v, const QSqlRecord& item,
               const char* coluna, const QString& estatualMedio, velk::Currency quant,
               bool dataFiscal, const TOpcoesBaixaVenda& o) {
    const QVariant codPro = item.value(QStringLiteral("COD_PRO"));
    const QString col = QLatin1String(coluna);
    if (dataFiscal)
        ExecutaSql(velk,
                   QStringLiteral("UPDATE PRODUTO SET %1 = COALESCE(%1, 0) - :QUANT, "
                                  "DT_ULTFISCAL = :DT_ULTFISCAL WHERE CODIGO = :CODIGO")
                       .arg(col),
                   {{"QUANT", Decimal(quant)}, {"DT_ULTFISCAL", v.DataVen}, {"CODIGO", codPro}});
    else
        ExecutaSql(velk,
                   QStringLiteral("UPDATE PRODUTO SET %1 = COALESCE(%1, 0) - :QUANT WHERE "
                                  "CODIGO = :CODIGO")
                       .arg(col),
                   {{"QUANT", Decimal(quant)}, {"CODIGO", codPro}});
    QSqlQuery q =
        ExecutaSql(velk, QStringLiteral("SELECT %1 FROM PRODUTO WHERE CODIGO = :CODIGO").arg(col),
                   {{"CODIGO", codPro}});
    const velk::Currency novo = q.next() ? ValorMonetario(q.value(0)) : -quant;
    q.finish();
    const velk::Currency anterior = novo + quant;
    Toleravel(o, QStringLiteral("Movimento de estoque do produto ") + codPro.toString(), [&] {
        ExecutaSql(velk,
                   QStringLiteral("INSERT INTO ES (CODES, DATAES, TIPO, ESTATUAL_MEDIO, ESTOQUE, "
                                  "ESTANTERIOR, QTDEES, DESCRICAO, HISTORICO, CODFUNC, CODIGO, "
                                  "NNOTA, PCUSTO, PVENDA) VALUES (:CODES, :DATAES, :TIPO, "
                                  ":ESTATUAL_MEDIO, :ESTOQUE, :ESTANTERIOR, :QTDEES, :DESCRICAO, "
                                  ":HISTORICO, :CODFUNC, :CODIGO, :NNOTA, :PCUSTO, :PVENDA)"),
                   {{"CODES", codPro.toString()},
                    {"DATAES", v.DataVen},
                    {"TIPO", QStringLiteral("S")},
                    {"ESTATUAL_MEDIO", estatualMedio},
                    {"ESTOQUE", Decimal(novo)},
                    {"ESTANTERIOR", Decimal(anterior)},
                    {"QTDEES", Decimal(quant)},
                    {"DESCRICAO", item.value(QStringLiteral("NOME_PRO_V")).toString().left(40)},
                    {"HISTORICO", v.Historico},
                    {"CODFUNC", v.CodUsu},
                    {"CODIGO", item.value(QStringLiteral("COD_CLI"))},
                    {"NNOTA", v.NumNFCe.toInt()},
                    {"PCUSTO", Decimal(ValorMonetario(item.value(QStringLiteral("VALOR_CUSTO"))))},
                    {"PVENDA", Decimal(ValorMonetario(item.value(QStringLiteral("VALOR"))))}});
    });
}

// The store history's text: the logged-in user, where the movement rows
// carry the sale's.
QString HistoricoLoja(const TVenda& v, int CodCaixa) {
    return QStringLiteral("NFC-e: %1, CX: %2, F: %3").arg(v.NumNFCe).arg(CodCaixa).arg(CodUsuario);
}

void MarcaSerie(const QSqlDatabase& terminal, const QSqlDatabase& velk, const TVenda& v,
                const QSqlRecord& item) {
    const QString serie = item.value(QStringLiteral("NSERIE")).toString().trimmed();
    if (serie.isEmpty())
        return;
    const QVariant codPro = item.value(QStringLiteral("COD_PRO"));
    ExecutaSql(terminal,
               QStringLiteral("UPDATE PRODUTO_SERIE SET NFCE = :NFCE, DATA_VENDA = :DATA_VENDA "
                              "WHERE COD_PRO = :COD_PRO AND NSERIE = :NSERIE"),
               {{"NFCE", v.NumNFCe.toInt()},
                {"DATA_VENDA", v.DataVen},
                {"COD_PRO", codPro},
                {"NSERIE", serie}});
    ExecutaSql(velk,
               QStringLiteral("UPDATE PROD_SERIE SET NF_SAIDA = :NF_SAIDA, MODELO_SAIDA = "
                              ":MODELO_SAIDA, DT_SAIDA = :DT_SAIDA WHERE COD_PROD = :COD_PROD AND "
                              "NSERIE = :NSERIE"),
               {{"NF_SAIDA", v.NumNFCe.toInt()},
                {"MODELO_SAIDA", QStringLiteral("65")},
                {"DT_SAIDA", v.DataVen},
                {"COD_PROD", codPro},
                {"NSERIE", serie}});
}

// The item's store stock in the back office; gives the NREG of its
// LOJA_ESTOQUE row, the key the terminal's copy of that row carries.
QVariant LojaRetaguarda(const QSqlDatabase& velk, const TVenda& v, const QSqlRecord& item,
                        velk::Currency quant, int CodCaixa) {
    const QVariant loja = item.value(QStringLiteral("MULTILOJA"));
    const QVariant codPro = item.value(QStringLiteral("COD_PRO"));
    auto nreg = [&]() -> QVariant {
        QSqlQuery q =
            ExecutaSql(velk,
                       QStringLiteral("SELECT FIRST 1 NREG FROM LOJA_ESTOQUE WHERE CODPROD = "
                                      ":CODPROD AND CODLOJA = :CODLOJA ORDER BY NREG"),
                       {{"CODPROD", codPro}, {"CODLOJA", loja}});
        return q.next() ? q.value(0) : QVariant();
    };
    if (nreg().isNull())
        ExecutaSql(velk,
                   QStringLiteral("INSERT INTO LOJA_ESTOQUE (NLIGACAO_NF, CODLOJA, CODPROD, "
                                  "ESTOQUE) VALUES (0, :CODLOJA, :CODPROD, :ESTOQUE)"),
                   {{"CODLOJA", loja}, {"CODPROD", codPro}, {"ESTOQUE", Decimal(-quant)}});
    else
        ExecutaSql(velk,
                   QStringLiteral("UPDATE LOJA_ESTOQUE SET ESTOQUE = COALESCE(ESTOQUE, 0) - "
                                  ":QUANT WHERE CODPROD = :CODPROD AND CODLOJA = :CODLOJA"),
                   {{"QUANT", Decimal(quant)}, {"CODPROD", codPro}, {"CODLOJA", loja}});
    const QVariant chave = nreg();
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

void MarcaItem(const QSqlDatabase& terminal, const TVenda& v, const QVariant& codPro) {
    ExecutaSql(terminal,
               QStringLiteral("UPDATE ITENS_VENDA SET STATUS_EXPORTA = 1 WHERE COD_VEN = :COD_VEN "
                              "AND COD_PRO = :COD_PRO AND COALESCE(CANCELADO, 0) <> 1"),
               {{"COD_VEN", v.CodVen}, {"COD_PRO", codPro}});
}

// One attempt in the two open transactions.
TResultadoBaixa Posta(const QSqlDatabase& terminal, const QSqlDatabase& velk, int CodVenda,
                      const TOpcoesBaixaVenda& o, QSet<QString>& kitsPostados) {
    const auto vendas = LinhasSql(terminal,
                                  QStringLiteral("SELECT COD_VEN, DATA_VEN, NFCE_NUM, NFCE_SERIE, "
                                                 "COD_USU FROM VENDAS WHERE COD_VEN = :COD_VEN"),
                                  {{"COD_VEN", CodVenda}});
    if (vendas.empty())
        throw EBancoErro(QStringLiteral("venda %1 não encontrada").arg(CodVenda).toStdString());
    TVenda v;
    v.CodVen = vendas.front().value(0);
    v.DataVen = vendas.front().value(1);
    v.NumNFCe = vendas.front().value(2).toString();
    v.Serie = vendas.front().value(3);
    v.CodUsu = vendas.front().value(4);
    v.Historico = QStringLiteral("NFC-e: %1, CX: %2, F: %3")
                      .arg(v.NumNFCe)
                      .arg(o.CodCaixa)
                      .arg(v.CodUsu.toString());

    const auto itens = LinhasSql(
        terminal,
        QStringLiteral("SELECT v.cod_cli, i.cod_pro, i.nserie, i.nome_pro_v, i.quant, "
                       "i.valor_custo, i.valor%1 FROM itens_venda i INNER JOIN vendas v ON "
                       "v.cod_ven = i.cod_ven WHERE v.cod_ven = :cod_ven AND "
                       "COALESCE(i.cancelado, 0) <> 1 AND COALESCE(i.status_exporta, 0) <> 1 "
                       "ORDER BY i.ordem")
            .arg(o.MultiLoja ? QStringLiteral(", i.multiloja") : QString()),
        {{"cod_ven", CodVenda}});

    // A posting whose terminal commit failed left its movements in the back
    // office: only the marks are missing.
    QSqlQuery q = ExecutaSql(velk,
                             QStringLiteral("SELECT COUNT(*) FROM ES WHERE TIPO = 'S' AND NNOTA = "
                                            ":NNOTA AND HISTORICO = :HISTORICO"),
                             {{"NNOTA", v.NumNFCe.toInt()}, {"HISTORICO", v.Historico}});
    const bool jaPostada = q.next() && q.value(0).toInt() > 0;
    q.finish();

    if (!itens.empty() && o.AoPostar)
        o.AoPostar(v.NumNFCe);
    for (const QSqlRecord& item : itens) {
        const QVariant codPro = item.value(QStringLiteral("COD_PRO"));
        const velk::Currency quant = ValorMonetario(item.value(QStringLiteral("QUANT")));
        if (o.Kit) {
            const QString chave = codPro.toString();
            if (kitsPostados.contains(chave))
                continue;
            if (!jaPostada && o.Kit(v.NumNFCe, chave, quant)) {
                if (o.KitConfirmaSozinho)
                    kitsPostados.insert(chave);
                continue;
            }
        }
        if (!jaPostada) {
            if (o.BaixaMedio)
                MoveSaldo(velk, v, item, "EST1", QStringLiteral("M"), quant, false, o);
            MoveSaldo(velk, v, item, "ESTMEDIO", QStringLiteral("A"), quant, true, o);
            MarcaSerie(terminal, velk, v, item);
            if (o.MultiLoja) {
                QVariant chaveLoja;
                Toleravel(o,
                          QStringLiteral("Estoque da loja no VELK do produto ") + codPro.toString(),
                          [&] { chaveLoja = LojaRetaguarda(velk, v, item, quant, o.CodCaixa); });
                Toleravel(o,
                          QStringLiteral("Estoque da loja no terminal do produto ") +
                              codPro.toString(),
                          [&] { LojaTerminal(terminal, v, item, quant, chaveLoja, o.CodCaixa); });
            }
        }
        MarcaItem(terminal, v, codPro);
    }
    ExecutaSql(terminal,
               QStringLiteral("UPDATE VENDAS SET STATUS_EXPORTA = 1 WHERE COD_VEN = :COD_VEN"),
               {{"COD_VEN", v.CodVen}});
    GravaUltimaNFCeVELK(velk, o.CodCaixa, v.NumNFCe.toInt(), v.Serie);
    return jaPostada ? TResultadoBaixa::SoMarcas : TResultadoBaixa::Postada;
}

// A failed commit leaves the transaction open on the server while the driver
// forgets it; ending the attachment from a second connection rolls it back.
void EncerraAnexo(const QSqlDatabase& banco, const QVariant& anexo) {
    const QString nome = QStringLiteral("encerra-anexo-%1").arg(anexo.toString());
    {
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

} // namespace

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

TResultadoBaixa BaixaEstoqueVenda(const QSqlDatabase& terminal, const QSqlDatabase& velk,
                                  int CodVenda, const TOpcoesBaixaVenda& opcoes) {
    QSet<QString> kitsPostados;
    for (int tentativa = 1;; ++tentativa) {
        try {
            TTransacao tv(velk);
            TTransacao tt(terminal);
            QVariant anexo;
            if (opcoes.ConexaoTerminalPropria) {
                QSqlQuery q = ExecutaSql(
                    terminal, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
                anexo = q.next() ? q.value(0) : QVariant();
            }
            const TResultadoBaixa r = Posta(terminal, velk, CodVenda, opcoes, kitsPostados);
            tv.Commit();
            try {
                tt.Commit();
            } catch (const EBancoErro&) {
                if (!anexo.isNull())
                    EncerraAnexo(terminal, anexo);
                throw;
            }
            return r;
        } catch (const EBancoErro& e) {
            if (tentativa >= opcoes.Tentativas || !ColisaoBanco(e))
                throw;
            GravaLog(QStringLiteral("Baixa da venda %1 no VELK, nova tentativa: %2")
                         .arg(CodVenda)
                         .arg(Texto(e)));
        }
    }
}
