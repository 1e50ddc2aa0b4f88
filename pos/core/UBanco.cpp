#include "UBanco.h"

#include "UCaminhos.h"
#include "UConfInstalacao.h"
#include "UPontoQueda.h"

#include <QAtomicInteger>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>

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

namespace {

QAtomicInteger<quint64> serialConexao;

// Column lists of the statements run on each open connection of this
// thread, by connection and statement text; a connection's lists go with it.
using ColunasPorSql = QHash<QString, std::shared_ptr<const QSqlRecord>>;
thread_local QHash<QString, ColunasPorSql> colunasDasConexoes;

bool ServidorLocal(const QString& servidor) {
    return servidor.isEmpty() || servidor == QStringLiteral("127.0.0.1") ||
           servidor.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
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
    colunasDasConexoes.insert(nomeQt, {});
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
    colunasDasConexoes.remove(nomeQt);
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
        QSqlDatabase db = QSqlDatabase::database(nomeQt, false);
        if (db.isOpen())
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

TTransacao::TTransacao(QSqlDatabase banco) : m_banco(std::move(banco)) {
    if (!m_banco.transaction())
        throw EBancoErro(m_banco.lastError().text().toStdString());
    m_ativa = true;
}

TTransacao::~TTransacao() {
    if (m_ativa)
        m_banco.rollback();
}

void TTransacao::Commit() {
    if (!m_ativa)
        return;
    velk::PontoQueda(velk::TPontoQueda::Commit);
    m_ativa = false;
    if (!m_banco.commit()) {
        const QString erro = m_banco.lastError().text();
        m_banco.rollback();
        throw EBancoErro(erro.toStdString());
    }
}

void TTransacao::Rollback() {
    if (!m_ativa)
        return;
    m_ativa = false;
    m_banco.rollback();
}

QSqlQuery ExecutaSql(const QSqlDatabase& banco, const QString& sql, ParametrosSql parametros) {
    QSqlQuery q(banco);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql))
        throw EBancoErro(q.lastError().text().toStdString());
    for (const auto& [nome, valor] : parametros)
        q.bindValue(u':' + QString::fromLatin1(nome), valor);
    if (!q.exec())
        throw EBancoErro(q.lastError().text().toStdString());
    return q;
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
    const auto v = velk::Currency::DeTextoXml(valor.toString().trimmed());
    if (!v)
        throw EBancoErro(("valor numérico ilegível: " + valor.toString()).toStdString());
    return *v;
}

namespace {

std::shared_ptr<const QSqlRecord> ColunasDe(const QSqlQuery& q, const QString& conexao) {
    const QString sql = q.lastQuery();
    const auto lista = colunasDasConexoes.find(conexao);
    const bool guarda = lista != colunasDasConexoes.end() && !sql.contains(u'*');
    if (guarda)
        if (const auto achada = lista->constFind(sql); achada != lista->constEnd())
            return *achada;
    QSqlRecord r = q.record();
    r.clearValues();
    auto colunas = std::make_shared<const QSqlRecord>(std::move(r));
    if (guarda)
        lista->insert(sql, colunas);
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
