/*
 * Closes the current sale: the cashier spreads the amount due over the offered payment forms, with
 * an optional discount, and OK turns that into registered payments, stored rows and an issued
 * receipt. A value written in the grid model reaches dsF through AposGravar, and CalcTrocoTemp
 * then recomputes what is paid, missing and due back. BtnOkClick reads those figures, validates
 * them, runs the card step, stores the money and only then issues the receipt. The sale lives in
 * globals shared with the sale screen, such as CodVendaAtual, TotalVenda, DescontoFechamento and
 * TotalPagoVenda, so results depend on when a method is called. Leaving the window passes through
 * done(), where FormClose may refuse.
 */
#include "UFechaVenda.h"

#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "UECF.h"
#include "UFechaVendaEstoque.h"
#include "UFechaVendaTEF.h"
#include "UFimVenda.h"
#include "UFisNFeNotasFiscais.h"
#include "ULog.h"
#include "UMenTef.h"
#include "UModal.h"
#include "UPagamentosEfetuados.h"
#include "UProcesso.h"
#include "USincronia.h"
#include "UTotalProdutos.h"
#include "UTroco.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QSqlRecord>
#include <memory>

using velk::Currency;

namespace {

const Currency Zero;

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

QString Br(Currency v) {
    return v.ParaTextoBr(2, true);
}

// A value typed by the operator: the locale's decimal comma, or a dot.
std::optional<Currency> LeValor(QString texto) {
    // "R$ 12,50" and "12.50" both give 12.50. An empty text is a valid zero, not an error, so a
    // caller that needs a typed value must test for emptiness itself. Without a comma the dot is
    // the decimal mark: "1.234" is one and a fraction, while "1.234,00" goes through the Brazilian
    // reading.
    texto = texto.trimmed().remove(QStringLiteral("R$")).trimmed();
    if (texto.isEmpty())
        return Zero;
    if (!texto.contains(u','))
        return Currency::DeTextoXml(texto);
    return Currency::DeTextoBr(texto);
}

// The transaction frame of the window's database steps: what was left open
// on the connection is committed first.
std::unique_ptr<TTransacao> Transacao(QSqlDatabase& db) {
    // The caller must keep the returned object for as long as its statements run and finish with
    // Commit().
    db.commit();
    return std::make_unique<TTransacao>(db);
}

// The closed sale's receipt handled (printed, declined or not printed by
// this road), on the window's connection with what was left open committed.
void MarcaReciboTratado(int venda) {
    QSqlDatabase db = DM->IBDatabase.Banco();
    db.commit();
    MarcaDANFEImpresso(db, venda);
}

// Its print failed: the receipt is owed again.
void DesmarcaReciboTratado(int venda) {
    QSqlDatabase db = DM->IBDatabase.Banco();
    db.commit();
    DesmarcaDANFEImpresso(db, venda);
}

// A money setting of the company (PARAMETROS), 0 when it has none.
Currency ParametroMonetario(NomeSql coluna) {
    QSqlDatabase db = DM->IBDatabase.Banco();
    auto t = Transacao(db);
    // A column name cannot be a bound parameter, so it is placed in the text and passed as a
    // NomeSql; the company code is bound.
    const auto p = LinhasSql(db,
                             QStringLiteral("SELECT FIRST 1 %1 FROM PARAMETROS WHERE COD_EMP = "
                                            ":COD_EMP")
                                 .arg(coluna.Texto()),
                             {{"COD_EMP", CodEmpresa}});
    t->Commit();
    return p.empty() ? Zero : ValorMonetario(p.front().value(0));
}

} // namespace

// ---- The payment grid ----------------------------------------------------------

int TModeloFormas::rowCount(const QModelIndex& pai) const {
    // The model is a flat table: a valid parent would be a cell, and cells have no children.
    return pai.isValid() ? 0 : int(m_linhas.size());
}

int TModeloFormas::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : Colunas;
}

QVariant TModeloFormas::data(const QModelIndex& i, int papel) const {
    if (!i.isValid() || i.row() >= int(m_linhas.size()))
        return {};
    const TFormaFechamento& f = m_linhas[size_t(i.row())];
    // The editor opens with the same formatted text the cell shows, and setData reads it back with
    // LeValor, so the two formats must stay compatible.
    if (papel == Qt::DisplayRole || papel == Qt::EditRole)
        return i.column() == DESCRICAO ? QVariant(f.DESCRICAO) : QVariant(Br(f.VALOR));
    if (papel == Qt::TextAlignmentRole && i.column() == VALOR)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TModeloFormas::headerData(int secao, Qt::Orientation o, int papel) const {
    if (o != Qt::Horizontal || papel != Qt::DisplayRole)
        return {};
    return secao == DESCRICAO ? QStringLiteral("Forma") : QStringLiteral("Valor");
}

Qt::ItemFlags TModeloFormas::flags(const QModelIndex& i) const {
    if (!i.isValid())
        return Qt::NoItemFlags;
    if (i.column() == VALOR)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return Qt::ItemIsEnabled;
}

// Returning false keeps the old value in the cell, and ValorRecusado gives the window the text to
// show. This is the path of typed values; DefineValor, used by the code itself, makes no range
// check.
bool TModeloFormas::setData(const QModelIndex& i, const QVariant& valor, int papel) {
    if (!i.isValid() || i.column() != VALOR || papel != Qt::EditRole)
        return false;
    const std::optional<Currency> v = LeValor(valor.toString());
    if (!v) {
        if (ValorRecusado)
            ValorRecusado(QStringLiteral("Valor inválido digitado!"));
        return false;
    }
    // A zero Maximo means no ceiling. With Maximo 500.00, 500.01 is refused and 500.00 accepted;
    // with Maximo 0.00, just negative values are refused.
    if (*v < Zero || (!Maximo.EhZero() && *v > Maximo)) {
        if (ValorRecusado)
            ValorRecusado(QStringLiteral("O valor %1 está fora da faixa permitida: de 0,00 a %2.")
                              .arg(Br(*v), Br(Maximo)));
        return false;
    }
    DefineValor(i.row(), *v);
    return true;
}

void TModeloFormas::Limpa() {
    beginResetModel();
    // No AposGravar call is made here, so whoever empties the list must also clear the amounts
    // kept beside it, as FormasPagamento does with dsF.
    m_linhas.clear();
    endResetModel();
}

void TModeloFormas::Adiciona(const TFormaFechamento& forma) {
    const int n = int(m_linhas.size());
    beginInsertRows({}, n, n);
    m_linhas.push_back(forma);
    endInsertRows();
    // Called after the row is in place, so a form that arrives already filled in counts in the
    // amount paid at once.
    if (AposGravar)
        AposGravar(m_linhas.back());
}

void TModeloFormas::Remove(int linha) {
    // As with Limpa, the removal is not reported through AposGravar: the caller takes the form out
    // of dsF first. The row must exist.
    beginRemoveRows({}, linha, linha);
    m_linhas.erase(m_linhas.begin() + linha);
    endRemoveRows();
}

void TModeloFormas::DefineValor(int linha, Currency valor) {
    m_linhas[size_t(linha)].VALOR = valor;
    emit dataChanged(index(linha, VALOR), index(linha, VALOR));
    if (AposGravar)
        AposGravar(m_linhas[size_t(linha)]);
}

// ---- The window -----------------------------------------------------------------

TFrmFechaVenda::TFrmFechaVenda(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    setFixedSize(500, 565);
    FrmFechaVenda = this;

    ui.DBGridFormas->setModel(&CDSFormas);
    // The description takes what the value leaves, on every screen: the grid
    // never scrolls sideways (which cut the first letters of the forms).
    ui.DBGridFormas->horizontalHeader()->resizeSection(TModeloFormas::VALOR, 150);
    ui.DBGridFormas->horizontalHeader()->setSectionResizeMode(TModeloFormas::DESCRICAO,
                                                              QHeaderView::Stretch);
    ui.DBGridFormas->verticalHeader()->hide();
    ui.DBGridFormas->setEditTriggers(QAbstractItemView::AnyKeyPressed |
                                     QAbstractItemView::DoubleClicked |
                                     QAbstractItemView::EditKeyPressed);
    // The filter sees the keys and focus changes of the grid and the two discount fields before
    // the widgets do; the discount checks on leaving a field depend on it.
    ui.DBGridFormas->installEventFilter(this);
    for (QLineEdit* e : {ui.EdtPercentualDesconto, ui.EdtValorDesconto})
        e->installEventFilter(this);

    // dsF holds one amount per form code, so writing a value again replaces the earlier amount
    // instead of adding to it.
    CDSFormas.AposGravar = [this](const TFormaFechamento& f) {
        dsF[f.CODIGO] = f.VALOR;
        CalcTrocoTemp();
    };
    CDSFormas.ValorRecusado = [this](const QString& texto) { Mensagem(texto, "ERRO"); };

    connect(ui.BtnOk, &QPushButton::clicked, this, &TFrmFechaVenda::BtnOkClick);
    connect(ui.Image3, &QToolButton::clicked, this, [this] { close(); });
    Timer1.setInterval(600);
    Timer1.setSingleShot(false);
    connect(&Timer1, &QTimer::timeout, this, &TFrmFechaVenda::Timer1Timer);

    RecarregaFormasPagamentoFechamento = [this] { FormasPagamento(); };
    // Must exist before FormCreate, which calls it at once.
    TEF = std::make_unique<TFechaVendaTEF>(*this);
    FormCreate();
}

TFrmFechaVenda::~TFrmFechaVenda() {
    // The hook holds this window's pointer, so it has to be emptied before the window is gone.
    RecarregaFormasPagamentoFechamento = nullptr;
    if (FrmFechaVenda == this)
        FrmFechaVenda = nullptr;
}

void TFrmFechaVenda::Mensagem(const QString& texto, const QString& tipo) const {
    MostraMensagem(texto, TituloVELK(), tipo);
}

Currency TFrmFechaVenda::Falta() const {
    // What was still due before the values now in the grid: with a total of 100.00, a discount of
    // 10.00 and 30.00 already paid, it is 60.00. The grid's own amounts are left out, and the
    // result is negative when earlier payments exceed the net total.
    return TotalVenda - DescontoFechamento - TotalPagoVenda;
}

Currency TFrmFechaVenda::ValorDoCampo(const QLineEdit* campo) const {
    // A text that is not a number counts as zero here. That suits fields written by the window
    // itself; the discount fields use LeValor directly, to tell a bad text from a zero.
    return LeValor(campo->text()).value_or(Zero);
}

void TFrmFechaVenda::FormCreate() {
    if (DM)
        DM->ScaleForm(this, false);
    TEF->ModoCartaoUnico();
    MostrarTroco = false;
    if (CodContaFaturada > 0 && PassosFechamento.FazPagamentosAdiantamentos)
        PassosFechamento.FazPagamentosAdiantamentos();
    FormasPagamento();
    CalculaTroco();
    FormasPagamento();
}

// Rebuilds the payment list from the database for this register, company and client, and fills in
// the starting values. Without a sale, with a zero total or without DM it returns at once and
// leaves the list as it was. It also restores the forms that FormasComDesconto took away, which is
// why clearing a discount calls it.
void TFrmFechaVenda::FormasPagamento() {
    if (CodVendaAtual == 0 || TotalVenda.EhZero() || !DM)
        return;
    Ativa = false;
    // If the lookup fails, the credit type stays empty and the client is offered just the forms
    // that need no credit.
    QString credito;
    try {
        credito = DM->RetornaStringTabela("tipo_credito_cli", "cliente", false, CodClienteVenda,
                                          "cod_cli")
                      .trimmed();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Tipo de crédito do cliente: ") + Texto(e));
    }
    // The walk-in client is nobody to collect from: it buys on no credit,
    // whatever its row says.
    if (CodClienteVenda == CodClientePadrao)
        credito.clear();
    // Both are cleared together: an amount left in dsF for a form no longer listed would still be
    // counted as paid.
    dsF.clear();
    CDSFormas.Limpa();
    try {
        ValorMaximoVendas = ParametroMonetario("VALOR_MAXIMO_VENDAS");
        CDSFormas.Maximo = ValorMaximoVendas;
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = Transacao(db);
        const auto formas = LinhasSql(
            db,
            QStringLiteral("SELECT I.INDICE, I.DESCRICAO_ECF, F.* FROM INDICE_FORMA_PAGAMENTO I "
                           "INNER JOIN FORMAS_PAGAMENTO F ON I.COD_FORMA = F.CODIGO WHERE "
                           "I.COD_CAIXA = :COD_CAIXA AND I.COD_EMP = :COD_EMP AND F.USAR_PAF_ECF "
                           "= 'S' AND F.TIPO <> 'TR' AND F.TIPO <> 'TV' ORDER BY F.CODIGO"),
            {{"COD_CAIXA", CodCaixa}, {"COD_EMP", CodEmpresa}});
        for (const QSqlRecord& r : formas) {
            const QString tipo = r.value(QStringLiteral("TIPO")).toString().trimmed();
            static const QStringList sempre = {QStringLiteral("DN"), QStringLiteral("PX"),
                                               QStringLiteral("CA"), QStringLiteral("CD"),
                                               QStringLiteral("CV"), QStringLiteral("TI")};
            // Types in the fixed list are offered to everyone; the rest depend on the client's
            // credit type. A client with "CH" also gets "CH" and "CC", one with "PC" gets "PR",
            // "CH", "CC" and "BO", and one with no credit type gets none of these.
            bool oferecida = sempre.contains(tipo);
            if (!oferecida) {
                if (credito == u"PR")
                    oferecida = tipo == u"PR";
                else if (credito == u"CH")
                    oferecida = tipo == u"CH" || tipo == u"CC";
                else if (credito == u"BO")
                    oferecida = tipo == u"BO";
                else if (credito == u"PC")
                    oferecida = tipo == u"PR" || tipo == u"CH" || tipo == u"CC" || tipo == u"BO";
            }
            if (!oferecida)
                continue;
            TFormaFechamento f;
            f.CODIGO = r.value(QStringLiteral("CODIGO")).toInt();
            f.DESCRICAO = r.value(QStringLiteral("DESCRICAO")).toString().trimmed();
            // Changes the shared total itself, before Falta() is used for the starting value.
            // 10.239 becomes 10.23, and repeating it for the next form changes nothing.
            if (TruncarValores)
                TotalVenda = TotalVenda.Arredonda(2, velk::Arredondamento::Trunca);
            // Without a quote, the form with code 1 starts with the whole amount due and the
            // others with zero. With a quote, each form starts with what the quote recorded for
            // it.
            if (CodOrcamento < 1) {
                if (f.CODIGO == 1) {
                    const Currency falta = Falta();
                    f.VALOR = falta < Zero ? Zero : falta;
                }
            } else {
                try {
                    const auto soma =
                        f.DESCRICAO == u"PRAZO"
                            ? LinhasSql(db,
                                        QStringLiteral("SELECT SUM(VALOR) FROM "
                                                       "ORCAMENTO_FORMAS_PAGAMENTO WHERE CODIGO = "
                                                       ":CODIGO AND ID_CONTROLE = 3 GROUP BY "
                                                       "ID_CONTROLE"),
                                        {{"CODIGO", CodOrcamento}})
                            : LinhasSql(db,
                                        QStringLiteral("SELECT SUM(VALOR) FROM "
                                                       "ORCAMENTO_FORMAS_PAGAMENTO WHERE CODIGO = "
                                                       ":CODIGO AND DESCRICAO = :DESCRICAO GROUP "
                                                       "BY DESCRICAO"),
                                        {{"CODIGO", CodOrcamento}, {"DESCRICAO", f.DESCRICAO}});
                    const Currency orc =
                        soma.empty() ? Zero : ValorMonetario(soma.front().value(0));
                    // The quote's payments already leave out its own document
                    // discount: only a discount beyond it reduces them.
                    Currency d = orc - (TotalVenda - DescontoOrcamento);
                    // A quote's payments within 1.00 of its net total are taken as a rounding
                    // difference and corrected. A larger gap, such as 60.00 recorded on this form
                    // out of 100.00, means the quote was split over several forms, so the amount
                    // is left as recorded.
                    if (orc <= Zero || d < Currency::DeInteiro(-1) || d > Currency::DeInteiro(1))
                        d = Zero;
                    const Currency alemDoDocumento = DescontoFechamento > DescontoOrcamento
                                                         ? DescontoFechamento - DescontoOrcamento
                                                         : Zero;
                    // Example: total 100.50, quote discount 0.00, form recorded with 101.00, so d
                    // is 0.50. With a closing discount of 10.00 the base is 101.00 - 10.00 =
                    // 91.00, and the form starts with 90.50, the same as 100.50 - 10.00. A
                    // negative base starts at zero.
                    const Currency base = orc - alemDoDocumento - TotalPagoVenda;
                    f.VALOR = base < Zero ? Zero : base - d;
                } catch (const std::exception& e) {
                    // The form is still added to the list, with a zero value, so the cashier can
                    // fill it in by hand.
                    Mensagem(QStringLiteral("Erro ao buscar as formas de pagamento!\r\r") +
                                 Texto(e),
                             QStringLiteral("ERRO"));
                }
            }
            f.TIPO = tipo;
            f.USA_TEF = r.value(QStringLiteral("USA_TEF")).toString().trimmed();
            f.ABRE_GAVETA = r.value(QStringLiteral("ABRE_GAVETA")).toString().trimmed();
            f.INDICE = r.value(QStringLiteral("INDICE")).toString().trimmed();
            f.DESCRICAO_ECF = r.value(QStringLiteral("DESCRICAO_ECF")).toString().trimmed();
            f.CONCEDER_DESCONTO = r.value(QStringLiteral("CONCEDER_DESCONTO")).toString().trimmed();
            CDSFormas.Adiciona(f);
        }
        if (TruncarValores)
            ui.edtTotVenda->setText(Br(TotalVenda));
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Formas de pagamento: ") + Texto(e));
        Mensagem(QStringLiteral("Erro ao buscar as formas de pagamento!"), QStringLiteral("ERRO"));
    }
    if (CDSFormas.rowCount() > 0)
        ui.DBGridFormas->setCurrentIndex(CDSFormas.index(0, TModeloFormas::VALOR));
    Ativa = true;
    // Also covers an empty list, for which no row reported a value and the totals on screen would
    // be stale.
    CalcTrocoTemp();
}

// Refreshes the three totals from dsF. edtTotVenda shows what is still missing, not the sale
// total, and it is read back by F6, F8 and BtnOkClick. With 60.00 due and 100.00 in the grid,
// missing is 0.00, paid is 100.00 and the change is 40.00; missing and change are both kept from
// going below zero.
void TFrmFechaVenda::CalcTrocoTemp() {
    if (CodVendaAtual == 0 || TotalVenda.EhZero())
        return;
    TotalPagoFormas = Zero;
    for (const Currency& v : dsF)
        TotalPagoFormas += v;
    const Currency falta = Falta() - TotalPagoFormas;
    ui.edtTotVenda->setText(Br(falta < Zero ? Zero : falta));
    Currency troco = TotalPagoFormas - Falta();
    if (troco < Zero)
        troco = Zero;
    ui.EdtTroco->setText(Br(troco));
    TrocoJanela = troco;
    TrocoFechamento = troco;
    ui.edtPago->setText(Br(TotalPagoFormas));
}

Currency TFrmFechaVenda::TotalizaFormasPagamento(const QString& sTipo) {
    // This is more than a sum: the card object is called first with the type being totalled, so a
    // call can have effects beyond the returned figure. BtnOkClick therefore checks whether the
    // confirmation was abandoned after using it.
    TEF->PreparaCartoes(sTipo);
    Currency total;
    for (const TFormaFechamento& f : CDSFormas.Linhas())
        if (f.TIPO.trimmed() == sTipo.trimmed())
            total += f.VALOR;
    return total;
}

void TFrmFechaVenda::PanelDescontos(bool Valor) {
    ui.EdtPercentualDesconto->setEnabled(Valor);
    ui.EdtValorDesconto->setEnabled(Valor);
}

void TFrmFechaVenda::FechaPanelDescontos() {
    // The release is good for one use of the panel; the next discount through F4 has to be
    // released again.
    DescontoLiberado = false;
    PanelDescontos(false);
    ui.DBGridFormas->setFocus();
}

// Adapts the payment list to a discount already stored in DescontoFechamento: it drops the forms
// that refuse discounts and puts the reduced amount due on the default form. The caller must set
// the discount first, because Falta() is read here.
void TFrmFechaVenda::FormasComDesconto() {
    bool algumaConcede = false;
    for (const TFormaFechamento& f : CDSFormas.Linhas())
        algumaConcede = algumaConcede || f.CONCEDER_DESCONTO == u"S";
    // With no form that grants a discount, the discount itself is undone and the list stays
    // untouched.
    if (!algumaConcede) {
        DescontoFechamento = Zero;
        ui.EdtPercentualDesconto->clear();
        ui.EdtValorDesconto->clear();
        PanelDescontos(false);
        Mensagem(QStringLiteral("Formas de Pagamento não concedem desconto!"),
                 QStringLiteral("INFO"));
        return;
    }
    ui.DBGridFormas->setEnabled(false);
    // Goes backwards, because removing a row shifts the ones after it. A form goes when it is
    // marked "N"; one with another mark stays, even if it is not "S".
    for (int i = CDSFormas.rowCount() - 1; i >= 0; --i)
        if (CDSFormas.Linhas()[size_t(i)].CONCEDER_DESCONTO == u"N") {
            // A form taken away no longer counts in the amount paid.
            dsF.remove(CDSFormas.Linhas()[size_t(i)].CODIGO);
            CDSFormas.Remove(i);
        }
    // With a total of 100.00 and a discount of 10.00, the default form gets 90.00 and the others
    // 0.00. If the default form was removed above, the rows stand at zero and the cashier spreads
    // the amount.
    for (int i = 0; i < CDSFormas.rowCount(); ++i) {
        const bool padrao = CDSFormas.Linhas()[size_t(i)].CODIGO == CodFormaPadrao;
        CDSFormas.DefineValor(i, padrao ? Falta() : Zero);
    }
    ui.DBGridFormas->setEnabled(true);
    if (CDSFormas.rowCount() > 0)
        ui.DBGridFormas->setCurrentIndex(CDSFormas.index(0, TModeloFormas::VALOR));
}

void TFrmFechaVenda::EdtValorDescontoExit() {
    const std::optional<Currency> lido = LeValor(ui.EdtValorDesconto->text());
    // A text that is not a number becomes -1, so it falls into the same refusal as a negative
    // discount. An empty field is zero and removes the discount.
    const Currency valor = lido.value_or(Currency::DeInteiro(-1));
    if (valor < Zero || valor > TotalVenda) {
        MostraMensagem(
            QStringLiteral("Valor do Desconto não pode ser negativo ou maior que o Total!"),
            QStringLiteral("DESCONTO"), QStringLiteral("ERRO"));
        ui.EdtValorDesconto->setFocus();
        return;
    }
    // Stored before the list is adjusted, since both branches compute the amount due from it.
    DescontoFechamento = valor;
    if (valor > Zero) {
        FormasComDesconto();
    } else {
        ui.EdtPercentualDesconto->clear();
        FormasPagamento();
    }
    ui.EdtTroco->setText(QStringLiteral("0"));
    // The panel stays open while the cursor has moved to the percentage field, so the cashier can
    // go on there. This works because the handler runs after the focus change has finished.
    if (!ui.EdtPercentualDesconto->hasFocus())
        FechaPanelDescontos();
}

void TFrmFechaVenda::EdtPercentualDescontoExit() {
    const std::optional<Currency> lido = LeValor(ui.EdtPercentualDesconto->text());
    const Currency p = lido.value_or(Currency::DeInteiro(-1));
    if (p < Zero || p > Currency::DeInteiro(100)) {
        MostraMensagem(
            QStringLiteral("Valor do Desconto não pode ser negativo ou maior que o Total!"),
            QStringLiteral("DESCONTO"), QStringLiteral("ERRO"));
        ui.EdtPercentualDesconto->setFocus();
        return;
    }
    if (p > Zero) {
        // The percentage applies just to the products outside promotion. It multiplies first and
        // rounds to cents in the division: 5% of 200.00 is 1000.00 / 100 = 10.00, and 7.5% of
        // 33.33 is 249.975 / 100 = 2.49975, which gives 2.50.
        DescontoFechamento =
            TotalForaPromocao.Multiplica(p, velk::Arredondamento::MeioAcima)
                .Divide(Currency::DeInteiro(100), velk::Arredondamento::MeioAcima, 2);
        ui.EdtValorDesconto->setText(DescontoFechamento.ParaTextoBr(2, false));
        // A small percentage can round to nothing, as 0.01% of 10.00 does; the list of forms is
        // then left alone.
        if (DescontoFechamento > Zero)
            FormasComDesconto();
        ui.EdtTroco->setText(QStringLiteral("0"));
    } else {
        ui.EdtValorDesconto->clear();
        DescontoFechamento = Zero;
        FormasPagamento();
    }
    if (!ui.EdtValorDesconto->hasFocus())
        FechaPanelDescontos();
}

void TFrmFechaVenda::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFrmFechaVenda::FormShow() {
    fopvale = false;
    if (DM) {
        const QImage fundo = DM->CarregaImagem(DM->FundoFechaVenda);
        for (QWidget* w : std::initializer_list<QWidget*>{ui.edtTotVenda, ui.edtPago, ui.EdtTroco,
                                                          ui.EdtPercentualDesconto,
                                                          ui.EdtValorDesconto, ui.DBGridFormas}) {
            const QColor cor = DM->BuscaCor(DM->FundoFechaVenda, w->x(), w->y());
            if (cor.isValid())
                w->setStyleSheet(QStringLiteral("background: %1;").arg(cor.name()));
        }
        if (!fundo.isNull())
            ui.Image1->setPixmap(QPixmap::fromImage(fundo));
    }
    TEFConcluido = false;
    if (frmMenTef)
        frmMenTef->close();
    ui.BtnOk->setEnabled(true);
    DescontoLiberado = false;
    PanelDescontos(false);
    // The discount and the subtotal adjustment are shared values, so what an earlier closing left
    // must be cleared before this sale uses them.
    DescontoFechamento = Zero;
    AjusteSubtotal = Zero;
    if (DM) {
        try {
            // The two totals separate promotional products from the rest. The percentage discount
            // and the F3 and F4 rules are built on them, so they must be loaded before a discount
            // is applied.
            TotalPromocao = DM->TotalizaProdutos(QStringLiteral("S"), CodVendaAtual);
            TotalForaPromocao = DM->TotalizaProdutos(QStringLiteral("N"), CodVendaAtual);
            DescontoMaximoVenda = ParametroMonetario("DESCONTO_MAXIMO_VENDA");
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Totais da venda no fechamento: ") + Texto(e));
        }
    }
    // The discount a pre-sale or a quote brought with it.
    const Currency descontoDocumento = CodPreVenda > 0    ? DescontoPreVenda
                                       : CodOrcamento > 0 ? DescontoOrcamento
                                                          : Zero;
    // A pre-sale comes before a quote when both codes are set. The discount goes through the field
    // and its exit handler, so it meets the same checks and the same change of the payment list as
    // a typed one.
    if (descontoDocumento > Zero) {
        ui.EdtValorDesconto->setText(descontoDocumento.ParaTextoBr(2, false));
        EdtValorDescontoExit();
    }
    CalcTrocoTemp();
    // With nothing left to pay, for instance after earlier payments, the grid takes no values.
    ui.DBGridFormas->setEnabled(Falta() > Zero);
    if (ui.DBGridFormas->isEnabled())
        ui.DBGridFormas->setFocus();
    if (FechamentoAutomatico) {
        EmissaoSilenciosa = true;
        // Queued, so the confirmation starts after the show event has returned; it may open other
        // windows or close this one.
        QMetaObject::invokeMethod(this, &TFrmFechaVenda::BtnOkClick, Qt::QueuedConnection);
    }
}

// ---- Keys -------------------------------------------------------------------------

bool TFrmFechaVenda::GradeKeyDown(QKeyEvent* tecla) {
    // Returns true for a key it has used up. Navigation stays in the value column.
    QTableView* grade = ui.DBGridFormas;
    const int linha = grade->currentIndex().row();
    const int ultima = CDSFormas.rowCount() - 1;
    switch (tecla->key()) {
    case Qt::Key_Delete:
    // Swallowed so that neither key reaches the grid's own handling.
    case Qt::Key_Insert:
        return true;
    case Qt::Key_Down:
    case Qt::Key_Tab:
        if (linha >= ultima)
            return true;
        grade->setCurrentIndex(CDSFormas.index(linha + 1, TModeloFormas::VALOR));
        return true;
    case Qt::Key_F6: {
        // Adds the missing amount to what the row already has: with 60.00 missing and 20.00 in the
        // row, it becomes 80.00. The cursor then moves on, as after Enter.
        const Currency falta = ValorDoCampo(ui.edtTotVenda);
        if (falta > Zero && linha >= 0) {
            CDSFormas.DefineValor(linha, CDSFormas.Linhas()[size_t(linha)].VALOR + falta);
            if (linha < ultima)
                grade->setCurrentIndex(CDSFormas.index(linha + 1, TModeloFormas::VALOR));
        }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (linha < ultima)
            grade->setCurrentIndex(CDSFormas.index(linha + 1, TModeloFormas::VALOR));
        else
            ui.BtnOk->setFocus();
        return true;
    default:
        return false;
    }
}

bool TFrmFechaVenda::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == ui.DBGridFormas) {
        if (evento->type() == QEvent::KeyPress) {
            auto* tecla = static_cast<QKeyEvent*>(evento);
            // The grid's own keys come first, which is why F6 acts here and never reaches the
            // window. The other function keys are then handed over before the view sees them; F2,
            // for one, would otherwise open the cell editor.
            if (GradeKeyDown(tecla))
                return true;
            // The window's keys reach the window.
            if (tecla->key() >= Qt::Key_F1 && tecla->key() <= Qt::Key_F12 ||
                tecla->key() == Qt::Key_Escape || tecla->key() == Qt::Key_PageDown ||
                (tecla->modifiers() & Qt::ControlModifier)) {
                keyPressEvent(tecla);
                return true;
            }
        } else if (evento->type() == QEvent::FocusIn) {
            // The description column never holds the cursor.
            if (CDSFormas.rowCount() > 0 &&
                (!ui.DBGridFormas->currentIndex().isValid() ||
                 ui.DBGridFormas->currentIndex().column() != TModeloFormas::VALOR))
                ui.DBGridFormas->setCurrentIndex(CDSFormas.index(0, TModeloFormas::VALOR));
        } else if (evento->type() == QEvent::FocusOut) {
            CalcTrocoTemp();
        }
    } else if (evento->type() == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(evento);
        auto* campo = qobject_cast<QLineEdit*>(objeto);
        // Both marks enter a comma, so the dot of a numeric keypad also works: typing 12.5 leaves
        // "12,5", which LeValor reads as a decimal.
        if (campo && (tecla->text() == u"." || tecla->text() == u",")) {
            campo->insert(QStringLiteral(","));
            return true;
        }
        // Moving on makes the field lose focus, and that is what starts its check; no separate
        // confirmation is needed.
        if (campo && (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter)) {
            focusNextChild();
            return true;
        }
    } else if (evento->type() == QEvent::FocusOut) {
        // Queued, so the handler can ask which widget has the focus now, show a message or send
        // the focus back without acting in the middle of the change. Disabled fields are skipped,
        // because disabling a focused field also takes its focus away and would start the check
        // again.
        if (objeto == ui.EdtValorDesconto && ui.EdtValorDesconto->isEnabled())
            QMetaObject::invokeMethod(this, &TFrmFechaVenda::EdtValorDescontoExit,
                                      Qt::QueuedConnection);
        else if (objeto == ui.EdtPercentualDesconto && ui.EdtPercentualDesconto->isEnabled())
            QMetaObject::invokeMethod(this, &TFrmFechaVenda::EdtPercentualDescontoExit,
                                      Qt::QueuedConnection);
    }
    return QDialog::eventFilter(objeto, evento);
}

// Works backwards from the final amount the customer will pay to the discount that gives it, then
// applies it like a typed discount.
void TFrmFechaVenda::TeclaF3() {
    bool ok = false;
    QInputDialog dialogo(this);
    dialogo.setWindowTitle(QStringLiteral("Informe o valor total da NFC-e"));
    dialogo.setLabelText(QStringLiteral("Valor a pagar:"));
    dialogo.setTextValue(QString());
    ok = velk::ExecModal(dialogo) == QDialog::Accepted;
    if (!ok)
        return;
    const std::optional<Currency> valor = LeValor(dialogo.textValue());
    // The emptiness test is needed because LeValor takes an empty text as zero, which would mean
    // giving the whole sale away.
    if (!valor || dialogo.textValue().trimmed().isEmpty()) {
        MostraMensagem(QStringLiteral("Valor digitado incorreto! Verifique."),
                       QStringLiteral("Atenção"), QStringLiteral("ERRO"));
        return;
    }
    // From the total the till shows (its item totals cut to cents when the
    // terminal truncates): the receipt then totals exactly what was typed.
    const Currency desconto = TotalVenda - *valor - Currency::DeEscalado(9);
    DescontoMaximoVenda = desconto;
    // DeEscalado(9) is 0.0009. With a total of 105.37 and 100.00 typed, the discount is 5.3691;
    // with 110.00 typed it is negative and refused as an increase.
    if (desconto < Zero) {
        MostraMensagem(QStringLiteral("Acréscimo desativado!"), QStringLiteral("Atenção"),
                       QStringLiteral("ERRO"));
        return;
    }
    auto aplica = [&] {
        ui.EdtValorDesconto->setText(desconto.ParaTextoBr(2, false));
        EdtValorDescontoExit();
    };
    // A discount below half of the products' total passes without a password when there are
    // products outside promotion. With 40.00 in promotion and 160.00 outside, the limit is 100.00:
    // 99.99 passes, while 100.00 has to be confirmed and released.
    const Currency metade = (TotalPromocao + TotalForaPromocao)
                                .Divide(Currency::DeInteiro(2), velk::Arredondamento::MeioAcima);
    if (TotalForaPromocao > Zero && desconto > Zero && desconto < metade) {
        aplica();
        return;
    }
    if (MostraMensagem(QStringLiteral("Produto(s) com preço promocional ou desconto máximo "
                                      "atingido, deseja continuar?"),
                       QStringLiteral("DESCONTO EXTRA"), QStringLiteral("PERGUNTA"))) {
        AbreJanela(QStringLiteral("TFrmSenhaLiberaVenda"), 1);
        // The password window's answer comes back through the shared DescontoLiberado, read once
        // that window has closed.
        if (DescontoLiberado)
            aplica();
    }
}

// Opens the discount fields once a discount is released. With products outside promotion and a
// maximum discount set, the password is asked for just when SenhaDesconto is on; otherwise the
// cashier must confirm and the password window opens regardless of that setting.
void TFrmFechaVenda::TeclaF4() {
    if (TotalForaPromocao > Zero && DescontoMaximoVenda > Zero) {
        // Cleared first, so a release left from an earlier attempt does not count.
        DescontoLiberado = false;
        if (SenhaDesconto)
            AbreJanela(QStringLiteral("TFrmSenhaLiberaVenda"), 1);
        else
            DescontoLiberado = true;
    } else if (MostraMensagem(QStringLiteral("Produto(s) com preço promocional ou desconto "
                                             "máximo atingido, deseja continuar?"),
                              QStringLiteral("DESCONTO EXTRA"), QStringLiteral("PERGUNTA"))) {
        AbreJanela(QStringLiteral("TFrmSenhaLiberaVenda"), 1);
    }
    if (!DescontoLiberado)
        return;
    PanelDescontos(true);
    // The percentage is computed on products outside promotion, so it is offered when there is
    // such a base; in the other case the cashier types an amount.
    if (TotalForaPromocao > Zero && DescontoMaximoVenda > Zero) {
        ui.EdtPercentualDesconto->setEnabled(true);
        ui.EdtPercentualDesconto->setFocus();
    } else {
        ui.EdtPercentualDesconto->setEnabled(false);
        ui.EdtValorDesconto->setFocus();
    }
}

void TFrmFechaVenda::keyPressEvent(QKeyEvent* event) {
    const int k = event->key();
    if (k == Qt::Key_G && (event->modifiers() & Qt::ControlModifier)) {
        AbreGaveta(TipoEmissor, IndiceGaveta);
        return;
    }
    switch (k) {
    case Qt::Key_Escape:
        // While a card operation waits, Esc is its cancel button.
        if (!TEF->bCancelarResp->isHidden()) {
            TEF->bCancelarResp->click();
            return;
        }
        close();
        return;
    case Qt::Key_F2:
        TFrmTotalProdutos::Mostra(TotalPromocao, TotalForaPromocao, this);
        return;
    case Qt::Key_F3:
        TeclaF3();
        return;
    case Qt::Key_F4:
        TeclaF4();
        return;
    case Qt::Key_F5:
    case Qt::Key_PageDown:
        // Both press OK: while it is off (a confirmation running, or a card
        // answer left pending by a failure) they do nothing.
        if (ui.BtnOk->isEnabled())
            BtnOkClick();
        return;
    case Qt::Key_F7:
        AbreJanela(QStringLiteral("TFrmDadosClienteAvulso"), 0);
        return;
    case Qt::Key_F8:
        // Recalculates the totals and nothing else; the payment is confirmed through OK, F5 or
        // Page Down.
        if (ValorDoCampo(ui.edtTotVenda) > Zero)
            CalcTrocoTemp();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        focusNextChild();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// ---- The confirmation -------------------------------------------------------------

void TFrmFechaVenda::VoltaGrade() {
    // Common way back after a refused confirmation. The grid is enabled before it gets the focus,
    // since a disabled widget cannot take it, and OK is switched on again because BtnOkClick
    // turned it off at the start.
    if (CDSFormas.rowCount() > 0)
        ui.DBGridFormas->setCurrentIndex(CDSFormas.index(0, TModeloFormas::VALOR));
    ui.DBGridFormas->setEnabled(true);
    ui.DBGridFormas->setFocus();
    ui.BtnOk->setEnabled(true);
}

// The numbered steps have to keep their order. Up to step 12 the payments are only examined, so a
// refusal can simply return to the grid. From the card step on, money may have moved outside the
// till. An early return must therefore leave OK in the state that fits: on when the cashier may
// try again, off while something is still unresolved.
void TFrmFechaVenda::BtnOkClick() {
    // 1. Without the back office the terminal may not sell.
    if (ServidorVELK && !(DMVELK && DMVELK->ConexaoVELK())) {
        MostraMensagem(
            QStringLiteral("Não foi possível conectar ao SERVIDOR VELK!\r\rVerifique se este pc "
                           "esta conectado na mesma REDE do SERVIDOR do VELK;\rVerifique se o "
                           "SERVIDOR do VELK esta ligado e conectado na REDE;\rVerifique se o "
                           "Firebird esta rodando em ambos os pcs;\rO VELK NFC-e finalizado!"),
            QStringLiteral("Sem conexão com VELK - x001"), QStringLiteral("ERRO"));
        velk::FinalizaProcesso(0);
        return;
    }
    // Nor while its own database cannot be reached: the sale waits for it.
    if (DM && !DM->ConfereConexao())
        return;
    // 2.
    TrocoCartao = Zero;
    // Turned off before any check, so a second press, or F5 and Page Down, which test this state,
    // cannot start another confirmation.
    ui.BtnOk->setEnabled(false);
    TEF->NovaConfirmacao();
    // Starts as true so that a sale without cards passes step 15; the card step can leave it
    // false.
    TEFConcluido = true;

    // 3. Coverage.
    Currency U = Falta();
    Currency S;
    bool temCartao = false, coberto = false, tardio = false;
    // S grows until the amount due is covered; a form with a value after that point sets tardio.
    // With 50.00 due, cash 50.00 followed by a card of 20.00 gives S = 50.00 and a late form,
    // while a card of 20.00 followed by cash 50.00 gives S = 70.00 and none. The row order
    // therefore matters.
    for (const TFormaFechamento& f : CDSFormas.Linhas()) {
        if (f.VALOR <= Zero)
            continue;
        temCartao = temCartao || f.USA_TEF == u"S";
        if (coberto) {
            tardio = true;
        } else {
            S += f.VALOR;
            tardio = false;
            coberto = S >= U;
        }
    }
    // The missing amount on screen also decides: when nothing is missing, the sale counts as
    // covered even with no value in the grid.
    if (ValorDoCampo(ui.edtTotVenda) <= Zero)
        coberto = true;
    const Currency cartoes = TotalizaFormasPagamento(QStringLiteral("CC")) +
                             TotalizaFormasPagamento(QStringLiteral("CA")) +
                             TotalizaFormasPagamento(QStringLiteral("CD"));
    if (TEF->Abandonada())
        return;
    // A form beyond the amount due is tolerated in a sale without cards, where it ends up as
    // change.
    const bool tardioConta = tardio && (temCartao || cartoes > Zero);
    if (!coberto || tardioConta) {
        Mensagem(QStringLiteral("Verifique as formas de pagamento!"), QStringLiteral("ERRO"));
        ui.DBGridFormas->setFocus();
        ui.BtnOk->setEnabled(true);
        return;
    }
    // Both come from the fields CalcTrocoTemp last wrote, so they reflect the grid and not a new
    // calculation.
    const Currency troco = ValorDoCampo(ui.EdtTroco);
    const Currency falta = ValorDoCampo(ui.edtTotVenda);
    // 4.
    if (troco < Zero || falta < Zero) {
        Mensagem(QStringLiteral("O Troco está com valor negativo! \rVerifique as formas de "
                                "pagamento"),
                 QStringLiteral("ERRO"));
        VoltaGrade();
        return;
    }
    // 5.
    if (troco == S && troco > Zero) {
        // Change as large as the counted payments means nothing was due: with 0.00 to pay and
        // 50.00 in cash, both are 50.00.
        Mensagem(QStringLiteral("Troco igual total da venda! \r\rVerifique as formas de "
                                "pagamento"),
                 QStringLiteral("ERRO"));
        VoltaGrade();
        return;
    }
    // 6.
    if (troco > Currency::DeInteiro(1000)) {
        // The limit itself is allowed: change of 1,000.00 passes and 1,000.01 is refused.
        Mensagem(QStringLiteral("Valor do troco acima do permitido! \r\rTroco não pode ser "
                                "superior a R$ 1.000,00 (NT 2023.004 v1.11)\r\rVerifique as formas "
                                "de pagamento!"),
                 QStringLiteral("ERRO"));
        VoltaGrade();
        return;
    }
    // 7.
    U = Falta();
    const Currency CC = TotalizaFormasPagamento(QStringLiteral("CC"));
    const Currency CA = TotalizaFormasPagamento(QStringLiteral("CA"));
    const Currency CD = TotalizaFormasPagamento(QStringLiteral("CD"));
    const Currency DN = TotalizaFormasPagamento(QStringLiteral("DN"));
    const bool avulso = CodClienteVenda == CodClientePadrao;
    // DeEscalado(100) is 0.01, a cent of tolerance. With 50.00 due, payments of 50.01 pass and
    // 50.02 are refused when one of these types is used. The rule applies to the default client; a
    // registered client goes on to step 11.
    if ((CC > Zero || CA > Zero || CD > Zero) && U < S - Currency::DeEscalado(100) && avulso) {
        Mensagem(QStringLiteral("Pagamento com cartão não pode exceder o valor a ser pago!"),
                 QStringLiteral("ERRO"));
        VoltaGrade();
        return;
    }
    // 8.
    if ((CA > Zero || CD > Zero) && CC > Zero) {
        Mensagem(QStringLiteral("Você só não pode ter Cheque e Cartão na mesma venda!"),
                 QStringLiteral("ERRO"));
        VoltaGrade();
        return;
    }
    // 9.
    if (TotalPagoVenda > TotalVenda - DescontoFechamento && (CA > Zero || CD > Zero) && DN > Zero &&
        DN > TotalVenda - DescontoFechamento - Currency::DeInteiro(20)) {
        ShowMessage(
            QStringLiteral("O valor das formas de pagamento excedem o valor total da venda"));
        VoltaGrade();
        return;
    }
    // 10.
    if (TotalPagoVenda < Zero) {
        ShowMessage(QStringLiteral("O valor total dos pagamentos não pode ser negativo"));
        VoltaGrade();
        return;
    }
    // 11. Change given on a card, for an identified client, up to 10.00.
    const Currency dez = Currency::DeInteiro(10);
    // With 50.00 due, 58.00 on the card gives 8.00 of change, and 60.00 gives the full 10.00. At
    // 61.00 neither branch applies and TrocoCartao stays at the zero set in step 2. "CA" is tried
    // before "CD", so just one of them sets the change.
    if (CA > U && CA <= U + dez && !avulso)
        TrocoCartao = CA - U;
    else if (CD > U && CD <= U + dez && !avulso)
        TrocoCartao = CD - U;
    // 12.
    if ((CA > U || CD > U) && falta > Zero && avulso) {
        Mensagem(QStringLiteral("Verifique o total dos cartões"), QStringLiteral("INFO"));
        VoltaGrade();
        return;
    }
    if (CC > U && falta > Zero) {
        Mensagem(QStringLiteral("Verifique o total do consulta cheque"), QStringLiteral("INFO"));
        VoltaGrade();
        return;
    }
    // 13.
    ui.BtnOk->setEnabled(false);
    // The values were checked above and must not change while the card step runs.
    ui.DBGridFormas->setEnabled(false);
    // 14.
    if (!TEF->PagamentosCartao())
        return;
    // 15.
    if (CodVendaAtual == 0) {
        // With no current sale after the card step there is nothing left to store or issue, so the
        // window closes without showing change.
        MostrarTroco = false;
        close();
        return;
    }
    if (!TEFConcluido) {
        // The values typed stay in the grid, and the cashier can correct them and confirm again.
        ui.DBGridFormas->setEnabled(true);
        ui.DBGridFormas->setFocus();
        ui.BtnOk->setEnabled(true);
        return;
    }
    // 16.
    AtualizaTotalVenda(CodVendaAtual, NomeClienteVenda, CNPJClienteVenda, -DescontoFechamento,
                       TotalVenda - DescontoFechamento);
    // 17. (the card step registered the payments) or 18.
    if (TEF->CartaoUsado) {
        TEF->Saque();
    } else {
        // The subtotal comes first and the payments follow. This branch is for a sale in which the
        // card step was not used.
        TotalizaCupom();
        EfetuaPagamentos();
    }
    try {
        FazPagamentosVirtuais();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("FazPagamentosVirtuais: ") + Texto(e));
        ui.BtnOk->setEnabled(true);
        return;
    }
    // The money of the sale is stored before its receipt is issued, so that no
    // end of the program leaves an issued receipt without it; the issue reads
    // the payments from there, as a resend does.
    if (!GravaFechamento()) {
        ui.BtnOk->setEnabled(true);
        return;
    }
    // Anything but zero means the receipt was not issued. The sale stays current, and a new OK
    // goes through GravaFechamento again, which replaces the rows just stored.
    if (FechaCupom() != 0) {
        // Only OK: the grid comes back when the cashier returns to it.
        ui.BtnOk->setEnabled(true);
        return;
    }
    // The sale screen forgets the sale before its receipt prints.
    const int venda = CodVendaAtual;
    // Card slips are printed after the receipt has been issued; the failures above return before
    // reaching this point.
    if (TEF->CartaoUsado)
        TEF->ImprimePendentes();
    // 19.
    if (TEFPendente)
        TEF->ImprimePendentes();
    // Must be cleared before close(): FormClose would otherwise offer to cancel a sale that is
    // already complete.
    TEFPendente = false;
    TotalPagoVenda = Zero;
    if (TrocoCartao > Zero) {
        if (PassosFechamento.GravaTrocoCartaoH2)
            PassosFechamento.GravaTrocoCartaoH2();
        TrocoCartao = Zero;
    }
    // The automatic closing runs with no cash handed over at the drawer, so it stays shut.
    if (!FechamentoAutomatico)
        AbreGavetaFormas();
    AtualizaVenda();
    AtualizaEstoque();
    // The quote is updated before its back-office document (DAV).
    if (PassosFechamento.AtualizaDocumentosVinculados)
        PassosFechamento.AtualizaDocumentosVinculados(CodVendaAtual);
    else if (CodOrcamento > 0)
        AtualizaDavVELK(CodVendaAtual);
    // Comes after the steps that use CodVendaAtual, since the sale screen drops the sale here.
    // From this point on the code kept in venda identifies it.
    if (FrmVendasCaixa)
        FrmVendasCaixa->LimpaNovaVenda();
    // 21.
    if (FechamentoAutomatico) {
        // The automatic closing prints no receipt, now or at a start.
        if (DM)
            MarcaReciboTratado(venda);
        EmissaoSilenciosa = false;
        // The window stays up for another 600 ms, until the timer closes it.
        Timer1.start();
        return;
    }
    // Set before close(), because FormClose uses it to decide whether the change window opens. The
    // cashier sees the change first and the receipt prints afterwards.
    MostrarTroco = true;
    close();
    ImprimeDANFE(venda);
}

// A receipt not printed by choice is not printed at a start either. One the
// issue left without a printable document (its XML not written, its
// certificate refused) stays owed, and is printed once it is authorised; so
// is one whose print failed, and the till says so. The mark goes before the
// print: an end of the program after it never prints the receipt twice.
void TFrmFechaVenda::ImprimeDANFE(int venda) {
    // Nothing is marked on this way out, so whether the receipt is still owed does not change.
    if (!DM || !ImprimirNFCe || DM->NFCe.NotasFiscais().Count() == 0)
        return;
    if (AvisoImpressao && !MostraMensagem(QStringLiteral("Deseja Imprimir a NFC-e?"), TituloVELK(),
                                          QStringLiteral("PERGUNTA"))) {
        MarcaReciboTratado(venda);
        return;
    }
    MarcaReciboTratado(venda);
    try {
        DM->DANFce.ViaConsumidor = true;
        DM->DANFce.ImprimirDANFE(&DM->NFCe.NotasFiscais().Items(0).NFe());
    } catch (const std::exception& e) {
        // Takes back the mark set before the print, so the receipt can be printed later.
        DesmarcaReciboTratado(venda);
        GravaLog(QStringLiteral("Impressão do DANFE: ") + Texto(e));
        Mensagem(QStringLiteral("Erro ao imprimir a NFC-e:\r\r") + Texto(e),
                 QStringLiteral("ERRO"));
    }
}

int TFrmFechaVenda::TotalizaCupom() {
    SubtotalizaCupom();
    return 0;
}

int TFrmFechaVenda::EfetuaPagamentos() {
    for (const TFormaFechamento& f : CDSFormas.Linhas()) {
        if (f.VALOR <= Zero)
            continue;
        // Card rows are registered by the card-payment events when the
        // terminal runs them through the card component.
        if (UsaTEF && f.USA_TEF == u"S")
            continue;
        RegistraPagamento(TipoEmissor, NumeroCOO, NumeroCCF, f.VALOR, f.INDICE, f.DESCRICAO_ECF,
                          QStringLiteral("N"), f.CODIGO);
        // Set with the first payment registered, so it stays as it was when the grid held none of
        // its own.
        PagamentosRegistrados = true;
    }
    return 0;
}

void TFrmFechaVenda::FazPagamentosVirtuais() {
    // The book's rows are copies: the SAIUECF mark goes back through Localiza.
    for (const TPagamentoEfetuado& p : PagamentosEfetuados.Linhas()) {
        // A row is sent while it is marked "N" and becomes "S" once the call returns zero. If OK
        // is pressed again after a later failure, rows already sent are skipped and refused ones
        // are tried again.
        if (p.SAIUECF.trimmed() != u"N")
            continue;
        if (PagamentoCupom(0, p.COO, p.CCF, p.VALOR, QStringLiteral("01"), p.DESCRICAO) == 0)
            if (TPagamentoEfetuado* linha = PagamentosEfetuados.Localiza(p.INDICE))
                linha->SAIUECF = QStringLiteral("S");
    }
}

int TFrmFechaVenda::FechaCupom() {
    return FechaCupomNFCe(TipoEmissor, NomeClienteVenda, CNPJClienteVenda, EnderecoClienteVenda);
}

void TFrmFechaVenda::AbreGavetaFormas() {
    ui.DBGridFormas->setEnabled(false);
    // A form opens the drawer when it has a value, is marked for it and the terminal setting
    // allows it.
    for (const TFormaFechamento& f : CDSFormas.Linhas())
        if (f.VALOR > Zero && f.ABRE_GAVETA == u"S" && AbreGavetaFinal)
            AbreGaveta(TipoEmissor, IndiceGaveta);
    ui.DBGridFormas->setEnabled(true);
    if (CDSFormas.rowCount() > 0)
        ui.DBGridFormas->setCurrentIndex(CDSFormas.index(0, TModeloFormas::VALOR));
}

// Computes the change from the registered payments, not from the grid. The adjustment is taken
// without its sign, as a reduction of the total: payments of 100.00, a total of 95.00 and an
// adjustment of -5.00 give 100.00 - 90.00 = 10.00.
Currency TFrmFechaVenda::TrocoDosPagamentos() const {
    Currency soma;
    for (const TPagamentoEfetuado& p : PagamentosEfetuados.Linhas())
        if (p.VALOR > Zero)
            soma += p.VALOR;
    return soma - (TotalVenda - (AjusteSubtotal < Zero ? -AjusteSubtotal : AjusteSubtotal));
}

bool TFrmFechaVenda::GravaFechamento() {
    // The adjustment is signed here: with a total of 95.00 and an adjustment of -5.00, the sale is
    // stored with 90.00.
    AtualizaTotalVenda(CodVendaAtual, NomeClienteVenda, CNPJClienteVenda, AjusteSubtotal,
                       TotalVenda + AjusteSubtotal);
    const int formaTroco = DM->BuscaFormaPagamento(QStringLiteral("TR"));
    // Padded to nine digits: 123 becomes "000000123" in the document and description texts below.
    const QString coo = QStringLiteral("%1").arg(NumeroCOO, 9, 10, QLatin1Char('0'));
    // What the cash takes for the sale: its total less the closing discount
    // (the payments registered in this closing are part of it).
    const Currency valor =
        (TotalVenda - DescontoFechamento).Arredonda(2, velk::Arredondamento::MeioAcima);
    // Payments, change and cash movement: one unit, so the sale never keeps a
    // partial set.
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        auto t = Transacao(db);
        // Earlier rows of this sale go first, so repeating the closing after a failed issue
        // replaces the payments instead of doubling them.
        ExecutaSql(db,
                   QStringLiteral("DELETE FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = :CODVEN"),
                   {{"CODVEN", CodVendaAtual}});
        const QString insere = QStringLiteral("INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, "
                                              "COD_FORMA, VALOR) VALUES (:COD_VENDA, :COD_FORMA, "
                                              ":VALOR)");
        for (const TPagamentoEfetuado& p : PagamentosEfetuados.Linhas()) {
            if (p.VALOR <= Zero)
                continue;
            ExecutaSql(db, insere,
                       {{"COD_VENDA", CodVendaAtual},
                        {"COD_FORMA", p.CODFORMA},
                        {"VALOR", p.VALOR.ParaTextoXml(2)}});
        }
        const Currency troco = TrocoDosPagamentos().Arredonda(2, velk::Arredondamento::MeioAcima);
        // The change gets its own row under the "TR" form, also when it is zero. FormasPagamento
        // leaves that type out, so the cashier cannot choose it as a payment.
        ExecutaSql(db, insere,
                   {{"COD_VENDA", CodVendaAtual},
                    {"COD_FORMA", formaTroco},
                    {"VALOR", troco.ParaTextoXml(2)}});
        // Finds the newest register session that is still open; without one, the movement is
        // stored with a null COD_MOV.
        const auto caixa =
            LinhasSql(db,
                      QStringLiteral("SELECT FIRST 1 CODIGO FROM ABRE_FECHA_CAIXA WHERE COD_EMP = "
                                     ":COD_EMP AND COD_CAI = :COD_CAI AND DATA_FECHA IS NULL "
                                     "ORDER BY CODIGO DESC"),
                      {{"COD_EMP", CodEmpresa}, {"COD_CAI", CodCaixa}});
        // One counting movement per sale: an earlier attempt of this closing
        // whose receipt was not issued (in this run or before a restart)
        // stops counting and gives way to this one.
        CancelaMovimentoCaixaVenda(db, CodVendaAtual);
        // One movement carries the net value of the sale, whatever the forms used, since the
        // change has already been separated from it. Register 2 and receipt 123 give the
        // description "CAIXA[002]/VENDA[000000123]".
        ExecutaSql(
            db,
            QStringLiteral("INSERT INTO NEWCAIXA_MOVIMENTOS (COD_MOV, COD_EMP, COD_CAI, COD_USU, "
                           "DESCRICAO, MODULO, DOCUMENTO, PLANO_CONTAS, COD_FORMA, VALOR, "
                           "CANCELADO, SUB_MODULO, COD_VEN) VALUES (:COD_MOV, :COD_EMP, :COD_CAI, "
                           ":COD_USU, :DESCRICAO, :MODULO, :DOCUMENTO, :PLANO_CONTAS, 1, :VALOR, "
                           "0, :SUB_MODULO, :COD_VEN)"),
            {{"COD_MOV", caixa.empty() ? QVariant() : caixa.front().value(0)},
             {"COD_EMP", CodEmpresa},
             {"COD_CAI", CodCaixa},
             {"COD_USU", CodUsuario},
             {"DESCRICAO", QStringLiteral("CAIXA[%1]/VENDA[%2]")
                               .arg(CodCaixa, 3, 10, QLatin1Char('0'))
                               .arg(coo)},
             {"MODULO", QStringLiteral("VENDA_PDV")},
             {"DOCUMENTO", QStringLiteral("VENDA[%1]").arg(coo)},
             {"PLANO_CONTAS", QStringLiteral("1.1.1")},
             {"VALOR", valor.ParaTextoXml(2)},
             {"SUB_MODULO", QStringLiteral("FLUXO_VENDA_PDV")},
             {"COD_VEN", CodVendaAtual}});
        // The rows count from here on. An error before this point skips the commit and makes the
        // method return false, and BtnOkClick then issues no receipt.
        t->Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao gravar as formas de pagamento da venda %1: %2")
                     .arg(CodVendaAtual)
                     .arg(Texto(e)));
        ShowMessage(QStringLiteral("Erro ao gravar as formas de pagamento"));
        return false;
    }
    return true;
}

void TFrmFechaVenda::AtualizaVenda() {
    AtualizaTotalVenda(CodVendaAtual, NomeClienteVenda, CNPJClienteVenda, AjusteSubtotal,
                       TotalVenda + AjusteSubtotal);
    // The payments, the change row and the cash movement were stored with
    // the closing, before the receipt (GravaFechamento).
    ui.EdtTroco->setText(Br(TrocoDosPagamentos()));
    MostrarTroco = true;
}

void TFrmFechaVenda::AtualizaEstoque() {
    if (DM && DMVELK)
        AtualizaEstoqueVenda(DM->IBDataVendaNFCe, DMVELK->IBDataVELKVenda, CodVendaAtual,
                             FechamentoAutomatico);
}

void TFrmFechaVenda::AtualizaDavVELK(int iAux) {
    if (DMVELK)
        ::AtualizaDavVELK(DMVELK->IBDataVELKVenda, iAux);
}

// ---- Closing --------------------------------------------------------------------

void TFrmFechaVenda::Timer1Timer() {
    Timer1.stop();
    close();
}

// Returning false keeps the window open. That happens when card operations are pending and the
// cashier chooses not to cancel the sale.
bool TFrmFechaVenda::FormClose() {
    if (TEFPendente) {
        if (!MostraMensagem(QStringLiteral("Você tem TEFs Pendentes deseja cancelar a venda?"),
                            QStringLiteral("TEF"), QStringLiteral("PERGUNTA")))
            return false;
        // The sale is cancelled before its pending card operations, and both are done before the
        // pending flag is cleared.
        if (FrmVendasCaixa)
            FrmVendasCaixa->CancelaTudo();
        TEF->CancelaPendentes();
    }
    TEFPendente = false;
    TEF->FechaJanelasEspera();
    // Rounded to cents first, so a remainder such as 0.004 does not open a window showing 0,00.
    const bool mostra =
        MostrarTroco && TrocoJanela.Arredonda(2, velk::Arredondamento::MeioAcima) > Zero;
    if (mostra && frmTroco) {
        // Hidden so that the change window stands alone; this dialog finishes when that one has
        // been closed.
        hide();
        frmTroco->Troco = TrocoJanela;
        frmTroco->ShowModal();
    }
    return true;
}

void TFrmFechaVenda::done(int r) {
    // FormClose can open a question or the change window, and a second request to close may arrive
    // meanwhile. The flag ignores it, so the closing steps do not run twice. When FormClose
    // refuses, the dialog goes on as before.
    if (m_fechando)
        return;
    m_fechando = true;
    const bool fecha = FormClose();
    m_fechando = false;
    if (fecha)
        QDialog::done(r);
}

// ---- Registration ------------------------------------------------------------------

void RegistraJanelaFechaVenda() {
    RegistraJanela(QStringLiteral("TFrmFechaVenda"), [](int Tag) {
        // The window lives on the stack for the length of the modal run: its constructor sets
        // FrmFechaVenda and its destructor clears it, so the pointer is usable just in between.
        TFrmFechaVenda janela;
        janela.setProperty("Tag", Tag);
        return velk::ExecModal(janela);
    });
    // Builds and destroys a window without showing it, so the constructor's work runs but FormShow
    // does not.
    RegistraPreparoJanela(QStringLiteral("TFrmFechaVenda"), [] { TFrmFechaVenda janela; });
    RegistraAdministracaoTEF();
    // The sale screen's Ctrl+G: the Tag is the drawer index.
    RegistraJanela(QStringLiteral("AbreGaveta"), [](int Tag) {
        AbreGaveta(TipoEmissor, Tag);
        return 0;
    });
}
