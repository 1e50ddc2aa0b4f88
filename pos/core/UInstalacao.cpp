/*
 * Runs the first configuration of a till as a three-page wizard. The "Avançar" button checks the
 * current page and opens the next one. Leaving the first page also loads the company data from the
 * back office and asks for confirmation when the till or series is already registered there. Page
 * fields hold all answers until the last page, where Finaliza writes CONF.INI, registers the till,
 * imports the back-office parameters, sets the receipt number and restarts the program, in that
 * order. The handlers share the single connection DMVELK->IBDataVELK, which LeEmpresaVELK closes
 * after a successful read, so later users must reconnect.
 */
#include "UInstalacao.h"

#include "Func.h"
#include "UCaminhos.h"
#include "UConfIni.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "ULog.h"
#include "UModal.h"
#include "UMultEmp.h"
#include "UProcesso.h"
#include "URestrutura.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSqlQuery>
#include <QTabBar>

namespace {

const QString Titulo = QStringLiteral("VELK NFC-e");

// The message bytes are read as UTF-8, so that accented text survives on its way to the log and
// the screen.
QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The host of a back-office address as the operator sees it: a database on
// this computer is reached at 127.0.0.1.
QString HostExibido(const TEnderecoBanco& e) {
    // An empty server is replaced only when there is a path: with both empty the host stays empty,
    // and the required-field check of the second page still catches the missing address.
    return e.Servidor.isEmpty() && !e.Caminho.isEmpty() ? QStringLiteral("127.0.0.1") : e.Servidor;
}

} // namespace

// The window flags give the dialog a title but no close button, which leaves its own buttons and
// the Esc key, handled by reject, as the ways out.
TfrmInstalacao::TfrmInstalacao(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    ui.setupUi(this);
    // With no entry selected the text of both boxes is empty, so AvancarCaixa refuses to go on
    // until the operator makes a choice; a preselected first entry would slip through unnoticed.
    ui.cmb_ncaixa->setCurrentIndex(-1);
    ui.cmb_serie->setCurrentIndex(-1);
    // The pages are walked through with "&Avançar" only.
    ui.PageControl1->tabBar()->setEnabled(false);
    // The validator keeps out signs and letters but accepts an empty text, "0" and numbers of any
    // length, so AvancarCaixa still has to test for those.
    ui.txt_ult_nfce->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    connect(ui.btn_avancar, &QPushButton::clicked, this, &TfrmInstalacao::btn_avancarClick);
    connect(ui.btn_cancelar, &QPushButton::clicked, this, &TfrmInstalacao::btn_cancelarClick);
    connect(ui.btn_testar, &QPushButton::clicked, this, &TfrmInstalacao::btn_testarClick);
    connect(ui.btn_localizar, &QPushButton::clicked, this, &TfrmInstalacao::btn_localizarClick);
    connect(ui.chk_continuar, &QCheckBox::clicked, this, &TfrmInstalacao::chk_continuarClick);
}

void TfrmInstalacao::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Running FormShow for them would throw the operator back to the first page.
    if (!event->spontaneous())
        FormShow();
}

void TfrmInstalacao::FormShow() {
    VersaoPrograma = VersaoComPontos(VersaoArquivo(QCoreApplication::applicationFilePath()));
    setWindowTitle(QStringLiteral("VELK NFC-e - v") + VersaoPrograma +
                   QStringLiteral(" - Configuração inicial"));
    ui.PageControl1->setCurrentWidget(ui.TabSheet1);
    ui.cmb_ncaixa->setFocus();
}

void TfrmInstalacao::chk_continuarClick() {
    ui.grp_ult_nfce->setVisible(ui.chk_continuar->isChecked());
    if (ui.chk_continuar->isChecked())
        ui.txt_ult_nfce->setFocus();
    else
        ui.btn_avancar->setFocus();
}

void TfrmInstalacao::Erro(const QString& texto) {
    MostraMensagem(texto, Titulo, QStringLiteral("ERRO"));
}

void TfrmInstalacao::btn_avancarClick() {
    QWidget* pagina = ui.PageControl1->currentWidget();
    if (pagina == ui.TabSheet1) {
        if (AvancarCaixa())
            ui.PageControl1->setCurrentWidget(ui.TabSheet2);
    } else if (pagina == ui.TabSheet2) {
        if (AvancarConexao())
            ui.PageControl1->setCurrentWidget(ui.TabSheet3);
    } else {
        // Everything the earlier pages require is tested once more before anything is written, and
        // a gap sends the operator back to the page where it can be filled.
        if (ui.cmb_ncaixa->currentText().isEmpty() || ui.cmb_serie->currentText().isEmpty()) {
            Erro(QStringLiteral("Número do Terminal/Caixa e Série obrigatórios !"));
            ui.PageControl1->setCurrentWidget(ui.TabSheet1);
        } else if (ui.txt_velk_ip->text().trimmed().isEmpty() ||
                   ui.txt_velk_db->text().trimmed().isEmpty()) {
            Erro(QStringLiteral("Caminho do banco de dados obrigatório!"));
            ui.PageControl1->setCurrentWidget(ui.TabSheet2);
        } else if (ui.txt_cnpj->text().trimmed().isEmpty() ||
                   ui.txt_num_serie->text().trimmed().isEmpty() ||
                   ui.txt_csc_token->text().trimmed().isEmpty()) {
            Erro(QStringLiteral("Não foi possível carregar os dados da empresa, verifique o "
                                "caminho do bando de dados do VELK!"));
            ui.PageControl1->setCurrentWidget(ui.TabSheet2);
        } else {
            Finaliza();
        }
    }
}

// Returns true when the second page may open. Missing or invalid input, an unreadable CONF.INI and
// a "No" to the registration warning hold the operator here. An unreachable back office does not:
// it is logged, and the operator can correct the address on the next page.
bool TfrmInstalacao::AvancarCaixa() {
    // 1, 2.
    if (ui.cmb_ncaixa->currentText().isEmpty()) {
        Erro(QStringLiteral("Informe o número do Terminal/Caixa!"));
        return false;
    }
    if (ui.cmb_serie->currentText().isEmpty()) {
        Erro(QStringLiteral("Informe a Série do Terminal/Caixa!"));
        return false;
    }
    if (ui.chk_continuar->isChecked()) {
        if (ui.txt_ult_nfce->text().trimmed().isEmpty()) {
            Erro(QStringLiteral("Informe o número da última NFC-e emitida no programa anterior!"));
            return false;
        }
        bool ok = false;
        // The conversion fails for numbers beyond 64 bits, and "0" is refused because the number
        // entered must belong to a receipt already issued; Finaliza adds 1 to it.
        const qlonglong ultimo = ui.txt_ult_nfce->text().trimmed().toLongLong(&ok);
        if (!ok || ultimo < 1) {
            Erro(QStringLiteral("Informe um número válido da última NFC-e emitida no outro "
                                "programa!"));
            return false;
        }
    }

    // 3. The back office's company.
    TEnderecoBanco endereco;
    // CONF.INI supplies the address only in single-company mode. With several companies the
    // address already set on the connection is used, and it is copied from there further down.
    try {
        if (!MultiEmpresa)
            endereco = SeparaEnderecoBanco(ConfIni::Le(ConfIni::CaminhoBancoVELK));
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("CONF.INI não lido: ") + Texto(e));
        Erro(QStringLiteral("Não foi possível carregar o arquivo CONF.INI, verifique!"));
        return false;
    }
    TConexaoFirebird& velk = DMVELK->IBDataVELK;
    // Errors here are silent: the missing data shows on the next page.
    try {
        // An open connection is used as it stands. Otherwise server and path are set while it is
        // closed, before the new Connect.
        if (!ConectadoVELK) {
            velk.Disconnect();
            if (!MultiEmpresa) {
                velk.Server = endereco.Servidor;
                velk.Database = endereco.Caminho;
                velk.Port = 3050;
            }
            velk.Connect();
        }
        if (MultiEmpresa)
            endereco = TEnderecoBanco{velk.Server, velk.Database};
        // The address is shown only after a successful connection but before the company is read,
        // so if just the query fails, the next page still shows which database was reached.
        ui.txt_velk_ip->setText(HostExibido(endereco));
        ui.txt_velk_db->setText(endereco.Caminho);
        LeEmpresaVELK();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Instalação: empresa do VELK não lida: ") + Texto(e));
    }

    // 4. A terminal or series the back office already knows.
    QString registrado;
    // LeEmpresaVELK has closed the connection if it succeeded, and the block above may have failed
    // before opening it, so the state is tested here rather than assumed. A failure in this lookup
    // is only logged and counts as "not registered".
    try {
        if (!velk.Connected())
            velk.Connect();
        {
            // The inner block makes the query, the transaction and the database handle go out of
            // scope before Disconnect is called below.
            QSqlDatabase db = velk.Banco();
            TTransacao t(db);
            // Either match is enough, since a till number or a series used twice would both clash.
            // The till text goes through an integer, which drops leading zeros: "003" is looked up
            // as "NFCE_CX3". Only the first row found is shown.
            QSqlQuery q = ExecutaSql(
                db,
                QStringLiteral("SELECT TERMINAL, NFCE_SERIE, ENDERECO FROM TERMINAL WHERE "
                               "TERMINAL=:TERMINAL OR NFCE_SERIE=:NFCE_SERIE"),
                {{"TERMINAL", QStringLiteral("NFCE_CX") +
                                  QString::number(ui.cmb_ncaixa->currentText().toInt())},
                 {"NFCE_SERIE", ui.cmb_serie->currentText().toInt()}});
            if (q.next())
                registrado =
                    QStringLiteral("ATENÇÃO: CAIXA E/OU SERIE JÁ REGISTRADO(A) NO VELK!\r\r") +
                    QStringLiteral("TERMINAL: ") + q.value(0).toString() + QStringLiteral("\r\n") +
                    QStringLiteral("SERIE: ") + q.value(1).toString() + QStringLiteral("\r\n") +
                    QStringLiteral("CAMINHO: ") + q.value(2).toString() +
                    QStringLiteral("\r\n\r\nVERIFIQUE SE AS INFORMAÇÕES ESTÃO CORRETAS ANTES DE "
                                   "CONTINUAR!\r\n\r\nAS INFORMAÇÕES DO VELK NÃO SERÃO "
                                   "MODIFICADAS!\r\n\r\nDESEJA CONTINUAR MESMO ASSIM?");
            q.finish();
            t.Commit();
        }
        velk.Disconnect();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Instalação: terminais do VELK não lidos: ") + Texto(e));
    }
    if (registrado.isEmpty())
        return true;
    QMessageBox caixa(QMessageBox::Critical, QStringLiteral("REGISTRO ENCONTRADO!"), registrado,
                      QMessageBox::Yes | QMessageBox::No, this);
    // Esc counts as "No" in a Yes/No box, so dismissing the warning keeps the operator on the
    // first page.
    return velk::ExecModal(caixa) == QMessageBox::Yes;
}

// Checks only that the fields are filled, reporting the first gap, and does not connect again. The
// company fields get their values from LeEmpresaVELK, so an empty one means that the read failed
// or the back office lacks that value. State registration, names, certificate expiry and CSC id
// may stay empty.
bool TfrmInstalacao::AvancarConexao() {
    if (ui.txt_velk_ip->text().trimmed().isEmpty())
        Erro(QStringLiteral("IP/Host obrigatório!"));
    else if (ui.txt_velk_db->text().trimmed().isEmpty())
        Erro(QStringLiteral("Caminho do bando de dados do VELK obrigatório!"));
    else if (ui.txt_cnpj->text().trimmed().isEmpty())
        Erro(QStringLiteral("Não foi possível carregar os dados da empresa, verifique o caminho do "
                            "bando de dados do VELK!"));
    else if (ui.txt_num_serie->text().trimmed().isEmpty())
        Erro(QStringLiteral("Não foi possível carregar o Certificado Digital, verifique as "
                            "configurações da NFC-e no VELK!"));
    else if (ui.txt_csc_token->text().trimmed().isEmpty())
        Erro(QStringLiteral("Não foi possível carregar o CSC, verifique as configurações da NFC-e "
                            "no VELK!"));
    else
        return true;
    return false;
}

// Needs an open connection and closes it only on success. When a call throws, the connection is
// left to the caller: btn_testarClick closes it, while AvancarCaixa tests it and goes on using it.
// If EMPRESA has no row, the fields keep their previous contents.
void TfrmInstalacao::LeEmpresaVELK() {
    TConexaoFirebird& velk = DMVELK->IBDataVELK;
    {
        QSqlDatabase db = velk.Banco();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT CPF_CGC, IE, NOME, NOMEFANTASIA, "
                                                    "DATA_VAL_CERT, NFE_NUMSERIE_CERT, "
                                                    "NFCE_ID_TOKEN, NFCE_TOKEN FROM EMPRESA"));
        if (q.next()) {
            ui.txt_cnpj->setText(q.value(0).toString());
            ui.txt_ie->setText(q.value(1).toString());
            ui.txt_razao->setText(q.value(2).toString());
            ui.txt_fantasia->setText(q.value(3).toString());
            // A value that does not convert to a date is shown as the raw text from the database
            // instead of being lost.
            const QDate validade = q.value(4).toDate();
            ui.txt_validade->setText(validade.isValid()
                                         ? QLocale().toString(validade, QLocale::ShortFormat)
                                         : q.value(4).toString());
            ui.txt_num_serie->setText(q.value(5).toString());
            ui.txt_csc_id->setText(q.value(6).toString());
            ui.txt_csc_token->setText(q.value(7).toString());
        }
        q.finish();
        t.Commit();
    }
    velk.Disconnect();
}

void TfrmInstalacao::btn_testarClick() {
    QString host = ui.txt_velk_ip->text().trimmed();
    if (host.isEmpty())
        host = QStringLiteral("127.0.0.1");
    TConexaoFirebird& velk = DMVELK->IBDataVELK;
    // The address typed on the page is tried here, not the one in CONF.INI, and nothing is saved.
    // The old connection is closed first, so that Connect uses the new server and path.
    try {
        velk.Disconnect();
        velk.Server = host;
        velk.Database = ui.txt_velk_db->text().trimmed();
        velk.Port = 3050;
        velk.Connect();
        LeEmpresaVELK();
    } catch (const std::exception& e) {
        velk.Disconnect();
        Erro(QStringLiteral("Não foi possível carregar os dados da empresa!\r\r") + Texto(e));
    }
}

// Choosing a file tests it at once with the host already on the page, which also refills the
// company fields. Cancelling changes nothing.
void TfrmInstalacao::btn_localizarClick() {
    QFileDialog dialogo(this, QStringLiteral("Localize o banco de dados do VELK"),
                        velk::MapeiaCaminho(QStringLiteral("C:\\Program Files\\VELK\\dados\\")));
    dialogo.setDefaultSuffix(QStringLiteral("FDB"));
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    if (velk::ExecModal(dialogo) != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return;
    ui.txt_velk_db->setText(dialogo.selectedFiles().constFirst());
    btn_testarClick();
}

// The order matters: CONF.INI comes first because a failure there returns before the till is
// registered or its numbering touched, and the operator can try again from the same page.
void TfrmInstalacao::Finaliza() {
    const QString caixa = ui.cmb_ncaixa->currentText();
    const int numeroCaixa = caixa.toInt();
    const int serie = ui.cmb_serie->currentText().toInt();
    // 1.
    try {
        ConfIni::Grava(ConfIni::Caixa, caixa);
        // Host and path are joined by a colon, the form SeparaEnderecoBanco takes apart on the
        // next run. When the multi-company file exists, the path in CONF.INI is left as it is.
        if (!QFileInfo::exists(TFrMultEmp::ArquivoMultiEmp()))
            ConfIni::Grava(ConfIni::CaminhoBancoVELK, ui.txt_velk_ip->text().trimmed() + u':' +
                                                          ui.txt_velk_db->text().trimmed());
    } catch (const std::exception& e) {
        // Without its CONF.INI the terminal would start unconfigured again.
        GravaLog(QStringLiteral("Instalação: CONF.INI não gravado: ") + Texto(e));
        Erro(Texto(e));
        return;
    }
    // 2, 3.
    CodCaixa = numeroCaixa;
    // This call and the parameter import come before the numbering step, which reads the
    // NFCE_NUMERO they leave behind and whose UPDATE affects only an existing row for this till. A
    // failed import is logged and does not stop the installation.
    DM->Cadastra_Caixa(numeroCaixa, serie);
    if (!DMVELK->AtualizaFrenteVELK())
        GravaLog(QStringLiteral("Instalação: parâmetros do VELK não importados"));
    // 4. The next number follows the last one the previous program issued,
    //    and never goes below what the back office has just given.
    try {
        // Without the "continue" option the count starts at 1. With a last receipt of 1500 the
        // candidate is 1501: if CAIXA holds 1200, 1501 is written, and if it holds 1600, 1600
        // stays. Taking the larger avoids issuing a number again.
        qlonglong numero = 1;
        if (ui.chk_continuar->isChecked()) {
            bool ok = false;
            const qlonglong ultimo = ui.txt_ult_nfce->text().trimmed().toLongLong(&ok);
            if (ok && ultimo >= 1)
                numero = ultimo + 1;
        }
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery atual =
            ExecutaSql(db, QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI=:COD_CAI"),
                       {{"COD_CAI", numeroCaixa}});
        // A missing row or a NULL number, which converts to 0, leaves the candidate unchanged.
        if (atual.next() && atual.value(0).toLongLong() > numero)
            numero = atual.value(0).toLongLong();
        atual.finish();
        // Series and number go into one UPDATE, because a number has meaning only within its
        // series.
        ExecutaSql(db,
                   QStringLiteral("UPDATE CAIXA SET NFCE_SERIE=:NFCE_SERIE, "
                                  "NFCE_NUMERO=:NFCE_NUMERO WHERE COD_CAI=:COD_CAI"),
                   {{"NFCE_SERIE", serie}, {"NFCE_NUMERO", numero}, {"COD_CAI", numeroCaixa}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Instalação: numeração do caixa não gravada: ") + Texto(e));
        Erro(Texto(e));
    }
    // 5.
    ReiniciaPrograma();
}

// Until Finaliza runs, the wizard has written nothing to CONF.INI or to either database, so
// leaving here needs no undoing.
void TfrmInstalacao::btn_cancelarClick() {
    velk::FinalizaProcesso(0);
}

// QDialog sends the Esc key and close requests here. Simply closing the dialog would return
// control to the caller with the till still unconfigured.
void TfrmInstalacao::reject() {
    // The wizard has no other way out than finishing or leaving the program.
    btn_cancelarClick();
}
