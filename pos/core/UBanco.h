#pragma once
// Firebird access of the point of sale: the database address rule, named
// connections whose Qt connection belongs to the thread that opened it, the
// transaction guard, and statements with bound parameters only.
#include "UCurrency.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QThread>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

// A database address "host:path". The host is the text before the first ":";
// without a host (no ":" at all, or a Windows drive path such as
// "C:\VELK\FRENTE.FDB") the path is on this computer, reached at 127.0.0.1.
// The path is trimmed and cut to 255 characters.
struct TEnderecoBanco {
    QString Servidor; // empty: this computer
    QString Caminho;
};
TEnderecoBanco SeparaEnderecoBanco(const QString& endereco);

// A failed database operation; the text is the driver's.
class EBancoErro : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database of a connection cannot be reached (server stopped, database
// shut down, network down); the text tells the operator which one.
class EBancoInacessivel : public EBancoErro {
public:
    using EBancoErro::EBancoErro;
};

// The operator's text for a database that cannot be reached, naming its
// server and path as configured; the caller adds what follows.
QString TextoBancoInacessivel(const QString& servidor, const QString& caminho);

// One connection of a data module. Its parameters are set on any thread; the
// Qt connection is made by Connect on the calling thread and belongs to it:
// it is used and closed there only, as Qt requires. Another thread that needs
// the database opens a connection of its own (Copia). User and password come
// from the installation settings.
class TConexaoFirebird {
public:
    explicit TConexaoFirebird(QString nome);
    ~TConexaoFirebird();
    TConexaoFirebird(const TConexaoFirebird&) = delete;
    TConexaoFirebird& operator=(const TConexaoFirebird&) = delete;

    const QString& Nome() const { return m_nome; }

    QString Server;   // empty: 127.0.0.1
    QString Database; // path on that server
    int Port = 3050;
    // A closed connection is opened again by Banco() (a connection that
    // reconnects by itself, or one opened on first use), on the thread that
    // opened it before: another thread must not take it over unawares.
    bool ReconectaAutomaticamente = false;

    // A new, closed connection to the same database, for another thread.
    std::unique_ptr<TConexaoFirebird> Copia(const QString& nome) const;

    // Opens the connection on the calling thread (closing an earlier one of
    // this thread first); throws EBancoErro with the driver's text, or when
    // another thread has it open.
    void Connect();
    // Closes the connection; throws EBancoErro when another thread has it open.
    void Disconnect();
    // Whether the connection is open, on whichever thread opened it.
    bool Connected() const;
    // The open connection of this object, opened first when it is closed and
    // reconnects by itself; throws EBancoErro when it is closed or belongs to
    // another thread. An attachment found lost earlier is opened again here
    // (EBancoInacessivel when the database cannot be reached).
    QSqlDatabase Banco() const;
    // Banco() after asking the server whether the attachment still stands
    // (one round trip): one the server or the network dropped is opened
    // again. Throws EBancoInacessivel while the database cannot be reached.
    QSqlDatabase BancoConferido() const;

private:
    // Closes the connection of the calling thread; false when another
    // thread has it open.
    bool FechaNestaThread();

    QString m_nome;
    mutable std::mutex m_trava; // m_nomeQt and m_dono, read by any thread
    QString m_nomeQt;
    QThread* m_dono = nullptr;
    QThread* m_ultimoDono = nullptr; // the thread of the last Connect
};

// A transaction of one connection: rolled back when it ends without Commit.
// On a connection of TConexaoFirebird whose attachment was lost (the server
// rolled back whatever it held), the transaction starts on the attachment
// opened again: nothing of the unit of work has run yet.
class TTransacao {
public:
    explicit TTransacao(QSqlDatabase banco);
    ~TTransacao();
    TTransacao(const TTransacao&) = delete;
    TTransacao& operator=(const TTransacao&) = delete;

    void Commit();
    void Rollback();
    bool Ativa() const { return m_ativa; }

private:
    QSqlDatabase m_banco;
    bool m_ativa = false;
};

// A table or column name for a statement: only a literal of the program can
// become one (checked when compiling), so no outside text reaches SQL as a name.
class NomeSql {
public:
    consteval NomeSql(const char* nome) : m_nome(nome) {
        if (!nome || !*nome)
            throw "nome SQL vazio";
        for (const char* c = nome; *c; ++c) {
            const bool letra = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || *c == '_';
            const bool digito = *c >= '0' && *c <= '9';
            if (!letra && !(digito && c != nome))
                throw "nome SQL inválido";
        }
    }
    QString Texto() const { return QString::fromLatin1(m_nome); }

private:
    const char* m_nome;
};

using ParametrosSql = std::initializer_list<std::pair<const char*, QVariant>>;

// Prepares `sql`, binds each ":NOME" parameter and executes it; throws
// EBancoErro with the driver's text on failure. NUMERIC values come back as
// exact decimal text. On a connection of TConexaoFirebird, a statement
// outside a transaction that could not even start its own, because the
// attachment was lost, runs once more on the attachment opened again; a
// statement of a transaction fails, and its caller's unit of work with it.
QSqlQuery ExecutaSql(const QSqlDatabase& banco, const QString& sql, ParametrosSql parametros = {});

// A money or quantity column as read by ExecutaSql (decimal text, integer or
// floating point); null gives zero.
velk::Currency ValorMonetario(const QVariant& valor);

// The rows of an executed query, read by column position. Qt's Firebird
// driver rebuilds a query's column list whenever it is asked for (also by
// every value(name)), with one catalogue query per NUMERIC column; here the
// list is taken once, and on a connection of TConexaoFirebird once per
// statement text for the connection's life (a text with "*" excepted, whose
// columns follow the table).
class TLinhasSql {
public:
    // The executed query, moved in, or one of the caller's that it reads.
    explicit TLinhasSql(QSqlQuery&& q);
    explicit TLinhasSql(QSqlQuery& q);
    // With the connection the query ran on, whose column lists are kept.
    TLinhasSql(QSqlQuery&& q, const QSqlDatabase& banco);
    TLinhasSql(QSqlQuery& q, const QSqlDatabase& banco);
    TLinhasSql(TLinhasSql&& outra) noexcept;
    TLinhasSql(const TLinhasSql&) = delete;
    TLinhasSql& operator=(const TLinhasSql&) = delete;
    TLinhasSql& operator=(TLinhasSql&&) = delete;

    bool next() { return m_q->next(); }
    QVariant value(int coluna) const { return m_q->value(coluna); }
    // Null QVariant when the query has no such column (the name as
    // QSqlRecord::indexOf matches it).
    QVariant value(const QString& nome) const;
    QVariant value(const char* nome) const { return value(QString::fromLatin1(nome)); }
    int Coluna(const QString& nome) const { return m_colunas->indexOf(nome); }
    // The column names and kinds, without values.
    const QSqlRecord& Colunas() const { return *m_colunas; }
    // The current row as a record; empty when the query stands on no row.
    QSqlRecord Registro() const;
    // Every remaining row as records.
    std::vector<QSqlRecord> Registros();
    QSqlQuery& Consulta() { return *m_q; }

private:
    QSqlQuery m_propria;
    QSqlQuery* m_q;
    std::shared_ptr<const QSqlRecord> m_colunas;
};

// ExecutaSql read through TLinhasSql.
TLinhasSql ConsultaSql(const QSqlDatabase& banco, const QString& sql,
                       ParametrosSql parametros = {});
// The first row of the query as a record (empty when none); the query is
// closed after it.
QSqlRecord PrimeiraLinhaSql(const QSqlDatabase& banco, const QString& sql,
                            ParametrosSql parametros = {});
// Every row of the query as records.
std::vector<QSqlRecord> RegistrosSql(const QSqlDatabase& banco, const QString& sql,
                                     ParametrosSql parametros = {});
