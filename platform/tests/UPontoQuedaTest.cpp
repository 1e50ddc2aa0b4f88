// The crash-point seam: the test program runs itself as a child with the
// setting and sees where it ended; without the setting nothing happens.
#include "UPontoQueda.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

using velk::PontoQueda;
using velk::TPontoQueda;

// The child: five points, each noted in the file before it is reached.
TEST(PontoQueda, Filho) {
    const char* saida = std::getenv("VELK_PONTO_QUEDA_SAIDA");
    if (!saida)
        GTEST_SKIP() << "só como filho de PontoQueda.MataNoEnesimo";
    QFile f(QString::fromLocal8Bit(saida));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const TPontoQueda pontos[] = {TPontoQueda::Commit, TPontoQueda::Arquivo, TPontoQueda::Http,
                                  TPontoQueda::Commit, TPontoQueda::Commit};
    for (int i = 0; i < 5; ++i) {
        f.write(QByteArray::number(i + 1) + ' ');
        PontoQueda(pontos[i]);
    }
    f.write("fim");
}

TEST(PontoQueda, MataNoEnesimo) {
    const struct {
        const char* n;
        bool morto;
        const char* visto;
        const char* tipo;
    } casos[] = {
        {"1", true, "1 ", "commit"},       {"2", true, "1 2 ", "arquivo"},
        {"3", true, "1 2 3 ", "http"},     {"5", true, "1 2 3 4 5 ", "commit"},
        {"6", false, "1 2 3 4 5 fim", ""}, {"0", false, "1 2 3 4 5 fim", ""},
        {"x", false, "1 2 3 4 5 fim", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.n);
        QTemporaryDir pasta;
        const QString saida = pasta.filePath(QStringLiteral("pontos"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELK_PONTO_QUEDA"), QString::fromLatin1(c.n));
        env.insert(QStringLiteral("VELK_PONTO_QUEDA_SAIDA"), saida);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PontoQueda.Filho")});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus() == QProcess::CrashExit, c.morto);
        QFile f(saida);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().toStdString(), c.visto);
        const QByteArray erro = p.readAllStandardError();
        if (c.morto) {
            EXPECT_TRUE(erro.contains(QByteArray("VELK_PONTO_QUEDA: ") + c.tipo)) << erro.data();
        }
    }
}

// Without the setting the points are only counted.
TEST(PontoQueda, SemConfiguracaoSoConta) {
    ASSERT_EQ(std::getenv("VELK_PONTO_QUEDA"), nullptr);
    const auto antes = velk::PontosQuedaContados();
    for (int i = 0; i < 3; ++i)
        PontoQueda(TPontoQueda::Commit);
    EXPECT_EQ(velk::PontosQuedaContados(), antes + 3);
}

// The registry of points says how far a child got: each point passed, with
// its kind, the last one being where it ended.
TEST(PontoQueda, RegistroDizOndeOFilhoParou) {
    QTemporaryDir pasta;
    const QString registro = pasta.filePath(QStringLiteral("registro"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELK_PONTO_QUEDA"), QStringLiteral("3"));
    env.insert(QStringLiteral("VELK_PONTO_QUEDA_SAIDA"), pasta.filePath(QStringLiteral("saida")));
    env.insert(QStringLiteral("VELK_PONTO_QUEDA_REGISTRO"), registro);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=PontoQueda.Filho")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    QFile f(registro);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), "1 commit\n2 arquivo\n3 http\n");
}
