/*
 * Does the updater's work outside its window: it fetches the package, finds and ends the point of
 * sale, measures a file and writes an INI key. Processes are listed afresh on each call, and
 * SIGTERM only requests an end, so a caller has to ask ProcessoRodando again after
 * EncerraProcesso. Failures surface differently: a false result, -1, a message box, or an
 * exception from the INI write.
 */
#include "URotinas.h"

#include "Func.h"
#include "UCaminhos.h"
#include "UIniFile.h"
#include "UModal.h"
#include "UProcesso.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <csignal>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace atualizador {

namespace {

// The exact file a process must run to count as the program `nome`.
QString ExecutavelProcurado(const QString& nome) {
    const QFileInfo info(velk::CaminhoPrograma(nome));
    // canonicalFilePath is empty for a folder that does not exist; the unresolved absolute path
    // then stands in. Only links in the folder's path are resolved, not the program file's own.
    const QString pasta = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((pasta.isEmpty() ? info.absolutePath() : pasta) + u'/' +
                           info.fileName());
}

QList<velk::ProcessoSistema> ProcessosDe(const QString& nome) {
    const QString alvo = ExecutavelProcurado(nome);
    const uint eu = ::geteuid();
    QList<velk::ProcessoSistema> achados;
    for (const velk::ProcessoSistema& p : velk::ListaProcessos())
        if (p.usuario == eu && QDir::cleanPath(p.executavel) == alvo)
            achados << p;
    return achados;
}

} // namespace

bool BaixaArquivo(const QString& url, const QString& caminho, QString* erro) {
    try {
        HttpBaixaArquivo(url, caminho);
        return true;
    } catch (const std::exception& e) {
        if (erro)
            *erro = QString::fromUtf8(e.what());
        return false;
    }
}

bool ProcessoRodando(const QString& nome) {
    return !ProcessosDe(nome).isEmpty();
}

void EncerraProcesso(const QString& nome) {
    for (const velk::ProcessoSistema& p : ProcessosDe(nome)) {
        // ESRCH means the process ended between the listing and the signal, which is the wanted
        // result, so no message appears.
        if (::kill(pid_t(p.pid), SIGTERM) == 0 || errno == ESRCH)
            continue;
        QMessageBox caixa(QMessageBox::Information, QApplication::applicationDisplayName(),
                          QStringLiteral("Falha ao encerrar o processo!"), QMessageBox::Ok);
        velk::ExecModal(caixa);
    }
}

qint64 TamanhoArquivo(const QString& caminho) {
    struct stat info {};
    if (::stat(QFile::encodeName(velk::MapeiaCaminho(caminho)).constData(), &info) != 0)
        return -1;
    return qint64(info.st_size);
}

void GravaIniComRepeticao(const QString& arquivo, const QString& secao, const QString& chave,
                          const QString& valor) {
    velk::TIniFile ini(velk::MapeiaCaminho(arquivo));
    QString erro;
    for (int tentativa = 1;; ++tentativa) {
        if (ini.WriteString(secao, chave, valor, &erro))
            return;
        // Tested before the pause, so the last failure throws at once.
        if (tentativa == 3)
            throw std::runtime_error(erro.toStdString());
        QThread::msleep(50);
    }
}

} // namespace atualizador
