#pragma once
// The world of a back-office link test: the demo terminal database (with what
// the upgrade adds for the link), the demo back office with its auxiliary
// database, CONF.INI pointing at both, and the two data modules with the
// terminal's user-interface connection open.
#include "BancosVelk.h"
#include "TerminalTeste.h"
#include "UDM.h"
#include "UDMVELK.h"

#include <QDialog>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace teste {

struct OpcoesMundoVELK {
    // Statements run on the back office before the modules start.
    QString sqlRetaguarda;
    // Statements run on the terminal before the modules start.
    QString sqlTerminal;
};

class MundoVELK {
public:
    explicit MundoVELK(const OpcoesMundoVELK& opcoes = {});
    ~MundoVELK();

    TerminalTeste& terminal() { return *m_terminal; }
    velk::teste::BancoRetaguardaTeste& retaguarda() { return *m_retaguarda; }
    TDM& dm() { return *m_dm; }
    TDMVELK& velk() { return *m_velk; }

    // The first row of a query on the terminal, its values trimmed and joined
    // by "|" ("<nulo>" for null); empty when there is no row.
    QString linhaTerminal(const QString& consulta);
    // One value read back from the back office (null when no row).
    QVariant valorRetaguarda(const QString& consulta);
    // Runs statements on the back office (isql, committed).
    void sqlRetaguarda(const QString& comandos) { m_retaguarda->executaSql(comandos); }

private:
    std::unique_ptr<TerminalTeste> m_terminal;
    std::unique_ptr<velk::teste::BancoRetaguardaTeste> m_retaguarda;
    std::unique_ptr<TDMVELK> m_velk;
    std::unique_ptr<TDM> m_dm;
    QString m_conexaoRetaguarda;
    QString m_conexaoTerminal;
};

// Answer for the roteiro: keeps the text of a message window and presses its
// Yes or OK.
std::function<void(QDialog&)> GuardaTexto(QString& texto);

} // namespace teste
