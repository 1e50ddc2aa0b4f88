#pragma once
// What the point of sale's benchmarks share: CONF.INI and the installation
// settings pointing at the test server's databases.
#include "BancosVelk.h"

#include <QString>

// Writes the installation settings (test server login) and CONF.INI with the
// terminal database and the back office; company 1, terminal 1.
void Configura(const QString& terminal, const QString& retaguarda);

// The demo shop's terminal database climbed through the whole upgrade chain,
// its back office, and the settings above pointing at both.
struct TerminalBench {
    TerminalBench();
    velk::teste::BancoTerminalTeste terminal{true};
    velk::teste::BancoRetaguardaTeste retaguarda;
    bool atualizado = false; // the upgrade reached the program's build
};
