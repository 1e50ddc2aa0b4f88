/*
 * Fills a list of payment forms from the database each time the dialog is shown and hands back the
 * one chosen. The dialog returns no object: Seleciona writes the two globals and then accepts, so
 * after a cancel they keep their earlier values.
 */
#include "UFormasPagamento.h"

#include "UBanco.h"
#include "UDM.h"
#include "UECF.h"
#include "ULog.h"
#include "UVendaAtual.h"

#include <QKeyEvent>
#include <QSqlQuery>

namespace {
// Both values are stored on the description item, so Seleciona reads that column whichever cell of
// the row is current.
constexpr int CodigoRole = Qt::UserRole + 1;
constexpr int TabelaRole = Qt::UserRole + 2;
} // namespace

QString CalcTabela(int tabelaPreco) {
    switch (tabelaPreco) {
    case 0:
        return QStringLiteral("TABELA - A VISTA");
    case 1:
        return QStringLiteral("TABELA - A PRAZO");
    default:
        return {};
    }
}

TFrmFormasPagamento::TFrmFormasPagamento(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    ui.DBGrid1->setModel(&CDSFormas);
    ui.DBGrid1->horizontalHeader()->hide();
    ui.DBGrid1->verticalHeader()->hide();
    ui.DBGrid1->installEventFilter(this);
    if (DM)
        DM->ScaleForm(this, false);
}

void TFrmFormasPagamento::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CDSFormas.clear();
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        // Rows with a null TIPO are left out too, because the comparison with <> is then not true
        // in SQL.
        QSqlQuery q =
            ExecutaSql(db, QStringLiteral("SELECT CODIGO, DESCRICAO, TABELA_PRECO FROM "
                                          "FORMAS_PAGAMENTO WHERE TIPO <> 'TR' and TIPO <> "
                                          "'TV' ORDER BY CODIGO"));
        while (q.next()) {
            auto* descricao = new QStandardItem(q.value(1).toString().trimmed());
            descricao->setData(q.value(0).toInt(), CodigoRole);
            // A null TABELA_PRECO reads as 0, so that form is listed with the text of table 0.
            descricao->setData(q.value(2).toInt(), TabelaRole);
            CDSFormas.appendRow({descricao, new QStandardItem(CalcTabela(q.value(2).toInt()))});
        }
        q.finish();
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao buscar as formas de pagamento: ") +
                 QString::fromUtf8(e.what()));
        ShowMessage(QStringLiteral("Erro ao buscar as formas de pagamento"));
    }
    // clear() in showEvent also drops the columns, so the stretch is set again once the rows are
    // back.
    ui.DBGrid1->horizontalHeader()->setSectionResizeMode(DESCRICAO, QHeaderView::Stretch);
    if (CDSFormas.rowCount() > 0)
        ui.DBGrid1->selectRow(0);
    ui.DBGrid1->setFocus();
}

bool TFrmFormasPagamento::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == ui.DBGrid1 && evento->type() == QEvent::KeyPress) {
        // Enter is taken here before the grid or the dialog's default button can act on it.
        const int k = static_cast<QKeyEvent*>(evento)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            Seleciona();
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

void TFrmFormasPagamento::Seleciona() {
    const QModelIndex i = ui.DBGrid1->currentIndex();
    // With an empty list there is no current row, and Enter leaves the dialog open.
    if (!i.isValid())
        return;
    const QStandardItem* linha = CDSFormas.item(i.row(), DESCRICAO);
    TabelaPrecoVenda = linha->data(TabelaRole).toInt();
    CodFormaPadrao = linha->data(CodigoRole).toInt();
    accept();
}
