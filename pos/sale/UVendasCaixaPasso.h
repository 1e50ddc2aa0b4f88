#pragma once
// The database step of the sale screen's units on the user connection: its
// own transaction; on an error the transaction is rolled back, the error
// logged and the step's fixed text shown. And the first row of a query.
#include "UBanco.h"
#include "UDM.h"
#include "UECFBanco.h"
#include "ULog.h"
#include "UVendasCaixa.h"

#include <QSqlRecord>

template <typename F> bool Passo(const QString& mensagem, F&& passos) {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = ecf::NovaTransacao(db);
        passos(db);
        t->Commit();
        return true;
    } catch (const EBancoInacessivel& e) {
        // Which database cannot be reached, after what could not be done.
        GravaLog(mensagem + QStringLiteral(": ") + ecf::Texto(e));
        TFrmVendasCaixa::ShowMessage(mensagem + QStringLiteral("\n\n") + ecf::Texto(e));
        return false;
    } catch (const std::exception& e) {
        GravaLog(mensagem + QStringLiteral(": ") + ecf::Texto(e));
        TFrmVendasCaixa::ShowMessage(mensagem);
        return false;
    }
}

// The first row of a query as a record (empty when none).
inline QSqlRecord Registro(const QSqlDatabase& db, const QString& sql, ParametrosSql parametros) {
    return PrimeiraLinhaSql(db, sql, parametros);
}
