/*
 * Reads and repairs the receipt rows behind the manager's window and presents them to its grid.
 * ListaNFce turns the window's choices into one SELECT and copies each record into a TLinhaNFce;
 * the model holds those rows and answers the view from memory, without touching the database.
 * After a change to one sale, LeLinhaNFce reads it again through the same column list, and
 * Substitui can put it in its place without reloading the rest. TotalAutorizadas runs its own sum
 * with conditions close to the list's. Each database function opens its own transaction and
 * commits it once its results are copied out.
 */
#include "UGerenciadorDados.h"

#include "UBanco.h"
#include "UImageList.h"
#include "ULog.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Columns of the list. Client and sale type are left-joined: a sale whose
// client or sale type was deleted must still be listed (and sent).
const QString kColunas = QStringLiteral(
    "SELECT v.DATA_VEN, v.COD_VEN, v.NFCE_SERIE, v.NFCE_NUM, v.R04_NOME_CLIENTE AS NOME_CLI, "
    "v.TOTAL_VEN, t.NOME_TPV, v.NFCE_CANCELADA, v.CHAVE_NFCE, v.OFFLINE, v.NFCE_PROTOCOLO, "
    "v.NFCE_AMBIENTE, v.NFCE_STATUS, v.NFCE_CSTAT, v.NFCE_RETORNO, v.NFCE_CORRIGIDA, "
    "v.NFCE_DATA_AUT FROM VENDAS v LEFT JOIN CLIENTE c ON c.COD_CLI = v.COD_CLI "
    "LEFT JOIN TIPO_VENDA t ON t.COD_TPV = v.COD_TPV ");

// Reads by position, so the indexes 0 to 16 must follow the order of kColunas exactly: a column
// inserted in the middle there shifts every field after it here. NULL columns become the Qt
// defaults, an empty text, 0 or a null date, which is how a sale without an authorisation time
// gets a null NFCE_DATA_AUT.
TLinhaNFce Linha(const QSqlQuery& q) {
    TLinhaNFce l;
    l.DATA_VEN = q.value(0).toDate();
    l.COD_VEN = q.value(1).toInt();
    l.NFCE_SERIE = q.value(2).toInt();
    l.NFCE_NUM = q.value(3).toInt();
    l.NOME_CLI = q.value(4).toString();
    l.TOTAL_VEN = ValorMonetario(q.value(5));
    l.NOME_TPV = q.value(6).toString();
    l.NFCE_CANCELADA = q.value(7).toString();
    l.CHAVE_NFCE = q.value(8).toString();
    l.OFFLINE = q.value(9).toInt();
    l.NFCE_PROTOCOLO = q.value(10).toString();
    l.NFCE_AMBIENTE = q.value(11).toString();
    l.NFCE_STATUS = q.value(12).toString();
    l.NFCE_CSTAT = q.value(13).toInt();
    l.NFCE_RETORNO = q.value(14).toString();
    l.NFCE_CORRIGIDA = q.value(15).toString();
    l.NFCE_DATA_AUT = q.value(16).toDateTime();
    return l;
}

// The filter reduced to what the SQL takes: an inclusive range of days and two LIKE patterns,
// where "%" lets any non-null value through.
struct Periodo {
    QDate ini, fim;
    QString cancelada, offline;
};

// Canceladas and Contingencia ignore the dates typed in the window and look from 2000 up to Hoje,
// so that old receipts of those kinds still turn up. The other filters use the typed period.
// Autorizadas asks for "N" and "0", while Todas and Enviadas share the open patterns and so select
// the same rows.
Periodo ParametrosFiltro(const TConsultaNFce& c) {
    const QDate desde(2000, 1, 1);
    switch (c.Filtro) {
    case TFiltroNFce::Canceladas:
        return {desde, c.Hoje, QStringLiteral("S"), QStringLiteral("%")};
    case TFiltroNFce::Contingencia:
        return {desde, c.Hoje, QStringLiteral("%"), QStringLiteral("1")};
    case TFiltroNFce::Autorizadas:
        return {c.DataIni, c.DataFin, QStringLiteral("N"), QStringLiteral("0")};
    case TFiltroNFce::Todas:
    case TFiltroNFce::Enviadas:
        break;
    }
    return {c.DataIni, c.DataFin, QStringLiteral("%"), QStringLiteral("%")};
}

} // namespace

// The protocol is trimmed because a column of blanks must count as no protocol. All four
// conditions are needed: a cancelled receipt, for instance, may still carry its protocol.
bool TLinhaNFce::Autorizada() const {
    return NFCE_CSTAT == 100 && NFCE_CANCELADA != QLatin1String("S") && OFFLINE != 1 &&
           !NFCE_PROTOCOLO.trimmed().isEmpty();
}

// Search and period are exclusive modes. With a search text, the dates, the filter and
// PorAutorizacao play no part; without one, ParametrosFiltro decides. Both modes stay within one
// company and one series and skip sales that have no key.
QList<TLinhaNFce> ListaNFce(const QSqlDatabase& db, const TConsultaNFce& c) {
    TTransacao t(db);
    QSqlQuery q;
    // The number is compared with the text as typed, so "12" finds receipt 12 but not 120, while
    // the customer name gets a trailing "%" and matches by its beginning: "MAR" finds "MARIA".
    if (!c.Busca.isEmpty()) {
        q = ExecutaSql(
            db,
            kColunas + QStringLiteral("WHERE (v.NFCE_NUM LIKE :buscar OR v.R04_NOME_CLIENTE LIKE "
                                      ":buscar_nome) AND v.CHAVE_NFCE IS NOT NULL AND v.COD_EMP = "
                                      ":cod_emp AND v.NFCE_SERIE = :nfce_serie "
                                      "ORDER BY v.NFCE_NUM DESC"),
            {{"buscar", c.Busca},
             {"buscar_nome", c.Busca.toUpper() + u'%'},
             {"cod_emp", c.CodEmpresa},
             {"nfce_serie", c.Serie}});
    } else {
        // The day after the last one is the exclusive upper limit. For 1 to 31 March the query
        // asks for times from 1 March 00:00 and before 1 April 00:00, so a receipt authorised at
        // 23:59:59 on the 31st is included. The authorisation column gets date-times and the sale
        // column plain dates, to match what each is compared with.
        const Periodo p = ParametrosFiltro(c);
        // Only the program's own two texts choose the date compared. Both
        // compare the column itself, so an index on it can serve the period.
        const QString data =
            c.PorAutorizacao ? QStringLiteral("v.NFCE_DATA_AUT >= :dataini AND "
                                              "v.NFCE_DATA_AUT < :datafim")
                             : QStringLiteral("v.DATA_VEN >= :dataini AND v.DATA_VEN < :datafim");
        q = ExecutaSql(
            db,
            kColunas + QStringLiteral("WHERE v.CHAVE_NFCE IS NOT NULL AND ") + data +
                QStringLiteral(" AND v.COD_EMP = :cod_emp AND v.NFCE_CANCELADA LIKE "
                               ":cancelada AND v.OFFLINE LIKE :offline AND "
                               "v.NFCE_SERIE = :nfce_serie ORDER BY v.NFCE_NUM DESC"),
            {{"dataini", c.PorAutorizacao ? QVariant(p.ini.startOfDay()) : QVariant(p.ini)},
             {"datafim", c.PorAutorizacao ? QVariant(p.fim.addDays(1).startOfDay())
                                          : QVariant(p.fim.addDays(1))},
             {"cod_emp", c.CodEmpresa},
             {"cancelada", p.cancelada},
             {"offline", p.offline},
             {"nfce_serie", c.Serie}});
    }
    // The rows are copied out while the transaction is still open; the list returned no longer
    // depends on the query.
    QList<TLinhaNFce> linhas;
    while (q.next())
        linhas.append(Linha(q));
    t.Commit();
    return linhas;
}

// Never lets an exception out: a failed sum is logged and shown as zero, so the list beside it
// remains usable. The period is taken by authorisation time even when the list itself goes by sale
// date.
QString TotalAutorizadas(const QSqlDatabase& db, const TConsultaNFce& c) {
    const QString zero = QStringLiteral(" 0,00");
    try {
        TTransacao t(db);
        QSqlQuery q;
        const QString base = QStringLiteral(
            "SELECT SUM(TOTAL_VEN) AS total FROM VENDAS WHERE CHAVE_NFCE IS NOT NULL AND COD_EMP = "
            ":cod_emp AND NFCE_CANCELADA LIKE 'N' AND OFFLINE LIKE '0' AND ");
        if (!c.Busca.isEmpty())
            q = ExecutaSql(db,
                           base + QStringLiteral("(NFCE_NUM LIKE :buscar OR R04_NOME_CLIENTE LIKE "
                                                 ":buscar_nome) AND NFCE_SERIE = :nfce_serie"),
                           {{"cod_emp", c.CodEmpresa},
                            {"buscar", c.Busca},
                            {"buscar_nome", c.Busca.toUpper() + u'%'},
                            {"nfce_serie", c.Serie}});
        else
            // The days of the period from the first one's midnight to the
            // midnight after the last: what the dates of the times select,
            // through the index of the authorisation time.
            q = ExecutaSql(db,
                           base + QStringLiteral("NFCE_DATA_AUT >= :dataini AND NFCE_DATA_AUT < "
                                                 ":datafim"),
                           {{"cod_emp", c.CodEmpresa},
                            {"dataini", c.DataIni.startOfDay()},
                            {"datafim", c.DataFin.addDays(1).startOfDay()}});
        // A SUM over no rows still returns one record, holding NULL, so an empty period arrives
        // here as a value and not as a missing record.
        const velk::Currency total = q.next() ? ValorMonetario(q.value(0)) : velk::Currency();
        t.Commit();
        // The sum is shown just when it is above zero and the filter is neither of the two that
        // ignore the typed period, since a total of that period would not describe their rows. The
        // leading blank matches the one in the zero text.
        if (total > velk::Currency() && c.Filtro != TFiltroNFce::Canceladas &&
            c.Filtro != TFiltroNFce::Contingencia)
            return u' ' + total.ParaTextoBr(2, true);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Total de NFC-e autorizadas: ") + QString::fromUtf8(e.what()));
    }
    return zero;
}

// Uses the key of the sale alone, with none of the list's filters, so a row is found even if its
// change means that it would no longer be listed.
std::optional<TLinhaNFce> LeLinhaNFce(const QSqlDatabase& db, int codVen) {
    TTransacao t(db);
    QSqlQuery q =
        ExecutaSql(db, kColunas + QStringLiteral("WHERE v.COD_VEN = :cod"), {{"cod", codVen}});
    std::optional<TLinhaNFce> r;
    if (q.next())
        r = Linha(q);
    t.Commit();
    return r;
}

// ---- Model --------------------------------------------------------------------------

TModeloNFce::TModeloNFce(const TImageList* imagens, QObject* parent)
    : QAbstractTableModel(parent), FImagens(imagens) {}

// A full reset makes attached views drop their selection and current row; code that needs the same
// row afterwards must find it again.
void TModeloNFce::Define(QList<TLinhaNFce> linhas) {
    beginResetModel();
    FLinhas = std::move(linhas);
    endResetModel();
}

// Replaces one row in place and announces just its cells, so the selection and scroll position
// survive. An index outside the list is ignored, which covers a row number kept from before a
// shorter list was loaded.
void TModeloNFce::Substitui(int linha, const TLinhaNFce& dados) {
    if (linha < 0 || linha >= FLinhas.size())
        return;
    FLinhas[linha] = dados;
    emit dataChanged(index(linha, 0), index(linha, NumColunas - 1));
}

// The order of the tests is the rule: contingency wins over cancelled, and cancelled over
// authorised. A row with OFFLINE 1 and NFCE_CANCELADA "S" therefore gets 6, not 0. Unlike
// Autorizada(), the last test looks at the protocol and not at NFCE_CSTAT.
int TModeloNFce::IndiceIcone(const TLinhaNFce& l) {
    if (l.OFFLINE == 1)
        return 6;
    if (l.NFCE_CANCELADA == QLatin1String("S"))
        return 0;
    if (!l.NFCE_PROTOCOLO.trimmed().isEmpty())
        return 1;
    return -1;
}

// A table has no children, so a valid parent must answer 0; otherwise a view could take each cell
// for the root of another table.
int TModeloNFce::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FLinhas.size());
}

int TModeloNFce::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : NumColunas;
}

// Called by the view for each cell and role, so it works from the loaded rows alone. A role or
// column not handled returns an empty QVariant, which tells the view to use its default.
QVariant TModeloNFce::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FLinhas.size())
        return {};
    const TLinhaNFce& l = FLinhas[index.row()];
    // The status column is drawn as an icon only. Its display text is empty below, and a row with
    // index -1, or a model built without an image list, shows nothing.
    if (role == Qt::DecorationRole && index.column() == STATUS) {
        const int icone = IndiceIcone(l);
        if (icone >= 0 && FImagens)
            return FImagens->Imagem(icone);
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == NFCE_STATUS)
            return int(Qt::AlignCenter);
        if (index.column() == TOTAL_VEN)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NFCE_NUM:
        return l.NFCE_NUM;
    case STATUS:
        return {};
    case DATA_VEN:
        return l.DATA_VEN.toString(QStringLiteral("dd/MM/yyyy"));
    case NFCE_DATA_AUT:
        return l.NFCE_DATA_AUT.isNull()
                   ? QString()
                   : l.NFCE_DATA_AUT.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case NFCE_STATUS:
        return l.NFCE_STATUS;
    case COD_VEN:
        return l.COD_VEN;
    case NOME_CLI:
        return l.NOME_CLI;
    case TOTAL_VEN:
        return l.TOTAL_VEN.ParaTextoBr(2, true);
    case NOME_TPV:
        return l.NOME_TPV;
    case NFCE_SERIE:
        return l.NFCE_SERIE;
    case CHAVE_NFCE:
        return l.CHAVE_NFCE;
    case NFCE_CSTAT:
        return l.NFCE_CSTAT;
    case NFCE_RETORNO:
        return l.NFCE_RETORNO;
    default:
        return {};
    }
}

QVariant TModeloNFce::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The titles stand in the order of the Coluna enum, and NumColunas fixes the size of the
    // array. A new column needs its title at the same position, or the later headings end up over
    // the wrong data.
    static const char* const titulos[NumColunas] = {
        "NFC-e",           " Status",    " Data Emissão",    "Autorizada",
        " Situação",       " Cod Venda", " Nome do Cliente", " Total da Venda",
        " Tipo de Venda ", " Série",     " Chave NFC-e",     "Cstat",
        "Retorno"};
    return section >= 0 && section < NumColunas ? QString::fromUtf8(titulos[section]) : QVariant();
}

// ---- Statements -----------------------------------------------------------------------

TEmpresaNFce LeEmpresa(const QSqlDatabase& db, int codEmpresa) {
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(
        db,
        QStringLiteral(
            "SELECT CNPJ_EMP, RAZAO_EMP, EMAIL_CONTADOR FROM EMPRESA WHERE COD_EMP = :c"),
        {{"c", codEmpresa}});
    // An unknown company leaves all three texts empty instead of raising an error.
    TEmpresaNFce e;
    if (q.next())
        e = {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    t.Commit();
    return e;
}

// The match is by exact name, because the list carries the customer's name and not the code. If
// several clients share the name, the first record returned supplies the address.
QString EmailCliente(const QSqlDatabase& db, const QString& nomeCliente) {
    TTransacao t(db);
    QSqlQuery q =
        ExecutaSql(db, QStringLiteral("SELECT EMAIL_CLI FROM CLIENTE WHERE NOME_CLI = :n"),
                   {{"n", nomeCliente}});
    QString email;
    if (q.next())
        email = q.value(0).toString();
    t.Commit();
    return email;
}

// No value means that there is no such receipt or that it has no stored XML; the condition on
// ARQ_XML makes the two cases look the same to the caller.
std::optional<QByteArray> XMLBanco(const QSqlDatabase& db, int numero, int serie, int codEmpresa) {
    TTransacao t(db);
    QSqlQuery q =
        ExecutaSql(db,
                   QStringLiteral("SELECT ARQ_XML FROM VENDAS WHERE NFCE_NUM = :n AND "
                                  "NFCE_SERIE = :s AND COD_EMP = :e AND ARQ_XML IS NOT NULL"),
                   {{"n", numero}, {"s", serie}, {"e", codEmpresa}});
    std::optional<QByteArray> xml;
    if (q.next()) {
        const QVariant v = q.value(0);
        // The driver may deliver the column as bytes or as text. Bytes pass unchanged, so the XML
        // keeps its own encoding; text is encoded as UTF-8.
        xml = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    }
    t.Commit();
    return xml;
}

// Changes just the OFFLINE mark and leaves protocol and status as they are. That is enough to give
// the row the contingency icon, make Autorizada() false and take the sale out of the total.
void DefineNaoAutorizada(const QSqlDatabase& db, int codVen) {
    TTransacao t(db);
    ExecutaSql(db, QStringLiteral("UPDATE VENDAS SET OFFLINE = 1 WHERE COD_VEN = :c"),
               {{"c", codVen}});
    t.Commit();
}

void ZeraTroco(const QSqlDatabase& db, int codVen) {
    TTransacao t(db);
    ExecutaSql(db,
               QStringLiteral("UPDATE VENDAS_FORMAS_PAGAMENTO SET VALOR = 0 WHERE COD_VENDA = :c "
                              "AND COD_FORMA = 2"),
               {{"c", codVen}});
    t.Commit();
}

// The dependent rows go before the sale they point to, and the single commit at the end covers the
// three deletions.
void ExcluiVenda(const QSqlDatabase& db, int codVen) {
    TTransacao t(db);
    ExecutaSql(db, QStringLiteral("DELETE FROM ITENS_VENDA WHERE COD_VEN = :c"), {{"c", codVen}});
    ExecutaSql(db, QStringLiteral("DELETE FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = :c"),
               {{"c", codVen}});
    ExecutaSql(db, QStringLiteral("DELETE FROM VENDAS WHERE COD_VEN = :c"), {{"c", codVen}});
    t.Commit();
}
