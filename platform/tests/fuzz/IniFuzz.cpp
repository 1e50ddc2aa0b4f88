// libFuzzer target: any bytes as an INI file are read without a crash, and a
// key written into them reads back as written.
#include "UIniFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// In memory when the machine has a tmpfs: the atomic rewrite syncs the disk,
// which would leave a few runs per second.
const QString& Arquivo() {
    static const QString caminho =
        (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                   : QDir::tempPath()) +
        QStringLiteral("/velk-fuzz-ini-%1.ini").arg(QCoreApplication::applicationPid());
    return caminho;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const QByteArray bytes(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    {
        QFile f(Arquivo());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    velk::TIniFile ini(Arquivo());
    for (const char* secao : {"ConfiguracaoLocal", "VENDAS", "NFCe_SP_H", ""}) {
        // Each read goes through the whole file, as the Windows calls do: a
        // few keys per section are enough to reach every path of the reader.
        const QStringList chaves = ini.ReadSection(QString::fromLatin1(secao));
        for (const QString& chave : chaves.mid(0, 4))
            (void)ini.ReadString(QString::fromLatin1(secao), chave, QString());
        (void)ini.SectionExists(QString::fromLatin1(secao));
        (void)ini.ReadInteger(QString::fromLatin1(secao), QStringLiteral("Empresa"), 0);
    }
    // Whatever the file held, a key written reads back.
    if (!ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Chave"),
                         QStringLiteral("valor 1")))
        std::abort();
    if (ini.ReadString(QStringLiteral("fuzz"), QStringLiteral("CHAVE"), QString()) !=
        QStringLiteral("valor 1"))
        std::abort();
    // A value with a line break never goes in.
    if (ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Outra"),
                        QStringLiteral("a\r\n[X]")))
        std::abort();
    return 0;
}
