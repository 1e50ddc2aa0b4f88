/*
 * Turns typed table texts and code texts into stored labels and runs the SQL for tables, tabs and
 * tab items on the connection the caller passes. A typed text is padded to the stored form before
 * it is compared with DESCRICAO, so typing, caption and label meet in one format. Opening a tab
 * locks the table's row, looks for an open tab again and then calls the insert procedure, all in
 * one transaction. Item rows are read once with their description and total already calculated,
 * and the sum and the grid work from those rows without going back to the database.
 */
#include "UMesasBanco.h"

#include <QHash>
#include <QHeaderView>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

namespace mesas {

namespace {

// Letter of a sub-table by the first digit of its code text: 2 is A ... 9 is H.
QChar LetraSubMesa(QChar digito) {
    // The null QChar returned here is what CriaMesa tests to refuse a code.
    if (digito < u'2' || digito > u'9')
        return {};
    return QChar(u'A' + (digito.unicode() - u'2'));
}

// ItensConta reads these columns by position, so a change in the SELECT list must be matched
// there. The LEFT JOINs keep an item listed when its waiter, unit or origin table has no row; the
// product join is strict.
const QString SqlItens = QStringLiteral(
    "SELECT I.ORDEM, I.COD_PRO, I.COD_VEND, I.QUANT, I.VALOR, I.CANCELADO, I.CONTA_ORIGEM, "
    "P.NOME_PRO, P.DESC_CUPOM, P.ICMS_CF_EST, P.CODIGO_BARRA_PRO, V.NOME_VEND, "
    "U.DESCRICAO AS UNIDADE, M.DESCRICAO AS MESA_ORIGEM "
    "FROM ITENS_CONTA_CLIENTE I "
    "JOIN PRODUTO P ON P.COD_PRO = I.COD_PRO "
    "LEFT JOIN VENDEDOR V ON V.COD_VEND = I.COD_VEND "
    "LEFT JOIN UNIDADE_MEDIDA U ON U.CODIGO = P.CODIGO_UNIDADE_SAIDA "
    "LEFT JOIN MESAS_ADICIONAIS M ON M.COD = I.CONTA_ORIGEM AND M.COD_EMP = I.COD_EMP "
    "WHERE I.CODIGO = :COD ORDER BY I.ORDEM");

} // namespace

// "12a" becomes "00012A". A text already longer than six characters is not cut, so it simply
// matches no six-character label.
QString PreencheMesa(const QString& texto) {
    return texto.trimmed().toUpper().rightJustified(6, u'0');
}

QString RotuloMesa(const QString& codigo) {
    const QString c = codigo.trimmed();
    // One to three digits name a main table, which gets no letter: "12" gives "000012".
    if (c.size() < 4)
        return c.rightJustified(6, u'0');
    // The first digit selects the letter and the next three are the main table's number: "2012"
    // gives "012", padded to "00012", plus A.
    return c.mid(1, 3).rightJustified(5, u'0') + LetraSubMesa(c.at(0));
}

// "00012A" gives "12A", and PreencheMesa turns that back into the label. A text made of zeros
// alone gives an empty caption.
QString LegendaMesa(const QString& descricao) {
    QString d = descricao.trimmed();
    int i = 0;
    while (i < d.size() && d.at(i) == u'0')
        ++i;
    return d.mid(i);
}

// The thousands digit counts the sub-tables of one main table. From 12 comes "2012" and from 2012
// comes "3012" (2012 / 1000 + 1 = 3, remainder 12 padded to "012"). The last one is reached from
// 8012, which gives "9012".
QString CodigoSubMesa(int codigo) {
    if (codigo < 2000)
        return u'2' + QString::number(codigo).rightJustified(3, u'0');
    if (codigo < 9000)
        return QString::number(codigo / 1000 + 1) +
               QString::number(codigo - codigo / 1000 * 1000).rightJustified(3, u'0');
    return {};
}

// The host is found through its label in JUNTA, not through a code, and within the same company.
// One step is followed: if the host is itself joined to another table, its own code is still the
// answer.
int LocalizaContaCliente(const QSqlDatabase& banco, const QString& texto, int empresa) {
    QSqlQuery q = ExecutaSql(banco,
                             QStringLiteral("SELECT M.COD, J.COD AS COD_JUNTA "
                                            "FROM MESAS_ADICIONAIS M "
                                            "LEFT JOIN MESAS_ADICIONAIS J ON J.COD_EMP = "
                                            "M.COD_EMP AND J.DESCRICAO = M.JUNTA "
                                            "WHERE M.COD_EMP = :EMP AND M.DESCRICAO = :DESC"),
                             {{"EMP", empresa}, {"DESC", PreencheMesa(texto)}});
    if (!q.next())
        return 0;
    const QVariant junta = q.value(1);
    // COD_JUNTA is null when the table is not joined or when JUNTA matches no label; the table's
    // own code is used then.
    return !junta.isNull() && junta.toInt() > 0 ? junta.toInt() : q.value(0).toInt();
}

// Status 1 marks a closed tab, so the COALESCE makes a table without tabs read the same as one
// whose tabs are all closed.
TStatusMesa::TStatusMesa(const QSqlDatabase& banco) : m_q(banco) {
    if (!m_q.prepare(
            QStringLiteral("SELECT COALESCE((SELECT FIRST 1 C.STATUS FROM CONTA_CLIENTE C "
                           "WHERE C.CONTA = :COD AND C.STATUS <> 1 ORDER BY C.CODIGO DESC), 1) "
                           "FROM RDB$CONNECTION")))
        throw EBancoErro(m_q.lastError().text().toStdString());
}

int TStatusMesa::operator()(int codigo) {
    m_q.bindValue(QStringLiteral(":COD"), codigo);
    if (!m_q.exec())
        throw EBancoErro(m_q.lastError().text().toStdString());
    const int r = m_q.next() ? m_q.value(0).toInt() : 1;
    // Releases the result so that the prepared statement can be executed again for the next table.
    m_q.finish();
    return r;
}

// Prepares the statement for a single use; a loop over tables should keep one TStatusMesa instead.
int StatusMesa(const QSqlDatabase& banco, int codigo) {
    return TStatusMesa(banco)(codigo);
}

// Looks at status 0 alone and takes the oldest such tab, whereas StatusMesa takes the newest tab
// with any status other than 1.
int ContaAberta(const QSqlDatabase& banco, int mesa) {
    QSqlQuery q = ExecutaSql(
        banco,
        QStringLiteral("SELECT FIRST 1 CODIGO FROM CONTA_CLIENTE WHERE CONTA = :C AND STATUS = 0 "
                       "ORDER BY CODIGO"),
        {{"C", mesa}});
    return q.next() ? q.value(0).toInt() : 0;
}

int AbreConta(const QSqlDatabase& banco, int mesa, const QDate& data, const QTime& hora, int caixa,
              int empresa) {
    TTransacao t(banco);
    // The table's row is the lock two terminals meet on; the one that waits
    // sees the other's tab (or a conflict) and opens none.
    // An update that changes nothing locks the table's row until the commit
    // (the driver does not fetch a FOR UPDATE cursor, so the lock is written).
    ExecutaSql(banco,
               QStringLiteral("UPDATE MESAS_ADICIONAIS SET COD = COD WHERE COD = :C AND "
                              "COD_EMP = :E"),
               {{"C", mesa}, {"E", empresa}});
    // This check has to follow the UPDATE. Done before it, two terminals could both find no open
    // tab and both go on to insert.
    if (ContaAberta(banco, mesa) > 0)
        throw EBancoErro("a mesa ja tem uma conta aberta");
    QSqlQuery q = ExecutaSql(
        banco,
        QStringLiteral("SELECT CODIGO FROM SP_INSERT_CONTA_CLIENTE(:DATA, :HORA, :CONTA, :CAI, "
                       ":EMP)"),
        {{"DATA", data}, {"HORA", hora}, {"CONTA", mesa}, {"CAI", caixa}, {"EMP", empresa}});
    if (!q.next())
        throw EBancoErro("SP_INSERT_CONTA_CLIENTE sem retorno");
    const int codigo = q.value(0).toInt();
    // The procedure's cursor is closed before the commit ends the transaction it belongs to.
    q.finish();
    t.Commit();
    return codigo;
}

// A CONTA_ORIGEM above zero marks a transferred item: "CAFE" from table 00012A reads "CAFE TRANSF.
// DA MESA 00012A". A null column was read as 0 and gives the plain description.
QString DescricaoItem(const TLinhaItemMesa& l) {
    if (l.CONTA_ORIGEM > 0)
        return l.DESC_CUPOM + QStringLiteral(" TRANSF. DA MESA ") + l.MESA_ORIGEM;
    return l.DESC_CUPOM;
}

QVector<TLinhaItemMesa> ItensConta(const QSqlDatabase& banco, int codigo) {
    QVector<TLinhaItemMesa> r;
    QSqlQuery q = ExecutaSql(banco, SqlItens, {{"COD", codigo}});
    while (q.next()) {
        TLinhaItemMesa l;
        l.ORDEM = q.value(0).toInt();
        l.COD_PRO = q.value(1).toInt();
        l.COD_VEND = q.value(2).toInt();
        l.QUANT = ValorMonetario(q.value(3));
        l.VALOR = ValorMonetario(q.value(4));
        l.CANCELADO = q.value(5).toInt();
        l.CONTA_ORIGEM = q.value(6).toInt();
        l.NOME_PRO = q.value(7).toString().trimmed();
        l.DESC_CUPOM = q.value(8).toString().trimmed();
        l.ICMS_CF_EST = q.value(9).toInt();
        l.CODIGO_BARRA_PRO = q.value(10).toString().trimmed();
        l.NOME_VEND = q.value(11).toString().trimmed();
        l.UNIDADE = q.value(12).toString().trimmed();
        l.MESA_ORIGEM = q.value(13).toString().trimmed();
        // The calculated fields come last because they use the fields filled above: description,
        // origin and table label here, quantity and unit value in the next line.
        l.CALC_DESCRICAO = DescricaoItem(l).left(100);
        l.CALC_TOTAL = l.QUANT.Multiplica(l.VALOR, velk::Arredondamento::MeioAcima);
        r.push_back(l);
    }
    return r;
}

// Rows of 10,00 and 2,50 plus a cancelled one of 5,00 give 12,50; an empty tab gives zero.
velk::Currency TotalItens(const QVector<TLinhaItemMesa>& itens) {
    velk::Currency total;
    for (const auto& l : itens)
        if (l.CANCELADO == 0)
            total += l.CALC_TOTAL;
    return total;
}

void PreencheGrade(QTableWidget* grade, const QVector<TLinhaItemMesa>& itens,
                   const QList<CampoItem>& colunas) {
    static const QHash<CampoItem, QString> titulos = {
        {CampoItem::PRODUTO, QStringLiteral("PRODUTO")},
        {CampoItem::QUANT, QStringLiteral("QUANT.")},
        {CampoItem::UNITARIO, QStringLiteral("UNITÁRIO")},
        {CampoItem::TOTAL, QStringLiteral("TOTAL")},
        {CampoItem::ITEM, QStringLiteral("ITEM")},
        {CampoItem::COD, QStringLiteral("COD.")},
        {CampoItem::GARCON, QStringLiteral("GARÇON")}};
    // Headings and selection behaviour are set when the column count changes, normally at the
    // first fill. A given grid must therefore be passed the same column list each time, since
    // another list of equal length would keep the old headings.
    if (grade->columnCount() != colunas.size()) {
        grade->setColumnCount(colunas.size());
        QStringList t;
        for (CampoItem c : colunas)
            t << titulos.value(c);
        grade->setHorizontalHeaderLabels(t);
        grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grade->setSelectionBehavior(QAbstractItemView::SelectRows);
        grade->setSelectionMode(QAbstractItemView::SingleSelection);
        grade->verticalHeader()->hide();
        // The column list must contain PRODUTO, because its position is used here without a check.
        grade->horizontalHeader()->setSectionResizeMode(
            static_cast<int>(colunas.indexOf(CampoItem::PRODUTO)), QHeaderView::Stretch);
    }
    grade->setRowCount(itens.size());
    for (int i = 0; i < itens.size(); ++i) {
        const TLinhaItemMesa& l = itens[i];
        for (int c = 0; c < colunas.size(); ++c) {
            QString texto;
            switch (colunas[c]) {
            case CampoItem::PRODUTO:
                texto = l.CALC_DESCRICAO;
                break;
            case CampoItem::QUANT:
                texto = l.QUANT.ParaTextoBr(3);
                break;
            case CampoItem::UNITARIO:
                texto = l.VALOR.ParaTextoBr(2);
                break;
            case CampoItem::TOTAL:
                texto = l.CALC_TOTAL.ParaTextoBr(2);
                break;
            case CampoItem::ITEM:
                texto = QString::number(l.ORDEM);
                break;
            case CampoItem::COD:
                texto = QString::number(l.COD_PRO);
                break;
            case CampoItem::GARCON:
                texto = l.NOME_VEND;
                break;
            }
            // The grid takes ownership of the item in setItem and deletes the one that was in the
            // cell, so refilling does not leak.
            auto* item = new QTableWidgetItem(texto);
            if (colunas[c] != CampoItem::PRODUTO && colunas[c] != CampoItem::GARCON)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (l.CANCELADO == 1)
                item->setForeground(Qt::red);
            grade->setItem(i, c, item);
        }
    }
    // Makes the last row of the tab current, which also brings it into view in a long list.
    if (!itens.isEmpty())
        grade->setCurrentCell(itens.size() - 1, 0);
}

// "12" is stored as COD 12 with label 000012, and "2012" as COD 2012 with label 00012A. Text that
// is not a number, zero and negative numbers are refused before the database is touched.
bool CriaMesa(const QSqlDatabase& banco, const QString& codigo, int empresa) {
    const QString c = codigo.trimmed();
    bool ok = false;
    const int cod = c.toInt(&ok);
    // A four-digit code text starting with 0 or 1 has no sub-table letter:
    // refused rather than stored with a label no one can type.
    if (!ok || cod <= 0 || (c.size() >= 4 && LetraSubMesa(c.at(0)).isNull()))
        return false;
    try {
        TTransacao t(banco);
        try {
            ExecutaSql(banco,
                       QStringLiteral("INSERT INTO MESAS_ADICIONAIS (COD, COD_EMP, DESCRICAO) "
                                      "VALUES (:COD, :EMP, :DESC)"),
                       {{"COD", cod}, {"EMP", empresa}, {"DESC", RotuloMesa(c)}});
        } catch (const EBancoErro&) {
            // A refused insert, such as a duplicate code, changed nothing, so the commit merely
            // ends the transaction. The outer handler covers a failure to start or to commit it.
            t.Commit();
            return false;
        }
        t.Commit();
        return true;
    } catch (const EBancoErro&) {
        return false;
    }
}

} // namespace mesas
