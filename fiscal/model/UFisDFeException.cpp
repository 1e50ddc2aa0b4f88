/*
 * Forwards the message to the base class; the int stays unnamed.
 */
#include "UFisDFeException.h"

namespace velk {

EFisDFeException::EFisDFeException(const QString& msg, int) : EFisException(msg) {}

} // namespace velk
