#include "ULog.h"

#include "UCaminhos.h"
#include "URelogio.h"

#include <QFileInfo>
#include <QMutex>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velk {

namespace {
// Never destroyed: worker threads may still log while the process ends.
QMutex& travaLog() {
    static QMutex* trava = new QMutex;
    return *trava;
}
QString& versaoLog() {
    static QString* versao = new QString;
    return *versao;
}

// "dd/MM/yyyy hh:mm:ss" without going through the locale machinery, which may
// already be gone when a job logs during process exit.
QByteArray carimbo(const QDateTime& momento) {
    const QDate d = momento.date();
    const QTime t = momento.time();
    char texto[32];
    std::snprintf(texto, sizeof texto, "%02d/%02d/%04d %02d:%02d:%02d", d.day(), d.month(),
                  d.year(), t.hour(), t.minute(), t.second());
    return QByteArray(texto);
}
} // namespace

void DefineVersaoLog(const QString& versao) {
    QMutexLocker l(&travaLog());
    versaoLog() = versao;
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
    QMutexLocker l(&travaLog());
    const QByteArray bytes =
        carimbo(Agora()) + " - " + versaoLog().toUtf8() + " - " + texto.toUtf8() + '\n';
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
