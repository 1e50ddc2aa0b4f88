#pragma once
// Reading a Firebird database's catalogue, and lists of expected columns
// written compactly as "COLUNA:TIPO" words.
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

namespace velk::teste {

struct InfoColuna {
    int tipo = 0;    // RDB$FIELD_TYPE
    int subtipo = 0; // RDB$FIELD_SUB_TYPE
    int escala = 0;  // RDB$FIELD_SCALE
    int tamanho = 0; // characters of a text column
    QString dominio; // RDB$FIELD_SOURCE
    bool obrigatoria = false;
};

struct Catalogo {
    QHash<QString, InfoColuna> colunas; // "TABELA.COLUNA"
    QStringList tabelas;
    QStringList geradores;
    QStringList procedimentos;
};

Catalogo LeCatalogo(QSqlDatabase db);

// Expected columns of one table: "COD_VEN:I DATA_VEN:D NOME:T60 ...". Kinds:
// I integer, N decimal (numeric or floating), T text (Tn: at least n
// characters), D date, H time, DH timestamp, M text blob. An empty list only
// asks for the table.
struct Tabela {
    const char* nome;
    const char* colunas;
};

struct Grupo {
    const char* nome;
    std::vector<Tabela> tabelas;
};

// The problems found for one group, one line each; empty when all is there.
QStringList ConfereGrupo(const Catalogo& catalogo, const Grupo& grupo);

} // namespace velk::teste
