#pragma once
// Crash walks in fresh processes. The parent prepares a world once (its
// databases, the stand-in authority, the settings under its VELK_ROOT) and
// writes down what a child needs to find it; for each crash point N it
// starts this test program again as a child that inherits that world, runs
// one case (a DISABLED_ case that only acts as a child) and ends with
// SIGKILL at its N-th database commit, atomic file write or HTTP exchange.
// Never a fork: a forked child of a process that opened a database, drew a
// window or started threads can wait for ever on a lock another thread held
// at the instant of the fork.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <string>

namespace velk::teste {

// What one child did.
struct FilhoQueda {
    bool morto = false;    // ended by SIGKILL (its crash point)
    bool estourou = false; // ran past its limit and was killed
    int codigo = -1;       // exit code when it ended by itself
    // Points counted by a child that ran to the end (-1: it did not).
    std::int64_t pontos = -1;
    QString ultimoPonto; // last line of the points it passed ("7 commit")
    QString saida;       // what it printed (the end, for a failure message)
    // Case, N and how it ended, for a failure message.
    QString descricao;
};

// Runs `caso` ("Suite.DISABLED_Nome") of this test program as a child that
// inherits this process's world, with crash point `n` (0: none). A child
// still running after `limiteMs` is killed; the result says so with the
// last point it reached.
FilhoQueda RodaFilhoQueda(const QString& caso, std::int64_t n, int limiteMs = 300000);

// In the child: the test program runs as a walk's child and finds its world
// through LeMundoHerdado.
bool EhFilhoQueda();
// In the child: counting starts here, with the parent's N.
void ComecaPontosQueda();
// In the child: the operation ran to its end; the parent learns the points
// counted.
void TerminaPontosQueda();

// The points 1 to `pontos` of a walk shared among `partes` cases that ctest
// runs side by side, so that on a loaded machine no case walks for long: the
// case numbered `parte` (0 to partes - 1) walks the consecutive points `de` to
// `ate` (none when `de` > `ate`). Together the cases walk every point once,
// however many points the operation comes to have.
struct FaixaPontos {
    std::int64_t de = 1;
    std::int64_t ate = 0;
};
FaixaPontos FaixaDaParte(std::int64_t pontos, int parte, int partes);
// The suffix of a walk's case name: "3de8" for the third of eight cases
// (`parte` 2 of `partes` 8).
std::string NomeDaParte(int parte, int partes);

// What the parent writes down for its children (under its VELK_ROOT) and
// what a child reads back.
void GravaMundoHerdado(const QString& chave, const QVariant& valor);
QVariant LeMundoHerdado(const QString& chave);

} // namespace velk::teste
