// libFuzzer target: any text through the path mapper; a drive or share path
// always lands under $VELK_ROOT, without a ".." left in it.
#include "UCaminhos.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const QString raiz = QDir::tempPath() + QStringLiteral("/velk-fuzz-raiz");
    QDir().mkpath(raiz + QStringLiteral("/c/Program Files/VELK"));
    // Set before the first input runs, so every path is mapped under a folder in the temporary
    // directory.
    qputenv("VELK_ROOT", raiz.toUtf8());
    qputenv("VELK_PROGRAM_DIR", raiz.toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const QString entrada =
        QString::fromUtf8(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    const QString mapeado = velk::MapeiaCaminho(entrada);
    QString barras = entrada;
    barras.replace(u'\\', u'/');
    // A drive is one ASCII letter and a colon, followed by the end or a slash: "C:" and "c:/x"
    // count, "c:x" does not.
    const bool drive = barras.size() >= 2 && barras[1] == u':' && barras[0].isLetter() &&
                       barras[0].unicode() < 128 && (barras.size() == 2 || barras[2] == u'/');
    const bool compartilhamento = barras.startsWith(QStringLiteral("//"));
    if (drive || compartilhamento) {
        // The closing slash keeps a sibling folder whose name merely starts with the root's name
        // from passing.
        const QString raiz = velk::RaizVelk() + u'/';
        // Whole path segments are compared, so a file name such as "a..b" is accepted.
        if (!mapeado.startsWith(raiz) || mapeado.split(u'/').contains(QStringLiteral("..")))
            std::abort();
    }
    return 0;
}
