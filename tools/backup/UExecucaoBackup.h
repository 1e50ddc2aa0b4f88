#pragma once
// One run's hold on the work root. A run killed half-way (during gbak or the
// packing) leaves its work folder, with the database copy, or a half-written
// archive there; the next run removes what such a run left, never what a run
// still working there is writing, and never a finished archive.
#include <QLockFile>
#include <QString>

namespace backup {

class TExecucaoBackup {
public:
    // `raiz`: the work root; `nome`: this run's archive name (also the name of
    // its work folder).
    TExecucaoBackup(const QString& raiz, const QString& nome);
    TExecucaoBackup(const TExecucaoBackup&) = delete;
    TExecucaoBackup& operator=(const TExecucaoBackup&) = delete;

    // Removes the work folders and half-written archives of runs that ended
    // without finishing; gives the names removed.
    QStringList LimpaRestos() const;

private:
    QString m_raiz;
    QString m_nome;
    QLockFile m_trava; // held while the run lasts; a killed run's goes stale
};

// The lock file of the run of that archive name in the work root.
QString TravaExecucao(const QString& raiz, const QString& nome);

} // namespace backup
