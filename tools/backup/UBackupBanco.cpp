/*
 * Derives file names and addresses from a Firebird database address and runs gbak to back the
 * database up. Each public function first splits the address into server and path with
 * SeparaEnderecoBanco. Paths are mapped to this system only when the server is this computer; for
 * another server they are passed on as written. BackupBanco takes user and password from
 * ConfInstalacao and blocks its caller until gbak ends, while still handling window events.
 */
#include "UBackupBanco.h"

#include "UBanco.h"
#include "UCaminhos.h"
#include "UConfInstalacao.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

namespace backup {

namespace {

bool ServidorLocal(const QString& servidor) {
    return servidor.isEmpty() || servidor == QStringLiteral("127.0.0.1") ||
           servidor.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

// The path as the server knows it: a path on this computer may be written
// the Windows way.
QString CaminhoNoServidor(const TEnderecoBanco& e) {
    return ServidorLocal(e.Servidor) ? velk::MapeiaCaminho(e.Caminho) : e.Caminho;
}

} // namespace

QString NomeCopiaBanco(const QString& endereco) {
    QString nome = SeparaEnderecoBanco(endereco).Caminho;
    // Cuts after the last separator of either kind. With none, both searches give -1 and the cut
    // starts at 0, keeping the whole name.
    nome = nome.mid(std::max(nome.lastIndexOf(u'/'), nome.lastIndexOf(u'\\')) + 1);
    const qsizetype ponto = nome.lastIndexOf(u'.');
    // A dot in first place is part of the name, not the start of an extension: "VELK.FDB" has it
    // at 4 and becomes "VELK", while ".dados" stays whole.
    if (ponto > 0)
        nome.truncate(ponto);
    return nome + QStringLiteral(".fbk");
}

QString EnderecoAuxiliar(const QString& endereco) {
    const TEnderecoBanco e = SeparaEnderecoBanco(endereco);
    const QString caminho = QString(e.Caminho).replace(
        QStringLiteral("VELK.FDB"), QStringLiteral("AUXILIAR.FDB"), Qt::CaseInsensitive);
    return e.Servidor.isEmpty() ? caminho : e.Servidor + u':' + caminho;
}

bool BancoExiste(const QString& endereco) {
    const TEnderecoBanco e = SeparaEnderecoBanco(endereco);
    return !ServidorLocal(e.Servidor) || QFileInfo::exists(CaminhoNoServidor(e));
}

bool BackupBanco(const QString& endereco, const QString& arquivo, QString* erro) {
    const TEnderecoBanco e = SeparaEnderecoBanco(endereco);
    const QString servidor = e.Servidor.isEmpty() ? QStringLiteral("127.0.0.1") : e.Servidor;
    const QString senha = ConfInstalacao::SenhaBanco();
    QString gbak = QStandardPaths::findExecutable(QStringLiteral("gbak"));
    if (gbak.isEmpty())
        gbak = QStringLiteral("/usr/bin/gbak");

    QProcess processo;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("ISC_USER"), ConfInstalacao::UsuarioBanco());
    ambiente.insert(QStringLiteral("ISC_PASSWORD"), senha);
    processo.setProcessEnvironment(ambiente);
    // Brings gbak's error output into the same stream that is read for the message below.
    processo.setProcessChannelMode(QProcess::MergedChannels);
    // Without this, a file left from an earlier run could satisfy the size check at the end.
    QFile::remove(arquivo);
    processo.start(gbak, {QStringLiteral("-b"),
                          servidor + QStringLiteral("/3050:") + CaminhoNoServidor(e), arquivo});
    // Waits without a limit; false means gbak could not be started, and the loop is then skipped.
    const bool iniciou = processo.waitForStarted(-1);
    // A large database takes its time: the windows stay alive meanwhile.
    while (iniciou && processo.state() != QProcess::NotRunning && !processo.waitForFinished(100))
        QCoreApplication::processEvents();
    const bool ok = iniciou && processo.exitStatus() == QProcess::NormalExit &&
                    processo.exitCode() == 0 && QFileInfo(arquivo).size() > 0;
    if (ok)
        return true;
    QString texto = QString::fromLocal8Bit(processo.readAll()).trimmed();
    // Nothing was printed, as when gbak never started, so Qt's description of the error is used.
    if (texto.isEmpty())
        texto = processo.errorString();
    // gbak never echoes the password, but nothing of it may reach a message.
    if (!senha.isEmpty())
        texto.replace(senha, QStringLiteral("****"));
    QFile::remove(arquivo);
    if (erro)
        *erro = texto;
    return false;
}

} // namespace backup
