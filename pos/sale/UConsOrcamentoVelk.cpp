/*
 * Lists closed sales documents from the back office, shows the payments and items of the current
 * one, and turns the ticked ones into NFC-e. Back-office rows are read in full over a shared
 * connection and kept as raw values in the list model, while the local copy is written over the
 * window's own connection. Each ticked row is made current, copied with its client, seller and
 * products into the quote tables, handed to the sale screen and then marked as sent. While a sale
 * is open no document is copied, and the window closes once the loop ends.
 */
#include "UConsOrcamentoVelk.h"

#include "Func.h"
#include "UConfIni.h"
#include "UConsOrcamento.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "UECFBanco.h"
#include "ULog.h"
#include "URelogio.h"
#include "USenhaLiberacao.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "UVendasCaixaDocumentos.h"
#include "UVendasCaixaVELK.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyleOption>
#include <optional>

using ecf::Texto;
using velk::Currency;

namespace {

const QString Erro = QStringLiteral("ERRO");
const QString Info = QStringLiteral("INFO");

// The back-office connection of the list, with what an earlier step left
// open committed. The list is read and committed at once: the closing that
// runs inside "Gerar NFC-e" posts to the back office on this connection.
QSqlDatabase Retaguarda() {
    // Throws instead of returning an unusable connection; the callers in this file catch it and
    // decide whether to log it or to show it.
    if (!DMVELK)
        throw EBancoErro("Sem conexão com o VELK");
    TConexaoFirebird& c = DMVELK->IBDataVELKVenda;
    if (!c.Connected())
        c.Connect();
    QSqlDatabase db = c.Banco();
    db.commit();
    return db;
}

// Every row of a back-office query, read in its own transaction.
std::vector<QSqlRecord> LeRetaguarda(const QString& sql, ParametrosSql parametros) {
    // The rows are copied out as records, so they stay usable after the query and its transaction
    // are gone and the caller can start further queries while walking them.
    QSqlDatabase db = Retaguarda();
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(db, sql, parametros);
    std::vector<QSqlRecord> linhas;
    for (TLinhasSql leitor(q); leitor.next();)
        linhas.push_back(leitor.Registro());
    t.Commit();
    return linhas;
}

// The detail grid and the import share this query, so the payments shown are the ones copied. The
// inner join leaves out a payment whose condition has no row in FORM_CODICAO.
const QString SqlPagamentos = QStringLiteral(
    "SELECT F.NREG, F.DAV, C.ID_CONTROLE, F.ID_CONDPGTO, C.DESCRICAO, F.VALOR FROM FORPGTO F "
    "JOIN FORM_CODICAO C ON C.ID = F.ID_CONDPGTO WHERE F.DAV = :NUM ORDER BY C.ID_CONTROLE");
const QString SqlItens =
    QStringLiteral("SELECT * FROM MOVPROD WHERE NUMERO = :NUM ORDER BY CODLANC");

// The text is for display; the raw value under UserRole is what ValorAtual and the tick handling
// read.
QStandardItem* Celula(const QVariant& valor, const QString& texto,
                      Qt::Alignment alinhamento = Qt::AlignLeft) {
    auto* item = new QStandardItem(texto);
    item->setData(valor, Qt::UserRole);
    item->setTextAlignment(alinhamento | Qt::AlignVCenter);
    return item;
}

// Trims the blanks Firebird pads CHAR columns with, which would otherwise defeat exact comparisons
// such as those in DescricaoPagamento.
QString Texto2(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

// The discount that brings quantity x unit price down to the document's
// line total; never negative (a line the rounding left a cent short stays so).
Currency DescontoDaLinha(const Currency& quant, const Currency& valor, const Currency& total) {
    // Quantity 3 at 6,67 is 20,01: against a total of 18,00 the discount is 2,01. Quantity 3 at
    // 3,33 is 9,99, below a total of 10,00, and gives zero.
    const Currency bruto = quant.Multiplica(valor, velk::Arredondamento::MeioAcima, 2);
    return bruto > total ? bruto - total : Currency();
}

QString Dinheiro(const QVariant& v) {
    return ValorMonetario(v).ParaTextoBr(2);
}

// The payment description as the closing window knows its forms.
QString DescricaoPagamento(const QString& descricao) {
    if (descricao == u"CHEQUE PRE")
        return QStringLiteral("CHEQUE");
    if (descricao == u"CARTAO CREDIT")
        return QStringLiteral("CARTAO CREDITO");
    return descricao;
}

void Mensagem(const QString& texto, const QString& tipo) {
    MostraMensagem(texto, TituloVELK(), tipo);
}

} // namespace

void TDelegadoSelecao::paint(QPainter* pintor, const QStyleOptionViewItem& opcao,
                             const QModelIndex& indice) const {
    // The style draws the cell's background and selection first, without text, and a check box
    // goes over it; the option is copied because the one received is const.
    QStyleOptionViewItem fundo = opcao;
    initStyleOption(&fundo, indice);
    fundo.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &fundo, pintor);
    QStyleOptionButton caixa;
    caixa.rect = opcao.rect.adjusted(2, 2, -2, -2);
    caixa.state = QStyle::State_Enabled |
                  (indice.data(Qt::UserRole).toInt() == 1 ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawControl(QStyle::CE_CheckBox, &caixa, pintor);
}

// ---- Creation and show ----------------------------------------------------------

TFrmConsOrcamentoVelk::TFrmConsOrcamentoVelk(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    ui.setupUi(this);
    setFixedSize(size());
    // These labels, the cells appended in BtnOkClick and the column constants must keep one order,
    // since values are written and read by position.
    Lista.setHorizontalHeaderLabels(
        {QString(), QStringLiteral("N. DAV"), QStringLiteral("DATA"), QStringLiteral("COD. VEND"),
         QStringLiteral("CLIENTE"), QStringLiteral("TIPO VENDA"), QStringLiteral("TOTAL"),
         QStringLiteral("STATUS"), QStringLiteral("NFC-e"), QStringLiteral("CODC"),
         QStringLiteral("DATAMOV"), QStringLiteral("DESCONTO"), QStringLiteral("ACRECDESCONT")});
    Pagamentos.setHorizontalHeaderLabels({QStringLiteral("Descrição"), QStringLiteral("Valor")});
    Itens.setHorizontalHeaderLabels({QStringLiteral("CÓDIGO"), QStringLiteral("DESCRICAO"),
                                     QStringLiteral("QUANT."), QStringLiteral("VALOR"),
                                     QStringLiteral("TOTAL"), QStringLiteral("SERIE")});
    ui.DBGrid1->setModel(&Lista);
    ui.DBGrid2->setModel(&Pagamentos);
    ui.DBGrid3->setModel(&Itens);
    ui.DBGrid1->setItemDelegateForColumn(SELECAO, &m_selecao);
    ui.DBGrid1->setColumnWidth(SELECAO, 28);
    ui.DBGrid1->setColumnWidth(NOMECLI, 330);
    // Hidden columns still hold data: ImportaDAV takes CODC, DATAMOV, DESCONTO and ACRECDESCONT
    // from them through ValorAtual.
    for (int c : {int(FORMAPGTO), int(CODC), int(DATAMOV), int(DESCONTO), int(ACRECDESCONT)})
        ui.DBGrid1->setColumnHidden(c, true);
    ui.DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(ui.ComboCons, &QComboBox::activated, this, &TFrmConsOrcamentoVelk::ComboConsChange);
    connect(ui.BtnOk, &QPushButton::clicked, this, &TFrmConsOrcamentoVelk::BtnOkClick);
    connect(ui.BtnSair, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui.Button1, &QPushButton::clicked, this, &TFrmConsOrcamentoVelk::Button1Click);
    connect(ui.CheckBox1, &QCheckBox::clicked, this, &TFrmConsOrcamentoVelk::BtnOkClick);
    connect(ui.chk_selecionar_todos, &QCheckBox::clicked, this,
            &TFrmConsOrcamentoVelk::chk_selecionar_todosClick);
    connect(ui.DBGrid1, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.column() == SELECAO)
            AlternaSelecao();
    });
    // setModel gives the view a new selection model, so this connection has to come after it;
    // changing the model later would need it made again.
    connect(ui.DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFrmConsOrcamentoVelk::AtualizaDetalhes);
    ui.EdtCons->setValidator(new TValidadorMaiusculas(ui.EdtCons));
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // The window gets its own connection to the same local database, so its transactions begin and
    // end apart from those on DM's connection. Only the settings are copied here; Local() connects
    // on first use.
    if (DM) {
        m_local.Server = DM->IBDatabase.Server;
        m_local.Database = DM->IBDatabase.Database;
        m_local.Port = DM->IBDatabase.Port;
    }
}

TFrmConsOrcamentoVelk::~TFrmConsOrcamentoVelk() {
    try {
        m_local.Disconnect();
    } catch (const std::exception&) {
    }
}

QSqlDatabase TFrmConsOrcamentoVelk::Local() {
    if (!m_local.Connected())
        m_local.Connect();
    return m_local.Banco();
}

void TFrmConsOrcamentoVelk::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrmConsOrcamentoVelk::FormShow() {
    ui.EdtDataIni->setDate(velk::Hoje());
    ui.EdtDataFin->setDate(velk::Hoje());
    dav::IndiceSalvo(*ui.ComboCons, ConfIni::ComboConsOrcamentoDAV, 1);
    ComboConsChange();
    ui.CBTipoPG->clear();
    ui.CBTipoPG->addItem(QStringLiteral("TODAS"));
    try {
        for (const QSqlRecord& r :
             LeRetaguarda(QStringLiteral("SELECT ID, DESCRICAO FROM FORM_CODICAO"), {}))
            ui.CBTipoPG->addItem(Texto2(r.value(QStringLiteral("DESCRICAO"))));
        // Restored only after the entries are in, because IndiceSalvo refuses an index not below
        // the count: with 5 forms plus TODAS, 0 to 5 are accepted.
        dav::IndiceSalvo(*ui.CBTipoPG, ConfIni::ComboTpgtoDAV, 0);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Formas de pagamento do VELK: ") + Texto(e));
    }
    BtnOkClick();
}

void TFrmConsOrcamentoVelk::ComboConsChange() {
    ui.GB2->setEnabled(true);
    const QString modo = ui.ComboCons->currentText();
    const bool datas = modo == u"DATA / FORMA PGTO";
    ui.GB3->setVisible(datas);
    dav::AplicaModo(ui,
                    datas              ? QStringLiteral("Data")
                    : modo == u"VALOR" ? QStringLiteral("Valor da DAV")
                                       : QStringLiteral("Número da DAV"),
                    datas, modo == u"VALOR", true);
}

// ---- Search -------------------------------------------------------------------

void TFrmConsOrcamentoVelk::BtnOkClick() {
    // Enter, the check box, the show and the end of Button1Click also call this directly. Once a
    // failed search has disabled the button, those calls stop here, as nothing in this code
    // enables it again.
    if (!ui.BtnOk->isEnabled())
        return;
    const QString modo = ui.ComboCons->currentText();
    // Takes closed, uncancelled sales that have at least one item. VALORVENDA is summed before
    // discounts: an item with total 18,00 and discount 2,00 adds 20,00. COALESCE is needed because
    // a null VAL_DESC would make the whole term null and SUM would skip that item.
    QString sql = QStringLiteral(
        "SELECT M.SELECAO, M.NUMERO, M.CODC, M.DATAMOV, M.DESCONTO, M.DATAFECHAMENTO, M.CODFUNC, "
        "M.NOMECLI, M.CANCELA, M.COD_CAIXA, M.STATUS, M.NFCE_NUM, M.NFCE_STATUS, M.NFCE_DATA, "
        "M.FORMAPGTO, M.ACRECDESCONT, (SELECT SUM(P.VALORTOTAL + COALESCE(P.VAL_DESC, 0)) FROM "
        "MOVPROD P WHERE P.NUMERO = M.NUMERO) AS VALORVENDA FROM MOV M WHERE EXISTS (SELECT 1 "
        "FROM MOVPROD P WHERE P.NUMERO = M.NUMERO) AND M.CONDPGTP = 'VENDA' AND M.STATUS = "
        "'FECHADO' AND (M.CANCELA IS NULL OR TRIM(M.CANCELA) = '')");
    QVariant chave;
    if (modo == u"CÓDIGO" || modo == u"VALOR") {
        if (ui.EdtCons->text().trimmed().isEmpty()) {
            ui.EdtCons->setFocus();
            return;
        }
        if (modo == u"CÓDIGO") {
            sql += QStringLiteral(" AND M.NUMERO = :CHAVE");
            chave = ui.EdtCons->text().trimmed().toLongLong();
        } else {
            const auto valor = dav::ValorConsulta(*ui.EdtCons);
            if (!valor)
                return;
            // Compares MOV's own VALORVENDA column, not the sum above, whose alias cannot be used
            // in the WHERE clause.
            sql += QStringLiteral(" AND M.VALORVENDA = :CHAVE");
            chave = valor->ParaTextoXml(2);
        }
    } else {
        // Filters by DATAMOV, while the DATA column of the list shows DATAFECHAMENTO, so the two
        // dates may differ.
        sql += QStringLiteral(" AND M.DATAMOV BETWEEN :INI AND :FIM");
        // Unticked, documents that already have an NFC-e number are left out; number and value
        // searches list them regardless.
        if (!ui.CheckBox1->isChecked())
            sql += QStringLiteral(" AND M.NFCE_NUM IS NULL");
    }
    // The payment form narrows each mode, not just the date search. EXISTS keeps one row per
    // document even when several of its payments match; a join would repeat it.
    const QString forma = ui.CBTipoPG->currentText().trimmed();
    const bool filtraForma = forma != u"TODAS";
    if (filtraForma)
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM FORPGTO F JOIN FORM_CODICAO C ON C.ID = "
                              "F.ID_CONDPGTO WHERE F.DAV = M.NUMERO AND C.DESCRICAO = :FORMA)");
    sql += QStringLiteral(" ORDER BY M.NUMERO DESC");
    // Cleared only after the checks above, so an empty field or a refused value leaves the former
    // list and its ticks in place.
    Lista.removeRows(0, Lista.rowCount());
    ListaAberta = false;
    try {
        // Only the parameters the text names are bound.
        const QVariant ini = ui.EdtDataIni->date(), fim = ui.EdtDataFin->date();
        std::vector<QSqlRecord> linhas;
        if (chave.isValid())
            linhas = filtraForma ? LeRetaguarda(sql, {{"CHAVE", chave}, {"FORMA", forma}})
                                 : LeRetaguarda(sql, {{"CHAVE", chave}});
        else
            linhas = filtraForma ? LeRetaguarda(sql, {{"INI", ini}, {"FIM", fim}, {"FORMA", forma}})
                                 : LeRetaguarda(sql, {{"INI", ini}, {"FIM", fim}});
        for (const QSqlRecord& r : linhas) {
            const auto v = [&r](const char* nome) { return r.value(QString::fromLatin1(nome)); };
            const QVariant nfce = v("NFCE_STATUS");
            Lista.appendRow({
                Celula(v("SELECAO").toInt() == 1 ? 1 : 0, QString()),
                Celula(v("NUMERO"), Texto2(v("NUMERO"))),
                Celula(v("DATAFECHAMENTO"),
                       v("DATAFECHAMENTO").toDate().toString(QStringLiteral("dd/MM/yyyy"))),
                Celula(v("CODFUNC"), Texto2(v("CODFUNC"))),
                Celula(v("NOMECLI"), Texto2(v("NOMECLI"))),
                Celula(v("FORMAPGTO"), Texto2(v("FORMAPGTO"))),
                Celula(v("VALORVENDA"), Dinheiro(v("VALORVENDA")), Qt::AlignRight),
                Celula(nfce,
                       nfce.isNull() ? QString() : TFrmConsOrcamento::CalcStatus(nfce.toInt())),
                Celula(v("NFCE_NUM"), Texto2(v("NFCE_NUM"))),
                Celula(v("CODC"), Texto2(v("CODC"))),
                Celula(v("DATAMOV"), Texto2(v("DATAMOV"))),
                Celula(v("DESCONTO"), Texto2(v("DESCONTO"))),
                Celula(v("ACRECDESCONT"), Texto2(v("ACRECDESCONT"))),
            });
        }
        ListaAberta = true;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Lista de DAVs do VELK: ") + Texto(e));
        Mensagem(QStringLiteral("Atenção: Certifique-se de esta utilizando o VELK versão ") +
                     QString::number(VersaoMinimaVELK) +
                     QStringLiteral(" ou superior, para continuar!\r\r") + Texto(e),
                 Erro);
        ui.BtnOk->setEnabled(false);
        ui.Button1->setEnabled(false);
        return;
    }
    if (Lista.rowCount() > 0)
        ui.DBGrid1->setCurrentIndex(Lista.index(0, NUMERO));
    // Setting the current row already refreshes the details through currentRowChanged; this call
    // covers an empty result, where the grids must be emptied.
    AtualizaDetalhes();
    ui.DBGrid1->setFocus();
}

QVariant TFrmConsOrcamentoVelk::ValorAtual(int coluna) const {
    const QModelIndex i = ui.DBGrid1->currentIndex();
    // With no current row this is an invalid QVariant, which converts to 0, so AtualizaDetalhes
    // stops at its number check.
    return i.isValid() ? Lista.item(i.row(), coluna)->data(Qt::UserRole) : QVariant();
}

void TFrmConsOrcamentoVelk::AtualizaDetalhes() {
    // Both grids are emptied before anything can fail or return, so they do not keep another
    // document's lines.
    Pagamentos.removeRows(0, Pagamentos.rowCount());
    Itens.removeRows(0, Itens.rowCount());
    const int numero = ValorAtual(NUMERO).toInt();
    if (numero <= 0)
        return;
    try {
        for (const QSqlRecord& r : LeRetaguarda(SqlPagamentos, {{"NUM", numero}}))
            Pagamentos.appendRow(
                {Celula({}, Texto2(r.value(QStringLiteral("DESCRICAO")))),
                 Celula({}, Dinheiro(r.value(QStringLiteral("VALOR"))), Qt::AlignRight)});
        for (const QSqlRecord& r : LeRetaguarda(SqlItens, {{"NUM", numero}}))
            Itens.appendRow(
                {Celula({}, Texto2(r.value(QStringLiteral("CODP")))),
                 Celula({}, Texto2(r.value(QStringLiteral("DESCRICAO")))),
                 Celula({}, ValorMonetario(r.value(QStringLiteral("QTDEMOV"))).ParaTextoBr(3)),
                 Celula({}, Dinheiro(r.value(QStringLiteral("VALORUNIT")))),
                 Celula({}, Dinheiro(r.value(QStringLiteral("VALORTOTAL")))),
                 Celula({}, Texto2(r.value(QStringLiteral("NSERIE_PROD"))))});
    } catch (const std::exception& e) {
        // Only logged, because this runs at each row change and a message would interrupt moving
        // through the list.
        GravaLog(QStringLiteral("Detalhes da DAV %1: %2").arg(numero).arg(Texto(e)));
    }
}

// ---- Selection ------------------------------------------------------------------

void TFrmConsOrcamentoVelk::AlternaSelecao() {
    const QModelIndex i = ui.DBGrid1->currentIndex();
    if (!i.isValid())
        return;
    QStandardItem* item = Lista.item(i.row(), SELECAO);
    item->setData(item->data(Qt::UserRole).toInt() == 1 ? 0 : 1, Qt::UserRole);
}

void TFrmConsOrcamentoVelk::chk_selecionar_todosClick() {
    const int marca = ui.chk_selecionar_todos->isChecked() ? 1 : 0;
    for (int linha = 0; linha < Lista.rowCount(); ++linha)
        Lista.item(linha, SELECAO)->setData(marca, Qt::UserRole);
    if (Lista.rowCount() > 0)
        ui.DBGrid1->setCurrentIndex(Lista.index(0, NUMERO));
}

// ---- Generate -------------------------------------------------------------------

void TFrmConsOrcamentoVelk::Button1Click() {
    if (!ListaAberta) {
        Mensagem(QStringLiteral("Nenhuma DAV encontrada!"), Info);
        return;
    }
    // The rows are collected first because their count sets vEnviar for the whole batch: one tick
    // passes false, two or more pass true.
    std::vector<int> marcadas;
    for (int linha = 0; linha < Lista.rowCount(); ++linha)
        if (Lista.item(linha, SELECAO)->data(Qt::UserRole).toInt() == 1)
            marcadas.push_back(linha);
    const bool vEnviar = marcadas.size() >= 2;
    for (const int linha : marcadas) {
        const QString numero = Lista.item(linha, NUMERO)->text();
        if (numero.isEmpty())
            continue;
        // ImportaDAV reads client, seller, date and amounts from the current row, not from its
        // argument, so this must come before it; without it, one document's number would be saved
        // with another's data.
        ui.DBGrid1->setCurrentIndex(Lista.index(linha, NUMERO));
        // The copy of a document in an open sale stays as that sale read it;
        // so does the copy of one already sold, which is not sold again.
        if (CodVendaAtual == 0) {
            if (DavJaVendida(numero.toLongLong()))
                continue;
            ImportaDAV(numero);
        }
        // A failure skips the status update, and the loop goes on with the next ticked row.
        if (!FrmVendasCaixa || !FrmVendasCaixa->GeraNFCE_Orcamento(numero.toLongLong(), vEnviar)) {
            Mensagem(QStringLiteral("Erro ao gerar NFC-e!"), Erro);
            continue;
        }
        try {
            QSqlDatabase db = Local();
            TTransacao t(db);
            ExecutaSql(db,
                       QStringLiteral("UPDATE ORCAMENTO SET COD_CAI = :CAI, STATUS = 3 WHERE "
                                      "CODIGO = :COD"),
                       {{"CAI", CodCaixa}, {"COD", CodOrcamentoImportado}});
            t.Commit();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Erro ao atualizar status da DAV: ") + Texto(e));
            Mensagem(QStringLiteral("Erro ao atualizar status da DAV!"), Erro);
        }
    }
    // A sale left open (its closing was left) is where the cashier goes back.
    if (CodVendaAtual > 0) {
        accept();
        return;
    }
    BtnOkClick();
}

void TFrmConsOrcamentoVelk::ImportaDAV(const QString& NDAV) {
    // The work is split into stages with separate commits. The earlier copy is deleted and
    // committed first, so a failure while writing the new quote rolls that quote back but does not
    // bring the earlier copy back.
    const qint64 numero = NDAV.toLongLong();
    const int codc = ValorAtual(CODC).toInt();
    const int codfunc = ValorAtual(CODFUNC).toInt();
    // Steps 1 to 3: the earlier copy, the client, the seller.
    try {
        QSqlDatabase db = Local();
        {
            TTransacao t(db);
            // Items go first because they are found through the ORCAMENTO row; with that row gone
            // the subquery would match nothing and leave them behind. Payments are keyed by the
            // document number and need no such order.
            ExecutaSql(db,
                       QStringLiteral("DELETE FROM ITENS_ORCAMENTO WHERE CODIGO IN (SELECT CODIGO "
                                      "FROM ORCAMENTO WHERE SEQUENCIA_DAV = :NUM)"),
                       {{"NUM", numero}});
            ExecutaSql(db, QStringLiteral("DELETE FROM ORCAMENTO WHERE SEQUENCIA_DAV = :NUM"),
                       {{"NUM", numero}});
            ExecutaSql(db,
                       QStringLiteral("DELETE FROM ORCAMENTO_FORMAS_PAGAMENTO WHERE DAV = :NUM"),
                       {{"NUM", numero}});
            t.Commit();
        }
        if (codc != CodClientePadrao) {
            // The lookup decides between updating the client and importing it, and is then
            // repeated on the result. ClienteCompleto is tested only when the second lookup
            // succeeds.
            if (BuscaCNPJCliente(codc))
                AtualizaClienteVELK(codc);
            else
                ImportaClienteVELK(codc);
            CodClienteVenda = codc;
            if (!BuscaCNPJCliente(codc) || !ClienteCompleto) {
                if (!MostraMensagem(QStringLiteral("Cadastro do cliente incompleto!\r\rDeseja "
                                                   "gerar a NFC-e como consumidor final?"),
                                    TituloVELK(), QStringLiteral("PERGUNTA")))
                    return;
                // Client 1 is the fallback when no higher default is set: a default of 7 gives 7,
                // while 0 gives 1.
                CodClienteVenda = CodClientePadrao > 1 ? CodClientePadrao : 1;
            }
        }
        // The seller needs a local row, as the local window joins quotes to VENDEDOR and would not
        // list one without it. An unknown code gets a row named 'FUNC'.
        TTransacao t(db);
        QSqlQuery v = ExecutaSql(db, QStringLiteral("SELECT 1 FROM VENDEDOR WHERE COD_VEND = :V"),
                                 {{"V", codfunc}});
        const bool existe = v.next();
        v.finish();
        if (!existe)
            ExecutaSql(db,
                       QStringLiteral("INSERT INTO VENDEDOR (COD_VEND, NOME_VEND, ATIVO_VEND) "
                                      "VALUES (:V, 'FUNC', 'S')"),
                       {{"V", codfunc}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao importar DAV %1: %2").arg(NDAV, Texto(e)));
        Mensagem(QStringLiteral("Erro ao importar DAV!"), Erro);
        return;
    }
    // Steps 5 to 9: the quote, its items and payments in one transaction.
    std::optional<TTransacao> t;
    // t lives outside the try so that the handler can roll it back, and is optional because it
    // opens only once both back-office reads have succeeded.
    try {
        const auto itens = LeRetaguarda(SqlItens, {{"NUM", numero}});
        const auto pagamentos = LeRetaguarda(SqlPagamentos, {{"NUM", numero}});
        QSqlDatabase db = Local();
        t.emplace(db);
        QSqlQuery m = ExecutaSql(db, QStringLiteral("SELECT MAX(CODIGO) FROM ORCAMENTO"));
        // On an empty table MAX gives one row holding null, which becomes 0, so the first key is
        // 1; a highest key of 41 gives 42. The variable outlives this method: the items, the
        // payments and Button1Click's status update use the same key.
        CodOrcamentoImportado = (m.next() ? m.value(0).toInt() : 0) + 1;
        m.finish();
        // TOTAL is the sum before discounts, as the list computed it; DESCONTO and ACRECDESCONT go
        // in their own columns. Status 0 keeps the copy open until Button1Click sets 3.
        ExecutaSql(
            db,
            QStringLiteral("INSERT INTO ORCAMENTO (CODIGO, SEQUENCIA_DAV, COD_EMP, DATA, "
                           "COD_CLI, COD_TPV, COD_VEND, ACRECDESCONT, DESCONTO, TOTAL, "
                           "STATUS, COO, COO_VENDA, CCF_VENDA, COD_CAI, CHAVE) VALUES (:COD, "
                           ":NUM, 1, :DATA, :CLI, 1, :VEND, :AD, :DESC, :TOTAL, 0, 0, 0, 0, "
                           ":CAI, '0')"),
            {{"COD", CodOrcamentoImportado},
             {"NUM", numero},
             {"DATA", ValorAtual(DATAMOV).toDate()},
             {"CLI", CodClienteVenda},
             {"VEND", codfunc},
             {"AD", ValorAtual(ACRECDESCONT)},
             {"DESC", ValorAtual(DESCONTO)},
             {"TOTAL", ValorMonetario(ValorAtual(VALORVENDA)).ParaTextoXml(2)},
             {"CAI", CodCaixa}});
        int ordem = 0;
        QStringList rejeitados;
        for (const QSqlRecord& r : itens) {
            const QString codp = Texto2(r.value(QStringLiteral("CODP")));
            try {
                // Shared flag, set back to true for each product so that one incomplete product
                // does not reject those after it.
                DadosFiscaisCompletos = true;
                if (VerificaDadosFiscaisProduto(codp))
                    AtualizaProdutoVELK(codp, true);
                else
                    ImportaProdutoVELK(codp);
                if (!DadosFiscaisCompletos) {
                    // Rejected codes are collected for a single message after the loop; the other
                    // items are still imported.
                    rejeitados << codp;
                    continue;
                }
                // With quantity 3, total 18,00 and discount 2,00, the gross is 20,00, the unit
                // price rounds to 6,67 and DescontoDaLinha gives 2,01, so 3 x 6,67 less 2,01 is
                // 18,00 again.
                const Currency quant = ValorMonetario(r.value(QStringLiteral("QTDEMOV")));
                const Currency bruto = ValorMonetario(r.value(QStringLiteral("VALORTOTAL"))) +
                                       ValorMonetario(r.value(QStringLiteral("VAL_DESC")));
                // A zero quantity cannot be divided by; it, like a negative one, takes the gross
                // itself as the unit price.
                const Currency valor = quant > Currency()
                                           ? bruto.Divide(quant, velk::Arredondamento::MeioPar, 2)
                                           : bruto;
                // The line's discount goes with it, so that the sale charges
                // the document's line total; it also takes up the cents the
                // unit price lost to rounding.
                const Currency desconto = DescontoDaLinha(
                    quant, valor, ValorMonetario(r.value(QStringLiteral("VALORTOTAL"))));
                ExecutaSql(db,
                           QStringLiteral("INSERT INTO ITENS_ORCAMENTO (CODIGO, ORDEM, COD_PRO, "
                                          "DESCONTO, COD_EMP, QUANT, VALOR, PRODUTO_PROMOCAO, "
                                          "CANCELADO, NSERIE) VALUES (:COD, :ORDEM, :PRO, "
                                          ":DESCONTO, 1, :QUANT, :VALOR, 'N', 0, :NSERIE)"),
                           {{"COD", CodOrcamentoImportado},
                            {"ORDEM", ordem + 1},
                            {"PRO", codp.toInt()},
                            {"DESCONTO", desconto.ParaTextoXml(2)},
                            {"QUANT", quant.ParaTextoXml(3)},
                            {"VALOR", valor.ParaTextoXml(2)},
                            {"NSERIE", r.value(QStringLiteral("NSERIE_PROD"))}});
                // Advanced only after the insert, so rejected or failed items leave no gap in
                // ORDEM.
                ++ordem;
            } catch (const std::exception& e) {
                // Caught inside the loop: the message names the product, and the remaining items
                // still go into the same transaction.
                Mensagem(QStringLiteral("Erro ao importar produto: ") + codp +
                             QStringLiteral("\r\r") + Texto(e),
                         Erro);
            }
        }
        if (!rejeitados.isEmpty())
            Mensagem(QStringLiteral("Produto(s) não importado(s), dados fiscais incompletos! "
                                    "Verifique:\r\r") +
                         rejeitados.join(QStringLiteral(", ")),
                     Erro);
        for (const QSqlRecord& p : pagamentos) {
            const auto v = [&p](const char* nome) { return p.value(QString::fromLatin1(nome)); };
            // A payment that fails is reported with its identifiers and the next one is tried; the
            // error does not reach the outer handler, so the quote is still committed.
            try {
                ExecutaSql(db,
                           QStringLiteral("INSERT INTO ORCAMENTO_FORMAS_PAGAMENTO (CODIGO, DAV, "
                                          "ID_CONTROLE, ID_CONDPGTO, DESCRICAO, VALOR) VALUES "
                                          "(:COD, :DAV, :CONTROLE, :COND, :DESCR, :VALOR)"),
                           {{"COD", CodOrcamentoImportado},
                            {"DAV", v("DAV")},
                            {"CONTROLE", v("ID_CONTROLE")},
                            {"COND", v("ID_CONDPGTO")},
                            {"DESCR", DescricaoPagamento(Texto2(v("DESCRICAO")))},
                            {"VALOR", ValorMonetario(v("VALOR")).ParaDouble()}});
            } catch (const std::exception& e) {
                Mensagem(QStringLiteral("Erro ao importar pagamento: \r\rCódigo interno: ") +
                             Texto2(v("NREG")) + QStringLiteral("\rForma pgto: ") +
                             Texto2(v("ID_CONTROLE")) + QStringLiteral("\rCondição pgto: ") +
                             Texto2(v("ID_CONDPGTO")) + QStringLiteral("\rDescrição: ") +
                             Texto2(v("DESCRICAO")) + QStringLiteral("\r\r") + Texto(e),
                         Erro);
            }
        }
        t->Commit();
    } catch (const std::exception& e) {
        // t is empty if a back-office read failed, and may already have ended when the error came
        // from the commit, so both are tested.
        if (t && t->Ativa())
            t->Rollback();
        GravaLog(QStringLiteral("Erro ao importar DAV do VELK %1: %2").arg(NDAV, Texto(e)));
        Mensagem(QStringLiteral("Erro ao importar DAV do VELK!\r\r") + Texto(e), Erro);
    }
}

// ---- Keys and close ---------------------------------------------------------------

bool TFrmConsOrcamentoVelk::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress)
        return QDialog::eventFilter(objeto, evento);
    auto* tecla = static_cast<QKeyEvent*>(evento);
    const int key = tecla->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (objeto == ui.DBGrid1 || objeto == ui.DBGrid3) {
        // Enter in the document or the item grid generates from the ticked rows, not from the row
        // under the cursor.
        if (enter) {
            Button1Click();
            return true;
        }
        // A key that yields a character, such as Space, toggles the tick on that column. Tab also
        // yields one and is excluded so that it can still leave the cell; arrows yield none.
        if (objeto == ui.DBGrid1 && key != Qt::Key_Tab && !tecla->text().isEmpty() &&
            ui.DBGrid1->currentIndex().column() == SELECAO) {
            AlternaSelecao();
            return true;
        }
    } else if (enter && objeto == ui.EdtCons) {
        BtnOkClick();
        return true;
    } else if (enter && objeto == ui.EdtDataIni) {
        ui.EdtDataFin->setFocus();
        return true;
    } else if (enter && objeto == ui.EdtDataFin) {
        ui.BtnOk->setFocus();
        return true;
    } else if (objeto == ui.EdtCons && !tecla->text().isEmpty()) {
        const QChar c = tecla->text().at(0);
        // Ctrl+C, Ctrl+V and Ctrl+X come as control characters.
        if (!dav::CaractereAceito(c, QStringLiteral(",\x03\x16\x18")))
            return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

void TFrmConsOrcamentoVelk::done(int r) {
    // Saving here covers each way of closing, since accept, reject and the close button end in
    // done.
    FormClose();
    QDialog::done(r);
}

void TFrmConsOrcamentoVelk::FormClose() {
    try {
        ConfIni::Grava(ConfIni::ComboConsOrcamentoDAV,
                       QString::number(ui.ComboCons->currentIndex()));
        ConfIni::Grava(ConfIni::ComboTpgtoDAV, QString::number(ui.CBTipoPG->currentIndex()));
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Posição da consulta de DAVs do VELK: ") + Texto(e));
    }
}
