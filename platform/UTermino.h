#pragma once
// The end of a program of the suite on SIGTERM and SIGINT (the updater, a
// shutdown, a service manager, Ctrl+C): the request is logged and the program
// ends between two events of its main thread, as after a power cut for
// whatever is open (an open sale stays stored as open).
#include <functional>

namespace velk {

// To be called first in main, before any other thread exists: the two signals
// are then blocked in every thread the program starts and taken by a thread of
// their own, so no library loaded later (the database client installs its own
// handlers) can swallow them. On the first signal a log line says which, the
// main thread runs `encerrar` (close connections) and the process ends with 0.
// When the main thread does not get there within `prazoMs` (a call that
// hangs), or on a second signal, the process ends from the signal thread.
void InstalaTerminoPorSinal(std::function<void()> encerrar = {}, int prazoMs = 4000);

} // namespace velk
