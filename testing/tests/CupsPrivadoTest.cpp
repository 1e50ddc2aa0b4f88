#include "CupsPrivado.h"
#include "UPortas.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

// Run only as a child of the next test: starts a scheduler, says its process
// id in the file the parent named, and is killed outright (SIGKILL: nothing
// of it runs any more, no destructor stops the scheduler).
TEST(CupsPrivadoAuxiliar, DISABLED_IniciaEMorreComSigkill) {
    const QString arquivoPid = qEnvironmentVariable("VELK_TESTE_ARQUIVO_PID");
    if (arquivoPid.isEmpty())
        GTEST_SKIP() << "só como filho de CupsPrivado.MorreComOProcessoQueOIniciou";
    CupsPrivado cups;
    ASSERT_TRUE(cups.ativo()) << cups.erro().toStdString();
    QFile f(arquivoPid);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_GT(f.write(QByteArray::number(cups.pid())), 0);
    f.close();
    ::kill(::getpid(), SIGKILL);
}

// A test process killed outright takes its private scheduler with it.
TEST(CupsPrivado, MorreComOProcessoQueOIniciou) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString arquivoPid = dir.filePath(QStringLiteral("cupsd.pid"));
    QProcess filho;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("VELK_TESTE_ARQUIVO_PID"), arquivoPid);
    filho.setProcessEnvironment(ambiente);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    filho.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=CupsPrivadoAuxiliar.*")});
    ASSERT_TRUE(filho.waitForStarted(60000));
    ASSERT_TRUE(filho.waitForFinished(180000)) << "o processo filho não terminou";
    const QString saida = QString::fromUtf8(filho.readAll());
    EXPECT_EQ(filho.exitStatus(), QProcess::CrashExit) << saida.toStdString();
    QFile f(arquivoPid);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << saida.toStdString();
    const qint64 pid = f.readAll().toLongLong();
    ASSERT_GT(pid, 0);
    const QDeadlineTimer prazo(120000); // a loaded machine may take its time
    while (cupsdVivo(pid) && !prazo.hasExpired())
        QThread::msleep(50);
    EXPECT_FALSE(cupsdVivo(pid)) << "o cupsd " << pid << " continua rodando";
    if (cupsdVivo(pid))
        ::kill(pid_t(pid), SIGKILL);
}
