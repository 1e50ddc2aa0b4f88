#pragma once
// Crash points for tests. Every database commit, atomic file write and HTTP
// exchange of the system passes here; with VELK_PONTO_QUEDA=N in the
// environment the process ends with SIGKILL at the N-th one, so a test can
// walk N over a whole operation and check what a restart finds. Without the
// setting this is one branch.
#include <cstdint>

namespace velk {

enum class TPontoQueda {
    Commit,  // just before a database commit: the commit does not happen
    Arquivo, // just before an atomic file write: the file keeps its old content
    Http,    // just after an HTTP exchange: the peer acted, the answer is lost
};

void PontoQueda(TPontoQueda ponto);

// Points counted so far in this process (every point, with or without the
// setting); a test that runs an operation once learns how many N to walk.
std::int64_t PontosQuedaContados();

// For the process being walked, once it has prepared what comes before the
// operation: counting starts again from 0 and the process ends at its n-th
// point (0: never). Replaces the setting.
void DefinePontoQueda(std::int64_t n);

// With VELK_PONTO_QUEDA_REGISTRO naming a file, every point appends a line
// "<n> <commit|arquivo|http>" to it, DefinePontoQueda a line "0 inicio" and
// this one "<points counted> fim": a walk learns how far its child got.
void RegistraFimPontoQueda();

} // namespace velk
