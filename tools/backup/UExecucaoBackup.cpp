#include "UExecucaoBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace backup {

namespace {

// A run's archive name ("NFCE3_BACKUP_05032024_HS18-04-09",
// "VELK_BACKUP_05032024_HS18-04-09"), alone (its work folder), with the lock
// suffix, or with the suffix of the packer's temporary file ("name.zip.Ab12Cd").
const QRegularExpression& Resto() {
    static const QRegularExpression r(QStringLiteral(
        "^((?:NFCE.*|VELK)_BACKUP_\\d{8}_HS\\d{2}-\\d{2}-\\d{2})(\\.lock|\\.zip\\.[^.]+)?$"));
    return r;
}

} // namespace

QString TravaExecucao(const QString& raiz, const QString& nome) {
    return raiz + u'/' + nome + QStringLiteral(".lock");
}

TExecucaoBackup::TExecucaoBackup(const QString& raiz, const QString& nome)
    : m_raiz(raiz), m_nome(nome), m_trava(TravaExecucao(raiz, nome)) {
    // Only a dead owner makes a lock stale: a long gbak is no sign of one.
    m_trava.setStaleLockTime(0);
    (void)m_trava.tryLock(0);
}

QStringList TExecucaoBackup::LimpaRestos() const {
    QStringList removidos;
    const QDir raiz(m_raiz);
    QStringList vistos;
    for (const QString& entrada :
         raiz.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        const QRegularExpressionMatch m = Resto().match(entrada);
        if (!m.hasMatch() || m.captured(1) == m_nome || vistos.contains(m.captured(1)))
            continue;
        const QString nome = m.captured(1);
        vistos << nome;
        QLockFile outra(TravaExecucao(m_raiz, nome));
        outra.setStaleLockTime(0);
        if (!outra.tryLock(0))
            continue; // that run is still working
        for (const QString& resto :
             raiz.entryList({nome, nome + QStringLiteral(".zip.*")},
                            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
            if (!Resto().match(resto).hasMatch())
                continue;
            const QString caminho = raiz.filePath(resto);
            const bool ok = QFileInfo(caminho).isDir() ? QDir(caminho).removeRecursively()
                                                       : QFile::remove(caminho);
            if (ok)
                removidos << resto;
        }
        outra.unlock();
    }
    return removidos;
}

} // namespace backup
