/*
 * Prepares the databases and settings the benchmarks run on, and starts the benchmark runner. A
 * TerminalBench creates both test databases first, then writes their addresses to the settings
 * files, and last runs the upgrade, which takes no arguments.
 */
#include "BenchPartida.h"

#include "BancosVelk.h"
#include "BenchBanco.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "URestruturaBanco.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

using namespace velk::teste;

// Truncates both files, so each call replaces the former settings; buffered text is sure to be
// written only when the QFile objects close on return.
void Configura(const QString& terminal, const QString& retaguarda) {
    QDir().mkpath(velk::RaizVelk() + QStringLiteral("/etc"));
    QFile ini(velk::RaizVelk() + QStringLiteral("/etc/velk.ini"));
    ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ini.write(QStringLiteral("[Banco]\nUsuario=%1\nSenha=%2\n")
                  .arg(UsuarioBancoTeste(), SenhaBancoTeste())
                  .toUtf8());
    QFile conf(velk::PastaPrograma() + QStringLiteral("CONF.INI"));
    conf.open(QIODevice::WriteOnly | QIODevice::Truncate);
    conf.write(QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoServer=127.0.0.1:%1\n"
                              "CaminhoBancoVELK=%2\nEmpresa=1\nCaixa=1\n")
                   .arg(terminal, retaguarda)
                   .toUtf8());
    // Must match Empresa=1 and Caixa=1 written above.
    CodEmpresa = 1;
    CodCaixa = 1;
}

namespace {
OpcoesRetaguarda Demo() {
    OpcoesRetaguarda o;
    o.demo = true;
    return o;
}
} // namespace

TerminalBench::TerminalBench() : retaguarda(Demo()) {
    Configura(terminal.caminho(), retaguarda.endereco());
    // Any result but 1271 leaves this false, and the benchmarks that test it skip with an error.
    atualizado = AtualizaBancoTerminal() == 1271;
}

int main(int argc, char** argv) {
    return velk::teste::RodaBenchmarksComBanco(argc, argv);
}
