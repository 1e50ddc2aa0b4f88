#include "UImportaXML.h"

#include "UCaminhos.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "UImportaXMLDados.h"
#include "ULog.h"
#include "UModal.h"
#include "UPastaNFCe.h"
#include "URelogio.h"
#include "UVendaAtual.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString Contagem(int n) {
    return QString::number(n);
}

TDestinoImportacao Destino(bool atualiza, bool retaguarda) {
    TDestinoImportacao d;
    d.CodEmpresa = CodEmpresa;
    d.CodCaixa = CodCaixa;
    d.Serie = SerieNFCe;
    d.CNPJ = CNPJEmitente;
    d.Versao = VersaoPrograma;
    d.AtualizaExistente = atualiza;
    d.RetaguardaConectada = retaguarda;
    return d;
}

// "/" or a drive ("C:", "C:\\"): a whole disk is no folder of receipts.
bool RaizDoDisco(const QString& pasta) {
    const QString t = pasta.trimmed();
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]*$"));
    return drive.match(t).hasMatch() || QDir(velk::MapeiaCaminho(t)).isRoot();
}

} // namespace

TfrmImportaXML::TfrmImportaXML(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    connect(ui.sDirectoryEdit1Botao, &QToolButton::clicked, this,
            &TfrmImportaXML::sDirectoryEdit1ButtonClick);
    // The folder is listed once its path is complete (Enter or leaving the
    // field), never on each keystroke: a path half typed names other folders,
    // up to the disk's root, whose listing would freeze the window and whose
    // files an import would take. Typing only empties the list of the folder
    // the field no longer names.
    connect(ui.sDirectoryEdit1, &QLineEdit::editingFinished, this, [this] {
        if (ui.sDirectoryEdit1->text() != FPastaListada)
            sDirectoryEdit1Change();
    });
    connect(ui.sDirectoryEdit1, &QLineEdit::textEdited, this, &TfrmImportaXML::EsqueceLista);
    // Enter in the field completes its path; it presses no button (an
    // import of what was listed before).
    for (QPushButton* b : {ui.Button1, ui.Button2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(ui.Button1, &QPushButton::clicked, this, &TfrmImportaXML::Button1Click);
    connect(ui.Button2, &QPushButton::clicked, this, &TfrmImportaXML::Button2Click);
    if (DM)
        DM->ScaleForm(this, false);
}

void TfrmImportaXML::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!FMostrado) {
        FMostrado = true;
        FormShow();
    }
}

void TfrmImportaXML::FormShow() {
    FRetaguarda = DMVELK && DMVELK->ConexaoVELK();
    PastaInicial = velk::PastaPrograma() + QStringLiteral("NFCe_Importar");
    ui.sDirectoryEdit1->setFocus();
}

void TfrmImportaXML::sDirectoryEdit1ButtonClick() {
    QFileDialog dialogo(this, ui.Label1->text());
    // A missing start folder opens where the dialog would anyway, without
    // its name typed in as the choice.
    dialogo.setDirectory(PastaInicial);
    dialogo.setFileMode(QFileDialog::Directory);
    dialogo.setOption(QFileDialog::ShowDirsOnly, true);
    dialogo.setOption(QFileDialog::DontUseNativeDialog, true);
    if (velk::ExecModal(dialogo) != QDialog::Accepted)
        return;
    // Nothing picked inside the folder shown: that folder is the choice.
    const QString pasta = dialogo.selectedFiles().value(0, dialogo.directory().absolutePath());
    sDirectoryEdit1AfterDialog();
    ui.sDirectoryEdit1->setText(QDir::toNativeSeparators(pasta));
    sDirectoryEdit1Change();
}

void TfrmImportaXML::sDirectoryEdit1AfterDialog() {
    // Choosing the same folder again lists it again.
    ui.sDirectoryEdit1->clear();
}

void TfrmImportaXML::EsqueceLista() {
    ContXML = 0;
    ui.LBContXML->setText(Contagem(ContXML));
    ui.ListBox1->clear();
    FPastaListada.clear();
}

void TfrmImportaXML::sDirectoryEdit1Change() {
    EsqueceLista();
    const QString pasta = ui.sDirectoryEdit1->text();
    FPastaListada = pasta;
    if (pasta.trimmed().isEmpty() || RaizDoDisco(pasta))
        return;
    try {
        const QString caminho = velk::MapeiaCaminho(pasta);
        if (!QFileInfo(caminho).isDir())
            return;
        DM->Status(QStringLiteral("Carregando lista de XML(s), aguarde..."));
        QStringList arquivos;
        QDirIterator it(caminho, {QStringLiteral("*.xml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            arquivos << it.next();
        // The same order on every run, whatever the file system gives.
        arquivos.sort();
        for (const QString& a : arquivos) {
            if (a.isEmpty())
                continue;
            ui.ListBox1->addItem(a);
            ++ContXML;
            ui.LBContXML->setText(Contagem(ContXML));
        }
        DM->Status(QString());
    } catch (const std::exception& e) {
        DM->Status(QString());
        MostraMensagem(QStringLiteral("Erro carregar os arquivos XML!\r\r") +
                           QString::fromUtf8(e.what()),
                       TituloVELK(), QStringLiteral("ERRO"));
    }
}

void TfrmImportaXML::Button1Click() {
    ContImportar = ContXML;
    QStringList arquivos;
    for (int i = 0; i < ui.ListBox1->count(); ++i) {
        const QString arquivo = ui.ListBox1->item(i)->text();
        if (QFile::exists(arquivo))
            arquivos << arquivo;
        else
            ui.ListBox2->addItem(arquivo);
    }
    // The folder read as a whole: each number's receipt is the document the
    // authority holds, whatever order the files come in, and a cancellation
    // found beside it is recorded with it. What is no receipt is named.
    DM->Status(QStringLiteral("Carregando lista de XML(s), aguarde..."));
    const TLeituraPasta pasta = LePastaNFCe(arquivos);
    for (const TAvisoPasta& a : pasta.Ilegiveis)
        ui.ListBox2->addItem(a.Texto + QStringLiteral(" - ") + a.Arquivo);
    for (const TAvisoPasta& a : pasta.Avisos)
        ui.ListBox2->addItem(a.Texto + QStringLiteral(" - ") + a.Arquivo);
    for (const TReciboPasta& r : pasta.Recibos) {
        for (const QString& repetido : r.Repetidos)
            ui.ListBox2->addItem(QStringLiteral("Chave repetida, lida de ") +
                                 QFileInfo(r.Arquivo).fileName() + QStringLiteral(" - ") +
                                 repetido);
        ImportarNFCe(r.Arquivo, r.Cancelada);
        QCoreApplication::processEvents();
    }
    ui.ListBox2->addItem(QStringLiteral("Importação finalizada..."));
    DM->Status(QString());
    QStringList erros;
    const TDestinoImportacao d = Destino(ui.chk_update_nfce_existente->isChecked(), FRetaguarda);
    try {
        const QSqlDatabase db = DM->IBDatabase.Banco();
        DM->ConfiguraNFCe();
        ReparaChavesImportadas(DM->NFCe, db, d, velk::Hoje(), erros);
        ReparaNumerosImportados(db, d, velk::Hoje(), erros);
    } catch (const std::exception& e) {
        erros << QString::fromUtf8(e.what());
        GravaLog(QStringLiteral("Importação de XML, reparos: ") + QString::fromUtf8(e.what()));
    }
    ui.ListBox2->addItems(erros);
    MostraMensagem(QStringLiteral("Importação finalizada!"), QStringLiteral("VELK NFC-e"),
                   QStringLiteral("INFO"));
}

void TfrmImportaXML::ImportarNFCe(const QString& arquivo, bool cancelada) {
    try {
        const TResultadoImportacao r = ImportaArquivoNFCe(
            DM->NFCe, DM->IBDatabase.Banco(), arquivo,
            Destino(ui.chk_update_nfce_existente->isChecked(), FRetaguarda),
            [this](int numero) {
                DM->Status(QStringLiteral("Importando NFC-e: %1 - %2/%3, aguarde...")
                               .arg(numero)
                               .arg(ContImportar)
                               .arg(ContXML));
            },
            cancelada);
        ui.ListBox2->addItems(r.Linhas);
        if (r.Importada)
            --ContImportar;
    } catch (const std::exception& e) {
        ui.ListBox2->addItem(QString::fromUtf8(e.what()) + QStringLiteral(" - ") + arquivo);
    }
}

void TfrmImportaXML::Button2Click() {
    close();
}

void RegistraJanelaImportaXML() {
    RegistraJanela(QStringLiteral("TfrmImportaXML"), [](int) {
        TfrmImportaXML janela;
        return velk::ExecModal(janela);
    });
}
