/*
 * Lists sellers by name or code and hands the chosen one to the AoSelecionar callback. BtnOKClick
 * fills Modelo according to the search mode in ComboCons, and BtnLocalizarClick reads the choice
 * back from the grid's current row. The search mode is remembered in the ini file: FormShow
 * restores it and done saves it.
 */
#include "UConsVend.h"

#include "UBanco.h"
#include "UConfIni.h"
#include "UDM.h"
#include "UDialog.h"
#include "UECF.h"
#include "UEntradaVenda.h"

#include <QSqlQuery>

namespace {
const QString SecaoPosicao = QStringLiteral("PosicaoCombobox");
const QString ChavePosicao = QStringLiteral("FrmConsVend.ComboCons");
} // namespace

TFrmConsVend::TFrmConsVend(QWidget* parent) : TFrmConsNovo(parent) {
    setWindowTitle(QStringLiteral("Consulta de Vendedor"));
    Modelo.setHorizontalHeaderLabels({QStringLiteral("CÓD."), QStringLiteral("NOME"),
                                      QStringLiteral("COMISSÃO"), QStringLiteral("ATIVO")});
    ui.DBGrid->setModel(&Modelo);
    // Only valid once the model is set, because the header has no sections before that.
    ui.DBGrid->horizontalHeader()->setSectionResizeMode(NOME_VEND, QHeaderView::Stretch);
}

TFrmConsVend::~TFrmConsVend() = default;

void TFrmConsVend::FormShow() {
    TFrmConsNovo::FormShow();
    bool ok = false;
    const int posicao =
        TDM::LeIni(ConfIni::Caminho(), SecaoPosicao, ChavePosicao).trimmed().toInt(&ok);
    // A missing, non-numeric or out-of-range position falls back to the first mode.
    ui.ComboCons->setCurrentIndex(ok && posicao >= 0 && posicao < ui.ComboCons->count() ? posicao
                                                                                        : 0);
}

void TFrmConsVend::BtnOKClick() {
    Modelo.removeRows(0, Modelo.rowCount());
    const QString texto = ui.EdtCons->text().trimmed();
    QSqlDatabase db = DM->IBDatabase.Banco();
    auto t = NovaTransacao(db);
    QSqlQuery q;
    switch (ui.ComboCons->currentIndex()) {
    case 0:
        // CONTAINING matches anywhere and ignores case, so "ana" finds "MARIANA"; STARTING WITH in
        // the next case respects case.
        q = ExecutaSql(db,
                       QStringLiteral("SELECT * FROM VENDEDOR WHERE NOME_VEND CONTAINING :TEXTO "
                                      "ORDER BY NOME_VEND"),
                       {{"TEXTO", texto}});
        break;
    case 1:
        q = ExecutaSql(db,
                       QStringLiteral("SELECT * FROM VENDEDOR WHERE NOME_VEND STARTING WITH "
                                      ":TEXTO ORDER BY NOME_VEND"),
                       {{"TEXTO", texto}});
        break;
    default:
        // By code, a blank text lists everyone. Text that is no number converts to 0 and so
        // searches for code 0.
        if (texto.isEmpty())
            q = ExecutaSql(db, QStringLiteral("SELECT * FROM VENDEDOR ORDER BY COD_VEND"));
        else
            q = ExecutaSql(db, QStringLiteral("SELECT * FROM VENDEDOR WHERE COD_VEND = :COD"),
                           {{"COD", texto.toInt()}});
        break;
    }
    for (TLinhasSql l(q, db); l.next();) {
        QList<QStandardItem*> linha;
        // The order must follow the Coluna enum, by which BtnLocalizarClick picks its cells.
        linha << new QStandardItem(l.value(QStringLiteral("COD_VEND")).toString())
              << new QStandardItem(l.value(QStringLiteral("NOME_VEND")).toString().trimmed())
              << new QStandardItem(velk::FormataValor(
                     ValorMonetario(l.value(QStringLiteral("COMISSAO_VEND"))), 2))
              << new QStandardItem(l.value(QStringLiteral("ATIVO_VEND")).toString().trimmed());
        Modelo.appendRow(linha);
    }
    q.finish();
    t->Commit();
    // A selected first row lets the choice be made straight away, without moving in the grid.
    if (Modelo.rowCount() > 0)
        ui.DBGrid->selectRow(0);
    ui.DBGrid->setFocus();
}

void TFrmConsVend::BtnLocalizarClick() {
    const QModelIndex i = ui.DBGrid->currentIndex();
    if (!i.isValid())
        return;
    const int codigo = Modelo.item(i.row(), COD_VEND)->text().toInt();
    const QString nome = Modelo.item(i.row(), NOME_VEND)->text();
    // The refusal leaves the window open, so another seller can be picked.
    if (Tag == 2 && Modelo.item(i.row(), ATIVO_VEND)->text() == u"N") {
        ShowMessage(QStringLiteral("Vendedor não ativo"));
        return;
    }
    // With any other Tag the window only browses: choosing does nothing and does not close it.
    if (Tag != 2 && Tag != 6)
        return;
    // The callback runs before accept, so the caller has the seller by the time the window closes.
    if (AoSelecionar)
        AoSelecionar(codigo, nome);
    accept();
}

// Accepting and rejecting both pass through here, so the mode is saved either way.
void TFrmConsVend::done(int r) {
    try {
        // The value comes before the key here, unlike the argument order of LeIni. A failed write
        // is ignored, since a lost preference must not keep the window from closing.
        TDM::GravaIni(ConfIni::Caminho(), SecaoPosicao,
                      QString::number(ui.ComboCons->currentIndex()), ChavePosicao);
    } catch (const std::exception&) {
    }
    TFrmConsNovo::done(r);
}
