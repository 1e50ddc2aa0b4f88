/*
 * Holds the shared behaviour of a search dialog: choosing a search kind relabels and empties the
 * text field, and Enter or a double click leads to one of two virtual handlers, empty here, that a
 * derived window overrides to fill the grid or take the chosen row. Each show starts from the
 * first kind with an empty field. Keys pressed in the grid are caught by the event filter; Enter
 * elsewhere is handled by the dialog's own key handler.
 */
#include "UConsNovo.h"

#include "UDM.h"
#include "USenhaLiberacao.h"

#include <QKeyEvent>
#include <QShowEvent>

TFrmConsNovo::TFrmConsNovo(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    ui.EdtCons->setValidator(new TValidadorMaiusculas(ui.EdtCons));
    ui.DBGrid->installEventFilter(this);
    connect(ui.ComboCons, &QComboBox::currentIndexChanged, this, &TFrmConsNovo::ComboConsChange);
    connect(ui.BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(ui.BtnLocalizar, &QPushButton::clicked, this, [this] { BtnLocalizarClick(); });
    connect(ui.DBGrid, &QTableView::doubleClicked, this, [this] { BtnLocalizarClick(); });
    connect(ui.BtnSair, &QPushButton::clicked, this, &QDialog::reject);
    if (DM)
        DM->ScaleForm(this, false);
}

void TFrmConsNovo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFrmConsNovo::FormShow() {
    ui.EdtCons->clear();
    ui.ComboCons->setCurrentIndex(0);
    ui.ComboCons->setFocus();
}

void TFrmConsNovo::ComboConsChange(int indice) {
    static const char* const rotulos[] = {"Palavra chave", "Nome", "Código"};
    ui.EdtCons->clear();
    // The signal also sends -1 when the combo has no current entry, which would read outside the
    // three labels.
    if (indice >= 0 && indice < 3)
        ui.LTipo->setText(QString::fromUtf8(rotulos[indice]));
}

void TFrmConsNovo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (ui.EdtCons->hasFocus())
            BtnOKClick();
        else
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFrmConsNovo::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == ui.DBGrid && evento->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(evento)->key();
        if (k == Qt::Key_F2) {
            ui.EdtCons->setFocus();
            return true;
        }
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            BtnLocalizarClick();
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}
