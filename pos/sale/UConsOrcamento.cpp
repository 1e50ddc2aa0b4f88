/*
 * Lists the quotes stored in the local database and lets the cashier sell one or take it off the
 * open list. The chosen mode decides which key field is shown and which condition is added to one
 * common query; the rows go into the list model, whose hidden last column carries the key that the
 * two action buttons use. Both actions end in the same status update, with or without the
 * register's code. The mode is remembered between uses: it is restored on show and saved in the
 * closing step. The helpers at the top also serve the back-office window.
 */
#include "UConsOrcamento.h"

#include "Func.h"
#include "UBanco.h"
#include "UConfIni.h"
#include "UDM.h"
#include "UDialog.h"
#include "UECFBanco.h"
#include "ULog.h"
#include "URelogio.h"
#include "USenhaLiberacao.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QSqlQuery>

using ecf::NovaTransacao;
using ecf::Texto;
using velk::Currency;

namespace dav {

std::optional<Currency> ValorConsulta(QLineEdit& campo) {
    campo.setText(campo.text().replace(u'.', u','));
    const QString texto = campo.text().trimmed();
    const auto valor = Currency::DeTextoBr(texto);
    if (!valor) {
        MostraMensagem(QStringLiteral("Verifique o valor digitado e tente novamente!\r\r'") +
                           texto + QStringLiteral("' não é um valor válido"),
                       TituloVELK(), QStringLiteral("ERRO"));
        campo.setFocus();
    }
    return valor;
}

void IndiceSalvo(QComboBox& combo, const ConfIni::Chave& chave, int padrao) {
    // The default goes in first, so unreadable text or an index past the end leaves it in place:
    // with 4 entries, a saved "3" is taken and "4" is not. Setting the index in code does not emit
    // activated, so FormShow has to call ComboConsChange itself.
    combo.setCurrentIndex(padrao);
    bool ok = false;
    const int salvo = ConfIni::Le(chave).trimmed().toInt(&ok);
    if (ok && salvo >= 0 && salvo < combo.count())
        combo.setCurrentIndex(salvo);
}

bool CaractereAceito(QChar c, const QString& extras) {
    const ushort u = c.unicode();
    return c.isNull() || c.isDigit() || u == 8 || u == 13 || extras.contains(c);
}

} // namespace dav

namespace {

const QString Erro = QStringLiteral("ERRO");
const QString Info = QStringLiteral("INFO");

// Ends in the WHERE clause so that a mode can append its own AND. The joins are inner ones: a
// quote whose client, sale type, seller or company row is missing does not appear in any mode.
const QString SqlLista = QStringLiteral(
    "SELECT O.*, C.NOME_CLI, C.ENDRES_CLI, C.CNPJ_CLI, T.NOME_TPV, V.NOME_VEND, E.RAZAO_EMP, "
    "E.CNPJ_EMP FROM ORCAMENTO O JOIN CLIENTE C ON C.COD_CLI = O.COD_CLI JOIN TIPO_VENDA T ON "
    "T.COD_TPV = O.COD_TPV JOIN VENDEDOR V ON V.COD_VEND = O.COD_VEND JOIN EMPRESA E ON "
    "E.COD_EMP = O.COD_EMP WHERE O.COD_EMP = :EMP");

QStandardItem* Celula(const QString& texto, Qt::Alignment alinhamento = Qt::AlignLeft) {
    auto* item = new QStandardItem(texto);
    item->setTextAlignment(alinhamento | Qt::AlignVCenter);
    return item;
}

} // namespace

QString TFrmConsOrcamento::CalcStatus(int status) {
    switch (status) {
    case 0:
        return QStringLiteral("ABERTO");
    case 1:
        return QStringLiteral("FECHADO");
    case 3:
        return QStringLiteral("ENVIADO NFC-E");
    default:
        return {};
    }
}

TFrmConsOrcamento::TFrmConsOrcamento(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    ui.setupUi(this);
    setFixedSize(size());
    // The labels, the cells built in BtnOkClick and the Coluna enum must keep the same order, as
    // rows are read back by enum position.
    Lista.setHorizontalHeaderLabels(
        {QStringLiteral("N. DAV"), QStringLiteral("NFC-e"), QStringLiteral("STATUS NFC-e"),
         QStringLiteral("DATA"), QStringLiteral("TOTAL"), QStringLiteral("CLIENTE"),
         QStringLiteral("TIPO VENDA"), QStringLiteral("VENDEDOR"), QStringLiteral("CODIGO")});
    ui.DBGrid1->setModel(&Lista);
    ui.DBGrid1->setColumnHidden(NOME_VEND, true);
    ui.DBGrid1->setColumnHidden(CODIGO, true);
    const std::pair<Coluna, int> larguras[] = {{SEQUENCIA_DAV, 70}, {NFCE, 60},  {CALC_STATUS, 110},
                                               {DATA, 85},          {TOTAL, 90}, {NOME_CLI, 160}};
    for (const auto& [coluna, largura] : larguras)
        ui.DBGrid1->setColumnWidth(coluna, largura);
    ui.EdtDataIni->setDate(velk::Hoje());
    ui.EdtDataFin->setDate(velk::Hoje());
    connect(ui.ComboCons, &QComboBox::activated, this, &TFrmConsOrcamento::ComboConsChange);
    connect(ui.BtnOk, &QPushButton::clicked, this, &TFrmConsOrcamento::BtnOkClick);
    connect(ui.BtnSair, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui.Button1, &QPushButton::clicked, this, &TFrmConsOrcamento::Button1Click);
    connect(ui.Button2, &QPushButton::clicked, this, &TFrmConsOrcamento::Button2Click);
    ui.EdtCons->setValidator(new TValidadorMaiusculas(ui.EdtCons));
    // Filtering each child lets eventFilter see a key before the focused widget uses it; widgets
    // created after this loop are not covered.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    if (DM)
        DM->ScaleForm(this, false);
}

TFrmConsOrcamento::~TFrmConsOrcamento() = default;

void TFrmConsOrcamento::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising; skipping
    // them keeps the search and its current row.
    if (!event->spontaneous())
        FormShow();
}

void TFrmConsOrcamento::FormShow() {
    ui.EdtDataIni->setDate(velk::Hoje());
    ui.EdtDataFin->setDate(velk::Hoje());
    dav::IndiceSalvo(*ui.ComboCons, ConfIni::ComboConsOrcamento, 2);
    ComboConsChange();
    BtnOkClick();
}

void TFrmConsOrcamento::ComboConsChange() {
    const QString modo = ui.ComboCons->currentText();
    ui.GB2->setEnabled(modo != u"EM ABERTO");
    dav::AplicaModo(ui,
                    modo == u"CÓDIGO"  ? QStringLiteral("Número da DAV")
                    : modo == u"DATA"  ? QStringLiteral("Data")
                    : modo == u"VALOR" ? QStringLiteral("Valor da DAV")
                                       : QString(),
                    modo == u"DATA", modo == u"VALOR", modo != u"EM ABERTO");
}

void TFrmConsOrcamento::BtnOkClick() {
    const QString modo = ui.ComboCons->currentText();
    // An early return, for an empty or unreadable key, leaves the list cleared and ListaAberta
    // false, so QuoteAtual answers 0 and neither button acts on an old row.
    Lista.removeRows(0, Lista.rowCount());
    ListaAberta = false;
    QString sql = SqlLista;
    QVariant chave;
    if (modo == u"CÓDIGO" || modo == u"VALOR") {
        if (ui.EdtCons->text().trimmed().isEmpty()) {
            ui.EdtCons->setFocus();
            return;
        }
        if (modo == u"CÓDIGO") {
            sql += QStringLiteral(" AND O.SEQUENCIA_DAV = :CHAVE");
            // Text that is not a whole number converts to 0, so the search then asks for quote
            // number 0.
            chave = ui.EdtCons->text().trimmed().toLongLong();
        } else {
            const auto valor = dav::ValorConsulta(*ui.EdtCons);
            if (!valor)
                return;
            sql += QStringLiteral(" AND O.TOTAL = :CHAVE");
            chave = valor->ParaTextoXml(2);
        }
    } else if (modo == u"DATA") {
        // BETWEEN takes in both ends, so equal dates ask for that one day.
        sql += QStringLiteral(" AND O.DATA BETWEEN :INI AND :FIM ORDER BY O.CODIGO");
    } else {
        sql += QStringLiteral(" AND O.STATUS = 0 ORDER BY O.CODIGO");
    }
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        // chave is set only by the number and value modes; it picks the parameter list that
        // matches the placeholders in the text.
        TLinhasSql q(modo == u"DATA" ? ExecutaSql(db, sql,
                                                  {{"EMP", CodEmpresa},
                                                   {"INI", ui.EdtDataIni->date()},
                                                   {"FIM", ui.EdtDataFin->date()}})
                     : chave.isValid()
                         ? ExecutaSql(db, sql, {{"EMP", CodEmpresa}, {"CHAVE", chave}})
                         : ExecutaSql(db, sql, {{"EMP", CodEmpresa}}),
                     db);
        while (q.next()) {
            const QVariant nfce = q.value(QStringLiteral("NFCE"));
            // A null STATUS is passed as -1 to give a blank cell; toInt alone would turn it into 0
            // and show "ABERTO".
            Lista.appendRow({
                Celula(q.value(QStringLiteral("SEQUENCIA_DAV")).toString()),
                Celula(nfce.isNull() ? QString() : nfce.toString()),
                Celula(CalcStatus(q.value(QStringLiteral("STATUS")).isNull()
                                      ? -1
                                      : q.value(QStringLiteral("STATUS")).toInt())),
                Celula(q.value(QStringLiteral("DATA"))
                           .toDate()
                           .toString(QStringLiteral("dd/MM/yyyy"))),
                Celula(QStringLiteral("R$ ") +
                           ValorMonetario(q.value(QStringLiteral("TOTAL"))).ParaTextoBr(2, false),
                       Qt::AlignRight),
                Celula(q.value(QStringLiteral("NOME_CLI")).toString().trimmed()),
                Celula(q.value(QStringLiteral("NOME_TPV")).toString().trimmed()),
                Celula(q.value(QStringLiteral("NOME_VEND")).toString().trimmed()),
                Celula(q.value(QStringLiteral("CODIGO")).toString()),
            });
        }
        t->Commit();
    } catch (const std::exception& e) {
        // Not the window's to answer: logged as the program's handler does.
        GravaLog(QStringLiteral("Lista de DAVs: ") + Texto(e));
    }
    ListaAberta = true;
    ui.DBGrid1->setFocus();
    if (Lista.rowCount() > 0)
        ui.DBGrid1->setCurrentIndex(Lista.index(0, SEQUENCIA_DAV));
}

int TFrmConsOrcamento::QuoteAtual() const {
    const QModelIndex i = ui.DBGrid1->currentIndex();
    return ListaAberta && i.isValid() ? Lista.item(i.row(), CODIGO)->text().toInt() : 0;
}

bool TFrmConsOrcamento::MarcaEnviada(int codigo, bool comCaixa) {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = NovaTransacao(db);
        // Status 3 serves both a sold quote and one taken off the list; either way it leaves the
        // "EM ABERTO" search, which asks for status 0. The register's code is written only for a
        // sale.
        if (comCaixa)
            ExecutaSql(db,
                       QStringLiteral("UPDATE ORCAMENTO SET COD_CAI = :CAI, STATUS = 3 WHERE "
                                      "CODIGO = :COD"),
                       {{"CAI", CodCaixa}, {"COD", codigo}});
        else
            ExecutaSql(db, QStringLiteral("UPDATE ORCAMENTO SET STATUS = 3 WHERE CODIGO = :COD"),
                       {{"COD", codigo}});
        t->Commit();
        return true;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao atualizar status da DAV: ") + Texto(e));
        MostraMensagem(QStringLiteral("Erro ao atualizar status da DAV!"), TituloVELK(), Erro);
        return false;
    }
}

void TFrmConsOrcamento::Button1Click() {
    const int codigo = QuoteAtual();
    if (codigo == 0) {
        MostraMensagem(QStringLiteral("Nenhuma DAV selecionada!"), TituloVELK(), Info);
        return;
    }
    // Two identifiers are in play: the sale screen takes the visible quote number, the status
    // update takes the hidden key.
    const qint64 numero =
        Lista.item(ui.DBGrid1->currentIndex().row(), SEQUENCIA_DAV)->text().toLongLong();
    // The quote is marked below only after the sale screen reports success. A sale screen that
    // does not exist counts as a failure too, and in both cases the window stays open with its
    // list.
    if (!FrmVendasCaixa || !FrmVendasCaixa->GeraNFCE_Orcamento(numero, false)) {
        MostraMensagem(QStringLiteral("Erro ao gerar NFC-e!"), TituloVELK(), Erro);
        return;
    }
    // The window closes whatever this returns, as the document has already been generated; a
    // failed update has shown its own message.
    MarcaEnviada(codigo, true);
    accept();
}

void TFrmConsOrcamento::Button2Click() {
    const int codigo = QuoteAtual();
    if (codigo == 0) {
        MostraMensagem(QStringLiteral("Nenhuma DAV selecionada!"), TituloVELK(), Info);
        return;
    }
    if (!MarcaEnviada(codigo, false))
        return;
    // The list is searched again in open mode, where the quote just set to status 3 no longer
    // appears.
    ui.ComboCons->setCurrentIndex(ui.ComboCons->findText(QStringLiteral("EM ABERTO")));
    BtnOkClick();
    MostraMensagem(QStringLiteral("DAV desativada!"), TituloVELK(), Info);
}

bool TFrmConsOrcamento::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress)
        return QDialog::eventFilter(objeto, evento);
    auto* tecla = static_cast<QKeyEvent*>(evento);
    const int key = tecla->key();
    if (key == Qt::Key_Escape) {
        reject();
        return true;
    }
    // Enter pressed in a child is consumed in each case, so it does not go on to the dialog's
    // default button.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (objeto == ui.EdtCons)
            BtnOkClick();
        else if (objeto == ui.EdtDataIni)
            ui.EdtDataFin->setFocus();
        else if (objeto == ui.EdtDataFin)
            ui.BtnOk->setFocus();
        else
            focusNextChild();
        return true;
    }
    if (objeto == ui.EdtCons && !tecla->text().isEmpty() &&
        !dav::CaractereAceito(tecla->text().at(0), {}))
        return true;
    return QDialog::eventFilter(objeto, evento);
}

void TFrmConsOrcamento::done(int r) {
    // accept, reject and the window's close button all pass through done, so the cleanup runs on
    // each of those ways out.
    FormClose();
    QDialog::done(r);
}

void TFrmConsOrcamento::FormClose() {
    Lista.removeRows(0, Lista.rowCount());
    ListaAberta = false;
    // A mode that cannot be saved is logged and goes no further, so it does not stop the window
    // from closing.
    try {
        ConfIni::Grava(ConfIni::ComboConsOrcamento, QString::number(ui.ComboCons->currentIndex()));
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Posição da consulta de DAVs: ") + Texto(e));
    }
}
