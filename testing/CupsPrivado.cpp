/*
 * Runs a cupsd of its own for tests, with configuration, spool and output under m_dir and a port
 * on 127.0.0.1. Construction writes the configuration, starts the daemon, waits until it accepts a
 * connection and then points this process's CUPS client at it through CUPS_SERVER, which
 * destruction restores. A job sent to a queue made by criaFila goes through the velkarquivo
 * backend into files under saida, which bytesDoJob and conteudoFila read back. Job queries open a
 * fresh connection for each call, so they share only the port and the daemon's own job history.
 */
#include "CupsPrivado.h"

#include "ServidorHttpsFalso.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cups/cups.h>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace velk::teste {

namespace {

// The queue's device: a backend of the fixture that keeps each job apart
// (job-<id>.bin beside the queue file) and appends it to the queue file. A
// backend run without arguments lists its device, as CUPS expects.
constexpr const char* Backend = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct velkarquivo "Unknown" "Arquivo de teste"'; exit 0; fi
destino=${DEVICE_URI#velkarquivo:}
entrada=-
[ $# -ge 6 ] && entrada=$6
job="${destino%/*}/job-$1.bin"
cat -- "$entrada" > "$job.tmp" || exit 1
mv -f -- "$job.tmp" "$job" || exit 1
cat -- "$job" >> "$destino" || exit 1
exit 0
)";

// Replaces whatever the file held. A short write counts as failure just like a failed open, and
// `erro` may be null.
bool escreve(const QString& caminho, const QByteArray& conteudo, QString* erro) {
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(conteudo) != conteudo.size()) {
        if (erro)
            *erro = caminho + ": " + f.errorString();
        return false;
    }
    return true;
}

// unique_ptr does not call its deleter on null, so a failed connection never reaches httpClose.
struct FechaHttp {
    void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, FechaHttp>;

// The result is empty when the connection fails or takes longer than `msPrazo`; callers test it as
// a bool.
Http conecta(int porta, int msPrazo = 30000) {
    return Http(httpConnect2("127.0.0.1", porta, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                             msPrazo, nullptr));
}

} // namespace

CupsPrivado::CupsPrivado() {
    // qgetenv gives an empty array both for an unset variable and for one set to nothing, so the
    // destructor needs this flag to put back the right one. Both are read before the early return
    // below, because the destructor runs after that return too.
    m_tinhaServidor = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_servidorAntes = qgetenv("CUPS_SERVER");
    if (!m_dir.isValid()) {
        m_erro = QStringLiteral("pasta temporária: ") + m_dir.errorString();
        return;
    }
    // A port taken by someone else between the probe and cupsd's bind makes
    // cupsd quit: try a few ports.
    for (int tentativa = 0; tentativa < 3 && !m_ativo; ++tentativa)
        m_ativo = inicia(&m_erro);
    if (m_ativo) {
        // The variable reaches child processes and threads that have not yet read it;
        // cupsSetServer covers the calling thread, whose CUPS settings may already be cached.
        qputenv("CUPS_SERVER", servidor().toUtf8());
        cupsSetServer(servidor().toUtf8().constData());
    }
}

// The daemon must be gone before the body ends: m_dir is destroyed after it, and a live cupsd
// would still be using that directory. SIGTERM gets 30 seconds to work before the process is
// killed.
CupsPrivado::~CupsPrivado() {
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(30000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(30000);
        }
    }
    if (m_tinhaServidor)
        qputenv("CUPS_SERVER", m_servidorAntes);
    else
        qunsetenv("CUPS_SERVER");
    cupsSetServer(nullptr); // read from the environment again
}

QString CupsPrivado::servidor() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_porta);
}

// Runs again for each start attempt, since the port is part of cupsd.conf. Repeating it is
// harmless: mkpath accepts directories that exist, and QFile::link leaves an existing link alone.
bool CupsPrivado::escreveConfiguracao(QString* erro) {
    const QString base = m_dir.path();
    for (const char* sub :
         {"conf", "spool", "tmp", "cache", "state", "log", "saida", "bin/backend"})
        if (!QDir().mkpath(base + "/" + sub)) {
            if (erro)
                *erro = base + "/" + sub + ": não foi possível criar";
            return false;
        }
    // The scheduler's own programs stay where the system has them; only the
    // backend is ours.
    for (const char* sub : {"daemon", "filter", "notifier", "driver", "monitor"}) {
        const QString origem = QStringLiteral("/usr/lib/cups/") + sub;
        if (QFileInfo::exists(origem))
            QFile::link(origem, base + "/bin/" + sub);
    }
    const QString backend = base + "/bin/backend/velkarquivo";
    if (!escreve(backend, Backend, erro))
        return false;
    // Owner-only: cupsd then runs it as root, which can read the spool.
    QFile::setPermissions(backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Temporary directories are created for their owner alone. Mode 0755 lets the programs cupsd
    // runs under its unprivileged user pass through to bin and spool.
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther);

    // One arg() call replaces every %1, so all nine paths land under the fixture's directory and
    // the system's own spool, cache and logs stay untouched.
    const QByteArray arquivos = QStringLiteral("ServerRoot %1/conf\n"
                                               "ServerBin %1/bin\n"
                                               "RequestRoot %1/spool\n"
                                               "TempDir %1/tmp\n"
                                               "CacheDir %1/cache\n"
                                               "StateDir %1/state\n"
                                               "AccessLog %1/log/access_log\n"
                                               "ErrorLog %1/log/error_log\n"
                                               "PageLog %1/log/page_log\n"
                                               "SystemGroup root\n")
                                    .arg(base)
                                    .toUtf8();
    // PreserveJobHistory keeps finished jobs listed, which jobsConcluidos and aguardaJobs depend
    // on. With abort-job, a backend that exits with 1 ends that job instead of stopping the queue.
    // Authentication is off so that criaFila can send administrative requests without a password.
    const QByteArray servidor = QStringLiteral("Listen 127.0.0.1:%1\n"
                                               "LogLevel warn\n"
                                               "Browsing No\n"
                                               "WebInterface No\n"
                                               "DefaultAuthType None\n"
                                               "PreserveJobHistory Yes\n"
                                               "ErrorPolicy abort-job\n"
                                               "<Location />\nOrder allow,deny\n"
                                               "Allow from 127.0.0.1\n</Location>\n"
                                               "<Location /admin>\nOrder allow,deny\n"
                                               "Allow from 127.0.0.1\n</Location>\n"
                                               "<Policy default>\n<Limit All>\n"
                                               "Order deny,allow\n</Limit>\n</Policy>\n")
                                    .arg(m_porta)
                                    .toUtf8();
    return escreve(base + "/conf/cups-files.conf", arquivos, erro) &&
           escreve(base + "/conf/cupsd.conf", servidor, erro);
}

// Makes one start attempt on a new port. `erro` must not be null here, unlike in the other methods
// that take it.
bool CupsPrivado::inicia(QString* erro) {
    // The port has to be chosen before escreveConfiguracao, which writes it into the Listen line.
    m_porta = PortaLivre();
    if (m_porta == 0) {
        *erro = QStringLiteral("nenhuma porta livre em 127.0.0.1");
        return false;
    }
    if (!escreveConfiguracao(erro))
        return false;
    // cupsd usually sits in an sbin directory, which an ordinary user's PATH may leave out, hence
    // the second search.
    QString programa = QStandardPaths::findExecutable(QStringLiteral("cupsd"));
    if (programa.isEmpty())
        programa = QStandardPaths::findExecutable(
            QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (programa.isEmpty()) {
        *erro = QStringLiteral("cupsd não encontrado (pacote cups-daemon)");
        return false;
    }
    const QString conf = m_dir.path() + "/conf/";
    m_cupsd.setProgram(programa);
    // -f keeps cupsd in the foreground. Otherwise it would fork away, and m_cupsd could neither
    // signal nor wait for the real daemon.
    m_cupsd.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), conf + "cupsd.conf",
                          QStringLiteral("-s"), conf + "cups-files.conf"});
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    // The scheduler ends with the process that started it, however that ends
    // (a test killed with SIGKILL included): no cupsd is left behind. The
    // kernel ties this to the starting thread, so the fixture is made on a
    // thread that outlives it (a test's own). A parent gone before the call
    // took effect is seen in getppid().
    const pid_t pai = ::getpid();
    // This runs in the child between fork and exec, so it makes direct system calls only and
    // leaves with _exit. The death signal set here stays in force across the exec.
    m_cupsd.setChildProcessModifier([pai] {
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != pai)
            ::_exit(127);
    });
    m_cupsd.start();
    if (!m_cupsd.waitForStarted(30000)) {
        *erro = QStringLiteral("cupsd não iniciou: ") + m_cupsd.errorString();
        return false;
    }
    // Ready once it accepts connections; a loaded machine may take a while.
    const QDeadlineTimer prazo(60000);
    while (!prazo.hasExpired()) {
        if (m_cupsd.state() == QProcess::NotRunning) {
            *erro = QStringLiteral("cupsd terminou: ") + QString::fromUtf8(m_cupsd.readAll()) +
                    finalDoLog();
            return false;
        }
        // The probe connection closes at once. Its limit of one second keeps a single stuck
        // attempt from using up the whole deadline.
        if (conecta(m_porta, 1000))
            return true;
        QThread::msleep(50);
    }
    *erro = QStringLiteral("cupsd não atendeu na porta %1").arg(m_porta);
    // A daemon that started but never answered is killed and reaped, so that m_cupsd can be
    // started again on the next attempt.
    m_cupsd.kill();
    m_cupsd.waitForFinished(30000);
    return false;
}

// The name is the hex of the queue's UTF-8 bytes: "café" gives fila-636166c3a9.prn. Different
// queue names therefore never share a file.
QString CupsPrivado::arquivoFila(const QString& fila) const {
    // Queue names may hold any character CUPS accepts: the file name does not.
    return m_dir.path() + "/saida/fila-" + QString::fromLatin1(fila.toUtf8().toHex()) + ".prn";
}

// The operation both adds and modifies, so calling this for an existing queue updates it instead
// of failing. No PPD is sent, which makes the queue raw.
bool CupsPrivado::criaFila(const QString& fila, QString* erro) {
    auto falha = [&](const QString& texto) {
        if (erro)
            *erro = texto;
        return false;
    };
    if (!m_ativo)
        return falha(QStringLiteral("cupsd não está ativo: ") + m_erro);
    Http http = conecta(m_porta);
    if (!http)
        return falha(QStringLiteral("sem conexão com cupsd"));
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", fila.toUtf8().constData());
    // The scheme is what makes cupsd choose the backend program of the same name; the backend
    // strips it again to get the path of the queue file.
    const QByteArray dispositivo = ("velkarquivo:" + arquivoFila(fila)).toUtf8();
    ipp_t* pedido = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(pedido, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr,
                 dispositivo.constData());
    // A new queue starts out stopped and rejecting jobs, so both attributes are needed before it
    // can print.
    ippAddBoolean(pedido, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(pedido, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    // cupsDoRequest frees the request itself, so only the answer is deleted here, and ippDelete
    // accepts a null one.
    ippDelete(cupsDoRequest(http.get(), pedido, "/admin/"));
    // Statuses up to this one are the successful ones, including those where the server ignored or
    // replaced an attribute.
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING)
        return falha(QStringLiteral("criar fila %1: %2")
                         .arg(fila, QString::fromUtf8(cupsLastErrorString())));
    return true;
}

// Changes the default of the private daemon only. Success is judged by the same status limit as in
// criaFila.
bool CupsPrivado::defineFilaPadrao(const QString& fila, QString* erro) {
    Http http = conecta(m_porta);
    if (!m_ativo || !http) {
        if (erro)
            *erro = QStringLiteral("sem conexão com cupsd");
        return false;
    }
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", fila.toUtf8().constData());
    ipp_t* pedido = ippNewRequest(IPP_OP_CUPS_SET_DEFAULT);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippDelete(cupsDoRequest(http.get(), pedido, "/admin/"));
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        if (erro)
            *erro = QStringLiteral("fila padrão %1: %2")
                        .arg(fila, QString::fromUtf8(cupsLastErrorString()));
        return false;
    }
    return true;
}

// Ids come back in ascending order. An empty list can mean no completed job or no connection.
QList<int> CupsPrivado::jobsConcluidos(const QString& fila) const {
    QList<int> ids;
    Http http = conecta(m_porta);
    if (!http)
        return ids;
    cups_job_t* jobs = nullptr;
    // The 0 asks for jobs of all users, not just the current one.
    const int n =
        cupsGetJobs2(http.get(), &jobs, fila.toUtf8().constData(), 0, CUPS_WHICHJOBS_COMPLETED);
    // CUPS counts cancelled and aborted jobs as "completed" in this listing, so the state is
    // checked as well. On failure n is -1 and the loop does not run.
    for (int i = 0; i < n; ++i)
        if (jobs[i].state == IPP_JSTATE_COMPLETED)
            ids << jobs[i].id;
    cupsFreeJobs(n, jobs);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Counts jobs in any state. Zero means an empty queue; -1 means the connection or the query
// failed.
int CupsPrivado::jobsRecebidos(const QString& fila) const {
    Http http = conecta(m_porta);
    if (!http)
        return -1;
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(http.get(), &jobs, fila.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, jobs);
    return n;
}

// Waits until `quantidade` jobs have completed, but may return fewer, so callers should check the
// size. An `msMaximo` of -1 sets no time limit.
QList<int> CupsPrivado::aguardaJobs(const QString& fila, int quantidade, int msMaximo) const {
    const QDeadlineTimer prazo(msMaximo);
    QList<int> ids = jobsConcluidos(fila);
    while (ids.size() < quantidade && !prazo.hasExpired()) {
        // A job that ended otherwise (aborted, cancelled) will never complete.
        Http http = conecta(m_porta);
        cups_job_t* jobs = nullptr;
        const int n =
            http ? cupsGetJobs2(http.get(), &jobs, fila.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL)
                 : 0;
        int terminados = 0;
        // Cancelled, aborted and completed are the last states in the enum, so this comparison
        // picks out the jobs that have ended.
        for (int i = 0; i < n; ++i)
            if (jobs[i].state >= IPP_JSTATE_CANCELED)
                ++terminados;
        cupsFreeJobs(n, jobs);
        // With `quantidade` 3, two completed jobs and one aborted give terminados = 3, and the two
        // ids are returned without waiting for the deadline. The list is fetched again because a
        // job may have completed since `ids` was read.
        if (n > 0 && terminados >= quantidade)
            return jobsConcluidos(fila);
        QThread::msleep(50);
        ids = jobsConcluidos(fila);
    }
    return ids;
}

// The backend writes to a .tmp name and renames it, so a file found here is whole. A missing file
// and an empty job both give an empty array.
QByteArray CupsPrivado::bytesDoJob(int job) const {
    QFile f(m_dir.path() + QStringLiteral("/saida/job-%1.bin").arg(job));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds the bytes of the queue's jobs one after another, in the order the backend ran them; empty
// until the first job is written.
QByteArray CupsPrivado::conteudoFila(const QString& fila) const {
    QFile f(arquivoFila(fila));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The last 4000 bytes are enough for an error message. The cut may fall inside a UTF-8 character,
// which fromUtf8 then shows as a replacement character.
QString CupsPrivado::finalDoLog() const {
    QFile f(m_dir.path() + "/log/error_log");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll().right(4000));
}

} // namespace velk::teste
