/*
 * Reads a Firebird database's tables, columns, generators and procedures from its system tables
 * and compares them with compact lists of expected columns. LeCatalogo runs four queries and fills
 * a Catalogo in memory; ConfereGrupo then works on that copy alone, without the database. A failed
 * query throws, whereas a mismatch becomes a line of text, so one pass reports all the differences
 * of a group.
 */
#include "Catalogo.h"

#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

namespace velk::teste {

namespace {

// Forward-only results are not cached by Qt, which suits the single pass each caller makes. The
// SQL goes into the exception, since the driver's message may not show which query failed.
QSqlQuery consulta(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    return q;
}

// Firebird type codes.
enum : int {
    // Values of RDB$FIELDS.RDB$FIELD_TYPE, as stored by the server; they cannot be renumbered.
    SmallInt = 7,
    Integer = 8,
    Float = 10,
    Date = 12,
    Time = 13,
    Char = 14,
    BigInt = 16,
    Double = 27,
    Timestamp = 35,
    Varchar = 37,
    Blob = 261
};

QString descreve(const InfoColuna& c) {
    return QStringLiteral("tipo %1 subtipo %2 escala %3 tamanho %4")
        .arg(c.tipo)
        .arg(c.subtipo)
        .arg(c.escala)
        .arg(c.tamanho);
}

// Empty when the column fits the kind.
QString confere(const InfoColuna& c, const QString& tipo) {
    const bool inteiro = c.tipo == SmallInt || c.tipo == Integer || c.tipo == BigInt;
    if (tipo == u"I")
        return inteiro && c.escala == 0 ? QString() : QStringLiteral("esperado inteiro");
    if (tipo == u"N")
        return (inteiro && c.escala < 0) || c.tipo == Float || c.tipo == Double
                   ? QString()
                   : QStringLiteral("esperado decimal");
    if (tipo.startsWith(u'T')) {
        if (c.tipo != Char && c.tipo != Varchar)
            return QStringLiteral("esperado texto");
        // T60 asks for 60 characters or more, so a wider column passes; a bare T reads as 0 and
        // takes any length.
        const int minimo = tipo.mid(1).toInt();
        return c.tamanho >= minimo ? QString()
                                   : QStringLiteral("esperado texto de %1 caracteres").arg(minimo);
    }
    if (tipo == u"D")
        return c.tipo == Date ? QString() : QStringLiteral("esperada data");
    if (tipo == u"H")
        return c.tipo == Time ? QString() : QStringLiteral("esperada hora");
    if (tipo == u"DH")
        return c.tipo == Timestamp ? QString() : QStringLiteral("esperado data e hora");
    // Subtype 1 is text; a binary blob (subtype 0) does not fit.
    if (tipo == u"M")
        return c.tipo == Blob && c.subtipo == 1 ? QString()
                                                : QStringLiteral("esperado texto longo");
    // A mistyped kind in a list shows up as a problem instead of passing unnoticed.
    return QStringLiteral("tipo desconhecido na lista: ") + tipo;
}

} // namespace

Catalogo LeCatalogo(QSqlDatabase db) {
    Catalogo cat;
    // Types live in RDB$FIELDS, where each column has a source: a named domain or one the server
    // made for it. A NOT NULL on the column is looked at before the domain's. TRIM removes the
    // padding of the name columns, without which the lookups by name would miss. User objects have
    // a system flag of 0 or null.
    QSqlQuery q = consulta(
        db, QStringLiteral(
                "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, "
                "COALESCE(F.RDB$FIELD_SUB_TYPE, 0), COALESCE(F.RDB$FIELD_SCALE, 0), "
                "COALESCE(F.RDB$CHARACTER_LENGTH, 0), TRIM(RF.RDB$FIELD_SOURCE), "
                "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) "
                "FROM RDB$RELATION_FIELDS RF "
                "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0"));
    while (q.next()) {
        InfoColuna c;
        c.tipo = q.value(2).toInt();
        c.subtipo = q.value(3).toInt();
        c.escala = q.value(4).toInt();
        c.tamanho = q.value(5).toInt();
        c.dominio = q.value(6).toString();
        c.obrigatoria = q.value(7).toInt() != 0;
        cat.colunas.insert(q.value(0).toString() + u'.' + q.value(1).toString(), c);
    }
    // Views are relations too, so they also end up in `tabelas`.
    q = consulta(db, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    while (q.next())
        cat.tabelas << q.value(0).toString();
    q = consulta(db, QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    while (q.next())
        cat.geradores << q.value(0).toString();
    q = consulta(db, QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES "
                                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    while (q.next())
        cat.procedimentos << q.value(0).toString();
    return cat;
}

QStringList ConfereGrupo(const Catalogo& catalogo, const Grupo& grupo) {
    QStringList problemas;
    for (const Tabela& t : grupo.tabelas) {
        const QString tabela = QString::fromLatin1(t.nome);
        if (!catalogo.tabelas.contains(tabela)) {
            problemas << tabela + QStringLiteral(": tabela não existe");
            // A missing table gives one line, not one more for each of its columns.
            continue;
        }
        const QStringList palavras = QString::fromLatin1(t.colunas).split(u' ', Qt::SkipEmptyParts);
        for (const QString& palavra : palavras) {
            // "COD_VEN:I" splits into COD_VEN and I; a word without a colon gets an empty kind,
            // which `confere` reports as unknown. Names are compared exactly, so the lists must
            // use the stored upper or lower case.
            const QString coluna = palavra.section(u':', 0, 0);
            const QString tipo = palavra.section(u':', 1);
            const QString chave = tabela + u'.' + coluna;
            const auto it = catalogo.colunas.constFind(chave);
            if (it == catalogo.colunas.constEnd()) {
                problemas << chave + QStringLiteral(": coluna não existe");
                continue;
            }
            const QString erro = confere(*it, tipo);
            if (!erro.isEmpty())
                problemas << chave + QStringLiteral(": ") + erro + QStringLiteral(" (") +
                                 descreve(*it) + u')';
        }
    }
    return problemas;
}

} // namespace velk::teste
