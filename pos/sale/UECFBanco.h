#pragma once
// Small pieces shared by the units of the fiscal command layer that write to
// the terminal database on the user-interface connection.
#include "UBanco.h"
#include "UCurrency.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <exception>
#include <memory>

namespace ecf {

inline QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Money for a NUMERIC parameter: exact decimal text.
inline QVariant Decimal(velk::Currency v) {
    return v.ParaTextoXml(4);
}

// A transaction of the layer: what an earlier step left open on the
// connection is committed first.
inline std::unique_ptr<TTransacao> NovaTransacao(QSqlDatabase& db) {
    try {
        return std::make_unique<TTransacao>(db);
    } catch (const EBancoErro&) {
        db.commit();
        return std::make_unique<TTransacao>(db);
    }
}

// The rows of a query whose values are asked for by column name. The Firebird
// driver rebuilds a query's column list, with one catalogue query per column,
// every time a value is asked for by name; the list is taken once here and
// the values are read by position.
class TLinhas {
public:
    explicit TLinhas(QSqlQuery q) : m_q(std::move(q)), m_colunas(m_q.record()) {}
    bool next() { return m_q.next(); }
    QVariant value(int coluna) const { return m_q.value(coluna); }
    QVariant value(const QString& nome) const { return m_q.value(m_colunas.indexOf(nome)); }

private:
    QSqlQuery m_q;
    QSqlRecord m_colunas;
};

} // namespace ecf
