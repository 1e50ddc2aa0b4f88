/*
 * Lists the serial numbers of one product that have no NFC-e yet and leaves the chosen one in
 * NumeroSerieItem. Each show reloads the grid from the local database for CodProdutoSerie, which
 * must be set beforehand. Enter in the grid, a double click and the button all end in Seleciona,
 * which accepts the window only with a non-empty number.
 */
#include "USelSerie.h"

#include "UBanco.h"
#include "UDM.h"
#include "UDialog.h"
#include "UECF.h"
#include "UVendaAtual.h"

#include <QKeyEvent>
#include <QSqlQuery>

TfrmSelSerie::TfrmSelSerie(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    FModelo.setHorizontalHeaderLabels({QStringLiteral("Número de série")});
    ui.DBGrid1->setModel(&FModelo);
    ui.DBGrid1->horizontalHeader()->setStretchLastSection(true);
    ui.DBGrid1->installEventFilter(this);
    connect(ui.BtnSelecionar, &QPushButton::clicked, this, [this] { Seleciona(false); });
    connect(ui.DBGrid1, &QTableView::doubleClicked, this, [this] { Seleciona(false); });
    if (DM)
        DM->ScaleForm(this, false);
}

void TfrmSelSerie::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FModelo.removeRows(0, FModelo.rowCount());
    QSqlDatabase db = DM->IBDatabase.Banco();
    auto t = NovaTransacao(db);
    // A serial counts as free while its NFCE column is NULL.
    QSqlQuery q = ExecutaSql(db,
                             QStringLiteral("SELECT * FROM PRODUTO_SERIE WHERE NFCE IS NULL AND "
                                            "COD_PRO =:COD_PRO"),
                             {{"COD_PRO", CodProdutoSerie}});
    for (TLinhasSql l(q, db); l.next();)
        FModelo.appendRow(new QStandardItem(l.value(QStringLiteral("NSERIE")).toString()));
    q.finish();
    t->Commit();
    // With the first row selected, Enter can confirm at once; an empty list leaves no current row,
    // which Seleciona reports.
    if (FModelo.rowCount() > 0)
        ui.DBGrid1->selectRow(0);
    ui.DBGrid1->setFocus();
}

bool TfrmSelSerie::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == ui.DBGrid1 && evento->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(evento)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            Seleciona(true);
            // Returning true ends the key here, so that the dialog does not also handle Enter.
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

void TfrmSelSerie::Seleciona(bool grade) {
    const QModelIndex i = ui.DBGrid1->currentIndex();
    // The number is read back from the item's text, so what the grid shows is what is handed over,
    // less its outer blanks.
    const QString serie = i.isValid() ? FModelo.item(i.row())->text().trimmed() : QString();
    if (serie.isEmpty()) {
        MostraMensagem(grade ? QStringLiteral("Nenhum Número de Série selecionado!")
                             : QStringLiteral("Nenhuma Série selecionada!"),
                       QStringLiteral("VELK NFC-e"), QStringLiteral("INFO"));
        return;
    }
    NumeroSerieItem = serie;
    accept();
}
