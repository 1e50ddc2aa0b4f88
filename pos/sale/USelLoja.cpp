/*
 * Lists the stores that have a stock row for one product and hands the chosen one back through
 * shared variables. Each show empties the model, picks the database, runs one query and turns
 * every row into a name item and a stock item. Those items also carry the store code and the exact
 * amount, so Seleciona needs nothing but the model. CodProdutoLoja must be set before the window
 * is shown, and LojaItem and EstoqueLojaItem are written just before the window accepts.
 */
#include "USelLoja.h"

#include "UBanco.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "UECF.h"
#include "UEntradaVenda.h"
#include "UVendaAtual.h"

#include <QKeyEvent>
#include <QSqlQuery>

namespace {
// The code is kept on the NOME item and the amount on the ESTOQUE item; asking the other column
// for a role gives an empty value.
constexpr int CodigoRole = Qt::UserRole + 1;
constexpr int ValorRole = Qt::UserRole + 2;
} // namespace

TfrmSelLoja::TfrmSelLoja(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    FModelo.setHorizontalHeaderLabels({QStringLiteral("Loja"), QStringLiteral("Estoque")});
    ui.DBGrid_Multiloja->setModel(&FModelo);
    ui.DBGrid_Multiloja->horizontalHeader()->setSectionResizeMode(NOME, QHeaderView::Stretch);
    ui.DBGrid_Multiloja->installEventFilter(this);
    connect(ui.DBGrid_Multiloja, &QTableView::doubleClicked, this, &TfrmSelLoja::Seleciona);
    if (DM)
        DM->ScaleForm(this, false);
}

void TfrmSelLoja::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FModelo.removeRows(0, FModelo.rowCount());
    // Both are needed, as DMVELK is dereferenced below. The two queries return code, name, product
    // and stock in the same order, so the loop can read them by position.
    const bool velk = ConectadoVELK && DMVELK;
    setWindowTitle(velk ? QStringLiteral("Selecione a loja [ VELK ]")
                        : QStringLiteral("Selecione a loja [ LOCAL ]"));
    QSqlDatabase db = velk ? DMVELK->IBDataVELK.Banco() : DM->IBDatabase.Banco();
    auto t = NovaTransacao(db);
    QSqlQuery q =
        velk
            ? ExecutaSql(db,
                         QStringLiteral("SELECT (L.COD_EMPRESA)CODIGO, L.NOME, (E.CODPROD)COD_PRO, "
                                        "E.ESTOQUE FROM LOJA_ESTOQUE E RIGHT JOIN LOJAS L ON "
                                        "L.COD_EMPRESA = E.CODLOJA WHERE CODPROD =:CODPROD"),
                         {{"CODPROD", CodProdutoLoja}})
            : ExecutaSql(db,
                         QStringLiteral("SELECT L.CODIGO, L.NOME, E.COD_PRO, E.ESTOQUE FROM "
                                        "LOJAS_ESTOQUE E RIGHT JOIN LOJAS L ON L.CODIGO = "
                                        "E.COD_LOJA WHERE COD_PRO =:COD_PRO"),
                         {{"COD_PRO", CodProdutoLoja}});
    while (q.next()) {
        // The back office's rows are told apart by the product, the local
        // ones by the store.
        const QString chave = (velk ? q.value(2) : q.value(0)).toString().trimmed();
        auto* nome = new QStandardItem(q.value(1).toString().trimmed());
        // A row with an empty key is still shown but gets no code, and Seleciona then refuses it.
        nome->setData(chave.isEmpty() ? QString() : q.value(0).toString().trimmed(), CodigoRole);
        const velk::Currency estoque = ValorMonetario(q.value(3));
        auto* qtd = new QStandardItem(velk::FormataValor(estoque, 3));
        // The scaled integer goes along so that the choice restores the exact amount instead of
        // parsing the text formatted for display.
        qtd->setData(QVariant::fromValue(estoque.Escalado()), ValorRole);
        FModelo.appendRow({nome, qtd});
    }
    q.finish();
    t->Commit();
    if (FModelo.rowCount() > 0)
        ui.DBGrid_Multiloja->selectRow(0);
    ui.DBGrid_Multiloja->setFocus();
}

bool TfrmSelLoja::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == ui.DBGrid_Multiloja && evento->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(evento)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            Seleciona();
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

void TfrmSelLoja::Seleciona() {
    const QModelIndex i = ui.DBGrid_Multiloja->currentIndex();
    const QString codigo =
        i.isValid() ? FModelo.item(i.row(), NOME)->data(CodigoRole).toString() : QString();
    // Covers both an empty grid and a row without a code; the window stays open for another
    // choice.
    if (codigo.isEmpty()) {
        MostraMensagem(QStringLiteral("Nenhum Loja selecionada!"), QStringLiteral("VELK NFC-e"),
                       QStringLiteral("INFO"));
        return;
    }
    LojaItem = codigo;
    EstoqueLojaItem =
        velk::Currency::DeEscalado(FModelo.item(i.row(), ESTOQUE)->data(ValorRole).toLongLong());
    accept();
}
