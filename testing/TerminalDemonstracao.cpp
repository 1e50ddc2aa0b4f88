/*
 * Gives a test its own copies of three upgraded demonstration databases, while the slow building
 * is done once and shared. PastaModelo compares the model folder's key with one made from the
 * current scripts and upgrade program, and rebuilds the folder when they differ. The constructor
 * then copies the three files and writes settings that point to the copies. In a process for which
 * EhFilhoQueda() is true nothing is copied: it opens the databases whose paths the parent recorded
 * through EntregaAoFilho. Queries and commands go to the terminal database only.
 */
#include "TerminalDemonstracao.h"

#include "BancosVelk.h"
#include "CaminhadaQueda.h"
#include "UCaminhos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <stdexcept>

namespace velk::teste {

namespace {

// These names are used both when the model is built and when it is copied; changing one leaves an
// existing model unusable until its key changes too.
const QString Terminal = QStringLiteral("FRENTE.FDB");
const QString Retaguarda = QStringLiteral("VELK.FDB");
const QString Auxiliar = QStringLiteral("AUXILIAR.FDB");
// Holds the key the model was built from.
const QString ArquivoChave = QStringLiteral("chave");

[[noreturn]] void Falha(const QString& texto) {
    throw std::runtime_error(texto.toStdString());
}

QString ProgramaAtualizacao() {
    const QString build = qEnvironmentVariable("VELK_BUILD_DIR");
    if (build.isEmpty())
        Falha(QStringLiteral("VELK_BUILD_DIR não definido"));
    return build + QStringLiteral("/pos/app/velk-atualiza-banco");
}

// Replaces the whole file and leaves it readable by its owner only, as the settings carry the
// database password.
void Escreve(const QString& arquivo, const QString& conteudo) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Falha(QStringLiteral("não foi possível escrever ") + arquivo);
    f.write(conteudo.toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The installation settings and CONF.INI of a world rooted at `raiz` with
// program folder `programa`.
void EscreveMundo(const QString& raiz, const QString& programa, const QString& terminal,
                  const QString& retaguarda) {
    // Passing both values to one arg() call fills them in a single pass, so a "%2" inside the user
    // name would stay as it is.
    Escreve(raiz + QStringLiteral("/etc/velk.ini"),
            QStringLiteral("[Banco]\nUsuario=%1\nSenha=%2\n[Seguranca]\nCodAdministrador=9999\n")
                .arg(UsuarioBancoTeste(), SenhaBancoTeste()));
    Escreve(programa + QStringLiteral("/CONF.INI"),
            QStringLiteral("[ConfiguracaoLocal]\r\nCaminhoBancoServer=127.0.0.1:%1\r\n"
                           "CaminhoBancoVELK=127.0.0.1:%2\r\nEmpresa=1\r\nCaixa=001\r\n")
                .arg(terminal, retaguarda));
}

// What the upgraded databases are made of: every script of db/, the upgrade
// program itself and how the scratch databases are made.
QByteArray Chave() {
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Made from the scripts' models, whose copies commit without forced
    // writes: a model kept from before would hand every copy the slow setting.
    h.addData(QByteArrayLiteral("escrita assíncrona\n"));
    QStringList scripts;
    QDirIterator it(PastaScriptsBanco(), {QStringLiteral("*.sql")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        scripts << it.next();
    // The iterator promises no order; unsorted, the same scripts could give another key and force
    // a rebuild.
    scripts.sort();
    for (const QString& s : std::as_const(scripts)) {
        QFile f(s);
        if (!f.open(QIODevice::ReadOnly))
            Falha(QStringLiteral("script ilegível: ") + s);
        // The path is hashed along with the content, so a renamed or moved script changes the key
        // as well.
        h.addData(s.toUtf8());
        h.addData(f.readAll());
    }
    const QFileInfo programa(ProgramaAtualizacao());
    if (!programa.exists())
        Falha(QStringLiteral("programa de atualização não encontrado: ") + programa.filePath());
    // Size and modification time stand for the program's content: building it again changes the
    // key even if the result is identical.
    h.addData(QByteArray::number(programa.size()));
    h.addData(QByteArray::number(programa.lastModified().toMSecsSinceEpoch()));
    return h.result().toHex();
}

QByteArray LeArquivo(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Delivered databases with the demo rows, upgraded by the program as the
// demo installation does; the three files end in `destino`.
void ConstroiModelo(const QString& destino) {
    // These databases belong to this function, so the files must be copied out before it returns.
    BancoTerminalTeste terminal(true);
    OpcoesRetaguarda opcoes;
    opcoes.demo = true;
    BancoRetaguardaTeste retaguarda(opcoes);

    QTemporaryDir mundo;
    const QString programa = mundo.path() + QStringLiteral("/programa");
    EscreveMundo(mundo.path(), programa, terminal.caminho(), retaguarda.caminho());
    QProcess atualiza;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // VELK_ROOT is the folder above etc/velk.ini and VELK_PROGRAM_DIR the one with CONF.INI, both
    // as EscreveMundo laid them out in the temporary world.
    env.insert(QStringLiteral("VELK_ROOT"), mundo.path());
    env.insert(QStringLiteral("VELK_PROGRAM_DIR"), programa);
    // Lets a Qt program run where there is no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    atualiza.setProcessEnvironment(env);
    atualiza.start(ProgramaAtualizacao(), {});
    // Up to 30 s to start and 15 minutes to finish.
    if (!atualiza.waitForStarted(30000) || !atualiza.waitForFinished(900000))
        Falha(QStringLiteral("velk-atualiza-banco não terminou"));
    const QString saida = QString::fromUtf8(atualiza.readAllStandardOutput()).trimmed();
    // An exit code of 0 is not enough: the output must be exactly the expected build. "1271" with
    // a line break passes after trimming, "1270" throws.
    if (atualiza.exitStatus() != QProcess::NormalExit || atualiza.exitCode() != 0 ||
        saida != QStringLiteral("1271"))
        Falha(QStringLiteral("velk-atualiza-banco terminou com build '%1': %2")
                  .arg(saida, QString::fromUtf8(atualiza.readAllStandardError())));

    // The program has ended: nobody is attached to the files any more.
    QDir().mkpath(destino);
    const std::pair<QString, QString> copias[] = {{terminal.caminho(), Terminal},
                                                  {retaguarda.caminho(), Retaguarda},
                                                  {retaguarda.caminhoAuxiliar(), Auxiliar}};
    // QFile::copy does not overwrite, so the target folder must not hold these files yet;
    // GaranteModelo clears it first.
    for (const auto& [origem, nome] : copias)
        if (!QFile::copy(origem, destino + u'/' + nome))
            Falha(QStringLiteral("cópia falhou: ") + origem);
}

// Makes sure the model folder holds databases built from the current scripts
// and program; one builder at a time across test programs.
void GaranteModelo(const QString& pasta) {
    // The check is made once per process; scripts changed while it runs are not noticed.
    static bool pronto = false;
    if (pronto)
        return;
    QDir().mkpath(QFileInfo(pasta).absolutePath());
    QLockFile trava(pasta + QStringLiteral(".lock"));
    // With 0 a lock does not become stale by age. A build can take minutes, far beyond Qt's
    // default of 30 s, and another process would otherwise take the lock over.
    trava.setStaleLockTime(0);
    if (!trava.lock())
        Falha(QStringLiteral("trava do modelo falhou: ") + pasta);
    const QByteArray chave = Chave();
    // Compared only with the lock held, so a process that waited for another's build finds the
    // finished model and does not build again. A missing key file reads as empty, which differs
    // from any key.
    if (LeArquivo(pasta + u'/' + ArquivoChave) != chave) {
        QDir(pasta).removeRecursively();
        // Built in a folder beside the model, with the key written last, and then renamed into
        // place: an interrupted build never passes for a model. The removal clears what such a
        // build left behind, and the old model goes first because the rename needs its name free.
        const QString novo = pasta + QStringLiteral(".novo");
        QDir(novo).removeRecursively();
        ConstroiModelo(novo);
        Escreve(novo + u'/' + ArquivoChave, QString::fromLatin1(chave));
        if (!QDir().rename(novo, pasta))
            Falha(QStringLiteral("não foi possível mover ") + novo);
    }
    pronto = true;
}

} // namespace

// The first call in a process may build the model and so take minutes.
QString TerminalDemonstracao::PastaModelo() {
    const QString build = qEnvironmentVariable("VELK_BUILD_DIR");
    if (build.isEmpty())
        Falha(QStringLiteral("VELK_BUILD_DIR não definido"));
    const QString pasta = build + QStringLiteral("/test-fixtures/demo-1271");
    GaranteModelo(pasta);
    return pasta;
}

TerminalDemonstracao::TerminalDemonstracao() : TerminalDemonstracao(PastaModelo()) {}

TerminalDemonstracao::TerminalDemonstracao(const QString& modelo) {
    if (EhFilhoQueda()) {
        // The parent's databases and settings, as they are.
        const auto herdado = [](const char* chave) {
            return std::make_unique<BancoFirebirdTeste>(BancoFirebirdTeste::Existente{
                LeMundoHerdado(QString::fromLatin1(chave)).toString()});
        };
        m_terminal = herdado("terminal");
        m_retaguarda = herdado("retaguarda");
        m_auxiliar = herdado("auxiliar");
        return;
    }
    m_terminal = std::make_unique<BancoFirebirdTeste>(
        BancoFirebirdTeste::CopiaDe{modelo + u'/' + Terminal, {}}, Terminal);
    // The back office and the auxiliary database share one folder; CONF.INI names only the former.
    m_retaguarda = std::make_unique<BancoFirebirdTeste>(
        BancoFirebirdTeste::CopiaDe{modelo + u'/' + Retaguarda, m_pastaRetaguarda.path()},
        Retaguarda);
    m_auxiliar = std::make_unique<BancoFirebirdTeste>(
        BancoFirebirdTeste::CopiaDe{modelo + u'/' + Auxiliar, m_pastaRetaguarda.path()}, Auxiliar);
    // Comes last because it needs the paths of the copies.
    EscreveMundo(RaizVelk(), PastaPrograma(), m_terminal->caminho(), m_retaguarda->caminho());
}

TerminalDemonstracao::~TerminalDemonstracao() {
    // The auxiliary database and the back office before their folder goes.
    m_auxiliar.reset();
    m_retaguarda.reset();
    m_terminal.reset();
}

// To be called before the child builds its own TerminalDemonstracao, which reads these three
// entries.
void TerminalDemonstracao::EntregaAoFilho() const {
    GravaMundoHerdado(QStringLiteral("terminal"), m_terminal->caminho());
    GravaMundoHerdado(QStringLiteral("retaguarda"), m_retaguarda->caminho());
    GravaMundoHerdado(QStringLiteral("auxiliar"), m_auxiliar->caminho());
}

void TerminalDemonstracao::sql(const QString& comandos) const {
    m_terminal->executaSql(comandos);
}

// Gives the first column of the first row, or an invalid QVariant when there are no rows. The
// connection is obtained on the first call and found again by name afterwards.
QVariant TerminalDemonstracao::valor(const QString& consulta) {
    if (m_conexao.isEmpty())
        m_conexao = m_terminal->conexao().connectionName();
    QSqlDatabase db = QSqlDatabase::database(m_conexao);
    QVariant v;
    {
        // The inner block destroys the query before the commit, so no open cursor is left on the
        // connection.
        QSqlQuery q(db);
        // Asks for decimals in full precision; read as double, a value such as 0.10 would be
        // rounded to binary.
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.exec(consulta))
            Falha(QStringLiteral("consulta falhou: ") + consulta);
        if (q.next())
            v = q.value(0);
    }
    // Ends any transaction open on this connection, so that a later call does not read from an old
    // snapshot.
    db.commit();
    return v;
}

} // namespace velk::teste
