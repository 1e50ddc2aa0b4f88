#pragma once
// A mail component pointed at the test SMTP server, trusting its CA.
#include "ServidorSmtpFalso.h"
#include "UFisMail.h"

namespace velk::teste {

inline void ConectaAoServidor(TFisMail& m, const ServidorSmtpFalso& s, const QString& usuario,
                              const QString& senha) {
    m.Host = QStringLiteral("127.0.0.1");
    m.Port = QString::number(s.porta());
    m.Username = usuario;
    m.Password = senha;
    m.ArquivoCA = s.caminhoAc();
    m.TimeOut = 120000;
    m.From = usuario;
}

} // namespace velk::teste
