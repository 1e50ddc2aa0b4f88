#include "CupsPrivado.h"
#include "UPortas.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

using velk::teste::CupsPrivado;

namespace {
// One raw job through libcups, as a program would send it.
int imprimeRaw(const QString& fila, const QByteArray& bytes) {
    const QByteArray nome = fila.toUtf8();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, nome.constData(), "teste", 0, nullptr);
    if (job <= 0)
        return 0;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, nome.constData(), job, "teste", CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), size_t(bytes.size())) !=
            HTTP_STATUS_CONTINUE ||
        cupsFinishDocument(CUPS_HTTP_DEFAULT, nome.constData()) != IPP_STATUS_OK)
        return 0;
    return job;
}
} // namespace

TEST(CupsPrivado, FilaRawGuardaOsBytesDeCadaJob) {
    CupsPrivado cups;
    ASSERT_TRUE(cups.ativo()) << cups.erro().toStdString();
    EXPECT_EQ(qgetenv("CUPS_SERVER").toStdString(), cups.servidor().toStdString());
    // A Windows printer name with characters CUPS refuses and accents it keeps.
    const QString fila = velk::NomeFilaCups(QStringLiteral("Impressão Térmica/Caixa #1"));
    QString erro;
    ASSERT_TRUE(cups.criaFila(fila, &erro)) << erro.toStdString();

    const QByteArray primeiro = QByteArray::fromHex("1b7000 32c8 00ff0a0d");
    QByteArray segundo;
    for (int i = 0; i < 256; ++i)
        segundo += char(i);
    const int job1 = imprimeRaw(fila, primeiro);
    const int job2 = imprimeRaw(fila, segundo);
    ASSERT_GT(job1, 0) << cupsLastErrorString();
    ASSERT_GT(job2, 0) << cupsLastErrorString();

    const QList<int> jobs = cups.aguardaJobs(fila, 2);
    ASSERT_EQ(jobs, (QList<int>{job1, job2})) << cups.finalDoLog().toStdString();
    EXPECT_EQ(cups.bytesDoJob(job1).toHex().toStdString(), primeiro.toHex().toStdString());
    EXPECT_EQ(cups.bytesDoJob(job2), segundo);
    EXPECT_EQ(cups.conteudoFila(fila), primeiro + segundo);
}

TEST(CupsPrivado, FilaDesconhecidaRecusaOJob) {
    CupsPrivado cups;
    ASSERT_TRUE(cups.ativo()) << cups.erro().toStdString();
    EXPECT_EQ(imprimeRaw(QStringLiteral("NaoExiste"), "x"), 0);
}

namespace {
// Whether `pid` is a live (not yet ended) cupsd; a pid taken again by another
// program does not count.
bool cupsdVivo(qint64 pid) {
    QFile estado(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!estado.open(QIODevice::ReadOnly))
        return false;
    const QByteArray linha = estado.readAll();
    const qsizetype fecha = linha.lastIndexOf(')');
    if (fecha < 0 || linha.mid(fecha + 2, 1) == "Z")
        return false;
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)))
        .fileName()
        .startsWith(QStringLiteral("cupsd"));
}
} // namespace

// A test process killed outright (SIGKILL: nothing of it runs any more) takes
// its private scheduler with it.
TEST(CupsPrivado, MorreComOProcessoQueOIniciou) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString arquivoPid = dir.filePath(QStringLiteral("cupsd.pid"));
    EXPECT_EXIT(
        {
            CupsPrivado cups;
            if (!cups.ativo()) {
                std::fprintf(stderr, "%s\n", cups.erro().toUtf8().constData());
                std::_Exit(3);
            }
            QFile f(arquivoPid);
            if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(cups.pid())) <= 0)
                std::_Exit(4);
            f.close();
            ::kill(::getpid(), SIGKILL);
            std::_Exit(5);
        },
        testing::KilledBySignal(SIGKILL), "");
    QFile f(arquivoPid);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const qint64 pid = f.readAll().toLongLong();
    ASSERT_GT(pid, 0);
    const QDeadlineTimer prazo(120000); // a loaded machine may take its time
    while (cupsdVivo(pid) && !prazo.hasExpired())
        QThread::msleep(50);
    EXPECT_FALSE(cupsdVivo(pid)) << "o cupsd " << pid << " continua rodando";
    if (cupsdVivo(pid))
        ::kill(pid_t(pid), SIGKILL);
}
