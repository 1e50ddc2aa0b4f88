#include "ULog.h"

#include "UCaminhos.h"
#include "URelogio.h"

#include <QFileInfo>
#include <QMutex>
#include <fcntl.h>
#include <unistd.h>

namespace velk {

namespace {
QMutex travaLog;
QString versaoLog;
} // namespace

void DefineVersaoLog(const QString& versao) {
    QMutexLocker l(&travaLog);
    versaoLog = versao;
}

QString ArquivoLog() {
    QString nome = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
    if (nome.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        nome.chop(4);
    return PastaPrograma() + nome + QStringLiteral(".log");
}

} // namespace velk

void GravaLog(const QString& texto) {
    using namespace velk;
    const QString arquivo = ArquivoLog();
    // One writer at a time, so that lines of two threads never mix or get lost.
    QMutexLocker l(&travaLog);
    const QString linha = Agora().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) +
                          QStringLiteral(" - ") + versaoLog + QStringLiteral(" - ") + texto + u'\n';
    const QByteArray bytes = linha.toUtf8();
    const int fd = ::open(QFile::encodeName(arquivo).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    qsizetype escrito = 0;
    while (escrito < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + escrito, bytes.size() - escrito);
        if (n <= 0)
            break;
        escrito += n;
    }
    ::close(fd);
}
