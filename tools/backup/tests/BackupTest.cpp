// BackupVELK in both modes against real Firebird databases: the archive is
// opened, its database copies restored with gbak and read back.
#include "BancosVelk.h"
#include "UBackupBanco.h"
#include "UBanco.h"
#include "UExecucaoBackup.h"
#include "UIniFile.h"
#include "UPrincipal.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "UStatusBackup.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <zip.h>

using namespace backup;
using namespace velk::teste;

namespace {

// Every archive name expected below follows from this instant: it ends in 05032024_HS18-04-09.
const QDateTime Momento(QDate(2024, 3, 5), QTime(18, 4, 9));

// A file that can't be opened reads as empty, so two missing files would compare equal. Check that
// the file exists first where that matters.
QByteArray Le(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE leaves only this helper: the test is marked as failed but goes on in the caller.
void Grava(const QString& caminho, const QByteArray& dados) {
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(dados);
}

// The entries of a ZIP archive with their contents.
QMap<QString, QByteArray> Entradas(const QString& arquivo) {
    QMap<QString, QByteArray> r;
    int erro = 0;
    zip_t* z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_RDONLY, &erro);
    // An archive that can't be opened gives an empty map, which then fails the caller's comparison
    // of names.
    if (!z)
        return r;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray dados(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (f) {
            zip_fread(f, dados.data(), st.size);
            zip_fclose(f);
        }
        // QMap sorts by key, so the expected lists are in name order, whatever the order inside
        // the archive.
        r.insert(QString::fromUtf8(st.name), dados);
    }
    // Closes the archive without writing anything back.
    zip_discard(z);
    return r;
}

// The world of a backup test: installation settings with the test server's
// login, the clock at 05/03/2024 18:04:09, the opened folders recorded and
// the program's message boxes answered by a script.
class MundoBackup {
public:
    MundoBackup() {
        QApplication::setApplicationName(QStringLiteral("VELK Backup"));
        QDir().mkpath(m_raiz.raiz() + QStringLiteral("/etc"));
        velk::TIniFile conf(m_raiz.raiz() + QStringLiteral("/etc/velk.ini"));
        // The login has to be stored before a run starts, since BackupBanco gets only the address
        // and the target file from the window.
        if (!conf.WriteString("Banco", "Usuario", UsuarioBancoTeste()) ||
            !conf.WriteString("Banco", "Senha", SenhaBancoTeste()))
            throw std::runtime_error("velk.ini");
        velk::FixaRelogio(Momento);
        // Nothing is started: the call is noted as "program arguments" and reported as successful.
        // The lambda holds `this`, so it must not outlive the object.
        velk::DefineLancador([this](const QString& programa, const QStringList& args, bool) {
            abertos << (QFileInfo(programa).fileName() + u' ' + args.join(u' '));
            velk::ResultadoProcesso r;
            r.iniciado = true;
            return r;
        });
        // The run doesn't create the destination folder, so it has to exist beforehand.
        QDir().mkpath(destino());
    }
    // Launcher and clock are global to the process. Without this reset the next test would call
    // into a destroyed object and run at the fixed time.
    ~MundoBackup() {
        velk::DefineLancador({});
        velk::DefineRelogio({});
    }
    QString raiz() const { return m_raiz.raiz(); }
    QString programa() const { return m_raiz.programa() + u'/'; }
    // Ends in a slash, as cmd_destinoClick stores it; the expected xdg-open argument carries the
    // same slash.
    QString destino() const { return m_raiz.raiz() + QStringLiteral("/pendrive/"); }
    // Replaces the stored password, so that a test can make the login fail while the database
    // itself exists.
    void senhaBanco(const QString& senha) {
        velk::TIniFile conf(m_raiz.raiz() + QStringLiteral("/etc/velk.ini"));
        if (!conf.WriteString("Banco", "Senha", senha))
            throw std::runtime_error("velk.ini");
    }

    QStringList abertos;

private:
    RaizTemporaria m_raiz;
};

// Restores a backup file with gbak on the test server and reads one value back.
QVariant RestauraELe(const QByteArray& fbk, const QString& sql) {
    QTemporaryDir dir;
    // The server process creates the restored database and may run under another user, so the
    // folder has to be open to everyone.
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    const QString arquivo = dir.filePath(QStringLiteral("copia.fbk"));
    Grava(arquivo, fbk);
    QFile::setPermissions(arquivo, QFileDevice::Permissions(0x7777));
    const QString banco = dir.filePath(QStringLiteral("RESTAURADO.FDB"));
    QProcess gbak;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // gbak takes its login from these variables, which keeps the password out of the command line.
    env.insert(QStringLiteral("ISC_USER"), UsuarioBancoTeste());
    env.insert(QStringLiteral("ISC_PASSWORD"), SenhaBancoTeste());
    gbak.setProcessEnvironment(env);
    // Error output joins the normal output, so readAll() below gives the whole story of a failure.
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    gbak.start(QStringLiteral("gbak"),
               {QStringLiteral("-c"), arquivo, QStringLiteral("127.0.0.1/3050:") + banco});
    // Waits at most 300,000 ms, five minutes, then counts the restore as failed.
    if (!gbak.waitForFinished(300000) || gbak.exitCode() != 0) {
        ADD_FAILURE() << "gbak -c: " << gbak.readAll().toStdString();
        return {};
    }
    QVariant valor;
    {
        // The connection and the query live in this inner block because removeDatabase() below
        // requires that no object still uses the connection.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("restaurado"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setDatabaseName(banco);
        db.setUserName(UsuarioBancoTeste());
        db.setPassword(SenhaBancoTeste());
        // Text is exchanged as UTF-8, so accented values such as "Não Açúcar" compare equal after
        // the restore.
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        if (!db.open()) {
            ADD_FAILURE() << db.lastError().text().toStdString();
        } else {
            QSqlQuery q(db);
            // With no row or a failed query the value stays invalid, and the caller's comparison
            // fails as well.
            if (q.exec(sql) && q.next())
                valor = q.value(0);
            else
                ADD_FAILURE() << q.lastError().text().toStdString();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("restaurado"));
    return valor;
}

// %1 takes the value that is read back after the restore. The first COMMIT is needed because
// Firebird lets the table be used only after its creation is committed.
const char* const TabelaTeste = "CREATE TABLE BKP_TESTE (ID INTEGER, NOME VARCHAR(40));\n"
                                "COMMIT;\n"
                                "INSERT INTO BKP_TESTE VALUES (1, '%1');\n"
                                "COMMIT;\n";

void Tela(QWidget& w, const QString& nome) {
    w.grab().save(PastaSaidaTeste(QStringLiteral("screens")) + u'/' + nome);
}

} // namespace

TEST(BackupPDV, ArquivaBancoEXmls) {
    MundoBackup m;
    BancoTerminalTeste terminal;
    // The template is plain ASCII; the accented name comes in through arg() as a QString, so
    // fromLatin1 can't damage it.
    terminal.executaSql(
        QString::fromLatin1(TabelaTeste).arg(QStringLiteral("Terminal Não Açúcar")));
    // FormCreate makes only the last level, Backup, so its parent has to be there.
    QDir().mkpath(m.raiz() + QStringLiteral("/c/VELKFRENTE"));
    // Two of these four files belong in XML.zip: one straight in a month folder and one in a
    // subfolder with its extension in capitals. The loose file beside the month folders and the
    // text file must stay out.
    Grava(m.programa() + QStringLiteral("NFCe/202403/111-nfe.xml"), "<a/>");
    Grava(m.programa() + QStringLiteral("NFCe/202402/sub/222-nfe.XML"), "<b/>");
    Grava(m.programa() + QStringLiteral("NFCe/solto-nfe.xml"), "<fora/>");
    Grava(m.programa() + QStringLiteral("NFCe/202403/nota.txt"), "x");

    // Same order as on the command line: program, database, mode marker, terminal number. The 3
    // returns in the archive name as NFCE3.
    TfrmPrincipal janela({QStringLiteral("BackupVELK"), terminal.endereco(),
                          QStringLiteral("bkp_nfce"), QStringLiteral("3")});
    janela.show();
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Backup VELK FRENTE v1.2.7.1"));
    EXPECT_EQ(janela.TextoStatus(), QStringLiteral("Origem: ") + terminal.endereco());
    EXPECT_TRUE(janela.ui.Image3->isVisible());
    EXPECT_FALSE(janela.ui.ImageLogo->isVisible());
    // This world has no CONF.INI, so the destination is set by hand.
    janela.ui.Edit1->setText(m.destino());
    Tela(janela, QStringLiteral("backup-pdv.png"));

    RoteiroModal roteiro;
    // The box opens inside the run and blocks it, so the answer has to be registered before the
    // click. The status window must already be hidden by then.
    roteiro.espera(QStringLiteral("VELK Backup"), [&](QDialog& d) {
        auto& caixa = dynamic_cast<QMessageBox&>(d);
        EXPECT_EQ(caixa.text(), QStringLiteral("Backup concluído!")) << caixa.text().toStdString();
        EXPECT_FALSE(janela.Status()->isVisible());
        caixa.accept();
    });
    // The click only queues the run; processEvents() below carries it out completely, box
    // included.
    janela.ui.cmd_executar->click();
    QCoreApplication::processEvents(); // the run, handed to the message loop
    EXPECT_EQ(roteiro.vistas(), 1);
    EXPECT_TRUE(janela.ui.cmd_executar->isEnabled());
    EXPECT_TRUE(janela.ui.GroupBox1->isVisible());

    const QString nome = QStringLiteral("NFCE3_BACKUP_05032024_HS18-04-09");
    const QString raiz = m.raiz() + QStringLiteral("/c/VELKFRENTE/Backup/");
    const QString arquivo = m.destino() + nome + QStringLiteral(".zip");
    ASSERT_TRUE(QFileInfo::exists(arquivo));
    // The archive in the work root stays after the copy, and both must match byte for byte.
    EXPECT_EQ(Le(arquivo), Le(raiz + nome + QStringLiteral(".zip")));
    EXPECT_FALSE(QFileInfo::exists(raiz + nome)) << "a pasta de trabalho some";
    EXPECT_EQ(m.abertos, QStringList{QStringLiteral("xdg-open ") + m.destino()});
    // QFile::copy doesn't overwrite, so the file of an earlier test run has to go first.
    QFile::remove(PastaSaidaTeste(QStringLiteral("backup")) + u'/' + nome + QStringLiteral(".zip"));
    QFile::copy(arquivo,
                PastaSaidaTeste(QStringLiteral("backup")) + u'/' + nome + QStringLiteral(".zip"));

    const auto entradas = Entradas(arquivo);
    // The XML folder itself is gone from the archive: ColetaXmls deletes it once XML.zip is
    // written.
    EXPECT_EQ(entradas.keys(),
              (QStringList{QStringLiteral("FRENTE.fbk"), QStringLiteral("XML.zip")}));
    QTemporaryDir tmp;
    // Entradas reads from a path, so the inner archive is first written out to a file.
    Grava(tmp.filePath(QStringLiteral("XML.zip")), entradas.value(QStringLiteral("XML.zip")));
    const auto xmls = Entradas(tmp.filePath(QStringLiteral("XML.zip")));
    // Both files lie at the top level of XML.zip: month folders and subfolders aren't kept.
    EXPECT_EQ(xmls.keys(),
              (QStringList{QStringLiteral("111-nfe.xml"), QStringLiteral("222-nfe.XML")}));
    EXPECT_EQ(RestauraELe(entradas.value(QStringLiteral("FRENTE.fbk")),
                          QStringLiteral("SELECT NOME FROM BKP_TESTE WHERE ID = 1"))
                  .toString(),
              QStringLiteral("Terminal Não Açúcar"));
}

// A child that takes a run's lock and dies holding it, as a run killed
// during gbak does.
TEST(BackupPDV, DISABLED_MorreComATrava) {
    // The path comes from the parent test through the environment. tryLock(0) doesn't wait, and
    // _Exit skips destructors, so the lock file stays behind with the number of a dead process.
    // Exit code 0 tells the parent that the lock was taken. The DISABLED_ prefix keeps the case
    // out of normal runs.
    QLockFile trava(qEnvironmentVariable("VELK_TESTE_TRAVA"));
    if (trava.tryLock(0))
        std::_Exit(0);
    std::_Exit(1);
}

// What runs killed half-way left in the work root goes with the next run:
// the work folder with its database copy, the packer's half-written archive
// and the stale lock. A run still working there keeps its folder; every
// finished archive and any other file stay.
TEST(BackupPDV, ApagaOQueUmaExecucaoInterrompidaDeixou) {
    MundoBackup m;
    BancoTerminalTeste terminal;
    const QString raiz = m.raiz() + QStringLiteral("/c/VELKFRENTE/Backup");
    // Three runs with different fates: `morta` has a lock whose process has died, `semTrava` has
    // no lock at all, and `viva` is locked by a living process. `antigo` is a finished archive.
    const QString morta = QStringLiteral("NFCE3_BACKUP_04032024_HS18-00-00");
    const QString semTrava = QStringLiteral("NFCE3_BACKUP_04032024_HS18-10-00");
    const QString viva = QStringLiteral("NFCE3_BACKUP_05032024_HS18-04-00");
    const QString antigo = QStringLiteral("NFCE3_BACKUP_01032024_HS18-00-00.zip");
    Grava(raiz + u'/' + morta + QStringLiteral("/FRENTE.fbk"), "meio gbak");
    const ResultadoFilho filho =
        RodaCasoComoFilho(QStringLiteral("BackupPDV.DISABLED_MorreComATrava"),
                          {{QStringLiteral("VELK_TESTE_TRAVA"), TravaExecucao(raiz, morta)}});
    // Without the stale lock in place the rest would prove nothing, so the test stops here if the
    // child failed.
    ASSERT_TRUE(filho.terminou && filho.codigo == 0) << filho.saida.toStdString();
    ASSERT_TRUE(QFileInfo::exists(TravaExecucao(raiz, morta)));
    Grava(raiz + u'/' + semTrava + QStringLiteral("/FRENTE.fbk"), "fbk inteiro");
    Grava(raiz + u'/' + semTrava + QStringLiteral(".zip.Xy12Ab"), "meio zip");
    Grava(raiz + u'/' + viva + QStringLiteral("/FRENTE.fbk"), "outra execução");
    // Held by this test until it ends, so the run below meets a lock that is really in use.
    QLockFile travaViva(TravaExecucao(raiz, viva));
    ASSERT_TRUE(travaViva.tryLock(0));
    Grava(raiz + u'/' + antigo, "arquivo de ontem");
    Grava(raiz + QStringLiteral("/leiame.txt"), "do usuário");

    TfrmPrincipal janela({QStringLiteral("BackupVELK"), terminal.endereco(),
                          QStringLiteral("bkp_nfce"), QStringLiteral("3")});
    janela.show();
    janela.ui.Edit1->setText(m.destino());
    RoteiroModal roteiro;
    roteiro.clica(QStringLiteral("VELK Backup"), QStringLiteral("OK"));
    // Called directly instead of through the button, so the whole run is over when it returns.
    janela.ExecutaBackupSincronizado();
    EXPECT_EQ(roteiro.vistas(), 1);

    // Hidden files are listed too, so a forgotten temporary file would show. Five names remain:
    // the old archive, the living run's folder and lock, the new archive and the user's file. The
    // new run's own folder and lock are gone. Joined to one string, a difference is easy to read.
    EXPECT_EQ(QDir(raiz)
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)
                  .join(u' ')
                  .toStdString(),
              QStringList({antigo, QStringLiteral("NFCE3_BACKUP_05032024_HS18-04-00"),
                           QStringLiteral("NFCE3_BACKUP_05032024_HS18-04-00.lock"),
                           QStringLiteral("NFCE3_BACKUP_05032024_HS18-04-09.zip"),
                           QStringLiteral("leiame.txt")})
                  .join(u' ')
                  .toStdString());
    EXPECT_EQ(Le(raiz + u'/' + viva + QStringLiteral("/FRENTE.fbk")), "outra execução");
    EXPECT_EQ(Le(raiz + u'/' + antigo), "arquivo de ontem");
    EXPECT_TRUE(
        QFileInfo::exists(m.destino() + QStringLiteral("NFCE3_BACKUP_05032024_HS18-04-09.zip")));
}

TEST(BackupRetaguarda, ArquivaOsDoisBancosEOConf) {
    MundoBackup m;
    OpcoesRetaguarda opcoes;
    BancoRetaguardaTeste retaguarda(opcoes);
    retaguarda.executaSql(QString::fromLatin1(TabelaTeste).arg(QStringLiteral("Retaguarda")));
    // The auxiliary database gets its own value, so that swapped copies would be noticed.
    retaguarda.executaSqlAuxiliar(QString::fromLatin1(TabelaTeste).arg(QStringLiteral("Auxiliar")));
    // Source and destination come only from this file, because the window below is started without
    // arguments.
    const QByteArray conf = "[DADOS]\r\nCaminho_Dados=127.0.0.1:" + retaguarda.caminho().toUtf8() +
                            "\r\nCaminho_Backup=" + m.destino().toUtf8() + "\r\n";
    Grava(m.raiz() + QStringLiteral("/c/Windows/Conf.ini"), conf);
    // Two folder levels, year and month, under the root, unlike the single month folder of the
    // terminal test.
    Grava(m.programa() + QStringLiteral("Trevun/Arqs/2024/01/333-nfe.xml"), "<c/>");

    TfrmPrincipal janela({QStringLiteral("BackupVELK")});
    janela.show();
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("Backup VELK v1.2.7.1"));
    EXPECT_EQ(janela.ui.Edit1->text(), m.destino());
    EXPECT_TRUE(janela.ui.ImageLogo->isVisible());
    Tela(janela, QStringLiteral("backup-retaguarda.png"));

    RoteiroModal roteiro;
    roteiro.clica(QStringLiteral("VELK Backup"), QStringLiteral("OK"));
    janela.ExecutaBackupSincronizado();
    EXPECT_EQ(roteiro.vistas(), 1);

    const QString arquivo = m.destino() + QStringLiteral("VELK_BACKUP_05032024_HS18-04-09.zip");
    const auto entradas = Entradas(arquivo);
    EXPECT_EQ(entradas.keys(),
              (QStringList{QStringLiteral("AUXILIAR.fbk"), QStringLiteral("CONF.INI"),
                           QStringLiteral("VELK.fbk"), QStringLiteral("XML.zip")}));
    // Written as Conf.ini but copied by the run as CONF.INI: on a case-sensitive file system this
    // also needs MapeiaCaminho to find the name in another case.
    EXPECT_EQ(entradas.value(QStringLiteral("CONF.INI")), conf);
    // In this mode the work root is Backup beside the program, and the archive stays there as
    // well.
    EXPECT_TRUE(QFileInfo::exists(m.programa() +
                                  QStringLiteral("Backup/VELK_BACKUP_05032024_HS18-04-09.zip")));
    EXPECT_EQ(RestauraELe(entradas.value(QStringLiteral("VELK.fbk")),
                          QStringLiteral("SELECT NOME FROM BKP_TESTE"))
                  .toString(),
              QStringLiteral("Retaguarda"));
    EXPECT_EQ(RestauraELe(entradas.value(QStringLiteral("AUXILIAR.fbk")),
                          QStringLiteral("SELECT NOME FROM BKP_TESTE"))
                  .toString(),
              QStringLiteral("Auxiliar"));
}

TEST(BackupRetaguarda, BancoQueFalhaMostraOGbakSemSenhaNemConclusao) {
    struct Caso {
        const char* nome;
        bool senhaErrada;
    };
    // Each case gets a new world, so files and recorded calls of the first can't hide a fault in
    // the second.
    for (const Caso c : {Caso{"banco inexistente", false}, Caso{"senha errada", true}}) {
        SCOPED_TRACE(c.nome);
        MundoBackup m;
        const QString senha = QStringLiteral("SenhaSecreta987");
        // The wrong password goes into the settings before the window exists, so the run can only
        // find this one.
        if (c.senhaErrada)
            m.senhaBanco(senha);
        BancoRetaguardaTeste retaguarda;
        // With the wrong password the database is real; in the other case the server is reachable
        // but the file doesn't exist. Both end in an error from gbak.
        const QString endereco = c.senhaErrada ? retaguarda.endereco()
                                               : QStringLiteral("127.0.0.1:") + m.raiz() +
                                                     QStringLiteral("/nada/VELK.FDB");
        TfrmPrincipal janela({QStringLiteral("BackupVELK"), endereco});
        janela.show();
        janela.ui.Edit1->setText(m.destino());
        QString texto;
        RoteiroModal roteiro;
        // Only one box is scripted: the error. The run must return after it without announcing
        // success.
        roteiro.espera(QStringLiteral("VELK Backup"), [&](QDialog& d) {
            auto& caixa = dynamic_cast<QMessageBox&>(d);
            texto = caixa.text();
            EXPECT_EQ(caixa.icon(), QMessageBox::Critical);
            caixa.accept();
        });
        janela.ExecutaBackupSincronizado();
        EXPECT_TRUE(texto.startsWith(QStringLiteral("Erro no backup do banco de dados ")))
            << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("gbak:"))) << texto.toStdString();
        // The box shows gbak's output, so neither the password used here nor the test server's own
        // may appear in it.
        EXPECT_FALSE(texto.contains(senha));
        EXPECT_FALSE(texto.contains(SenhaBancoTeste()));
        // Nothing was copied, no folder was opened, and the work root is empty again: the
        // half-made folder was removed and no archive was written.
        EXPECT_TRUE(QDir(m.destino()).isEmpty());
        EXPECT_TRUE(m.abertos.isEmpty());
        EXPECT_TRUE(QDir(m.programa() + QStringLiteral("Backup")).isEmpty());
    }
}

TEST(BackupRetaguarda, DestinoEscolhidoOuCanceladoVaiParaOIni) {
    MundoBackup m;
    const QString ini = m.raiz() + QStringLiteral("/c/Windows/Conf.ini");
    // Has no destination key, so the first value can only come from the dialog.
    Grava(ini, "[DADOS]\r\nCaminho_Dados=127.0.0.1:/x/VELK.FDB\r\n");
    TfrmPrincipal janela({QStringLiteral("BackupVELK")});
    janela.show();
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Selecione o novo destino para backup do VELK"),
                       [&](QDialog& d) {
                           auto& dialogo = dynamic_cast<QFileDialog&>(d);
                           dialogo.setDirectory(m.destino());
                           dialogo.selectFile(m.destino());
                           // accept() is protected in QFileDialog but public in QDialog. The call
                           // through the base is virtual and still runs the file dialog's version.
                           static_cast<QDialog&>(dialogo).accept();
                       });
        janela.cmd_destinoClick();
    }
    // The dialog gives the folder without a final slash and cmd_destinoClick adds one, so the
    // expected text is the cleaned path plus a slash.
    EXPECT_EQ(janela.ui.Edit1->text(), QDir::cleanPath(m.destino()) + u'/');
    // The file is written with CAMINHO_BACKUP and read elsewhere as Caminho_Backup; this read and
    // the one at the end cover both spellings.
    EXPECT_EQ(velk::TIniFile(ini).ReadString("DADOS", "CAMINHO_BACKUP", QString()),
              janela.ui.Edit1->text());

    // Typed by hand and then cancelled in the dialog: the text of the box must reach the INI file
    // all the same.
    janela.ui.Edit1->setText(QStringLiteral("D:\\Backup"));
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Selecione o novo destino para backup do VELK"),
                       [](QDialog& d) { d.reject(); });
        janela.cmd_destinoClick();
    }
    EXPECT_EQ(velk::TIniFile(ini).ReadString("DADOS", "Caminho_Backup", QString()),
              QStringLiteral("D:\\Backup"));
}

TEST(EnderecoDoBanco, OrigemEAuxiliar) {
    struct Caso {
        const char* origem;
        const char* servidor;
        const char* caminho;
        const char* auxiliar;
        const char* copia;
    };
    const Caso casos[] = {
        {"192.168.0.10:D:\\Dados\\VELK.FDB", "192.168.0.10", "D:\\Dados\\VELK.FDB",
         "192.168.0.10:D:\\Dados\\AUXILIAR.FDB", "VELK.fbk"},
        {"D:\\Dados\\VELK.FDB", "", "D:\\Dados\\VELK.FDB", "D:\\Dados\\AUXILIAR.FDB", "VELK.fbk"},
        {"servidor:/dados/velk.fdb", "servidor", "/dados/velk.fdb", "servidor:/dados/AUXILIAR.FDB",
         "velk.fbk"},
        {"127.0.0.1:C:\\VELKFRENTE\\FRENTE.FDB", "127.0.0.1", "C:\\VELKFRENTE\\FRENTE.FDB",
         "127.0.0.1:C:\\VELKFRENTE\\FRENTE.FDB", "FRENTE.fbk"},
    };
    for (const Caso& c : casos) {
        const TEnderecoBanco e = SeparaEnderecoBanco(QString::fromUtf8(c.origem));
        EXPECT_EQ(e.Servidor, QString::fromUtf8(c.servidor)) << c.origem;
        EXPECT_EQ(e.Caminho, QString::fromUtf8(c.caminho)) << c.origem;
        EXPECT_EQ(EnderecoAuxiliar(QString::fromUtf8(c.origem)), QString::fromUtf8(c.auxiliar));
        EXPECT_EQ(NomeCopiaBanco(QString::fromUtf8(c.origem)), QString::fromUtf8(c.copia));
    }
}

TEST(JanelaStatus, PassoDoBackup) {
    // Puts the mapped paths under an empty temporary root, so the window is built without its
    // animated picture.
    RaizTemporaria r;
    TfrmStatus status;
    status.ui.lblStatus->setText(QStringLiteral("Executando Backup dos XMLs..."));
    status.show();
    EXPECT_EQ(status.windowTitle(), QStringLiteral("Executando backup VELK"));
    Tela(status, QStringLiteral("backup-status.png"));
}

TEST(BackupPDV, OrigemEDestinoDoConfIni) {
    struct Caso {
        QStringList argumentos;
        const char* origem;
        bool pdv;
    };
    // Shared by all cases, since showing a window only reads the INI file.
    MundoBackup m;
    Grava(m.raiz() + QStringLiteral("/c/VELKFRENTE/CONF.INI"),
          "[ConfiguracaoLocal]\r\nCaminhoBancoServer=127.0.0.1:C:\\VELKFRENTE\\FRENTE.FDB\r\n"
          "Caminho_Backup=E:\\\r\n");
    // In order: an empty database argument falls back to CONF.INI, a given one wins over it, and a
    // split path loses the marker's place and with it the terminal mode.
    const Caso casos[] = {
        {{QStringLiteral("BackupVELK"), QString(), QStringLiteral("bkp_nfce"), QStringLiteral("3")},
         "127.0.0.1:C:\\VELKFRENTE\\FRENTE.FDB",
         true},
        {{QStringLiteral("BackupVELK"), QStringLiteral("servidor:D:\\NFCe\\FRENTE.FDB"),
          QStringLiteral("bkp_nfce")},
         "servidor:D:\\NFCe\\FRENTE.FDB",
         true},
        // A path with a blank, passed without quotes: two arguments, back office.
        {{QStringLiteral("BackupVELK"), QStringLiteral("C:\\Meus"), QStringLiteral("Dados\\F.FDB"),
          QStringLiteral("bkp_nfce")},
         "C:\\Meus",
         false},
    };
    for (const Caso& c : casos) {
        TfrmPrincipal janela(c.argumentos);
        janela.show();
        EXPECT_EQ(janela.ModoPDV(), c.pdv);
        EXPECT_EQ(janela.Origem(), QString::fromUtf8(c.origem));
        EXPECT_EQ(janela.TextoStatus(), QStringLiteral("Origem: ") + QString::fromUtf8(c.origem));
        if (c.pdv)
            EXPECT_EQ(janela.ui.Edit1->text(), QStringLiteral("E:\\"));
    }
}
