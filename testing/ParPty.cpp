/*
 * Runs socat to join two ptys, opens one in raw mode for the test and publishes the other's device
 * path; the destructor closes the test's end, then stops socat.
 */
#include "ParPty.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace velk::teste {

ParPty::ParPty() {
    const QString nossa = m_dir.path() + "/teste";
    const QString deles = m_dir.path() + "/programa";
    // ignoreeof: the program may close and reopen its end any number of times.
    m_socat.start(QStringLiteral("socat"), {"pty,raw,echo=0,ignoreeof,link=" + nossa,
                                            "pty,raw,echo=0,ignoreeof,link=" + deles});
    if (!m_socat.waitForStarted(30000)) {
        m_erro = QStringLiteral("socat não iniciou: ") + m_socat.errorString();
        return;
    }
    const QDeadlineTimer prazo(30000);
    // A started socat has not yet made its links, so both are awaited for up to 30 seconds.
    while (!(QFileInfo::exists(nossa) && QFileInfo::exists(deles)) && !prazo.hasExpired())
        QThread::msleep(20);
    if (!QFileInfo::exists(deles)) {
        m_erro = QStringLiteral("socat não criou o par de pty");
        return;
    }
    // The link is resolved to the device itself.
    m_porta = QFileInfo(deles).symLinkTarget();
    const int fd = ::open(QFile::encodeName(nossa).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        m_erro = QStringLiteral("não abriu ") + nossa;
        return;
    }
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        // Raw mode passes bytes unchanged: no echo, line buffering or newline translation.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    // Set last, so ativo() is true only when every step worked.
    m_fd = fd;
}

ParPty::~ParPty() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(10000)) {
            m_socat.kill();
            m_socat.waitForFinished(10000);
        }
    }
}

} // namespace velk::teste
