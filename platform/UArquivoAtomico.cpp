/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target. Both
 * public writers go through Grava, which creates, picks the mode, writes, flushes if asked, sets
 * the mode, closes and renames, in that order. A failure up to the rename ends in one lambda that
 * removes the temporary file and reports errno. The process-wide atomic counter rises only when a
 * durable write reaches its end.
 */
#include "UArquivoAtomico.h"

#include "UPontoQueda.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velk {

namespace {

std::atomic<std::int64_t> gGravacoesDuraveis{0};

// The process umask without changing it (umask() would race other threads).
mode_t umaskAtual() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& linha : status.readAll().split('\n')) {
            if (linha.startsWith("Umask:")) {
                bool ok = false;
                // For "Umask:\t0022", mid(6) drops the label and base 8 reads 0022 as 18 decimal.
                const uint valor = linha.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(valor);
            }
        }
    }
    return 022;
}

class Descritor {
public:
    explicit Descritor(int fd) : m_fd(fd) {}
    ~Descritor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int get() const { return m_fd; }
    // Closes early so the caller sees the result of close; the -1 keeps the destructor from
    // closing the same number again, which another thread may by then have reused.
    int fecha() {
        const int r = ::close(m_fd);
        m_fd = -1;
        return r;
    }

private:
    int m_fd;
};

bool escreveTudo(int fd, const QByteArray& conteudo) {
    const char* p = conteudo.constData();
    qsizetype resta = conteudo.size();
    while (resta > 0) {
        const ssize_t n = ::write(fd, p, size_t(resta));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may take fewer bytes than asked: with 10 left and 4 taken, p moves on by 4 and 6
        // remain.
        p += n;
        resta -= n;
    }
    return true;
}

bool Grava(const QString& caminho, const QByteArray& conteudo, QString* erro,
           TPermissaoArquivo permissao, bool duravel) {
    PontoQueda(TPontoQueda::Arquivo);
    const QFileInfo info(caminho);
    const QByteArray pasta = QFile::encodeName(info.absolutePath());
    const QByteArray destino = QFile::encodeName(info.absoluteFilePath());
    // The temporary file shares the target's folder because rename cannot cross file systems;
    // mkostemp fills in the XXXXXX in place, so modelo then holds the real name.
    QByteArray modelo = pasta + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";

    const auto falha = [&](const QByteArray& temporario) {
        // Saved first, since unlink and the string calls below may overwrite errno.
        const int codigo = errno;
        if (!temporario.isEmpty())
            ::unlink(temporario.constData());
        if (erro)
            *erro = QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                        .arg(caminho, QString::fromLocal8Bit(std::strerror(codigo)));
        return false;
    };

    // mkstemp creates the file readable by its owner only: nothing of a key
    // is ever visible to others, even for the moment before the chmod.
    Descritor fd(::mkostemp(modelo.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return falha({});
    mode_t modo = 0600;
    if (permissao == TPermissaoArquivo::Mantem) {
        struct stat atual {};
        // An existing file passes on its permission and special bits; a new one with umask 022
        // gets 0666 & ~022 = 0644.
        modo = ::stat(destino.constData(), &atual) == 0 ? (atual.st_mode & 07777)
                                                        : (0666 & ~umaskAtual());
    }
    if (!escreveTudo(fd.get(), conteudo) || (duravel && ::fsync(fd.get()) != 0) ||
        ::fchmod(fd.get(), modo) != 0 || fd.fecha() != 0)
        return falha(modelo);
    if (::rename(modelo.constData(), destino.constData()) != 0)
        return falha(modelo);
    if (!duravel)
        return true;
    // The rename itself must reach the disk, or a power cut can bring back
    // the old name after the caller has been told the file is written.
    Descritor dir(::open(pasta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    ++gGravacoesDuraveis;
    return true;
}

} // namespace

bool GravaArquivoAtomico(const QString& caminho, const QByteArray& conteudo, QString* erro,
                         TPermissaoArquivo permissao) {
    return Grava(caminho, conteudo, erro, permissao, true);
}

bool GravaArquivoDescartavel(const QString& caminho, const QByteArray& conteudo, QString* erro) {
    return Grava(caminho, conteudo, erro, TPermissaoArquivo::Mantem, false);
}

std::int64_t GravacoesDuraveis() {
    return gGravacoesDuraveis.load();
}

} // namespace velk
