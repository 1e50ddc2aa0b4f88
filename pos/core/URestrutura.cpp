/*
 * Compares the database's build with the program's at start-up and upgrades an older database.
 * Most of the work happens in the constructor, through FormCreate: it deals with the updater,
 * connects, checks the back-office server and reads the build. AtualizacaoPendente then tells the
 * timer whether to run the upgrade, and AtualizaBanco tells the closing whether to restart the
 * program. Several failures end the process on the spot, so the caller may not get control back.
 */
#include "URestrutura.h"

#include "Func.h"
#include "UCaminhos.h"
#include "UConfIni.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "ULog.h"
#include "UModal.h"
#include "UProcesso.h"
#include "URestruturaBanco.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QShowEvent>
#include <QSqlQuery>
#include <QThread>
#include <stdexcept>

namespace {

// The two names differ by the underscore before the extension; EntregaAoAtualizador renames the
// second to the first.
const QString Atualizador = QStringLiteral("VELK_NFCe_Update.exe");
const QString AtualizadorNovo = QStringLiteral("VELK_NFCe_Update_.exe");

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// A failed start is logged and not raised, so the program goes on without its updater.
void IniciaAtualizador(const QStringList& argumentos) {
    const velk::ResultadoProcesso r = velk::IniciaPrograma(Atualizador, argumentos);
    if (!r.iniciado)
        GravaLog(QStringLiteral("Atualizador não iniciado: ") + r.erro);
}

} // namespace

// The new process is started before this one ends, so for a moment both exist. This one ends even
// if the start failed, and then the log is the one trace of it.
void ReiniciaPrograma(const QStringList& argumentos) {
    const velk::ResultadoProcesso r =
        velk::IniciaPrograma(QCoreApplication::applicationFilePath(), argumentos);
    if (!r.iniciado)
        GravaLog(QStringLiteral("VELK NFC-e não reiniciado: ") + r.erro);
    velk::FinalizaProcesso(0);
}

TFrmRestrutura::TFrmRestrutura(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint) {
    ui.setupUi(this);
    setFixedSize(size());
    Timer.setObjectName(QStringLiteral("Timer"));
    Timer.setInterval(1000);
    connect(&Timer, &QTimer::timeout, this, &TFrmRestrutura::TimerTimer);
    connect(ui.BTAvancar, &QPushButton::clicked, this, &TFrmRestrutura::BTAvancarClick);
    // Comes last because it needs the widgets and may show messages, close the dialog or end the
    // process before the constructor returns.
    FormCreate();
}

TFrmRestrutura::~TFrmRestrutura() {
    IBDatabase.Disconnect();
}

void TFrmRestrutura::FormCreate() {
    // 1, 2.
    BuildPrograma = VersaoArquivo(QCoreApplication::applicationFilePath()).toInt();
    BuildBanco = BuildPrograma;
    bool ok = false;
    VersaoUpdate = LeIniArquivo(velk::PastaPrograma() + QString::fromLatin1(ConfIni::ArquivoUpdate),
                                QString::fromLatin1(ConfIni::VersaoUpdate.secao),
                                QString::fromLatin1(ConfIni::VersaoUpdate.nome))
                       .trimmed()
                       .toInt(&ok);
    // Without a readable version the program's own build stands in, so the test for a newer
    // installer fails and none is launched.
    if (!ok)
        VersaoUpdate = BuildPrograma;

    // 3. Updater problems never stop the start.
    try {
        EntregaAoAtualizador();
    } catch (const std::exception& e) {
        MostraMensagem(QStringLiteral("Não foi possível Atualizar o VELK FRENTE v") +
                           QString::number(VersaoUpdate) + QStringLiteral("!\r\r") + Texto(e),
                       QStringLiteral("Atualização Automática"), QStringLiteral("ERRO"));
    }

    // 4, 5.
    if (!ConectaBanco()) {
        // With "N" the closing does not restart the program; the start goes on without an upgrade.
        AtualizaBanco = QStringLiteral("N");
        return;
    }

    // 6.
    try {
        QSqlDatabase db = IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT * FROM system"));
        if (!q.next())
            throw EBancoErro("SYSTEM sem linha");
        bool lido = false;
        BuildBanco = q.value(QStringLiteral("build")).toString().trimmed().toInt(&lido);
        // An unreadable build must not pass as 0: it would be lower than the program's build and
        // the upgrade would run on a database whose state is unknown.
        if (!lido)
            throw EBancoErro("SYSTEM.build não é um número");
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Build do banco de dados não lido: ") + Texto(e));
        MostraMensagem(QStringLiteral("Não foi possível identificar o Banco de Dados, verifique as "
                                      "configurações de conexão.\r\rO VELK NFC-e será finalizado!"),
                       QStringLiteral("Banco de dados incompatível! ") + VersaoBanco,
                       QStringLiteral("ERRO"));
        // Lets pending window events run once more before the process ends.
        QCoreApplication::processEvents();
        velk::FinalizaProcesso(0);
    }

    // 7. A database newer than the program is the login window's concern.
    if (BuildBanco < BuildPrograma) {
        // With database build 120 and program build 125, the counter becomes 1 so that the first
        // timer tick runs the upgrade, and "S" makes the closing restart the program.
        AtualizacaoPendente = 1;
        AtualizaBanco = QStringLiteral("S");
    } else {
        AtualizaBanco = QStringLiteral("N");
        close();
    }
}

void TFrmRestrutura::EntregaAoAtualizador() {
    // 3.1 A newer updater delivered beside the running one takes its place.
    if (QFileInfo::exists(velk::CaminhoPrograma(AtualizadorNovo))) {
        try {
            // A running executable cannot be deleted on Windows, so the updater is ended first. If
            // that fails, the replacement is still tried and its own result logged.
            EncerraProcesso(Atualizador);
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Atualizador não encerrado: ") + Texto(e));
        }
        const QString atual = velk::CaminhoPrograma(Atualizador);
        // QFile::rename does not overwrite an existing file, so the old updater has to be gone
        // first. If it cannot be deleted, the new one stays under its delivery name for the next
        // start.
        if (QFileInfo::exists(atual) && !QFile::remove(atual))
            GravaLog(QStringLiteral("Atualizador antigo não apagado: ") + atual);
        else if (!QFile::rename(velk::CaminhoPrograma(AtualizadorNovo), atual))
            GravaLog(QStringLiteral("Atualizador novo não renomeado: ") + atual);
    }
    // 3.2 A downloaded installer of a newer version: the updater installs it
    //     and starts the program again.
    if (VersaoUpdate > BuildPrograma &&
        QFileInfo::exists(CaminhoNaPastaPrograma(QStringLiteral("Atualizacao\\AT_NFCe.exe")))) {
        // Needs both a higher version and the installer on disk: with build 125, version 126
        // without the file falls through to the background search.
        IniciaAtualizador({QStringLiteral("update_now")});
        AtualizaBanco = QStringLiteral("S");
        velk::FinalizaProcesso(0);
    }
    // 3.3 Otherwise the updater looks for a newer version in the background.
    IniciaAtualizador({});
}

bool TFrmRestrutura::ConectaBanco() {
    // This branch returns before NFCE_SERV_ON is read, so in a multi-company installation neither
    // the back-office connection nor the CNPJ is checked here.
    if (MultiEmpresa) {
        // The chosen company's server as well as its path: with the default
        // server a database on another machine would never be upgraded.
        IBDatabase.Disconnect();
        IBDatabase.Server = FrenteIP;
        IBDatabase.Database = CaminhoBancoMultiEmp;
        try {
            IBDatabase.Connect();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Atualização: banco de dados não conectado: ") + Texto(e));
            return false;
        }
        return true;
    }
    // A connection that is already open is kept as it is, and the configured address is not read
    // again.
    if (!IBDatabase.Connected()) {
        const TEnderecoBanco endereco =
            SeparaEnderecoBanco(ConfIni::Le(ConfIni::CaminhoBancoServer));
        IBDatabase.Server = endereco.Servidor;
        IBDatabase.Database = endereco.Caminho;
        try {
            IBDatabase.Connect();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Atualização: banco de dados não conectado: ") + Texto(e));
            return false;
        }
    }
    // Assumes the server is in use. Just an explicit "N" turns it off; an empty table, a null or a
    // failed read leaves it on, and the checks below then apply.
    ServidorVELK = true;
    try {
        QSqlDatabase db = IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT NFCE_SERV_ON FROM PARAMETROS"));
        if (q.next() && q.value(0).toString().trimmed() == u"N")
            ServidorVELK = false;
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("NFCE_SERV_ON não lido: ") + Texto(e));
    }

    // 5.
    if (ServidorVELK) {
        // A missing DMVELK counts as no connection. The test comes first because the call after it
        // goes through the pointer.
        if (!DMVELK || !DMVELK->ConexaoVELK()) {
            MostraMensagem(
                QStringLiteral(
                    "Não foi possível conectar ao SERVIDOR VELK!\r\rVerifique se este pc "
                    "esta conectado na mesma REDE do SERVIDOR do VELK;\rVerifique se o "
                    "SERVIDOR do VELK esta ligado e conectado na REDE;\rVerifique se o "
                    "Firebird esta rodando nesse pc e no pc do SERVIDOR VELK;\r"
                    "Verifique se configurações do CONF.INI da NFC-e estão corretas;"
                    "\r\rO VELK NFC-e será finalizado!"),
                QStringLiteral("Sem conexão com VELK - x001"), QStringLiteral("ERRO"));
            velk::FinalizaProcesso(0);
        }
        // Asked after the connection test, since it concerns the data of the server just reached.
        if (!DMVELK->Verifica_CNPJ()) {
            MostraMensagem(
                QStringLiteral("ATENÇÃO: CNPJ da NFC-e diferente do SERVIDOR VELK!\r\rNFC-e: ") +
                    CNPJEmpresaLocal + QStringLiteral(" - ") + RazaoEmpresaLocal +
                    QStringLiteral("\rVELK:... ") + CNPJEmpresaVELK + QStringLiteral(" - ") +
                    NomeEmpresaVELK +
                    QStringLiteral("\r\rConfira os dados do cadastro da empresa no VELK;\r"
                                   "Verifique se configurações do CONF.INI da NFC-e estão "
                                   "corretas;\r\rO VELK NFC-e será finalizado!"),
                QStringLiteral("CNPJ não confere com VELK - x002"), QStringLiteral("ERRO"));
            velk::FinalizaProcesso(0);
        }
    }
    return true;
}

void TFrmRestrutura::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events, such as a restore from the task bar, must not start the timer
    // again.
    if (!event->spontaneous())
        FormShow();
}

void TFrmRestrutura::FormShow() {
    // The upgrade waits for the timer, not for the show event itself, so the window can be painted
    // before the work occupies this thread.
    Timer.start();
}

void TFrmRestrutura::TimerTimer() {
    // A count of 1 drops to 0 and runs the upgrade; a count of 0 drops to -1, and the tick just
    // stops the timer and closes the window.
    --AtualizacaoPendente;
    if (AtualizacaoPendente == 0)
        BTAvancarClick();
    Timer.stop();
    close();
}

void TFrmRestrutura::BTAvancarClick() {
    ui.Label3->show();
    // Starts from the build read in FormCreate. The chain is local to this call, so its callbacks,
    // which capture this, do not outlive the dialog.
    TRestruturaBanco cadeia(IBDatabase, BuildBanco);
    cadeia.AoMostrarAtividade = [this](const QString& texto) {
        ui.Label3->setText(texto);
        // The upgrade runs on the window's own thread; without this the label would not repaint
        // until the end.
        QCoreApplication::processEvents();
    };
    cadeia.AoContarComandos = [this](int comandos) {
        ui.Label7->setText(QString::number(comandos));
        QCoreApplication::processEvents();
    };
    cadeia.AoMostrarRegistro = [this](const QString& texto) {
        ui.Label7->setText(texto);
        QCoreApplication::processEvents();
    };
    cadeia.AoProgredir = [this](int posicao, int maximo) {
        // The maximum goes first because QProgressBar ignores a value outside its range: 150 of
        // 200 would be lost while the maximum was still 100.
        ui.ProgressBar3->setMaximum(maximo);
        ui.ProgressBar3->setValue(posicao);
    };
    // Both calls must go to the same object: Avancar takes no argument that tells the passes
    // apart, so the chain itself has to know which one it is in.
    cadeia.Avancar(); // counting pass
    cadeia.Avancar(); // run pass
}

void TFrmRestrutura::BitBtn1Click() {
    ui.PageControl1->setCurrentWidget(ui.TabSheet1);
}

// Accepting, rejecting and closing a visible QDialog all arrive here, which makes it the one place
// for the closing work. FormClose runs first and may end the process, in which case the dialog's
// result is never set.
void TFrmRestrutura::done(int resultado) {
    FormClose();
    QDialog::done(resultado);
}

void TFrmRestrutura::FormClose() {
    if (AtualizaBanco == u"S") {
        // The whole start-up runs again on the upgraded database; any argument
        // lets the new process start while this one ends.
        ReiniciaPrograma({QStringLiteral("update")});
    }
    // Unlike "S", this ends the program without starting it again, after the user has confirmed
    // the message.
    if (AtualizaBanco == u"E") {
        QMessageBox caixa(QMessageBox::Critical, QStringLiteral("VELK NFC-e"),
                          QStringLiteral("Ocorreu algum erro ao atualizar o VELK NFC-e!"),
                          QMessageBox::Ok);
        velk::ExecModal(caixa);
        ui.Label3->setText(QStringLiteral("Erro ao atualizar o VELK NFC-e!...  "));
        QCoreApplication::processEvents();
        // Leaves the error text on the screen for a tenth of a second before the process ends.
        QThread::msleep(100);
        velk::FinalizaProcesso(0);
    }
}
