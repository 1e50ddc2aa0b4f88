/*
 * Gives tests a temporary program root, scripted answers to modal windows, fresh child processes,
 * a file-size limit and a check on process ends nobody expected. Much of it changes state of the
 * whole process: environment variables, the modal handler, a signal's handling, a resource limit.
 * The guard classes undo their part in their destructors, so overlapping guards of one kind should
 * end in reverse order. Parent and child share folders through environment variables, which a
 * child reads when its root is constructed.
 */
#include "VelkTeste.h"

#include "CaminhadaQueda.h"

#include "ULog.h"
#include "UModal.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace velk::teste {

// GoogleTest passes this internal flag only to the child it starts for a death test, so the answer
// holds only after InitGoogleTest has parsed the command line.
bool FilhoDeTesteDeMorte() {
    return !GTEST_FLAG_GET(internal_run_death_test).empty();
}

RaizTemporaria::RaizTemporaria()
    : m_raizAntes(qgetenv("VELK_ROOT")), m_programaAntes(qgetenv("VELK_PROGRAM_DIR")),
      m_dir(std::in_place), m_raiz(m_dir->path()) {
    QDir().mkpath(programa());
    qputenv("VELK_ROOT", QFile::encodeName(raiz()));
    qputenv("VELK_PROGRAM_DIR", QFile::encodeName(programa()));
}

RaizTemporaria::RaizTemporaria(DoProgramaT)
    : m_raizAntes(qgetenv("VELK_ROOT")), m_programaAntes(qgetenv("VELK_PROGRAM_DIR")) {
    // A death test's child, or a crash walk's (CaminhadaQueda.h), works in
    // its parent's world.
    if ((FilhoDeTesteDeMorte() || EhFilhoQueda()) && !m_raizAntes.isEmpty()) {
        // Both optional folders stay empty on this path, so the child's destructor deletes nothing
        // that the parent still reads. A child without an inherited root falls through and makes
        // its own.
        m_raiz = QFile::decodeName(m_raizAntes);
        const QByteArray temporarios = qgetenv("VELK_TEST_CHILD_TMPDIR");
        // TMPDIR must change before the child makes its first temp folder, because QTemporaryDir
        // looks it up when it is constructed.
        if (!temporarios.isEmpty())
            qputenv("TMPDIR", temporarios);
        return;
    }
    m_dir.emplace();
    m_raiz = m_dir->path();
    QDir().mkpath(programa());
    qputenv("VELK_ROOT", QFile::encodeName(raiz()));
    qputenv("VELK_PROGRAM_DIR", QFile::encodeName(programa()));
    m_temporariosDosFilhos.emplace();
    // The database server (a user of its own) reaches the folders of the
    // databases a child makes through this one.
    QFile::setPermissions(m_temporariosDosFilhos->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                              QFileDevice::ReadOther | QFileDevice::ExeOther);
    qputenv("VELK_TEST_CHILD_TMPDIR", QFile::encodeName(m_temporariosDosFilhos->path()));
}

RaizTemporaria::~RaizTemporaria() {
    // An empty saved value counts as unset, so a variable that was set but empty before is removed
    // rather than put back empty.
    auto volta = [](const char* nome, const QByteArray& antes) {
        if (antes.isEmpty())
            qunsetenv(nome);
        else
            qputenv(nome, antes);
    };
    volta("VELK_ROOT", m_raizAntes);
    volta("VELK_PROGRAM_DIR", m_programaAntes);
}

RoteiroModal::RoteiroModal() {
    // The handler holds this object's address, which is why the class cannot be copied and the
    // destructor takes the handler out first.
    DefineTratadorModal([this](QDialog& janela) {
        ++m_vistas;
        m_titulos << janela.windowTitle();
        // Object names are tried first, then accepted captions, then the queue. Only the last
        // consumes an answer.
        if (m_sozinhas.contains(janela.objectName())) {
            // The event loop has to turn here for the window's own timer to fire. After 120000 ms
            // (two minutes) the wait gives up and the test fails instead of hanging.
            const QDeadlineTimer limite(120000);
            while (janela.isVisible() && !limite.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_FALSE(janela.isVisible())
                << "janela não se fechou: \"" << janela.windowTitle().toStdString() << "\"";
            return;
        }
        if (m_aceitas.contains(janela.windowTitle())) {
            janela.accept();
            return;
        }
        if (m_respostas.empty()) {
            // A message box's caption is the program's name: its labels' text
            // is what tells which message came.
            QStringList textos;
            for (const QLabel* rotulo : janela.findChildren<QLabel*>())
                if (!rotulo->text().isEmpty())
                    textos << rotulo->text();
            ADD_FAILURE() << "janela modal inesperada: \"" << janela.windowTitle().toStdString()
                          << "\" " << textos.join(QStringLiteral(" | ")).toStdString();
            // Rejecting gives the code that opened the window an answer, so the test runs on and
            // reports its failure.
            janela.reject();
            return;
        }
        // The answer leaves the queue before it runs: its action may open another window, which
        // enters this handler again and must find the next answer at the front.
        Resposta r = std::move(m_respostas.front());
        m_respostas.pop_front();
        if (!r.titulo.isEmpty()) {
            // A wrong caption is reported without stopping, so the action below still answers the
            // window.
            EXPECT_EQ(janela.windowTitle().toStdString(), r.titulo.toStdString());
        }
        r.acao(janela);
    });
}

RoteiroModal::~RoteiroModal() {
    DefineTratadorModal({});
    for (const Resposta& r : m_respostas)
        ADD_FAILURE() << "janela modal esperada e não vista: \"" << r.titulo.toStdString() << "\"";
}

RoteiroModal& RoteiroModal::espera(const QString& titulo, std::function<void(QDialog&)> resposta) {
    m_respostas.push_back({titulo, std::move(resposta)});
    return *this;
}

RoteiroModal& RoteiroModal::clica(const QString& titulo, const QString& botao) {
    return espera(titulo, [botao](QDialog& janela) {
        // The object name wins over the caption. Captions are compared without the shortcut mark,
        // so "Sim" finds a button whose text is "&Sim".
        QAbstractButton* alvo = janela.findChild<QAbstractButton*>(botao);
        if (!alvo) {
            for (QAbstractButton* b : janela.findChildren<QAbstractButton*>())
                if (b->text().remove(u'&') == QString(botao).remove(u'&')) {
                    alvo = b;
                    break;
                }
        }
        // click() does nothing on a disabled button, which would leave the window open, so this
        // case fails and rejects the window instead.
        if (!alvo || !alvo->isVisible() || !alvo->isEnabled()) {
            ADD_FAILURE() << "botão \"" << botao.toStdString() << "\" não está na janela \""
                          << janela.windowTitle().toStdString() << "\"";
            janela.reject();
            return;
        }
        alvo->click();
    });
}

RoteiroModal& RoteiroModal::conduzSozinha(const QString& objectName) {
    m_sozinhas << objectName;
    return *this;
}

RoteiroModal& RoteiroModal::aceitaQuandoVier(const QString& titulo) {
    m_aceitas << titulo;
    return *this;
}

RoteiroModal& RoteiroModal::fecha(const QString& titulo) {
    return espera(titulo, [](QDialog& janela) { janela.close(); });
}

namespace {
// Nothing sets this back to false: once a process expects its end, it does so until it is gone.
bool fimEsperado = false;
}

DiscoCheio::DiscoCheio(unsigned long bytes) {
    rlimit limite{};
    ::getrlimit(RLIMIT_FSIZE, &limite);
    m_limiteAntes = limite.rlim_cur;
    // Ignored before the limit drops, so that a write past it returns an error from the first
    // moment. The destructor goes the other way round: limit first, then the signal.
    m_tratadorAntes = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes. The hard one stays, so the process may raise the limit again
    // afterwards.
    limite.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limite);
}

DiscoCheio::~DiscoCheio() {
    rlimit limite{};
    ::getrlimit(RLIMIT_FSIZE, &limite);
    limite.rlim_cur = m_limiteAntes;
    ::setrlimit(RLIMIT_FSIZE, &limite);
    std::signal(SIGXFSZ, m_tratadorAntes);
}

void EsperaFimDoProcesso() {
    fimEsperado = true;
}

ResultadoFilho RodaCasoComoFilho(const QString& caso,
                                 const QList<QPair<QString, QString>>& ambiente, int limiteMs) {
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A name already in the inherited environment is replaced by the value given here.
    for (const auto& [nome, valor] : ambiente)
        env.insert(nome, valor);
    filho.setProcessEnvironment(env);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    filho.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=") + caso});
    ResultadoFilho r;
    // A child that never started is returned with the defaults: terminou false and codigo -1.
    if (!filho.waitForStarted(30000))
        return r;
    r.terminou = filho.waitForFinished(limiteMs);
    if (!r.terminou) {
        // Killing ends the child by a signal, so a timeout also shows as caiu with codigo -1.
        // Check terminou first to tell it from a real crash.
        filho.kill();
        filho.waitForFinished(30000);
    }
    r.saida = filho.readAll();
    r.caiu = filho.exitStatus() == QProcess::CrashExit;
    r.codigo = r.caiu ? -1 : filho.exitCode();
    return r;
}

void LimitaFilhoDeTesteDeMorte(int segundos) {
    // A thread of its own, not an alarm: the code under test may block or
    // take signals, and a thread sleeping here needs neither.
    std::thread([segundos] {
        std::this_thread::sleep_for(std::chrono::seconds(segundos));
        char texto[160];
        // Formatting into a local array and calling write avoids the lock of stderr's stream,
        // which a stuck thread may hold. Likewise _exit skips exit handlers and static destructors
        // that could block.
        const int n = std::snprintf(
            texto, sizeof texto, "\nfilho do teste de morte encerrado: passou de %d s\n", segundos);
        if (n > 0)
            (void)!::write(STDERR_FILENO, texto, static_cast<size_t>(n));
        ::_exit(124);
    }).detach();
}

// The returned value replaces the exit code: an unexpected end with code 0 becomes 1, so it cannot
// pass for success.
int AoFinalizarProcessoTeste(int codigo) {
    if (fimEsperado)
        return codigo;
    std::fprintf(stderr, "o processo terminou sem que o teste esperasse (código %d)\n", codigo);
    return 1;
}

QString PastaDados() {
    return QStringLiteral(VELK_TESTING_DIR "/data");
}

QString PastaSaidaTeste(const QString& subpasta) {
    // Without the variable the documents go to a folder under the system's temp path. mkpath
    // accepts a folder that already exists.
    QString base = qEnvironmentVariable("VELK_TEST_OUTPUT");
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/velk-test-output");
    const QString pasta = base + u'/' + subpasta;
    QDir().mkpath(pasta);
    return pasta;
}

QString TextoLog() {
    QFile f(ArquivoLog());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace velk::teste
