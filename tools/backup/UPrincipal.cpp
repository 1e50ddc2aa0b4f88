/*
 * Drives a backup run from one window. The constructor settles the mode from the argument list,
 * the first show reads source and destination from that mode's INI file, and the execute button
 * queues the run on the GUI thread. Database copies, the INI file and XML.zip gather in a work
 * folder under m_raiz, which is packed into a ZIP beside it and then copied to the destination. A
 * failed database copy or a failed packing ends the run before the destination is touched. m_pdv
 * has to be set before the INI or work root helpers are used, since they choose by it.
 */
#include "UPrincipal.h"

#include "Func.h"
#include "UBackupBanco.h"
#include "UCaminhos.h"
#include "UColetaXml.h"
#include "UDM.h"
#include "UExecucaoBackup.h"
#include "UIniFile.h"
#include "UModal.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "UStatusBackup.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QSaveFile>
#include <QThread>
#include <stdexcept>

namespace backup {

namespace {

const QString IniPDV = QStringLiteral("C:\\VELKFRENTE\\CONF.INI");
const QString IniRetaguarda = QStringLiteral("C:\\Windows\\Conf.ini");

// The caption is read at each call, so the application name must be set before the first box; the
// tests also recognise the boxes by it.
void Caixa(QWidget* pai, QMessageBox::Icon icone, const QString& texto) {
    QMessageBox caixa(icone, QApplication::applicationName(), texto, QMessageBox::Ok, pai);
    velk::ExecModal(caixa);
}

// Copies a file whole or not at all: the destination keeps its old content
// until the new one is complete.
void CopiaArquivo(const QString& origem, const QString& destino) {
    QFile de(origem);
    if (!de.open(QIODevice::ReadOnly))
        throw std::runtime_error((origem + QStringLiteral(": ") + de.errorString()).toStdString());
    // QSaveFile writes to a temporary file and replaces the destination only in commit(). Any
    // throw before that drops the temporary file.
    QSaveFile para(destino);
    if (!para.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            (destino + QStringLiteral(": ") + para.errorString()).toStdString());
    QByteArray bloco;
    // Copies in blocks of 1 MiB. An empty block means either the end of the file or a read error,
    // which is why de.error() is checked after the loop.
    while (!(bloco = de.read(1 << 20)).isEmpty())
        if (para.write(bloco) != bloco.size())
            throw std::runtime_error(
                (destino + QStringLiteral(": ") + para.errorString()).toStdString());
    if (de.error() != QFile::NoError)
        throw std::runtime_error((origem + QStringLiteral(": ") + de.errorString()).toStdString());
    if (!para.commit())
        throw std::runtime_error(
            (destino + QStringLiteral(": ") + para.errorString()).toStdString());
}

} // namespace

void MostraErro(QWidget* pai, const QString& texto) {
    Caixa(pai, QMessageBox::Critical, texto);
}

void MostraInformacao(QWidget* pai, const QString& texto) {
    Caixa(pai, QMessageBox::Information, texto);
}

TfrmPrincipal::TfrmPrincipal(const QStringList& argumentos, QWidget* parent)
    : QMainWindow(parent), m_argumentos(argumentos) {
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    m_painel = new QLabel(this);
    m_painel->setObjectName(QStringLiteral("StatusBar1Painel"));
    ui.StatusBar1->addWidget(m_painel, 1);
    // value(2) gives an empty string when the argument is missing, so a start without arguments is
    // back-office mode. The marker counts only at index 2: a database path split in two by a blank
    // pushes it to index 3.
    m_pdv = m_argumentos.value(2) == QStringLiteral("bkp_nfce");
    connect(ui.cmd_destino, &QPushButton::clicked, this, [this] { cmd_destinoClick(); });
    connect(ui.cmd_executar, &QPushButton::clicked, this, [this] { cmd_executarClick(); });
    connect(ui.cmd_sair, &QPushButton::clicked, this, [this] { cmd_sairClick(); });
    // Needs m_pdv, set above, to choose the work root. It may already show an error box with this
    // window as parent.
    FormCreate();
    // Passo and ExecutaBackup use m_status without a check, so it has to exist before a run can
    // start. The window owns it as its Qt parent.
    m_status = new TfrmStatus(this);
}

TfrmPrincipal::~TfrmPrincipal() = default;

QString TfrmPrincipal::TextoStatus() const {
    return m_painel->text();
}

QString TfrmPrincipal::ArquivoIni() const {
    return velk::MapeiaCaminho(m_pdv ? IniPDV : IniRetaguarda);
}

QString TfrmPrincipal::SecaoIni() const {
    return m_pdv ? QStringLiteral("ConfiguracaoLocal") : QStringLiteral("DADOS");
}

// PastaPrograma() is joined without a separator, so it has to end in one. When the folder can't be
// created the user is told, but the window still opens.
void TfrmPrincipal::FormCreate() {
    m_raiz = m_pdv ? velk::MapeiaCaminho(QStringLiteral("C:\\VELKFRENTE\\Backup"))
                   : velk::PastaPrograma() + QStringLiteral("Backup");
    // Only the last level is created: a work root on a missing drive stays missing.
    if (!QFileInfo::exists(m_raiz) && !QDir().mkdir(m_raiz))
        MostraErro(this, QStringLiteral("Não foi possível criar a pasta ") + m_raiz);
}

void TfrmPrincipal::showEvent(QShowEvent* evento) {
    QMainWindow::showEvent(evento);
    // Show events also come when a hidden window is shown again. Reading the INI file a second
    // time would overwrite a destination typed in the meantime.
    if (!m_mostrada) {
        m_mostrada = true;
        FormShow();
    }
}

void TfrmPrincipal::FormShow() {
    const QString versao = VersaoComPontos(VersaoArquivo(QCoreApplication::applicationFilePath()));
    const velk::TIniFile ini(ArquivoIni());
    ui.ImageLogo->setVisible(!m_pdv);
    ui.Image3->setVisible(m_pdv);
    // A database address on the command line wins; the INI file is asked only when the argument is
    // missing or blank.
    m_origem = m_argumentos.value(1).trimmed();
    if (m_pdv) {
        setWindowTitle(QStringLiteral("Backup VELK FRENTE v") + versao);
        if (m_origem.isEmpty())
            m_origem = ini.ReadString(SecaoIni(), QStringLiteral("CaminhoBancoServer"), QString());
    } else {
        setWindowTitle(QStringLiteral("Backup VELK v") + versao);
        if (m_origem.isEmpty())
            m_origem = ini.ReadString(SecaoIni(), QStringLiteral("Caminho_Dados"), QString());
    }
    const QString destino = ini.ReadString(SecaoIni(), QStringLiteral("Caminho_Backup"), QString());
    // Without a stored destination the box keeps the text the form gave it.
    if (!destino.isEmpty())
        ui.Edit1->setText(destino);
    m_painel->setText(QStringLiteral("Origem: ") + m_origem);
}

void TfrmPrincipal::cmd_destinoClick() {
    QFileDialog dialogo(this, QStringLiteral("Selecione o novo destino para backup do VELK"));
    dialogo.setFileMode(QFileDialog::Directory);
    dialogo.setOption(QFileDialog::ShowDirsOnly);
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    if (velk::ExecModal(dialogo) == QDialog::Accepted && !dialogo.selectedFiles().isEmpty()) {
        QString pasta = dialogo.selectedFiles().first();
        // A drive root such as E:/ already ends in a slash; other folders get one here.
        if (!pasta.endsWith(u'/'))
            pasta += u'/';
        ui.Edit1->setText(pasta);
    }
    // Picked or not, the text of the box is what the next run uses.
    velk::TIniFile ini(ArquivoIni());
    QString erro;
    if (!ini.WriteString(SecaoIni(), QStringLiteral("CAMINHO_BACKUP"), ui.Edit1->text(), &erro))
        MostraErro(this, erro);
}

void TfrmPrincipal::cmd_executarClick() {
    // The run goes on from the message loop, on this same thread.
    QMetaObject::invokeMethod(this, &TfrmPrincipal::ExecutaBackupSincronizado,
                              Qt::QueuedConnection);
}

void TfrmPrincipal::cmd_sairClick() {
    close();
}

// Passo pumps the event loop during the run, so the buttons are disabled to keep a click from
// starting a second run inside the first. The destination is read once, before the first step.
void TfrmPrincipal::ExecutaBackupSincronizado() {
    ui.cmd_executar->setEnabled(false);
    ui.cmd_sair->setEnabled(false);
    ui.GroupBox1->setVisible(false);
    ExecutaBackup(ui.Edit1->text());
    ui.GroupBox1->setVisible(true);
    ui.cmd_executar->setEnabled(true);
    ui.cmd_sair->setEnabled(true);
    QCoreApplication::processEvents();
}

void TfrmPrincipal::Passo(const QString& texto) {
    m_status->ui.lblStatus->setText(texto);
    QCoreApplication::processEvents();
    QThread::msleep(360);
}

bool TfrmPrincipal::CopiaBanco(const QString& endereco, const QString& pasta) {
    QString erro;
    if (BackupBanco(endereco, pasta + u'/' + NomeCopiaBanco(endereco), &erro))
        return true;
    MostraErro(this, QStringLiteral("Erro no backup do banco de dados ") +
                         SeparaEnderecoBanco(endereco).Caminho + QStringLiteral(":\n") + erro);
    return false;
}

void TfrmPrincipal::ColetaXmls(const QString& raiz, const QString& pasta) {
    try {
        Passo(QStringLiteral("Executando Backup dos XMLs..."));
        const QString destino = pasta + QStringLiteral("/XML");
        // Pumps events without Passo's pause: at 360 ms a name, 20,000 names would add two hours.
        const bool coletou = ColetaXml(raiz, destino, [this](const QString& nome) {
            m_status->ui.lblStatus->setText(nome);
            QCoreApplication::processEvents();
        });
        if (!coletou)
            return; // no XML root: no XML.zip
        Passo(QStringLiteral("Compactando arquivos XMLs..."));
        QString erro;
        // The loose files go only once XML.zip holds them; after a failed packing they stay in the
        // work folder.
        if (CompactaPasta(destino, pasta, QStringLiteral("XML"), &erro))
            ApagaPasta(destino);
        else
            MostraErro(this, QStringLiteral("Erro: ") + erro);
    } catch (...) {
        // A failure inside the collection ends only the collection.
    }
}

void TfrmPrincipal::ExecutaBackup(const QString& destino) {
    // 1.
    m_status->ui.lblStatus->setText(QStringLiteral("Iniciando Backup..."));
    m_status->show();
    m_status->raise();
    QCoreApplication::processEvents();
    QThread::msleep(360);

    // 2.
    const QDateTime agora = velk::Agora();
    // Both halves come from the same instant, so midnight can't fall between them. 5 March 2024,
    // 18:04:09 gives 05032024_HS18-04-09; hyphens stand in for colons, which Windows file names
    // don't allow.
    const QString carimbo = agora.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral("_HS") +
                            agora.toString(QStringLiteral("HH-mm-ss"));
    // Terminal 3 gives NFCE3_BACKUP_05032024_HS18-04-09; without a fourth argument the number is
    // simply left out.
    m_nomeArquivo = m_pdv ? QStringLiteral("NFCE") + m_argumentos.value(3) +
                                QStringLiteral("_BACKUP_") + carimbo
                          : QStringLiteral("VELK_BACKUP_") + carimbo;
    m_pastaTrabalho = m_raiz + u'/' + m_nomeArquivo;
    // A named local, so it lasts until the function returns by whichever exit. Leftovers are
    // cleared before this run's own folder is created.
    const TExecucaoBackup execucao(m_raiz, m_nomeArquivo);
    execucao.LimpaRestos();
    QDir().mkdir(m_pastaTrabalho);

    bool bancosOk = true;
    if (m_pdv) {
        // 3.
        Passo(QStringLiteral("Executando Backup da NFC-e..."));
        bancosOk = CopiaBanco(m_origem, m_pastaTrabalho);
        if (bancosOk)
            ColetaXmls(velk::PastaPrograma() + QStringLiteral("NFCe"), m_pastaTrabalho);
    } else {
        // 4.
        Passo(QStringLiteral("Executando Backup do VELK..."));
        bancosOk = CopiaBanco(m_origem, m_pastaTrabalho);
        const QString auxiliar = EnderecoAuxiliar(m_origem);
        // A missing auxiliary database is no failure: bancosOk stays true and the run goes on with
        // the main copy alone.
        if (bancosOk && BancoExiste(auxiliar)) {
            Passo(QStringLiteral("Executando Backup Auxiliar..."));
            bancosOk = CopiaBanco(auxiliar, m_pastaTrabalho);
        }
        if (bancosOk) {
            Passo(QStringLiteral("Executando Backup do CONF..."));
            const QString conf = velk::MapeiaCaminho(QStringLiteral("C:\\Windows\\CONF.INI"));
            const QString copia = m_pastaTrabalho + QStringLiteral("/CONF.INI");
            // QFile::copy refuses to overwrite an existing file, so an earlier copy has to go
            // first.
            QFile::remove(copia);
            QFile::copy(conf, copia);
            ColetaXmls(velk::MapeiaCaminho(velk::PastaPrograma() + QStringLiteral("Trevun/Arqs")),
                       m_pastaTrabalho);
        }
    }
    if (!bancosOk) {
        // A backup without its database is no backup: nothing is packed.
        QDir(m_pastaTrabalho).removeRecursively();
        m_status->hide();
        return;
    }

    // 6.
    Passo(QStringLiteral("Compactando arquivos..."));
    QString erro;
    if (!CompactaPasta(m_pastaTrabalho, m_raiz, m_nomeArquivo, &erro)) {
        MostraErro(this, QStringLiteral("Erro: ") + erro);
        m_status->hide();
        return;
    }

    // 7.
    try {
        Passo(QStringLiteral("Limpando arquivos temporários..."));
        // The ZIP lies beside the work folder, not in it, so it survives this removal and stays in
        // m_raiz even if the copy below fails.
        QDir(m_pastaTrabalho).removeRecursively();
        Passo(QStringLiteral("Copiando arquivos para o destino..."));
        if (destino.trimmed().isEmpty())
            throw std::runtime_error("Destino do backup não informado.");
        const QString pastaDestino = velk::MapeiaCaminho(destino);
        CopiaArquivo(m_raiz + u'/' + m_nomeArquivo + QStringLiteral(".zip"),
                     pastaDestino + u'/' + m_nomeArquivo + QStringLiteral(".zip"));
        Passo(QStringLiteral("Backup concluído!"));
        // Hidden before the modal box opens, so that the status window doesn't stay on screen
        // while the box waits.
        m_status->hide();
        MostraInformacao(this, QStringLiteral("Backup concluído!"));
        (void)velk::AbreNoSistema(pastaDestino);
    } catch (const std::exception& e) {
        m_status->hide();
        // The exception texts are UTF-8, from toStdString() or the literal above, hence fromUtf8.
        MostraInformacao(this, QString::fromUtf8(e.what()));
    }
    // 8.
    m_status->hide();
}

} // namespace backup
