/*
 * Starts other programs, lists the running ones and ends this one. A request goes from
 * IniciaPrograma, which resolves the path and logs a failed start, to ExecutaPrograma, which hands
 * it to the launcher a test installed or else to QProcess. AbreNoSistema takes the same way with
 * xdg-open. The launcher and the exit hook are globals behind one mutex.
 */
#include "UProcesso.h"

#include "UCaminhos.h"
#include "ULog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace velk {

namespace {
// Held for each read or replacement of the two functions below.
QMutex trava;
LancadorProgramas lancadorAtual;
AoFinalizarProcesso aoFinalizarAtual;
} // namespace

void FinalizaProcesso(int codigo) {
    AoFinalizarProcesso aoFinalizar;
    {
        // The hook is copied here and called after the lock is released, so it may itself call
        // functions that take the lock.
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

namespace {

ResultadoProcesso ExecutaPrograma(const QString& caminho, const QStringList& args, bool esperar,
                                  int esperaMs) {
    {
        // The test launcher runs with the mutex still held; QMutex is not recursive, so the
        // launcher must not call IniciaPrograma or DefineLancador itself.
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
    // On a timeout the result has iniciado true, codigoSaida still -1 and the reason in erro;
    // leaving the function then destroys the QProcess, which kills the child.
    if (!p.waitForFinished(esperaMs)) {
        r.erro = p.errorString();
        return r;
    }
    // A child that ended by a crash has no usable exit code and gives -1.
    r.codigoSaida = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

} // namespace

ResultadoProcesso IniciaPrograma(const QString& programa, const QStringList& args, bool esperar,
                                 int esperaMs) {
    const QString caminho = CaminhoPrograma(programa);
    ResultadoProcesso r = ExecutaPrograma(caminho, args, esperar, esperaMs);
    // Whoever asked may only show a message: the shop's support reads the log.
    if (!r.iniciado)
        GravaLog(QStringLiteral("Falha ao iniciar ") + caminho + QStringLiteral(": ") + r.erro);
    return r;
}

QList<ProcessoSistema> ListaProcessos() {
    QList<ProcessoSistema> lista;
    const pid_t eu = ::getpid();
    const QStringList entradas = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& e : entradas) {
        bool numero = false;
        const qint64 pid = e.toLongLong(&numero);
        if (!numero || pid <= 0 || pid == eu)
            continue;
        char alvo[4096];
        const QByteArray pasta = "/proc/" + e.toLatin1();
        const QByteArray link = pasta + "/exe";
        const ssize_t n = ::readlink(link.constData(), alvo, sizeof alvo);
        // readlink adds no terminator and cuts silently, so a result that fills the 4096 bytes may
        // be incomplete and is skipped.
        if (n <= 0 || n >= ssize_t(sizeof alvo))
            continue; // a kernel thread, or not ours to look at
        struct stat info {};
        if (::stat(pasta.constData(), &info) != 0)
            continue; // ended meanwhile
        ProcessoSistema p;
        p.pid = pid;
        // The length n bounds the copy, since alvo is not null-terminated; the suffix cut below is
        // 10 characters, leading space included.
        p.executavel = QFile::decodeName(QByteArray(alvo, n));
        // A replaced or deleted file reads "<path> (deleted)".
        if (p.executavel.endsWith(QStringLiteral(" (deleted)")))
            p.executavel.chop(10);
        p.usuario = info.st_uid;
        lista << p;
    }
    return lista;
}

ResultadoProcesso AbreNoSistema(const QString& caminho) {
    QString abridor = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (abridor.isEmpty())
        abridor = QStringLiteral("/usr/bin/xdg-open"); // the starter reports it missing
    // A path with a slash keeps CaminhoPrograma from looking in the program folder.
    return IniciaPrograma(abridor, {MapeiaCaminho(caminho)});
}

void DefineLancador(LancadorProgramas lancador) {
    QMutexLocker l(&trava);
    lancadorAtual = std::move(lancador);
}

} // namespace velk
