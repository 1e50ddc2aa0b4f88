#include "UBanco.h"

#include "UAposCommit.h"
#include "UCaminhos.h"
#include "UConfInstalacao.h"
#include "ULog.h"
#include "UPontoQueda.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <cmath>
#include <ibase.h>

TEnderecoBanco SeparaEnderecoBanco(const QString& endereco) {
    const QString texto = endereco.trimmed();
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:([\\\\/]|$)"));
    TEnderecoBanco r;
    const qsizetype dois = texto.indexOf(u':');
    if (dois < 0 || drive.match(texto).hasMatch()) {
        r.Caminho = texto.left(255);
        return r;
    }
    r.Servidor = texto.left(dois).trimmed();
    r.Caminho = texto.mid(dois + 1).trimmed().left(255);
    return r;
}

QString TextoBancoInacessivel(const QString& servidor, const QString& caminho) {
    return QStringLiteral("Não foi possível conectar ao Banco de Dados, verifique as "
                          "configurações de conexão!\n\nIP: ") +
           servidor + QStringLiteral("\nLocal: ") + caminho;
}

namespace {

QAtomicInteger<quint64> serialConexao;

// What this thread keeps of each connection of TConexaoFirebird it has open,
// by Qt connection name: the column lists of the statements run on it (by
// statement text), and its name and address as configured, to open it again
// and to name it to the operator. It goes with the connection.
using ColunasPorSql = QHash<QString, std::shared_ptr<const QSqlRecord>>;
struct TConexaoDaThread {
    ColunasPorSql colunas;
    QString nome, servidor, caminho;
};
thread_local QHash<QString, TConexaoDaThread> conexoesDaThread;

bool ServidorLocal(const QString& servidor) {
    return servidor.isEmpty() || servidor == QStringLiteral("127.0.0.1") ||
           servidor.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

// Codes with which the client library says that an attachment is gone: the
// network or the server dropped it, or the database was shut down.
bool AnexoPerdido(ISC_STATUS codigo) {
    switch (codigo) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_net_connect_err:
    case isc_net_connect_listen_err:
    case isc_net_event_connect_err:
    case isc_net_event_listen_err:
    case isc_net_server_shutdown:
    case isc_lost_db_connection:
    case isc_conn_lost:
    case isc_shutdown:
    case isc_shutinprog:
    case isc_att_shutdown:
    case isc_bad_db_handle:
        return true;
    default:
        return false;
    }
}

// Asks the server about the attachment behind an open Qt connection (one
// round trip): 0 when it answers, else the client library's error code.
ISC_STATUS EstadoDoAnexo(const QSqlDatabase& banco) {
    if (!banco.isOpen() || !banco.driver())
        return isc_bad_db_handle;
    const QVariant h = banco.driver()->handle();
    if (h.metaType() != QMetaType::fromType<isc_db_handle>() || !h.constData())
        return 0; // not a Firebird connection: nothing to ask
    isc_db_handle anexo = *static_cast<const isc_db_handle*>(h.constData());
    ISC_STATUS_ARRAY estado{};
    const char item = isc_info_attachment_id;
    char resposta[32];
    isc_database_info(estado, &anexo, 1, &item, sizeof resposta, resposta);
    return estado[0] == 1 ? estado[1] : 0;
}

// Opens a connection of this thread again on the same Qt connection, so that
// every copy a caller holds works on the new attachment. A transaction the
// driver still thinks open is dropped first (the server already rolled it
// back with the lost attachment). Throws EBancoInacessivel when the database
// cannot be reached.
void Reabre(QSqlDatabase banco, const TConexaoDaThread& c, const QString& motivo) {
    banco.rollback();
    banco.close();
    if (!banco.open()) {
        const QString erro = banco.lastError().text();
        GravaLog(QStringLiteral("Conexão ") + c.nome + QStringLiteral(" (") + motivo +
                 QStringLiteral(") não reaberta: ") + erro);
        throw EBancoInacessivel(
            (TextoBancoInacessivel(c.servidor, c.caminho) + QStringLiteral("\n\n") + erro)
                .toStdString());
    }
    GravaLog(QStringLiteral("Conexão ") + c.nome + QStringLiteral(" (") + motivo +
             QStringLiteral(") aberta novamente"));
}

// A connection of TConexaoFirebird left closed by a lost attachment is opened
// again (false: not one of them, or open).
bool AbreSeFechada(const QSqlDatabase& banco) {
    const auto c = conexoesDaThread.constFind(banco.connectionName());
    if (c == conexoesDaThread.constEnd() || banco.isOpen())
        return false;
    Reabre(banco, *c, QStringLiteral("fechada"));
    return true;
}

// A connection of TConexaoFirebird whose attachment the server says is lost
// is opened again (true); false when it stands, or for other connections.
bool ReabreSePerdida(const QSqlDatabase& banco) {
    const auto c = conexoesDaThread.constFind(banco.connectionName());
    if (c == conexoesDaThread.constEnd())
        return false;
    if (!banco.isOpen()) {
        Reabre(banco, *c, QStringLiteral("fechada"));
        return true;
    }
    const ISC_STATUS codigo = EstadoDoAnexo(banco);
    if (!AnexoPerdido(codigo))
        return false;
    Reabre(banco, *c, QStringLiteral("anexo perdido, ") + QString::number(codigo));
    return true;
}

// A statement that failed before anything of it reached the server: it could
// not start the transaction of its own that Qt's Firebird driver opens for a
// statement outside a transaction.
bool NaoComecou(const QSqlError& erro) {
    if (erro.type() != QSqlError::TransactionError)
        return false;
    static const char* const texto = "Could not start transaction";
    return erro.driverText() == QCoreApplication::translate("QIBaseResult", texto) ||
           erro.driverText() == QLatin1String(texto);
}

} // namespace

TConexaoFirebird::TConexaoFirebird(QString nome) : m_nome(std::move(nome)) {}

TConexaoFirebird::~TConexaoFirebird() {
    // A connection still open on another thread cannot be closed from here;
    // that thread's own end releases it with Qt's thread data.
    FechaNestaThread();
}

std::unique_ptr<TConexaoFirebird> TConexaoFirebird::Copia(const QString& nome) const {
    auto c = std::make_unique<TConexaoFirebird>(nome);
    c->Server = Server;
    c->Database = Database;
    c->Port = Port;
    return c;
}

namespace {

EBancoErro OutraThread(const QString& nome) {
    return EBancoErro(("conexão " + nome + " aberta por outra thread").toStdString());
}

} // namespace

void TConexaoFirebird::Connect() {
    if (!FechaNestaThread())
        throw OutraThread(m_nome);
    const QString nomeQt =
        m_nome + QStringLiteral("#") + QString::number(serialConexao.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nomeQt);
        const QString servidor = Server.trimmed();
        db.setHostName(servidor.isEmpty() ? QStringLiteral("127.0.0.1") : servidor);
        db.setPort(Port);
        // A path on this computer may be written the Windows way.
        db.setDatabaseName(ServidorLocal(servidor) ? velk::MapeiaCaminho(Database) : Database);
        db.setUserName(ConfInstalacao::UsuarioBanco());
        db.setPassword(ConfInstalacao::SenhaBanco());
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        if (!db.open()) {
            const QString erro = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(nomeQt);
            throw EBancoErro(erro.toStdString());
        }
    }
    {
        const std::lock_guard<std::mutex> guarda(m_trava);
        m_nomeQt = nomeQt;
        m_dono = QThread::currentThread();
        m_ultimoDono = m_dono;
    }
    conexoesDaThread.insert(nomeQt, {{}, m_nome, Server, Database});
}

bool TConexaoFirebird::FechaNestaThread() {
    QString nomeQt;
    {
        const std::lock_guard<std::mutex> guarda(m_trava);
        if (m_nomeQt.isEmpty())
            return true;
        if (m_dono != QThread::currentThread())
            return false;
        nomeQt = m_nomeQt;
        m_nomeQt.clear();
        m_dono = nullptr;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(nomeQt, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(nomeQt);
    conexoesDaThread.remove(nomeQt);
    return true;
}

void TConexaoFirebird::Disconnect() {
    if (!FechaNestaThread())
        throw OutraThread(m_nome);
}

bool TConexaoFirebird::Connected() const {
    const std::lock_guard<std::mutex> guarda(m_trava);
    if (m_nomeQt.isEmpty())
        return false;
    // Qt answers only the owning thread; for any other the connection is
    // open as long as that thread has not closed it.
    return m_dono != QThread::currentThread() || QSqlDatabase::database(m_nomeQt, false).isOpen();
}

QSqlDatabase TConexaoFirebird::Banco() const {
    QString nomeQt;
    QThread* dono = nullptr;
    QThread* ultimoDono = nullptr;
    {
        const std::lock_guard<std::mutex> guarda(m_trava);
        nomeQt = m_nomeQt;
        dono = m_dono;
        ultimoDono = m_ultimoDono;
    }
    if (!nomeQt.isEmpty() && dono != QThread::currentThread())
        throw OutraThread(m_nome);
    if (!nomeQt.isEmpty()) {
        // Open, or left closed by a lost attachment and opened again here.
        QSqlDatabase db = QSqlDatabase::database(nomeQt, false);
        AbreSeFechada(db);
        return db;
    }
    if (!ReconectaAutomaticamente || Database.trimmed().isEmpty() ||
        (ultimoDono && ultimoDono != QThread::currentThread()))
        throw EBancoErro(("conexão " + m_nome + " fechada").toStdString());
    // Opened again here, on the thread that uses it.
    const_cast<TConexaoFirebird*>(this)->Connect();
    const std::lock_guard<std::mutex> guarda(m_trava);
    return QSqlDatabase::database(m_nomeQt, false);
}

QSqlDatabase TConexaoFirebird::BancoConferido() const {
    QSqlDatabase db = Banco();
    ReabreSePerdida(db);
    return db;
}

namespace {

// The work waiting for the commit of each open TTransacao of this thread, by
// Qt connection name (a connection belongs to one thread).
struct TAposCommit {
    QString Chave;
    std::function<void()> Acao;
};
thread_local QHash<QString, std::vector<TAposCommit>> aposCommit;

} // namespace

void AposCommit(const QSqlDatabase& banco, const QString& chave, std::function<void()> acao) {
    const auto i = aposCommit.find(banco.connectionName());
    if (i == aposCommit.end()) {
        acao();
        return;
    }
    for (const TAposCommit& a : *i)
        if (a.Chave == chave)
            return;
    i->push_back({chave, std::move(acao)});
}

TTransacao::TTransacao(QSqlDatabase banco) : m_banco(std::move(banco)) {
    AbreSeFechada(m_banco);
    if (!m_banco.transaction()) {
        const QString erro = m_banco.lastError().text();
        if (!ReabreSePerdida(m_banco))
            throw EBancoErro(erro.toStdString());
        if (!m_banco.transaction())
            throw EBancoErro(m_banco.lastError().text().toStdString());
    }
    m_ativa = true;
    aposCommit.insert(m_banco.connectionName(), {});
}

TTransacao::~TTransacao() {
    if (m_ativa) {
        aposCommit.remove(m_banco.connectionName());
        m_banco.rollback();
    }
}

void TTransacao::Commit() {
    if (!m_ativa)
        return;
    velk::PontoQueda(velk::TPontoQueda::Commit);
    m_ativa = false;
    const std::vector<TAposCommit> depois = aposCommit.take(m_banco.connectionName());
    if (!m_banco.commit()) {
        const QString erro = m_banco.lastError().text();
        m_banco.rollback();
        throw EBancoErro(erro.toStdString());
    }
    for (const TAposCommit& a : depois)
        a.Acao();
}

void TTransacao::Rollback() {
    if (!m_ativa)
        return;
    m_ativa = false;
    aposCommit.remove(m_banco.connectionName());
    m_banco.rollback();
}

QSqlQuery ExecutaSql(const QSqlDatabase& banco, const QString& sql, ParametrosSql parametros) {
    AbreSeFechada(banco);
    for (bool primeira = true;; primeira = false) {
        QSqlQuery q(banco);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        bool ok = q.prepare(sql);
        if (ok) {
            for (const auto& [nome, valor] : parametros)
                q.bindValue(u':' + QString::fromLatin1(nome), valor);
            ok = q.exec();
        }
        if (ok)
            return q;
        const QSqlError erro = q.lastError();
        // Nothing of the statement ran: it may run on a new attachment.
        if (!(primeira && NaoComecou(erro) && ReabreSePerdida(banco)))
            throw EBancoErro(erro.text().toStdString());
    }
}

velk::Currency ValorMonetario(const QVariant& valor) {
    if (valor.isNull() || !valor.isValid())
        return {};
    switch (valor.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return velk::Currency::DeDouble(valor.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return velk::Currency::DeInteiro(valor.toLongLong());
    default:
        break;
    }
    const QString texto = valor.toString().trimmed();
    if (const auto v = velk::Currency::DeTextoXml(texto))
        return *v;
    // The driver hands a scaled column through a double written in its
    // shortest form, which takes an exponent for the smallest amounts
    // ("1e-04", a weighed item's least quantity): that double is the value.
    bool numero = false;
    const double d = texto.toDouble(&numero);
    if (numero && std::isfinite(d) && std::fabs(d) < 9e14)
        return velk::Currency::DeDouble(d);
    throw EBancoErro(("valor numérico ilegível: " + valor.toString()).toStdString());
}

namespace {

std::shared_ptr<const QSqlRecord> ColunasDe(const QSqlQuery& q, const QString& conexao) {
    const QString sql = q.lastQuery();
    const auto c = conexoesDaThread.find(conexao);
    const bool guarda = c != conexoesDaThread.end() && !sql.contains(u'*');
    if (guarda)
        if (const auto achada = c->colunas.constFind(sql); achada != c->colunas.constEnd())
            return *achada;
    QSqlRecord r = q.record();
    r.clearValues();
    auto colunas = std::make_shared<const QSqlRecord>(std::move(r));
    if (guarda)
        c->colunas.insert(sql, colunas);
    return colunas;
}

} // namespace

TLinhasSql::TLinhasSql(QSqlQuery&& q)
    : m_propria(std::move(q)), m_q(&m_propria), m_colunas(ColunasDe(*m_q, QString())) {}

TLinhasSql::TLinhasSql(QSqlQuery& q) : m_q(&q), m_colunas(ColunasDe(*m_q, QString())) {}

TLinhasSql::TLinhasSql(QSqlQuery&& q, const QSqlDatabase& banco)
    : m_propria(std::move(q)), m_q(&m_propria), m_colunas(ColunasDe(*m_q, banco.connectionName())) {
}

TLinhasSql::TLinhasSql(QSqlQuery& q, const QSqlDatabase& banco)
    : m_q(&q), m_colunas(ColunasDe(*m_q, banco.connectionName())) {}

TLinhasSql::TLinhasSql(TLinhasSql&& outra) noexcept
    : m_propria(std::move(outra.m_propria)),
      m_q(outra.m_q == &outra.m_propria ? &m_propria : outra.m_q),
      m_colunas(std::move(outra.m_colunas)) {}

QVariant TLinhasSql::value(const QString& nome) const {
    const int i = m_colunas->indexOf(nome);
    return i < 0 ? QVariant() : m_q->value(i);
}

QSqlRecord TLinhasSql::Registro() const {
    if (!m_q->isValid())
        return {};
    QSqlRecord r = *m_colunas;
    for (int i = 0; i < r.count(); ++i)
        r.setValue(i, m_q->value(i));
    return r;
}

std::vector<QSqlRecord> TLinhasSql::Registros() {
    std::vector<QSqlRecord> linhas;
    while (m_q->next())
        linhas.push_back(Registro());
    return linhas;
}

TLinhasSql ConsultaSql(const QSqlDatabase& banco, const QString& sql, ParametrosSql parametros) {
    return TLinhasSql(ExecutaSql(banco, sql, parametros), banco);
}

QSqlRecord PrimeiraLinhaSql(const QSqlDatabase& banco, const QString& sql,
                            ParametrosSql parametros) {
    TLinhasSql l = ConsultaSql(banco, sql, parametros);
    QSqlRecord r = l.next() ? l.Registro() : QSqlRecord();
    l.Consulta().finish();
    return r;
}

std::vector<QSqlRecord> RegistrosSql(const QSqlDatabase& banco, const QString& sql,
                                     ParametrosSql parametros) {
    TLinhasSql l = ConsultaSql(banco, sql, parametros);
    std::vector<QSqlRecord> r = l.Registros();
    l.Consulta().finish();
    return r;
}
