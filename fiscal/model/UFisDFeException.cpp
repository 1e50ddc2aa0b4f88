#include "UFisDFeException.h"

EFisDFeException::EFisDFeException(const QString& msg) : EFisException(msg.toStdString()) {}

EFisDFeException::EFisDFeException(const QString& msg, int) : EFisException(msg.toStdString()) {}
