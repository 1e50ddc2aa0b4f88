#pragma once
// A socat pty pair: the test keeps one end (fd()) and the program opens the
// other (porta(), a /dev/pts path) as a serial port. The program may close
// and reopen its end any number of times. Used by the fake receipt printer
// and the fake scale.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace velk::teste {

class ParPty {
public:
    ParPty();
    ~ParPty();
    ParPty(const ParPty&) = delete;
    ParPty& operator=(const ParPty&) = delete;

    bool ativo() const { return m_fd >= 0; }
    QString erro() const { return m_erro; }
    QString porta() const { return m_porta; }
    int fd() const { return m_fd; }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_porta, m_erro;
    int m_fd = -1;
};

} // namespace velk::teste
