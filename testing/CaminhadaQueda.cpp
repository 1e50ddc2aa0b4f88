/*
 * Starts one test case as a child process with a crash point and rebuilds what happened from its
 * exit state and the file of points it left behind. The parent passes the child mark, N and that
 * file's path through the environment, and EhFilhoQueda and ComecaPontosQueda read the first two
 * on the child's side. Longer-lived data travels through an INI file under VELK_ROOT, which both
 * processes open.
 */
#include "CaminhadaQueda.h"

#include "UPontoQueda.h"
#include "VelkTeste.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace velk::teste {

namespace {

const char* const VariavelFilho = "VELK_TESTE_FILHO_QUEDA";
const char* const VariavelPonto = "VELK_TESTE_PONTO_QUEDA";

QString ArquivoMundo() {
    return qEnvironmentVariable("VELK_ROOT") + QStringLiteral("/mundo-herdado.ini");
}

// Trimming first drops the final newline, which would otherwise give an empty last line; empty
// input gives an empty string.
QString UltimaLinha(const QByteArray& texto) {
    const QList<QByteArray> linhas = texto.trimmed().split('\n');
    return linhas.isEmpty() ? QString() : QString::fromLatin1(linhas.last().trimmed());
}

} // namespace

FilhoQueda RodaFilhoQueda(const QString& caso, std::int64_t n, int limiteMs) {
    FilhoQueda f;
    QTemporaryDir pasta;
    const QString registro = pasta.filePath(QStringLiteral("pontos"));
    // An empty VELK_PONTO_QUEDA reads as none: only the child's N counts.
    const ResultadoFilho filho =
        RodaCasoComoFilho(caso,
                          {{QString::fromLatin1(VariavelFilho), QStringLiteral("1")},
                           {QString::fromLatin1(VariavelPonto), QString::number(n)},
                           {QStringLiteral("VELK_PONTO_QUEDA_REGISTRO"), registro},
                           {QStringLiteral("VELK_PONTO_QUEDA"), QString()}},
                          limiteMs);
    f.estourou = !filho.terminou;
    f.saida = QString::fromUtf8(filho.saida.right(6000));
    QFile r(registro);
    QByteArray pontos;
    if (r.open(QIODevice::ReadOnly))
        pontos = r.readAll();
    f.ultimoPonto = UltimaLinha(pontos);
    // Only the closing line carries the total: "12 fim" gives 12, while "7 commit" leaves -1.
    if (f.ultimoPonto.endsWith(QStringLiteral(" fim")))
        f.pontos = f.ultimoPonto.section(u' ', 0, 0).toLongLong();
    // After a timeout `morto` and `codigo` keep their defaults, so the kill for lateness is not
    // mistaken for the crash point.
    if (!f.estourou) {
        f.morto = filho.caiu;
        f.codigo = filho.codigo;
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

// Multiplying before dividing spreads the remainder: 10 points in 4 parts give 1-2, 3-5, 6-7 and
// 8-10. With 2 points, parts 0 and 2 come out empty.
FaixaPontos FaixaDaParte(std::int64_t pontos, int parte, int partes) {
    return {pontos * parte / partes + 1, pontos * (parte + 1) / partes};
}

std::string NomeDaParte(int parte, int partes) {
    return std::to_string(parte + 1) + "de" + std::to_string(partes);
}

void GravaMundoHerdado(const QString& chave, const QVariant& valor) {
    QSettings s(ArquivoMundo(), QSettings::IniFormat);
    s.setValue(chave, valor);
    // On disk before returning, so a child started next reads it.
    s.sync();
}

QVariant LeMundoHerdado(const QString& chave) {
    QSettings s(ArquivoMundo(), QSettings::IniFormat);
    return s.value(chave);
}

} // namespace velk::teste
