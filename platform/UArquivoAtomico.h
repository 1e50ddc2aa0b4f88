#pragma once
// The one way the system replaces a file whose loss would cost data (fiscal
// XML, certificates, INI files, PDFs): the new content goes to a temporary file
// in the same folder, is flushed to disk and renamed over the old one, so a
// power cut or a kill leaves either the old file or the new one, never a
// short one.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace velk {

enum class TPermissaoArquivo {
    Mantem, // an existing file keeps its mode; a new one follows the umask
    SoDono, // read and write by the owner only (keys, passwords)
};

// Writes `conteudo` as the whole of `caminho` (a path of this machine; the
// folder must exist). On failure the old file is untouched, no temporary file
// is left behind and `erro` says why.
[[nodiscard]] bool GravaArquivoAtomico(const QString& caminho, const QByteArray& conteudo,
                                       QString* erro = nullptr,
                                       TPermissaoArquivo permissao = TPermissaoArquivo::Mantem);

// For a file whose loss costs nothing (a transcript kept for support that the
// next operation replaces): replaced by a rename like the above, so it is
// never seen half-written, but not flushed to disk; after a power cut it may
// hold the old content or be missing.
[[nodiscard]] bool GravaArquivoDescartavel(const QString& caminho, const QByteArray& conteudo,
                                           QString* erro = nullptr);

// Files flushed to disk by GravaArquivoAtomico so far in this process: a test
// counts what one operation costs the disk.
std::int64_t GravacoesDuraveis();

} // namespace velk
