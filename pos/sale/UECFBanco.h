#pragma once
// Small pieces shared by the units of the fiscal command layer that write to
// the terminal database on the user-interface connection.
#include "UBanco.h"
#include "UCurrency.h"

#include <QSqlDatabase>
#include <QSqlQuery>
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
    } catch (const EBancoInacessivel&) {
        throw;
    } catch (const EBancoErro&) {
        db.commit();
        return std::make_unique<TTransacao>(db);
    }
}

} // namespace ecf
