#pragma once
// Base of every exception the fiscal units raise.
#include <QString>
#include <stdexcept>

namespace velk {

class EFisException : public std::runtime_error {
public:
    explicit EFisException(const QString& mensagem) : std::runtime_error(mensagem.toStdString()) {}

    // The message as the operator reads it (what() holds it in UTF-8).
    QString Mensagem() const { return QString::fromUtf8(what()); }
};

} // namespace velk
