#pragma once
// The world of a start-up test on a terminal database as the upgrade leaves
// it: the demo shop's terminal database climbed through the whole upgrade
// chain, the demo back office, CONF.INI pointing at both, and the two data
// modules with the terminal's user-interface connection open. The terminal
// does not demand the back office when the upgrade window is created
// (NFCE_SERV_ON "N") unless a test says otherwise.
#include "BancosVelk.h"
#include "RetaguardaTeste.h"
#include "UDM.h"
#include "UDMVELK.h"

#include <QDialog>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace teste {

class MundoCompleto {
public:
    explicit MundoCompleto(const OpcoesMundoVELK& opcoes = {});
    ~MundoCompleto();

    velk::teste::BancoTerminalTeste& terminal() { return *m_terminal; }
    velk::teste::BancoRetaguardaTeste& retaguarda() { return *m_retaguarda; }
    TDM& dm() { return *m_dm; }
    TDMVELK& velk() { return *m_velk; }

    void sql(const QString& comandos) { m_terminal->executaSql(comandos); }
    void sqlRetaguarda(const QString& comandos) { m_retaguarda->executaSql(comandos); }
    // The first row of a query, its values trimmed and joined by "|"
    // ("<nulo>" for null); empty when there is no row.
    QString linha(const QString& consulta);
    QString linhaRetaguarda(const QString& consulta);
    // Every row of a query, each as `linha` gives it, joined by "\n".
    QString linhas(const QString& consulta);

private:
    std::unique_ptr<velk::teste::BancoTerminalTeste> m_terminal;
    std::unique_ptr<velk::teste::BancoRetaguardaTeste> m_retaguarda;
    std::unique_ptr<TDMVELK> m_velk;
    std::unique_ptr<TDM> m_dm;
};

// From now on every program start through the launcher seam only prints
// "[inicia] <program file name> <arguments>" to stderr and reports success:
// what a death test's child does, for the parent to match.
void ImprimeInicios();

// A death test's child: the end of the process is expected, program starts
// are printed, and every window is printed and answered (the login with MARIA).
void FilhoImprime();

// Picture of a window in the build tree's test-output/screens/<nome>.png.
void GuardaTela(QWidget& janela, const QString& nome);

} // namespace teste
