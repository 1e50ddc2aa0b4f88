#pragma once
// The demo shop as the sale road meets it: the terminal database at the
// program's build 1271, made by the real upgrade chain (the build tree's
// velk-atualiza-banco program, as the demo installation runs it) from the
// delivered scripts and the demo rows, with its back office (and auxiliary
// database) as that upgrade left them.
//
// The upgraded databases are built once and kept in the build tree
// (test-fixtures/demo-1271), rebuilt whenever a script of db/ or the upgrade
// program changes; test programs running at the same time wait for one
// another while it is built. Every TerminalDemonstracao works on copies of
// its own, dropped when it ends, and points the test's CONF.INI
// (CaminhoBancoServer, CaminhoBancoVELK, Empresa 1, Caixa 001) and
// installation settings (database login) at them.
//
// A test program that uses it depends on the velk-atualiza-banco target.
#include "BancoTeste.h"

#include <QString>
#include <QVariant>
#include <memory>

namespace velk::teste {

class TerminalDemonstracao {
public:
    TerminalDemonstracao();
    ~TerminalDemonstracao();
    TerminalDemonstracao(const TerminalDemonstracao&) = delete;
    TerminalDemonstracao& operator=(const TerminalDemonstracao&) = delete;

    // FRENTE.FDB
    BancoFirebirdTeste& terminal() { return *m_terminal; }
    // VELK.FDB and AUXILIAR.FDB, in one folder as the point of sale expects.
    BancoFirebirdTeste& retaguarda() { return *m_retaguarda; }
    BancoFirebirdTeste& auxiliar() { return *m_auxiliar; }

    // Statements on the terminal database (isql, committed).
    void sql(const QString& comandos) const;
    // The first value of a query on the terminal database (null when no row).
    QVariant valor(const QString& consulta);

    // Folder of the upgraded databases that each instance copies (built when
    // missing or out of date).
    static QString PastaModelo();

    // Writes down the databases for a crash walk's children; a child's
    // TerminalDemonstracao then uses these files instead of copies.
    void EntregaAoFilho() const;

protected:
    // Copies of the databases of another model folder (same three files).
    explicit TerminalDemonstracao(const QString& pastaModelo);

private:
    QTemporaryDir m_pastaRetaguarda;
    std::unique_ptr<BancoFirebirdTeste> m_terminal;
    std::unique_ptr<BancoFirebirdTeste> m_retaguarda;
    std::unique_ptr<BancoFirebirdTeste> m_auxiliar;
    QString m_conexao; // of valor()
};

} // namespace velk::teste
