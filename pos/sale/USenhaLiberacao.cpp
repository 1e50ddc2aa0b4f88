/*
 * Reads the company's release password and checks a typed text against it, for the windows that
 * ask for it.
 */
#include "USenhaLiberacao.h"

#include "UBanco.h"
#include "UDM.h"
#include "UECF.h"
#include "ULog.h"
#include "USenhaHash.h"

#include <QSqlQuery>

std::optional<QString> LeSenhaLiberacao(const QSqlDatabase& banco) {
    try {
        QSqlDatabase db = banco;
        auto t = NovaTransacao(db);
        QSqlQuery q = ExecutaSql(
            db,
            QStringLiteral("SELECT SENHA_EXCLUIR_VENDA FROM PARAMETROS WHERE COD_EMP = :CODEMP"),
            {{"CODEMP", CodEmpresa}});
        // A missing row and a NULL both give an empty text, which differs from the nullopt of a
        // failed read.
        const QString senha = q.next() ? q.value(0).toString().trimmed() : QString();
        q.finish();
        t->Commit();
        return senha;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao buscar a senha: ") + QString::fromUtf8(e.what()));
        ShowMessage(QStringLiteral("Erro ao buscar a senha"));
        return std::nullopt;
    }
}

bool ConfereSenhaLiberacao(const QString& digitada, const std::optional<QString>& guardada) {
    if (!guardada)
        return false;
    const QString texto = digitada.trimmed();
    // The form of the stored value decides the check: a hash goes to ConfereSenha, anything else
    // must be equal, including upper and lower case.
    if (EhHashSenha(*guardada))
        return ConfereSenha(texto, *guardada);
    return texto == *guardada;
}
