/*
 * Chooses the SQL scripts each test database is built from and hands them to the base class, which
 * makes, connects to and drops the file. The back office has a second database beside the first,
 * and its making, connections and dropping are handled here. When the base class has taken over a
 * parent process's database, both files are left for the parent to drop.
 */
#include "BancosVelk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>
#include <stdexcept>

namespace velk::teste {

namespace {

QStringList scriptsDaPasta(const QString& subpasta, const QStringList& fora = {}) {
    const QDir pasta(PastaScriptsBanco() + u'/' + subpasta);
    // Name order is run order, hence prefixes such as "02_". Subfolders are not entered, so the
    // scripts of backoffice/auxiliar stay out of the back office's own list.
    const QStringList nomes = pasta.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    // Checked before `fora` is applied: a wrong folder fails here instead of giving a database
    // without tables.
    if (nomes.isEmpty())
        throw std::runtime_error(("nenhum script em " + pasta.path()).toStdString());
    QStringList scripts;
    for (const QString& nome : nomes)
        if (!fora.contains(nome))
            scripts << pasta.filePath(nome);
    return scripts;
}

QString demo(const QString& nome) {
    return PastaScriptsBanco() + QStringLiteral("/demo/") + nome;
}

QStringList scriptsTerminal(bool comDemo, const QStringList& extras) {
    // The demo rows need the tables and the extras may build on the demo, so the order is schema,
    // demo, extras.
    QStringList scripts = ScriptsTerminal();
    if (comDemo)
        scripts << demo(QStringLiteral("terminal.sql"));
    return scripts + extras;
}

QStringList scriptsRetaguarda(const OpcoesRetaguarda& opcoes) {
    // These names must equal the file names exactly; one that matches nothing leaves its script in
    // the run.
    QStringList fora;
    if (!opcoes.colunasNFCe)
        fora << QStringLiteral("02_colunas_nfce.sql");
    if (!opcoes.tabelasExportacao)
        fora << QStringLiteral("03_exportacao_nfce.sql");
    QStringList scripts = scriptsDaPasta(QStringLiteral("backoffice"), fora);
    if (opcoes.demo)
        scripts << demo(QStringLiteral("backoffice.sql"));
    return scripts + opcoes.extras;
}

QString literal(const QString& s) {
    QString r = s;
    // Doubling the quotes keeps the text inside one SQL literal: a'b becomes 'a''b'.
    r.replace(u'\'', QStringLiteral("''"));
    return u'\'' + r + u'\'';
}

QString conecta(const QString& endereco) {
    return QStringLiteral("CONNECT %1 USER %2 PASSWORD %3;\n")
        .arg(literal(endereco), literal(UsuarioBancoTeste()), literal(SenhaBancoTeste()));
}

void rodaOuFalha(const QString& script, const char* oque) {
    QString saida;
    // A run ended at its time limit gives -1, so it throws here too.
    if (RodaIsql(script, &saida) != 0)
        throw std::runtime_error(
            (QString::fromLatin1(oque) + QStringLiteral(": ") + saida).toStdString());
}

} // namespace

QString PastaScriptsBanco() {
    // The folder is fixed at compile time through VELK_TESTING_DIR, not taken from the working
    // directory.
    return QDir(QStringLiteral(VELK_TESTING_DIR "/../db")).absolutePath();
}

QStringList ScriptsTerminal() {
    return scriptsDaPasta(QStringLiteral("terminal"));
}

QStringList ScriptsRetaguarda() {
    return scriptsDaPasta(QStringLiteral("backoffice"));
}

QStringList ScriptsAuxiliar() {
    return scriptsDaPasta(QStringLiteral("backoffice/auxiliar"));
}

BancoTerminalTeste::BancoTerminalTeste(bool comDemo, const QStringList& extras)
    : BancoFirebirdTeste(scriptsTerminal(comDemo, extras), QStringLiteral("FRENTE.FDB")) {}

BancoRetaguardaTeste::BancoRetaguardaTeste(const OpcoesRetaguarda& opcoes)
    : BancoFirebirdTeste(scriptsRetaguarda(opcoes), QStringLiteral("VELK.FDB")) {
    // The point of sale finds the auxiliary database by replacing "VELK.FDB"
    // in the back office's path, so it lives in the same folder.
    m_caminhoAuxiliar = QFileInfo(caminho()).absolutePath() + QStringLiteral("/AUXILIAR.FDB");
    // The path is set before this return because the child still connects to the parent's
    // auxiliary file through it.
    if (doPai())
        return; // made, and dropped, by the parent
    QStringList scripts = ScriptsAuxiliar();
    if (opcoes.demo)
        scripts << demo(QStringLiteral("auxiliar.sql"));
    CriaBancoDosScripts(m_caminhoAuxiliar, scripts);
}

// Runs before the base destructor, so the auxiliary database is dropped while the temporary folder
// still exists.
BancoRetaguardaTeste::~BancoRetaguardaTeste() {
    for (const QString& nome : std::as_const(m_conexoesAuxiliar)) {
        {
            // The inner scope ends this handle before removeDatabase(), which warns about a
            // connection still in use; `false` keeps the lookup from opening it.
            QSqlDatabase db = QSqlDatabase::database(nome, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(nome);
    }
    if (doPai())
        return;
    QString saida;
    RodaIsql(conecta(enderecoAuxiliar()) + QStringLiteral("DROP DATABASE;\n"), &saida);
}

QSqlDatabase BancoRetaguardaTeste::conexaoAuxiliar() {
    // A fresh name for each call, since addDatabase() with a name already taken replaces the
    // earlier connection.
    const QString nome =
        QStringLiteral("auxiliar_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nome);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(3050);
    db.setDatabaseName(m_caminhoAuxiliar);
    db.setUserName(UsuarioBancoTeste());
    db.setPassword(SenhaBancoTeste());
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open())
        throw std::runtime_error(
            ("conexão com o auxiliar falhou: " + db.lastError().text()).toStdString());
    // The destructor closes and removes the connections listed here; one still attached could keep
    // DROP DATABASE from working.
    m_conexoesAuxiliar << nome;
    return db;
}

void BancoRetaguardaTeste::executaSqlAuxiliar(const QString& sql) const {
    // Each call is an isql session of its own, so nothing uncommitted carries over to the next.
    // The line break before COMMIT keeps a closing "--" comment in `sql` from swallowing it.
    rodaOuFalha(conecta(enderecoAuxiliar()) + sql + QStringLiteral("\nCOMMIT;\n"),
                "isql falhou no auxiliar");
}

} // namespace velk::teste
