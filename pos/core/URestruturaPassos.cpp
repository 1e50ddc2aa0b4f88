// The steps of the upgrade chain, in the order they run. Each one runs when
// the build read at start is below its threshold and records its build at
// the end.
#include "URestruturaBanco.h"

#include "UAutorizacaoXml.h"
#include "UFisNFeComponente.h"

#include "Func.h"
#include "UCaminhos.h"
#include "UConfIni.h"
#include "UConfInstalacao.h"
#include "UDM.h"
#include "ULog.h"
#include "URelogio.h"
#include "USenhaHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Literals pass through here as UTF-8 because some hold accents, such as "Não enviada" in step
// 1033 and the log texts. With fromLatin1 the two bytes of "ã" would become two characters, in the
// stored status as well as in the log.
QString S(const char* texto) {
    return QString::fromUtf8(texto);
}

// Reads one CONF.INI entry by the section and name held in a ConfIni key. Callers trim the result
// themselves and decide what an empty answer means: step 1002 takes it as BOBINA, step 1104
// rejects it as a terminal number, step 1138 takes it as a setting still to be written.
QString LeConf(const ConfIni::Chave& chave) {
    return TDM::LeIni(ConfIni::Caminho(), QString::fromLatin1(chave.secao),
                      QString::fromLatin1(chave.nome));
}

// Counterpart of LeConf, writing through the same section and name pair. The steps that call it
// (1105, 1131, 1138 and 1149) wrap it in a try block and log an exception, so an ini file that
// cannot be written does not stop the database statements around it.
void GravaConf(const ConfIni::Chave& chave, const QString& valor) {
    TDM::GravaIni(ConfIni::Caminho(), QString::fromLatin1(chave.secao),
                  QString::fromLatin1(chave.nome), valor);
}

// Gives the mapped path for file work done on this machine. Paths stored in the database, such as
// CAMINHO_FOTO_EMP and UPDATE_FILE, use CaminhoNaPastaPrograma without this mapping, so the two
// forms must not be swapped. ApagaArquivo and CriaPasta are handed the relative path, while
// LimpaPasta and CopiaArquivos are handed the result of this function.
QString Pasta(const QString& relativo) {
    return velk::MapeiaCaminho(CaminhoNaPastaPrograma(relativo));
}

// Moves a file of the program folder when it is there; nothing is checked.
void Move(const QString& de, const QString& para) {
    const QString origem = Pasta(de);
    // A missing source ends the call before the destination is touched. That matters on a repeated
    // call: the file moved the first time is no longer at its source, and without this test the
    // remove below would delete the moved copy.
    if (!QFileInfo(origem).isFile())
        return;
    const QString destino = Pasta(para);
    // QFile::rename does not overwrite an existing file, so the destination has to go first.
    // Neither call creates a folder, which is why step 1105 creates the skin folders before its
    // first Move.
    QFile::remove(destino);
    QFile::rename(origem, destino);
}

} // namespace

// The steps here build on one another, so their order is part of the schema. NFCE_TIPO_IMPRESSAO
// is created on PARAMETROS in 1002 and carried to CAIXA in 1026; the item columns ending in _V
// come from 1007 and are filled for old sales in 1076; NFCE_DATA_AUT appears in 1039 and its gaps
// are handled in 1046. A step moved ahead of its source would address a column that does not exist
// yet.
void TRestruturaBanco::PassosAte1076() {
    Etapa(1002, 1006, [this] {
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD NFCE_TIPO_IMPRESSAO VARCHAR(10)"));
        const QString tipo = LeConf(ConfIni::TIPO_IMPRESSAO).trimmed();
        // An empty setting counts as BOBINA, and so does the exact text BOBINA; another value,
        // even "bobina" in lower case, is stored as A4. The value is bound as a parameter and
        // written to each row of PARAMETROS.
        ComandosSQL(S("UPDATE PARAMETROS SET NFCE_TIPO_IMPRESSAO = :TIPO"),
                    {{"TIPO", tipo.isEmpty() || tipo == u"BOBINA" ? S("BOBINA") : S("A4")}});
        ComandosSQL(S("ALTER TABLE ADMINISTRADORA_CARTAO ADD CNPJ VARCHAR(18)"));
        // The card brands go before the administrators because each brand row carries a
        // CODIGO_ADMINISTRADORA. The inserts below run the other way round, administrators first,
        // so a brand does not name an administrator that is absent.
        ComandosSQL(S("DELETE FROM BANDEIRAS_CARTAO"));
        ComandosSQL(S("DELETE FROM ADMINISTRADORA_CARTAO"));
        const struct {
            int codigo;
            const char* descricao;
            const char* cnpj;
        } administradoras[] = {{1, "CIELO", "01027058000191"},
                               {2, "REDECARD", "01425787000104"},
                               {3, "ELO", "09227084000175"},
                               {4, "AMERICAN EXPRESS", "07965479000140"}};
        for (const auto& a : administradoras)
            ComandosSQL(S("INSERT INTO ADMINISTRADORA_CARTAO (CODIGO, DESCRICAO, CODIGO_TEF, CNPJ) "
                          "VALUES (:CODIGO, :DESCRICAO, 0, :CNPJ)"),
                        {{"CODIGO", a.codigo}, {"DESCRICAO", S(a.descricao)}, {"CNPJ", S(a.cnpj)}});
        // The second number of each row is the administrator code from the list above: brand 5,
        // "ELO - CREDITO", belongs to administrator 3, ELO. The letter is the TIPO_CARTAO value, C
        // on the credit rows and D on the debit rows. A new administrator needs its own row in the
        // first list before brands can refer to it.
        const struct {
            int codigo, administradora;
            const char* descricao;
            const char* tipo;
        } bandeiras[] = {{1, 1, "VISA - CREDITO", "C"},
                         {2, 1, "VISA - DEBITO", "D"},
                         {3, 2, "MASTER - CREDITO", "C"},
                         {4, 2, "MASTER - DEBITO", "D"},
                         {5, 3, "ELO - CREDITO", "C"},
                         {6, 3, "ELO - DEBITO", "D"},
                         {7, 4, "AMERICAN EXPRESS - CREDITO", "C"},
                         {8, 4, "AMERICAN EXPRESS - DEBITO", "D"}};
        for (const auto& b : bandeiras)
            ComandosSQL(S("INSERT INTO BANDEIRAS_CARTAO (CODIGO, CODIGO_ADMINISTRADORA, DESCRICAO, "
                          "ATIVO, TAXA_CREDITO, TAXA_DEBITO, DIAS_CREDITO, DIAS_DEBITO, "
                          "TIPO_CARTAO, CODIGO_TEF) VALUES (:CODIGO, :ADM, :DESCRICAO, 'S', 0, 0, "
                          "0, 0, :TIPO, 2)"),
                        {{"CODIGO", b.codigo},
                         {"ADM", b.administradora},
                         {"DESCRICAO", S(b.descricao)},
                         {"TIPO", S(b.tipo)}});
        ComandosSQL(S("UPDATE CLIENTE SET TIPO_CREDITO_CLI = 'PC'"));
        ComandosSQL(
            S("UPDATE FORMAS_PAGAMENTO SET DESCRICAO = 'PRAZO' WHERE DESCRICAO = 'PROMISSORIA'"));
        // The match is on the whole description, so 'CARTAO' becomes 'CARTAO CREDITO' and a row
        // already renamed no longer matches. INDICE_FORMA_PAGAMENTO holds its own copy of the text
        // in DESCRICAO_ECF and gets the same change, which keeps the two tables in agreement.
        ComandosSQL(S(
            "UPDATE FORMAS_PAGAMENTO SET DESCRICAO = 'CARTAO CREDITO' WHERE DESCRICAO = 'CARTAO'"));
        ComandosSQL(S("UPDATE INDICE_FORMA_PAGAMENTO SET DESCRICAO_ECF = 'CARTAO CREDITO' "
                      "WHERE DESCRICAO_ECF = 'CARTAO'"));
        // Code 3 is vacated before the debit card form is inserted under that number. With the two
        // lines swapped, the new row would meet the old code 3, and the update would then move
        // whatever holds that code to 7.
        ComandosSQL(S("UPDATE FORMAS_PAGAMENTO SET CODIGO = 7 WHERE CODIGO = 3"));
        InsereFormaPagamento(3, "CARTAO DEBITO", "CD", "S", "05");
        ComandosSQL(S("ALTER TABLE PRODUTO ADD REF VARCHAR(5)"));
    });

    Etapa(1007, 1025, [this] {
        Dados([this] {
            QSqlDatabase db = Banco();
            // The codes are read into a list and the reading transaction is committed before the
            // first delete. No cursor is therefore open on VENDAS while its rows are removed, and
            // each delete below can have a transaction of its own.
            QList<int> vendas;
            {
                TTransacao t(db);
                QSqlQuery q =
                    ExecutaSql(db, S("SELECT COD_VEN FROM VENDAS WHERE CHAVE_NFCE IS NULL"));
                while (q.next())
                    vendas << q.value(0).toInt();
                t.Commit();
            }
            for (int venda : vendas) {
                try {
                    // Items and payments go before the sale they point to. Each statement commits
                    // by itself, and an exception leaves the loop, so when deleting the items
                    // fails the VENDAS row is still there. Sharing the parameter name :V lets one
                    // binding serve the three statements.
                    for (const char* sql :
                         {"DELETE FROM ITENS_VENDA WHERE COD_VEN = :V",
                          "DELETE FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = :V",
                          "DELETE FROM VENDAS WHERE COD_VEN = :V"}) {
                        TTransacao t(db);
                        ExecutaSql(db, S(sql), {{"V", venda}});
                        t.Commit();
                    }
                } catch (const std::exception& e) {
                    // A sale that cannot be deleted is logged with its code and the loop goes on
                    // with the next one. The counter below advances for it too, so progress
                    // follows the number of sales visited and not the number removed.
                    GravaLog(S("Atualização 1007: venda %1: %2").arg(venda).arg(S(e.what())));
                }
                ++ComandosExecutados;
                // The progress callback is optional and is tested before each call. The loops that
                // advance ComandosExecutados by hand do so because they call ExecutaSql directly
                // instead of going through ComandosSQL.
                if (AoContarComandos)
                    AoContarComandos(ComandosExecutados);
            }
        });
        ComandosSQL(S("ALTER TABLE CAIXA ADD NFCE_AVISO_IMPRESSAO VARCHAR(1)"));
        ComandosSQL(S("UPDATE CAIXA SET NFCE_AVISO_IMPRESSAO = 'N'"));
        // These columns hold, on the sold item, a copy of product data such as name, tax codes and
        // NCM. A later change to the product then leaves old sales as they were. Items that
        // already exist get their copy in step 1076, which finds them by a null NOME_PRO_V.
        ComandosSQL(
            S("ALTER TABLE ITENS_VENDA ADD NOME_PRO_V VARCHAR(80), ADD REF_V VARCHAR(5), "
              "ADD CST_CF_EST_V CHAR(3), ADD CST_CF_FORA_V CHAR(3), ADD CSOSN_V VARCHAR(3), "
              "ADD ICMS_CF_EST_V INTEGER, ADD ICMS_CF_FORA_V INTEGER, "
              "ADD COD_NCM_V VARCHAR(8), ADD CFOP_VENDAS_CF_EST_V INTEGER, "
              "ADD CFOP_VENDAS_CF_FORA_V INTEGER"));
        ComandosSQL(S("UPDATE EMPRESA SET CAMINHO_FOTO_EMP = :CAMINHO"),
                    {{"CAMINHO", CaminhoNaPastaPrograma(S("Skin\\logo_velk.jpg"))}});
        ComandosSQL(S("ALTER TABLE SYSTEM ADD UPDATE_NOW VARCHAR(1), ADD UPDATE_NOVA_VERSAO "
                      "INTEGER, ADD UPDATE_FILE VARCHAR(200)"));
        ComandosSQL(S("UPDATE PARAMETROS SET TAMANHO_CODIGO_BALANCA = 4"));
        ComandosSQL(S("UPDATE SYSTEM SET UPDATE_NOW = 'N', UPDATE_FILE = :ARQUIVO"),
                    {{"ARQUIVO", CaminhoNaPastaPrograma(S("Atualizacao\\AT_NFCe.exe"))}});
        ComandosSQL(S("CREATE TABLE PRODUTO_COD_BARRAS (NREG INT NOT NULL PRIMARY KEY, "
                      "COD_PRO INT NOT NULL, COD_BARRA VARCHAR(30) NOT NULL)"));
    });

    // This call stands outside an Etapa, so it is made each time PassosAte1076 runs, whatever
    // build was read. The two report files further down are treated the same way, whereas files
    // named inside a step depend on that step running.
    ApagaArquivo(S("Skin\\VELK_NFCe.exe"));

    // Moves the print type from PARAMETROS to CAIXA in three moves that cannot be reordered: the
    // new column is added, the old value is copied, and the old column is dropped. Dropping first
    // would lose the setting.
    Etapa(1026, 1026, [this] {
        ComandosSQL(S("ALTER TABLE CAIXA ADD NFCE_TIPO_IMPRESSAO VARCHAR(10)"));
        Dados([this] {
            QString tipo;
            QSqlDatabase db = Banco();
            try {
                TTransacao t(db);
                QSqlQuery q =
                    ExecutaSql(db, S("SELECT FIRST 1 NFCE_TIPO_IMPRESSAO FROM PARAMETROS"));
                if (q.next())
                    tipo = q.value(0).toString().trimmed();
                t.Commit();
            } catch (const std::exception&) {
                // A failed read counts as no setting, and the update below then writes BOBINA.
                // Only the exact text A4 is kept as A4, so a null, an empty or an unknown value
                // ends as BOBINA as well. The fallback is the reverse of step 1002, where an
                // unknown value becomes A4.
                tipo.clear();
            }
            // The write has its own transaction, apart from the read above, so a read that threw
            // does not affect it. An exception here is not caught in this block and leaves the
            // function given to Dados. Each row of CAIXA gets the same value.
            TTransacao t(db);
            ExecutaSql(db, S("UPDATE CAIXA SET NFCE_TIPO_IMPRESSAO = :TIPO"),
                       {{"TIPO", tipo == u"A4" ? S("A4") : S("BOBINA")}});
            t.Commit();
        });
        ComandosSQL(S("ALTER TABLE PARAMETROS DROP NFCE_TIPO_IMPRESSAO"));
        ComandosSQL(S("ALTER TABLE CAIXA ADD NFCE_IMP_RESUMIDA VARCHAR(1)"));
        ComandosSQL(S("UPDATE CAIXA SET NFCE_IMP_RESUMIDA = 'S'"));
    });

    Etapa(1031, 1031, [this] {
        ComandosSQL(S("ALTER TABLE ITENS_VENDA ADD RATEIO_PERCDESC NUMERIC(18,4), "
                      "ADD RATEIO_VALORDESC NUMERIC(18,2)"));
        // A column added in Firebird without a default is null on the rows already there, and a
        // sum of a number and null is null. Filling in 0 keeps old items usable in arithmetic. The
        // IS NULL test leaves existing amounts alone if the statement runs again.
        ComandosSQL(S("UPDATE ITENS_VENDA SET RATEIO_PERCDESC = 0 WHERE RATEIO_PERCDESC IS NULL"));
        ComandosSQL(
            S("UPDATE ITENS_VENDA SET RATEIO_VALORDESC = 0 WHERE RATEIO_VALORDESC IS NULL"));
        ComandosSQL(S("ALTER TABLE VENDAS ADD AMBIENTE INTEGER"));
        ComandosSQL(S("ALTER TABLE ITENS_VENDA ADD VALOR_LIQUIDO NUMERIC(18,2)"));
        ComandosSQL(S("UPDATE ITENS_VENDA SET VALOR_LIQUIDO = 0 WHERE VALOR_LIQUIDO IS NULL"));
    });

    Etapa(1032, 1032, [this] { ComandosSQL(S("ALTER TABLE CLIENTE ADD ULTIMA_ALTERACAO DATE")); });

    Etapa(1033, 1033, [this] {
        // Replaces the integer AMBIENTE column added in step 1031 with the text column
        // NFCE_AMBIENTE. The old values are not copied, and the new column stays null on the
        // existing sales.
        ComandosSQL(S("ALTER TABLE VENDAS DROP AMBIENTE"));
        ComandosSQL(S("ALTER TABLE VENDAS ADD NFCE_AMBIENTE VARCHAR(14), ADD NFCE_STATUS "
                      "VARCHAR(20), ADD NFCE_CSTAT INTEGER, ADD NFCE_RETORNO BLOB, "
                      "ADD NFCE_CORRIGIDA VARCHAR(1)"));
        // The four updates sort old sales by what is already recorded, and the order matters. A
        // sale with a protocol and not cancelled gets 100; a cancelled one gets 101; an offline
        // one without a protocol gets 0. The last update takes those not cancelled whose
        // NFCE_CSTAT is still null and marks them 999, so it has to run after the others have
        // claimed their rows.
        ComandosSQL(S("UPDATE VENDAS SET NFCE_STATUS = 'Autorizada', NFCE_CSTAT = 100, "
                      "NFCE_RETORNO = 'Autorizado o uso da NF-e' "
                      "WHERE NFCE_PROTOCOLO IS NOT NULL AND NFCE_CANCELADA = 'N'"));
        ComandosSQL(S("UPDATE VENDAS SET NFCE_STATUS = 'Cancelada', NFCE_CSTAT = 101, "
                      "NFCE_RETORNO = 'Cancelamento de NF-e homologado' "
                      "WHERE NFCE_CANCELADA = 'S'"));
        ComandosSQL(S("UPDATE VENDAS SET NFCE_STATUS = :STATUS, NFCE_CSTAT = 0 "
                      "WHERE NFCE_CANCELADA = 'N' AND OFFLINE = 1 AND NFCE_PROTOCOLO IS NULL"),
                    {{"STATUS", S("Não enviada")}});
        ComandosSQL(S("UPDATE VENDAS SET NFCE_STATUS = 'Rejeitada', NFCE_CSTAT = 999 "
                      "WHERE NFCE_CANCELADA = 'N' AND NFCE_CSTAT IS NULL"));
    });

    // Firebird keeps its system tables read-only: the column moves onto the
    // text domain through ordinary statements.
    Etapa(1037, 1037, [this] { RetornoComoTexto(); });

    Etapa(1039, 1039, [this] {
        ComandosSQL(S("ALTER TABLE VENDAS ADD NFCE_DATA_AUT TIMESTAMP"));
        // The sale time stands in as the authorisation time for sales that exist at this point.
        // Rows that still have a null date afterwards, and that have a key, are picked up by step
        // 1046, which reads the date from the authorised files.
        ComandosSQL(S("UPDATE VENDAS SET NFCE_DATA_AUT = DATA_HORA_VEN"));
    });

    Etapa(1043, 1043, [this] {
        const QString cpf = SomenteNumeros(ConfInstalacao::CPFProvisorio());
        if (cpf.size() == 11) {
            const QString base = cpf.left(3) + u'.' + cpf.mid(3, 3) + u'.' + cpf.mid(6, 3);
            ComandosSQL(
                S("UPDATE CLIENTE SET CNPJ_CLI = NULL WHERE CNPJ_CLI = :HIFEN "
                  "OR CNPJ_CLI = :PONTO"),
                {{"HIFEN", base + u'-' + cpf.right(2)}, {"PONTO", base + u'.' + cpf.right(2)}});
        }
        ComandosSQL(S("ALTER TABLE PRODUTO ADD DATA_PRO_INI DATE, ADD DATA_PRO_FIM DATE"));
        ComandosSQL(S("ALTER TABLE PRODUTO ALTER ULTIMA_ALTERACAO TYPE TIMESTAMP"));
        ComandosSQL(S("ALTER TABLE CLIENTE ALTER ULTIMA_ALTERACAO TYPE TIMESTAMP"));
    });

    Etapa(1044, 1044, [this] {
        // Clears both dates on each product, including values entered since step 1043 created the
        // columns. Unquoted names are not case sensitive in Firebird, so these are the same
        // columns as DATA_PRO_INI and DATA_PRO_FIM.
        ComandosSQL(S("UPDATE PRODUTO SET data_pro_ini = NULL, data_pro_fim = NULL"));
    });

    Etapa(1046, 1046, [this] {
        Dados([this] {
            QSqlDatabase db = Banco();
            // Holds what is needed to find one authorised file after the query is closed: the sale
            // date and the key go to the loader, and the code is used in the log line.
            struct Venda {
                int codigo;
                QDate data;
                QString chave;
            };
            QList<Venda> vendas;
            {
                TTransacao t(db);
                QSqlQuery q =
                    ExecutaSql(db, S("SELECT COD_VEN, DATA_VEN, CHAVE_NFCE FROM VENDAS "
                                     "WHERE NFCE_DATA_AUT IS NULL AND CHAVE_NFCE IS NOT NULL"));
                while (q.next())
                    vendas.append({q.value(0).toInt(), q.value(1).toDate(), q.value(2).toString()});
                t.Commit();
            }
            // Leaving here avoids reading the company and building the NFC-e component when no
            // sale lacks a date. The return ends just the function given to Dados.
            if (vendas.isEmpty())
                return;
            {
                TTransacao t(db);
                QSqlQuery q = ExecutaSql(db, S("SELECT FIRST 1 CNPJ_EMP FROM EMPRESA"));
                if (q.next())
                    CNPJEmitente = q.value(0).toString().trimmed();
                t.Commit();
            }
            // Without a loader of its own, the chain reads the files where the
            // point of sale keeps them: the company's transmitted-NFC-e folder.
            std::unique_ptr<velk::TFisNFe> componente;
            auto carrega = CarregaAutorizacaoNFCe;
            // A loader installed in CarregaAutorizacaoNFCe takes precedence, and then neither the
            // folder nor the component is set up. Both kinds of loader are called the same way,
            // with the sale date and the trimmed key.
            if (!carrega) {
                QString pasta;
                {
                    TTransacao t(db);
                    QSqlQuery q = ExecutaSql(
                        db, S("SELECT FIRST 1 P.NFCE_PASTA_TRANSMITIDAS FROM PARAMETROS P "
                              "JOIN EMPRESA E ON E.COD_EMP = P.COD_EMP"));
                    if (q.next())
                        pasta = q.value(0).toString().trimmed();
                    t.Commit();
                }
                componente = std::make_unique<velk::TFisNFe>();
                ConfiguraArquivosNFCe(*componente, pasta);
                carrega = [&componente, this](const QDate& data, const QString& chave) {
                    return LeAutorizacaoNFCe(*componente, data, CNPJEmitente, chave);
                };
            }
            for (const Venda& v : vendas) {
                try {
                    // An empty result means no authorisation was found: the sale keeps its null
                    // date and nothing is logged. An exception is logged with the sale code.
                    // Either way the loop continues, and since each update commits alone, dates
                    // already written remain.
                    if (const auto aut = carrega(v.data, v.chave.trimmed())) {
                        TTransacao t(db);
                        // The row is found by the key that came back with the authorisation, not
                        // by the code of the sale being visited. The date and the key therefore
                        // come from the same source.
                        ExecutaSql(db,
                                   S("UPDATE VENDAS SET NFCE_DATA_AUT=:NFCE_DATA_AUT WHERE "
                                     "CHAVE_NFCE=:CHAVE_NFCE"),
                                   {{"NFCE_DATA_AUT", aut->DataHora}, {"CHAVE_NFCE", aut->Chave}});
                        t.Commit();
                    }
                } catch (const std::exception& e) {
                    GravaLog(S("Atualização 1046: venda %1: %2").arg(v.codigo).arg(S(e.what())));
                }
                ++ComandosExecutados;
                if (AoContarComandos)
                    AoContarComandos(ComandosExecutados);
            }
        });
    });

    Etapa(1048, 1048, [this] {
        ComandosSQL(S("ALTER TABLE CAIXA ADD NFCE_IMPRESSORA VARCHAR(100)"));
        Dados([this] {
            QSqlDatabase db = Banco();
            // One transaction covers the whole list of sales. An exception in one of them is not
            // caught here, so the commit at the end is not reached, unlike the loops of 1007 and
            // 1046, where each sale stands alone.
            TTransacao t(db);
            QList<std::pair<int, QVariant>> vendas;
            {
                QSqlQuery q =
                    ExecutaSql(db, S("SELECT COD_VEN, TOTAL_VEN FROM VENDAS WHERE "
                                     "NFCE_CORRIGIDA = 'N' AND NFCE_CSTAT IN (869, 866)"));
                while (q.next())
                    vendas.append({q.value(0).toInt(), q.value(1)});
            }
            for (const auto& [venda, total] : vendas) {
                // Payment form 1 is set to zero but its row stays. What follows picks the form
                // that will carry the sale: one outside 1 and 2 if there is one, otherwise form 2.
                ExecutaSql(db,
                           S("UPDATE VENDAS_FORMAS_PAGAMENTO SET VALOR = 0 WHERE COD_VENDA = :V "
                             "AND COD_FORMA = 1"),
                           {{"V", venda}});
                QSqlQuery outra =
                    ExecutaSql(db,
                               S("SELECT FIRST 1 COD_FORMA FROM VENDAS_FORMAS_PAGAMENTO "
                                 "WHERE COD_VENDA = :V AND COD_FORMA NOT IN (1, 2)"),
                               {{"V", venda}});
                // With forms 1, 2, 3 and 4 on a sale and 3 returned by the query, row 1 is zeroed,
                // rows 2 and 4 are deleted, and row 3 keeps its value. The query has no ORDER BY,
                // so with several candidates the database chooses which comes first.
                if (outra.next()) {
                    const int forma = outra.value(0).toInt();
                    // The code is copied out first, because finish() discards the row, and the
                    // cursor is closed before rows of the same table are deleted. The other branch
                    // closes it for the same reason.
                    outra.finish();
                    ExecutaSql(db,
                               S("DELETE FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = :V AND "
                                 "COD_FORMA > 1 AND COD_FORMA <> :F"),
                               {{"V", venda}, {"F", forma}});
                } else {
                    // Reached when the sale has no form besides 1 and 2. The full TOTAL_VEN goes
                    // to the existing form 2 row; no row is inserted.
                    outra.finish();
                    ExecutaSql(db,
                               S("UPDATE VENDAS_FORMAS_PAGAMENTO SET VALOR = :TOTAL WHERE "
                                 "COD_VENDA = :V AND COD_FORMA = 2"),
                               {{"TOTAL", total}, {"V", venda}});
                }
                // The mark takes the sale out of the query that selected it, which asks for
                // NFCE_CORRIGIDA = 'N'. It is written in the same transaction as the payment
                // changes, so a sale is not marked without them.
                ExecutaSql(db, S("UPDATE VENDAS SET NFCE_CORRIGIDA = 'S' WHERE COD_VEN = :V"),
                           {{"V", venda}});
                ++ComandosExecutados;
                if (AoContarComandos)
                    AoContarComandos(ComandosExecutados);
            }
            t.Commit();
        });
    });

    Etapa(1053, 1053, [this] {
        // SENHA_USU keeps the width of the salted hash it holds; the
        // administrator's password comes from the installation as a hash.
        const int administrador = ConfInstalacao::CodAdministrador();
        // A negative code means that no administrator is configured, and the user is then not
        // inserted. Code 0 is accepted.
        if (administrador >= 0) {
            const QString hash = ConfInstalacao::HashSenhaAdministrador();
            ComandosSQL(S("INSERT INTO USUARIO (COD_USU, NOME_USU, SENHA_USU, COD_GRUPO, "
                          "OPERADOR_CAIXA) VALUES (:COD, 'ADMIN', :SENHA, 1, 'S')"),
                        {{"COD", administrador},
                         {"SENHA", EhHashSenha(hash) ? QVariant(hash) : QVariant()}});
        }
    });

    ApagaArquivo(S("Report\\DANFeNFCea4_.fr3"));
    ApagaArquivo(S("Report\\DANFeNFCe_.fr3"));

    Etapa(1061, 1061, [this] {
        // 30.12.1899 is day zero of the Delphi date type, the value that an empty date takes when
        // it is stored as a number. Setting it to null makes those products count as having no
        // start or end date. Step 1140 meets the same value in DATA_FECHA.
        ComandosSQL(S("UPDATE PRODUTO SET data_pro_ini = NULL WHERE data_pro_ini = '30.12.1899'"));
        ComandosSQL(S("UPDATE PRODUTO SET data_pro_fim = NULL WHERE data_pro_fim = '30.12.1899'"));
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD DATA_ATUALIZACAO_ESTOQUE TIMESTAMP"));
    });

    Etapa(1063, 1063, [this] {
        ComandosSQL(S("ALTER TABLE VENDAS ADD NFCE_VERSAO VARCHAR(10)"));
        ComandosSQL(S("UPDATE SYSTEM SET UPDATE_FILE = :ARQUIVO"),
                    {{"ARQUIVO", CaminhoNaPastaPrograma(S("Atualizacao\\AT_NFCe.exe"))}});
    });

    Etapa(1065, 1065, [this] {
        // InsereFormaPagamento is shared by the steps that add a payment form. Codes follow on
        // from earlier ones: 3 and 7 are settled in step 1002, 8 is used here, 9 in step 1078 and
        // 10 in step 1090. A new form needs a code not in that series.
        InsereFormaPagamento(8, "PICPAY", "DN", "N", "18");
        // The named domain gives the column its type and its field source.
        ComandosSQL(S("ALTER TABLE EMPRESA ALTER RAZAO_EMP TYPE STRING60"));
        ComandosSQL(S("ALTER TABLE EMPRESA ALTER FANTASIA_EMP TYPE VARCHAR(60)"));
        ComandosSQL(S("ALTER TABLE CAIXA ADD NFCE_IMP_MODELO INTEGER"));
        ComandosSQL(S("UPDATE CAIXA SET NFCE_IMP_MODELO = 1"));
        ComandosSQL(S("ALTER TABLE CAIXA ADD NFCE_PAPEL_TAMANHO VARCHAR(5)"));
        ComandosSQL(S("UPDATE CAIXA SET NFCE_PAPEL_TAMANHO = '80mm'"));
    });

    Etapa(1070, 1070, [this] {
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD SMTP_CONEXAO_SEGURA_TLS CHAR(1), "
                      "ADD SMTP_CONEXAO_SEGURA_SSL CHAR(1)"));
        const QString conta = ConfInstalacao::ContaEmailPadrao();
        // Replaces the mail settings on each row of PARAMETROS, whatever was configured before.
        // The account is bound once and used both as the user and as the sender. The password goes
        // through EmbaralhaSenha before it is stored, and step 1102 does the same, so a reader of
        // SENHA_SMTP has to expect that form.
        ComandosSQL(S("UPDATE PARAMETROS SET SERVIDOR_SMTP = :SERVIDOR, PORTA_SMTP = '465', "
                      "USUARIO_SMTP = :CONTA, SENHA_SMTP = :SENHA, SMTP_CONEXAO_SEGURA_TLS = 'S', "
                      "SMTP_CONEXAO_SEGURA_SSL = 'S', FROM_SMTP = :CONTA, "
                      "ASSUNTO_EMAIL_DANFE = 'NFC-e', MENSAGEM_EMAIL_DANFE = 'NFC-e'"),
                    {{"SERVIDOR", ConfInstalacao::ServidorEmailPadrao()},
                     {"CONTA", conta},
                     {"SENHA", EmbaralhaSenha(ConfInstalacao::SenhaEmailPadrao())}});
    });

    Etapa(1074, 1074,
          [this] { ComandosSQL(S("UPDATE PARAMETROS SET SAIDAS_ESTOQUE_NEGATIVO = 'N'")); });

    Etapa(1076, 1076, [this] {
        Dados([this] {
            QSqlDatabase db = Banco();
            TTransacao t(db);
            // The pairs are read before the first update because that update changes NOME_PRO_V,
            // the column the query filters on. With the list complete and the query gone, the set
            // of items to visit cannot shift during the loop.
            QList<std::pair<int, int>> itens;
            {
                QSqlQuery q = ExecutaSql(
                    db, S("SELECT cod_ven, cod_pro FROM ITENS_VENDA WHERE nome_pro_v IS NULL"));
                while (q.next())
                    itens.append({q.value(0).toInt(), q.value(1).toInt()});
            }
            // Works on pairs of sale and product, not on single item rows. A product sold twice in
            // one sale appears twice in the list, and each update writes both rows with the same
            // values, so the repetition changes nothing. The values are those of the product as it
            // is now.
            for (const auto& [venda, produto] : itens) {
                QSqlQuery p = ExecutaSql(
                    db,
                    S("SELECT NOME_PRO, REF, PRECO_CUSTO, CST_CF_EST, CST_CF_FORA, CSOSN, "
                      "ICMS_CF_EST, ICMS_CF_FORA, COD_NCM, CFOP_VENDAS_CF_EST, CFOP_VENDAS_CF_FORA "
                      "FROM PRODUTO WHERE COD_PRO = :P"),
                    {{"P", produto}});
                // When the product no longer exists, the item is left as it was, with a null name.
                // It still counts as one command for the progress figure.
                if (p.next()) {
                    ExecutaSql(db,
                               S("UPDATE ITENS_VENDA SET NOME_PRO_V = :NOME, REF_V = :REF, "
                                 "VALOR_CUSTO = :CUSTO, CST_CF_EST_V = :CST_EST, "
                                 "CST_CF_FORA_V = :CST_FORA, CSOSN_V = :CSOSN, "
                                 "ICMS_CF_EST_V = :ICMS_EST, ICMS_CF_FORA_V = :ICMS_FORA, "
                                 "COD_NCM_V = :NCM, CFOP_VENDAS_CF_EST_V = :CFOP_EST, "
                                 "CFOP_VENDAS_CF_FORA_V = :CFOP_FORA "
                                 "WHERE COD_VEN = :V AND COD_PRO = :P"),
                               {{"NOME", p.value(0)},
                                {"REF", p.value(1)},
                                {"CUSTO", ValorMonetario(p.value(2)).ParaTextoXml(4)},
                                {"CST_EST", p.value(3)},
                                {"CST_FORA", p.value(4)},
                                {"CSOSN", p.value(5)},
                                {"ICMS_EST", p.value(6)},
                                {"ICMS_FORA", p.value(7)},
                                {"NCM", SomenteNumeros(p.value(8).toString()).left(8)},
                                {"CFOP_EST", p.value(9)},
                                {"CFOP_FORA", p.value(10)},
                                {"V", venda},
                                {"P", produto}});
                }
                ++ComandosExecutados;
                if (AoContarComandos)
                    AoContarComandos(ComandosExecutados);
            }
            t.Commit();
        });
    });
}

// Continues the chain where PassosAte1076 ends and depends on its tables and columns. From step
// 1093 on, some blocks use BancoDM instead of Banco, and several also use the back office through
// Retaguarda, which has to be connected before its database is read.
void TRestruturaBanco::PassosAte1143() {
    Etapa(1078, 1078, [this] { InsereFormaPagamento(9, "PIX", "PX", "N", "17"); });

    Etapa(1081, 1081,
          [this] { ComandosSQL(S("ALTER TABLE PARAMETROS ADD DATA_VENC_CERTIFICADO DATE")); });

    Etapa(1090, 1090, [this] {
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD COPIA_XML_CLIENTE CHAR(1)"));
        ComandosSQL(
            S("UPDATE PARAMETROS SET COPIA_XML_CLIENTE = 'S' WHERE COPIA_XML_CLIENTE IS NULL"));
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD IMPORTA_DAV_AVISO_ESTOQUE CHAR(1)"));
        ComandosSQL(S("UPDATE PARAMETROS SET IMPORTA_DAV_AVISO_ESTOQUE = 'S' "
                      "WHERE IMPORTA_DAV_AVISO_ESTOQUE IS NULL"));
        ComandosSQL(S("ALTER TABLE ITENS_ORCAMENTO ADD NSERIE VARCHAR(40)"));
        ComandosSQL(S("ALTER TABLE ITENS_VENDA ADD NSERIE VARCHAR(40)"));
        // The ID of this table is required and no trigger is created for it here, so an insert has
        // to supply the number. XML_NFCE below also starts that way, and gets its generator and
        // trigger in step 1093.
        ComandosSQL(S("CREATE TABLE PRODUTO_SERIE (ID INT NOT NULL PRIMARY KEY, COD_PRO INT NOT "
                      "NULL, NSERIE VARCHAR(40) NOT NULL, NFCE INT, DATA_VENDA TIMESTAMP)"));
        ComandosSQL(S("CREATE TABLE XML_NFCE (ID INT NOT NULL PRIMARY KEY, NUMERO INT, "
                      "CNPJ_CPF_DEST VARCHAR(25), CAIXA INT, DATA_AUT TIMESTAMP, CHAVE "
                      "VARCHAR(100), ARQ_XML BLOB SUB_TYPE 1 SEGMENT SIZE 1024)"));
        // Brings the index of PIX and PICPAY in line with the numbers used when the forms were
        // inserted, 17 in step 1078 and 18 in step 1065. The rows are found by description.
        ComandosSQL(
            S("UPDATE INDICE_FORMA_PAGAMENTO SET INDICE = '17' WHERE DESCRICAO_ECF = 'PIX'"));
        ComandosSQL(
            S("UPDATE INDICE_FORMA_PAGAMENTO SET INDICE = '18' WHERE DESCRICAO_ECF = 'PICPAY'"));
        ComandosSQL(S("UPDATE FORMAS_PAGAMENTO SET USAR_PAF_ECF = 'S' WHERE DESCRICAO = 'PIX'"));
        InsereFormaPagamento(10, "VALE ALIMENTACAO", "DN", "N", "10");
        for (const char* arquivo : {"FisECF001.ini", "FisECF001.BUF", "ARQUIVO.TXT", "config.bak",
                                    "config.pdv", "config_paf.bak", "dadosconfig.s3db"})
            ApagaArquivo(S(arquivo));
    });

    Etapa(1093, 1093, [this] {
        ComandosSQL(S("UPDATE PARAMETROS SET IMPORTA_DAV_AVISO_ESTOQUE = 'S'"));
        ComandosSQL(S("CREATE GENERATOR GEN_XML_NFCE_ID"));
        // The trigger assigns an ID only when the insert leaves it null, so an explicit ID is
        // kept. The generator has to exist before the trigger that names it is created.
        ComandosSQL(S("CREATE TRIGGER XML_NFCE_BI FOR XML_NFCE ACTIVE BEFORE INSERT POSITION 0 AS "
                      "BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_XML_NFCE_ID, 1); END"));
        Dados([this] {
            QSqlDatabase dm = BancoDM();
            QVariant maior;
            {
                TTransacao t(dm);
                // MAX over an empty table still returns one row, holding null. The isNull test
                // below therefore decides whether there is a value to hand to SetGenerator, and an
                // empty table leaves the new generator as created.
                QSqlQuery q = ExecutaSql(dm, S("SELECT MAX(ID) AS ID FROM XML_NFCE"));
                if (q.next())
                    maior = q.value(0);
                t.Commit();
            }
            if (!maior.isNull())
                SetGenerator(dm, "GEN_XML_NFCE_ID", maior);
        });
        ApagaArquivo(S("Atualizacao\\AT_NFCe.exe"));
    });

    Etapa(1095, 1095, [this] {
        // Removes the cancelled marks from sales whose code and status both say authorised.
        // Requiring both 100 and 'Autorizada' leaves alone a sale on which the two disagree.
        ComandosSQL(S("UPDATE VENDAS SET CANCELADA_VEN = 0, NFCE_CANCELADA = 'N' WHERE "
                      "NFCE_CSTAT = 100 AND NFCE_STATUS = 'Autorizada' AND (CANCELADA_VEN = 1 OR "
                      "NFCE_CANCELADA = 'S')"));
        ComandosSQL(S("CREATE TABLE VENDAS_INUTILIZADAS (ID INT NOT NULL PRIMARY KEY, "
                      "NFCE_NUM_INI INT, NFCE_NUM_FIN INT, DATA_AUT TIMESTAMP, CHAVE_NFCE "
                      "VARCHAR(100), NFCE_STATUS VARCHAR(20), NFCE_RETORNO VARCHAR(500), "
                      "NFCE_VERSAO VARCHAR(10))"));
        ComandosSQL(S("CREATE GENERATOR GEN_VENDAS_INUTILIZADAS_ID"));
        ComandosSQL(S("CREATE TRIGGER VENDAS_INUTILIZADAS_BI FOR VENDAS_INUTILIZADAS ACTIVE "
                      "BEFORE INSERT POSITION 0 AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = "
                      "GEN_ID(GEN_VENDAS_INUTILIZADAS_ID, 1); END"));
        Dados([this] {
            if (!ConectaRetaguarda())
                SemRetaguarda(S("Sem conexão com VELK - 1095"));
            QSqlDatabase rb = Retaguarda.Banco();
            // Repeats the generator alignment of step 1093, this time on the back office database
            // and for the highest CONTREG of the ES table. A null maximum again means an empty
            // table, and the generator is left alone.
            QVariant maior;
            {
                TTransacao t(rb);
                QSqlQuery q = ExecutaSql(rb, S("SELECT MAX(CONTREG) AS VNREG FROM ES"));
                if (q.next())
                    maior = q.value(0);
                t.Commit();
            }
            if (!maior.isNull())
                SetGenerator(rb, "es_contreg_gen", maior);
        });
    });

    Etapa(1099, 1099, [this] {
        const struct {
            const char* coluna;
            const char* tipo;
            const char* valor;
        } colunas[] = {{"INUTILIZAR_NFCE_AUTO", "CHAR(1)", "'N'"},
                       {"ENVIAR_NFCE_AUTO", "CHAR(1)", "'N'"},
                       {"N_TENTATIVAS_REENVIO", "INTEGER", "1"},
                       {"ENVIO_TIMEOUT", "INTEGER", "10000"}};
        // Column, type and value are placed in the text, since SQL parameters cannot stand for
        // names. The row for ENVIO_TIMEOUT gives "ADD ENVIO_TIMEOUT INTEGER" and then "SET
        // ENVIO_TIMEOUT = 10000 WHERE ENVIO_TIMEOUT IS NULL"; arg replaces both uses of %1. Text
        // values carry their own quotes in the list, as in "'N'".
        for (const auto& c : colunas) {
            ComandosSQL(S("ALTER TABLE PARAMETROS ADD %1 %2").arg(S(c.coluna), S(c.tipo)));
            ComandosSQL(
                S("UPDATE PARAMETROS SET %1 = %2 WHERE %1 IS NULL").arg(S(c.coluna), S(c.valor)));
        }
    });

    Etapa(1100, 1100, [this] {
        ComandosSQL(S("ALTER TABLE PARAMETROS ALTER N_TENTANIVAS_REENVIO TO N_TENTATIVAS_REENVIO"));
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD AVISO_BACKUP_CLOSE CHAR(1)"));
        ComandosSQL(
            S("UPDATE PARAMETROS SET AVISO_BACKUP_CLOSE = 'N' WHERE AVISO_BACKUP_CLOSE IS NULL"));
    });

    Etapa(1102, 1102, [this] {
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD NFCE_OBSERVACAO VARCHAR(500)"));
        ComandosSQL(S("UPDATE PARAMETROS SET NFCE_OBSERVACAO = 'VOLTE SEMPRE' "
                      "WHERE NFCE_OBSERVACAO IS NULL"));
        Dados([this] {
            QSqlDatabase db = Banco();
            TTransacao t(db);
            // Unlike step 1070, this touches only rows that still use the default account. An
            // installation that set up its own mail account keeps its server, port and password.
            ExecutaSql(db,
                       S("UPDATE PARAMETROS SET SERVIDOR_SMTP = :SERVIDOR, PORTA_SMTP = '465', "
                         "SENHA_SMTP = :SENHA, SMTP_CONEXAO_SEGURA_SSL = 'S' "
                         "WHERE USUARIO_SMTP = :CONTA"),
                       {{"SERVIDOR", ConfInstalacao::ServidorEmailPadrao()},
                        {"SENHA", EmbaralhaSenha(ConfInstalacao::SenhaEmailPadrao())},
                        {"CONTA", ConfInstalacao::ContaEmailPadrao()}});
            t.Commit();
        });
        Dados([this] {
            QSqlDatabase db = Banco();
            TTransacao t(db);
            QList<QList<QVariant>> vendas;
            {
                // The order of these six columns is fixed by the insert below, which reads them as
                // v[0] to v[5]. A sale qualifies by its status text or by code 102, so one
                // recorded in only one of the two ways is still found.
                QSqlQuery q = ExecutaSql(
                    db, S("SELECT NFCE_NUM, NFCE_DATA_AUT, CHAVE_NFCE, NFCE_STATUS, NFCE_RETORNO, "
                          "NFCE_VERSAO FROM VENDAS WHERE NFCE_STATUS = 'Inutilizada' OR "
                          "NFCE_CSTAT = 102"));
                while (q.next()) {
                    QList<QVariant> v;
                    for (int i = 0; i < 6; ++i)
                        v << q.value(i);
                    vendas << v;
                }
            }
            // The table is emptied only when there is something to put in its place. Without this
            // test, a database with no such sales would lose the rows of VENDAS_INUTILIZADAS
            // already stored. The delete and the inserts share one transaction and take effect
            // together.
            if (!vendas.isEmpty()) {
                ExecutaSql(db, S("DELETE FROM VENDAS_INUTILIZADAS"));
                for (const auto& v : vendas)
                    ExecutaSql(db,
                               S("INSERT INTO VENDAS_INUTILIZADAS (NFCE_NUM_INI, NFCE_NUM_FIN, "
                                 "DATA_AUT, CHAVE_NFCE, NFCE_STATUS, NFCE_RETORNO, NFCE_VERSAO) "
                                 "VALUES (:NUM, :NUM, :DATA, :CHAVE, :STATUS, :RETORNO, :VERSAO)"),
                               {{"NUM", v[0]},
                                {"DATA", v[1]},
                                {"CHAVE", v[2]},
                                {"STATUS", v[3]},
                                {"RETORNO", v[4]},
                                {"VERSAO", v[5]}});
            }
            t.Commit();
        });
    });

    Etapa(1103, 1103, [this] {
        // An inactive trigger keeps its definition in Firebird but no longer fires, so these can
        // be switched on again without being rewritten. They are switched off before the product
        // of earlier activity, SCRIPTS_REPLICA_CAIXA, is emptied below.
        for (const char* gatilho :
             {"TG_INSERT_SCRIPTS_CAIXAS", "TG_INSERT_SCRIPT_CAIXA", "TG_UPDATE_SCRIPT_CAIXA",
              "TG_DELETE_SCRIPT_CAIXA", "TG_INSERT_ESTOQUE", "TG_UPDATE_ESTOQUE",
              "TG_DELETE_ESTOQUE", "TG_INSERT_SCRIPT_PRODUTO", "TG_UPDATE_SCRIPT_PRODUTO",
              "TG_DELETE_SCRIPT_PRODUTO"})
            ComandosSQL(S("ALTER TRIGGER %1 INACTIVE").arg(S(gatilho)));
        Dados([this] {
            QSqlDatabase dm = BancoDM();
            TTransacao t(dm);
            ExecutaSql(dm, S("DELETE FROM SCRIPTS_REPLICA_CAIXA"));
            t.Commit();
        });
        // A default applies to rows inserted from now on and does not change stored nulls, which
        // is why an update follows. That update asks for all three columns to be null; a row with
        // even one of them filled is not touched, so no computed share is overwritten with 0.
        for (const char* coluna : {"RATEIO_PERCDESC", "RATEIO_VALORDESC", "VALOR_LIQUIDO"})
            ComandosSQL(S("ALTER TABLE ITENS_VENDA ALTER %1 SET DEFAULT 0").arg(S(coluna)));
        Dados([this] {
            QSqlDatabase dm = BancoDM();
            TTransacao t(dm);
            ExecutaSql(dm, S("UPDATE ITENS_VENDA SET RATEIO_PERCDESC = 0, RATEIO_VALORDESC = 0, "
                             "VALOR_LIQUIDO = 0 WHERE RATEIO_PERCDESC IS NULL AND "
                             "RATEIO_VALORDESC IS NULL AND VALOR_LIQUIDO IS NULL"));
            t.Commit();
        });
        Dados([this] {
            QSqlDatabase dm = BancoDM();
            TTransacao t(dm);
            QList<QVariant> numeros;
            {
                // Selects stored XML rows dated before 2018 or lacking a key, and the loop below
                // tries to complete them from VENDAS. The numbers are collected first because the
                // update changes both columns of this filter.
                QSqlQuery q = ExecutaSql(dm,
                                         S("SELECT NUMERO FROM XML_NFCE WHERE DATA_AUT < :DATA "
                                           "OR CHAVE IS NULL"),
                                         {{"DATA", QDate(2018, 1, 1)}});
                while (q.next())
                    numeros << q.value(0);
            }
            for (const QVariant& numero : numeros) {
                // The try block is inside the loop while the transaction is outside it. A
                // statement that fails in Firebird undoes its own work and leaves the transaction
                // open, so the row is logged, the next one is handled, and the commit keeps what
                // succeeded.
                try {
                    QSqlQuery v = ExecutaSql(dm,
                                             S("SELECT NFCE_DATA_AUT, CHAVE_NFCE FROM VENDAS WHERE "
                                               "COD_VEN = :NUMERO AND CHAVE_NFCE IS NOT NULL"),
                                             {{"NUMERO", numero}});
                    if (v.next()) {
                        // Both values are copied before finish(), which drops the current row.
                        // When no sale with a key matches the number, the XML row stays as it is.
                        const QVariant data = v.value(0), chave = v.value(1);
                        v.finish();
                        ExecutaSql(dm,
                                   S("UPDATE XML_NFCE SET DATA_AUT=:DATA_AUT, CHAVE=:CHAVE WHERE "
                                     "NUMERO=:NUMERO"),
                                   {{"DATA_AUT", data}, {"CHAVE", chave}, {"NUMERO", numero}});
                    }
                } catch (const std::exception& e) {
                    GravaLog(S("Atualização 1103: XML %1: %2").arg(numero.toString(), S(e.what())));
                }
            }
            t.Commit();
        });
    });

    Etapa(1104, 1104, [this] {
        ComandosSQL(S("ALTER TABLE CAIXA ADD ATIVO CHAR(1)"));
        // Starts with no terminal active, by filling the new column with 'N'. The block after it
        // then sets 'S' on the one terminal whose number is in CONF.INI.
        ComandosSQL(S("UPDATE CAIXA SET ATIVO = 'N' WHERE ATIVO IS NULL"));
        Dados([this] {
            bool ok = false;
            const int caixa = LeConf(ConfIni::Caixa).trimmed().toInt(&ok);
            // An empty or non-numeric entry stops the block with an exception instead of
            // continuing with 0, which toInt returns on failure. CodCaixa is assigned after the
            // check, so a bad entry does not change it. The second block of this step and step
            // 1124 read that member.
            if (!ok)
                throw std::runtime_error("Caixa do CONF.INI não é um número");
            CodCaixa = caixa;
            QSqlDatabase dm = BancoDM();
            TTransacao t(dm);
            ExecutaSql(dm, S("UPDATE CAIXA SET ATIVO = 'S' WHERE COD_CAI = :CAIXA"),
                       {{"CAIXA", CodCaixa}});
            t.Commit();
        });
        Dados([this] {
            QSqlDatabase dm = BancoDM();
            const struct {
                int forma;
                const char* indice;
                const char* descricao;
            } formas[] = {{9, "17", "PIX"}, {10, "10", "VALE ALIMENTACAO"}};
            for (const auto& f : formas) {
                try {
                    TTransacao t(dm);
                    // The insert is skipped when this terminal already has either the index or the
                    // description, so a form entered by hand under another index is not doubled.
                    // For PIX the test looks for '17' or 'PIX'. Each form has its own transaction,
                    // and a failure with one is logged without stopping the other.
                    QSqlQuery q = ExecutaSql(dm,
                                             S("SELECT COUNT(*) FROM INDICE_FORMA_PAGAMENTO WHERE "
                                               "COD_CAIXA = :CAIXA AND (INDICE = :INDICE OR "
                                               "DESCRICAO_ECF = :DESCRICAO)"),
                                             {{"CAIXA", CodCaixa},
                                              {"INDICE", S(f.indice)},
                                              {"DESCRICAO", S(f.descricao)}});
                    const bool existe = q.next() && q.value(0).toInt() > 0;
                    q.finish();
                    if (!existe)
                        ExecutaSql(dm,
                                   S("INSERT INTO INDICE_FORMA_PAGAMENTO (COD_CAIXA, COD_EMP, "
                                     "COD_FORMA, INDICE, DESCRICAO_ECF) VALUES (:CAIXA, 1, "
                                     ":FORMA, :INDICE, :DESCRICAO)"),
                                   {{"CAIXA", CodCaixa},
                                    {"FORMA", f.forma},
                                    {"INDICE", S(f.indice)},
                                    {"DESCRICAO", S(f.descricao)}});
                    t.Commit();
                } catch (const std::exception& e) {
                    GravaLog(S("Atualização 1104: ") + S(e.what()));
                }
            }
        });
    });

    Etapa(1105, 1105, [this] {
        ComandosSQL(S("UPDATE PARAMETROS SET N_TENTATIVAS_REENVIO = 0, ENVIO_TIMEOUT = 10000"));
        try {
            GravaConf(ConfIni::SKIN, S("padrao"));
        } catch (const std::exception& e) {
            GravaLog(S("Atualização 1105: ") + S(e.what()));
        }
        // The folders must exist before the moves below, since a rename into a missing folder
        // fails and Move does not report it.
        CriaPasta(S("Skin\\padrao"));
        CriaPasta(S("Skin\\personalizado"));
        for (const char* arquivo : {"Fundo.jpg", "fechavenda.jpg", "Login.jpg"})
            Move(S("Skin\\") + S(arquivo), S("Skin\\personalizado\\") + S(arquivo));
        ApagaArquivo(S("Skin\\logores.png"));
        // A background image in the custom folder means the terminal uses its own skin. That
        // folder then also needs a logores.jpg, which is copied from the standard skin. An image
        // already there is kept, and QFile::copy would refuse to replace it in any case.
        if (QFileInfo(Pasta(S("Skin\\personalizado\\Fundo.jpg"))).isFile()) {
            const QString destino = Pasta(S("Skin\\personalizado\\logores.jpg"));
            if (!QFileInfo::exists(destino))
                QFile::copy(Pasta(S("Skin\\padrao\\logores.jpg")), destino);
        }
        for (const char* arquivo : {"tef.jpg", "tefentrada.jpg", "tefmenu.jpg", "carregando.jpg",
                                    "balanca.jpg", "troco.jpg", "logo_velk.jpg"})
            Move(S("Skin\\") + S(arquivo), S("Skin\\personalizado\\") + S(arquivo));
        ComandosSQL(S("UPDATE PARAMETROS SET CAMINHO_LOGOMARCA_DANFE = NULL"));
        // Points the company picture to the standard skin folder, because logo_velk.jpg has just
        // been moved away from the place step 1007 stored in this column. The statement comes
        // after the moves and replaces whatever path was there.
        ComandosSQL(S("UPDATE EMPRESA SET CAMINHO_FOTO_EMP = :CAMINHO"),
                    {{"CAMINHO", CaminhoNaPastaPrograma(S("Skin\\padrao\\logo_velk.jpg"))}});
    });

    Etapa(1107, 1107, [this] {
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD EXIBE_NOTA_VERSAO CHAR(1)"));
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD BASE_ICMS_XML CHAR(1)"));
        ComandosSQL(S("UPDATE PARAMETROS SET BASE_ICMS_XML = 'N' WHERE BASE_ICMS_XML IS NULL"));
        ComandosSQL(
            S("UPDATE CAIXA SET CAMINHO_BANCO = :CAMINHO"),
            {{"CAMINHO", S("127.0.0.1:") + CaminhoNaPastaPrograma(S("Database\\FRENTE.FDB"))}});
        CriaPasta(S("NFCe\\_Importar"));
        ApagaArquivo(S("Capicom\\instala.bat"));
        Dados([this] {
            Atividade(S("Atualizando Tabela IBGE, aguarde..."));
            QSqlDatabase db = Banco();
            try {
                // The table is created and committed in its own transaction, since Firebird makes
                // a new table usable by other statements once its creation is committed. If
                // creation fails, for instance because the table exists, the error is logged and
                // the copy below goes on.
                TTransacao t(db);
                ExecutaSql(db, S("CREATE TABLE CIDADES (NREG INTEGER NOT NULL, IBGE_CODIGO_UF "
                                 "INTEGER NOT NULL, IBGE_CODIGO_CIDADE INTEGER NOT NULL, "
                                 "NOMECIDADE VARCHAR(30), SIGLA VARCHAR(2), NOME_UF VARCHAR(50))"));
                t.Commit();
            } catch (const std::exception& e) {
                GravaLog(S("Atualização 1107: ") + S(e.what()));
            }
            if (!ConectaRetaguarda())
                SemRetaguarda(S("Sem conexão com VELK - 1107"));
            QSqlDatabase dm = BancoDM();
            // Two transactions are open at once: t writes the local table and tr reads the back
            // office one. The delete and the inserts belong to t, so the old city list is replaced
            // in a single commit, and an exception while reading leaves before that commit is
            // reached.
            TTransacao t(dm);
            ExecutaSql(dm, S("DELETE FROM CIDADES"));
            QSqlDatabase rb = Retaguarda.Banco();
            TTransacao tr(rb);
            QSqlQuery q = ExecutaSql(rb, S("SELECT NREG, IBGE_CODIGO_UF, IBGE_CODIGO_CIDADE, "
                                           "NOMECIDADE, SIGLA, NOME_UF FROM CIDADES"));
            while (q.next()) {
                try {
                    ExecutaSql(dm,
                               S("INSERT INTO CIDADES (NREG, IBGE_CODIGO_UF, IBGE_CODIGO_CIDADE, "
                                 "NOMECIDADE, SIGLA, NOME_UF) VALUES (:NREG, :UF, :CIDADE, :NOME, "
                                 ":SIGLA, :NOME_UF)"),
                               {{"NREG", q.value(0)},
                                {"UF", q.value(1)},
                                {"CIDADE", q.value(2)},
                                {"NOME", q.value(3)},
                                {"SIGLA", q.value(4)},
                                {"NOME_UF", q.value(5)}});
                } catch (const std::exception& e) {
                    // A city that cannot be inserted is logged and left out, and the copy goes on
                    // with the next row of the back office query. The local list can therefore be
                    // shorter than the source.
                    GravaLog(S("Atualização 1107: cidade: ") + S(e.what()));
                }
            }
            q.finish();
            tr.Commit();
            t.Commit();
        });
        // The key of this list is the IBGE state code, the same one that IBGE_CODIGO_UF holds; 31,
        // for example, sets MG and MINAS GERAIS on each city of that state. The list covers the 26
        // states and the federal district, and its updates come after the copy so that they also
        // act on the rows just inserted.
        const struct {
            int codigo;
            const char* sigla;
            const char* nome;
        } estados[] = {{11, "RO", "RONDONIA"},
                       {12, "AC", "ACRE"},
                       {13, "AM", "AMAZONAS"},
                       {14, "RR", "RORAIMA"},
                       {15, "PA", "PARA"},
                       {16, "AP", "AMAPA"},
                       {17, "TO", "TOCANTINS"},
                       {21, "MA", "MARANHAO"},
                       {22, "PI", "PIAUI"},
                       {23, "CE", "CEARA"},
                       {24, "RN", "RIO GRANDE DO NORTE"},
                       {25, "PB", "PARAIBA"},
                       {26, "PE", "PERNAMBUCO"},
                       {27, "AL", "ALAGOAS"},
                       {28, "SE", "SERGIPE"},
                       {29, "BA", "BAHIA"},
                       {31, "MG", "MINAS GERAIS"},
                       {32, "ES", "ESPIRITO SANTO"},
                       {33, "RJ", "RIO DE JANEIRO"},
                       {35, "SP", "SAO PAULO"},
                       {41, "PR", "PARANA"},
                       {42, "SC", "SANTA CATARINA"},
                       {43, "RS", "RIO GRANDE DO SUL"},
                       {50, "MS", "MATO GROSSO DO SUL"},
                       {51, "MT", "MATO GROSSO"},
                       {52, "GO", "GOIAS"},
                       {53, "DF", "DISTRITO FEDERAL"}};
        for (const auto& e : estados)
            ComandosSQL(S("UPDATE CIDADES SET SIGLA = :SIGLA, NOME_UF = :NOME WHERE "
                          "IBGE_CODIGO_UF = :UF"),
                        {{"SIGLA", S(e.sigla)}, {"NOME", S(e.nome)}, {"UF", e.codigo}});
    });

    Etapa(1108, 1108, [this] {
        CriaPasta(S("XMLs"));
        CriaPasta(S("XMLs\\AUTORIZADOS"));
        ComandosSQL(
            S("UPDATE PARAMETROS SET COPIA_XML_CLIENTE = 'S' WHERE COPIA_XML_CLIENTE IS NULL"));
    });

    Etapa(1110, 1110, [this] {
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD DATA_ATUALIZACAO_CLIENTES TIMESTAMP"));
        ComandosSQL(S("DELETE FROM CONTAS_RECEBER_ADM_CARTAO"));
        ComandosSQL(S("UPDATE VENDAS SET cest = REPLACE(cest, '.', '')"));
        // CEST check: not counted, done in both passes.
        try {
            QSqlDatabase dm = BancoDM();
            TTransacao t(dm);
            QList<std::pair<int, QString>> produtos;
            {
                QSqlQuery q =
                    ExecutaSql(dm, S("SELECT COD_PRO, CEST FROM PRODUTO WHERE CEST IS NOT NULL"));
                while (q.next())
                    produtos.append({q.value(0).toInt(), q.value(1).toString()});
            }
            // The test looks at the first seven characters and wants seven digits among them.
            // "2106400" passes. "21.064.00" is cut to "21.064.", which has five digits, and the
            // product's CEST becomes null. A longer value that begins with seven digits is kept
            // unchanged, as the check does not rewrite it.
            for (const auto& [produto, cest] : produtos) {
                if (SomenteNumeros(cest.trimmed().left(7)).size() != 7)
                    ExecutaSql(dm, S("UPDATE PRODUTO SET CEST = NULL WHERE COD_PRO = :P"),
                               {{"P", produto}});
            }
            // The clearing of the CEST codes takes effect together here. An exception before this
            // point is caught below and logged, so this check cannot keep the step from finishing.
            t.Commit();
        } catch (const std::exception& e) {
            GravaLog(S("Atualização 1110: CEST: ") + S(e.what()));
        }
    });

    Etapa(1112, 1112, [this] {
        ComandosSQL(S("ALTER TABLE VENDAS ADD NDAV INTEGER"));
        ComandosSQL(S("ALTER TABLE ORCAMENTO ADD NFCE INTEGER"));
        ComandosSQL(S("CREATE TABLE ORCAMENTO_FORMAS_PAGAMENTO (CODIGO INTEGER NOT NULL, DAV "
                      "INTEGER NOT NULL, ID_CONTROLE INTEGER NOT NULL, ID_CONDPGTO INTEGER NOT "
                      "NULL, DESCRICAO VARCHAR(60), VALOR DOUBLE PRECISION NOT NULL)"));
        Dados([this] {
            if (!ConectaRetaguarda())
                SemRetaguarda(S("Sem conexão com VELK - 1112"));
            // The three columns go in as separate statements, while step 1162 adds two columns in
            // one. In a single ALTER TABLE, one column that already exists makes the whole
            // statement fail; separate statements are judged one by one.
            ComandosRetaguarda({S("ALTER TABLE MOV ADD NFCE_NUM INTEGER"),
                                S("ALTER TABLE MOV ADD NFCE_STATUS INTEGER"),
                                S("ALTER TABLE MOV ADD NFCE_DATA TIMESTAMP")});
        });
    });

    Etapa(1114, 1114, [this] {
        for (const char* arquivo : {"VELKFRENTE.TXT", "VELKFRENTE.INI", "VELKFRENTE.BUF"})
            ApagaArquivo(S(arquivo));
        LimpaPasta(Pasta(S("Temp")));
    });

    Etapa(1120, 1120, [this] {
        // Gives group 22 to products without an in-state ICMS group. Step 1247 runs the same kind
        // of update with 19, so it acts on products that were left null after this one, and a
        // product set here keeps its 22.
        ComandosSQL(S("UPDATE PRODUTO SET ICMS_CF_EST = 22 WHERE ICMS_CF_EST IS NULL"));
    });

    Etapa(1121, 1121, [this] {
        const struct {
            const char* coluna;
            int valor;
        } colunas[] = {
            {"SSLTYPE", 0}, {"CRYPTLIB", 3}, {"HTTPLIB", 2}, {"SSLLIB", 4}, {"XMLSIGNLIB", 4}};
        // The two arg calls work in turn: the first fills both places of %1 with the column name,
        // the second puts the number in %2. For CRYPTLIB that gives "SET CRYPTLIB = 3 WHERE
        // CRYPTLIB IS NULL". The types are fixed as INTEGER, so the values need no quotes.
        for (const auto& c : colunas) {
            ComandosSQL(S("ALTER TABLE PARAMETROS ADD %1 INTEGER").arg(S(c.coluna)));
            ComandosSQL(
                S("UPDATE PARAMETROS SET %1 = %2 WHERE %1 IS NULL").arg(S(c.coluna)).arg(c.valor));
        }
    });

    Etapa(1124, 1124, [this] {
        // The tax group is inserted before the INDICE_ECF rows that refer to it by code 25. The
        // same text is used for both index rows, first for terminal 1 and then for the terminal of
        // this installation through LinhaDoTerminal.
        ComandosSQL(S("INSERT INTO GRUPO_ICMS (COD_GRP, NOME_GRP, ALIQUOTA_GRP, TIPO_GRP, CST, "
                      "ICMS_SERVICO_GRP, ECF) VALUES (25, 'TRIBUTADO ICMS 20%', 20, 'TRI', '000', "
                      "'I', 'S')"));
        const QString indice = S("INSERT INTO INDICE_ECF (COD_CAI, COD_EMP, COD_GRP, INDICE_ECF, "
                                 "INDICE_R03) VALUES (:CAIXA, 1, 25, '20T', '20T2000')");
        ComandosSQL(indice, {{"CAIXA", 1}});
        LinhaDoTerminal(indice, {{"CAIXA", CodCaixa}});
    });

    Etapa(1128, 1128, [this] {
        const int administrador = ConfInstalacao::CodAdministrador();
        // Uses the same test on the code as step 1053, but updates a user that exists instead of
        // inserting one. The name and password of that user are replaced; when no row has the
        // code, nothing changes.
        if (administrador >= 0) {
            const QString hash = ConfInstalacao::HashSenhaAdministradorReset();
            ComandosSQL(S("UPDATE USUARIO SET NOME_USU = 'ADMIN', SENHA_USU = :SENHA "
                          "WHERE COD_USU = :COD"),
                        {{"SENHA", EhHashSenha(hash) ? QVariant(hash) : QVariant()},
                         {"COD", administrador}});
        }
        ComandosSQL(S("UPDATE VENDAS SET r04_nome_cliente = REPLACE(r04_nome_cliente, "
                      "'Cliente : ', '')"));
        // Writes 5 on each row without asking for null, so it replaces the 0 that step 1121 gave
        // to SSLTYPE.
        ComandosSQL(S("UPDATE PARAMETROS SET SSLTYPE = 5"));
    });

    Etapa(1131, 1131, [this] {
        try {
            const QString caminho =
                LeIniArquivo(ConfIni::Caminho(), S(ConfIni::SecaoLocal), S("CaminhoBancoServer"))
                    .trimmed();
            // Detects a bare Windows path by its second and third characters. "C:\dados\banco.fdb"
            // has ":\" there and gets the local host in front, the host:path form in which
            // Firebird connects through its server. After that, or with another host already
            // present, the two characters differ and the entry is left alone, so the prefix is not
            // added twice.
            if (caminho.mid(1, 2) == u":\\")
                GravaConf(ConfIni::CaminhoBancoServer, S("127.0.0.1:") + caminho);
        } catch (const std::exception& e) {
            GravaLog(S("Atualização 1131: ") + S(e.what()));
        }
        ComandosSQL(S("UPDATE PARAMETROS SET ENVIO_TIMEOUT = 20000 WHERE ENVIO_TIMEOUT IS NULL"));
    });

    Etapa(1132, 1132, [this] {
        ComandosSQL(S("UPDATE CAIXA SET PORTA_BALANCA = 1, BAUD_BALANCA = 9600 "
                      "WHERE INDICE_BALANCA = 0"));
    });

    Etapa(1136, 1136, [this] {
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD SENHA_DESCONTO CHAR(1)"));
        ComandosSQL(S("UPDATE PARAMETROS SET SENHA_DESCONTO = 'S' WHERE SENHA_DESCONTO IS NULL"));
    });

    Etapa(1137, 1137, [this] {
        ComandosSQL(S("UPDATE FORMAS_PAGAMENTO SET TIPO = 'PX' WHERE DESCRICAO = 'PIX'"));
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD IMPORTA_USER_AUTO CHAR(1)"));
        ComandosSQL(
            S("UPDATE PARAMETROS SET IMPORTA_USER_AUTO = 'N' WHERE IMPORTA_USER_AUTO IS NULL"));
    });

    Etapa(1138, 1138, [this] {
        try {
            // Writes N only where the entry is missing or blank, so a choice already made in
            // CONF.INI is kept.
            if (LeConf(ConfIni::DESATIVAR_MULTEMP).trimmed().isEmpty())
                GravaConf(ConfIni::DESATIVAR_MULTEMP, S("N"));
        } catch (const std::exception& e) {
            GravaLog(S("Atualização 1138: ") + S(e.what()));
        }
    });

    // Four decimal places for the quantity and the unit price of the items:
    // the statement converts the stored values and keeps the domains' names.
    Etapa(1140, 1140, [this] {
        // Puts the opening date in the place of the Delphi zero date, so those records no longer
        // appear to have been closed in 1899. Records with a null closing date do not match and
        // stay null.
        ComandosSQL(S("UPDATE ABRE_FECHA_CAIXA SET DATA_FECHA = DATA_ABRE "
                      "WHERE DATA_FECHA = '30.12.1899'"));
        ComandosSQL(S("ALTER TABLE ITENS_VENDA ALTER QUANT TYPE NUMERIC(18,4)"));
    });

    Etapa(1142, 1142,
          [this] { ComandosSQL(S("ALTER TABLE ITENS_VENDA ALTER VALOR TYPE NUMERIC(18,4)")); });

    Etapa(1143, 1143, [this] {
        Dados([this] {
            Atividade(S("Validando NCM dos produtos, aguarde..."));
            QSqlDatabase db = Banco();
            TTransacao t(db);
            QList<std::pair<int, QString>> produtos;
            {
                QSqlQuery q =
                    ExecutaSql(db, S("SELECT COD_PRO, COD_NCM FROM PRODUTO ORDER BY COD_PRO"));
                while (q.next())
                    produtos.append({q.value(0).toInt(), q.value(1).toString()});
            }
            // Rewrites the NCM of each product as digits only, cut to eight: "8471.30.12" becomes
            // "84713012". A null code reads as empty text and is written back as empty text. The
            // failure of one product is logged, and the single commit after the loop keeps the
            // rest.
            for (const auto& [produto, ncm] : produtos) {
                try {
                    ExecutaSql(db, S("UPDATE PRODUTO SET COD_NCM = :NCM WHERE COD_PRO = :P"),
                               {{"NCM", SomenteNumeros(ncm).trimmed().left(8)}, {"P", produto}});
                } catch (const std::exception& e) {
                    GravaLog(S("Atualização 1143: produto %1: %2").arg(produto).arg(S(e.what())));
                }
            }
            t.Commit();
        });
    });
}

// Third part of the chain. Besides schema changes it has work that depends on the installation:
// steps 1149 and 1152 act differently for several companies or without a back office. The two
// lambdas declared midway, sinalizador and reserva, can serve only the steps placed after them.
void TRestruturaBanco::PassosAte1271() {
    Etapa(1144, 1144, [this] {
        ComandosSQL(S("ALTER TABLE VENDAS ADD ARQ_XML BLOB SUB_TYPE 1 SEGMENT SIZE 1024, "
                      "ADD EXPORTADO_VELK CHAR(1)"));
        ComandosSQL(S("UPDATE PARAMETROS SET MOSTRAR_SOMENTE_PROD_COM_EST = 'N' "
                      "WHERE MOSTRAR_SOMENTE_PROD_COM_EST IS NULL"));
    });

    Etapa(1149, 1149, [this] {
        Dados([this] {
            // With several companies there is no single CNPJ to name the folders after, so the
            // file work is skipped. This return, like the one for an empty CNPJ, ends just the
            // function given to Dados; the table statements of the step come after it and are
            // still issued.
            if (MultiEmpresa)
                return;
            try {
                QSqlDatabase db = Banco();
                {
                    TTransacao t(db);
                    QSqlQuery q = ExecutaSql(db, S("SELECT FIRST 1 CNPJ_EMP FROM EMPRESA"));
                    CNPJEmitente = q.next() ? q.value(0).toString().trimmed() : QString();
                    t.Commit();
                }
                if (CNPJEmitente.isEmpty())
                    return;
                const char* pastas[] = {"NFCe\\Transmitidas\\", "NFCe\\Inutilizadas\\",
                                        "NFCe\\Canceladas\\"};
                // Each of the three NFC-e folders gets a subfolder named after the company's CNPJ.
                // They are created before the copy, and also when the copy was already done,
                // because this loop stands outside the XML_MOV_CNPJ test.
                for (const char* p : pastas)
                    CriaPasta(S(p) + CNPJEmitente);
                try {
                    // The XML_MOV_CNPJ entry records that the files were already copied. Anything
                    // other than S, a missing entry included, leads to a copy.
                    if (LeConf(ConfIni::XML_MOV_CNPJ).trimmed() != u"S") {
                        // The cleaning batch file of that folder is not started: its
                        // content is not this program's and nothing is run from a
                        // data folder.
                        GravaLog(S("XML P/ CNPJ - NFCe\\Transmitidas\\_Limpar.bat não executado"));
                        for (const char* p : pastas)
                            CopiaArquivos(nullptr, Pasta(S(p) + S("*.*")),
                                          Pasta(S(p) + CNPJEmitente), true);
                        // The mark is written after the three copies. If one of them throws, the
                        // inner catch logs it and the entry stays unset, so the copy is not
                        // recorded as done.
                        GravaConf(ConfIni::XML_MOV_CNPJ, S("S"));
                    }
                } catch (const std::exception& e) {
                    GravaLog(S("XML P/ CNPJ - COPY - ") + S(e.what()));
                }
            } catch (const std::exception& e) {
                GravaLog(S("XML P/ CNPJ - ") + S(e.what()));
            }
        });
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD MULTILOJA CHAR(1)"));
        ComandosSQL(S("UPDATE PARAMETROS SET MULTILOJA = 'N' WHERE MULTILOJA IS NULL"));
        ComandosSQL(
            S("CREATE TABLE LOJAS (CODIGO INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(100))"));
        ComandosSQL(S("CREATE TABLE LOJAS_ESTOQUE (CODIGO INTEGER NOT NULL PRIMARY KEY, COD_LOJA "
                      "INTEGER NOT NULL, COD_PRO INTEGER NOT NULL, ESTOQUE DOUBLE PRECISION NOT "
                      "NULL)"));
        ComandosSQL(
            S("CREATE TABLE LOJAS_CC (CODIGO INTEGER NOT NULL PRIMARY KEY, COD_LOJA INTEGER "
              "NOT NULL, COD_PRO INTEGER NOT NULL, DESCRICAO VARCHAR(64), QUANT DOUBLE "
              "PRECISION NOT NULL, DATA DATE, HORA TIME, TIPO VARCHAR(2), HISTORICO BLOB, "
              "EXP_VELK CHAR(1))"));
        ComandosSQL(S("ALTER TABLE ITENS_VENDA ADD MULTILOJA INTEGER"));
    });

    Etapa(1152, 1152, [this] {
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD PROD_QPS CHAR(1)"));
        // The lookup runs in both passes: it only chooses the statement.
        if (ConectaRetaguarda()) {
            QString status;
            try {
                // Verificar_ConfTela is a callback that may be unset, and calling it blindly would
                // fail. An unset callback, an exception or an answer other than SIM all lead to
                // 'N'.
                status = Retaguarda.Verificar_ConfTela
                             ? Retaguarda.Verificar_ConfTela(S("T_PROD_TDS_QPS"))
                             : QString();
            } catch (const std::exception&) {
                status.clear();
            }
            // Each path through this step issues exactly one statement here, so the number of
            // commands is the same whatever the lookup answers. With a back office its answer
            // replaces the stored value; without one, only a null is filled with 'N' and an
            // earlier 'S' survives.
            ComandosSQL(status == u"SIM" ? S("UPDATE PARAMETROS SET PROD_QPS = 'S'")
                                         : S("UPDATE PARAMETROS SET PROD_QPS = 'N'"));
        } else {
            ComandosSQL(S("UPDATE PARAMETROS SET PROD_QPS = 'N' WHERE PROD_QPS IS NULL"));
        }
    });

    Etapa(1162, 1162, [this] {
        ComandosSQL(S("ALTER TABLE ITENS_VENDA ADD CST_PIS CHAR(3), ADD CST_COFINS CHAR(3)"));
        Dados([this] {
            if (!ConectaRetaguarda())
                SemRetaguarda(S("Sem conexão com VELK - 1161"));
            ComandosRetaguarda(
                {S("ALTER TABLE LANCNFCE2 ADD CST_PIS CHAR(3), ADD CST_COFINS CHAR(3)")});
        });
        Dados([this] {
            if (!ConectaRetaguarda())
                SemRetaguarda(S("Sem conexão com VELK - 1162"));
            Atividade(S("Sincronizando produtos Monofásicos, aguarde..."));
            QSqlDatabase rb = Retaguarda.Banco();
            // The codes are read from the back office and that transaction is closed before the
            // local updates begin, so the two databases are not held open together as they are in
            // step 1107.
            QList<QVariant> produtos;
            {
                TTransacao t(rb);
                QSqlQuery q = ExecutaSql(rb, S("SELECT CODIGO, CST_PISCONF_SAI FROM PRODUTO "
                                               "WHERE CST_PISCONF_SAI = '04'"));
                while (q.next())
                    produtos << q.value(0);
                t.Commit();
            }
            QSqlDatabase dm = BancoDM();
            for (const QVariant& codigo : produtos) {
                try {
                    // One transaction per product: a failure is logged with its code and does not
                    // undo the products already marked. A code that does not exist locally matches
                    // no row and raises no error.
                    TTransacao t(dm);
                    ExecutaSql(dm,
                               S("UPDATE PRODUTO SET CST_PIS = '04', CST_COFINS = '04' "
                                 "WHERE COD_PRO = :CODIGO"),
                               {{"CODIGO", codigo}});
                    t.Commit();
                } catch (const std::exception& e) {
                    GravaLog(
                        S("Atualização 1162: produto %1: %2").arg(codigo.toString(), S(e.what())));
                }
            }
        });
    });

    Etapa(1164, 1164, [this] {
        Dados([this] {
            if (!ConectaRetaguarda())
                SemRetaguarda(S("Sem conexão com VELK - 1162"), true);
            Atividade(S("Sincronizando vendas com VELK, aguarde..."));
            QSqlDatabase rb = Retaguarda.Banco();
            int ultima = 0;
            {
                TTransacao t(rb);
                // Finds the highest sale number that the back office holds from more than 120 days
                // ago. Sales above it are marked 'N' in EXPORTADO_VELK: with 5000 as the answer,
                // 5001 and later are marked. With no old sale MAX is null, toInt gives 0, and each
                // sale with a positive number is marked.
                QSqlQuery q = ExecutaSql(rb,
                                         S("SELECT MAX(COD_VEN)COD_VEN FROM LANCNFCE1 WHERE "
                                           "NFCE_DATA_AUT<:NFCE_DATA_AUT"),
                                         {{"NFCE_DATA_AUT", velk::Hoje().addDays(-120)}});
                if (q.next())
                    ultima = q.value(0).toInt();
                t.Commit();
            }
            QSqlDatabase dm = BancoDM();
            TTransacao t(dm);
            ExecutaSql(dm, S("UPDATE VENDAS SET EXPORTADO_VELK = 'N' WHERE COD_VEN > :COD_VEN"),
                       {{"COD_VEN", ultima}});
            t.Commit();
        });
    });

    Etapa(1176, 1176, [this] {
        ComandosSQL(S("UPDATE CAIXA SET NFCE_SERIE = 1 WHERE NFCE_SERIE = 0"));
        ComandosSQL(S("UPDATE PARAMETROS SET NFCE_SERIE = 1 WHERE NFCE_SERIE = 0"));
        // The unique constraint is dropped, the column is widened and uniqueness is declared
        // again, in that order. Firebird gives names such as INTEG_900 to constraints declared
        // without one, so the new constraint gets a generated name too. Adding it fails if two
        // users share a name.
        ComandosSQL(S("ALTER TABLE USUARIO DROP CONSTRAINT INTEG_900"));
        ComandosSQL(S("ALTER TABLE USUARIO ALTER NOME_USU TYPE VARCHAR(15)"));
        ComandosSQL(S("ALTER TABLE USUARIO ADD UNIQUE (NOME_USU)"));
    });

    Etapa(1177, 1177, [this] {
        ComandosSQL(S("ALTER TABLE CAIXA ADD NFCE_ABRE_GAVETA_FINAL VARCHAR(1)"));
        ComandosSQL(S("UPDATE CAIXA SET NFCE_ABRE_GAVETA_FINAL = 'S' "
                      "WHERE NFCE_ABRE_GAVETA_FINAL IS NULL"));
    });

    Etapa(1182, 1182, [this] {
        ComandosSQL(S("UPDATE GRUPO_ICMS SET NOME_GRP = 'TRIBUTADO ICMS 17%' WHERE COD_GRP = 16"));
        // The rate is text with a decimal point, as in "16.87", and Firebird converts it when it
        // is stored; the comma in "16,87%" belongs only to the displayed name. The codes continue
        // after 25, which step 1124 inserted.
        const struct {
            int codigo;
            const char* nome;
            const char* aliquota;
        } grupos[] = {{26, "TRIBUTADO ICMS 4%", "4"},   {27, "TRIBUTADO ICMS 6%", "6"},
                      {28, "TRIBUTADO ICMS 10%", "10"}, {29, "TRIBUTADO ICMS 15%", "15"},
                      {30, "TRIBUTADO ICMS 16%", "16"}, {31, "TRIBUTADO ICMS 16,87%", "16.87"},
                      {32, "TRIBUTADO ICMS 23%", "23"}, {33, "TRIBUTADO ICMS 31%", "31"},
                      {34, "TRIBUTADO ICMS 35%", "35"}, {35, "TRIBUTADO ICMS 37%", "37"}};
        for (const auto& g : grupos)
            ComandosSQL(S("INSERT INTO GRUPO_ICMS (COD_GRP, NOME_GRP, ALIQUOTA_GRP, TIPO_GRP, CST, "
                          "ICMS_SERVICO_GRP, ECF) VALUES (:COD, :NOME, :ALIQUOTA, 'TRI', '000', "
                          "'I', 'S')"),
                        {{"COD", g.codigo}, {"NOME", S(g.nome)}, {"ALIQUOTA", S(g.aliquota)}});
    });

    // Adds a one-character flag to PARAMETROS and fills it where null. The quotes are part of the
    // statement, so callers pass a bare letter: "NFCE_SERV_ON" with "S" gives "SET NFCE_SERV_ON =
    // 'S' WHERE NFCE_SERV_ON IS NULL". This differs from the list of step 1099, where the value
    // brings its own quotes.
    const auto sinalizador = [this](const char* coluna, const char* valor) {
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD %1 CHAR(1)").arg(S(coluna)));
        ComandosSQL(S("UPDATE PARAMETROS SET %1 = '%2' WHERE %1 IS NULL").arg(S(coluna), S(valor)));
    };

    Etapa(1184, 1184, [&] { sinalizador("BUSCAR_SEMPRE_CODBARRAS", "N"); });

    Etapa(1188, 1188, [this] {
        ComandosSQL(S("ALTER TABLE PRODUTO ADD COD_PROD_ANP VARCHAR(9), ADD UFCOND_ANP VARCHAR(2), "
                      "ADD ANP_DESCRICAO VARCHAR(60), ADD ANP_PGLP DOUBLE PRECISION, ADD ANP_PGNN "
                      "DOUBLE PRECISION, ADD ANP_PGNI DOUBLE PRECISION, ADD ANP_VR_PARTIDA DOUBLE "
                      "PRECISION"));
    });

    Etapa(1190, 1190, [this] {
        ComandosSQL(
            S("ALTER TABLE VENDAS ADD IP_TERMINAL VARCHAR(60), ADD NOME_TERMINAL VARCHAR(60)"));
    });

    Etapa(1191, 1191, [&] { sinalizador("ABRE_BUSCA_PRODUTO_SEMPRE", "N"); });
    Etapa(1193, 1193, [&] { sinalizador("BAIXA_PRODUTO_COMPOSTO_KIT", "S"); });

    // Creates two columns with the same name and different roles: a quantity on ESTOQUE and a
    // flag, 'N' at first, on PARAMETROS. Steps 1214 and 1229 are both given this function, so a
    // change here affects both. It holds its own copy of sinalizador.
    const auto reserva = [this, sinalizador] {
        ComandosSQL(S("ALTER TABLE ESTOQUE ADD EST_RESERVA DOUBLE PRECISION"));
        sinalizador("EST_RESERVA", "N");
    };
    Etapa(1214, 1214, reserva);

    Etapa(1216, 1216, [this] {
        ComandosSQL(S("ALTER TABLE VENDAS ALTER R04_NOME_CLIENTE TYPE VARCHAR(60)"));
        Dados([this] {
            // Without a back office this block simply ends, where steps such as 1162 and 1266 call
            // SemRetaguarda. The local column is widened in either case, by the statement before
            // it.
            if (!ConectaRetaguarda())
                return;
            ComandosRetaguarda(
                {S("ALTER TABLE LANCNFCE1 ALTER R04_NOME_CLIENTE TYPE VARCHAR(60)")});
        });
    });

    Etapa(1217, 1217, [&] { sinalizador("NFCE_SERV_ON", "S"); });
    Etapa(1229, 1229, reserva);
    Etapa(1230, 1230, [this] { ComandosSQL(S("ALTER TABLE VENDAS ADD NUM_ENVIOS INTEGER")); });

    Etapa(1237, 1237, [&] {
        // Room for 255 characters is reserved for the folder, and the value is bound as a
        // parameter, so its backslashes need escaping for C++ only. A folder already chosen is
        // kept by the IS NULL test.
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD LOCAL_XML_CLIENTE VARCHAR(255)"));
        ComandosSQL(S("UPDATE PARAMETROS SET LOCAL_XML_CLIENTE = :LOCAL WHERE LOCAL_XML_CLIENTE "
                      "IS NULL"),
                    {{"LOCAL", S("C:\\VELKFRENTE\\XMLs\\AUTORIZADOS")}});
        sinalizador("CHK_CERT_VELK", "S");
        ComandosSQL(S("CREATE TABLE CONFIG_PIX (ID INTEGER NOT NULL, PIX_PSP VARCHAR(30), AMBIENTE "
                      "VARCHAR(30), TIMEOUT INTEGER, AUTENTICACAO_MANUAL VARCHAR(10), "
                      "COBRANCA_EXPIRAR INTEGER, PROXY_HOST VARCHAR(50), PROXY_PORTA VARCHAR(10), "
                      "PROXY_USER VARCHAR(20), PROXY_PASS VARCHAR(20), LOG_ARQUIVO VARCHAR(255), "
                      "LOG_NIVEL INTEGER, BANCO_CHAVEPIX VARCHAR(100), BANCO_TIPO_CHAVE "
                      "VARCHAR(20), BANCO_CLIENTID VARCHAR(100), BANCO_CLIENTSECRET VARCHAR(100), "
                      "BANCO_DEVELAPPKEY VARCHAR(100), BANCO_ARQ_CHAVEPRIVADA VARCHAR(100), "
                      "BANCO_ARQ_CERTIFICADO VARCHAR(100), RECEBEDOR_NOME VARCHAR(100), "
                      "RECEBEDOR_CEP VARCHAR(20), RECEBEDOR_CIDADE VARCHAR(50), RECEBEDOR_UF "
                      "VARCHAR(2), ARQUIVO_CERT_PFX VARCHAR(255), SENHA_CERT VARCHAR(50), "
                      "CONSTRAINT PK_CONFIG_PIX PRIMARY KEY (ID))"));
    });

    Etapa(1240, 1240, [this] {
        for (const char* coluna : {"VERSAO_DF", "VERSAO_QRCODE"}) {
            ComandosSQL(S("ALTER TABLE PARAMETROS ADD %1 INTEGER").arg(S(coluna)));
            ComandosSQL(S("UPDATE PARAMETROS SET %1 = 3 WHERE %1 IS NULL").arg(S(coluna)));
        }
    });

    Etapa(1242, 1242, [this] {
        Dados([this] {
            // The connection is tried first, then the callback is tested; if either is missing the
            // step leaves the back office unchanged and raises no error.
            if (!ConectaRetaguarda() || !Retaguarda.Cad_ConfTela)
                return;
            Retaguarda.Cad_ConfTela(S("NFCE_BAIXAREST_MEDIO"),
                                    S("BAIXAR/RESTAURAR ESTMEDIO AO AUTORIZAR/CANCELAR NFC-E"),
                                    S("NAO"));
        });
    });

    Etapa(1247, 1247, [this] {
        ComandosSQL(S("UPDATE PRODUTO SET ICMS_CF_EST = 19 WHERE ICMS_CF_EST IS NULL"));
    });

    Etapa(1252, 1252, [this] {
        ComandosSQL(S("ALTER TABLE CONFIG_PIX ALTER LOG_ARQUIVO TYPE VARCHAR(255)"));
        ComandosSQL(S("ALTER TABLE ITENS_VENDA ALTER NSERIE TYPE VARCHAR(40)"));
        ComandosSQL(S("ALTER TABLE ITENS_ORCAMENTO ALTER NSERIE TYPE VARCHAR(40)"));
    });

    // Called last because its steps continue the numbering, from 1254 up. A step added to this
    // method after the call would run after 1271.
    PassosAte1271Final();
}

// Holds the end of the chain, apart from the method that calls it only in where the text is
// placed. It uses the same members and adds no state of its own, and the step numbers must go on
// rising from those of PassosAte1271.
void TRestruturaBanco::PassosAte1271Final() {
    Etapa(1254, 1254, [this] {
        ComandosSQL(S("CREATE TABLE VENDAS_CLIENTES_AVULSO (COD_VEN INTEGER NOT NULL, CNPJ_CLI "
                      "VARCHAR(18), NOME_CLI VARCHAR(60) NOT NULL, ENDRES_CLI VARCHAR(50), "
                      "NUMRES_CLI VARCHAR(10), CODIGO_IBGE INTEGER, CIDRES_CLI VARCHAR(30), "
                      "BAIRES_CLI VARCHAR(30), ESTRES_CLI CHAR(2), CEPRES_CLI CHAR(9), "
                      "ULTIMA_ALTERACAO TIMESTAMP)"));
        ComandosSQL(S("ALTER TABLE PARAMETROS ADD REFORMA_TRIBUTARIA CHAR(1)"));
        ComandosSQL(
            S("UPDATE PARAMETROS SET REFORMA_TRIBUTARIA = 'N' WHERE REFORMA_TRIBUTARIA IS NULL"));
        // Tax-reform columns, each with the value it takes where null.
        const struct {
            const char* tabela;
            const char* coluna;
            const char* tipo;
            const char* valor;
        } colunas[] = {
            {"ESTADO", "PIBS", nullptr, "0.1"},
            {"ESTADO", "PDIFUF", nullptr, nullptr},
            {"CIDADES", "PIBS", nullptr, "0"},
            {"CIDADES", "PDIFMUN", nullptr, nullptr},
            {"PRODUTO", "CST_IBSCBS", "VARCHAR(20)", nullptr},
            {"PRODUTO", "CCLASSTRIB", "VARCHAR(20)", nullptr},
            {"PRODUTO", "CST_IS", "VARCHAR(20)", nullptr},
            {"PRODUTO", "PIBSUF", nullptr, "0.1"},
            {"PRODUTO", "PIBSMUN", nullptr, "0"},
            {"PRODUTO", "PIBS_REDUCAO", nullptr, nullptr},
            {"PRODUTO", "PDIF", nullptr, "0"},
            {"PRODUTO", "PCBS", nullptr, "0.9"},
            {"PRODUTO", "PERC_IS", nullptr, "0"},
            {"ITENS_VENDA", "CST_IBSCBS", "VARCHAR(20)", nullptr},
            {"ITENS_VENDA", "CCLASSTRIB", "VARCHAR(20)", nullptr},
            {"ITENS_VENDA", "CST_IS", "VARCHAR(20)", nullptr},
            {"ITENS_VENDA", "PIBS", nullptr, nullptr},
            {"ITENS_VENDA", "BCIBS", nullptr, nullptr},
            {"ITENS_VENDA", "VIBS", nullptr, nullptr},
            {"ITENS_VENDA", "PIBS_REDUCAO", nullptr, nullptr},
            {"ITENS_VENDA", "vBCIS", nullptr, nullptr},
            {"ITENS_VENDA", "PERC_IS", nullptr, nullptr},
            {"ITENS_VENDA", "vIS", nullptr, nullptr},
            {"ITENS_VENDA", "PCBS", nullptr, nullptr},
            {"ITENS_VENDA", "BCCBS", nullptr, nullptr},
            {"ITENS_VENDA", "VCBS", nullptr, nullptr},
            {"ITENS_VENDA", "PIBSUF", nullptr, nullptr},
            {"ITENS_VENDA", "VIBSUF", nullptr, nullptr},
            {"ITENS_VENDA", "PIBSMUN", nullptr, nullptr},
            {"ITENS_VENDA", "VIBSMUN", nullptr, nullptr},
            {"ITENS_VENDA", "PDIF", nullptr, nullptr},
            {"ITENS_VENDA", "VDIF", nullptr, nullptr},
            {"ITENS_VENDA", "PDIFUF", nullptr, nullptr},
            {"ITENS_VENDA", "VDIFUF", nullptr, nullptr},
            {"ITENS_VENDA", "PDIFMUN", nullptr, nullptr},
            {"ITENS_VENDA", "vDIFMUN", nullptr, nullptr},
            {"ITENS_VENDA", "PREDALIQ", nullptr, nullptr},
            {"ITENS_VENDA", "VREDALIQ", nullptr, nullptr},
            {"ITENS_VENDA", "PALIQEFET", nullptr, nullptr},
            {"ITENS_VENDA", "VALIQEFET", nullptr, nullptr},
            {"ITENS_VENDA", "VDEVTRIB", nullptr, nullptr},
        };
        // The row for ESTADO and PIBS gives "ALTER TABLE ESTADO ADD PIBS DOUBLE PRECISION" and
        // then "UPDATE ESTADO SET PIBS = 0.1 WHERE PIBS IS NULL". The row for CST_IS on PRODUTO
        // has a type and no value, so it gives just the ALTER with VARCHAR(20). The values are
        // numbers written as text and go in without quotes.
        for (const auto& c : colunas) {
            ComandosSQL(
                S("ALTER TABLE %1 ADD %2 %3")
                    .arg(S(c.tabela), S(c.coluna), c.tipo ? S(c.tipo) : S("DOUBLE PRECISION")));
            if (c.valor)
                ComandosSQL(S("UPDATE %1 SET %2 = %3 WHERE %2 IS NULL")
                                .arg(S(c.tabela), S(c.coluna), S(c.valor)));
        }
    });

    Etapa(1256, 1256, [this] {
        ComandosSQL(S("ALTER TABLE ITENS_VENDA ADD PIBS_REDUCAO DOUBLE PRECISION"));
        ComandosSQL(S("ALTER TABLE ITENS_VENDA ADD CST_IS VARCHAR(20)"));
    });

    Etapa(1264, 1264, [this] {
        ComandosSQL(S("ALTER TABLE ORCAMENTO ADD ACRECDESCONT VARCHAR(1), ADD DESCONTO DOUBLE "
                      "PRECISION"));
    });

    Etapa(1265, 1265, [this] {
        ComandosSQL(S("CREATE TABLE CONTROLE_SINC (ULTIMA_SINC_EXCLUSAO TIMESTAMP)"));
    });

    Etapa(1266, 1266, [this] {
        Dados([this] {
            if (!ConectaRetaguarda())
                SemRetaguarda(S("Sem conexão com VELK - 1161"));
            // Passes a list with a single statement to the back office. The connection is asked
            // for again in each step that needs it, since an earlier step that connected may not
            // have run.
            ComandosRetaguarda({S("ALTER TABLE MOV ADD SELECAO INTEGER")});
        });
    });

    Etapa(1271, 1271, [this] {
        Dados([this] {
            // The table files are named by state, MG, ES and RJ, and carry the same version text
            // that is passed beside them. A newer table means changing the version and the three
            // file names together, as nothing here derives one from the other.
            AtualizaIBPT(1271, S("26.1.L"), S("TabelaIBPTaxMG26.1.L.csv"),
                         S("TabelaIBPTaxES26.1.L.csv"), S("TabelaIBPTaxRJ26.1.L.csv"));
        });
    });
}
