/*
 * Opens the two databases the program reads and runs its queries on them. DataModuleCreate comes
 * first and connects IbConexaoNFe, either from Conf.ini or through the multi-company dialog; the
 * company, the terminal list and the screen settings are read there, each in a short transaction
 * of its own. ConectaFrente then connects DB_FRENTE to one terminal and opens TransfFrente, which
 * stays open until the next switch or the destructor. The sales queries reach that database
 * through Frente(), so they need ConectaFrente to have succeeded before them.
 */
#include "UDMBrindor.h"

#include "Func.h"
#include "UCaminhos.h"
#include "UIniFile.h"
#include "ULog.h"
#include "UModal.h"
#include "UMultEmp.h"
#include "UProcesso.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSqlError>
#include <QSqlRecord>

namespace brindor {

namespace {

// Conditions of an authorised sale that counts in the ledger.
const QString Autorizada =
    QStringLiteral("v.chave_nfce IS NOT NULL AND v.offline = 0 AND v.cancelada_ven = 0 AND "
                   "v.nfce_cancelada = 'N' AND v.NFCE_PROTOCOLO IS NOT NULL");
// The authorisation date (date part) inside the period, both days included.
const QString NoPeriodo =
    QStringLiteral("CAST(v.NFCE_DATA_AUT AS DATE) BETWEEN :DATA_INI AND :DATA_FIN");

} // namespace

QString ArquivoConfIni() {
    return velk::MapeiaCaminho(QStringLiteral("C:\\Windows\\Conf.ini"));
}

TDM::TDM() = default;

// The body runs before the members are destroyed, so the transaction and the terminal rows go
// while the connections still exist, whatever order the class declares them in.
TDM::~TDM() {
    TransfFrente.reset();
    TBTerminal.clear();
}

// The multi-company file decides the route: when it exists, Conf.ini is not read and the dialog
// connects through the callback it is given.
void TDM::DataModuleCreate() {
    VersaoPrograma = VersaoArquivo(QCoreApplication::applicationFilePath());
    if (QFileInfo::exists(TFrMultEmp::ArquivoMultiEmp())) {
        TModoMultEmp modo;
        modo.Titulo = QStringLiteral("Brindor VELK NFC-e");
        modo.ConectaRetaguarda = [this](const QString& endereco) { ConectaRetaguarda(endereco); };
        modo.PastaFrente = velk::MapeiaCaminho(QStringLiteral("C:\\VELKFRENTE\\Database\\"));
        TFrMultEmp escolha(std::move(modo));
        velk::ExecModal(escolha);
        return;
    }
    const velk::TIniFile ini(ArquivoConfIni());
    IbConexaoNFe.Disconnect();
    const QString caminho =
        ini.ReadString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"), QString());
    try {
        // A blank path is thrown so that it ends in the same log entry, message and exit as a
        // failed connection.
        if (caminho.trimmed().isEmpty())
            throw EBancoErro("Caminho_Dados vazio");
        ConectaRetaguarda(caminho);
    } catch (const std::exception& e) {
        // The cause goes only to the log, since the message box shows a fixed text.
        GravaLog(QStringLiteral("Brindor: erro ao conectar no banco: ") +
                 QString::fromUtf8(e.what()));
        QMessageBox caixa(QMessageBox::Critical, QStringLiteral("::: ERRO 001 :::"),
                          QStringLiteral("Não foi possível conectar no Banco!"), QMessageBox::Ok);
        velk::ExecModal(caixa);
        velk::FinalizaProcesso(1);
    }
}

void TDM::ConectaRetaguarda(const QString& endereco) {
    const TEnderecoBanco e = SeparaEnderecoBanco(endereco);
    IbConexaoNFe.Disconnect();
    IbConexaoNFe.Server = e.Servidor;
    IbConexaoNFe.Database = e.Caminho;
    IbConexaoNFe.Connect();
    // Stored last: if Connect throws, the previously stored address stays.
    m_enderecoRetaguarda = endereco.trimmed();
}

// The old transaction belongs to the connection about to close, so it is dropped first. The new
// one is created only after Connect returns; a failure on the way leaves TransfFrente null, and
// Frente() then refuses every query.
void TDM::ConectaFrente(const QString& endereco) {
    TransfFrente.reset();
    const TEnderecoBanco e = SeparaEnderecoBanco(endereco);
    DB_FRENTE.Disconnect();
    DB_FRENTE.Server = e.Servidor;
    DB_FRENTE.Database = e.Caminho;
    DB_FRENTE.Connect();
    TransfFrente = std::make_unique<TTransacao>(DB_FRENTE.Banco());
}

QSqlDatabase TDM::Frente() {
    if (!TransfFrente)
        throw EBancoErro("Banco do terminal não conectado");
    return DB_FRENTE.Banco();
}

// Takes the first row only; an empty table gives nullopt.
std::optional<TEmpresa> TDM::IBEmpresa() {
    QSqlDatabase banco = IbConexaoNFe.Banco();
    TTransacao t(banco);
    QSqlQuery q = ExecutaSql(banco, QStringLiteral("SELECT nome, CPF_CGC FROM empresa"));
    if (!q.next())
        return std::nullopt;
    TEmpresa r{q.value(0).toString(), q.value(1).toString()};
    q.finish();
    t.Commit();
    return r;
}

void TDM::AbreTerminais() {
    QSqlDatabase banco = IbConexaoNFe.Banco();
    TTransacao t(banco);
    QSqlQuery q = ExecutaSql(banco, QStringLiteral("SELECT TERMINAL, ENDERECO FROM TERMINAL WHERE "
                                                   "(desativar = 'NAO' OR DESATIVAR IS NULL) "
                                                   "ORDER BY NREG"));
    TBTerminal.setQuery(std::move(q));
    // The model loads rows in blocks, so the rest is fetched here, before the commit; otherwise a
    // long list could stop at its first block.
    while (TBTerminal.canFetchMore())
        TBTerminal.fetchMore();
    // The model reports a failed fetch through lastError instead of throwing, so it is checked
    // once the loop ends.
    if (TBTerminal.lastError().isValid())
        throw EBancoErro(TBTerminal.lastError().text().toStdString());
    t.Commit();
}

// An unknown SIGLA and a null STATUS both give an empty string.
QString TDM::ConfTela(const QString& sigla) {
    QSqlDatabase banco = IbConexaoNFe.Banco();
    TTransacao t(banco);
    QSqlQuery q = ExecutaSql(banco, QStringLiteral("SELECT STATUS FROM conftela WHERE SIGLA = :S"),
                             {{"S", sigla}});
    const QString r = q.next() ? q.value(0).toString().trimmed() : QString();
    q.finish();
    t.Commit();
    return r;
}

// Unlike the period queries, this one also returns cancelled sales and flags them. Either mark is
// enough: cancelada_ven = 1 with nfce_cancelada = 'N' gives true, while nulls in both give false.
// Nullopt means no sale with that number has a protocol.
std::optional<TVendaNumero> TDM::VendaNumero(qint64 nfce) {
    QSqlQuery q =
        ExecutaSql(Frente(),
                   QStringLiteral("SELECT total_ven, CASE WHEN COALESCE(cancelada_ven, 0) <> 0 OR "
                                  "nfce_cancelada = 'S' THEN 1 ELSE 0 END FROM vendas "
                                  "WHERE nfce_num = :nfce AND NFCE_PROTOCOLO IS NOT NULL"),
                   {{"nfce", nfce}});
    if (!q.next())
        return std::nullopt;
    return TVendaNumero{ValorMonetario(q.value(0)), q.value(1).toInt() != 0};
}

// The inner joins leave out a sale whose customer or user row does not exist; TotalPeriodo has no
// joins and still counts it.
std::vector<TVendaLivro> TDM::VendasPeriodo(const QDate& inicio, const QDate& fim) {
    QSqlQuery q = ExecutaSql(
        Frente(),
        QStringLiteral("SELECT v.nfce_num, v.NFCE_DATA_AUT, c.nome_cli, v.total_ven AS vTotal, "
                       "u.nome_usu FROM vendas v "
                       "JOIN cliente c ON c.cod_cli = v.cod_cli "
                       "JOIN usuario u ON u.cod_usu = v.cod_usu WHERE ") +
            Autorizada + QStringLiteral(" AND ") + NoPeriodo +
            QStringLiteral(" ORDER BY v.nfce_num"),
        {{"DATA_INI", inicio}, {"DATA_FIN", fim}});
    std::vector<TVendaLivro> r;
    while (q.next())
        r.push_back({q.value(0).toLongLong(), q.value(1).toDateTime(), q.value(2).toString(),
                     ValorMonetario(q.value(3)), q.value(4).toString()});
    return r;
}

// Gives one entry per CFOP, net of both discounts. For example, 3 x 1.999 = 5.997 is cut to 5.99,
// and discounts of 0.50 and 0.10 leave 5.39. COALESCE matters because a null discount would make
// the whole item null and SUM would skip it.
std::vector<TItensCFOP> TDM::ItensVenda(qint64 nfce) {
    // The unit total is cut to cents before the discounts, as the receipt
    // writes it.
    QSqlQuery q = ExecutaSql(
        Frente(),
        QStringLiteral("SELECT i.CFOP_VENDAS_CF_EST_V, "
                       "SUM(TRUNC(i.QUANT * i.VALOR, 2) - COALESCE(i.desconto, 0) - "
                       "COALESCE(i.RATEIO_VALORDESC, 0)), "
                       "SUM(COALESCE(i.desconto, 0)), SUM(COALESCE(i.RATEIO_VALORDESC, 0)) "
                       "FROM itens_venda i JOIN vendas v ON v.cod_ven = i.cod_ven "
                       "WHERE COALESCE(i.cancelado, 0) = 0 AND v.nfce_num = :nfce AND ") +
            Autorizada + QStringLiteral(" GROUP BY i.CFOP_VENDAS_CF_EST_V"),
        {{"nfce", nfce}});
    std::vector<TItensCFOP> r;
    // Columns are read by position, so the select list must keep the field order of TItensCFOP. A
    // null CFOP becomes 0.
    while (q.next())
        r.push_back({q.value(0).toInt(), ValorMonetario(q.value(1)), ValorMonetario(q.value(2)),
                     ValorMonetario(q.value(3))});
    return r;
}

// SUM without GROUP BY returns one row even when no sale matches, so an empty period reaches
// ValorMonetario as a null value, not as a missing row.
velk::Currency TDM::TotalPeriodo(const QDate& inicio, const QDate& fim) {
    QSqlQuery q = ExecutaSql(Frente(),
                             QStringLiteral("SELECT SUM(v.total_ven) FROM vendas v WHERE ") +
                                 Autorizada + QStringLiteral(" AND ") + NoPeriodo,
                             {{"DATA_INI", inicio}, {"DATA_FIN", fim}});
    return q.next() ? ValorMonetario(q.value(0)) : velk::Currency();
}

// Accented letters count as letters and are kept: "12.3-a/é" becomes "123AÉ".
QString SoLetrasDigitos(const QString& texto) {
    QString r;
    for (const QChar c : texto)
        if (c.isLetterOrNumber())
            r += c.toUpper();
    return r;
}

} // namespace brindor
