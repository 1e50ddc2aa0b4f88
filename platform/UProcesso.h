#pragma once
// Starting other programs: always an executable and a list of arguments, never
// a shell command line.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velk {

struct ResultadoProcesso {
    bool iniciado = false;
    int codigoSaida = -1;
    QString erro;
};

// Starts `programa` detached (no wait) or waits up to `esperaMs` for it to end
// (-1: without limit). A bare program name is looked up in the program folder.
[[nodiscard]] ResultadoProcesso IniciaPrograma(const QString& programa, const QStringList& args,
                                               bool esperar = false, int esperaMs = -1);

// Tests: replaces the real start; the function receives the resolved program
// path and arguments and gives the result.
using LancadorProgramas =
    std::function<ResultadoProcesso(const QString&, const QStringList&, bool)>;
void DefineLancador(LancadorProgramas lancador);

// Ends the process at once with `codigo`: no window is closed, no worker
// thread is waited for and nothing of the run-time is torn down (jobs may still
// be running).
[[noreturn]] void FinalizaProcesso(int codigo);

// Tests: called by FinalizaProcesso just before the end; gives the exit code
// to use (a test that did not expect the end turns it into a failure).
using AoFinalizarProcesso = std::function<int(int)>;
void DefineAoFinalizarProcesso(AoFinalizarProcesso aoFinalizar);

// A process of this machine as /proc shows it.
struct ProcessoSistema {
    qint64 pid = 0;
    QString executavel; // full path of its executable file (" (deleted)" cut off)
    uint usuario = 0;   // user the process runs as
};
// Every process whose executable can be read, except the calling one; empty
// when the process list cannot be taken.
QList<ProcessoSistema> ListaProcessos();

// Opens a folder or document with the desktop's own program (the shell's
// "open"), without waiting; goes through the same starter as IniciaPrograma,
// so tests see it.
[[nodiscard]] ResultadoProcesso AbreNoSistema(const QString& caminho);

// The path of a program of the suite: "BackupVELK.exe" -> <program folder>/BackupVELK.
QString CaminhoPrograma(const QString& programa);

} // namespace velk
