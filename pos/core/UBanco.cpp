#include "UBanco.h"

#include "UCaminhos.h"
#include "UConfInstalacao.h"
#include "UPontoQueda.h"

#include <QAtomicInteger>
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

bool ServidorLocal(const QString& servidor) {
    return servidor.isEmpty() || servidor == QStringLiteral("127.0.0.1") ||
           servidor.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

} // namespace

TConexaoFirebird::TConexaoFirebird(QString nome) : m_nome(std::move(nome)) {}

TConexaoFirebird::~TConexaoFirebird() {
    Disconnect();
}

void TConexaoFirebird::Connect() {
    Disconnect();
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
    m_nomeQt = nomeQt;
    m_dono = QThread::currentThread();
}

void TConexaoFirebird::Disconnect() {
    if (m_nomeQt.isEmpty() || m_dono != QThread::currentThread())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_nomeQt, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_nomeQt);
    m_nomeQt.clear();
    m_dono = nullptr;
}

bool TConexaoFirebird::Connected() const {
    if (m_nomeQt.isEmpty() || m_dono != QThread::currentThread())
        return false;
    return QSqlDatabase::database(m_nomeQt, false).isOpen();
}

QSqlDatabase TConexaoFirebird::Banco() const {
    if (!Connected())
        throw EBancoErro(("conexão " + m_nome + " fechada").toStdString());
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
