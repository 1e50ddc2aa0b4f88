/*
 * Builds a client query from the chosen search mode, keeps the full records in m_linhas and shows
 * eight of their fields in the grid. Row i of the grid must stay record i of m_linhas, since
 * choosing a client goes from the grid's current row back to the record. The chosen record has to
 * pass VerificaCadastroCliente before the sale's client, type and payment form are set. By
 * keyboard the path is Enter in the search field, Enter on the grid, Enter on the select button.
 */
#include "UConsCli.h"

#include "Func.h"
#include "UBanco.h"
#include "UDM.h"
#include "ULog.h"
#include "UTeclasConsulta.h"
#include "UVendaAtual.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>

namespace {

// Ends inside the WHERE clause, so each search mode can append its own AND or just an ORDER BY.
// The left join keeps clients that have no CONVENIO row.
const QString SqlBase = QStringLiteral(
    "SELECT C.BLOQUEADO_CLI, C.NOME_CLI, C.CNPJ_CLI, C.ENDRES_CLI, C.BAIRES_CLI, C.CODIGO_IBGE, "
    "C.CIDRES_CLI, C.ESTRES_CLI, C.NUMRES_CLI, C.CEPRES_CLI, C.COD_CON, C.TELRES_CLI, "
    "V.NOME_CON, C.COD_CLI, C.OBS_VENDA, C.LIMITE_CLI, C.TIPO_CREDITO_CLI, C.ATIVO_CLI, "
    "C.DOC_CLI, C.LIMITE_CHEQUE FROM CLIENTE C LEFT JOIN CONVENIO V ON V.COD_CON = C.COD_CON "
    "WHERE C.ATIVO_CLI = 'S' AND C.TIPO_CREDITO_CLI IN ('PR', 'PC', 'DN')");

// A column's text; a null column is empty (a null number is not "0").
QString Texto(const QSqlRecord& r, const char* nome) {
    const QVariant v = r.value(QString::fromLatin1(nome));
    return v.isNull() ? QString() : v.toString().trimmed();
}

} // namespace

// Checks run in a fixed order and stop at the first failure, so a client with several gaps is
// reported one gap at a time. Lengths are taken after trimming: "Rua" passes as an address with
// its 3 characters, while a 2-character city is refused. Fields that may be short, such as a house
// number "7" or the state, only have to be filled in.
QString VerificaCadastroCliente(const QSqlRecord& r) {
    auto curto = [&](const char* c) { return Texto(r, c).size() < 3; };
    auto vazio = [&](const char* c) { return Texto(r, c).isEmpty(); };
    if (vazio("CNPJ_CLI") || !ValidaCPFCNPJ(Texto(r, "CNPJ_CLI")))
        return QStringLiteral("Verifique o CPF/CNPJ do cliente!");
    if (curto("NOME_CLI"))
        return QStringLiteral("Verifique o NOME do cliente!");
    if (curto("ENDRES_CLI"))
        return QStringLiteral("Verifique o ENDEREÇO do cliente!");
    if (vazio("NUMRES_CLI"))
        return QStringLiteral("Verifique o NÚMERO do cliente!");
    if (vazio("CODIGO_IBGE"))
        return QStringLiteral("Verifique O CÓDIGO IBGE DA CIDADE do cliente!");
    if (curto("CIDRES_CLI"))
        return QStringLiteral("Verifique a CIDADE do cliente!");
    if (curto("BAIRES_CLI"))
        return QStringLiteral("Verifique o BAIRRO do cliente!");
    if (vazio("ESTRES_CLI"))
        return QStringLiteral("Verifique o ESTADO do cliente!");
    if (vazio("CEPRES_CLI"))
        return QStringLiteral("Verifique o CEP do cliente!");
    return {};
}

TFrmConsCli::TFrmConsCli(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    // The headings follow the order of Coluna and of the field list in BtnOkClick; a new column
    // has to be added in all three.
    m_modelo.setHorizontalHeaderLabels({QStringLiteral("CÓDIGO"), QStringLiteral("NOME DO CLIENTE"),
                                        QStringLiteral("CPF/CNPJ"), QStringLiteral("ENDEREÇO"),
                                        QStringLiteral("BAIRRO "), QStringLiteral("TELEFONE"),
                                        QStringLiteral("TP"), QStringLiteral("CONVÊNIO")});
    // The model comes before the column settings because the header has no columns to hide or size
    // until it is set.
    ui.DBGrid->setModel(&m_modelo);
    ui.DBGrid->setColumnHidden(TP, true);
    ui.DBGrid->setColumnHidden(CONVENIO, true);
    ui.DBGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the general mode above, which would otherwise overwrite the stretch of this
    // column.
    ui.DBGrid->horizontalHeader()->setSectionResizeMode(NOME, QHeaderView::Stretch);
    ui.DBGrid->verticalHeader()->hide();
    ui.DBGrid->setWordWrap(false);
    // The filters see keys before the widgets do, which is how Enter and F2 get a meaning of their
    // own in the grid and the search field.
    ui.DBGrid->installEventFilter(this);
    ui.EdtCons->installEventFilter(this);
    consulta::Maiusculas(ui.EdtCons);
    connect(ui.BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(ui.BtnLocalizar, &QPushButton::clicked, this, [this] { BtnLocalizarClick(); });
    connect(ui.DBGrid, &QTableView::doubleClicked, this, [this] { BtnLocalizarClick(); });
    connect(ui.BtnSair, &QPushButton::clicked, this, [this] { close(); });
    if (DM)
        DM->ScaleForm(this, false);
}

TFrmConsCli::~TFrmConsCli() = default;

void TFrmConsCli::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Each opening starts on mode 1, the search by name, with the select button off until a search
// finds rows.
void TFrmConsCli::FormShow() {
    ui.BtnLocalizar->setEnabled(false);
    ui.ComboCons->setCurrentIndex(1);
    ui.EdtCons->clear();
    ui.EdtCons->setFocus();
}

void TFrmConsCli::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Enter on the grid moves to "Selecionar": Enter there (either key) selects.
    if (consulta::EhEnter(event) && ui.BtnLocalizar->hasFocus() && ui.BtnLocalizar->isEnabled()) {
        ui.BtnLocalizar->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returning true consumes the key, so an Enter handled here doesn't also reach the dialog.
bool TFrmConsCli::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress)
        return QDialog::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    if (o == ui.EdtCons && consulta::EhEnter(k)) {
        BtnOkClick();
        return true;
    }
    if (o == ui.DBGrid && k->key() == Qt::Key_F2) {
        ui.EdtCons->setFocus();
        return true;
    }
    if (o == ui.DBGrid && consulta::EhEnter(k)) {
        ui.BtnLocalizar->setFocus();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// Mode 0 searches by code, 1 by the start of the name and any other by document. Invalid input
// returns before the old results are cleared, so they stay on screen.
void TFrmConsCli::BtnOkClick() {
    const QString texto = ui.EdtCons->text().trimmed();
    const int modo = ui.ComboCons->currentIndex();
    QString sql = SqlBase;
    QVariant valor;
    const char* parametro = nullptr;
    if (modo == 0) {
        // An empty code lists every client the base query allows, with no parameter to bind.
        if (texto.isEmpty()) {
            sql += QStringLiteral(" ORDER BY C.COD_CLI");
        } else {
            bool ok = false;
            const int codigo = texto.toInt(&ok);
            if (!ok) {
                ShowMessage(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
                ui.EdtCons->setFocus();
                return;
            }
            sql += QStringLiteral(" AND C.COD_CLI = :TEXTO");
            parametro = "TEXTO";
            valor = codigo;
        }
    } else if (modo == 1) {
        sql += QStringLiteral(" AND C.NOME_CLI LIKE :TEXTO ORDER BY C.NOME_CLI");
        parametro = "TEXTO";
        // A prefix search: "SILVA" becomes "SILVA%". An empty text becomes "%" and matches every
        // client with a name.
        valor = texto + u'%';
    } else {
        if (texto.isEmpty()) {
            ShowMessage(QStringLiteral("Digite o CNPJ/CPF"));
            ui.EdtCons->setFocus();
            return;
        }
        // Compared as typed, so the document has to match the stored text, punctuation included.
        sql += QStringLiteral(" AND C.CNPJ_CLI = :TEXTO");
        parametro = "TEXTO";
        valor = texto;
    }
    // Records and grid rows are emptied together to keep their indexes matched. If the query then
    // fails, both stay empty and BtnLocalizarClick finds no current row.
    m_linhas.clear();
    m_modelo.removeRows(0, m_modelo.rowCount());
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery q = parametro ? ExecutaSql(db, sql, {{parametro, valor}}) : ExecutaSql(db, sql);
        // The records are copied out, so they remain usable after the query is finished and the
        // transaction committed.
        m_linhas = TLinhasSql(q, db).Registros();
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Consulta de Cliente: ") + QString::fromUtf8(e.what()));
        ShowMessage(QString::fromUtf8(e.what()));
        return;
    }
    for (const QSqlRecord& r : m_linhas) {
        QList<QStandardItem*> linha;
        for (const char* c : {"COD_CLI", "NOME_CLI", "CNPJ_CLI", "ENDRES_CLI", "BAIRES_CLI",
                              "TELRES_CLI", "TIPO_CREDITO_CLI", "NOME_CON"})
            linha << new QStandardItem(r.value(QString::fromLatin1(c)).toString());
        // Blocked clients are drawn red; they may still be chosen.
        if (Texto(r, "BLOQUEADO_CLI") == u"S")
            for (QStandardItem* i : linha)
                i->setForeground(QColor(Qt::red));
        // The model takes ownership of the items, so they aren't deleted here.
        m_modelo.appendRow(linha);
    }
    if (m_linhas.empty()) {
        ui.BtnLocalizar->setEnabled(false);
    } else {
        ui.BtnLocalizar->setEnabled(true);
        // Focus on the first row lets two more presses of Enter choose it.
        ui.DBGrid->setFocus();
        ui.DBGrid->selectRow(0);
    }
}

void TFrmConsCli::BtnLocalizarClick() {
    const QModelIndex i = ui.DBGrid->currentIndex();
    // Double-click and button both arrive here, possibly with no current row; the upper bound
    // protects the index into m_linhas.
    if (!i.isValid() || i.row() >= int(m_linhas.size()))
        return;
    const QSqlRecord& r = m_linhas[size_t(i.row())];
    const QString falta = VerificaCadastroCliente(r);
    if (!falta.isEmpty()) {
        ShowMessage(falta);
        return;
    }
    // The sale's variables are written only from here on, so a refused client leaves the sale as
    // it was.
    CodClienteVenda = r.value(QStringLiteral("COD_CLI")).toInt();
    CNPJClienteVenda = Texto(r, "CNPJ_CLI");
    CodTipoVenda = 1;
    // The payment form is looked up by the code "DN", or is 0 when there is no data module.
    CodFormaPadrao = DM ? DM->BuscaFormaPagamento(QStringLiteral("DN")) : 0;
    const QString info2 =
        QStringLiteral("Cliente : ") + r.value(QStringLiteral("NOME_CLI")).toString();
    // info2 is captured by value, so the callback doesn't depend on this method's local variable.
    NaTelaVenda([info2](const TControlesTelaVenda& c) {
        if (c.info2)
            c.info2->setText(info2);
        if (c.info3)
            c.info3->setText(QStringLiteral("Tipo venda : A VISTA"));
    });
    accept();
}
