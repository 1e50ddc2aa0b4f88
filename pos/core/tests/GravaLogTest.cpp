/*
 * Two threads write 1000 lines each through GravaLog, and the log is read back once both have
 * ended. The count, the line format and the set of texts together show that no line was lost,
 * mixed or doubled.
 */
#include "ULog.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(GravaLog, DuasThreadsNaoPerdemNemMisturamLinhas) {
    auto escreve = [](QChar quem) {
        for (int i = 0; i < 1000; ++i)
            GravaLog(QStringLiteral("linha %1 %2").arg(quem).arg(i));
    };
    std::thread a(escreve, u'A');
    std::thread b(escreve, u'B');
    a.join();
    b.join();

    QFile f(velk::ArquivoLog());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList linhas = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(linhas.size(), 2000);
    const QRegularExpression formato(
        QStringLiteral(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d - .* - (linha [AB] \d+)$)"));
    // The set drops repeats, so 2000 entries mean 2000 different texts.
    QSet<QString> vistas;
    for (const QString& linha : linhas) {
        const auto m = formato.match(linha);
        ASSERT_TRUE(m.hasMatch()) << linha.toStdString();
        vistas.insert(m.captured(1));
    }
    EXPECT_EQ(vistas.size(), 2000);
}

} // namespace
