#pragma once
// The world of an upgrade test: a terminal database as delivered, a back
// office as it was before any NFC-e terminal met it, CONF.INI and the
// installation settings pointing at them, the two data modules connected and
// the upgrade window's own connection.
#include "BancosVelk.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "URestruturaBanco.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace teste {

// Settings of the test installation that the upgrade reads.
inline constexpr int AdministradorTeste = 9999;
inline const QString SenhaMailTeste = QStringLiteral("Mail#2024");

class MundoAtualizacao {
public:
    // `demo`: with the demo shop's rows. `confExtra`: further CONF.INI lines
    // of section ConfiguracaoLocal.
    explicit MundoAtualizacao(bool demo = true, const QString& confExtra = QString(),
                              bool comRetaguarda = true);
    ~MundoAtualizacao();

    velk::teste::BancoTerminalTeste& terminal() { return *m_terminal; }
    velk::teste::BancoRetaguardaTeste& retaguarda() { return *m_retaguarda; }
    TConexaoFirebird& janela() { return m_janela; }

    // Statements on the terminal database (isql, committed).
    void sql(const QString& comandos) { m_terminal->executaSql(comandos); }
    // The first value of a query on the terminal (or back-office) database.
    QVariant valor(const QString& consulta);
    QVariant valorRetaguarda(const QString& consulta);
    int build() { return valor(QStringLiteral("SELECT BUILD FROM SYSTEM")).toInt(); }

    // Connects the data modules and the window's connection (done by roda).
    void conecta();
    // Both passes of the chain from `buildBanco`; gives the chain for its counters.
    std::unique_ptr<TRestruturaBanco> roda(int buildBanco);

    // Progress seen during the last run: the maximum announced and the moves.
    int maximoProgresso = 0;
    int avancos = 0;

private:
    std::unique_ptr<velk::teste::BancoTerminalTeste> m_terminal;
    std::unique_ptr<velk::teste::BancoRetaguardaTeste> m_retaguarda;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TDMVELK> m_dmvelk;
    TConexaoFirebird m_janela{QStringLiteral("IBDatabaseRestrutura")};
};

} // namespace teste
