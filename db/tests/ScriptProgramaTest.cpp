// scripts/demo-programa installs the build's program folder into the demo's
// C:\VELKFRENTE and brings it up to date on each run, never touching the
// build's folder nor what the installation wrote beside the programs.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Execucao {
    int codigo = -1;
    QString saida;
};

Execucao rodaDemoPrograma(const QString& raiz, const QString& build) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELK_ROOT"), raiz);
    env.insert(QStringLiteral("VELK_BUILD_DIR"), build);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            {qEnvironmentVariable("VELK_SOURCE_DIR") + QStringLiteral("/scripts/demo-programa")});
    if (!p.waitForStarted(10000) || !p.waitForFinished(300000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

QByteArray conteudo(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}

QByteArray resumo(const QString& arquivo) {
    QFile f(arquivo);
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
        return "<ilegível>";
    return h.result().toHex();
}

void grava(const QString& arquivo, const QByteArray& texto) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << arquivo.toStdString();
    f.write(texto);
}

// Every file and folder of a tree with its size, time and permissions.
QStringList retrato(const QString& pasta) {
    QStringList linhas;
    QDirIterator it(pasta, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        linhas << QStringLiteral("%1 %2 %3 %4")
                      .arg(QDir(pasta).relativeFilePath(f.filePath()))
                      .arg(f.isDir() ? -1 : f.size())
                      .arg(f.lastModified().toMSecsSinceEpoch())
                      .arg(int(f.permissions()));
    }
    linhas.sort();
    return linhas;
}

// The build's own folder, as every build lays it out: installed whole, file
// for file, and left exactly as it was.
TEST(ScriptPrograma, InstalaAPastaDoBuildSemMudala) {
    const QString build = qEnvironmentVariable("VELK_BUILD_DIR");
    const QString origem = build + QStringLiteral("/programa");
    const QStringList lista = QString::fromUtf8(conteudo(origem + QStringLiteral(".lista")))
                                  .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_TRUE(lista.contains(QStringLiteral("VELK_NFCe"))) << lista.join(u' ').toStdString();
    ASSERT_TRUE(lista.contains(QStringLiteral("Skin/padrao/logo_velk.jpg")));
    QTemporaryDir raiz;
    ASSERT_TRUE(raiz.isValid());
    const QString destino = raiz.path() + QStringLiteral("/c/VELKFRENTE/");
    const QStringList antes = retrato(origem);

    const Execucao primeira = rodaDemoPrograma(raiz.path(), build);
    ASSERT_EQ(primeira.codigo, 0) << primeira.saida.toStdString();
    for (const QString& item : lista) {
        SCOPED_TRACE(item.toStdString());
        if (item.endsWith(u'/')) {
            EXPECT_TRUE(QFileInfo(destino + item).isDir());
            continue;
        }
        EXPECT_EQ(resumo(destino + item), resumo(origem + u'/' + item));
        EXPECT_EQ(QFileInfo(destino + item).isExecutable(),
                  QFileInfo(origem + u'/' + item).isExecutable());
    }
    for (const char* programa : {"VELK_NFCe", "VELK_NFCe_Update", "BackupVELK", "Brindor"})
        EXPECT_TRUE(QFileInfo(destino + QString::fromLatin1(programa)).isExecutable()) << programa;

    const Execucao segunda = rodaDemoPrograma(raiz.path(), build);
    ASSERT_EQ(segunda.codigo, 0) << segunda.saida.toStdString();
    EXPECT_TRUE(segunda.saida.contains(QStringLiteral(": 0 new, 0 updated files")))
        << segunda.saida.toStdString();
    EXPECT_EQ(retrato(origem), antes);
}

// The second run over an installation in use: a changed program file and a
// new one reach it; what the installation wrote (settings, databases,
// receipts, the shop's own skin and services table) stays as it was, even
// where the build has a file of that name; nothing lands outside the folder.
TEST(ScriptPrograma, SegundaVezAtualizaProgramasEGuardaOQueAInstalacaoEscreveu) {
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString build = pasta.path() + QStringLiteral("/build");
    const QString origem = build + QStringLiteral("/programa/");
    const QString raiz = pasta.path() + QStringLiteral("/raiz");
    const QString destino = raiz + QStringLiteral("/c/VELKFRENTE/");

    struct Caso {
        const char* caminho;
        QByteArray doBuild;      // the build's first file ("" = none)
        QByteArray daInstalacao; // what the installation then writes ("" = nothing)
        QByteArray novoBuild;    // the build's file at the second run ("" = none)
        QByteArray esperado;     // the installed file after the second run
    };
    const Caso casos[] = {
        {"VELK_NFCe", "#!/bin/sh\necho 1\n", "", "#!/bin/sh\necho 2\n", "#!/bin/sh\necho 2\n"},
        {"Skin/padrao/fundo.jpg", "fundo", "", "fundo", "fundo"},
        {"Report/Novo.fr3", "", "", "novo", "novo"},
        {"CONF.INI", "[ConfiguracaoLocal]\r\n", "[ConfiguracaoLocal]\r\nCaixa=001\r\n",
         "[ConfiguracaoLocal]\r\n", "[ConfiguracaoLocal]\r\nCaixa=001\r\n"},
        {"FisNFeServicos.ini", "[MG]\r\n", "[MG]\r\nda loja\r\n", "[MG]\r\nnovo\r\n",
         "[MG]\r\nda loja\r\n"},
        {"Skin/personalizado/logo_velk.jpg", "logo", "logo da loja", "logo novo", "logo da loja"},
        {"Database/FRENTE.FDB", "", "banco", "banco vazio", "banco"},
        {"NFCe/Transmitidas/11/1-nfe.xml", "", "<nfeProc/>", "<outra/>", "<nfeProc/>"},
        {"XMLs/AUTORIZADOS/1-nfe.xml", "", "<nfeProc/>", "<outra/>", "<nfeProc/>"},
    };
    // The build's folder and its list with the given version of each file.
    const auto lista = [&](QByteArray Caso::*campo) {
        QByteArray texto = "Skin/personalizado/\n../fora.txt\n";
        for (const auto& c : casos)
            if (!(c.*campo).isEmpty()) {
                texto += c.caminho;
                texto += '\n';
                grava(origem + QString::fromLatin1(c.caminho), c.*campo);
            }
        grava(build + QStringLiteral("/programa.lista"), texto);
    };
    grava(build + QStringLiteral("/fora.txt"), "fora");
    lista(&Caso::doBuild);
    QFile::setPermissions(origem + QStringLiteral("VELK_NFCe"),
                          QFile::permissions(origem + QStringLiteral("VELK_NFCe")) |
                              QFileDevice::ExeOwner);

    const Execucao primeira = rodaDemoPrograma(raiz, build);
    ASSERT_EQ(primeira.codigo, 0) << primeira.saida.toStdString();
    EXPECT_TRUE(primeira.saida.contains(QStringLiteral("../fora.txt, outside the program folder")))
        << primeira.saida.toStdString();
    EXPECT_TRUE(QFileInfo(destino + QStringLiteral("Skin/personalizado")).isDir());
    for (const auto& c : casos)
        if (!c.daInstalacao.isEmpty())
            grava(destino + QString::fromLatin1(c.caminho), c.daInstalacao);

    for (const auto& c : casos)
        QFile::remove(origem + QString::fromLatin1(c.caminho));
    lista(&Caso::novoBuild);
    QFile::setPermissions(origem + QStringLiteral("VELK_NFCe"),
                          QFile::permissions(origem + QStringLiteral("VELK_NFCe")) |
                              QFileDevice::ExeOwner);
    const Execucao segunda = rodaDemoPrograma(raiz, build);
    ASSERT_EQ(segunda.codigo, 0) << segunda.saida.toStdString();
    EXPECT_TRUE(segunda.saida.contains(QStringLiteral(": 1 new, 1 updated files")))
        << segunda.saida.toStdString();
    for (const auto& c : casos)
        EXPECT_EQ(conteudo(destino + QString::fromLatin1(c.caminho)), c.esperado) << c.caminho;
    EXPECT_TRUE(QFileInfo(destino + QStringLiteral("VELK_NFCe")).isExecutable());
    EXPECT_FALSE(QFile::exists(raiz + QStringLiteral("/c/fora.txt")));
}

} // namespace
