#pragma once
// A CUPS scheduler of the test's own: a private cupsd on a free 127.0.0.1
// port, with its configuration, spool and logs in a temp folder. Its queues
// are raw (nothing filters the bytes) and file-backed: a small backend of the
// fixture keeps each job's bytes in a file of its own and appends them to the
// queue's file, so a test reads back exactly what a printer would have got.
// While it runs, libcups of this process (CUPS_SERVER) talks to it.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace velk::teste {

class CupsPrivado {
public:
    // Starts the scheduler; ativo() says whether it came up (erro() why not).
    CupsPrivado();
    // Stops it and gives libcups its former server back.
    ~CupsPrivado();
    CupsPrivado(const CupsPrivado&) = delete;
    CupsPrivado& operator=(const CupsPrivado&) = delete;

    bool ativo() const { return m_ativo; }
    QString erro() const { return m_erro; }
    int porta() const { return m_porta; }
    // The scheduler's process id (0 when it does not run).
    qint64 pid() const { return m_cupsd.processId(); }
    // "127.0.0.1:<port>", as CUPS_SERVER holds it.
    QString servidor() const;
    QString pasta() const { return m_dir.path(); }

    // Creates an enabled raw queue accepting jobs.
    [[nodiscard]] bool criaFila(const QString& fila, QString* erro = nullptr);
    // Makes the queue the scheduler's default destination.
    [[nodiscard]] bool defineFilaPadrao(const QString& fila, QString* erro = nullptr);
    // Waits (up to `msMaximo`) until the queue has at least `quantidade`
    // completed jobs; returns their ids in order (fewer when it gave up).
    QList<int> aguardaJobs(const QString& fila, int quantidade, int msMaximo = 60000) const;
    // The ids of the queue's completed jobs, in order.
    QList<int> jobsConcluidos(const QString& fila) const;
    // Every job the queue was given, whatever its state (a submission is
    // counted as soon as it returns: no waiting to see that none came).
    int jobsRecebidos(const QString& fila) const;
    // The bytes the printer got for one job, and for all jobs of a queue.
    QByteArray bytesDoJob(int job) const;
    QByteArray conteudoFila(const QString& fila) const;
    // The end of the scheduler's error log, for failure messages.
    QString finalDoLog() const;

private:
    bool inicia(QString* erro);
    bool escreveConfiguracao(QString* erro);
    QString arquivoFila(const QString& fila) const;

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    int m_porta = 0;
    bool m_ativo = false;
    QString m_erro;
    QByteArray m_servidorAntes;
    bool m_tinhaServidor = false;
};

} // namespace velk::teste
