#pragma once
// Plain routines of the updater: the package download, the point of sale's
// processes, a file's size and the retried INI write.
#include <QString>
#include <QtGlobal>

namespace atualizador {

// Downloads `url` (HTTPS only) into `caminho`, under a temporary name until
// complete. False on any failure, with the reason in `erro`; never raises.
bool BaixaArquivo(const QString& url, const QString& caminho, QString* erro = nullptr);

// Whether a process runs the program `nome` ("VELK_NFCe.exe": the executable
// VELK_NFCe of the program folder, that exact file) as this same user. Copies
// of the program elsewhere, or of other users, do not count. False when the
// process list cannot be taken.
bool ProcessoRodando(const QString& nome);

// Asks every such process to end (it then ends with exit code 0). One that
// cannot be asked shows "Falha ao encerrar o processo!" and the walk goes on.
void EncerraProcesso(const QString& nome);

// The file's size in bytes; -1 when it cannot be read (a missing file).
qint64 TamanhoArquivo(const QString& caminho);

// Writes key = value in the section of the INI file; a failed write is tried
// again 50 ms later, three attempts in all; the third failure throws
// std::runtime_error with its reason.
void GravaIniComRepeticao(const QString& arquivo, const QString& secao, const QString& chave,
                          const QString& valor);

} // namespace atualizador
