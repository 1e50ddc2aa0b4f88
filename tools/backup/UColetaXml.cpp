#include "UColetaXml.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

namespace backup {

bool ColetaXml(const QString& raiz, const QString& destino,
               const std::function<void(const QString&)>& progresso, int* copiados) {
    if (copiados)
        *copiados = 0;
    if (!QFileInfo(raiz).isDir())
        return false;
    QStringList pastas;
    QDirIterator it(raiz, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        pastas << it.next();
    pastas.sort(); // the same order on every run: the same file wins
    if (!QDir().mkpath(destino))
        return true;
    for (const QString& pasta : std::as_const(pastas)) {
        QDir dir(pasta);
        // "*.xml" as Windows matches it: any letter case.
        const QStringList arquivos =
            dir.entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& nome : arquivos) {
            const QString alvo = destino + u'/' + nome;
            if (progresso)
                progresso(nome);
            // The system's own file copy: no temporary file per XML.
            std::error_code erro;
            const bool copiou =
                std::filesystem::copy_file(QFile::encodeName(dir.filePath(nome)).toStdString(),
                                           QFile::encodeName(alvo).toStdString(),
                                           std::filesystem::copy_options::overwrite_existing, erro);
            if (copiou && copiados)
                ++*copiados;
        }
    }
    return true;
}

} // namespace backup
