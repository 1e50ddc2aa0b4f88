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

// For a test that forks the process being walked: the child starts counting
// again from 0 and ends at its n-th point (0: never). Replaces the setting.
void DefinePontoQueda(std::int64_t n);

} // namespace velk
