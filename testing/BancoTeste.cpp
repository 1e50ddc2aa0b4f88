#include "BancoTeste.h"

#include "VelkTeste.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QUuid>
#include <gtest/gtest.h>
#include <stdexcept>

namespace velk::teste {

QString UsuarioBancoTeste() {
    const QString u = qEnvironmentVariable("VELK_TEST_DB_USER");
    return u.isEmpty() ? QStringLiteral("SYSDBA") : u;
}

QString SenhaBancoTeste() {
    return qEnvironmentVariable("VELK_TEST_DB_PASSWORD");
}

namespace {

QString literal(const QString& s) {
    QString r = s;
    r.replace(u'\'', QStringLiteral("''"));
    return u'\'' + r + u'\'';
}

QString conecta(const QString& endereco) {
    return QStringLiteral("CONNECT %1 USER %2 PASSWORD %3;\n")
        .arg(literal(endereco), literal(UsuarioBancoTeste()), literal(SenhaBancoTeste()));
}

// The server runs as its own user: it must be able to write the folder.
constexpr QFileDevice::Permissions PermissoesPasta =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// gfix on the test server; the login goes in its environment, never on a
// command line.
void RodaGfix(const QString& endereco, const QStringList& argumentos) {
    QProcess gfix;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("ISC_USER"), UsuarioBancoTeste());
    ambiente.insert(QStringLiteral("ISC_PASSWORD"), SenhaBancoTeste());
    gfix.setProcessEnvironment(ambiente);
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start(QStringLiteral("gfix"), argumentos + QStringList{endereco});
    if (!gfix.waitForStarted(10000))
        throw std::runtime_error("gfix não pôde ser iniciado");
    const bool terminou = gfix.waitForFinished(60000);
    if (!terminou) {
        gfix.kill();
        gfix.waitForFinished(10000);
    }
    const QString saida = QString::fromUtf8(gfix.readAll());
    if (!terminou || gfix.exitStatus() != QProcess::NormalExit || gfix.exitCode() != 0)
        throw std::runtime_error(("gfix falhou: " + saida).toStdString());
}

// A test's scratch database is thrown away when the test ends and never has to
// outlive a crash of the machine, so each commit need not wait for the disk
// to flush its pages: on a machine busy writing elsewhere those waits made
// the slowest tests several times slower. Copies of a model keep its setting.
// The program's own databases (an installation's) are never made here.
void SemEscritaForcada(const QString& endereco) {
    RodaGfix(endereco, {QStringLiteral("-write"), QStringLiteral("async")});
}

// CREATE DATABASE at `endereco` and every script in order, each through isql.
void CriaDosScripts(const QString& endereco, const QStringList& scripts) {
    QString saida;
    const QString cria =
        QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 8192 "
                       "DEFAULT CHARACTER SET WIN1252;\nCOMMIT;\n")
            .arg(literal(endereco), literal(UsuarioBancoTeste()), literal(SenhaBancoTeste()));
    if (RodaIsql(cria, &saida) != 0)
        throw std::runtime_error(("CREATE DATABASE falhou: " + saida).toStdString());
    SemEscritaForcada(endereco);
    for (const QString& arquivo : scripts) {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(("script não encontrado: " + arquivo).toStdString());
        if (RodaIsql(conecta(endereco) + QString::fromUtf8(f.readAll()) +
                         QStringLiteral("\nCOMMIT;\n"),
                     &saida) != 0)
            throw std::runtime_error(("isql falhou: " + saida).toStdString());
    }
}

// The model made from `scripts` in the build tree, keyed by the scripts' text
// and the server login; empty when the scripts are not all files of the
// source tree (a test's own temporary script is run as it is).
QString PastaModeloDosScripts(const QStringList& scripts) {
    const QString build = qEnvironmentVariable("VELK_BUILD_DIR");
    const QString fontes = QFileInfo(qEnvironmentVariable("VELK_SOURCE_DIR")).canonicalFilePath();
    if (build.isEmpty() || fontes.isEmpty() || scripts.isEmpty())
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    // How the model is made is part of its key: a model kept from before
    // forced writes were turned off would hand every copy the slow setting.
    h.addData(QByteArrayLiteral("escrita assíncrona\n"));
    h.addData(UsuarioBancoTeste().toUtf8() + '\n');
    for (const QString& s : scripts) {
        const QString caminho = QFileInfo(s).canonicalFilePath();
        if (caminho.isEmpty() || !caminho.startsWith(fontes + u'/'))
            return {};
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray texto = f.readAll();
        h.addData(QByteArray::number(texto.size()) + '\n');
        h.addData(texto);
    }
    return build + QStringLiteral("/test-fixtures/scripts/") +
           QString::fromLatin1(h.result().toHex().left(32));
}

} // namespace

void CriaBancoDosScripts(const QString& caminho, const QStringList& scripts) {
    const QString endereco = QStringLiteral("127.0.0.1:") + caminho;
    const QString pasta = PastaModeloDosScripts(scripts);
    if (pasta.isEmpty()) {
        CriaDosScripts(endereco, scripts);
        return;
    }
    // Made once per build tree, then copied: the scripts' thousands of
    // statements through isql cost seconds, a copy of the file milliseconds.
    // Test programs running at the same time wait for one another here.
    const QString modelo = pasta + QStringLiteral("/BANCO.FDB");
    QDir().mkpath(QFileInfo(pasta).absolutePath());
    QLockFile trava(pasta + QStringLiteral(".lock"));
    trava.setStaleLockTime(0);
    if (!trava.lock())
        throw std::runtime_error(("trava do modelo falhou: " + pasta).toStdString());
    if (!QFileInfo::exists(modelo)) {
        const QString novo = pasta + QStringLiteral(".novo");
        QDir(novo).removeRecursively();
        QDir().mkpath(novo);
        QFile::setPermissions(novo, PermissoesPasta);
        CriaDosScripts(QStringLiteral("127.0.0.1:") + novo + QStringLiteral("/BANCO.FDB"), scripts);
        // isql has ended: nobody is attached to the file any more.
        QDir(pasta).removeRecursively();
        if (!QDir().rename(novo, pasta))
            throw std::runtime_error(("não foi possível mover " + novo).toStdString());
    }
    QFile::remove(caminho);
    if (!QFile::copy(modelo, caminho))
        throw std::runtime_error(("cópia do modelo falhou: " + modelo).toStdString());
    // The server runs as its own user: the copy must be writable by it.
    QFile::setPermissions(caminho, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                       QFileDevice::ReadOther | QFileDevice::WriteOther);
}

int RodaIsql(const QString& script, QString* saida, int limiteMs) {
    // The password goes in the script file, never on a command line.
    QTemporaryFile arquivo;
    if (!arquivo.open())
        throw std::runtime_error("não foi possível criar o script temporário");
    arquivo.write(script.toUtf8());
    arquivo.flush();
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"),
                QStringLiteral("UTF8"), QStringLiteral("-i"), arquivo.fileName()});
    if (!isql.waitForStarted(10000))
        throw std::runtime_error("isql-fb não pôde ser iniciado");
    isql.closeWriteChannel();
    const bool terminou = isql.waitForFinished(limiteMs);
    if (!terminou) {
        isql.kill();
        isql.waitForFinished(10000);
    }
    if (saida)
        *saida = QString::fromUtf8(isql.readAll());
    return terminou && isql.exitStatus() == QProcess::NormalExit ? isql.exitCode() : -1;
}

namespace {

// The paths of the databases the running test made, one a line, in the
// environment the death tests' children inherit.
constexpr char VariavelBancos[] = "VELK_TEST_DATABASES";
int bancosFeitosNoFilho = 0;

class BancosPorTeste : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        if (!FilhoDeTesteDeMorte())
            qunsetenv(VariavelBancos);
    }
};

} // namespace

void RegistraBancosDosTestes() {
    testing::UnitTest::GetInstance()->listeners().Append(new BancosPorTeste);
}

bool BancoFirebirdTeste::adotaDoPai() {
    if (!FilhoDeTesteDeMorte())
        return false;
    const QStringList doPai =
        QFile::decodeName(qgetenv(VariavelBancos)).split(u'\n', Qt::SkipEmptyParts);
    const int vez = bancosFeitosNoFilho++;
    if (vez >= doPai.size())
        return false; // made inside the statement: the child's own
    m_caminho = doPai[vez];
    m_doPai = true;
    return true;
}

void BancoFirebirdTeste::lembraParaOsFilhos() const {
    if (FilhoDeTesteDeMorte())
        return;
    QByteArray lista = qgetenv(VariavelBancos);
    lista += QFile::encodeName(m_caminho) + '\n';
    qputenv(VariavelBancos, lista);
}

BancoFirebirdTeste::BancoFirebirdTeste(const QStringList& scripts, const QString& nomeArquivo) {
    if (adotaDoPai())
        return;
    m_dir.emplace();
    if (!m_dir->isValid())
        throw std::runtime_error("pasta temporária do banco não foi criada");
    // The server runs as its own user: it must be able to write the folder.
    QFile::setPermissions(m_dir->path(), PermissoesPasta);
    m_caminho = m_dir->path() + u'/' + nomeArquivo;
    CriaBancoDosScripts(m_caminho, scripts);
    lembraParaOsFilhos();
}

BancoFirebirdTeste::BancoFirebirdTeste(const CopiaDe& copia, const QString& nomeArquivo) {
    if (adotaDoPai())
        return;
    if (copia.pasta.isEmpty())
        m_dir.emplace();
    const QString pasta = copia.pasta.isEmpty() ? m_dir->path() : copia.pasta;
    if (!QFileInfo(pasta).isDir())
        throw std::runtime_error(("pasta do banco não existe: " + pasta).toStdString());
    QFile::setPermissions(pasta, PermissoesPasta);
    m_caminho = pasta + u'/' + nomeArquivo;
    QFile::remove(m_caminho);
    if (!QFile::copy(copia.origem, m_caminho))
        throw std::runtime_error(
            ("cópia do banco falhou: " + copia.origem + " -> " + m_caminho).toStdString());
    // The server runs as its own user: the copy must be writable by it.
    QFile::setPermissions(m_caminho, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther);
    lembraParaOsFilhos();
}

BancoFirebirdTeste::BancoFirebirdTeste(const Existente& existente)
    : m_caminho(existente.caminho), m_alheio(true) {
    if (!QFileInfo::exists(m_caminho))
        throw std::runtime_error(("banco herdado não existe: " + m_caminho).toStdString());
}

BancoFirebirdTeste::~BancoFirebirdTeste() {
    for (const QString& nome : std::as_const(m_conexoes)) {
        {
            QSqlDatabase db = QSqlDatabase::database(nome, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(nome);
    }
    if (m_doPai || m_alheio)
        return; // the parent drops it
    QString saida;
    RodaIsql(conecta(endereco()) + QStringLiteral("DROP DATABASE;\n"), &saida);
}

QSqlDatabase BancoFirebirdTeste::conexao(const QString& nome) {
    const QString n = nome.isEmpty() ? QStringLiteral("teste_") +
                                           QUuid::createUuid().toString(QUuid::WithoutBraces)
                                     : nome;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), n);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(3050);
    db.setDatabaseName(m_caminho);
    db.setUserName(UsuarioBancoTeste());
    db.setPassword(SenhaBancoTeste());
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open())
        throw std::runtime_error(
            ("conexão de teste falhou: " + db.lastError().text()).toStdString());
    m_conexoes << n;
    return db;
}

void BancoFirebirdTeste::executaScript(const QString& arquivo) const {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("script não encontrado: " + arquivo).toStdString());
    executaSql(QString::fromUtf8(f.readAll()));
}

void BancoFirebirdTeste::executaSql(const QString& sql) const {
    QString saida;
    const QString script = conecta(endereco()) + sql + QStringLiteral("\nCOMMIT;\n");
    if (RodaIsql(script, &saida) != 0)
        throw std::runtime_error(("isql falhou: " + saida).toStdString());
}

void BancoFirebirdTeste::desliga() const {
    RodaGfix(endereco(), {QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"),
                          QStringLiteral("0")});
}

void BancoFirebirdTeste::religa() {
    RodaGfix(endereco(), {QStringLiteral("-online")});
    for (const QString& nome : std::as_const(m_conexoes)) {
        QSqlDatabase db = QSqlDatabase::database(nome, false);
        if (!db.isValid())
            continue;
        db.rollback();
        db.close();
        if (!db.open())
            throw std::runtime_error(
                ("conexão de teste não reaberta: " + db.lastError().text()).toStdString());
    }
}

QStringList LinhasDaConsulta(QSqlDatabase db, const QString& consulta) {
    QStringList linhas;
    {
        QSqlQuery q(db);
        if (!q.exec(consulta))
            throw std::runtime_error(
                (consulta + QStringLiteral(": ") + q.lastError().text()).toStdString());
        while (q.next()) {
            QStringList valores;
            for (int i = 0; i < q.record().count(); ++i)
                valores << (q.value(i).isNull() ? QStringLiteral("<nulo>")
                                                : q.value(i).toString().trimmed());
            linhas << valores.join(u'|');
        }
    }
    db.commit();
    return linhas;
}

} // namespace velk::teste
