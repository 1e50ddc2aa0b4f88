#pragma once
// The world of a sale-road test: a copy of the upgraded demo terminal (and
// its back office), the main data module connected to it, the terminal's
// state as after a login of MARIA on terminal 1, the open-sale state reset
// and the clock fixed.
#include "TerminalDemonstracao.h"
#include "UDM.h"

#include <QDateTime>
#include <QVariant>
#include <memory>

namespace teste {

// 14/03/2025 10:20:30, the clock of every sale test.
QDateTime MomentoVenda();

class MundoVenda {
public:
    MundoVenda();
    ~MundoVenda();

    velk::teste::TerminalDemonstracao& banco() { return m_banco; }
    void sql(const QString& comandos) { m_banco.sql(comandos); }
    QVariant valor(const QString& consulta) { return m_banco.valor(consulta); }

private:
    velk::teste::TerminalDemonstracao m_banco;
    std::unique_ptr<TDM> m_dm; // after the database: closed before it is dropped
};

} // namespace teste
