#include "UProcesso.h"

#include "UCaminhos.h"

#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <unistd.h>

namespace velk {

namespace {
QMutex trava;
LancadorProgramas lancadorAtual;
AoFinalizarProcesso aoFinalizarAtual;
} // namespace

void FinalizaProcesso(int codigo) {
    AoFinalizarProcesso aoFinalizar;
    {
        QMutexLocker l(&trava);
        aoFinalizar = aoFinalizarAtual;
    }
    if (aoFinalizar)
        codigo = aoFinalizar(codigo);
    ::_exit(codigo);
}

void DefineAoFinalizarProcesso(AoFinalizarProcesso aoFinalizar) {
    QMutexLocker l(&trava);
    aoFinalizarAtual = std::move(aoFinalizar);
}

QString CaminhoPrograma(const QString& programa) {
    QString nome = programa;
    if (nome.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        nome.chop(4);
    if (nome.contains(u'/') || nome.contains(u'\\'))
        return MapeiaCaminho(nome);
    return MapeiaCaminho(PastaPrograma() + nome);
}

ResultadoProcesso IniciaPrograma(const QString& programa, const QStringList& args, bool esperar,
                                 int esperaMs) {
    const QString caminho = CaminhoPrograma(programa);
    {
        QMutexLocker l(&trava);
        if (lancadorAtual)
            return lancadorAtual(caminho, args, esperar);
    }
    ResultadoProcesso r;
    if (!QFileInfo(caminho).isExecutable()) {
        r.erro = QStringLiteral("Programa não encontrado: ") + caminho;
        return r;
    }
    if (!esperar) {
        r.iniciado = QProcess::startDetached(caminho, args, QFileInfo(caminho).absolutePath());
        if (!r.iniciado)
            r.erro = QStringLiteral("Não foi possível iniciar ") + caminho;
        return r;
    }
    QProcess p;
    p.setWorkingDirectory(QFileInfo(caminho).absolutePath());
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(caminho, args);
    if (!p.waitForStarted()) {
        r.erro = p.errorString();
        return r;
    }
    r.iniciado = true;
    if (!p.waitForFinished(esperaMs)) {
        r.erro = p.errorString();
        return r;
    }
    r.codigoSaida = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

void DefineLancador(LancadorProgramas lancador) {
    QMutexLocker l(&trava);
    lancadorAtual = std::move(lancador);
}

} // namespace velk
