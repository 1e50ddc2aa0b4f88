#pragma once
// A Firebird database of the test's own on the 127.0.0.1 server: created empty
// (default character set WIN1252) in a temp folder, filled from SQL scripts,
// dropped when the object ends.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace velk::teste {

QString UsuarioBancoTeste();
QString SenhaBancoTeste();

// In a death test's child (the test program run again up to the statement),
// the nth database the test makes is the one its parent made nth: the child
// attaches to it instead of making one, and leaves it for the parent to drop.
class BancoFirebirdTeste {
public:
    // `scripts`: SQL files run in order, each through isql (SET TERM works).
    explicit BancoFirebirdTeste(const QStringList& scripts = {},
                                const QString& nomeArquivo = QStringLiteral("BANCO.FDB"));
    // Adopts an existing database file that no one is attached to: it is
    // copied to `nomeArquivo` in `pasta` (a temp folder of its own when empty),
    // made writable for the server, and dropped when the object ends.
    struct CopiaDe {
        QString origem;
        QString pasta;
    };
    BancoFirebirdTeste(const CopiaDe& copia, const QString& nomeArquivo);
    // The database of another process (a crash walk's parent): used as it
    // is and never dropped here.
    struct Existente {
        QString caminho;
    };
    explicit BancoFirebirdTeste(const Existente& existente);
    ~BancoFirebirdTeste();
    BancoFirebirdTeste(const BancoFirebirdTeste&) = delete;
    BancoFirebirdTeste& operator=(const BancoFirebirdTeste&) = delete;

    QString caminho() const { return m_caminho; }
    // True in a death test's child for a database its parent made.
    bool doPai() const { return m_doPai; }
    QString endereco() const { return QStringLiteral("127.0.0.1:") + m_caminho; }

    // A Qt connection (QIBASE, UTF8 client character set) named `nome`; it is
    // removed before the database is dropped.
    QSqlDatabase conexao(const QString& nome = QString());

    // Runs a script file or a text through isql; throws std::runtime_error with
    // isql's output on the first error.
    void executaScript(const QString& arquivo) const;
    void executaSql(const QString& sql) const;

    // Shuts the database down at once as an administrator does (gfix -shut
    // full -force 0: every attachment is dropped, none is accepted), and
    // brings it back online; the test's own connections of conexao() are
    // opened again then. Throw std::runtime_error with gfix's output.
    void desliga() const;
    void religa();

private:
    // In a death test's child: the parent's database of this turn, if any.
    bool adotaDoPai();
    void lembraParaOsFilhos() const;

    std::optional<QTemporaryDir> m_dir;
    QString m_caminho;
    QStringList m_conexoes;
    bool m_doPai = false;
    bool m_alheio = false; // Existente: not ours to drop
};

// Installed by the test main: each test starts a new list of the databases
// its death tests' children take over.
void RegistraBancosDosTestes();

// Every row of a query, its values trimmed ("<nulo>" for null) and joined by
// "|"; the read is committed. Throws std::runtime_error when the query fails.
QStringList LinhasDaConsulta(QSqlDatabase db, const QString& consulta);

// Makes the database file `caminho` (in a folder the server can write) from an
// empty database and `scripts` run in order through isql. Scripts of the
// source tree are run once per build tree (test-fixtures/scripts) and the
// result copied, so each test still gets a database of its own.
void CriaBancoDosScripts(const QString& caminho, const QStringList& scripts);

// Runs isql on a script text; gives its exit code and output. A run that is
// not over in `limiteMs` (-1: no limit) is ended and gives -1.
int RodaIsql(const QString& script, QString* saida, int limiteMs = 120000);

} // namespace velk::teste
