#include "MundoAtualizador.h"

#include "UIniFile.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace velk::teste {

// A file that cannot be opened gives the same empty array as an empty file. inicios() and vivo()
// depend on this: no record means no starts, and no /proc entry means no process.
QByteArray LeArquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Sha256(const QByteArray& dados) {
    return QString::fromLatin1(QCryptographicHash::hash(dados, QCryptographicHash::Sha256).toHex());
}

// Members are initialised in the order the header declares them, so m_ac must stay ahead of
// m_editor and m_servidor, which are both built from it.
MundoAtualizador::MundoAtualizador(const QString& versaoPdv)
    : m_editor(m_ac.emiteEditor(EditorTeste)),
      m_servidor(std::make_unique<ServidorHttpsFalso>(m_ac, false)) {
    const QString ca = m_ac.gravaPem(raiz() + QStringLiteral("/ac.pem"));
    QDir().mkpath(raiz() + QStringLiteral("/etc"));
    TIniFile conf(raiz() + QStringLiteral("/etc/velk.ini"));
    // One CA file serves two settings, as both the server and the package's publisher get their
    // certificates from m_ac. EditorPacote must equal the name given to emiteEditor. The chain
    // stops at the first write that fails.
    const bool ok = conf.WriteString("Servicos", "Atualizacao", m_servidor->url()) &&
                    conf.WriteString("Servicos", "Internet", m_servidor->url() + u'/') &&
                    conf.WriteString("Servicos", "ACExtra", ca) &&
                    conf.WriteString("Atualizacao", "RaizPacote", ca) &&
                    conf.WriteString("Atualizacao", "EditorPacote", EditorTeste);
    if (!ok)
        throw std::runtime_error("velk.ini");
    GravaExecutavel(programa() + QStringLiteral("VELK_NFCe"), PosFalsa(versaoPdv));
    // The panel's background picture of the standard skin.
    QDir().mkpath(programa() + QStringLiteral("Skin/padrao"));
    QImage fundo(447, 113, QImage::Format_RGB32);
    fundo.fill(QColor(235, 245, 252));
    fundo.save(programa() + QStringLiteral("Skin/padrao/carregando.jpg"), "JPG");
}

MundoAtualizador::~MundoAtualizador() {
    QDirIterator it(raiz(), {QStringLiteral("*.inicios")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString caminho = it.next();
        // Drops the 8 characters of ".inicios", since inicios() takes the program's path and adds
        // the suffix again.
        caminho.chop(8);
        for (const auto& [pid, args] : inicios(caminho))
            m_pids.push_back(pid);
    }
    for (qint64 pid : m_pids)
        ::kill(pid_t(pid), SIGKILL);
}

void MundoAtualizador::publica(const QString& versao, const QByteArray& pacote) {
    QString endereco = m_servidor->url() + QStringLiteral("/AT_NFCe.exe");
    // Slashes are escaped as JSON allows, so "/AT_NFCe.exe" travels as "\/AT_NFCe.exe" and the
    // client has to undo it. The body is two quoted strings with a comma between them, without
    // brackets.
    endereco.replace(u'/', QStringLiteral("\\/"));
    RespostaFalsa resposta;
    resposta.corpo = ('"' + versao + QStringLiteral("\",\"") + endereco + '"').toUtf8();
    m_servidor->responde(QStringLiteral("/update/api/api.php"), resposta);
    RespostaFalsa arquivo;
    arquivo.tipo = QByteArrayLiteral("application/octet-stream");
    arquivo.corpo = pacote;
    m_servidor->responde(QStringLiteral("/AT_NFCe.exe"), arquivo);
}

void MundoAtualizador::semInternet() {
    TIniFile conf(raiz() + QStringLiteral("/etc/velk.ini"));
    // Just the probe's address changes. The update service keeps its address and goes on
    // answering, so a test can tell a failed probe from a failed service.
    if (!conf.WriteString("Servicos", "Internet", QStringLiteral("https://127.0.0.1:1/")))
        throw std::runtime_error("velk.ini");
}

QList<ArquivoPacoteTeste> MundoAtualizador::arquivosVersao(const QString& versao) const {
    // Each file's content includes the version, so packages of two versions give different hashes
    // in resumos().
    return {{QStringLiteral("VELK_NFCe"), PosFalsa(versao), true},
            {QStringLiteral("VELK_NFCe_Update"),
             QByteArrayLiteral("novo atualizador ") + versao.toLatin1(), true},
            {QStringLiteral("Report/NFCe.json"),
             QByteArrayLiteral("{\"versao\":\"") + versao.toLatin1() + "\"}", false}};
}

QByteArray MundoAtualizador::pacote(const QList<ArquivoPacoteTeste>& arquivos,
                                    const OpcoesPacoteTeste& opcoes) const {
    return MontaPacoteAtualizacao(arquivos, m_editor, opcoes);
}

void MundoAtualizador::preparaPacote(const QByteArray& pacote) {
    // Puts the package where a finished download would be, so an install can be tried without the
    // server. A short write throws rather than leave a truncated package for the test.
    QDir().mkpath(programa() + QStringLiteral("Atualizacao"));
    QFile f(arquivoPacote());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(pacote) != pacote.size())
        throw std::runtime_error("AT_NFCe.exe");
}

qint64 MundoAtualizador::iniciaPdv(const QString& caminho, const QMap<QString, QString>& ambiente) {
    // Counted before the start, so that records of earlier runs from the same path do not satisfy
    // the wait below.
    const int antes = inicios(caminho).size();
    QProcess p;
    // setProcessEnvironment replaces the whole environment, so the inherited variables are copied
    // first and the extra ones are laid over them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = ambiente.cbegin(); it != ambiente.cend(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.setProgram(caminho);
    qint64 pid = 0;
    if (!p.startDetached(&pid))
        throw std::runtime_error(("não iniciou " + caminho).toStdString());
    // Stored before the wait, which may throw; the destructor then still ends the process.
    m_pids.push_back(pid);
    if (!esperaInicios(caminho, antes + 1))
        throw std::runtime_error(("não registrou o início: " + caminho).toStdString());
    return pid;
}

qint64 MundoAtualizador::iniciaPdvDeOutraPasta(bool teimoso) {
    const QString outro = raiz() + QStringLiteral("/outra-instalacao/VELK_NFCe");
    if (!QFileInfo::exists(outro))
        GravaExecutavel(outro, LeArquivo(programa() + QStringLiteral("VELK_NFCe")));
    QMap<QString, QString> ambiente;
    if (teimoso)
        ambiente.insert(QStringLiteral("VELK_POS_FALSA_TEIMOSA"), QStringLiteral("1"));
    return iniciaPdv(outro, ambiente);
}

int MundoAtualizador::executaAtualizador(const QStringList& argumentos) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(VELK_ATUALIZADOR), argumentos);
    if (!p.waitForStarted(60000))
        throw std::runtime_error("o atualizador não iniciou");
    // Bounded by the longest run (ten attempts to end a program, the pauses).
    if (!p.waitForFinished(180000)) {
        // The process is killed and waited for before the throw, so that p is not destroyed with
        // the updater still running.
        p.kill();
        p.waitForFinished();
        throw std::runtime_error("o atualizador não terminou");
    }
    // A crash gives -1, so it cannot be mistaken for an exit code of 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QList<QPair<qint64, QStringList>> MundoAtualizador::inicios(const QString& caminho) const {
    QList<QPair<qint64, QStringList>> r;
    // A line is the pid, a tab, and the arguments separated by the character 0x1f. "4321", tab,
    // "a", 0x1f, "b" gives (4321, {a, b}); the empty piece after the last line break is skipped.
    for (const QByteArray& linha : LeArquivo(caminho + QStringLiteral(".inicios")).split('\n')) {
        if (linha.isEmpty())
            continue;
        const qsizetype tab = linha.indexOf('\t');
        const QString args = QString::fromUtf8(linha.mid(tab + 1));
        // Splitting an empty string would give a list with one empty argument, so a start without
        // arguments is handled apart.
        r.append({linha.left(tab).toLongLong(),
                  args.isEmpty() ? QStringList() : args.split(QChar(0x1f))});
    }
    return r;
}

bool MundoAtualizador::esperaInicios(const QString& caminho, int n) const {
    QDeadlineTimer prazo(60000); // a loaded machine may take its time
    // The record is read again every 50 ms for up to 60 s. More than n starts also satisfies the
    // wait, so a test that needs an exact number must check inicios() itself.
    while (inicios(caminho).size() < n) {
        if (prazo.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool MundoAtualizador::vivo(qint64 pid) {
    // A child that ended but was not yet reaped counts as ended.
    const QByteArray estado = LeArquivo(QStringLiteral("/proc/%1/stat").arg(pid));
    if (estado.isEmpty())
        return false;
    // The program name stands in parentheses and may itself contain spaces or a parenthesis, so
    // the last one is sought. In "4321 (VELK_NFCe) S 1" it is at 15 and the state letter at 17.
    const qsizetype fecha = estado.lastIndexOf(')');
    return fecha > 0 && estado.mid(fecha + 2, 1) != "Z";
}

QString MundoAtualizador::log() const {
    return QString::fromUtf8(LeArquivo(programa() + QStringLiteral("VELK_NFCe_Update.log")));
}

QString MundoAtualizador::versaoIni() const {
    return TIniFile(programa() + QStringLiteral("update"))
        .ReadString(QStringLiteral("ConfiguracaoLocal"), QStringLiteral("versao"), QString());
}

int MundoAtualizador::pedidosVersao() const {
    int n = 0;
    // Method, path and query must all match, so package downloads and queries with other
    // parameters are not counted.
    for (const RequisicaoRecebida& r : m_servidor->requisicoes())
        if (r.metodo == QStringLiteral("GET") &&
            r.caminho == QStringLiteral("/update/api/api.php") &&
            r.consulta == QStringLiteral("funcao=get_update&sisnome=NFCe"))
            ++n;
    return n;
}

QMap<QString, QByteArray> MundoAtualizador::resumos() const {
    QMap<QString, QByteArray> r;
    // Hidden files are included so that leftovers with a dot name also show up when two results
    // are compared.
    QDirIterator it(programa(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(programa());
    while (it.hasNext()) {
        const QString caminho = it.next();
        const QString nome = base.relativeFilePath(caminho);
        // These change in a normal run and would make any before-and-after comparison differ.
        // "update" is matched as a full relative path, so a file of that name in a subfolder is
        // still hashed.
        if (nome.startsWith(QStringLiteral("Atualizacao/")) ||
            nome.endsWith(QStringLiteral(".log")) || nome.endsWith(QStringLiteral(".inicios")) ||
            nome == QStringLiteral("update"))
            continue;
        r.insert(nome, QCryptographicHash::hash(LeArquivo(caminho), QCryptographicHash::Sha256));
    }
    return r;
}

} // namespace velk::teste
