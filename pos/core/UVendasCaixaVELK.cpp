/*
 * Moves sales out of the terminal's Firebird databases into the VELK back office, and brings
 * clients and products the other way. SincronizaVendas lists the sales and hands them one at a
 * time to ExportaVenda; the client and product routines read a back-office row, map it to terminal
 * columns and write it in terminal transactions. Outcomes travel both in return values and in
 * shared flags such as ClienteCompleto, ProdutoAtivo and DadosFiscaisCompletos, so a caller has to
 * look at both. A back office without the LANCNFCE tables needs CriaTabelasExportacaoVELK before a
 * sale can be exported to it.
 */
#include "UVendasCaixaVELK.h"

#include "Func.h"
#include "UBaixaEstoqueVenda.h"
#include "UBanco.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "ULog.h"
#include "UProdutoVELK.h"
#include "URelogio.h"
#include "USincronia.h"
#include "UVendaAtual.h"

#include <QDate>
#include <QDateTime>
#include <QSqlField>
#include <mutex>
#include <optional>

namespace {

// Reads the exception text as UTF-8, which matches the errors thrown in this unit, since they are
// built with toStdString and may hold accented letters.
QString Erro(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// ---- Sale export -----------------------------------------------------------

const QStringList ColunasLANCNFCE1 = {
    QStringLiteral("COD_VEN"),
    QStringLiteral("DATA_VEN"),
    QStringLiteral("COD_EMP"),
    QStringLiteral("COD_CAI"),
    QStringLiteral("COD_CLI"),
    QStringLiteral("DESCONTO_VEN"),
    QStringLiteral("TOTAL_VEN"),
    QStringLiteral("DATA_HORA_VEN"),
    QStringLiteral("COD_USU"),
    QStringLiteral("CANCELADA_VEN"),
    QStringLiteral("R04_CCF"),
    QStringLiteral("R04_NOME_CLIENTE"),
    QStringLiteral("R04_CNPJ_CLIENTE"),
    QStringLiteral("COD_VEND"),
    QStringLiteral("OBS"),
    QStringLiteral("DATA_HORA_INS"),
    QStringLiteral("CHAVE_NFCE"),
    QStringLiteral("OFFLINE"),
    QStringLiteral("NFCE_NUM"),
    QStringLiteral("NFCE_SERIE"),
    QStringLiteral("NFCE_PROTOCOLO"),
    QStringLiteral("NFCE_CANCELADA"),
    QStringLiteral("NFCE_AMBIENTE"),
    QStringLiteral("NFCE_STATUS"),
    QStringLiteral("NFCE_CSTAT"),
    QStringLiteral("NFCE_RETORNO"),
    QStringLiteral("NFCE_CORRIGIDA"),
    QStringLiteral("NFCE_DATA_AUT"),
    QStringLiteral("NFCE_VERSAO"),
    QStringLiteral("NDAV"),
    QStringLiteral("ARQ_XML"),
};

// The same names form the SELECT on ITENS_VENDA and the write to LANCNFCE2, so a column added here
// must exist in both tables.
const QStringList ColunasLANCNFCE2 = {
    QStringLiteral("COD_VEN"),
    QStringLiteral("COD_PRO"),
    QStringLiteral("ORDEM"),
    QStringLiteral("DESCONTO"),
    QStringLiteral("COD_EMP"),
    QStringLiteral("QUANT"),
    QStringLiteral("VALOR"),
    QStringLiteral("VALOR_CUSTO"),
    QStringLiteral("PRODUTO_PROMOCAO"),
    QStringLiteral("CANCELADO"),
    QStringLiteral("VENDA_CANCELADA"),
    QStringLiteral("COD_VEND"),
    QStringLiteral("STATUS_EXPORTA"),
    QStringLiteral("NOME_PRO_V"),
    QStringLiteral("REF_V"),
    QStringLiteral("CST_CF_EST_V"),
    QStringLiteral("CST_CF_FORA_V"),
    QStringLiteral("CSOSN_V"),
    QStringLiteral("ICMS_CF_EST_V"),
    QStringLiteral("ICMS_CF_FORA_V"),
    QStringLiteral("COD_NCM_V"),
    QStringLiteral("CFOP_VENDAS_CF_EST_V"),
    QStringLiteral("CFOP_VENDAS_CF_FORA_V"),
    QStringLiteral("RATEIO_PERCDESC"),
    QStringLiteral("RATEIO_VALORDESC"),
    QStringLiteral("VALOR_LIQUIDO"),
    QStringLiteral("NSERIE"),
    QStringLiteral("CST_PIS"),
    QStringLiteral("CST_COFINS"),
};

// These are the output names of the payment query in ExportaVenda, where VALOR is the alias of a
// SUM and DESCRICAO and TIPO come from the joined FORMAS_PAGAMENTO.
const QStringList ColunasLANCNFCE_PGTO = {
    QStringLiteral("COD_VENDA"), QStringLiteral("COD_FORMA"), QStringLiteral("VALOR"),
    QStringLiteral("DESCRICAO"), QStringLiteral("TIPO"),
};

// Text of a column the terminal may keep as a binary blob.
QVariant ComoTexto(const QVariant& v) {
    // The test is on the stored type, not the column name, so ExportaVenda can pass all header
    // values through here and numbers, dates and ordinary text come out unchanged.
    if (v.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v;
}

// An item as the back office reads it: STATUS_EXPORTA is 1 for a line whose
// stock is posted and 0 otherwise; the terminal's own marks (a kit line
// posted as its components, a posting under way) are not the back office's.
ValoresSql ValoresItemExportado(const QSqlRecord& item) {
    // Works on a copy of the values: the terminal's own STATUS_EXPORTA is left as it was, and a
    // null mark stays null instead of turning into 0.
    ValoresSql v = ValoresDoRegistro(item, ColunasLANCNFCE2);
    for (auto& [nome, valor] : v)
        if (nome == QLatin1String("STATUS_EXPORTA") && !valor.isNull()) {
            // Marks 1 and MarcaKitPostado both leave as 1, because in both cases the stock has
            // been posted; another non-null mark leaves as 0.
            const int marca = valor.toInt();
            valor = marca == 1 || marca == MarcaKitPostado ? 1 : 0;
        }
    return v;
}

// The progress of the export on the sale screen, while it exists.
void StatusSincronia(const QString& texto, bool visivel) {
    // Text and picture are set together; SincronizaVendas ends with an empty text and false to
    // clear both.
    StatusSincTelaVenda(texto);
    ImagemSincTelaVenda(visivel);
}

// The two connections of one export: the user-interface thread's own, or a
// pair of this thread that lives as long as the export.
class TConexoesExportacao {
public:
    // A Qt SQL connection may be used only in the thread that created it, so a job thread gets
    // copies made here while the interface thread borrows the shared ones. An exception from this
    // constructor is caught in SincronizaVendas, before any sale has been read.
    TConexoesExportacao() {
        if (EhThreadDaInterface()) {
            m_terminal = &DM->IBServer;
            m_velk = &DMVELK->IBDataVELKXML;
        } else {
            m_proprioTerminal = DM->IBServer.Copia(QStringLiteral("IBServerJob"));
            m_proprioVelk = DMVELK->IBDataVELKXML.Copia(QStringLiteral("IBDataVELKXMLJob"));
            m_terminal = m_proprioTerminal.get();
            m_velk = m_proprioVelk.get();
        }
        // The borrowed connections may be open already, hence the test before connecting.
        if (!m_terminal->Connected())
            m_terminal->Connect();
        if (!m_velk->Connected())
            m_velk->Connect();
    }
    // Both getters hand out a QSqlDatabase handle to a connection this object may own, so a handle
    // must not be used after the object is gone.
    QSqlDatabase Terminal() const { return m_terminal->Banco(); }
    QSqlDatabase Velk() const { return m_velk->Banco(); }

private:
    // Filled only on a job thread and empty on the interface thread. Being unique_ptr members,
    // they also stop the object from being copied.
    std::unique_ptr<TConexaoFirebird> m_proprioTerminal;
    std::unique_ptr<TConexaoFirebird> m_proprioVelk;
    // Non-owning: they point either at the connections of DM and DMVELK or at the two copies held
    // above. The rest of the class goes through these, so it need not know which case applies.
    TConexaoFirebird* m_terminal = nullptr;
    TConexaoFirebird* m_velk = nullptr;
};

// One sale's rows: header, items, payments, then the marker. The marker is
// written only when every row reached the back office, so a sale with a
// missing row is exported again by the next run.
void ExportaVenda(const TConexoesExportacao& c, const QSqlRecord& venda) {
    // One lock for the whole process, held for one sale and not for a whole run. Two runs can
    // therefore alternate between sales, but the rows of two sales are never written at the same
    // time.
    static std::mutex trava;
    const std::lock_guard<std::mutex> guarda(trava);

    // Taken from the header row and used as the key for the items, the payments, the log lines and
    // the final marker.
    const QVariant codVen = venda.value(QStringLiteral("COD_VEN"));
    QString status = QStringLiteral("Sincronizando venda (%1)").arg(codVen.toString());
    StatusSincronia(status, true);

    QSqlDatabase velk = c.Velk();
    QSqlDatabase terminal = c.Terminal();
    {
        // A failure while writing the header is not caught here. It leaves the function before any
        // item is tried, the caller logs it, and the sale keeps its unexported state.
        ValoresSql v = ValoresDoRegistro(venda, ColunasLANCNFCE1);
        for (auto& [nome, valor] : v)
            valor = ComoTexto(valor);
        TTransacao t(velk);
        ExecutaSqlValores(velk,
                          TextoAtualizaOuInsere(QStringLiteral("LANCNFCE1"), ColunasLANCNFCE1,
                                                {QStringLiteral("COD_VEN")}),
                          v);
        t.Commit();
    }

    // Turns false on the first item or payment that fails and is never set back to true, so one
    // lost row is enough to withhold the marker.
    bool completa = true;
    std::vector<QSqlRecord> itens;
    {
        // The items are read into memory and the terminal transaction is closed before the back
        // office is written, so a slow remote write does not keep a terminal transaction open.
        TTransacao t(terminal);
        QSqlQuery q = ExecutaSql(
            terminal,
            QStringLiteral("SELECT %1 FROM ITENS_VENDA WHERE COD_VEN = :COD_VEN ORDER BY ORDEM")
                .arg(ColunasLANCNFCE2.join(QStringLiteral(", "))),
            {{"COD_VEN", codVen}});
        for (TLinhasSql leitor(q); leitor.next();)
            itens.push_back(leitor.Registro());
        // The query is made inactive before the commit, since with some Qt drivers a commit fails
        // while a SELECT is still active on the connection.
        q.finish();
        t.Commit();
    }
    const QString sqlItem = TextoAtualizaOuInsere(
        QStringLiteral("LANCNFCE2"), ColunasLANCNFCE2,
        {QStringLiteral("COD_VEN"), QStringLiteral("COD_PRO"), QStringLiteral("ORDEM")});
    for (const QSqlRecord& item : itens) {
        // The text grows with each item instead of being replaced, so after products 5 and 9 of
        // sale 12 it reads "Sincronizando venda (12) - Item (5) - Item (9)".
        status +=
            QStringLiteral(" - Item (%1)").arg(item.value(QStringLiteral("COD_PRO")).toString());
        StatusSincronia(status, true);
        try {
            // Each item has its own transaction, so a refused item does not undo those already
            // committed, and the loop goes on to try the rest. The next run writes all of them
            // again under the same keys.
            TTransacao t(velk);
            ExecutaSqlValores(velk, sqlItem, ValoresItemExportado(item));
            t.Commit();
        } catch (const std::exception& e) {
            completa = false;
            GravaLog(QStringLiteral("SINC VENDAS - NFCE > VELK - COD_VEN: %1 - Item %2: %3")
                         .arg(codVen.toString(), item.value(QStringLiteral("COD_PRO")).toString(),
                              Erro(e)));
        }
    }

    // One row per payment form: two payments of one form are summed, since
    // the form is the key of the back office's row.
    std::vector<QSqlRecord> pagamentos;
    {
        // Two payments of 10.00 and 5.00 in one form arrive as a single row of 15.00. The LEFT
        // JOIN keeps a payment whose form is not registered in FORMAS_PAGAMENTO; its DESCRICAO and
        // TIPO are then null.
        TTransacao t(terminal);
        QSqlQuery q =
            ExecutaSql(terminal,
                       QStringLiteral("SELECT VF.COD_VENDA, VF.COD_FORMA, SUM(VF.VALOR) AS VALOR, "
                                      "FP.DESCRICAO, FP.TIPO FROM VENDAS_FORMAS_PAGAMENTO VF "
                                      "LEFT JOIN FORMAS_PAGAMENTO FP ON VF.COD_FORMA = FP.CODIGO "
                                      "WHERE VF.COD_VENDA = :COD_VEN "
                                      "GROUP BY VF.COD_VENDA, VF.COD_FORMA, FP.DESCRICAO, FP.TIPO "
                                      "ORDER BY VF.COD_VENDA, VF.COD_FORMA"),
                       {{"COD_VEN", codVen}});
        for (TLinhasSql leitor(q); leitor.next();)
            pagamentos.push_back(leitor.Registro());
        q.finish();
        t.Commit();
    }
    const QString sqlPagamento =
        TextoAtualizaOuInsere(QStringLiteral("LANCNFCE_PGTO"), ColunasLANCNFCE_PGTO,
                              {QStringLiteral("COD_VENDA"), QStringLiteral("COD_FORMA")});
    for (const QSqlRecord& p : pagamentos) {
        // Handled like the items: a payment that fails is logged and the others are still tried.
        try {
            TTransacao t(velk);
            ExecutaSqlValores(velk, sqlPagamento, ValoresDoRegistro(p, ColunasLANCNFCE_PGTO));
            t.Commit();
        } catch (const std::exception& e) {
            completa = false;
            // Position 1 in the payment query is COD_FORMA, so reordering its SELECT list would
            // change what this message reports.
            GravaLog(QStringLiteral("SINC VENDAS - NFCE > VELK - COD_VEN: %1 - Forma %2: %3")
                         .arg(codVen.toString(), p.value(1).toString(), Erro(e)));
        }
    }
    // Leaving here keeps EXPORTADO_VELK as it was, which is what brings the sale back in the next
    // pending list while it still meets that list's other conditions.
    if (!completa)
        return;

    // The marker comes after the back-office commits because the two databases share no
    // transaction. If the program stops between them, the sale is sent once more and its rows are
    // matched by key; the opposite order could mark a sale that never arrived.
    TTransacao t(terminal);
    ExecutaSql(
        terminal,
        QStringLiteral("UPDATE VENDAS SET EXPORTADO_VELK=:EXPORTADO_VELK WHERE COD_VEN=:COD_VEN"),
        {{"EXPORTADO_VELK", QStringLiteral("S")}, {"COD_VEN", codVen}});
    t.Commit();
}

} // namespace

// A CodVenda of 1 or more exports that sale even if it is already marked, while 0 or a negative
// number exports the pending ones. Failures that derive from std::exception end in the log and are
// not reported to the caller.
void SincronizaVendas(int CodVenda) {
    if (!ConectadoVELK || !DM || !DMVELK)
        return;
    // Stays "0" until the first sale starts, so a log line with COD_VEN 0 points to a failure
    // while connecting or reading the list.
    QString atual = QStringLiteral("0");
    try {
        TConexoesExportacao c;
        std::vector<QSqlRecord> vendas;
        {
            QSqlDatabase terminal = c.Terminal();
            TTransacao t(terminal);
            const QString colunas = ColunasLANCNFCE1.join(QStringLiteral(", "));
            // 30/12/1899 at midnight is day zero of Delphi's date type. Sales whose NFCE_DATA_AUT
            // holds it are left out, and so are those with a null date, since a comparison with
            // null is not true in SQL.
            const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
            // The single-sale query checks just the code and the authorisation date. The pending
            // query also asks for an unset marker, an NFC-e key, a positive number and status, and
            // a sale date strictly later than 90 days ago, so a sale from exactly 90 days back is
            // no longer picked up.
            QSqlQuery q =
                CodVenda >= 1
                    ? ExecutaSql(terminal,
                                 QStringLiteral("SELECT %1 FROM VENDAS WHERE COD_VEN = :COD_VEN "
                                                "AND NFCE_DATA_AUT <> :ZERO ORDER BY NFCE_NUM DESC")
                                     .arg(colunas),
                                 {{"COD_VEN", CodVenda}, {"ZERO", zero}})
                    : ExecutaSql(
                          terminal,
                          QStringLiteral(
                              "SELECT %1 FROM VENDAS WHERE (EXPORTADO_VELK = 'N' OR "
                              "EXPORTADO_VELK IS NULL) AND CHAVE_NFCE IS NOT NULL AND NFCE_NUM > 0 "
                              "AND NFCE_CSTAT > 0 AND DATA_VEN > :DATA AND NFCE_DATA_AUT <> :ZERO "
                              "ORDER BY NFCE_NUM DESC")
                              .arg(colunas),
                          {{"DATA", velk::Hoje().addDays(-90)}, {"ZERO", zero}});
            // The full list is loaded and its transaction closed first, because ExportaVenda opens
            // its own transactions on this same connection and updates VENDAS, the table being
            // listed.
            for (TLinhasSql leitor(q); leitor.next();)
                vendas.push_back(leitor.Registro());
            q.finish();
            t.Commit();
        }
        for (const QSqlRecord& venda : vendas) {
            // Column 0 is COD_VEN because it stands first in ColunasLANCNFCE1; moving it would put
            // another value in the log lines.
            atual = venda.value(0).toString();
            // The inner try confines a failure to its sale, so a sale that cannot be exported does
            // not hold back the ones after it.
            try {
                ExportaVenda(c, venda);
            } catch (const std::exception& e) {
                GravaLog(QStringLiteral("SINC VENDAS - NFCE > VELK - COD_VEN: %1 - %2")
                             .arg(atual, Erro(e)));
            }
        }
    } catch (const std::exception& e) {
        GravaLog(
            QStringLiteral("SINC VENDAS - NFCE > VELK - COD_VEN: %1 - %2").arg(atual, Erro(e)));
    }
    // Reached after success and after a caught error alike, so the progress display does not stay
    // on the sale screen. The early return at the top skips it, but nothing has been shown by
    // then.
    StatusSincronia(QString(), false);
}

// LANCNFCE1 stands for all three tables: if it exists, nothing is created or altered. A column
// added to the statements below therefore reaches only databases that do not have that table yet.
// Errors pass to the caller.
void CriaTabelasExportacaoVELK(const QSqlDatabase& velk) {
    {
        TTransacao t(velk);
        // RDB$RELATIONS is Firebird's own table catalogue. Unquoted names are stored there in
        // upper case, so the name compared has to be in upper case too.
        QSqlQuery q = ExecutaSql(velk,
                                 QStringLiteral("SELECT COUNT(*) QTDE FROM RDB$RELATIONS WHERE "
                                                "RDB$FLAGS=1 and RDB$RELATION_NAME=:TABELA"),
                                 {{"TABELA", QStringLiteral("LANCNFCE1")}});
        const int qtde = q.next() ? q.value(0).toInt() : 0;
        q.finish();
        t.Commit();
        if (qtde > 0)
            return;
    }
    // The columns must cover the three Colunas lists at the top, since the export writes by those
    // names. A wider terminal value has to fit the sizes here: NOME_PRO_V, for example, takes 80
    // characters.
    static const char* const tabelas[] = {
        "CREATE TABLE LANCNFCE1 (COD_VEN INTEGER NOT NULL, DATA_VEN DATE NOT NULL, "
        "COD_EMP INTEGER NOT NULL, COD_CAI INTEGER NOT NULL, COD_CLI INTEGER NOT NULL, "
        "DESCONTO_VEN NUMERIC(18,2), TOTAL_VEN NUMERIC(18,2) DEFAULT 0, DATA_HORA_VEN TIMESTAMP, "
        "COD_USU INTEGER NOT NULL, CANCELADA_VEN INTEGER NOT NULL, R04_CCF INTEGER, "
        "R04_NOME_CLIENTE VARCHAR(60), R04_CNPJ_CLIENTE VARCHAR(18), COD_VEND INTEGER NOT NULL, "
        "OBS VARCHAR(255), DATA_HORA_INS TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
        "CHAVE_NFCE VARCHAR(100), OFFLINE INTEGER, NFCE_NUM INTEGER, NFCE_SERIE INTEGER, "
        "NFCE_PROTOCOLO VARCHAR(50), NFCE_CANCELADA CHAR(1) DEFAULT 'N', "
        "NFCE_AMBIENTE VARCHAR(14), NFCE_STATUS VARCHAR(20), NFCE_CSTAT INTEGER, "
        "NFCE_RETORNO VARCHAR(500), NFCE_CORRIGIDA VARCHAR(1), NFCE_DATA_AUT TIMESTAMP, "
        "NFCE_VERSAO VARCHAR(10), NDAV INTEGER, ARQ_XML BLOB SUB_TYPE 1 SEGMENT SIZE 1024)",
        "CREATE TABLE LANCNFCE2 (COD_VEN INTEGER NOT NULL, COD_PRO INTEGER NOT NULL, "
        "ORDEM INTEGER NOT NULL, DESCONTO NUMERIC(18,2), COD_EMP INTEGER NOT NULL, "
        "QUANT NUMERIC(18,3) NOT NULL, VALOR NUMERIC(18,3) NOT NULL, VALOR_CUSTO NUMERIC(18,2), "
        "PRODUTO_PROMOCAO CHAR(1) NOT NULL, CANCELADO INTEGER NOT NULL, "
        "VENDA_CANCELADA INTEGER NOT NULL, COD_VEND INTEGER NOT NULL, STATUS_EXPORTA INTEGER, "
        "NOME_PRO_V VARCHAR(80), REF_V VARCHAR(5), CST_CF_EST_V CHAR(3), CST_CF_FORA_V CHAR(3), "
        "CSOSN_V VARCHAR(3), ICMS_CF_EST_V INTEGER, ICMS_CF_FORA_V INTEGER, "
        "COD_NCM_V VARCHAR(8), CFOP_VENDAS_CF_EST_V INTEGER, CFOP_VENDAS_CF_FORA_V INTEGER, "
        "RATEIO_PERCDESC NUMERIC(18,4) DEFAULT 0, RATEIO_VALORDESC NUMERIC(18,4) DEFAULT 0, "
        "VALOR_LIQUIDO NUMERIC(18,2) DEFAULT 0, NSERIE VARCHAR(20), CST_PIS CHAR(3), "
        "CST_COFINS CHAR(3))",
        "CREATE TABLE LANCNFCE_PGTO (COD_VENDA INTEGER NOT NULL, COD_FORMA INTEGER NOT NULL, "
        "VALOR NUMERIC(18,2) NOT NULL, DESCRICAO VARCHAR(20), TIPO VARCHAR(2))",
    };
    // Firebird DDL takes part in transactions, so the three tables appear together or not at all.
    // That is what allows the check above to look for just one of them.
    TTransacao t(velk);
    for (const char* ddl : tabelas)
        ExecutaSql(velk, QString::fromLatin1(ddl));
    t.Commit();
}

// ---- Clients ---------------------------------------------------------------

namespace {

// Trimming matters because Firebird pads CHAR columns with blanks, which would upset the length
// tests and comparisons made on these texts.
QString TextoAparado(const QSqlRecord& r, const char* nome) {
    return CampoVELK(r, QString::fromLatin1(nome)).toString().trimmed();
}

// A whole number of the back office that may come as text; empty gives
// nothing, anything else that is no number throws.
std::optional<qlonglong> InteiroVELK(const QSqlRecord& r, const char* nome) {
    // For example " 123 " gives 123, blanks alone give nothing, and "12A" or "12.5" throws.
    const QString t = TextoAparado(r, nome);
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    // The message quotes the offending text and surfaces through whoever called MapeiaClienteVELK;
    // for a single client, GravaClienteVELK logs it and shows it to the user.
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("'%1' não é um valor inteiro válido").arg(t).toStdString());
    return v;
}

// Drops punctuation but keeps letters, so 12.345.678/0001-95 is measured as 14 characters. A
// number with 11 digits fails on length alone, before its check digits matter.
bool CNPJValido14(const QString& cpf) {
    QString limpo;
    for (QChar ch : cpf)
        if (ch.isLetterOrNumber())
            limpo += ch;
    return limpo.size() == 14 && ValidaCPFCNPJ(limpo);
}

// Counts digits only, unlike CNPJValido14: 123.456.789-09 is checked as its 11 digits.
bool CPFValido11(const QString& cpf) {
    const QString d = SomenteNumeros(cpf);
    return d.size() == 11 && ValidaCPFCNPJ(d);
}

// The blank lines set the fixed sentence apart from the technical error text in the message box.
QString Mensagem(const QString& inicio, const std::exception& e) {
    return inicio + QStringLiteral("\r\r") + Erro(e);
}

// Common body of the client import and update; atualiza selects UPDATE over INSERT. It returns
// true only after the terminal commit. A client that is absent or fails the gates gives false
// silently, while an exception is logged and shown to the user.
bool GravaClienteVELK(int CodCliente, bool atualiza) {
    if (!ConectadoVELK)
        return false;
    try {
        QSqlDatabase velk = DMVELK->IBDataVELK.Banco();
        QSqlRecord r;
        {
            // The back-office row is copied into r and this transaction closed before the terminal
            // is touched, so no transaction spans the two steps.
            TTransacao t(velk);
            QSqlQuery q =
                ExecutaSql(velk, QStringLiteral("SELECT * FROM CLIENTES C WHERE C.CODIGO =:CODIGO"),
                           {{"CODIGO", CodCliente}});
            if (q.next())
                r = q.record();
            q.finish();
            t.Commit();
        }
        // An update stops on an empty CPF, an import on a missing row; neither case shows a
        // message.
        if (atualiza ? TextoAparado(r, "CPF").isEmpty() : r.isEmpty())
            return false;
        // The two gates: a receipt needs a valid CPF/CNPJ and a 7-digit city code.
        if (!ValidaCPFCNPJ(TextoAparado(r, "CPF")) || TextoAparado(r, "CODCIDADE").size() != 7)
            return false;

        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        // The mapping runs inside this try as well, since it can throw on a house number or city
        // code that is not a whole number. The rollback comes before the rethrow, so no terminal
        // transaction is left open while the outer handler shows its message box.
        try {
            const QHash<QString, QVariant> valores = MapeiaClienteVELK(r, false);
            ValoresSql v;
            QStringList sets;
            // COD_CLI is left out of the SET list but kept among the values, because the UPDATE
            // still binds it in its WHERE clause.
            for (const QString& c : ColunasClienteVELK()) {
                v.append({c, valores.value(c)});
                if (c != u"COD_CLI")
                    sets << c + QStringLiteral("=:") + c;
            }
            QStringList parametros;
            for (const QString& c : ColunasClienteVELK())
                parametros << u':' + c;
            const QString sql = atualiza
                                    ? QStringLiteral("UPDATE CLIENTE SET %1 WHERE COD_CLI=:COD_CLI")
                                          .arg(sets.join(QStringLiteral(", ")))
                                    : QStringLiteral("INSERT INTO CLIENTE (%1) VALUES (%2)")
                                          .arg(ColunasClienteVELK().join(QStringLiteral(", ")),
                                               parametros.join(QStringLiteral(", ")));
            // Index 0 is COD_CLI because ColunasClienteVELK lists it first. The requested code
            // replaces the mapped one, so the WHERE clause uses exactly the client that was asked
            // for.
            if (atualiza)
                v[0].second = CodCliente;
            ExecutaSqlValores(db, sql, v);
            t.Commit();
        } catch (const std::exception&) {
            t.Rollback();
            throw;
        }
        // Raised only once the row is committed. BuscaCNPJCliente is the counterpart that lowers
        // the flag.
        ClienteCompleto = true;
        return true;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Cliente %1: %2").arg(CodCliente).arg(Erro(e)));
        ShowMessage(Mensagem(
            atualiza
                ? QStringLiteral("A seguinte mensagem foi gerada ao atualizar dados do cliente: ")
                : QStringLiteral("A seguinte mensagem foi gerada ao importar dados do cliente: "),
            e));
        return false;
    }
}

} // namespace

// COD_CLI must remain first, as GravaClienteVELK overwrites the first value by position. Any name
// added here also needs an entry in MapeiaClienteVELK; otherwise the lookup yields an empty
// QVariant for that column.
const QStringList& ColunasClienteVELK() {
    static const QStringList colunas = {
        QStringLiteral("COD_CLI"),          QStringLiteral("FJ_CLI"),
        QStringLiteral("NOME_CLI"),         QStringLiteral("COD_CLA"),
        QStringLiteral("ENDRES_CLI"),       QStringLiteral("BAIRES_CLI"),
        QStringLiteral("CIDRES_CLI"),       QStringLiteral("ESTRES_CLI"),
        QStringLiteral("CEPRES_CLI"),       QStringLiteral("TELRES_CLI"),
        QStringLiteral("TELCOM_CLI"),       QStringLiteral("CNPJ_CLI"),
        QStringLiteral("DOC_CLI"),          QStringLiteral("RENDA_CLI"),
        QStringLiteral("LIMITE_CLI"),       QStringLiteral("ATIVO_CLI"),
        QStringLiteral("COD_CON"),          QStringLiteral("DATACADASTRO_CLI"),
        QStringLiteral("CELULAR_CLI"),      QStringLiteral("IMP_SALDO_PENDENTE_CLI"),
        QStringLiteral("RENDA_CONJUGE"),    QStringLiteral("NOME_FANTASIA"),
        QStringLiteral("TIPO_CREDITO_CLI"), QStringLiteral("CONTROLAR_LIMITE"),
        QStringLiteral("BLOQUEADO_CLI"),    QStringLiteral("INSC_ESTADUAL"),
        QStringLiteral("NUMRES_CLI"),       QStringLiteral("CODIGO_IBGE"),
        QStringLiteral("EMAIL_CLI"),        QStringLiteral("COD_VENDEDOR"),
        QStringLiteral("COD_PAIS"),         QStringLiteral("PAIS"),
        QStringLiteral("ULTIMA_ALTERACAO"),
    };
    return colunas;
}

// Pure mapping with no database access. lote changes three columns: person type, name and
// CNPJ_CLI. It throws if NUM_END or CODCIDADE holds text that is not a whole number, so callers
// need to catch that.
QHash<QString, QVariant> MapeiaClienteVELK(const QSqlRecord& r, bool lote) {
    QHash<QString, QVariant> c;
    const QString cpf = TextoAparado(r, "CPF");
    c[QStringLiteral("COD_CLI")] = CampoVELK(r, QStringLiteral("CODIGO"));
    // A single client is J only with a valid 14-character CNPJ and F otherwise. In a batch an
    // empty document gives null, a valid 11-digit CPF gives F, another valid document gives J, and
    // an invalid one falls back to F.
    if (!lote)
        c[QStringLiteral("FJ_CLI")] = CNPJValido14(cpf) ? QStringLiteral("J") : QStringLiteral("F");
    else if (cpf.isEmpty())
        c[QStringLiteral("FJ_CLI")] = QVariant(QMetaType::fromType<QString>());
    else
        c[QStringLiteral("FJ_CLI")] = CPFValido11(cpf)     ? QStringLiteral("F")
                                      : ValidaCPFCNPJ(cpf) ? QStringLiteral("J")
                                                           : QStringLiteral("F");
    const QString nome = TextoAparado(r, "NOME");
    // A single client's name is cut to 60 characters; in a batch it passes at full length, so any
    // limit has to be applied by the batch's caller.
    c[QStringLiteral("NOME_CLI")] = lote ? nome : nome.left(60);
    c[QStringLiteral("COD_CLA")] = 1;
    c[QStringLiteral("ENDRES_CLI")] = TextoAparado(r, "ENDERECO").left(50);
    c[QStringLiteral("BAIRES_CLI")] = TextoAparado(r, "BAIRRO");
    c[QStringLiteral("CIDRES_CLI")] = TextoAparado(r, "CIDADE");
    c[QStringLiteral("ESTRES_CLI")] = TextoAparado(r, "ESTADO");
    // Punctuation goes before the cut, so 01310-100 becomes 01310100 and no digit is lost to the
    // hyphen.
    c[QStringLiteral("CEPRES_CLI")] = SomenteNumeros(TextoAparado(r, "CEP")).left(8);
    c[QStringLiteral("TELRES_CLI")] = SomenteNumeros(TextoAparado(r, "TELEFONE"));
    c[QStringLiteral("TELCOM_CLI")] = QVariant(QMetaType::fromType<QString>());
    // A batch stores null in place of an invalid document. A single client's document is copied as
    // it is, because GravaClienteVELK has validated it before mapping.
    c[QStringLiteral("CNPJ_CLI")] =
        !lote || ValidaCPFCNPJ(cpf) ? QVariant(cpf) : QVariant(QMetaType::fromType<QString>());
    c[QStringLiteral("DOC_CLI")] = SomenteNumeros(TextoAparado(r, "RG"));
    c[QStringLiteral("RENDA_CLI")] = ValorFixo(CampoVELK(r, QStringLiteral("RENDAMENSAL")));
    c[QStringLiteral("LIMITE_CLI")] = ValorFixo(CampoVELK(r, QStringLiteral("LIMITECOMPRA")));
    // Only the exact text SIM in DESATIVAR makes the client inactive; an empty or different value
    // leaves it active.
    c[QStringLiteral("ATIVO_CLI")] =
        TextoAparado(r, "DESATIVAR") == u"SIM" ? QStringLiteral("N") : QStringLiteral("S");
    c[QStringLiteral("COD_CON")] = 1;
    c[QStringLiteral("DATACADASTRO_CLI")] = CampoVELK(r, QStringLiteral("DATACADASTRO"));
    c[QStringLiteral("CELULAR_CLI")] = SomenteNumeros(TextoAparado(r, "CELULAR")).left(13);
    c[QStringLiteral("IMP_SALDO_PENDENTE_CLI")] = QStringLiteral("N");
    c[QStringLiteral("RENDA_CONJUGE")] = 0;
    c[QStringLiteral("NOME_FANTASIA")] = TextoAparado(r, "APELIDO");
    c[QStringLiteral("TIPO_CREDITO_CLI")] = QStringLiteral("PC");
    c[QStringLiteral("CONTROLAR_LIMITE")] = QStringLiteral("N");
    c[QStringLiteral("BLOQUEADO_CLI")] = QStringLiteral("N");
    // Comes from the same RG column as DOC_CLI, so the two terminal columns hold the same digits.
    c[QStringLiteral("INSC_ESTADUAL")] = SomenteNumeros(TextoAparado(r, "RG"));
    // An empty house number becomes 0, while text such as "12A" throws and stops the whole client.
    c[QStringLiteral("NUMRES_CLI")] = InteiroVELK(r, "NUM_END").value_or(0);
    const auto ibge = InteiroVELK(r, "CODCIDADE");
    // An empty city code is stored as a typed null rather than 0, which keeps a missing code apart
    // from a real number.
    c[QStringLiteral("CODIGO_IBGE")] =
        ibge ? QVariant(*ibge) : QVariant(QMetaType::fromType<int>());
    c[QStringLiteral("EMAIL_CLI")] = TextoAparado(r, "EMAIL");
    c[QStringLiteral("COD_VENDEDOR")] = 1;
    c[QStringLiteral("COD_PAIS")] = 1058;
    c[QStringLiteral("PAIS")] = QStringLiteral("BRASIL");
    // Holds the back office's own change date, not the moment of the copy, so the two sides can be
    // compared by that date.
    c[QStringLiteral("ULTIMA_ALTERACAO")] = CampoVELK(r, QStringLiteral("DATAATUALIZACAO"));
    return c;
}

// The return value says only that the client exists in the terminal. Whether its document is
// usable goes through ClienteCompleto, which this function lowers but never raises; on a database
// error it returns false and leaves the flag alone.
bool BuscaCNPJCliente(int CodCliente) {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(
            db, QStringLiteral("SELECT CNPJ_CLI FROM CLIENTE C WHERE C.COD_CLI =:COD_CLI"),
            {{"COD_CLI", CodCliente}});
        const bool achou = q.next();
        const QString cnpj = achou ? q.value(0).toString().trimmed() : QString();
        q.finish();
        t.Commit();
        // A missing client, an empty document and an invalid one all count as incomplete.
        if (!achou || cnpj.isEmpty() || !ValidaCPFCNPJ(cnpj))
            ClienteCompleto = false;
        return achou;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("BuscaCNPJCliente %1: %2").arg(CodCliente).arg(Erro(e)));
        return false;
    }
}

bool ImportaClienteVELK(int CodCliente) {
    return GravaClienteVELK(CodCliente, false);
}

bool AtualizaClienteVELK(int CodCliente) {
    return GravaClienteVELK(CodCliente, true);
}

// ---- Products --------------------------------------------------------------

namespace {

// Drives the product INSERT and, through ColunasAtualizacaoProduto, the refresh as well. A column
// added here is therefore also overwritten on refresh unless it is listed among the exclusions
// there.
const QStringList ColunasImportacaoProduto = {
    QStringLiteral("COD_PRO"),
    QStringLiteral("REFERENCIA_PRO"),
    QStringLiteral("COD_LAB"),
    QStringLiteral("COD_SEC"),
    QStringLiteral("VALOR_PRO"),
    QStringLiteral("PROMOCAO_PRO"),
    QStringLiteral("DATA_PRO_INI"),
    QStringLiteral("DATA_PRO_FIM"),
    QStringLiteral("CONTROLA_ESTOQUE_PRO"),
    QStringLiteral("NOME_PRO"),
    QStringLiteral("DESC_CUPOM"),
    QStringLiteral("ATIVO_PRO"),
    QStringLiteral("PRODUTO_PESADO_PRO"),
    QStringLiteral("COMPLEMENTO_PRO"),
    QStringLiteral("ST_CONT_EST"),
    QStringLiteral("CODIGO_TIPO"),
    QStringLiteral("COD_PRODUTO_ESTOQUE"),
    QStringLiteral("ISENTO_PIS_COFINS_PRO"),
    QStringLiteral("PRECO_PRAZO_PRO"),
    QStringLiteral("TIPO_PRODUCAO"),
    QStringLiteral("CODIGO_BARRA_PRO"),
    QStringLiteral("CODIGO_UNIDADE_SAIDA"),
    QStringLiteral("CODIGO_UNIDADE_ENTRADA"),
    QStringLiteral("REF"),
    QStringLiteral("CODIGO_SETOR_ESTOQUE"),
    QStringLiteral("ICMS_CF_EST"),
    QStringLiteral("CSOSN"),
    QStringLiteral("COD_NCM"),
    QStringLiteral("CEST"),
    QStringLiteral("CST_CF_EST"),
    QStringLiteral("CST_CF_FORA"),
    QStringLiteral("CST_PIS"),
    QStringLiteral("CST_COFINS"),
    QStringLiteral("PRECO_CUSTO"),
    QStringLiteral("CFOP_VENDAS_CF_EST"),
    QStringLiteral("CFOP_VENDAS_CF_FORA"),
    QStringLiteral("CAMINHO_FOTO_PRO"),
    QStringLiteral("COD_PROD_ANP"),
    QStringLiteral("UFCOND_ANP"),
    QStringLiteral("ANP_DESCRICAO"),
    QStringLiteral("ANP_PGLP"),
    QStringLiteral("ANP_PGNN"),
    QStringLiteral("ANP_PGNI"),
    QStringLiteral("ANP_VR_PARTIDA"),
    QStringLiteral("CST_IBSCBS"),
    QStringLiteral("CCLASSTRIB"),
    QStringLiteral("PIBSUF"),
    QStringLiteral("PIBSMUN"),
    QStringLiteral("PIBS_REDUCAO"),
    QStringLiteral("PCBS"),
    QStringLiteral("PERC_IS"),
    QStringLiteral("PDIF"),
    QStringLiteral("CST_IS"),
    QStringLiteral("ULTIMA_ALTERACAO"),
};

// The refresh's set list: everything the import writes that the refresh keeps
// up to date, prices only when asked, the barcode only by code.
QStringList ColunasAtualizacaoProduto(bool precos, bool porCodigo) {
    // Columns written once at import and then left alone, so what the terminal holds for section,
    // stock control or product type survives a refresh.
    static const QSet<QString> fora = {
        QStringLiteral("COD_PRO"),
        QStringLiteral("COD_LAB"),
        QStringLiteral("COD_SEC"),
        QStringLiteral("CODIGO_SETOR_ESTOQUE"),
        QStringLiteral("CONTROLA_ESTOQUE_PRO"),
        QStringLiteral("COMPLEMENTO_PRO"),
        QStringLiteral("ST_CONT_EST"),
        QStringLiteral("CODIGO_TIPO"),
        QStringLiteral("ISENTO_PIS_COFINS_PRO"),
        QStringLiteral("TIPO_PRODUCAO"),
    };
    // Left out when precos is false. For VALOR_PRO and PROMOCAO_PRO that affects just the main
    // UPDATE, because AtualizaProdutoVELK writes those two again in its closing step; in practice
    // the choice decides PRECO_PRAZO_PRO and PRECO_CUSTO.
    static const QSet<QString> precosCols = {
        QStringLiteral("VALOR_PRO"), QStringLiteral("PROMOCAO_PRO"),
        QStringLiteral("PRECO_PRAZO_PRO"), QStringLiteral("PRECO_CUSTO")};
    QStringList r;
    for (const QString& c : ColunasImportacaoProduto) {
        // When the product is found by barcode, CODIGO_BARRA_PRO is the key in the WHERE clause,
        // so it must not be changed by the same UPDATE.
        if (fora.contains(c) || (!precos && precosCols.contains(c)) ||
            (!porCodigo && c == u"CODIGO_BARRA_PRO") || c == u"ULTIMA_ALTERACAO")
            continue;
        r << c;
    }
    // Skipped in the loop and added here, so it appears exactly once and stays last wherever the
    // import list places it.
    r << QStringLiteral("ULTIMA_ALTERACAO");
    return r;
}

// Runs in a transaction of its own, and nothing found comes back as an empty record, which callers
// test with isEmpty. Code that already has a terminal transaction open uses this helper and the
// next one only on the back-office connection.
QSqlRecord PrimeiroRegistro(const QSqlDatabase& db, const QString& sql, ParametrosSql p) {
    TTransacao t(db);
    QSqlRecord r = PrimeiraLinhaSql(db, sql, p);
    t.Commit();
    return r;
}

// Same pattern for several rows: they are held in memory when the transaction ends, so the caller
// can write elsewhere while going through them.
std::vector<QSqlRecord> Registros(const QSqlDatabase& db, const QString& sql, ParametrosSql p) {
    TTransacao t(db);
    auto r = LinhasSql(db, sql, p);
    t.Commit();
    return r;
}

// The back-office row of a product code or barcode, as typed (untrimmed).
QSqlRecord ProdutoNoVELK(const QString& texto) {
    // EhCodigoProduto decides how the text is read. A product code goes straight to PRODUTO,
    // anything else is looked up through BARRA; an unknown text gives an empty record either way.
    QSqlDatabase velk = DMVELK->IBDataVELK.Banco();
    if (EhCodigoProduto(texto))
        return PrimeiroRegistro(velk,
                                QStringLiteral("SELECT * FROM PRODUTO P WHERE P.CODIGO = :CODIGO"),
                                {{"CODIGO", texto}});
    return PrimeiroRegistro(velk,
                            QStringLiteral("SELECT P.* FROM PRODUTO P INNER JOIN BARRA B ON "
                                           "B.CODPRO = P.CODIGO WHERE B.CODBARRA = :CODBARRA"),
                            {{"CODBARRA", texto}});
}

// Looks at the barcodes of all products, not just the one being copied, so a barcode the terminal
// has under another product also counts as present. It runs in the caller's transaction and so
// sees rows deleted or inserted earlier in it.
bool TemCodigoBarras(const QSqlDatabase& db, const QString& codBarra) {
    QSqlQuery q = ExecutaSql(db,
                             QStringLiteral("SELECT PC.COD_PRO, PC.COD_BARRA FROM "
                                            "PRODUTO_COD_BARRAS PC WHERE PC.COD_BARRA =:cod_barra"),
                             {{"cod_barra", codBarra}});
    const bool tem = q.next();
    q.finish();
    return tem;
}

// Copies the product's back-office barcodes that the terminal lacks. `cortado`:
// trimmed and cut to the terminal's 14 characters; otherwise as stored.
void CopiaCodigosBarras(const QSqlDatabase& db, const QVariant& codigo, bool cortado) {
    // Reads from the back office in a separate transaction while the inserts go through db, whose
    // transaction the caller opens and commits. Barcodes already present are skipped, so repeating
    // the copy does not duplicate them.
    const auto barras = Registros(DMVELK->IBDataVELK.Banco(),
                                  QStringLiteral("SELECT * FROM BARRA B WHERE B.codpro =:codpro"),
                                  {{"codpro", codigo}});
    for (const QSqlRecord& b : barras) {
        const QString lido = CampoVELK(b, QStringLiteral("CODBARRA")).toString();
        if (TemCodigoBarras(db, lido))
            continue;
        InsereCodigoBarras(db, CampoVELK(b, QStringLiteral("CODPRO")),
                           cortado ? lido.trimmed().left(14) : lido);
    }
}

// Replaces the terminal's serial numbers with those that have no outgoing invoice in the back
// office. Both callers wrap it in a transaction, which it needs: without one, a failed insert
// after the DELETE could leave the product with part of its serials.
void CopiaNumerosSerie(const QSqlDatabase& db, const QVariant& codigo) {
    // Read before the DELETE below, so if the back office cannot be reached the exception comes
    // while the terminal's rows are still intact.
    const auto series =
        Registros(DMVELK->IBDataVELK.Banco(),
                  QStringLiteral("SELECT ID, COD_PROD, NSERIE FROM PROD_SERIE WHERE "
                                 "NF_SAIDA IS NULL AND COD_PROD =:COD_PROD"),
                  {{"COD_PROD", codigo}});
    ExecutaSql(db, QStringLiteral("DELETE FROM PRODUTO_SERIE WHERE COD_PRO=:COD_PRO"),
               {{"COD_PRO", codigo}});
    for (const QSqlRecord& s : series) {
        // Asked again for each serial so that the row just inserted is counted. On an empty table
        // MAX is null, which reads as 0, and the first ID is 1; the back office's own ID is not
        // carried over.
        QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT MAX(ID) AS ID FROM PRODUTO_SERIE"));
        const int id = (q.next() ? q.value(0).toInt() : 0) + 1;
        q.finish();
        ExecutaSql(
            db,
            QStringLiteral(
                "INSERT INTO PRODUTO_SERIE (ID, COD_PRO, NSERIE) VALUES (:ID, :COD_PRO, :NSERIE)"),
            {{"ID", id}, {"COD_PRO", s.value(1)}, {"NSERIE", s.value(2).toString().trimmed()}});
    }
}

// Pairs each requested column with its mapped value, so the same list can build both the SQL text
// and its parameters without the two drifting apart.
ValoresSql ValoresProduto(const TProdutoMapeado& m, const QStringList& colunas) {
    ValoresSql v;
    for (const QString& c : colunas)
        v.append({c, m[c]});
    return v;
}

// Used when the mapping asks to stop. It can lower DadosFiscaisCompletos but never raises it, so a
// stop without LimpaDadosFiscais leaves the earlier state standing.
void AplicaParada(const TProdutoMapeado& m) {
    if (m.LimpaDadosFiscais)
        DadosFiscaisCompletos = false;
}

} // namespace

// Opens no transaction, so the row becomes permanent with the caller's commit. Errors other than a
// taken number go straight to the caller.
void InsereCodigoBarras(const QSqlDatabase& db, const QVariant& CodPro, const QString& CodBarra) {
    QSqlQuery q =
        ExecutaSql(db, QStringLiteral("SELECT MAX(NREG) AS NREG FROM PRODUTO_COD_BARRAS"));
    // An empty table gives a null MAX, read as 0, so numbering starts at 1.
    int nreg = (q.next() ? q.value(0).toInt() : 0) + 1;
    q.finish();
    // Another connection (the sale screen or the stock job) may take the same
    // number meanwhile: the key refuses the second, which moves on.
    for (int tentativa = 0;; ++tentativa, ++nreg) {
        // Firebird undoes just the failed statement and keeps the transaction usable, which is
        // what makes another attempt possible. With 40 as the highest number and 41 taken
        // meanwhile, the second pass inserts 42.
        try {
            ExecutaSql(db,
                       QStringLiteral("INSERT INTO PRODUTO_COD_BARRAS (NREG, COD_PRO, COD_BARRA) "
                                      "VALUES (:NREG, :COD_PRO, :COD_BARRA)"),
                       {{"NREG", nreg}, {"COD_PRO", CodPro}, {"COD_BARRA", CodBarra}});
            return;
        } catch (const EBancoErro& e) {
            const QString texto = QString::fromUtf8(e.what());
            // The key violation is recognised by words in the error text, because the code uses
            // nothing more specific from the exception. A driver or server that words it
            // differently would end the retries at the first collision.
            const bool chave = texto.contains(QStringLiteral("PRIMARY"), Qt::CaseInsensitive) ||
                               texto.contains(QStringLiteral("duplicate"), Qt::CaseInsensitive) ||
                               texto.contains(QStringLiteral("conflict"), Qt::CaseInsensitive);
            // Attempts run from 0 to 50, so the 51st refusal is thrown to the caller instead of
            // looping on.
            if (!chave || tentativa >= 50)
                throw;
        }
    }
}

// Returns whether the product exists in the terminal, not whether its tax data is complete. That
// part goes to DadosFiscaisCompletos, which is only lowered here, and to CamposFiscaisFaltantes,
// which is extended; ProdutoAtivo is set from the row. A text with a comma is refused with the
// flags untouched.
bool VerificaDadosFiscaisProduto(const QString& Produto) {
    if (Produto.contains(u','))
        return false;
    const QString texto = Produto.trimmed();
    static const QString colunas = QStringLiteral(
        "P.COD_PRO, P.DESC_CUPOM, P.PROMOCAO_PRO, P.VALOR_PRO, P.CAMINHO_FOTO_PRO, "
        "P.ICMS_CF_EST, P.PRODUTO_PESADO_PRO, P.PRECO_PRAZO_PRO, P.CODIGO_BARRA_PRO, "
        "P.REF AS DESCRICAO, P.CST_CF_EST, P.CSOSN, P.CFOP_VENDAS_CF_EST, "
        "P.CFOP_VENDAS_CF_FORA, P.COD_NCM, P.CST_IBSCBS, P.CCLASSTRIB, P.PIBSUF, P.PIBSMUN, "
        "P.PIBS_REDUCAO, P.PCBS, P.PERC_IS, P.PDIF, P.CST_IS, P.ATIVO_PRO");
    QSqlRecord r;
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        // A product code is searched alone. A barcode may match the main or an extra one, FIRST 1
        // keeps a single row, and the join also requires a registered output unit, a condition the
        // search by code does not have.
        r = EhCodigoProduto(texto)
                ? PrimeiroRegistro(
                      db,
                      QStringLiteral("SELECT %1 FROM PRODUTO P WHERE P.COD_PRO =:codbar")
                          .arg(colunas),
                      {{"codbar", texto}})
                : PrimeiroRegistro(
                      db,
                      // A product sold by its main barcode need not have extra
                      // barcodes: the extra ones are looked at beside it.
                      QStringLiteral(
                          "SELECT FIRST 1 %1 FROM PRODUTO P INNER JOIN UNIDADE_MEDIDA U ON "
                          "U.CODIGO = P.CODIGO_UNIDADE_SAIDA WHERE P.CODIGO_BARRA_PRO = :codbar "
                          "OR EXISTS (SELECT 1 FROM PRODUTO_COD_BARRAS PC WHERE PC.COD_PRO = "
                          "P.COD_PRO AND PC.COD_BARRA = :codbar)")
                          .arg(colunas),
                      {{"codbar", texto}});
    } catch (const std::exception& e) {
        // A database error leaves the flags as they were, unlike a product that is not found,
        // which lowers both.
        GravaLog(QStringLiteral("VerificaDadosFiscaisProduto %1: %2").arg(texto, Erro(e)));
        return false;
    }
    if (r.isEmpty()) {
        ProdutoAtivo = false;
        DadosFiscaisCompletos = false;
        return false;
    }
    // Builds the list shown for the missing fields. CST is tested first and starts a new list,
    // later items are joined with commas, so a missing CST and NCM end up as "CST, NCM.".
    auto falta = [](const QString& item) {
        DadosFiscaisCompletos = false;
        if (item == u"CST" || CamposFiscaisFaltantes.isEmpty())
            CamposFiscaisFaltantes = item;
        else
            CamposFiscaisFaltantes += QStringLiteral(", ") + item;
    };
    auto txt = [&r](const char* nome) {
        return CampoVELK(r, QString::fromLatin1(nome)).toString().trimmed();
    };
    // limite is the scaled integer that DeEscalado expects, not a plain percentage. The comparison
    // is strict: a value equal to the limit passes, and a limit of 0 rejects only negative values.
    auto abaixo = [&r](const char* nome, int64_t limite) {
        return ValorMonetario(CampoVELK(r, QString::fromLatin1(nome))) <
               velk::Currency::DeEscalado(limite);
    };
    const QString cst = txt("CST_CF_EST");
    const QString csosn = txt("CSOSN");
    const QString cfop = txt("CFOP_VENDAS_CF_EST");
    // These tests are about length, so a code that lost its leading zero counts as missing: "60"
    // is reported, "060" is accepted.
    if (cst.size() < 3)
        falta(QStringLiteral("CST"));
    if (csosn.size() < 3)
        falta(QStringLiteral("CSOSN"));
    if (cfop.size() < 4)
        falta(QStringLiteral("CFOP dentro UF"));
    if (txt("CFOP_VENDAS_CF_FORA").size() < 4)
        falta(QStringLiteral("CFOP fora UF"));
    if (txt("COD_NCM").size() < 8)
        falta(QStringLiteral("NCM"));
    // CST 060 is ICMS already collected by tax substitution, which calls for matching codes. With
    // ICMS 1, CST 060, CFOP 5102 and CSOSN 102, both CFOP and CSOSN are reported; 5405 with 500
    // passes.
    const bool st = txt("ICMS_CF_EST") == u"1" && cst == u"060";
    if (st && cfop != u"5403" && cfop != u"5405")
        falta(QStringLiteral("CFOP"));
    // An empty CSOSN is skipped because the length test above has reported it already.
    if (st && csosn != u"500" && !csosn.isEmpty())
        falta(QStringLiteral("CSOSN"));
    // These fields are demanded only while ReformaTributaria is on; otherwise a product without
    // them still counts as complete.
    if (ReformaTributaria) {
        if (txt("CCLASSTRIB").isEmpty())
            falta(QStringLiteral("CODIGO CASSIFICACAO TRIBUTARIA"));
        if (txt("CST_IBSCBS").isEmpty())
            falta(QStringLiteral("CST IBS/CBS"));
        if (abaixo("PIBSUF", 1000))
            falta(QStringLiteral("IBS ESTADUAL"));
        if (abaixo("PIBSMUN", 0))
            falta(QStringLiteral("IBS MUNICIPAL"));
        if (abaixo("PIBS_REDUCAO", 0))
            falta(QStringLiteral("IBS REDUCAO"));
        if (abaixo("PCBS", 9000))
            falta(QStringLiteral("CBS"));
        if (abaixo("PERC_IS", 0))
            falta(QStringLiteral("IS"));
    }
    if (!CamposFiscaisFaltantes.isEmpty())
        CamposFiscaisFaltantes += u'.';
    // Anything but exactly S, an empty value included, makes the product inactive.
    ProdutoAtivo = txt("ATIVO_PRO") == u"S";
    return true;
}

// Brings one product into the terminal by code or barcode. An unknown product is inserted together
// with its stock, barcodes and serials; a known one has its barcodes copied again and is then
// refreshed. False covers a missing product, a stop from the mapping and any caught failure.
bool ImportaProdutoVELK(const QString& Produto) {
    if (!ConectadoVELK || Produto.contains(u','))
        return false;
    QSqlRecord r;
    try {
        r = ProdutoNoVELK(Produto);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("ImportaProdutoVELK %1: %2").arg(Produto, Erro(e)));
        return false;
    }
    if (r.isEmpty())
        return false;
    const QVariant codigo = CampoVELK(r, QStringLiteral("CODIGO"));
    // Checks by the back-office code, not by the typed text, since the text may be a barcode the
    // terminal has never seen on a product it does know. The call also changes the product flags
    // as a side effect.
    const bool conhecido = VerificaDadosFiscaisProduto(codigo.toString());

    QSqlDatabase db;
    try {
        db = DM->IBDatabase.Banco();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("ImportaProdutoVELK %1: %2").arg(Produto, Erro(e)));
        return false;
    }
    if (conhecido) {
        // A barcode the terminal lacks on a product it knows: the product's
        // barcodes are copied again, then the product is refreshed.
        try {
            // Delete and copy share one transaction, so a failure on the way brings the old
            // barcodes back.
            TTransacao t(db);
            ExecutaSql(db,
                       QStringLiteral("DELETE FROM PRODUTO_COD_BARRAS WHERE COD_PRO = :COD_PRO"),
                       {{"COD_PRO", codigo}});
            CopiaCodigosBarras(db, codigo, false);
            t.Commit();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("ImportaProdutoVELK %1: %2").arg(Produto, Erro(e)));
            DadosFiscaisCompletos = false;
            return false;
        }
        // Raised before the refresh, because the refresh may lower it again when the mapping says
        // to stop; raising it afterwards would hide that. The result of the refresh is not used:
        // the product is in the terminal either way.
        DadosFiscaisCompletos = true;
        AtualizaProdutoVELK(codigo.toString(), true);
        return true;
    }

    try {
        const TProdutoMapeado m =
            MapeiaProdutoVELK(r, TOperacaoProduto::Importacao, ReformaTributaria);
        // Set before the stop is examined, so the caller learns whether the product is active even
        // when nothing is imported.
        ProdutoAtivo = m.Ativo;
        if (m.Parar) {
            AplicaParada(m);
            return false;
        }
        // Runs before the first write, so an exception from it leaves the terminal without any
        // trace of the product.
        m.Valida();
        {
            // Product and stock row are committed together because AtualizaProdutoVELK finds the
            // local product through an inner join with ESTOQUE; without the stock row it would not
            // see the local change date.
            TTransacao t(db);
            QStringList parametros;
            for (const QString& c : ColunasImportacaoProduto)
                parametros << u':' + c;
            ExecutaSqlValores(db,
                              QStringLiteral("INSERT INTO PRODUTO (%1) VALUES (%2)")
                                  .arg(ColunasImportacaoProduto.join(QStringLiteral(", ")),
                                       parametros.join(QStringLiteral(", "))),
                              ValoresProduto(m, ColunasImportacaoProduto));
            ExecutaSql(
                db,
                QStringLiteral("INSERT INTO ESTOQUE (COD_EMP, COD_PRO, ESTOQUE, EST_RESERVA, "
                               "CODIGO_LOCAL_ESTOQUE) VALUES (:COD_EMP, :COD_PRO, :ESTOQUE, "
                               ":EST_RESERVA, :CODIGO_LOCAL_ESTOQUE)"),
                {{"COD_EMP", 1},
                 {"COD_PRO", codigo},
                 {"ESTOQUE", ValorFixo(CampoVELK(r, QStringLiteral("ESTMEDIO")))},
                 {"EST_RESERVA", ValorFixo(CampoVELK(r, QStringLiteral("EST_RESERVA")))},
                 {"CODIGO_LOCAL_ESTOQUE", 1}});
            t.Commit();
        }
        {
            // Barcodes and serials follow in transactions of their own. If one fails the function
            // returns false, yet the product stays, and the next import takes the path for a known
            // product.
            TTransacao t(db);
            ExecutaSql(db,
                       QStringLiteral("DELETE FROM PRODUTO_COD_BARRAS WHERE COD_PRO = :COD_PRO"),
                       {{"COD_PRO", codigo}});
            CopiaCodigosBarras(db, codigo, true);
            t.Commit();
        }
        {
            TTransacao t(db);
            CopiaNumerosSerie(db, codigo);
            t.Commit();
        }
        DadosFiscaisCompletos = true;
        return true;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("ImportaProdutoVELK %1: %2").arg(Produto, Erro(e)));
        ShowMessage(QStringLiteral(
                        "A seguinte mensagem foi gerada ao importar os dados deste produto: \r\r") +
                    Erro(e));
        DadosFiscaisCompletos = false;
        return false;
    }
}

// True means the product row itself was rewritten. A product unchanged since the last copy returns
// false even though its stock, prices and serials were brought up to date, so false alone is not a
// sign of failure.
bool AtualizaProdutoVELK(const QString& Produto, bool Precos) {
    if (!ConectadoVELK || Produto.contains(u','))
        return false;
    QSqlRecord r;
    QSqlDatabase db;
    bool resultado = false;
    try {
        r = ProdutoNoVELK(Produto);
        if (r.isEmpty())
            return false;
        db = DM->IBDatabase.Banco();
        const bool porCodigo = EhCodigoProduto(Produto);
        // The barcode is compared with the main one only. No match gives an empty record, which
        // leaves the local date invalid and leads to the full refresh below.
        const QSqlRecord local = PrimeiroRegistro(
            db,
            QStringLiteral("SELECT P.COD_PRO, P.REF AS DESCRICAO, P.ULTIMA_ALTERACAO, E.ESTOQUE "
                           "FROM PRODUTO P INNER JOIN ESTOQUE E ON E.COD_PRO = P.COD_PRO WHERE %1")
                .arg(porCodigo ? QStringLiteral("P.COD_PRO = :codbar")
                               : QStringLiteral("P.CODIGO_BARRA_PRO = :codbar")),
            {{"codbar", Produto}});
        const QDateTime localAlterado =
            local.isEmpty() ? QDateTime()
                            : local.value(QStringLiteral("ULTIMA_ALTERACAO")).toDateTime();
        const QDateTime velkAlterado = CampoVELK(r, QStringLiteral("DATAATUALIZACAO")).toDateTime();
        const QVariant codigo = CampoVELK(r, QStringLiteral("CODIGO"));
        const QString estmedio = ValorFixo(CampoVELK(r, QStringLiteral("ESTMEDIO")));

        // The local copy counts as current when its date equals or passes the back office's: 10:00
        // against 10:00 updates stock only, 10:00 against 10:05 refreshes everything. A missing
        // back-office date also means current, while a missing local date forces the refresh.
        if (localAlterado.isValid() && (!velkAlterado.isValid() || localAlterado >= velkAlterado)) {
            // Not changed since the copy: only the stock may differ.
            if (ValorMonetario(local.value(QStringLiteral("ESTOQUE"))) !=
                ValorMonetario(estmedio)) {
                // Written only when the two stocks differ as values, which spares a write
                // transaction on the common refresh where nothing moved.
                TTransacao t(db);
                ExecutaSql(
                    db,
                    QStringLiteral("UPDATE ESTOQUE SET ESTOQUE=:ESTOQUE WHERE COD_PRO=:COD_PRO"),
                    {{"ESTOQUE", estmedio}, {"COD_PRO", codigo}});
                t.Commit();
            }
        } else {
            const TProdutoMapeado m =
                MapeiaProdutoVELK(r, TOperacaoProduto::Atualizacao, ReformaTributaria);
            ProdutoAtivo = m.Ativo;
            // This return also skips the closing step, so prices, serials and the active flag in
            // the terminal stay as they were.
            if (m.Parar) {
                AplicaParada(m);
                return false;
            }
            // A failure in here is logged and shown but does not end the function: the closing
            // step still runs, and resultado stays false.
            try {
                m.Valida();
                TTransacao t(db);
                const QStringList colunas = ColunasAtualizacaoProduto(Precos, porCodigo);
                QStringList sets;
                for (const QString& c : colunas)
                    sets << c + QStringLiteral("=:") + c;
                ValoresSql v = ValoresProduto(m, colunas);
                QString onde;
                // The key is bound under a name of its own because, by code, the SET list may
                // already use the barcode column's name as a parameter; sharing one name would tie
                // the key to a new value.
                if (porCodigo) {
                    onde = QStringLiteral("COD_PRO=:COD_PRO_CHAVE");
                    v.append({QStringLiteral("COD_PRO_CHAVE"), Produto});
                } else {
                    onde = QStringLiteral("CODIGO_BARRA_PRO=:CODIGO_BARRA_CHAVE");
                    v.append({QStringLiteral("CODIGO_BARRA_CHAVE"), Produto});
                }
                ExecutaSqlValores(db,
                                  QStringLiteral("UPDATE PRODUTO SET %1 WHERE %2")
                                      .arg(sets.join(QStringLiteral(", ")), onde),
                                  v);
                // In the same transaction as the product, so the new change date is never
                // committed without the stock that goes with it.
                ExecutaSql(db,
                           QStringLiteral("UPDATE ESTOQUE SET ESTOQUE=:ESTOQUE, "
                                          "EST_RESERVA=:EST_RESERVA WHERE COD_PRO=:COD_PRO"),
                           {{"ESTOQUE", estmedio},
                            {"EST_RESERVA", ValorFixo(CampoVELK(r, QStringLiteral("EST_RESERVA")))},
                            {"COD_PRO", codigo}});
                t.Commit();
                // Begins after the product commit, so a barcode failure does not undo the refresh.
                // Nothing is deleted first: only barcodes the terminal lacks are added.
                TTransacao b(db);
                CopiaCodigosBarras(db, codigo, true);
                b.Commit();
                DadosFiscaisCompletos = true;
                resultado = true;
            } catch (const std::exception& e) {
                GravaLog(QStringLiteral("AtualizaProdutoVELK %1: %2").arg(Produto, Erro(e)));
                ShowMessage(
                    QStringLiteral(
                        "A seguinte mensagem foi gerada ao atualizar os dados deste produto: ") +
                    Erro(e));
            }
        }

        // Serial numbers, prices and promotion, PIS/COFINS CST and the active
        // flag follow the back office on every refresh.
        const TProdutoMapeado m =
            MapeiaProdutoVELK(r, TOperacaoProduto::Atualizacao, ReformaTributaria);
        // Runs for an unchanged product and for a refreshed one, in a single transaction, so
        // serials, prices, CST codes and the active flag change together.
        TTransacao t(db);
        CopiaNumerosSerie(db, codigo);
        ExecutaSql(
            db,
            QStringLiteral("UPDATE PRODUTO SET VALOR_PRO=:VALOR_PRO, PROMOCAO_PRO=:PROMOCAO_PRO, "
                           "DATA_PRO_INI=:DATA_PRO_INI, DATA_PRO_FIM=:DATA_PRO_FIM WHERE "
                           "COD_PRO=:COD_PRO"),
            {{"VALOR_PRO", m[QStringLiteral("VALOR_PRO")]},
             {"PROMOCAO_PRO", m[QStringLiteral("PROMOCAO_PRO")]},
             {"DATA_PRO_INI", m[QStringLiteral("DATA_PRO_INI")]},
             {"DATA_PRO_FIM", m[QStringLiteral("DATA_PRO_FIM")]},
             {"COD_PRO", codigo}});
        ExecutaSql(
            db,
            QStringLiteral("UPDATE PRODUTO SET CST_PIS=:CST_PIS, CST_COFINS=:CST_COFINS WHERE "
                           "COD_PRO=:COD_PRO"),
            {{"CST_PIS", m[QStringLiteral("CST_PIS")]},
             {"CST_COFINS", m[QStringLiteral("CST_COFINS")]},
             {"COD_PRO", codigo}});
        ExecutaSql(db,
                   QStringLiteral("UPDATE PRODUTO SET ATIVO_PRO=:ATIVO_PRO WHERE COD_PRO=:COD_PRO"),
                   {{"ATIVO_PRO", m[QStringLiteral("ATIVO_PRO")]}, {"COD_PRO", codigo}});
        // For a product that was not rewritten above, this is the first time the call sets
        // ProdutoAtivo.
        ProdutoAtivo = m.Ativo;
        t.Commit();
    } catch (const std::exception& e) {
        // An error in the closing step returns false even if the product row was already committed
        // above, because resultado is not consulted here.
        GravaLog(QStringLiteral("AtualizaProdutoVELK %1: %2").arg(Produto, Erro(e)));
        return false;
    }
    return resultado;
}
