#pragma once
// Exceptions raised by the fiscal document units. Callers that must act
// differently on a missing private key or a time-out catch those by class.
#include "UFisException.h"

#include <QString>

class EFisDFeException : public EFisException {
public:
    using EFisException::EFisException;
    explicit EFisDFeException(const QString& msg);
    // The second argument only tells this constructor apart; it is ignored.
    EFisDFeException(const QString& msg, int dummy);

    QString Mensagem() const { return QString::fromUtf8(what()); }
};

// The certificate does not allow its private key to be used.
class EFisDFeExceptionNoPrivateKey : public EFisDFeException {
public:
    using EFisDFeException::EFisDFeException;
};

// The web service did not answer in time.
class EFisDFeExceptionTimeOut : public EFisDFeException {
public:
    using EFisDFeException::EFisDFeException;
};
