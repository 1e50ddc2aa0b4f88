/*
 * Shows the current seller, lets another be looked up, and stores the code on display in
 * CodVendedor when OK is pressed. The caller sets cod_vendi before the window is shown.
 */
#include "USelVend.h"

#include "UBanco.h"
#include "UConsVend.h"
#include "UDM.h"
#include "UECF.h"
#include "UModal.h"

#include <QSqlQuery>

TfrmSelVend::TfrmSelVend(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    ui.setupUi(this);
    connect(ui.BtnConsVend, &QToolButton::clicked, this, &TfrmSelVend::BtnConsVendClick);
    connect(ui.BtnOK, &QPushButton::clicked, this, &TfrmSelVend::BtnOKClick);
    if (DM)
        DM->ScaleForm(this, false);
}

void TfrmSelVend::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QSqlDatabase db = DM->IBDatabase.Banco();
    auto t = NovaTransacao(db);
    QSqlQuery q =
        ExecutaSql(db, QStringLiteral("SELECT NOME_VEND FROM VENDEDOR WHERE COD_VEND = :COD"),
                   {{"COD", cod_vendi}});
    ui.cod_vend->setText(QString::number(cod_vendi));
    // An unknown code leaves the name empty while the code itself stays on display.
    ui.vend->setText(q.next() ? q.value(0).toString().trimmed() : QString());
    q.finish();
    t->Commit();
    ui.BtnOK->setFocus();
}

void TfrmSelVend::BtnConsVendClick() {
    TFrmConsVend busca(this);
    busca.Tag = 6;
    // The search only changes the two fields; CodVendedor waits for OK, so leaving the window
    // otherwise keeps the previous seller.
    busca.AoSelecionar = [this](int codigo, const QString& nome) {
        ui.cod_vend->setText(QString::number(codigo));
        ui.vend->setText(nome);
    };
    velk::ExecModal(busca);
}

void TfrmSelVend::BtnOKClick() {
    CodVendedor = ui.cod_vend->text().toInt();
    accept();
}
