#pragma once
// The world of a point-of-sale test: the demo shop's terminal database on the
// test server (upgraded as far as the start-up reads it), CONF.INI pointing at
// it and the installation settings with the test server's login.
#include "BancosVelk.h"
#include "VelkTeste.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

namespace teste {

// Master password of the test installation and its administrator code.
inline const QString SenhaMestre = QStringLiteral("velk2024");
inline constexpr int CodAdministradorTeste = 9999;

// Writes $VELK_ROOT/etc/velk.ini: test server login, master password,
// administrator code and any further lines given.
void EscreveInstalacao(const QString& extra = QString());
// Writes the program folder's CONF.INI.
void EscreveConfIni(const QString& conteudo);

class TerminalTeste {
public:
    // `atualizado`: with the columns the start-up reads and the program's build,
    // as the upgrade leaves the database.
    explicit TerminalTeste(bool atualizado = true);

    velk::teste::BancoFirebirdTeste& banco() { return *m_banco; }
    // Runs statements on the database (isql, committed).
    void sql(const QString& comandos) { m_banco->executaSql(comandos); }
    // One value read back.
    QVariant valor(const QString& consulta);

private:
    std::unique_ptr<velk::teste::BancoTerminalTeste> m_banco;
};

// Answers for the roteiro: the login window filled and confirmed.
std::function<void(QDialog&)> Entra(const QString& usuario, const QString& senha);
// Writes the caption and text of a message window to stderr and presses its
// Yes or OK: what a death test's child shows, for the parent to match.
// A question is answered No when `sim` is false.
void ImprimeJanela(QDialog& janela, bool sim = true);
// A modal handler for death tests: logs in with `usuario`/`senha` when the login
// window comes and prints every other window, answering questions with `sim`.
void RespondeEImprime(const QString& usuario = QStringLiteral("MARIA"),
                      const QString& senha = QStringLiteral("maria1"), bool sim = true);

} // namespace teste
