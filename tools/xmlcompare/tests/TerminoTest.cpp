// The built tool, open on its back office, ends on SIGTERM as the other
// programs of the suite do: exit code 0, its connections closed and a log line
// saying why.
#include "BancoTeste.h"
#include "MundoBrindor.h"
#include "UCaminhos.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace brindor::teste;

TEST(TerminoBrindor, SigtermEncerraOProgramaAberto) {
    MundoBrindor m(false);
    QFile::remove(velk::PastaPrograma() + QStringLiteral("Brindor.log"));
    QProcess brindor;
    brindor.setProcessChannelMode(QProcess::ForwardedChannels);
    brindor.start(QStringLiteral(BRINDOR_PROGRAMA), {});
    ASSERT_TRUE(brindor.waitForStarted(60000)) << brindor.errorString().toStdString();
    const qint64 pid = brindor.processId();

    // Up once it is attached to the back office: the start-up is behind it.
    QSqlDatabase vigia = m.retaguarda().conexao(QStringLiteral("vigia"));
    const QString consulta =
        QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$REMOTE_PID = %1").arg(pid);
    const QDeadlineTimer prazo(120000); // a loaded machine may take its time
    while (velk::teste::LinhasDaConsulta(vigia, consulta) != QStringList{QStringLiteral("1")}) {
        ASSERT_EQ(brindor.state(), QProcess::Running) << "o Brindor terminou antes do sinal";
        ASSERT_FALSE(prazo.hasExpired()) << "o Brindor não se conectou à retaguarda";
        QThread::msleep(100);
    }

    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(brindor.waitForFinished(60000)) << "o Brindor não terminou com o SIGTERM";
    EXPECT_EQ(brindor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(brindor.exitCode(), 0);
    EXPECT_EQ(velk::teste::LinhasDaConsulta(vigia, consulta), QStringList{QStringLiteral("0")});
    QFile log(velk::PastaPrograma() + QStringLiteral("Brindor.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(texto.contains(QStringLiteral(" - Programa encerrado pelo sinal SIGTERM")))
        << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("Encerramento forçado"))) << texto.toStdString();
}
