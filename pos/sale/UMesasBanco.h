#pragma once
// The table-tab statements that the table service window, its transfer and
// advances windows and the map refresh share: table labels, resolving a
// typed table, the table status, opening a tab and reading its items. Every
// routine takes the connection it runs on (the window's, or a thread's own)
// and throws EBancoErro with the driver's text.
#include "UBanco.h"
#include "UMesas.h"

#include <QDate>
#include <QList>
#include <QSqlQuery>
#include <QTime>

class QTableWidget;

namespace mesas {

// The typed text or map caption as stored: padded on the left with "0" to six.
QString PreencheMesa(const QString& texto);
// The label of a table created from a code text (12 -> 000012, 2012 -> 00012A).
QString RotuloMesa(const QString& codigo);
// The map caption: the label without its leading zeros.
QString LegendaMesa(const QString& descricao);
// The code text of the next sub-table of table `codigo`; empty from 9000 on.
QString CodigoSubMesa(int codigo);

// Resolved code of a table (its host's when joined), 0 when no table has that label.
int LocalizaContaCliente(const QSqlDatabase& banco, const QString& texto, int empresa);
// Status of the newest tab of the table that is not closed; 1 when none.
int StatusMesa(const QSqlDatabase& banco, int codigo);
// The same statement prepared once, for the map's round over every table.
class TStatusMesa {
public:
    explicit TStatusMesa(const QSqlDatabase& banco);
    int operator()(int codigo);

private:
    QSqlQuery m_q;
};
// CODIGO of the table's open tab, 0 when none.
int ContaAberta(const QSqlDatabase& banco, int mesa);

// Opens a tab for table `mesa` in one transaction: the table's row is locked
// and the open tab looked for again first, so two terminals answering Yes at
// once leave one tab (the second one throws). Returns the new CODIGO.
int AbreConta(const QSqlDatabase& banco, int mesa, const QDate& data, const QTime& hora, int caixa,
              int empresa);

// The rows of tab `codigo` in ORDEM order, with the calculated fields.
QVector<TLinhaItemMesa> ItensConta(const QSqlDatabase& banco, int codigo);
// CALC_DESCRICAO of a row.
QString DescricaoItem(const TLinhaItemMesa& l);
// Sum of CALC_TOTAL of the rows not cancelled.
velk::Currency TotalItens(const QVector<TLinhaItemMesa>& itens);

// The item grids of the table windows: one column per field in `colunas`,
// cancelled rows in red, the last row current.
enum class CampoItem { PRODUTO, QUANT, UNITARIO, TOTAL, ITEM, COD, GARCON };
void PreencheGrade(QTableWidget* grade, const QVector<TLinhaItemMesa>& itens,
                   const QList<CampoItem>& colunas);

// Creates one table (statement committed on its own); false on any error.
bool CriaMesa(const QSqlDatabase& banco, const QString& codigo, int empresa);

} // namespace mesas
