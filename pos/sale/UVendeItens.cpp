/*
 * Builds the window where a list of items is ticked and each gets a quantity to bill. The list
 * creates items, and each item has the window build its row, then keeps pointers to the row's
 * check box, label and edit; the state of a row lives in those widgets and is read back from them.
 * Rows are found again from events through the number at the end of their object names, which
 * equals the position in the list. Items must be added before the window is shown, because showing
 * it computes the height from the rows and resets the ticks.
 */
#include "UVendeItens.h"

#include "UBanco.h"
#include "UDM.h"
#include "UDialog.h"
#include "ULog.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSqlQuery>

using velk::Currency;

namespace {

const QString NomeCheck = QStringLiteral("Check");
const QString NomeEdit = QStringLiteral("Edit");

// Splits an object name into prefix and row number: "Check12" with prefix "Check" gives 12.
// Another prefix, or a remainder that is not a whole number, gives -1, which callers take as "not
// a row widget".
int IndiceDoNome(const QObject* o, const QString& prefixo) {
    const QString nome = o->objectName();
    if (!nome.startsWith(prefixo))
        return -1;
    bool ok = false;
    const int i = nome.mid(prefixo.size()).toInt(&ok);
    return ok ? i : -1;
}

} // namespace

// ---- TItemConta -------------------------------------------------------------------------

TItemConta::TItemConta(TListaItens& lista, int indice) : FLista(lista) {
    // NovaLinha fills the three widget pointers by reference, so it has to run before Mostra,
    // which writes through them.
    FPainel = lista.Form().NovaLinha(indice, FCheckBox, FLabel, FEdt);
    Mostra();
}

// Deleting the panel also deletes the check box, label and edit, which are its Qt children. The
// item owns the row even though the panel has a parent in the window, so the items must go while
// the window's children still exist.
TItemConta::~TItemConta() {
    delete FPainel;
}

// Rebuilds both texts from the fields, so setters can be called in whatever order; order 1, code
// 25 and description CAFE show "1) 25 - CAFE".
void TItemConta::Mostra() {
    FCheckBox->setText(QString::number(FOrdem) + QStringLiteral(") ") + QString::number(FCod_pro) +
                       QStringLiteral(" - ") + FDescricao);
    FLabel->setText(QStringLiteral("x ") + FLista.Form().FormatoQuantidade(FQuant));
}

void TItemConta::SetOrdem(int valor) {
    FOrdem = valor;
    Mostra();
}

void TItemConta::SetCod_pro(int valor) {
    FCod_pro = valor;
    Mostra();
}

void TItemConta::SetDescricao(const QString& valor) {
    FDescricao = valor;
    Mostra();
}

// Refreshes the label but leaves the edit alone; the quantity to bill has to be set separately
// with SetQauntEdit.
void TItemConta::SetQuant(Currency valor) {
    FQuant = valor;
    Mostra();
}

Currency TItemConta::QauntEdit() const {
    return Currency::DeTextoBr(FEdt->text().trimmed()).value_or(FQuant);
}

// Writes the text without comparing it to the item's quantity; that limit is applied by
// ConfereQuantidade.
void TItemConta::SetQauntEdit(Currency valor) {
    FEdt->setText(FLista.Form().FormatoQuantidade(valor));
}

bool TItemConta::Selecionado() const {
    return FCheckBox->isChecked();
}

void TItemConta::SetSelecionado(bool valor) {
    FCheckBox->setChecked(valor);
}

// ---- TListaItens ------------------------------------------------------------------------

TListaItens::TListaItens(TfrmSelecionaItens& form, int casasDecimais)
    : FForm(form), FCasas(std::clamp(casasDecimais, 0, 4)) {
    FFormatDisplay = QStringLiteral("0.") + QString(FCasas, u'0');
}

TItemConta& TListaItens::Novo() {
    // Count() is read before the item is stored, so it equals the position the item is about to
    // take. Row names and GetItensPedido rely on that match.
    FItens.push_back(std::make_unique<TItemConta>(*this, Count()));
    return *FItens.back();
}

// Counts ticked rows; it does not add up their quantities.
int TListaItens::QuantidadeSelecionada() const {
    int n = 0;
    for (const auto& i : FItens)
        n += i->Selecionado() ? 1 : 0;
    return n;
}

TItemConta* TListaItens::BuscaItemOrdemCupom(int n) {
    // OrdemCupom starts at 0, so a search for 0 would return the first item that has not been
    // numbered; meaningful values of n start at 1.
    for (const auto& i : FItens)
        if (i->OrdemCupom == n)
            return i.get();
    return nullptr;
}

// ---- TfrmSelecionaItens -----------------------------------------------------------------

TfrmSelecionaItens::TfrmSelecionaItens(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    ui.pnlTempitem->hide();
    if (DM) {
        DM->ScaleForm(this, false);
        try {
            QSqlDatabase db = DM->IBDatabase.Banco();
            // Ends a transaction still open on the connection before the read starts its own.
            db.commit();
            TTransacao t(db);
            QSqlQuery q = ExecutaSql(db,
                                     QStringLiteral("SELECT CASAS_DECIMAIS FROM CAIXA WHERE "
                                                    "COD_CAI = :CODCAI AND COD_EMP = :CODEMP"),
                                     {{"CODCAI", CodCaixa}, {"CODEMP", CodEmpresa}});
            // With no matching row, or after an error, CasasDecimaisQtd keeps the value it had.
            if (q.next())
                CasasDecimaisQtd = q.value(0).toInt();
            q.finish();
            t.Commit();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Erro ao buscar casas decimais: ") +
                     QString::fromUtf8(e.what()));
            ShowMessage(QStringLiteral("Erro ao buscar casas decimais"));
        }
    }
    // Created after the query because the list fixes its number of decimals at construction, and
    // later formatting and validation take it from there.
    ListaItens = std::make_unique<TListaItens>(*this, CasasDecimaisQtd);
    connect(ui.chkTodos, &QCheckBox::clicked, this, [this](bool marcado) { MarcaTodos(marcado); });
}

TfrmSelecionaItens::~TfrmSelecionaItens() {
    ListaItens.reset(); // the rows before the window's children
    // Cleared only when it points to this window, so that destroying one window does not drop the
    // pointer to another.
    if (frmSelecionaItens == this)
        frmSelecionaItens = nullptr;
}

QString TfrmSelecionaItens::FormatoQuantidade(Currency valor) const {
    return valor.ParaTextoBr(ListaItens ? ListaItens->CasasDecimais() : 3, false);
}

// Copies sizes, fonts and alignment from the hidden template row, so a change to the template in
// the form reaches the rows built here.
QFrame* TfrmSelecionaItens::NovaLinha(int indice, QCheckBox*& check, QLabel*& label,
                                      QLineEdit*& edit) {
    auto* painel = new QFrame(ui.ScrollConteudo);
    painel->setObjectName(QStringLiteral("Painel%1").arg(indice));
    painel->setMinimumHeight(ui.pnlTempitem->minimumHeight());
    painel->setMaximumHeight(ui.pnlTempitem->maximumHeight());
    auto* layout = new QHBoxLayout(painel);
    layout->setContentsMargins(ui.LayoutTemp->contentsMargins());

    check = new QCheckBox(painel);
    check->setObjectName(NomeCheck + QString::number(indice));
    // F2 on the check box uses this number to find the edit of the same row.
    check->setProperty("Tag", indice);
    check->setFont(ui.chkTempItem->font());
    check->installEventFilter(this);

    label = new QLabel(painel);
    label->setObjectName(QStringLiteral("Label") + QString::number(indice));
    label->setMinimumWidth(ui.lbltempQuant->minimumWidth());
    label->setMaximumWidth(ui.lbltempQuant->maximumWidth());
    label->setAlignment(ui.lbltempQuant->alignment());
    label->setFont(ui.lbltempQuant->font());

    edit = new QLineEdit(painel);
    edit->setObjectName(NomeEdit + QString::number(indice));
    edit->setMinimumWidth(ui.edtQuanttemp->minimumWidth());
    edit->setMaximumWidth(ui.edtQuanttemp->maximumWidth());
    edit->setAlignment(ui.edtQuanttemp->alignment());
    edit->setFont(ui.edtQuanttemp->font());
    edit->setFocusPolicy(Qt::ClickFocus); // no tab stop: F2 reaches it
    const int casas = ListaItens ? ListaItens->CasasDecimais() : CasasDecimaisQtd;
    // With 3 decimals "1,250" can be typed but "1.25" and a minus sign cannot; with 0 decimals the
    // comma is refused too. An empty text passes, so ConfereQuantidade still has to check the
    // value.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(casas > 0 ? QStringLiteral("\\d{0,12}(,\\d{0,%1})?").arg(casas)
                                     : QStringLiteral("\\d{0,12}")),
        edit));
    edit->installEventFilter(this);

    layout->addWidget(check, 1);
    layout->addWidget(label);
    layout->addWidget(edit);
    // Rows stack from the top, above the spacer that closes the list.
    ui.LayoutItens->insertWidget(ui.LayoutItens->count() - 1, painel);
    return painel;
}

void TfrmSelecionaItens::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfrmSelecionaItens::FormShow() {
    int altura = 50;
    for (const QFrame* p : findChildren<QFrame*>()) {
        if (p == ui.Scroll || p->parentWidget() == nullptr)
            continue;
        // Labels are QFrames too and turn up in this search; the name test keeps them out of the
        // sum.
        if (p != ui.pnlFooter && p != ui.pnlTempitem && !p->objectName().startsWith(u"Painel"))
            continue;
        const QMargins m = p->contentsMargins();
        // Starting from 50, a footer of 60, a template of 40 and three rows of 40, without
        // margins, give 270. The result is capped at the screen's available height below.
        altura += p->maximumHeight() + m.top() + m.bottom();
    }
    if (const QScreen* tela = screen()) {
        const QRect area = tela->availableGeometry();
        resize(width(), std::min(altura, area.height()));
        move(area.center() - rect().center());
    }
    // Applies the box's state to the rows first and clears the box afterwards. setChecked does not
    // emit clicked, so clearing it leaves the rows as they are.
    MarcaTodos(ui.chkTodos->isChecked());
    ui.chkTodos->setChecked(false);
    if (ListaItens->Count() > 0)
        ListaItens->GetItensPedido(0).FCheckBox->setFocus();
}

void TfrmSelecionaItens::MarcaTodos(bool marcado) {
    for (int i = 0; i < ListaItens->Count(); ++i)
        ListaItens->GetItensPedido(i).SetSelecionado(marcado);
}

// Accepts a quantity above zero and up to the item's own. For an item of 3, "5" shows the message
// and goes back to 3, while "0" goes back to 3 silently; both return false with the edit focused.
// An index outside the list counts as valid, since there is no item to compare with.
bool TfrmSelecionaItens::ConfereQuantidade(int indice) {
    if (indice < 0 || indice >= ListaItens->Count())
        return true;
    TItemConta& item = ListaItens->GetItensPedido(indice);
    const std::optional<Currency> typed = Currency::DeTextoBr(item.FEdt->text().trimmed());
    if (typed && *typed <= item.Quant() && *typed > Currency())
        return true;
    if (typed && *typed > item.Quant())
        MostraMensagem(QStringLiteral("Quantidade Informada Maior que a quantidade real"),
                       QStringLiteral("Seleção de Itens"), QStringLiteral("INFO"));
    // An empty or zero quantity bills nothing sensible: the whole quantity again.
    item.SetQauntEdit(item.Quant());
    item.FEdt->setFocus();
    item.FEdt->selectAll();
    return false;
}

void TfrmSelecionaItens::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_F3:
        // The clicked signal does not fire for a change made in code, so the rows have to be
        // marked explicitly.
        ui.chkTodos->setChecked(!ui.chkTodos->isChecked());
        MarcaTodos(ui.chkTodos->isChecked());
        return;
    case Qt::Key_F6:
        // A quantity being typed is checked before the items go to the sale.
        if (QWidget* foco = focusWidget(); foco && IndiceDoNome(foco, NomeEdit) >= 0 &&
                                           !ConfereQuantidade(IndiceDoNome(foco, NomeEdit)))
            return;
        // Reached only once the focused quantity, if there is one, has passed its check; the
        // window closes as accepted with at least one row ticked.
        if (ListaItens->QuantidadeSelecionada() > 0) {
            accept();
            return;
        }
        MostraMensagem(QStringLiteral("Nenhum Item Selecionado"),
                       QStringLiteral("Seleção de itens"), QStringLiteral("INFO"));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter moves to the next field instead of reaching QDialog, where it could press a
        // default button.
        focusNextChild();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool TfrmSelecionaItens::eventFilter(QObject* objeto, QEvent* evento) {
    const int check = IndiceDoNome(objeto, NomeCheck);
    const int edit = IndiceDoNome(objeto, NomeEdit);
    // A box being taken down is no longer a QCheckBox when its focus leaves it:
    // nothing of it to show then.
    auto* caixa = check >= 0 ? qobject_cast<QCheckBox*>(objeto) : nullptr;
    if (caixa) {
        // Bold red text marks the row that has the keyboard; the empty style sheet takes the
        // colour off again.
        if (evento->type() == QEvent::FocusIn || evento->type() == QEvent::FocusOut) {
            const bool foco = evento->type() == QEvent::FocusIn;
            QFont fonte = caixa->font();
            fonte.setBold(foco);
            caixa->setFont(fonte);
            caixa->setStyleSheet(foco ? QStringLiteral("color: red;") : QString());
        } else if (evento->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(evento)->key() == Qt::Key_F2) {
            QLineEdit* alvo =
                findChild<QLineEdit*>(NomeEdit + QString::number(caixa->property("Tag").toInt()));
            if (alvo) {
                alvo->setFocus();
                alvo->selectAll();
            }
            // F2 is consumed here, so it does not travel on to the window.
            return true;
        }
    } else if (edit >= 0) {
        // Typing counts as finished when focus moves to another widget, not when a popup opens or
        // the window loses activation. The message box of ConfereQuantidade therefore does not set
        // off a second check by activating itself.
        if (evento->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(evento)->reason() != Qt::PopupFocusReason &&
            static_cast<QFocusEvent*>(evento)->reason() != Qt::ActiveWindowFocusReason)
            ConfereQuantidade(edit);
    }
    return QDialog::eventFilter(objeto, evento);
}
