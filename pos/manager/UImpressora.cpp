/*
 * Lets the operator pick the receipt printer, its model and the paper width, and saves the choice
 * for one terminal. The constructor only builds the widgets; each time the dialog is shown its
 * lists are filled and the program's current settings selected in them. Saving writes the database
 * first and then the global settings that the refresh reads, so the two agree after a success and
 * a failed write leaves the globals as they were.
 */
#include "UImpressora.h"

#include "UBanco.h"
#include "UDM.h"
#include "UFisPosPrinter.h"
#include "ULog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// Keeps the order of the input, and an empty list gives an empty one. With "CAIXA1" and
// "\\SRV\CAIXA2" installed, only "CAIXA1" is offered.
QStringList ImpressorasOferecidas(const QStringList& instaladas) {
    QStringList r;
    for (const QString& nome : instaladas)
        if (!nome.contains(QStringLiteral("\\\\")))
            r << nome;
    return r;
}

QString ImpressoraPadrao() {
    return QPrinterInfo::defaultPrinterName();
}

TfrmImpressora::TfrmImpressora(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmImpressora"));
    setWindowTitle(QStringLiteral("Configurar impressora NFC-e"));
    txt_print_win = new QLineEdit(this);
    txt_print_win->setObjectName(QStringLiteral("txt_print_win"));
    // Display only: the system's default is shown for comparison and is not changed from here.
    txt_print_win->setEnabled(false);
    cmb_print = new QComboBox(this);
    cmb_print->setObjectName(QStringLiteral("cmb_print"));
    cmb_print->setEditable(true);
    cmb_print->setEditText(QStringLiteral("Selecione"));
    cmb_Modelo = new QComboBox(this);
    cmb_Modelo->setObjectName(QStringLiteral("cmb_Modelo"));
    cmb_Tamanho = new QComboBox(this);
    cmb_Tamanho->setObjectName(QStringLiteral("cmb_Tamanho"));
    cmd_atualizar = new QPushButton(QStringLiteral("Atualizar"), this);
    cmd_atualizar->setObjectName(QStringLiteral("cmd_atualizar"));
    cmd_ok = new QPushButton(QStringLiteral("Gravar"), this);
    cmd_ok->setObjectName(QStringLiteral("cmd_ok"));
    cmd_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cmd_cancel->setObjectName(QStringLiteral("cmd_cancel"));
    // Buttons in a QDialog are auto-default, so Enter typed in the editable printer box could
    // press one of them.
    for (QPushButton* b : {cmd_atualizar, cmd_ok, cmd_cancel})
        b->setAutoDefault(false);

    auto* tudo = new QVBoxLayout(this);
    tudo->addWidget(new QLabel(QStringLiteral("Impressora padrão do Windows:"), this));
    tudo->addWidget(txt_print_win);
    tudo->addWidget(
        new QLabel(QStringLiteral("Definir a seguinte impressora como padrão NFC-e:"), this));
    auto* escolha = new QHBoxLayout;
    escolha->addWidget(cmb_print, 1);
    escolha->addWidget(cmd_atualizar);
    tudo->addLayout(escolha);
    auto* extras = new QGroupBox(
        QStringLiteral("Definições extras: [Padrão: ppCustomPos, 80mm] - (Opcional)"), this);
    auto* f = new QFormLayout(extras);
    f->addRow(QStringLiteral("Modelo"), cmb_Modelo);
    f->addRow(QStringLiteral("Tamanho bobina (mm)"), cmb_Tamanho);
    tudo->addWidget(extras);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(cmd_ok);
    botoes->addWidget(cmd_cancel);
    tudo->addLayout(botoes);
    setFixedSize(426, 246);

    connect(cmd_atualizar, &QPushButton::clicked, this, &TfrmImpressora::cmd_atualizarClick);
    connect(cmd_ok, &QPushButton::clicked, this, &TfrmImpressora::cmd_okClick);
    connect(cmd_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmImpressora::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising;
    // reloading on those would discard choices not yet saved.
    if (!event->spontaneous())
        FormShow();
}

// Clearing first keeps a second showing from doubling the entries. Both lists must be full before
// the refresh, which selects in them by index.
void TfrmImpressora::FormShow() {
    cmb_Modelo->clear();
    cmb_Modelo->addItems(NomesModelosPosPrinter());
    cmb_Tamanho->clear();
    // The order matters: the refresh selects row 0 for 80mm and row 1 otherwise.
    cmb_Tamanho->addItems({QStringLiteral("80mm"), QStringLiteral("48mm")});
    cmd_atualizarClick();
}

// Also puts back the settings in force, so pressing the button drops unsaved choices of model and
// width too.
void TfrmImpressora::cmd_atualizarClick() {
    cmb_print->clear();
    cmb_print->addItems(ImpressorasOferecidas(QPrinterInfo::availablePrinterNames()));
    // Set after the items, since filling an empty combo selects its first entry. A configured
    // printer that is no longer installed still shows by name.
    cmb_print->setEditText(ImpressoraNFCe);
    // The model is kept as a list position; one past the end, say 9 in a list of 9, selects
    // nothing.
    cmb_Modelo->setCurrentIndex(ModeloImpressora < cmb_Modelo->count() ? ModeloImpressora : -1);
    cmb_Tamanho->setCurrentIndex(PapelTamanho == u"80mm" ? 0 : 1);
    txt_print_win->setText(ImpressoraPadrao());
}

void TfrmImpressora::cmd_okClick() {
    const QString impressora = cmb_print->currentText();
    const int modelo = cmb_Modelo->currentIndex();
    const QString tamanho = cmb_Tamanho->currentText();
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        // Ends any transaction still open on this connection, so the UPDATE runs in one of its
        // own.
        db.commit();
        TTransacao t(db);
        ExecutaSql(
            db,
            QStringLiteral("UPDATE CAIXA SET NFCE_IMPRESSORA = :IMPRESSORA, NFCE_IMP_MODELO "
                           "= :MODELO, NFCE_PAPEL_TAMANHO = :TAMANHO WHERE COD_CAI = :CODCAI "
                           "AND COD_EMP = :CODEMP"),
            {{"IMPRESSORA", impressora},
             {"MODELO", modelo},
             {"TAMANHO", tamanho},
             {"CODCAI", CodCaixa},
             {"CODEMP", CodEmpresa}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Impressora NFC-e não gravada: ") + QString::fromUtf8(e.what()));
        ShowMessage(QStringLiteral("Não foi possível definir esta impressora como padrão para "
                                   "NFC-e: \r\n\r\n") +
                    QString::fromUtf8(e.what()));
        // The dialog stays open with the choices intact for another try.
        return;
    }
    // Reached only after the commit.
    ImpressoraNFCe = impressora;
    ModeloImpressora = modelo;
    PapelTamanho = tamanho;
    ShowMessage(QStringLiteral("Impressora padrão NFC-e definida com sucesso!"));
    accept();
}
