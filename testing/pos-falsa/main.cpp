// Stand-in for the point of sale: appends "<pid>\t<arguments separated by
// \x1f>" to "<its own path>.inicios", then waits until it is ended (SIGTERM
// ends it with exit code 0, as it ends the real program). With
// VELK_POS_FALSA_TEIMOSA=1 in its environment it ignores SIGTERM, as a program
// that hangs would.
#include "UTermino.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <csignal>
#include <unistd.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariable("VELK_POS_FALSA_TEIMOSA") == QStringLiteral("1"))
        std::signal(SIGTERM, SIG_IGN);
    else
        velk::InstalaTerminoPorSinal();
    QCoreApplication app(argc, argv);
    QFile registro(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")) +
                   QStringLiteral(".inicios"));
    if (registro.open(QIODevice::Append)) {
        const QStringList args = QCoreApplication::arguments().mid(1);
        registro.write(QByteArray::number(qint64(::getpid())) + '\t' +
                       args.join(QChar(0x1f)).toUtf8() + '\n');
        registro.close();
    }
    return QCoreApplication::exec();
}
