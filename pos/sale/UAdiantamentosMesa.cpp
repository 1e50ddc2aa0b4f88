/*
 * Lets the operator list, add and delete the advances stored under CodigoDaMesa in the server
 * database. Showing the window reads the rows and the currencies, then resets the entry fields;
 * adding converts the typed amount to reais, inserts it and runs that same pair of steps again.
 * IBAd mirrors the grid row by row, which is how a deletion finds the ORDEM of the selected line.
 * CodigoDaMesa must therefore be set before the window is shown.
 */
#include "UAdiantamentosMesa.h"

#include "UBanco.h"
#include "UDM.h"
#include "UDialog.h"
#include "ULog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>

using velk::Currency;

namespace {

// Goes through DM at each call, so DM must exist before the window is shown; the constructor
// itself touches no database.
QSqlDatabase Servidor() {
    return DM->IBServer.Banco();
}

} // namespace

TfrmAdiantamentosMesa::TfrmAdiantamentosMesa(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAdiantamentosMesa"));
    setWindowTitle(QStringLiteral("Adiantamento Mesa"));
    auto* g = new QGridLayout(this);
    cbbMoedas = new QComboBox(this);
    cbbMoedas->setObjectName(QStringLiteral("cbbMoedas"));
    edtValor = new QLineEdit(this);
    edtValor->setObjectName(QStringLiteral("edtValor"));
    edtValor->setAlignment(Qt::AlignRight);
    lblMoeda = new QLabel(this);
    lblMoeda->setObjectName(QStringLiteral("lblMoeda"));
    edtDescricao = new QLineEdit(this);
    edtDescricao->setObjectName(QStringLiteral("edtDescricao"));
    edtDescricao->setMaxLength(50);
    // textEdited fires for user edits only, so the setText below does not call this handler again.
    connect(edtDescricao, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper())
            edtDescricao->setText(t.toUpper());
    });
    DBGrid1 = new QTableWidget(0, 2, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral(" Descrição "), QStringLiteral(" Valor ")});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    g->addWidget(cbbMoedas, 0, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Valor Adiantamento :"), this), 1, 0);
    g->addWidget(lblMoeda, 1, 1);
    g->addWidget(edtValor, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Descrição :"), this), 2, 0);
    g->addWidget(edtDescricao, 2, 1, 1, 2);
    g->addWidget(DBGrid1, 3, 0, 1, 3);
    auto* barra = new QStatusBar(this);
    barra->setSizeGripEnabled(false);
    barra->showMessage(QStringLiteral(
        "[ F2 ] Novo   [ F3 ] Adiciona    [ F4 ] Navega    [ Del ] Apaga   [ESC] Sair"));
    g->addWidget(barra, 4, 0, 1, 3);
    resize(520, 380);
    // Key presses reach the focused grid before the dialog, so Del has to be caught by a filter on
    // the grid itself.
    DBGrid1->installEventFilter(this);
    connect(cbbMoedas, &QComboBox::currentIndexChanged, this, [this](int i) { MoedaEscolhida(i); });
}

void TfrmAdiantamentosMesa::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Releitura();
    Reinicia();
}

// Rebuilds the currency list, IBAd and the grid from the database. A failed read is only logged:
// the window still opens with PADRAO and whatever rows were read before the error.
void TfrmAdiantamentosMesa::Releitura() {
    IBAd.clear();
    // Clearing and refilling would otherwise fire currentIndexChanged and run MoedaEscolhida on a
    // half-built list.
    cbbMoedas->blockSignals(true);
    cbbMoedas->clear();
    // Each item carries its rate as text in the item data, where Adiciona reads it. PADRAO has
    // rate 1 and stays at index 0, which MoedaEscolhida relies on.
    cbbMoedas->addItem(QStringLiteral("PADRAO"), QStringLiteral("1"));
    try {
        TTransacao t(Servidor());
        QSqlQuery q = ExecutaSql(Servidor(),
                                 QStringLiteral("SELECT ORDEM, DESCRICAO, VALOR FROM "
                                                "ADIANTAMENTO_CONTA_CLIENTE WHERE CODIGO = :C "
                                                "ORDER BY ORDEM"),
                                 {{"C", CodigoDaMesa}});
        while (q.next())
            IBAd.push_back(
                {q.value(0).toInt(), q.value(1).toString().trimmed(), ValorMonetario(q.value(2))});
        q.finish();
        QSqlQuery m = ExecutaSql(Servidor(), QStringLiteral("SELECT DESCRICAO, COTACAO FROM MOEDAS "
                                                            "ORDER BY CODIGO"));
        while (m.next())
            cbbMoedas->addItem(m.value(0).toString().trimmed(),
                               ValorMonetario(m.value(1)).ParaTextoXml(4));
        m.finish();
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao ler os adiantamentos: ") + QString::fromUtf8(e.what()));
    }
    cbbMoedas->blockSignals(false);
    // Row i of the grid must show IBAd[i], because ApagaAtual uses the grid row as an index into
    // IBAd.
    DBGrid1->setRowCount(IBAd.size());
    for (int i = 0; i < IBAd.size(); ++i) {
        DBGrid1->setItem(i, 0, new QTableWidgetItem(IBAd[i].DESCRICAO));
        auto* v = new QTableWidgetItem(IBAd[i].VALOR.ParaTextoBr(2));
        v->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        DBGrid1->setItem(i, 1, v);
    }
    cbbMoedas->setCurrentIndex(0);
}

void TfrmAdiantamentosMesa::MoedaEscolhida(int indice) {
    // Index 0 or no selection shows R$; other currencies show the first three letters of their
    // description, so "DOLAR" gives "DOL".
    lblMoeda->setText(indice <= 0 ? QStringLiteral("R$") : cbbMoedas->itemText(indice).left(3));
}

void TfrmAdiantamentosMesa::Reinicia() {
    cbbMoedas->setCurrentIndex(0);
    // Called directly because setCurrentIndex emits nothing when index 0 is already selected,
    // which would leave the label unset on the first show.
    MoedaEscolhida(0);
    edtDescricao->clear();
    edtValor->setText(QStringLiteral("0,00"));
    edtValor->selectAll();
    cbbMoedas->setFocus();
}

void TfrmAdiantamentosMesa::Adiciona() {
    // Text that does not parse as a Brazilian-format amount counts as zero.
    const Currency valor = Currency::DeTextoBr(edtValor->text().trimmed()).value_or(Currency());
    const Currency cotacao =
        Currency::DeTextoXml(cbbMoedas->currentData().toString()).value_or(Currency::DeInteiro(1));
    // Only the amount in reais is stored, rounded half up to cents: 10,00 at a rate of 5,4355
    // gives 54,355, stored as 54.36.
    const Currency reais = valor.Multiplica(cotacao, velk::Arredondamento::MeioAcima, 2);
    try {
        TTransacao t(Servidor());
        // ORDEM is numbered within each CODIGO: the first advance gets 1, and after 1, 2 and 4 the
        // next gets 5, so a gap in the middle is not refilled.
        ExecutaSql(Servidor(),
                   QStringLiteral("INSERT INTO ADIANTAMENTO_CONTA_CLIENTE (CODIGO, ORDEM, VALOR, "
                                  "DESCRICAO) VALUES (:C, (SELECT COALESCE(MAX(ORDEM), 0) + 1 "
                                  "FROM ADIANTAMENTO_CONTA_CLIENTE WHERE CODIGO = :C2), :V, :D)"),
                   {{"C", CodigoDaMesa},
                    {"C2", CodigoDaMesa},
                    {"V", reais.ParaTextoXml(2)},
                    {"D", edtDescricao->text()}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro Inserindo Adiantamento: ") + QString::fromUtf8(e.what()));
        MostraMensagem(QStringLiteral("Erro Inserindo Adiantamento"),
                       QStringLiteral("Adiantamentos"), QStringLiteral("ERRO"));
    }
    // Runs after a failed insert too, so the list shows what the database holds and the typed
    // values are cleared.
    Releitura();
    Reinicia();
}

void TfrmAdiantamentosMesa::ApagaAtual() {
    const int linha = DBGrid1->currentRow();
    // With no row selected currentRow is -1, and Del does nothing.
    if (linha < 0 || linha >= IBAd.size())
        return;
    try {
        TTransacao t(Servidor());
        // CODIGO and ORDEM are both needed, since ORDEM repeats from one CODIGO to another.
        ExecutaSql(Servidor(),
                   QStringLiteral("DELETE FROM ADIANTAMENTO_CONTA_CLIENTE WHERE CODIGO = :C AND "
                                  "ORDEM = :O"),
                   {{"C", CodigoDaMesa}, {"O", IBAd[linha].ORDEM}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao apagar o adiantamento: ") + QString::fromUtf8(e.what()));
    }
    // IBAd and the grid drop the same index together, keeping later rows aligned without another
    // read.
    IBAd.remove(linha);
    DBGrid1->removeRow(linha);
}

void TfrmAdiantamentosMesa::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_F2:
        Reinicia();
        return;
    case Qt::Key_F3:
        Adiciona();
        return;
    case Qt::Key_F4:
        DBGrid1->setFocus();
        return;
    // Enter moves to the next field, as Tab does, instead of reaching QDialog's own handling of
    // the key.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        focusNextChild();
        return;
    default:
        QDialog::keyPressEvent(event); // Esc closes
    }
}

bool TfrmAdiantamentosMesa::eventFilter(QObject* objeto, QEvent* evento) {
    // Only Del on the grid deletes an advance; in the text fields it keeps its editing role.
    // Returning true stops the event here.
    if (objeto == DBGrid1 && evento->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Delete) {
        ApagaAtual();
        return true;
    }
    return QDialog::eventFilter(objeto, evento);
}
