// The stock and product import job and the client import job: each runs on a
// thread of the global list with its own two connections, reads the stop flag
// between records and reaches windows only through the user-interface thread.
#include "UAtualizaClientes.h"
#include "UAtualizaEstoque.h"
#include "UBanco.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "ULog.h"
#include "UMultiThreadNew.h"
#include "UProdutoVELK.h"
#include "URelogio.h"
#include "USincronia.h"
#include "UVendaAtual.h"
#include "UVendasCaixaVELK.h"

#include <QMessageBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <vector>

namespace {

QString Erro(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

const QString MsgServidor = QStringLiteral(
    "Não foi possível acessar o servidor, verifique a rede e/ou servidor e tente novamente!");

// The sale screen's picture of a synchronisation under way.
void ImagemSincronia(bool visivel) {
    ImagemSincTelaVenda(visivel);
}

// A plain message box shown on the user-interface thread; the job waits.
void Mensagem(const QString& texto) {
    // The text is captured by value and the final true makes the calling job wait, so the job goes
    // on only after the user has closed the box.
    NaInterface([texto] { ShowMessage(texto); }, true);
}

// The two connections of a job: its own, made from the data modules'
// connections of that job, opened on the job's thread and closed on it
// however the job ends (a later run is another thread).
class TConexoesJob {
public:
    // Each copy takes its source's name plus "Job", which keeps it apart from the data module's
    // own connection. Opening is left to Conecta, so build this object on the thread that will use
    // it.
    TConexoesJob(const TConexaoFirebird& terminal, const TConexaoFirebird& velk)
        : m_terminal(terminal.Copia(terminal.Nome() + QStringLiteral("Job"))),
          m_velk(velk.Copia(velk.Nome() + QStringLiteral("Job"))) {}
    // With ConectadoVELK false neither connection is opened here, and the result is false. A job
    // needs both ends, so one open connection alone also counts as a failure.
    bool Conecta() {
        if (ConectadoVELK) {
            m_terminal->Connect();
            m_velk->Connect();
        }
        return m_terminal->Connected() && m_velk->Connected();
    }
    // QSqlDatabase is a handle to a shared connection, not a connection of its own, so what these
    // two return must not be used after this object is gone.
    QSqlDatabase Terminal() const { return m_terminal->Banco(); }
    QSqlDatabase Velk() const { return m_velk->Banco(); }

private:
    // Sole owners of the two copies: they are released with this object, whether the job returns,
    // is stopped or leaves by an exception.
    std::unique_ptr<TConexaoFirebird> m_terminal;
    std::unique_ptr<TConexaoFirebird> m_velk;
};

// ---- Stock and product job -------------------------------------------------

void NaJanelaEstoque(const std::function<void(TfrmAtualizaEstoque&)>& f, bool espera = false) {
    // The callback is copied because, without espera, it may run after this call has returned. For
    // the same reason callers must capture by value. The window pointer is read inside the call,
    // on the interface thread, so an update for a window that has closed meanwhile is dropped.
    NaInterface(
        [f] {
            if (TfrmAtualizaEstoque* j = frmAtualizaEstoque.load())
                f(*j);
        },
        espera);
}

// A run counts as manual while its window exists, not by the tag it was started with. Once the
// window is gone, the messages that depend on this stop too.
bool Manual() {
    return frmAtualizaEstoque.load() != nullptr;
}

void MensagemManual(const QString& texto) {
    if (Manual())
        Mensagem(texto);
}

// Thrown to unwind the stock job when the user stops it. It does not derive from std::exception,
// so the handlers that log an error and carry on cannot swallow a stop. Keep it that way, and keep
// the explicit rethrows beside those handlers.
struct ParadaEstoque {};

// Does nothing until the stop flag is set; then it puts the window in its cancelled state and
// throws up to JobEstoque. The callers commit before calling it, so the record just finished stays
// written and the stop falls between records.
void VerificaParadaEstoque() {
    if (!CancelaAtualizacao)
        return;
    NaJanelaEstoque([](TfrmAtualizaEstoque& j) {
        j.ui.cmd_sair->setEnabled(true);
        j.ui.cmd_cancelar->setEnabled(false);
        j.ui.LabelEstoque->setText(QStringLiteral("Atualização cancelada pelo usuário!"));
        j.ui.lbl_desc_prod->clear();
    });
    throw ParadaEstoque{};
}

// This one list builds both the SQL text and the values bound to it in GravaProdutoJob, so a
// column added here is written too, and MapeiaProdutoVELK must supply it. COD_PRO has to stay, as
// it is the key the statement matches on.
const QStringList ColunasProdutoJob = {
    QStringLiteral("COD_PRO"),
    QStringLiteral("COD_LAB"),
    QStringLiteral("COD_SEC"),
    QStringLiteral("CODIGO_SETOR_ESTOQUE"),
    QStringLiteral("CODIGO_BARRA_PRO"),
    QStringLiteral("NOME_PRO"),
    QStringLiteral("REFERENCIA_PRO"),
    QStringLiteral("DESC_CUPOM"),
    QStringLiteral("VALOR_PRO"),
    QStringLiteral("PROMOCAO_PRO"),
    QStringLiteral("DATA_PRO_INI"),
    QStringLiteral("DATA_PRO_FIM"),
    QStringLiteral("PRECO_PRAZO_PRO"),
    QStringLiteral("PRECO_CUSTO"),
    QStringLiteral("CAMINHO_FOTO_PRO"),
    QStringLiteral("ATIVO_PRO"),
    QStringLiteral("PRODUTO_PESADO_PRO"),
    QStringLiteral("COD_PRODUTO_ESTOQUE"),
    QStringLiteral("CODIGO_UNIDADE_ENTRADA"),
    QStringLiteral("CODIGO_UNIDADE_SAIDA"),
    QStringLiteral("REF"),
    QStringLiteral("ICMS_CF_EST"),
    QStringLiteral("CSOSN"),
    QStringLiteral("COD_NCM"),
    QStringLiteral("CEST"),
    QStringLiteral("CST_CF_EST"),
    QStringLiteral("CST_CF_FORA"),
    QStringLiteral("CST_PIS"),
    QStringLiteral("CST_COFINS"),
    QStringLiteral("CFOP_VENDAS_CF_EST"),
    QStringLiteral("CFOP_VENDAS_CF_FORA"),
    QStringLiteral("COD_PROD_ANP"),
    QStringLiteral("UFCOND_ANP"),
    QStringLiteral("ANP_DESCRICAO"),
    QStringLiteral("ANP_PGLP"),
    QStringLiteral("ANP_PGNN"),
    QStringLiteral("ANP_PGNI"),
    QStringLiteral("ANP_VR_PARTIDA"),
    QStringLiteral("ULTIMA_ALTERACAO"),
};

// Step 4: terminal products never sold that the back office dropped go, with
// their barcodes; deactivated ones are marked.
void ProdutosExcluidos(const TConexoesJob& c) {
    QSqlDatabase db = c.Terminal();
    QSqlDatabase velk = c.Velk();
    std::vector<QSqlRecord> produtos;
    {
        TTransacao t(db);
        // The right join keeps products without a sale item: one sold twice yields two rows with a
        // filled I.cod_pro and is filtered out, one never sold yields a single row with null there
        // and stays. Products with sales are therefore neither deleted nor deactivated by this
        // step. The list is read into memory first, so no transaction stays open during the loop.
        produtos = LinhasSql(
            db, QStringLiteral("SELECT P.COD_PRO, P.NOME_PRO, P.ATIVO_PRO FROM "
                               "ITENS_VENDA I RIGHT JOIN PRODUTO P ON P.COD_PRO = "
                               "I.COD_PRO WHERE I.cod_pro IS NULL ORDER BY COD_PRO ASC "));
        t.Commit();
    }
    const int total = int(produtos.size());
    NaJanelaEstoque([total](TfrmAtualizaEstoque& j) { j.ui.PBEstoque->setRange(0, total); });
    // Counting from 1 makes the bar end full: with 3 products it shows 1, 2 and 3 on a range of 0
    // to 3.
    int contador = 1;
    for (const QSqlRecord& p : produtos) {
        ImagemSincronia(true);
        const QVariant cod = p.value(0);
        const QString desc =
            cod.toString() + QStringLiteral(" - ") + p.value(1).toString().trimmed();
        NaJanelaEstoque([contador, desc](TfrmAtualizaEstoque& j) {
            j.ui.PBEstoque->setValue(contador);
            j.ui.lbl_desc_prod->setText(desc);
        });
        ++contador;
        // Stays empty when the back office has no such product, which is what leads to deletion
        // below. An exception from the lookup leaves the whole step instead, so a lost connection
        // is not taken for a missing product.
        QSqlRecord noVelk;
        {
            TTransacao tv(velk);
            const auto r = LinhasSql(velk,
                                     QStringLiteral("SELECT CODIGO, DESATIVA FROM PRODUTO P WHERE "
                                                    "P.CODIGO =:CODIGO"),
                                     {{"CODIGO", cod}});
            tv.Commit();
            if (!r.empty())
                noVelk = r.front();
        }
        TTransacao t(db);
        // Runs one statement on the current product and turns its failure into a log line, plus a
        // message if the window is open. The loop then goes on with the next statement or product.
        auto guarda = [&](const QString& mensagem, const QString& sql) {
            try {
                ExecutaSql(db, sql, {{"COD_PRO", cod}});
            } catch (const std::exception& e) {
                GravaLog(mensagem + QStringLiteral(" ") + cod.toString() + QStringLiteral(": ") +
                         Erro(e));
                MensagemManual(mensagem + QStringLiteral("\r\r") + Erro(e));
            }
        };
        // No row means the product is deleted with its barcodes. A row marked "SIM" deactivates
        // it, unless it is already 'N', which spares a pointless write; a null ATIVO_PRO reads as
        // empty text and so is marked as well. Other products are left as they are.
        if (noVelk.isEmpty()) {
            guarda(QStringLiteral("Não foi possível processar a exclusão do item!"),
                   QStringLiteral("DELETE FROM PRODUTO WHERE COD_PRO =:COD_PRO"));
            guarda(QStringLiteral("Não foi possível excluir o Código de Barras do item!"),
                   QStringLiteral("DELETE FROM PRODUTO_COD_BARRAS WHERE COD_PRO =:COD_PRO"));
        } else if (noVelk.value(1).toString() == u"SIM" && p.value(2).toString() != u"N") {
            guarda(QStringLiteral("Não foi possível processar a desativação do item!"),
                   QStringLiteral("UPDATE PRODUTO SET ATIVO_PRO ='N' WHERE COD_PRO =:COD_PRO"));
        }
        t.Commit();
        // Checked after the commit, so a stop keeps the work done on this product.
        VerificaParadaEstoque();
    }
}

// Step 5: one back-office product written into the terminal. False when the
// product itself could not be written (its store rows do not count).
bool GravaProdutoJob(const TConexoesJob& c, const QSqlRecord& r) {
    // Works in two independent parts: the product with its stock and barcodes, then the per-store
    // stock when MultiLoja is on. A failure in the first part does not skip the second. A barcode
    // that fails after the product was committed also makes the result false, which holds back the
    // date in JobEstoque.
    QSqlDatabase db = c.Terminal();
    QSqlDatabase velk = c.Velk();
    const QVariant codigo = CampoVELK(r, QStringLiteral("CODIGO"));
    bool gravado = true;
    try {
        const TProdutoMapeado m =
            MapeiaProdutoVELK(r, TOperacaoProduto::Estoque, ReformaTributaria);
        const QString desc = codigo.toString() + QStringLiteral(" - ") +
                             CampoVELK(r, QStringLiteral("DESCRICAO")).toString().trimmed();
        NaJanelaEstoque([desc](TfrmAtualizaEstoque& j) { j.ui.lbl_desc_prod->setText(desc); });
        // Checked before the transaction begins, so a product refused here by an exception leaves
        // the terminal's tables untouched and is reported by the handler below.
        m.Valida();
        TTransacao t(db);
        ValoresSql v;
        for (const QString& col : ColunasProdutoJob)
            v.append({col, m[col]});
        // Updates the row with the same COD_PRO or inserts a new one, so reading a product again
        // in a later run does not duplicate it.
        ExecutaSqlValores(db,
                          TextoAtualizaOuInsere(QStringLiteral("PRODUTO"), ColunasProdutoJob,
                                                {QStringLiteral("COD_PRO")}),
                          v);
        // There is no MATCHING clause, so Firebird looks for the existing row by the table's
        // primary key. The stock location is always 1 here.
        ExecutaSql(db,
                   QStringLiteral("UPDATE OR INSERT INTO ESTOQUE (COD_EMP, COD_PRO, ESTOQUE, "
                                  "CODIGO_LOCAL_ESTOQUE) VALUES (:COD_EMP, :COD_PRO, :ESTOQUE, "
                                  ":CODIGO_LOCAL_ESTOQUE)"),
                   {{"COD_EMP", CodEmpresa},
                    {"COD_PRO", codigo},
                    {"ESTOQUE", ValorFixo(CampoVELK(r, QStringLiteral("ESTMEDIO")))},
                    {"CODIGO_LOCAL_ESTOQUE", 1}});
        // The barcodes are replaced as a whole, so one removed in the back office does not linger
        // on the terminal. The delete belongs to the product's transaction, which is committed
        // only after the new barcodes have been read: if that read throws, the commit is not
        // reached.
        ExecutaSql(db, QStringLiteral("DELETE FROM PRODUTO_COD_BARRAS WHERE COD_PRO = :COD_PRO"),
                   {{"COD_PRO", codigo}});
        std::vector<QSqlRecord> barras;
        {
            TTransacao tv(velk);
            barras =
                LinhasSql(velk, QStringLiteral("SELECT * FROM BARRA B WHERE B.codpro =:codpro"),
                          {{"codpro", codigo}});
            tv.Commit();
        }
        t.Commit();
        // Each barcode has a transaction of its own, begun after the product's has been committed.
        // An error on one ends the loop and goes to the handler below, while the product and the
        // barcodes already inserted stay.
        for (const QSqlRecord& b : barras) {
            TTransacao tb(db);
            // Spaces are removed before the cut, so they do not use up the 14 characters: a code
            // of 13 digits with blanks around it passes whole, and one of 16 characters keeps its
            // first 14.
            InsereCodigoBarras(
                db, CampoVELK(b, QStringLiteral("CODPRO")),
                CampoVELK(b, QStringLiteral("CODBARRA")).toString().trimmed().left(14));
            tb.Commit();
            VerificaParadaEstoque();
        }
    } catch (const ParadaEstoque&) {
        throw;
    } catch (const std::exception& e) {
        const QString linha = codigo.toString() + QStringLiteral(" - ") + Erro(e);
        GravaLog(QStringLiteral("Importação do estoque: ") + linha);
        // The line is also added to the window's list, so the user sees which products failed
        // without a message box stopping the run at each one.
        NaJanelaEstoque([linha](TfrmAtualizaEstoque& j) { j.ui.Memo1->appendPlainText(linha); });
        gravado = false;
    }
    if (!MultiLoja)
        return gravado;
    // Errors in this part are only logged. They leave gravado alone, so a failed store row does
    // not hold back the update date.
    try {
        std::vector<QSqlRecord> lojas;
        {
            TTransacao tv(velk);
            lojas = LinhasSql(
                velk, QStringLiteral("SELECT * FROM LOJA_ESTOQUE L WHERE L.CODPROD =:CODPROD"),
                {{"CODPROD", codigo}});
            tv.Commit();
        }
        for (const QSqlRecord& l : lojas) {
            // One transaction and one handler for each store row: a row that fails is logged and
            // the next store is still tried.
            TTransacao t(db);
            try {
                ExecutaSql(db,
                           QStringLiteral("UPDATE OR INSERT INTO LOJAS_ESTOQUE (CODIGO, COD_LOJA, "
                                          "COD_PRO, ESTOQUE) VALUES (:CODIGO, :COD_LOJA, :COD_PRO, "
                                          ":ESTOQUE)"),
                           {{"CODIGO", CampoVELK(l, QStringLiteral("NREG"))},
                            {"COD_LOJA", CampoVELK(l, QStringLiteral("CODLOJA"))},
                            {"COD_PRO", CampoVELK(l, QStringLiteral("CODPROD"))},
                            {"ESTOQUE", ValorFixo(CampoVELK(l, QStringLiteral("ESTOQUE")))}});
            } catch (const std::exception& e) {
                GravaLog(QStringLiteral("Estoque da loja do produto %1: %2")
                             .arg(codigo.toString(), Erro(e)));
            }
            t.Commit();
            VerificaParadaEstoque();
        }
    } catch (const ParadaEstoque&) {
        throw;
    } catch (const std::exception& e) {
        GravaLog(
            QStringLiteral("Estoque das lojas do produto %1: %2").arg(codigo.toString(), Erro(e)));
    }
    return gravado;
}

// The number of products that could not be written.
int ProdutosAlterados(const TConexoesJob& c, bool manual) {
    QSqlDatabase velk = c.Velk();
    std::vector<QSqlRecord> produtos;
    {
        TTransacao tv(velk);
        // A manual run reads every product with NBM and cst filled; an automatic one takes only
        // those changed after the recorded date. Without a valid date the bound is 30 December
        // 1899, early enough to take in products with any ordinary change date. A null
        // DATAATUALIZACAO fails the comparison, so such a product comes in only by a manual run.
        produtos =
            manual
                ? LinhasSql(velk, QStringLiteral("SELECT * FROM PRODUTO P WHERE P.NBM IS NOT "
                                                 "NULL AND P.cst IS NOT null"))
                : LinhasSql(velk,
                            QStringLiteral("SELECT * FROM PRODUTO P WHERE P.NBM IS NOT NULL "
                                           "AND P.cst IS NOT null AND P.DATAATUALIZACAO > "
                                           ":DATAESTOQUE"),
                            {{"DATAESTOQUE", DataAtualizacaoEstoque.isValid()
                                                 ? DataAtualizacaoEstoque
                                                 : QDateTime(QDate(1899, 12, 30), QTime(0, 0))}});
        tv.Commit();
    }
    const int total = int(produtos.size());
    NaJanelaEstoque([total](TfrmAtualizaEstoque& j) { j.ui.PBEstoque->setRange(0, total); });
    int contador = 1;
    int falhas = 0;
    for (const QSqlRecord& r : produtos) {
        ImagemSincronia(true);
        NaJanelaEstoque([contador](TfrmAtualizaEstoque& j) { j.ui.PBEstoque->setValue(contador); });
        ++contador;
        // A product that fails is counted and the loop goes on; only a stop or an error outside
        // the product's own handlers ends it early.
        if (!GravaProdutoJob(c, r))
            ++falhas;
    }
    return falhas;
}

// Body of the stock job, run on its own thread. It opens the two connections, removes what the
// back office dropped, writes the changed products and, if none failed, records the date. A stop
// arrives as ParadaEstoque and skips the steps that remain, the date among them.
void JobEstoque(int tag) {
    // A stop request left from an earlier run would otherwise end this one at its first check.
    CancelaAtualizacao = false;
    // The job waits for the window to be shown, because Manual decides by the window's existence
    // and is asked soon after.
    if (tag == 2)
        NaInterface([] { MostraAtualizaEstoque(); }, true);
    try {
        TConexoesJob c(DM->IBDataEstoque, DMVELK->IBDataVELKEstoque);
        try {
            if (!c.Conecta()) {
                MensagemManual(MsgServidor);
            } else {
                // Asked once and passed on, so that closing the window during the deletions does
                // not turn a full import into a partial one.
                const bool manual = Manual();
                try {
                    // A failure in this step is reported but does not prevent the import of
                    // changed products, and it has no say in whether the date is recorded.
                    ProdutosExcluidos(c);
                } catch (const ParadaEstoque&) {
                    throw;
                } catch (const std::exception& e) {
                    GravaLog(QStringLiteral("Importação do estoque, itens excluídos: ") + Erro(e));
                    MensagemManual(QStringLiteral("Não foi possível processar itens excluidos no "
                                                  "VELK, verifique a rede e/ou servidor e tente "
                                                  "novamente!\r\r") +
                                   Erro(e));
                }
                // The recorded day bounds the next automatic run: it moves only
                // when every changed product is in, or the ones that failed
                // would never be read again.
                bool completa = false;
                try {
                    const int falhas = ProdutosAlterados(c, manual);
                    // With 200 changed products and 1 failure the date stays, and the next
                    // automatic run reads the 200 again, updating the rows already written. A run
                    // that finds nothing to import has no failures and counts as complete.
                    completa = falhas == 0;
                    if (!completa)
                        GravaLog(QStringLiteral("Atualização do estoque: %1 produto(s) não "
                                                "gravado(s); a data da atualização fica como "
                                                "estava")
                                     .arg(falhas));
                } catch (const ParadaEstoque&) {
                    throw;
                } catch (const std::exception& e) {
                    GravaLog(QStringLiteral("Importação do estoque: ") + Erro(e));
                    MensagemManual(QStringLiteral("Não foi possível buscar o estoque no VELK, "
                                                  "verifique a rede e/ou servidor e tente "
                                                  "novamente!\r\r") +
                                   Erro(e));
                }
                QSqlDatabase db = c.Terminal();
                if (completa) {
                    try {
                        TTransacao t(db);
                        // Midnight of today is recorded, not the time of the run. A product
                        // changed at 10:00 and imported at 15:00 is read once more by the next
                        // automatic run, and one changed at 16:00 is not missed.
                        ExecutaSql(
                            db,
                            QStringLiteral("UPDATE PARAMETROS SET DATA_ATUALIZACAO_ESTOQUE = "
                                           ":DATA WHERE COD_EMP = :CODEMP"),
                            {{"DATA", QDateTime(velk::Hoje(), QTime(0, 0))},
                             {"CODEMP", CodEmpresa}});
                        t.Commit();
                    } catch (const std::exception& e) {
                        GravaLog(QStringLiteral("Erro ao gravar data de atualização do estoque: ") +
                                 Erro(e));
                        MensagemManual(
                            QStringLiteral("Erro ao gravar data de atualização do estoque!"));
                    }
                }
            }
        } catch (const ParadaEstoque&) {
            // VerificaParadaEstoque has already set the window to its cancelled state, so the
            // return here passes over the completion text and message below.
            GravaLog(QStringLiteral("Atualização do estoque cancelada pelo usuário"));
            AtualizandoEstoque = false;
            CancelaAtualizacao = false;
            return;
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Atualização do estoque interrompida: ") + Erro(e));
    }
    // However the run ended, a later request may start the job again.
    AtualizandoEstoque = false;
    ImagemSincronia(false);
    if (Manual()) {
        // Waits for the window to be updated, so that it already shows the finished state when the
        // message box opens.
        NaJanelaEstoque(
            [](TfrmAtualizaEstoque& j) {
                j.ui.cmd_cancelar->setEnabled(false);
                j.ui.cmd_sair->setEnabled(true);
                j.ui.LabelEstoque->setText(QStringLiteral("Atualização de estoque concluída!"));
                j.ui.lbl_desc_prod->clear();
            },
            true);
        Mensagem(QStringLiteral("Atualização concluída!"));
    }
}

// ---- Client job ------------------------------------------------------------

void NaJanelaClientes(const std::function<void(TfrmAtualizaClientes&)>& f, bool espera = false) {
    // Follows the same rules as NaJanelaEstoque: the callback is copied, must own what it
    // captures, and is skipped if the window no longer exists.
    NaInterface(
        [f] {
            if (TfrmAtualizaClientes* j = frmAtualizaClientes.load())
                f(*j);
        },
        espera);
}

bool ManualClientes() {
    return frmAtualizaClientes.load() != nullptr;
}

// Body of the client job, built like JobEstoque but with the loop in the same function. A stop is
// therefore a plain return from inside the loop and needs no exception type.
void JobClientes(int tag) {
    CancelaAtualizacao = false;
    if (tag == 2)
        NaInterface([] { MostraAtualizaClientes(); }, true);
    auto mensagem = [](const QString& texto) {
        if (ManualClientes())
            Mensagem(texto);
    };
    try {
        TConexoesJob c(DM->IBDataClientes, DMVELK->IBDataVELKClientes);
        if (!c.Conecta()) {
            mensagem(MsgServidor);
        } else {
            QSqlDatabase db = c.Terminal();
            QSqlDatabase velk = c.Velk();
            bool consultou = false;
            try {
                std::vector<QSqlRecord> clientes;
                {
                    // Clients need a code above 1, a CPF and a city to be read at all. As with
                    // products, a manual run ignores the change date, and an automatic one without
                    // a valid date starts from 30 December 1899.
                    TTransacao tv(velk);
                    clientes =
                        ManualClientes()
                            ? LinhasSql(velk,
                                        QStringLiteral("SELECT * FROM CLIENTES C WHERE CODIGO > 1 "
                                                       "AND C.CPF IS NOT NULL AND C.CODCIDADE IS "
                                                       "NOT NULL"))
                            : LinhasSql(
                                  velk,
                                  QStringLiteral("SELECT * FROM CLIENTES C WHERE CODIGO > 1 AND "
                                                 "C.CPF IS NOT NULL AND C.CODCIDADE IS NOT NULL "
                                                 "AND C.DATAATUALIZACAO > :DataClientes"),
                                  {{"DataClientes",
                                    DataAtualizacaoClientes.isValid()
                                        ? DataAtualizacaoClientes
                                        : QDateTime(QDate(1899, 12, 30), QTime(0, 0))}});
                    tv.Commit();
                }
                // Set once the read has succeeded and before any client is written, so clients
                // that fail below do not hold back the date. This differs from the stock job,
                // which requires zero failures.
                consultou = true;
                const int total = int(clientes.size());
                NaJanelaClientes(
                    [total](TfrmAtualizaClientes& j) { j.ui.PBClientes->setRange(0, total); });
                // Built once, outside the loop, since the columns are the same for each client.
                // The values below are appended from the same list, which keeps them in step with
                // this text.
                const QString sql = TextoAtualizaOuInsere(
                    QStringLiteral("CLIENTE"), ColunasClienteVELK(), {QStringLiteral("COD_CLI")});
                int contador = 1;
                for (const QSqlRecord& r : clientes) {
                    ImagemSincronia(true);
                    NaJanelaClientes([contador](TfrmAtualizaClientes& j) {
                        j.ui.PBClientes->setValue(contador);
                    });
                    ++contador;
                    const QString codigo = CampoVELK(r, QStringLiteral("CODIGO")).toString();
                    try {
                        const auto valores = MapeiaClienteVELK(r, true);
                        ValoresSql v;
                        for (const QString& col : ColunasClienteVELK())
                            v.append({col, valores.value(col)});
                        // Each client is committed alone, so one that fails goes to the log and
                        // the window's list and the others are kept.
                        TTransacao t(db);
                        ExecutaSqlValores(db, sql, v);
                        t.Commit();
                        const QString desc =
                            codigo + QStringLiteral(" - ") +
                            CampoVELK(r, QStringLiteral("NOME")).toString().trimmed();
                        NaJanelaClientes(
                            [desc](TfrmAtualizaClientes& j) { j.ui.lbl_desc_cli->setText(desc); });
                    } catch (const std::exception& e) {
                        const QString linha = codigo + QStringLiteral(" - ") + Erro(e);
                        GravaLog(QStringLiteral("Importação de clientes: ") + linha);
                        NaJanelaClientes([linha](TfrmAtualizaClientes& j) {
                            j.ui.Memo1->appendPlainText(linha);
                        });
                    }
                    // Looked at after the client has been committed or reported, so a stop never
                    // splits one. The return also passes over the date update: the clients not
                    // reached are still picked up by the next automatic run.
                    if (CancelaAtualizacao) {
                        GravaLog(QStringLiteral("Atualização de clientes cancelada pelo usuário"));
                        NaJanelaClientes([](TfrmAtualizaClientes& j) {
                            j.ui.cmd_sair->setEnabled(true);
                            j.ui.cmd_cancelar->setEnabled(false);
                            j.ui.LabelClientes->setText(
                                QStringLiteral("Atualização de clientes cancelada pelo usuário!"));
                            j.ui.lbl_desc_cli->clear();
                        });
                        AtualizandoClientes = false;
                        CancelaAtualizacao = false;
                        return;
                    }
                }
            } catch (const std::exception& e) {
                GravaLog(QStringLiteral("Importação de clientes: ") + Erro(e));
                mensagem(
                    QStringLiteral("Não foi possível buscar clientes no VELK, verifique a rede "
                                   "e/ou servidor e tente novamente!\r\r") +
                    Erro(e));
            }
            // A failed query records no date: the changed clients are read
            // again by the next run.
            if (consultou) {
                try {
                    TTransacao t(db);
                    // As in the stock job, midnight is stored, so clients changed earlier today
                    // are read again by the next automatic run rather than risk being missed.
                    ExecutaSql(
                        db,
                        QStringLiteral("UPDATE PARAMETROS SET DATA_ATUALIZACAO_CLIENTES = "
                                       ":DATA WHERE COD_EMP = :CODEMP"),
                        {{"DATA", QDateTime(velk::Hoje(), QTime(0, 0))}, {"CODEMP", CodEmpresa}});
                    t.Commit();
                } catch (const std::exception& e) {
                    GravaLog(QStringLiteral("Erro ao gravar data de atualização dos clientes: ") +
                             Erro(e));
                    mensagem(QStringLiteral("Erro ao gravar data de atualização dos clientes!"));
                }
            }
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Atualização de clientes interrompida: ") + Erro(e));
    }
    AtualizandoClientes = false;
    ImagemSincronia(false);
    if (ManualClientes()) {
        NaJanelaClientes(
            [](TfrmAtualizaClientes& j) {
                j.ui.cmd_cancelar->setEnabled(false);
                j.ui.cmd_sair->setEnabled(true);
                j.ui.LabelClientes->setText(QStringLiteral("Atualização de clientes concluída!"));
                j.ui.lbl_desc_cli->clear();
            },
            true);
        Mensagem(QStringLiteral("Atualização concluída!"));
    }
}

// The date of the last run of PARAMETROS `coluna`; an error keeps `valor`.
void LeDataAtualizacao(TDM& dm, const QString& sql, QDateTime& valor) {
    // Reads through the main connection, not a job's copy. A missing row or a null column gives an
    // invalid date, which the callers take as "never updated" and answer with a run.
    try {
        QSqlDatabase db = dm.IBDatabase.Banco();
        TTransacao t(db);
        const auto r = LinhasSql(db, sql, {{"CODEMP", CodEmpresa}});
        t.Commit();
        valor = r.empty() ? QDateTime() : r.front().value(0).toDateTime();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Data da última atualização: ") + Erro(e));
    }
}

} // namespace

// Refuses a second run while one is under way. Only tag 2, the request that opens the window, is
// told so; for other tags the call returns silently.
void TDM::AtualizaEstoque(int tag) {
    if (AtualizandoEstoque) {
        if (tag == 2)
            ShowMessage(QStringLiteral("Atualização do estoque em execução, aguarde, ou reinicie a "
                                       "NFC-e e tente novamente!"));
        return;
    }
    // Set before the thread starts and not inside the job, so a second call made before the job
    // gets going is already refused. The job clears it when it ends.
    AtualizandoEstoque = true;
    ListaMultiThread.Start({[tag] { JobEstoque(tag); }});
}

// Tag 0 asks for the daily check; another tag starts the update at once, without reading the date
// again.
void TDM::VerificaEstoqueDia(int tag) {
    if (tag != 0) {
        AtualizaEstoque(tag);
        return;
    }
    LeDataAtualizacao(*this,
                      QStringLiteral("SELECT DATA_ATUALIZACAO_ESTOQUE FROM PARAMETROS WHERE "
                                     "COD_EMP = :CODEMP"),
                      DataAtualizacaoEstoque);
    // Only the day is compared: last updated on the 11th, a check on the 12th starts a run and a
    // second check that day does not. The test is for a different day, not an earlier one, so a
    // date ahead of the clock also starts a run. Tag 1 runs it without a window.
    if (!DataAtualizacaoEstoque.isValid() || DataAtualizacaoEstoque.date() != velk::Hoje())
        AtualizaEstoque(1);
}

void TDM::AtualizaClientes(int tag) {
    if (AtualizandoClientes) {
        if (tag == 2)
            ShowMessage(
                QStringLiteral("Atualização de Clientes em execução, aguarde, ou reinicie a "
                               "NFC-e e tente novamente!"));
        return;
    }
    // Raised before the thread starts, for the same reason as in AtualizaEstoque. The two jobs
    // have separate flags, so one does not keep the other from starting.
    AtualizandoClientes = true;
    ListaMultiThread.Start({[tag] { JobClientes(tag); }});
}

void TDM::VerificaClientesDia(int tag) {
    if (tag != 0) {
        AtualizaClientes(tag);
        return;
    }
    // Besides deciding whether to run, the value loaded here is the lower bound of the job's
    // automatic query, so it must be read before the job is started.
    LeDataAtualizacao(*this,
                      QStringLiteral("SELECT DATA_ATUALIZACAO_CLIENTES FROM PARAMETROS WHERE "
                                     "COD_EMP = :CODEMP"),
                      DataAtualizacaoClientes);
    if (!DataAtualizacaoClientes.isValid() || DataAtualizacaoClientes.date() != velk::Hoje())
        AtualizaClientes(1);
}
