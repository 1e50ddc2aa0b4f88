/*
 * Shows the products of one letter group as up to ten numbered rows and turns the checked ones
 * into a list of products with quantity and price. Tecla has to be set before the dialog is shown,
 * since FormShow reads the group by it. A digit toggles a row, Marcado then opens that row's
 * quantity field, and Enter in the field gives the keyboard back to the dialog. While Foco is true
 * the shortcut keys are suspended, so that digits go into the quantity. The group letter runs
 * Confirma, which fills Produtos for the caller to read after an accept.
 */
#include "UGrupoTeclas.h"

#include "UBanco.h"
#include "UDM.h"
#include "ULog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>

using velk::Currency;

namespace {

QSqlDatabase Principal() {
    return DM->IBDatabase.Banco();
}

} // namespace

TfrmGrupoTeclas::TfrmGrupoTeclas(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmGrupoTeclas"));
    auto* g = new QGridLayout(this);
    for (int n = 0; n < 10; ++n) {
        P[n] = new QFrame(this);
        P[n]->setObjectName(QStringLiteral("P%1").arg(n));
        P[n]->setFrameShape(QFrame::StyledPanel);
        auto* h = new QHBoxLayout(P[n]);
        h->addWidget(new QLabel(QString::number(n) + QStringLiteral(" -"), P[n]));
        C[n] = new QCheckBox(QStringLiteral("#"), P[n]);
        C[n]->setObjectName(QStringLiteral("C%1").arg(n));
        // The check box takes no focus, so after a mouse click the digit keys still reach the
        // dialog.
        C[n]->setFocusPolicy(Qt::NoFocus);
        // This hidden field carries the product code of the row from FormShow to Confirma.
        E[n] = new QLineEdit(P[n]);
        E[n]->setObjectName(QStringLiteral("E%1").arg(n));
        E[n]->hide();
        Q[n] = new QLineEdit(P[n]);
        Q[n]->setObjectName(QStringLiteral("Q%1").arg(n));
        Q[n]->setAlignment(Qt::AlignRight);
        Q[n]->setMaximumWidth(110);
        Q[n]->setEnabled(false);
        Q[n]->installEventFilter(this);
        h->addWidget(C[n], 1);
        h->addWidget(Q[n]);
        // Rows run down two columns of five: 3 goes to row 3, column 0, and 7 goes to row 2,
        // column 1.
        g->addWidget(P[n], n % 5, n / 5);
        connect(C[n], &QCheckBox::toggled, this, [this, n](bool m) { Marcado(n, m); });
    }
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    g->addWidget(lblStatus, 5, 0, 1, 2);
    if (DM)
        DM->ScaleForm(this, true);
}

void TfrmGrupoTeclas::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfrmGrupoTeclas::FormShow() {
    // All rows are hidden first, so a number without a record in this group stays out of sight and
    // Confirma skips it.
    for (int n = 0; n < 10; ++n) {
        P[n]->hide();
        if (TeclasSemQuantidade)
            Q[n]->hide();
    }
    try {
        TTransacao t(Principal());
        QSqlQuery q = ExecutaSql(
            Principal(),
            QStringLiteral("SELECT D.NUMERO, D.COD_PRO, G.DESCRICAO, P.DESC_CUPOM "
                           "FROM GRUPO_TECLAS_DETALHES D JOIN GRUPO_TECLAS G ON G.TECLA = D.TECLA "
                           "LEFT JOIN PRODUTO P ON P.COD_PRO = D.COD_PRO WHERE D.TECLA = :T "
                           "ORDER BY D.NUMERO"),
            {{"T", QString(Tecla)}});
        while (q.next()) {
            setWindowTitle(QStringLiteral("Grupo ( ") + q.value(2).toString().trimmed() +
                           QStringLiteral(" )"));
            const int n = q.value(0).toInt();
            // The widget arrays have ten places, so a NUMERO outside 0 to 9 is passed over.
            if (n < 0 || n > 9)
                continue;
            P[n]->show();
            // Signals are blocked so that clearing an old check mark does not call Marcado while
            // the rows are loading.
            C[n]->blockSignals(true);
            C[n]->setChecked(false);
            C[n]->blockSignals(false);
            C[n]->setText(q.value(3).toString().trimmed());
            // The quantity starts at 1 even where its field is hidden, because Confirma reads this
            // text in both modes.
            Q[n]->setText(Currency::DeInteiro(1).ParaTextoBr(3));
            E[n]->setText(q.value(1).toString());
        }
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao ler o grupo de teclas: ") + QString::fromUtf8(e.what()));
    }
    lblStatus->setText(QStringLiteral("Pressione ") + QString(Tecla) +
                       QStringLiteral(" Para confirmar"));
    // The dialog itself takes the focus, so the first digit arrives in keyPressEvent and not in a
    // child.
    setFocus();
}

// Serves both keyPressEvent and the event filter. It declines every key during a quantity edit;
// otherwise Esc rejects, the group letter confirms in either case, and a digit toggles its row.
// The digit of a hidden row is used up without effect.
bool TfrmGrupoTeclas::Teclado(QKeyEvent* event) {
    if (Foco)
        return false;
    if (event->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    const QString t = event->text().toUpper();
    if (!t.isEmpty() && t.at(0) == Tecla.toUpper()) {
        Confirma();
        accept();
        return true;
    }
    if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9) {
        const int n = event->key() - Qt::Key_0;
        // isVisibleTo asks whether the row was hidden by FormShow, independent of whether the
        // dialog is on screen.
        if (P[n]->isVisibleTo(this))
            C[n]->toggle();
        return true;
    }
    return false;
}

void TfrmGrupoTeclas::keyPressEvent(QKeyEvent* event) {
    if (!Teclado(event))
        QDialog::keyPressEvent(event);
}

bool TfrmGrupoTeclas::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(evento);
        for (int n = 0; n < 10; ++n)
            if (objeto == Q[n] && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
                // The focus goes back to the dialog before the field is disabled, because Qt would
                // otherwise move the focus of a disabled widget to another control by itself.
                Foco = false;
                Q[n]->setStyleSheet({});
                setFocus();
                Q[n]->setEnabled(false);
                return true;
            }
        if (Teclado(k))
            return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

void TfrmGrupoTeclas::Marcado(int n, bool marcado) {
    if (!marcado)
        return;
    // Without quantities a single check is the whole choice: the product is collected and the
    // dialog closes at once.
    if (TeclasSemQuantidade) {
        Confirma();
        Foco = false;
        accept();
        return;
    }
    Q[n]->setEnabled(true);
    Q[n]->setFocus();
    Q[n]->selectAll();
    Q[n]->setStyleSheet(QStringLiteral("background: yellow;"));
    Foco = true;
}

// Rebuilds Produtos from the rows that are shown and checked. Text that is not a number counts as
// zero, and a quantity of zero or less leaves the row out, so an accept can return an empty list.
void TfrmGrupoTeclas::Confirma() {
    Produtos.clear();
    for (int n = 0; n < 10; ++n) {
        if (!P[n]->isVisibleTo(this) || !C[n]->isChecked())
            continue;
        const Currency quant = Currency::DeTextoBr(Q[n]->text().trimmed()).value_or(Currency());
        if (quant <= Currency())
            continue;
        TProdutos p;
        p.CodigoProduto = E[n]->text().toInt();
        p.Quantidade = quant;
        try {
            TTransacao t(Principal());
            QSqlQuery q = ExecutaSql(
                Principal(),
                QStringLiteral("SELECT P.VALOR_PRO, P.ICMS_CF_EST, U.DESCRICAO, P.DESC_CUPOM, "
                               "P.CODIGO_BARRA_PRO FROM PRODUTO P LEFT JOIN UNIDADE_MEDIDA U ON "
                               "U.CODIGO = P.CODIGO_UNIDADE_SAIDA WHERE P.COD_PRO = :C"),
                {{"C", p.CodigoProduto}});
            if (q.next()) {
                p.Valor = ValorMonetario(q.value(0));
                p.CodICMS = q.value(1).toInt();
                p.Unidade = q.value(2).toString().trimmed();
                p.DescCupom = q.value(3).toString().trimmed();
                p.codigoBarras = q.value(4).toString().trimmed();
            }
            q.finish();
            t.Commit();
        } catch (const std::exception& e) {
            // A failed read is logged and the loop goes on; the row still enters Produtos with its
            // code and quantity.
            GravaLog(QStringLiteral("Erro ao ler o produto da tecla: ") +
                     QString::fromUtf8(e.what()));
        }
        Produtos.push_back(p);
    }
}
