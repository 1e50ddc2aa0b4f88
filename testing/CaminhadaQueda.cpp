#include "CaminhadaQueda.h"

#include "UPontoQueda.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

namespace velk::teste {

namespace {

const char* const VariavelFilho = "VELK_TESTE_FILHO_QUEDA";
const char* const VariavelPonto = "VELK_TESTE_PONTO_QUEDA";

QString ArquivoMundo() {
    return qEnvironmentVariable("VELK_ROOT") + QStringLiteral("/mundo-herdado.ini");
}

QString UltimaLinha(const QByteArray& texto) {
    const QList<QByteArray> linhas = texto.trimmed().split('\n');
    return linhas.isEmpty() ? QString() : QString::fromLatin1(linhas.last().trimmed());
}

} // namespace

FilhoQueda RodaFilhoQueda(const QString& caso, std::int64_t n, int limiteMs) {
    FilhoQueda f;
    QTemporaryDir pasta;
    const QString registro = pasta.filePath(QStringLiteral("pontos"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(VariavelFilho), QStringLiteral("1"));
    env.insert(QString::fromLatin1(VariavelPonto), QString::number(n));
    env.insert(QStringLiteral("VELK_PONTO_QUEDA_REGISTRO"), registro);
    env.remove(QStringLiteral("VELK_PONTO_QUEDA"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=") + caso,
             QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!p.waitForStarted(30000)) {
        f.descricao = QStringLiteral("%1, ponto %2: o filho não iniciou (%3)")
                          .arg(caso)
                          .arg(n)
                          .arg(p.errorString());
        return f;
    }
    if (!p.waitForFinished(limiteMs)) {
        f.estourou = true;
        p.kill();
        p.waitForFinished(30000);
    }
    f.saida = QString::fromUtf8(p.readAll().right(6000));
    QFile r(registro);
    QByteArray pontos;
    if (r.open(QIODevice::ReadOnly))
        pontos = r.readAll();
    f.ultimoPonto = UltimaLinha(pontos);
    if (f.ultimoPonto.endsWith(QStringLiteral(" fim")))
        f.pontos = f.ultimoPonto.section(u' ', 0, 0).toLongLong();
    if (!f.estourou) {
        f.morto = p.exitStatus() == QProcess::CrashExit;
        f.codigo = f.morto ? -1 : p.exitCode();
    }
    const QString fim = f.estourou
                            ? QStringLiteral("passou do limite de %1 ms e foi morto").arg(limiteMs)
                        : f.morto ? QStringLiteral("morto por sinal")
                                  : QStringLiteral("terminou com código %1").arg(f.codigo);
    f.descricao = QStringLiteral("%1, ponto %2: %3; último ponto alcançado: \"%4\"")
                      .arg(caso)
                      .arg(n)
                      .arg(fim, f.ultimoPonto);
    return f;
}

bool EhFilhoQueda() {
    return qEnvironmentVariableIsSet(VariavelFilho);
}

void ComecaPontosQueda() {
    DefinePontoQueda(qEnvironmentVariable(VariavelPonto).toLongLong());
}

void TerminaPontosQueda() {
    RegistraFimPontoQueda();
}

void GravaMundoHerdado(const QString& chave, const QVariant& valor) {
    QSettings s(ArquivoMundo(), QSettings::IniFormat);
    s.setValue(chave, valor);
    s.sync();
}

QVariant LeMundoHerdado(const QString& chave) {
    QSettings s(ArquivoMundo(), QSettings::IniFormat);
    return s.value(chave);
}

} // namespace velk::teste
