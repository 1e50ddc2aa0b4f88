#pragma once
// Exceptions raised by the fiscal document units. Callers that must act
// differently on a missing private key or a time-out catch those by class.
#include "UFisException.h"

#include <QString>

namespace velk {

class EFisDFeException : public EFisException {
public:
    using EFisException::EFisException;
    // The second argument only tells this constructor apart; it is ignored.
    EFisDFeException(const QString& msg, int dummy);
};

// Faults of a document or of the notes list.
class EFisNFeException : public EFisDFeException {
public:
    using EFisDFeException::EFisDFeException;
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

} // namespace velk
