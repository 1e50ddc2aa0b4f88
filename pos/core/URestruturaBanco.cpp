/*
 * Upgrades the terminal database by walking one chain of steps twice on the same object:
 * ExecutandoComandos is 0 in the first pass, where the helpers only count, and 1 afterwards, where
 * they execute. Avancar calls the Passos methods in ascending order of build, and Etapa lets a
 * step in by comparing its limit with BuildBanco. A required statement that fails travels up to
 * Avancar as Interrupcao, while Dados and LinhaDoTerminal log their errors and go on. The tax
 * tables are imported over a separate connection in batches. AtualizaBancoTerminal drives it all
 * without the window: connect, count, run, then the schema and index routines.
 */
#include "URestruturaBanco.h"

#include "UIndicesTerminal.h"

#include "Func.h"
#include "UCaminhos.h"
#include "UConfIni.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "UFisIBPTax.h"
#include "ULog.h"
#include "UProcesso.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <memory>
#include <optional>

namespace {

// Exception texts are taken as UTF-8, which matches the EBancoErro texts built here with
// toStdString.
QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The stop of the chain, carried up to Avancar.
struct Interrupcao {
    // The limit given to Etapa, not the build recorded. The struct does not derive from
    // std::exception, so the catch in Dados lets it through: a ComandosSQL that fails inside a
    // Dados block still stops the chain.
    int etapa;
    QString erro;
};

} // namespace

// Works on the English message text, ignoring case. The third phrase covers a key constraint
// declared again over the same columns, even under another name.
bool ErroObjetoJaExiste(const QString& erro) {
    return erro.contains(QStringLiteral("already exists"), Qt::CaseInsensitive) ||
           erro.contains(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint"),
                         Qt::CaseInsensitive) ||
           erro.contains(QStringLiteral("Same set of columns cannot be used in more than one"),
                         Qt::CaseInsensitive);
}

// Kept apart from ErroObjetoJaExiste because ComandosSQL accepts this answer only for removals;
// elsewhere an absent object means the statement could not do its work.
bool ErroObjetoInexistente(const QString& erro) {
    return erro.contains(QStringLiteral("does not exist"), Qt::CaseInsensitive);
}

// Turns "IBPT\x.csv" into "IBPT/x.csv" and appends it to the program folder. No separator is added
// between the two, so the folder has to end with its own.
QString CaminhoNaPastaPrograma(const QString& relativo) {
    QString r = relativo;
    r.replace(u'\\', u'/');
    return velk::PastaPrograma() + r;
}

// The connection is held by reference and must outlive this object. BuildBanco stays at the value
// given here even as steps are recorded, so both passes select the same steps and the count
// matches the run. The lambdas look at DMVELK when called, not now.
TRestruturaBanco::TRestruturaBanco(TConexaoFirebird& conexao, int buildBanco)
    : BuildBanco(buildBanco), m_conexao(conexao) {
    // The back-office data module of the process, when there is one.
    Retaguarda.ConexaoVELK = [] { return DMVELK && DMVELK->ConexaoVELK(); };
    // There is no connection to give back without the module, hence the exception; callers ask
    // ConectaRetaguarda first.
    Retaguarda.Banco = []() -> QSqlDatabase {
        if (!DMVELK)
            throw EBancoErro("sem o módulo de dados do VELK");
        return DMVELK->IBDataVELK.Banco();
    };
    // Without the module the answer is "NAO", so a step can ask without testing DMVELK itself.
    Retaguarda.Verificar_ConfTela = [](const QString& sigla) {
        return DMVELK ? DMVELK->Verificar_ConfTela(sigla) : QStringLiteral("NAO");
    };
    Retaguarda.Cad_ConfTela = [](const QString& sigla, const QString& descricao,
                                 const QString& status) {
        if (DMVELK)
            DMVELK->Cad_ConfTela(sigla, descricao, status);
    };
}

QSqlDatabase TRestruturaBanco::Banco() const {
    return m_conexao.Banco();
}

// Prefers the data module's connection while it is open and falls back to the window's. What runs
// here may therefore be in a different connection from ComandosSQL, and sees its changes only once
// they are committed.
QSqlDatabase TRestruturaBanco::BancoDM() const {
    if (DM && DM->IBDatabase.Connected())
        return DM->IBDatabase.Banco();
    return m_conexao.Banco();
}

// The bar is right only if each unit counted in the first pass calls this once in the second, on
// failure too. A new helper that adds to TotalPassos must keep that pairing.
void TRestruturaBanco::Avanca() {
    ++m_posicao;
    if (AoProgredir)
        AoProgredir(m_posicao, TotalPassos);
}

// The label is repainted only when events are handled. That also delivers waiting clicks and
// timers, so other handlers can run in the middle of a step.
void TRestruturaBanco::Atividade(const QString& texto) {
    if (AoMostrarAtividade)
        AoMostrarAtividade(texto);
    QCoreApplication::processEvents();
}

// Call it once to count and then again to run. Only Interrupcao is caught here; any other
// exception leaves for the caller, and ExecutandoComandos is then not changed.
void TRestruturaBanco::Avancar() {
    QCoreApplication::processEvents();
    ComandosExecutados = 0;
    if (AoContarComandos)
        AoContarComandos(0);
    // TotalPassos is known only after the counting pass, so the bar starts with the running one.
    if (!Contando()) {
        m_posicao = 1;
        if (AoProgredir)
            AoProgredir(m_posicao, TotalPassos);
    }
    Atividade(QStringLiteral("Atualizando NFC-e, aguarde...  "));

    // The order matters: later steps build on the objects of earlier ones, and each recorded build
    // stands for everything before it.
    try {
        PassosAte1076();
        PassosAte1143();
        PassosAte1271();
    } catch (const Interrupcao& i) {
        EtapaInterrompida = i.etapa;
        ErroInterrupcao = i.erro;
        // "E" tells the code that reads AtualizaBanco that the run stopped; the step was not
        // recorded, so it is due again next time.
        AtualizaBanco = QStringLiteral("E");
        GravaLog(QStringLiteral("Atualização do banco de dados interrompida na etapa %1: %2")
                     .arg(i.etapa)
                     .arg(i.erro));
        MostraMensagem(QStringLiteral("Não foi possível atualizar o banco de dados (etapa %1).\r\r")
                               .arg(i.etapa) +
                           i.erro,
                       TituloVELK(), QStringLiteral("ERRO"));
    }

    // A complete run puts the bar back to zero; a stopped one leaves it where it stopped.
    if (AtualizaBanco == u"S" && !Contando() && AoProgredir)
        AoProgredir(0, TotalPassos);
    // Ends the counting mode. Nothing here sets it back to 0, so each later call executes.
    ExecutandoComandos = 1;
}

// The limit is exclusive: with limit 1046 a base at 1045 takes the step and one at 1046 skips it.
// The body is called in the counting pass too, so its work must go through helpers that test
// Contando. The build is recorded last: if the body throws, AtualizaVersao is not reached and the
// step is repeated at the next upgrade.
void TRestruturaBanco::Etapa(int limite, int gravado, const std::function<void()>& passos) {
    if (BuildBanco >= limite)
        return;
    m_etapa = limite;
    passos();
    AtualizaVersao(gravado);
}

// Each statement has its own transaction because Firebird makes a structure change usable at
// commit, and the next statement may need the new column. It also means that a stopped step keeps
// the statements already done, and repeating it relies on the errors accepted below.
void TRestruturaBanco::ComandosSQL(const QString& SQLc, ParametrosSql parametros) {
    if (Contando()) {
        ++TotalPassos;
        return;
    }
    try {
        QSqlDatabase db = Banco();
        TTransacao t(db);
        ExecutaSql(db, SQLc, parametros);
        t.Commit();
        ++ComandosExecutados;
        if (AoContarComandos)
            AoContarComandos(ComandosExecutados);
    } catch (const std::exception& e) {
        const QString erro = Texto(e);
        // What was meant to be there already is (a repeated step, an object of
        // an earlier release): the statement has nothing left to do.
        const bool remocao = SQLc.contains(QStringLiteral(" DROP "), Qt::CaseInsensitive) ||
                             SQLc.contains(QStringLiteral("N_TENTANIVAS_REENVIO"));
        // "Already exists" is accepted from any statement, "does not exist" only from a removal.
        // The statement is logged and moves the bar, but is not added to ComandosExecutados.
        if (ErroObjetoJaExiste(erro) || (remocao && ErroObjetoInexistente(erro))) {
            GravaLog(QStringLiteral("Atualização %1: comando sem efeito (%2)")
                         .arg(m_etapa)
                         .arg(erro.simplified()));
        } else {
            // The throw skips the Avanca at the end, so the bar is moved here.
            Avanca();
            throw Interrupcao{m_etapa, erro};
        }
    }
    Avanca();
}

// The UPDATE has no WHERE, so it writes the build to whatever rows SYSTEM holds. Unlike
// ComandosSQL, an error here does not throw: it sets AtualizaBanco to "E" and is logged.
void TRestruturaBanco::AtualizaVersao(int vVERSAO_NOVA) {
    if (Contando()) {
        ++TotalPassos;
        return;
    }
    try {
        QSqlDatabase db = Banco();
        TTransacao t(db);
        ExecutaSql(db, QStringLiteral("UPDATE system SET build = :build, data = current_timestamp"),
                   {{"build", vVERSAO_NOVA}});
        t.Commit();
    } catch (const std::exception& e) {
        AtualizaBanco = QStringLiteral("E");
        GravaLog(QStringLiteral("Erro ao gravar a versão %1 do banco de dados: %2")
                     .arg(vVERSAO_NOVA)
                     .arg(Texto(e)));
    }
    Avanca();
}

// For work whose failure must not stop the upgrade. The whole block counts as one unit and is not
// called while counting, so a ComandosSQL inside it would move the bar by a unit that was never
// counted.
void TRestruturaBanco::Dados(const std::function<void()>& trabalho) {
    if (Contando()) {
        ++TotalPassos;
        return;
    }
    // Moved before the work, so an error in it cannot leave the bar behind.
    Avanca();
    try {
        trabalho();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Atualização %1: %2").arg(m_etapa).arg(Texto(e)));
    }
}

// Repeats a seed row for this terminal's own number. Terminal 1 is left out because its row is
// written by the normal statement: with CodCaixa 3 the base gets rows for 1 and 3, with CodCaixa 1
// just one. It is neither counted nor shown on the bar, and an error is only logged.
void TRestruturaBanco::LinhaDoTerminal(const QString& sql, ParametrosSql parametros) {
    if (Contando() || CodCaixa <= 1)
        return;
    try {
        QSqlDatabase db = BancoDM();
        TTransacao t(db);
        ExecutaSql(db, sql, parametros);
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Atualização %1: linha do caixa %2: %3")
                     .arg(m_etapa)
                     .arg(CodCaixa)
                     .arg(Texto(e)));
    }
}

// Adds two units to the count: the payment method, then its index row for terminal 1. The method
// goes first because the index row refers to its code. The texts are read as Latin-1, so an
// accented letter must be a single byte in the literal.
void TRestruturaBanco::InsereFormaPagamento(int codigo, const char* descricao, const char* tipo,
                                            const char* pafEcf, const char* indice) {
    const QString desc = QString::fromLatin1(descricao);
    ComandosSQL(QStringLiteral("INSERT INTO FORMAS_PAGAMENTO (CODIGO, DESCRICAO, USA_TEF, "
                               "ABRE_GAVETA, USAR_CONTAS_RECEBER, USAR_CONTAS_PAGAR, TIPO, "
                               "TABELA_PRECO, CONCEDER_DESCONTO, USAR_PAF_ECF) VALUES (:CODIGO, "
                               ":DESCRICAO, 'N', 'S', 'S', 'S', :TIPO, 0, 'S', :PAF)"),
                {{"CODIGO", codigo},
                 {"DESCRICAO", desc},
                 {"TIPO", QString::fromLatin1(tipo)},
                 {"PAF", QString::fromLatin1(pafEcf)}});
    const QString indiceSql =
        QStringLiteral("INSERT INTO INDICE_FORMA_PAGAMENTO (COD_CAIXA, COD_EMP, COD_FORMA, INDICE, "
                       "DESCRICAO_ECF) VALUES (:CAIXA, 1, :FORMA, :INDICE, :DESCRICAO)");
    ComandosSQL(indiceSql, {{"CAIXA", 1},
                            {"FORMA", codigo},
                            {"INDICE", QString::fromLatin1(indice)},
                            {"DESCRICAO", desc}});
    LinhaDoTerminal(indiceSql, {{"CAIXA", CodCaixa},
                                {"FORMA", codigo},
                                {"INDICE", QString::fromLatin1(indice)},
                                {"DESCRICAO", desc}});
}

// The flag only changes the wording of the message, "do NFC-e" instead of "da NFC-e".
void TRestruturaBanco::SemRetaguarda(const QString& legenda, bool doNFCe) {
    MostraMensagem(QStringLiteral("Não foi possível conectar ao VELK!\r\rVerifique se o SERVIDOR "
                                  "do VELK esta ligado.\rVerifique se configurações do CONF.INI ") +
                       (doNFCe ? QStringLiteral("do NFC-e") : QStringLiteral("da NFC-e")) +
                       QStringLiteral(" estão corretas.\r\rTente novamente!"),
                   legenda, QStringLiteral("ERRO"));
    velk::FinalizaProcesso(0);
}

// An unset function, a refused connection and an exception all give false, so the caller has one
// answer to test. It must give true before ComandosRetaguarda is used.
bool TRestruturaBanco::ConectaRetaguarda() {
    if (!Retaguarda.ConexaoVELK)
        return false;
    try {
        return Retaguarda.ConexaoVELK();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Atualização %1: retaguarda: %2").arg(m_etapa).arg(Texto(e)));
        return false;
    }
}

// All or nothing, unlike ComandosSQL with its commit per statement. It does not test Contando and
// passes errors on, so the caller has to keep it out of the counting pass and handle the
// exception.
void TRestruturaBanco::ComandosRetaguarda(const QStringList& comandos) {
    QSqlDatabase db = Retaguarda.Banco();
    TTransacao t(db);
    for (const QString& c : comandos)
        ExecutaSql(db, c); // the first error rolls everything back
    t.Commit();
}

// A folder or an absent file is left alone without an error. There is no test of Contando here, so
// the call belongs inside work that runs only in the second pass.
void TRestruturaBanco::ApagaArquivo(const QString& relativo) {
    const QString caminho = velk::MapeiaCaminho(CaminhoNaPastaPrograma(relativo));
    if (QFileInfo(caminho).isFile())
        QFile::remove(caminho);
}

// Creates the parent folders as well; a folder that already exists is no error.
void TRestruturaBanco::CriaPasta(const QString& relativo) {
    QDir().mkpath(velk::MapeiaCaminho(CaminhoNaPastaPrograma(relativo)));
}

void TRestruturaBanco::SetGenerator(const QSqlDatabase& banco, const char* gerador,
                                    const QVariant& valor) {
    // The value is pasted into the statement (SET GENERATOR takes no
    // parameter), so it must be a plain integer.
    bool ok = false;
    // " 42 " passes as 42; an empty or null value, or "42a", throws before the transaction begins.
    // The generator name goes in unchanged, so it must be a fixed name from the code.
    const qint64 n = valor.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw EBancoErro(("valor inválido para o gerador: " + valor.toString()).toStdString());
    TTransacao t(banco);
    ExecutaSql(banco,
               QStringLiteral("SET GENERATOR %1 TO %2").arg(QString::fromLatin1(gerador)).arg(n));
    t.Commit();
}

void TRestruturaBanco::RetornoComoTexto() {
    if (Contando()) {
        ++TotalPassos;
        return;
    }
    try {
        QSqlDatabase db = Banco();
        bool blob = false;
        {
            // The block ends the query and its transaction before the ALTERs start, so this read
            // does not hold the table while its structure changes.
            TTransacao t(db);
            QSqlQuery q = ExecutaSql(
                db, QStringLiteral("SELECT F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS R "
                                   "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                   "WHERE R.RDB$RELATION_NAME = 'VENDAS' "
                                   "AND R.RDB$FIELD_NAME = 'NFCE_RETORNO'"));
            // 261 is Firebird's field type code for BLOB. If the column is already text, or
            // absent, there is no row or another code, and the conversion is skipped.
            blob = q.next() && q.value(0).toInt() == 261;
            t.Commit();
        }
        if (blob) {
            // A BLOB column cannot change type: a new column on the text
            // domain takes the texts and then the name.
            const char* comandos[] = {
                "ALTER TABLE VENDAS ADD NFCE_RETORNO_TEXTO \"RDB$806\"",
                "UPDATE VENDAS SET NFCE_RETORNO_TEXTO = "
                "CAST(SUBSTRING(NFCE_RETORNO FROM 1 FOR 500) AS VARCHAR(500))",
                "ALTER TABLE VENDAS DROP NFCE_RETORNO",
                "ALTER TABLE VENDAS ALTER NFCE_RETORNO_TEXTO TO NFCE_RETORNO",
            };
            // One commit per statement: the UPDATE needs the new column to be in place, and the
            // old one is dropped only after the copied texts are committed. A text of 800
            // characters keeps its first 500.
            for (const char* c : comandos) {
                TTransacao t(db);
                ExecutaSql(db, QString::fromLatin1(c));
                t.Commit();
            }
        }
        ++ComandosExecutados;
        if (AoContarComandos)
            AoContarComandos(ComandosExecutados);
    } catch (const std::exception& e) {
        Avanca();
        throw Interrupcao{m_etapa, Texto(e)};
    }
    Avanca();
}

// ORDEM is part of the key because one sale can hold the same product on several lines.
bool TRestruturaBanco::Atualiza_Rateio_Prod(int CodVenda, int vOrdem, int Prod_cProd,
                                            const velk::Currency& vPercDesc_item,
                                            const velk::Currency& vValorDesc_item,
                                            const velk::Currency& vValor_Liquido) {
    QSqlDatabase db = Banco();
    try {
        TTransacao t(db);
        ExecutaSql(db,
                   QStringLiteral("UPDATE ITENS_VENDA SET RATEIO_PERCDESC=:RATEIO_PERCDESC, "
                                  "RATEIO_VALORDESC=:RATEIO_VALORDESC, "
                                  "VALOR_LIQUIDO=:VALOR_LIQUIDO WHERE COD_VEN=:COD_VEN AND "
                                  "COD_PRO=:COD_PRO AND ORDEM=:ORDEM"),
                   {{"RATEIO_PERCDESC", vPercDesc_item.ParaTextoXml(4)},
                    {"RATEIO_VALORDESC", vValorDesc_item.ParaTextoXml(4)},
                    {"VALOR_LIQUIDO", vValor_Liquido.ParaTextoXml(4)},
                    {"COD_VEN", CodVenda},
                    {"COD_PRO", Prod_cProd},
                    {"ORDEM", vOrdem}});
        t.Commit();
    } catch (const EBancoErro&) {
        // The first guard went out of scope with the try block, so a new transaction can start on
        // the same connection. The apportionment is set to zero and VALOR_LIQUIDO keeps its stored
        // value.
        TTransacao t(db);
        ExecutaSql(db,
                   QStringLiteral("UPDATE ITENS_VENDA SET RATEIO_PERCDESC=:RATEIO_PERCDESC, "
                                  "RATEIO_VALORDESC=:RATEIO_VALORDESC WHERE COD_VEN=:COD_VEN AND "
                                  "COD_PRO=:COD_PRO AND ORDEM=:ORDEM"),
                   {{"RATEIO_PERCDESC", 0},
                    {"RATEIO_VALORDESC", 0},
                    {"COD_VEN", CodVenda},
                    {"COD_PRO", Prod_cProd},
                    {"ORDEM", vOrdem}});
        t.Commit();
    }
    // An error in the second UPDATE leaves as an exception, so false is not a possible result.
    return true;
}

// ---- Tax-estimate tables ------------------------------------------------------

void TRestruturaBanco::AtualizaIBPT(int vVersaoIBPT, const QString& VersaoIBPT,
                                    const QString& NomeExtTabelaMG, const QString& NomeExtTabelaES,
                                    const QString& NomeExtTabelaRJ) {
    Q_UNUSED(vVersaoIBPT);
    try {
        Atividade(QStringLiteral("Atualizando Tabela IBPT ") + VersaoIBPT +
                  QStringLiteral(", aguarde..."));
        // Trimmed because a fixed-length column comes padded with spaces, which would defeat the
        // comparisons. No row, or a null state, gives an empty text.
        const auto estado = [this]() {
            QSqlDatabase db = BancoDM();
            TTransacao t(db);
            QSqlQuery q = ExecutaSql(
                db, QStringLiteral("SELECT EST_EMP FROM EMPRESA WHERE COD_EMP = :COD_EMP"),
                {{"COD_EMP", CodEmpresa}});
            const QString uf = q.next() ? q.value(0).toString().trimmed() : QString();
            t.Commit();
            return uf;
        };
        // A company without a state gets the MG table. With "SP" none of the three is imported,
        // yet the folder is still cleaned below.
        if (const QString uf = estado(); uf == u"MG" || uf.isEmpty())
            GravarIBPT(NomeExtTabelaMG, QStringLiteral("MG"));
        if (estado() == u"ES")
            GravarIBPT(NomeExtTabelaES, QStringLiteral("ES"));
        if (estado() == u"RJ")
            GravarIBPT(NomeExtTabelaRJ, QStringLiteral("RJ"));

        // Comes after the imports because they read from this folder. Files other than the three
        // named tables are deleted, hidden ones too; subfolders stay. Case is ignored, so a table
        // saved in capitals is kept.
        const QDir pasta(velk::MapeiaCaminho(CaminhoNaPastaPrograma(QStringLiteral("IBPT"))));
        if (pasta.exists()) {
            const QStringList manter{NomeExtTabelaMG, NomeExtTabelaES, NomeExtTabelaRJ};
            for (const QString& nome : pasta.entryList(QDir::Files | QDir::Hidden)) {
                if (!manter.contains(nome, Qt::CaseInsensitive))
                    QFile::remove(pasta.filePath(nome));
            }
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Atualização da tabela IBPT: ") + Texto(e));
    }
}

// The file alone decides what is imported: Estado is only tested for being empty and does not
// filter records. A file that is not there ends the call without a log entry.
void TRestruturaBanco::GravarIBPT(const QString& Tabela, const QString& Estado) {
    if (Estado.isEmpty())
        return;
    const QString arquivo =
        velk::MapeiaCaminho(CaminhoNaPastaPrograma(QStringLiteral("IBPT\\") + Tabela));
    if (!QFileInfo(arquivo).isFile())
        return;

    // A connection of its own: the long import transaction stays apart from
    // the window's and the data module's.
    const TConexaoFirebird& modelo =
        (DM && DM->IBDatabase.Connected()) ? DM->IBDatabase : m_conexao;
    TConexaoFirebird conexao(QStringLiteral("IBPT"));
    conexao.Server = modelo.Server;
    conexao.Database = modelo.Database;
    conexao.Port = modelo.Port;
    try {
        conexao.Connect();
        QSqlDatabase db = conexao.Banco();
        // Optional so that the guard can be replaced after each batch while the connection stays
        // open.
        std::optional<TTransacao> t;
        t.emplace(db);

        TFisIBPTax ibpt;
        ibpt.OnErroImportacao = [&](const QString&, const QString& erro) {
            GravaLog(QStringLiteral("Tabela IBPT ") + Tabela + QStringLiteral(": ") + erro);
        };
        bool aberta = false;
        // A table that cannot be opened is logged here and leaves aberta false, so the import is
        // skipped and the empty transaction simply ends.
        try {
            aberta = ibpt.AbrirTabela(arquivo);
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Tabela IBPT ") + Tabela + QStringLiteral(": ") + Texto(e));
        }
        if (aberta) {
            const int total = ibpt.Itens().Count();
            if (AoProgredir)
                AoProgredir(0, total);
            // Prepared again after each commit: a prepared statement keeps the
            // transaction it first ran in.
            const auto prepara = [&db]() {
                auto q = std::make_unique<QSqlQuery>(db);
                if (!q->prepare(QStringLiteral(
                        "UPDATE OR INSERT INTO NCM (COD_EMP, NCM, EX, TIPO, DESCRICAO, NACIONAL, "
                        "IMPORTADO, ESTADUAL, MUNICIPAL, DT_INI, DT_FIM) VALUES (:COD_EMP, :NCM, "
                        ":EX, :TIPO, :DESCRICAO, :NACIONAL, :IMPORTADO, :ESTADUAL, :MUNICIPAL, "
                        ":DT_INI, :DT_FIM)  MATCHING (COD_EMP, NCM, EX, TIPO)")))
                    throw EBancoErro(q->lastError().text().toStdString());
                return q;
            };
            std::unique_ptr<QSqlQuery> consulta = prepara();
            int lote = 0;
            for (int i = 0; i < total; ++i) {
                const TFisIBPTaxRegistro& r = ibpt.Itens()[i];
                // The code keeps its leading zeros: NCM is text, as PRODUTO.COD_NCM.
                const QString ncm = SomenteNumeros(r.NCM);
                bool exOk = false;
                // EX is part of the MATCHING key. An empty or non-numeric exception becomes 0 and
                // "02" becomes 2, so the same code with and without an exception stays in separate
                // rows.
                const int ex = r.Excecao.toInt(&exOk);
                if (AoProgredir)
                    AoProgredir(i + 1, total);
                if (AoMostrarRegistro)
                    AoMostrarRegistro(ncm);
                QCoreApplication::processEvents();
                if (!ncm.isEmpty()) {
                    QSqlQuery& q = *consulta;
                    q.bindValue(QStringLiteral(":COD_EMP"), CodEmpresa);
                    q.bindValue(QStringLiteral(":NCM"), ncm);
                    q.bindValue(QStringLiteral(":EX"), exOk ? ex : 0);
                    q.bindValue(QStringLiteral(":TIPO"), static_cast<int>(r.Tabela));
                    q.bindValue(QStringLiteral(":DESCRICAO"), r.Descricao.left(150));
                    q.bindValue(QStringLiteral(":NACIONAL"), r.FederalNacional);
                    q.bindValue(QStringLiteral(":IMPORTADO"), r.FederalImportado);
                    q.bindValue(QStringLiteral(":ESTADUAL"), r.Estadual);
                    q.bindValue(QStringLiteral(":MUNICIPAL"), r.Municipal);
                    q.bindValue(QStringLiteral(":DT_INI"), ibpt.VigenciaInicio());
                    q.bindValue(QStringLiteral(":DT_FIM"), ibpt.VigenciaFim());
                    // A refused record is logged and the loop goes on; the others of its batch are
                    // still committed.
                    if (!q.exec())
                        GravaLog(QStringLiteral("Tabela IBPT ") + Tabela +
                                 QStringLiteral(": registro ") + r.NCM +
                                 QStringLiteral(" não gravado: ") + q.lastError().text());
                } else {
                    GravaLog(QStringLiteral("Tabela IBPT ") + Tabela + QStringLiteral(": NCM \"") +
                             r.NCM + QStringLiteral("\" não é numérico"));
                }
                // Skipped records count too. With 450 records the commits come after 200 and 400,
                // and the last 50 wait for the Commit after the loop. If the import breaks off,
                // finished batches stay, and a new import updates them through MATCHING.
                if (++lote >= 200) {
                    // Batches of 200: the guard commits and a new one goes on.
                    consulta.reset();
                    t->Commit();
                    t.emplace(db);
                    consulta = prepara();
                    lote = 0;
                }
            }
            consulta.reset();
            // The import borrows the chain's bar. m_posicao was not touched, so the next Avanca
            // restores the chain's position and maximum.
            if (AoProgredir)
                AoProgredir(0, 100);
        }
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Tabela IBPT ") + Tabela + QStringLiteral(": ") + Texto(e));
    }
    // By now the query, the guard and the database handle of the try block are gone, so nothing
    // still uses the connection when it closes.
    conexao.Disconnect();
}

int AtualizaBancoTerminal() {
    const QString conf = ConfIni::Caminho();
    const QString local = QString::fromLatin1(ConfIni::SecaoLocal);
    const TEnderecoBanco endereco =
        SeparaEnderecoBanco(TDM::LeIni(conf, local, QStringLiteral("CaminhoBancoServer")));
    // Both globals must be set before the chain runs: LinhaDoTerminal reads CodCaixa and the tax
    // import reads CodEmpresa. A blank or non-numeric entry gives 0.
    CodEmpresa = TDM::LeIni(conf, local, QStringLiteral("Empresa")).trimmed().toInt();
    CodCaixa = TDM::LeIni(conf, local, QStringLiteral("Caixa")).trimmed().toInt();

    TDM dm;
    TDMVELK dmvelk;
    TConexaoFirebird janela(QStringLiteral("IBDatabaseRestrutura"));
    // Stays -1 if connecting or the first read throws, and is then the result.
    int build = -1;
    try {
        for (TConexaoFirebird* c : {&dm.IBDatabase, &janela}) {
            c->Server = endereco.Servidor;
            c->Database = endereco.Caminho;
            c->Connect();
        }
        const auto leBuild = [&janela] {
            QSqlDatabase db = janela.Banco();
            TTransacao t(db);
            QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT BUILD FROM SYSTEM"));
            const int b = q.next() ? q.value(0).toInt() : -1;
            t.Commit();
            return b;
        };
        build = leBuild();
        // Includes the -1 of an empty SYSTEM: such a base is returned as it is, with no upgrade
        // and no schema or index work.
        if (build < 1000)
            return build;
        if (build < 1271) {
            // Set before the run because Avancar tests for "S" at its end and changes it to "E"
            // when it stops.
            AtualizaBanco = QStringLiteral("S");
            TRestruturaBanco cadeia(janela, build);
            // The first call counts and the second executes, on the same object, since the mode
            // and the total live in it.
            cadeia.Avancar();
            cadeia.Avancar();
            // Read again from the base because BuildBanco keeps the starting value. After a stop
            // this gives the last build recorded, not 1271.
            build = leBuild();
        }
        // Also runs on a base that was already at the last build. If either routine throws, the
        // build read before it is still the result.
        GaranteEsquemaTerminal(janela.Banco());
        GaranteIndicesTerminal(janela.Banco());
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Atualização do banco de dados: ") + Texto(e));
    }
    janela.Disconnect();
    return build;
}
