#include "USincronia.h"

#include "UBanco.h"
#include "UProdutoVELK.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QThread>

QSqlQuery ExecutaSqlValores(const QSqlDatabase& db, const QString& sql, const ValoresSql& valores) {
    QSqlQuery q(db);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.prepare(sql))
        throw EBancoErro(q.lastError().text().toStdString());
    for (const auto& [nome, valor] : valores)
        q.bindValue(u':' + nome, valor);
    if (!q.exec())
        throw EBancoErro(q.lastError().text().toStdString());
    return q;
}

QString TextoAtualizaOuInsere(const QString& tabela, const QStringList& colunas,
                              const QStringList& chaves) {
    QStringList parametros;
    for (const QString& c : colunas)
        parametros << u':' + c;
    return QStringLiteral("UPDATE OR INSERT INTO %1 (%2) VALUES (%3) MATCHING (%4)")
        .arg(tabela, colunas.join(QStringLiteral(", ")), parametros.join(QStringLiteral(", ")),
             chaves.join(QStringLiteral(", ")));
}

ValoresSql ValoresDoRegistro(const QSqlRecord& r, const QStringList& colunas) {
    ValoresSql v;
    for (const QString& c : colunas)
        v.append({c, CampoVELK(r, c)});
    return v;
}

bool EhThreadDaInterface() {
    return !QCoreApplication::instance() ||
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

void NaInterface(const std::function<void()>& f, bool espera) {
    if (EhThreadDaInterface()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), f,
                              espera ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

std::vector<QSqlRecord> LinhasSql(const QSqlDatabase& db, const QString& sql,
                                  std::initializer_list<std::pair<const char*, QVariant>> p) {
    QSqlQuery q = ExecutaSql(db, sql, p);
    std::vector<QSqlRecord> r;
    while (q.next())
        r.push_back(q.record());
    q.finish();
    return r;
}
