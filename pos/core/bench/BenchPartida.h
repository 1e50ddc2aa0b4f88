#pragma once
// What the point of sale's benchmarks share: CONF.INI and the installation
// settings pointing at the test server's databases.
#include <QString>

// Writes the installation settings (test server login) and CONF.INI with the
// terminal database and the back office; company 1, terminal 1.
void Configura(const QString& terminal, const QString& retaguarda);
