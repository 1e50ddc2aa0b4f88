// scripts/demo-db creates the demo databases and the program's CONF.INI once,
// and leaves them alone when it runs again; a CONF.INI of another demo or of
// databases that are gone gives way to this demo's.
#include "BancosVelk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velk::teste;

namespace {

struct Execucao {
    // Stays at -1 when the script did not start, ran out of time or crashed, so a test that asks
    // for 0 fails in those cases too.
    int codigo = -1;
    QString saida;
};

// Runs the script to its end and returns its exit code and its output. The root folder and the
// database password go through the environment, the program folder as the only argument.
Execucao rodaDemoDb(const QString& raiz, const QString& programa) {
    QProcess p;
    // Starts from the test's own environment because setProcessEnvironment replaces the whole set;
    // with the two variables alone, the script would lose PATH and the rest.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELK_ROOT"), raiz);
    env.insert(QStringLiteral("VELK_DB_PASSWORD"), SenhaBancoTeste());
    p.setProcessEnvironment(env);
    // Error output joins normal output, so the tests can search one text for a message and print
    // all of it when a check fails.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Handing the script to bash means that it needs no execute permission of its own.
    p.start(QStringLiteral("bash"),
            {QDir(PastaScriptsBanco()).absoluteFilePath(QStringLiteral("../scripts/demo-db")),
             programa});
    // Allows 10 seconds to start and 300 to finish. On failure the result keeps its defaults, -1
    // and no text, and the destructor of QProcess kills a script that is still running.
    if (!p.waitForStarted(10000) || !p.waitForFinished(300000))
        return {};
    // The exit code means something only after a normal exit, so a crash is turned into -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

// A file that cannot be opened gives the same empty result as an empty one. That is enough here,
// because the callers compare with text that is not empty.
QByteArray conteudo(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Drops what the script created, whatever the test's outcome.
class BancosDoDemo {
public:
    // Takes the paths before the databases exist, so that a script that fails halfway is cleaned
    // up too; the destructor skips those that were not made.
    explicit BancosDoDemo(QStringList arquivos) : m_arquivos(std::move(arquivos)) {}
    ~BancosDoDemo() {
        // The connections go first, since Firebird refuses to drop a database that is still in
        // use.
        for (const QString& nome : std::as_const(m_conexoes))
            QSqlDatabase::removeDatabase(nome);
        for (const QString& a : std::as_const(m_arquivos)) {
            if (!QFile::exists(a))
                continue;
            QString saida;
            // The file is dropped through the server, as the connections reach it. The three
            // values are filled in by one arg call, so a percent sign in a path or password is not
            // taken for a placeholder.
            RodaIsql(
                QStringLiteral("CONNECT '127.0.0.1:%1' USER '%2' PASSWORD '%3';\nDROP DATABASE;\n")
                    .arg(a, UsuarioBancoTeste(), SenhaBancoTeste()),
                &saida);
        }
    }
    QSqlDatabase conecta(const QString& arquivo) {
        // The number of names so far gives demo_0, demo_1 and so on. Qt replaces a connection when
        // its name is used again, so each must differ while this object lives.
        const QString nome = QStringLiteral("demo_%1").arg(m_conexoes.size());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nome);
        // Noted before the connection is opened, so the destructor also removes one that fails to
        // open.
        m_conexoes << nome;
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setDatabaseName(arquivo);
        db.setUserName(UsuarioBancoTeste());
        db.setPassword(SenhaBancoTeste());
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        // The exception leaves the test body, and GoogleTest reports it as a failure with the
        // driver's message.
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        return db;
    }

private:
    QStringList m_arquivos;
    // Its size also numbers the next connection, so names may be added but not taken out before
    // the destructor runs.
    QStringList m_conexoes;
};

// Runs the script twice with the same folders and changes one value in the terminal database and
// the end of CONF.INI in between. Both changes must be found after the second run.
TEST(ScriptDemo, CriaOsBancosUmaVezEDepoisOsDeixaComoEstao) {
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    // The Firebird server, another user, must pass through the folder.
    QFile::setPermissions(pasta.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                            QFileDevice::ExeOther);
    const QString raiz = pasta.path();
    const QString programa = raiz + QStringLiteral("/programa");
    const QString terminal = raiz + QStringLiteral("/c/VELKFRENTE/Database/FRENTE.FDB");
    // The folder name holds a space, so the script must also cope with such a path.
    const QString retaguarda = raiz + QStringLiteral("/c/Program Files/VELK/dados/VELK.FDB");
    const QString auxiliar = raiz + QStringLiteral("/c/Program Files/VELK/dados/AUXILIAR.FDB");
    // Declared after the temporary folder and so destroyed before it: the databases are dropped
    // while their files are still in place. The handles returned by conecta are declared later
    // still and are gone by then.
    BancosDoDemo bancos({terminal, retaguarda, auxiliar});

    const Execucao primeira = rodaDemoDb(raiz, programa);
    ASSERT_EQ(primeira.codigo, 0) << primeira.saida.toStdString();
    for (const QString& a : {terminal, retaguarda, auxiliar})
        EXPECT_TRUE(QFile::exists(a)) << a.toStdString();

    const QByteArray ini = conteudo(programa + QStringLiteral("/CONF.INI"));
    // Each line is searched for together with its CR LF, so its value must end there: "Empresa=10"
    // would not pass for "Empresa=1".
    for (const QString& linha :
         {QStringLiteral("[ConfiguracaoLocal]"),
          QStringLiteral("CaminhoBancoServer=127.0.0.1:") + terminal,
          QStringLiteral("CaminhoBancoVELK=127.0.0.1:") + retaguarda, QStringLiteral("Empresa=1"),
          QStringLiteral("Caixa=001"),
          // The point of sale's backup reads it from its folder.
          QStringLiteral("CAMINHO_BACKUP=") + raiz + QStringLiteral("/backup")})
        EXPECT_TRUE(ini.contains((linha + QStringLiteral("\r\n")).toUtf8())) << linha.toStdString();

    {
        QSqlDatabase t = bancos.conecta(terminal);
        QSqlQuery q(t);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT BUILD FROM SYSTEM")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1001);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT FANTASIA_EMP FROM EMPRESA")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("MERCADINHO BOA VISTA"));
        // A change made after the first run must survive the second one.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE PARAMETROS SET NFCE_SERIE = 7")));
        QSqlDatabase r = bancos.conecta(retaguarda);
        QSqlQuery b(r);
        ASSERT_TRUE(
            b.exec(QStringLiteral("SELECT ENDERECO FROM TERMINAL WHERE TERMINAL = 'NFCE_CX1'")));
        ASSERT_TRUE(b.next());
        // The back office's terminal row must name the same database, in the same host:path form,
        // as CaminhoBancoServer in CONF.INI.
        EXPECT_EQ(b.value(0).toString(), QStringLiteral("127.0.0.1:") + terminal);
        // Leaving the block would not close the connections, because Qt keeps them registered
        // under their names. They are closed by hand so that the second run finds the databases
        // free.
        t.close();
        r.close();
    }
    QFile arquivoIni(programa + QStringLiteral("/CONF.INI"));
    ASSERT_TRUE(arquivoIni.open(QIODevice::Append));
    arquivoIni.write("[OUTROS]\r\nXML_MOV_CNPJ=S\r\n");
    // Closing writes out what is still buffered; the copy read next would otherwise miss the added
    // lines.
    arquivoIni.close();
    // This copy, with the added section, is what the second run must leave byte for byte.
    const QByteArray iniMudado = conteudo(programa + QStringLiteral("/CONF.INI"));

    const Execucao segunda = rodaDemoDb(raiz, programa);
    ASSERT_EQ(segunda.codigo, 0) << segunda.saida.toStdString();
    EXPECT_TRUE(segunda.saida.contains(QStringLiteral("left alone")))
        << segunda.saida.toStdString();
    // The message of the databases left alone is not enough: the word "created" must also be
    // absent, so that no part was made anew.
    EXPECT_FALSE(segunda.saida.contains(QStringLiteral("created"))) << segunda.saida.toStdString();
    EXPECT_EQ(conteudo(programa + QStringLiteral("/CONF.INI")), iniMudado);
    QSqlDatabase t = bancos.conecta(terminal);
    QSqlQuery q(t);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT NFCE_SERIE FROM PARAMETROS")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 7);
    t.close();
}

// The program folder's CONF.INI follows the demo being made when the one
// there belongs to another demo or names a terminal database that is gone,
// saying so; one that names other databases that exist stays, with a warning.
// The back office's Conf.ini names the demo's back office.
TEST(ScriptDemo, ConfIniDeOutraInstalacaoDaLugarAoDoDemo) {
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    QFile::setPermissions(pasta.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                            QFileDevice::ExeOther);
    const QString raiz = pasta.path();
    const QString programa = raiz + QStringLiteral("/programa");
    const QString terminal = raiz + QStringLiteral("/c/VELKFRENTE/Database/FRENTE.FDB");
    const QString retaguarda = raiz + QStringLiteral("/c/Program Files/VELK/dados/VELK.FDB");
    const QString auxiliar = raiz + QStringLiteral("/c/Program Files/VELK/dados/AUXILIAR.FDB");
    BancosDoDemo bancos({terminal, retaguarda, auxiliar});

    const Execucao primeira = rodaDemoDb(raiz, programa);
    ASSERT_EQ(primeira.codigo, 0) << primeira.saida.toStdString();
    // Kept as the model: each replaced file further down must equal it, since root and program
    // folder stay the same for all runs.
    const QByteArray doDemo = conteudo(programa + QStringLiteral("/CONF.INI"));
    ASSERT_TRUE(doDemo.contains(("CaminhoBancoServer=127.0.0.1:" + terminal + "\r\n").toUtf8()));
    // The section and its key are searched for as one piece, so the path must stand directly under
    // [DADOS].
    EXPECT_TRUE(
        conteudo(raiz + QStringLiteral("/c/Windows/Conf.ini"))
            .contains(("[DADOS]\r\nCaminho_Dados=127.0.0.1:" + retaguarda + "\r\n").toUtf8()));

    // This line tells a demo's file from a shop's. The cases "outro demo" and "banco de uma loja"
    // differ in nothing else, and only the first is replaced.
    const QByteArray marca = "; VELK demo: written by scripts/demo-db\r\n";
    const QString outroBanco = raiz + QStringLiteral("/outro/FRENTE.FDB");
    // An empty file is enough to stand for a database that exists, as no test connects to it.
    QDir().mkpath(raiz + QStringLiteral("/outro"));
    {
        QFile f(outroBanco);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Each case gives the file found in the program folder, whether the script replaces it, and a
    // piece of the message that must appear. The last case names a database on another server,
    // which must not be taken for one that is gone.
    const struct {
        const char* caso;
        const char* nome;
        QByteArray ini;
        bool substitui;
        QString aviso;
    } casos[] = {
        {"banco que sumiu", "CONF.INI",
         "[ConfiguracaoLocal]\r\nCaminhoBancoServer=127.0.0.1:/tmp/sumiu-velk/FRENTE.FDB\r\n", true,
         QStringLiteral("named 127.0.0.1:/tmp/sumiu-velk/FRENTE.FDB, which is gone; replaced")},
        {"banco que sumiu, arquivo em minúsculas", "conf.ini",
         "[configuracaolocal]\r\ncaminhobancoserver=/tmp/sumiu-velk/FRENTE.FDB\r\n", true,
         QStringLiteral("which is gone; replaced")},
        {"outro demo", "CONF.INI",
         marca + "[ConfiguracaoLocal]\r\nCaminhoBancoServer=127.0.0.1:" + outroBanco.toUtf8() +
             "\r\n",
         true, QStringLiteral("was another demo's (127.0.0.1:") + outroBanco + u')'},
        {"banco de uma loja", "CONF.INI",
         "[ConfiguracaoLocal]\r\nCaminhoBancoServer=127.0.0.1:" + outroBanco.toUtf8() + "\r\n",
         false, QStringLiteral("names the terminal database 127.0.0.1:") + outroBanco},
        {"banco em outro servidor", "CONF.INI",
         "[ConfiguracaoLocal]\r\nCaminhoBancoServer=192.0.2.7:C:\\VELKFRENTE\\FRENTE.FDB\r\n",
         false, QStringLiteral("not this demo's")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The folder is emptied for each case, or the CONF.INI of the first would lie beside the
        // conf.ini of the second. The databases of the first run stay, so only the settings file
        // is in question.
        QDir(programa).removeRecursively();
        QDir().mkpath(programa);
        const QString arquivo = programa + u'/' + QString::fromLatin1(c.nome);
        {
            // The inner block closes the file, so its text is on disk before the script reads it.
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.ini);
        }
        const Execucao e = rodaDemoDb(raiz, programa);
        ASSERT_EQ(e.codigo, 0) << e.saida.toStdString();
        EXPECT_TRUE(e.saida.contains(c.aviso)) << e.saida.toStdString();
        // A file is either replaced whole by the demo's or kept byte for byte, with nothing
        // merged.
        EXPECT_EQ(conteudo(arquivo), c.substitui ? doDemo : c.ini);
        // Exactly one file may remain, under the name it had. In the lower-case case this shows
        // that conf.ini is rewritten in place, with no CONF.INI added beside it.
        EXPECT_EQ(QDir(programa).entryList(QDir::Files), QStringList{QString::fromLatin1(c.nome)});
    }

    // The backup settings alone, which earlier demos wrote into C:\VELKFRENTE
    // before the programs ran from there, give way to this demo's CONF.INI;
    // the destination chosen in the backup program stays.
    QDir(programa).removeRecursively();
    QDir().mkpath(programa);
    const QString arquivo = programa + QStringLiteral("/CONF.INI");
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Names this demo's own terminal database but lacks the other settings and the demo's
        // first line. The backup destination differs from the demo's, so the result shows which of
        // the two was kept.
        f.write("[ConfiguracaoLocal]\r\nCaminhoBancoServer=127.0.0.1:" + terminal.toUtf8() +
                "\r\nCAMINHO_BACKUP=/media/pendrive\r\n");
    }
    const Execucao e = rodaDemoDb(raiz, programa);
    ASSERT_EQ(e.codigo, 0) << e.saida.toStdString();
    EXPECT_TRUE(e.saida.contains(QStringLiteral("held only the backup settings; replaced")))
        << e.saida.toStdString();
    const QByteArray destinoDoDemo = "CAMINHO_BACKUP=" + raiz.toUtf8() + "/backup\r\n";
    // Without this line in the model, the replacement below would change nothing and the expected
    // text would lack the chosen destination.
    ASSERT_TRUE(doDemo.contains(destinoDoDemo));
    // The whole file must equal the demo's with that one line exchanged. The replacement works on
    // a copy because it changes its array in place.
    EXPECT_EQ(conteudo(arquivo),
              QByteArray(doDemo).replace(destinoDoDemo, "CAMINHO_BACKUP=/media/pendrive\r\n"));
}

} // namespace
