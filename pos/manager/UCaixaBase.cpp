/*
 * Builds and drives the dialog that the cash session windows derive from. The constructor adds the
 * two terminal fields, the derived constructor adds its own through Campo, and Completa then lays
 * everything out and starts Timer1. Showing the window runs the derived FormShow, and the timer's
 * tick hides it and runs the derived BtnOkClick. BuscaCaixa links the window to the CAIXA lookup,
 * which returns only for a registered terminal.
 */
#include "UCaixaBase.h"

#include "UBanco.h"
#include "UDM.h"
#include "UDialog.h"
#include "ULog.h"
#include "UModal.h"
#include "UPadraoNFCe.h"
#include "UProcesso.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

QString BuscaDescricaoCaixa(const QString& TextoReinicio) {
    QSqlDatabase db = DM->IBDatabase.Banco();
    db.commit(); // a transaction left open by another window
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(
        db,
        QStringLiteral("SELECT DESC_CAI FROM CAIXA WHERE COD_CAI = :CODCAI AND COD_EMP = :CODEMP"),
        {{"CODCAI", CodCaixa}, {"CODEMP", CodEmpresa}});
    if (q.next()) {
        const QString descricao = q.value(0).toString();
        t.Commit();
        return descricao;
    }
    // The read transaction is finished before the registration, which ends the process and so
    // leaves nothing to return.
    t.Commit();
    CadastraCaixaEReinicia(TextoReinicio);
}

bool PerguntaSistema(const QString& titulo, const QString& texto) {
    QMessageBox caixa(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No);
    // Any result other than Yes counts as a no.
    return velk::ExecModal(caixa) == QMessageBox::Yes;
}

TFrmCaixaBase::TFrmCaixaBase(const QString& nome, const QString& titulo, QWidget* parent)
    : QDialog(parent), FCampos(new QFormLayout) {
    setObjectName(nome);
    setWindowTitle(titulo);
    EdtCodCaixa = Campo("EdtCodCaixa", QStringLiteral("Caixa"));
    EdtNomeCaixa = Campo("EdtNomeCaixa", QStringLiteral("Descrição"));
    EdtCodCaixa->setReadOnly(true);
    EdtNomeCaixa->setReadOnly(true);
    EdtNomeCaixa->setMaxLength(50);
}

QLineEdit* TFrmCaixaBase::Campo(const char* nome, const QString& rotulo) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(nome));
    // FCampos belongs to no layout until Completa adds it, but the field already has the dialog as
    // its parent.
    FCampos->addRow(rotulo, e);
    return e;
}

void TFrmCaixaBase::Completa(int altura) {
    BtnOk = new QPushButton(QStringLiteral("&OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnCancelar = new QPushButton(QStringLiteral("&Sair"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    // An auto-default button would take Enter as a click; with this off, the key reaches
    // keyPressEvent, which moves the focus instead.
    BtnOk->setAutoDefault(false);
    BtnCancelar->setAutoDefault(false);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(BtnOk);
    botoes->addWidget(BtnCancelar);
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    auto* tudo = new QVBoxLayout(this);
    tudo->addLayout(FCampos);
    tudo->addLayout(botoes);
    tudo->addStretch();
    tudo->addWidget(StatusBar1);
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::close);
    resize(420, altura);
    // The window can also be built without the data module; it then keeps its unscaled size.
    if (DM)
        DM->ScaleForm(this, false);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, [this] {
        // A QTimer repeats, and a message box opened by BtnOkClick runs an event loop, so without
        // the stop the tick could enter BtnOkClick again.
        Timer1->stop();
        hide();
        BtnOkClick();
    });
    Timer1->start();
}

void TFrmCaixaBase::BuscaCaixa() {
    EdtNomeCaixa->setText(BuscaDescricaoCaixa(FTextoReinicio).toUpper());
}

void TFrmCaixaBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window, and must not run the opening steps again.
    if (!event->spontaneous())
        FormShow();
}

void TFrmCaixaBase::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event); // Esc closes
}
