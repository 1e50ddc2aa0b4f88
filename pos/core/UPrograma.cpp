#include "UPrograma.h"

#include "Func.h"
#include "UCaminhos.h"
#include "UConfInstalacao.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "ULimiteResposta.h"
#include "ULog.h"
#include "UModal.h"
#include "UPadraoNFCe.h"
#include "UProcesso.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TAplicacaoVELK::TAplicacaoVELK(int& argc, char** argv) : QApplication(argc, argv) {}

bool TAplicacaoVELK::notify(QObject* receptor, QEvent* evento) {
    try {
        return QApplication::notify(receptor, evento);
    } catch (const std::exception& e) {
        if (FrmPadraoNFCe)
            FrmPadraoNFCe->ApplicationEvents1Exception(e);
        else
            GravaLog(QString::fromUtf8(e.what()));
    }
    return false;
}

bool TravaInstanciaUnica(const QString& nome) {
    // An advisory lock on a file of the installation: the system drops it
    // when the process ends, crashed or not, so nothing is ever left behind.
    const QString pasta = velk::RaizVelk() + QStringLiteral("/run");
    QDir().mkpath(pasta);
    const QByteArray arquivo = QFile::encodeName(pasta + u'/' + nome + QStringLiteral(".lock"));
    const int fd = ::open(arquivo.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Without the lock file the guard cannot work; the program still runs.
        GravaLog(QStringLiteral("Trava de instância única indisponível: ") +
                 QString::fromLocal8Bit(std::strerror(errno)));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true; // kept open (and locked) until the process ends
    ::close(fd);
    return false;
}

void EncerraConexoes() {
    for (const QString& nome : QSqlDatabase::connectionNames()) {
        // Connections of other threads are not this thread's to close; the
        // end of the process closes them.
        QSqlDatabase banco = QSqlDatabase::database(nome, false);
        if (banco.isValid() && banco.driver() &&
            banco.driver()->thread() == QThread::currentThread())
            banco.close();
    }
}

int ExecutaVELK(const QStringList& argumentos) {
    try {
        // 1. Application title; dates and numbers as the shop's computer shows them.
        QApplication::setApplicationName(QStringLiteral("VELK NFCe"));
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        const QString probe = ConfInstalacao::EnderecoInternet();
        if (!probe.isEmpty())
            DefineEnderecoVerificaInternet(probe);
        velk::DefineTamanhoMaximoResposta(ConfInstalacao::TamanhoMaximoResposta());

        // 2. One instance per single-company installation; any argument
        //    (a restart, the updater) switches the guard off.
        if (!QFileInfo::exists(
                velk::MapeiaCaminho(QStringLiteral("C:\\Program Files\\VELK\\multiemp.db"))) &&
            argumentos.value(1).isEmpty() && !TravaInstanciaUnica()) {
            QMessageBox caixa(QMessageBox::Information, QStringLiteral("VELK NFCe"),
                              QStringLiteral("Este programa já está sendo executado!"),
                              QMessageBox::Ok);
            velk::ExecModal(caixa);
            velk::FinalizaProcesso(0);
        }

        // 3.-5. The main window first: the login and the start-up checks run
        //       inside the creation of DM and write into it.
        new TFrmPadraoNFCe;
        DMVELK = new TDMVELK;
        DM = new TDM;
        DM->DataModuleCreate();

        // 6. The main window, once on the screen, goes straight on to the sale
        //    screen, as its show does at the start of the program.
        FrmPadraoNFCe->show();
        QTimer::singleShot(0, FrmPadraoNFCe, [] { FrmPadraoNFCe->M001_Click(); });
        QApplication::exec();
    } catch (const std::exception& e) {
        const QString texto = QString::fromUtf8(e.what());
        GravaLog(texto);
        QMessageBox caixa(QMessageBox::Critical, QStringLiteral("Erro"), texto, QMessageBox::Ok);
        velk::ExecModal(caixa);
    }
    return 0;
}
