/*
 * Builds the two dialogs that put the card client's questions to the operator: one picks from a
 * list, the other takes a typed field. The caller prepares them before running them, with
 * DefineOpcoes for the list, and with TipoCampo followed by PreparaCampos for the field.
 * PreparaCampos leaves exactly one of three edits unhidden, and that state then decides the focus,
 * the check made on OK and the text Resposta returns. The background is applied only when DM
 * exists.
 */
#include "UEntradaTef.h"

#include "UDM.h"
#include "UMenTef.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// OK (default), Cancel and Retry.
void Botoes(QDialog& janela, QPushButton*& ok, QPushButton*& cancela, QPushButton*& repete) {
    const auto botao = [&janela](const char* nome, const QString& texto) {
        auto* b = new QPushButton(texto, &janela);
        b->setObjectName(QLatin1String(nome));
        return b;
    };
    ok = botao("BitBtn1", QStringLiteral("&OK"));
    cancela = botao("BitBtn2", QStringLiteral("Cancelar"));
    repete = botao("BitBtn3", QStringLiteral("Repetir"));
    ok->setDefault(true);
}

QHBoxLayout* LinhaBotoes(QPushButton* ok, QPushButton* cancela, QPushButton* repete) {
    auto* l = new QHBoxLayout;
    l->addStretch();
    l->addWidget(ok);
    l->addWidget(cancela);
    l->addWidget(repete);
    return l;
}

} // namespace

// ---- Menu ---------------------------------------------------------------------

TForm4::TForm4(QWidget* parent) : TJanelaTEF(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Menu Administrativo"));
    resize(420, 360);
    Titulo = RotuloTEF(*this, "Titulo", 12);
    Titulo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // The memo only repeats the options as text, so it must not take the keyboard away from the
    // list.
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->hide();
    Botoes(*this, BitBtn1, BitBtn2, BitBtn3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Titulo);
    layout->addWidget(ListBox1, 1);
    layout->addWidget(Memo1);
    layout->addLayout(LinhaBotoes(BitBtn1, BitBtn2, BitBtn3));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Activating an option in the list gives the same result as selecting it and pressing OK.
    connect(ListBox1, &QListWidget::itemActivated, this, &QDialog::accept);
    if (DM)
        FundoTEF(*this, DM->FundoMenuTef);
}

void TForm4::DefineOpcoes(const QStringList& opcoes) {
    ListBox1->clear();
    ListBox1->addItems(opcoes);
    Memo1->setPlainText(opcoes.join(u'\n'));
    Memo1->setVisible(!opcoes.isEmpty());
    // Row 0 is preselected so that OK has an answer at once; an empty list has no current row.
    if (!opcoes.isEmpty())
        ListBox1->setCurrentRow(0);
    ListBox1->setFocus();
}

// ---- One field ------------------------------------------------------------------

TForm5::TForm5(QWidget* parent) : TJanelaTEF(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("OnObtemCampo"));
    resize(420, 170);
    Titulo = RotuloTEF(*this, "Titulo", 12);
    Titulo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAlignment(Qt::AlignRight);
    // An amount: digits with thousands dots and a decimal comma.
    Edit1->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-?[0-9.]*(,[0-9]{0,2})?")), Edit1));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    EdtData = new QLineEdit(this);
    EdtData->setObjectName(QStringLiteral("EdtData"));
    // With a mask set, text() drops the blanks but keeps the slash, so an untouched edit reads "/"
    // and not an empty string.
    EdtData->setInputMask(QStringLiteral("99/99;_"));
    EdtData->setMaxLength(5);
    Botoes(*this, BitBtn1, BitBtn2, BitBtn3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Titulo);
    layout->addWidget(Edit1);
    layout->addWidget(Edit2);
    layout->addWidget(EdtData);
    layout->addLayout(LinhaBotoes(BitBtn1, BitBtn2, BitBtn3));
    // OK goes through BitBtn1Click instead of straight to accept, so that a bad month can keep the
    // dialog open.
    connect(BitBtn1, &QPushButton::clicked, this, &TForm5::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    if (DM)
        FundoTEF(*this, DM->FundoEntradaTef);
    // TipoCampo is still 0 here, which shows the amount edit. Code that changes TipoCampo
    // afterwards must call PreparaCampos again.
    PreparaCampos();
}

bool TForm5::CampoData(int tipoCampo) {
    // 1002: the card's expiry, month and year.
    return tipoCampo == 1002;
}

void TForm5::PreparaCampos() {
    const bool data = CampoData(TipoCampo);
    // The three conditions exclude one another: 1002 shows EdtData, 0 shows Edit1 and any other
    // type shows Edit2.
    EdtData->setVisible(data);
    Edit1->setVisible(!data && TipoCampo == 0);
    Edit2->setVisible(!data && TipoCampo != 0);
}

QString TForm5::Resposta() const {
    // isHidden tells which edit was chosen even while the dialog itself is not on screen, when
    // isVisible would be false for all three. A date typed as "12/27" is returned as "1227"; an
    // amount keeps its dots and comma.
    if (!EdtData->isHidden())
        return EdtData->text().remove(u'/').remove(u'_').trimmed();
    return Edit2->isHidden() ? Edit1->text() : Edit2->text();
}

void TForm5::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!Edit2->isHidden())
        Edit2->setFocus();
    else if (!EdtData->isHidden())
        EdtData->setFocus();
    else
        Edit1->setFocus();
}

void TForm5::BitBtn1Click() {
    if (!EdtData->isHidden()) {
        bool ok = false;
        // A month typed with one digit leaves the slash in the first two characters, so toInt
        // fails and it is refused just like "13" or an empty date.
        const int mes = EdtData->text().left(2).toInt(&ok);
        if (!ok || mes < 1 || mes > 12) {
            ShowMessage(QStringLiteral("Data Inválida! "));
            return;
        }
    }
    accept();
}
