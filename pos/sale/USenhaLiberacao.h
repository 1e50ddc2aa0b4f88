#pragma once
// The company's release password (PARAMETROS.SENHA_EXCLUIR_VENDA), asked by
// the supervisor windows before an item cancel, a sale cancel, a discount
// above the maximum or a typed weight.
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The stored password of CodEmpresa, trimmed; nothing when it could not be
// read (the plain message "Erro ao buscar a senha" was shown and the
// transaction rolled back).
std::optional<QString> LeSenhaLiberacao(const QSqlDatabase& banco);

// Whether the typed text (trimmed) releases. A password that could not be read
// releases nothing; an unset one is released by an empty text. The settings
// may keep the password as typed or as a salted hash: both are checked here.
bool ConfereSenhaLiberacao(const QString& digitada, const std::optional<QString>& guardada);

#include <QValidator>

// Upper-case entry of the supervisor windows: what is typed becomes upper case.
class TValidadorMaiusculas : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& texto, int&) const override {
        texto = texto.toUpper();
        return Acceptable;
    }
};
