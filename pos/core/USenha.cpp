/*
 * Drives the login dialog, from the start-up checks to the accepted user. The constructor wires
 * the fields and runs those checks before the window is shown; showing it compares the database's
 * build with the program's, which may end the process, and BtnOKClick then looks up the user and
 * checks the password. FFechar is the gate between them: done and closeEvent refuse to close while
 * it is false, so a login attempt raises it, a refusal lowers it again, and cancelling raises it
 * and ends the program. An accepted login leaves its result in shared state variables such as
 * CodUsuario and NomeVendedor.
 */
#include "USenha.h"

#include "Func.h"
#include "UAlterarSenha.h"
#include "UConfIni.h"
#include "UConfInstalacao.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UDialog.h"
#include "ULog.h"
#include "UModal.h"
#include "UMultiThreadNew.h"
#include "UPadraoNFCe.h"
#include "UProcesso.h"
#include "USenhaHash.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QShowEvent>

namespace {

// The user-name fields hold upper case only.
void SoMaiusculas(QLineEdit* campo) {
    // textEdited is emitted for typing but not for setText, so the correction below does not call
    // this handler again.
    QObject::connect(campo, &QLineEdit::textEdited, campo, [campo](const QString& texto) {
        const QString maiusculo = texto.toUpper();
        if (maiusculo != texto) {
            // setText moves the cursor to the end, so its position is kept first: typing "x"
            // between "AB" and "CD" leaves the cursor at 3, and without the restore it would jump
            // to 5.
            const int cursor = campo->cursorPosition();
            campo->setText(maiusculo);
            campo->setCursorPosition(cursor);
        }
    });
}

} // namespace

TFrmSenha::TFrmSenha(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    ui.setupUi(this);
    ui.Edtsenha->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    SoMaiusculas(ui.Edtusu);
    // Lets eventFilter see the focus reaching the user name, which empties the password.
    ui.Edtusu->installEventFilter(this);
    connect(ui.SpeedButton1, &QToolButton::clicked, this, &TFrmSenha::BtnOKClick);
    connect(ui.SpeedButton2, &QToolButton::clicked, this, &TFrmSenha::BtnCancelarClick);
    connect(ui.SpeedButton3, &QToolButton::clicked, this, &TFrmSenha::BtnAlterarSenhaClick);
    connect(ui.Edtusu, &QLineEdit::returnPressed, this, [this] { ui.Edtsenha->setFocus(); });
    connect(ui.Edtsenha, &QLineEdit::returnPressed, this, &TFrmSenha::BtnOKClick);
    // Must stay after setupUi: the checks it starts look up labels of this window by name and fill
    // them in.
    FormCreate();
}

void TFrmSenha::FormCreate() {
    VerificacoesIniciais();
}

void TFrmSenha::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; they must not repeat the version checks or reset FFechar.
    if (!event->spontaneous())
        FormShow();
}

// After a refusal the password is typed again from nothing: what was typed
// wrong must not stay in front of it.
void TFrmSenha::SenhaDeNovo() {
    ui.Edtsenha->clear();
    ui.Edtsenha->setFocus();
}

void TFrmSenha::FormShow() {
    FFechar = false;
    ui.Edtusu->setFocus();

    // Background picture of the skin.
    DM->CriaImg();
    DM->CarregaImagem2(DM->FundoLogin, *DM->ImgTempCia);
    // fromImage builds a pixmap of its own, so the label no longer needs ImgTempCia when
    // DestroyImg runs.
    ui.Image1->setPixmap(QPixmap::fromImage(*DM->ImgTempCia));
    DM->DestroyImg();

    // A failed read is only logged: VersaoBanco keeps the value it had and the login goes on.
    try {
        QSqlQuery q =
            ExecutaSql(DM->IBDatabase.Banco(), QStringLiteral("SELECT BUILD FROM SYSTEM"));
        if (q.next())
            VersaoBanco = QString::number(q.value(0).toInt());
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao ler a versão do banco de dados: ") +
                 QString::fromUtf8(e.what()));
    }
    VersaoPrograma = VersaoArquivo(QCoreApplication::applicationFilePath());

    // Compared before VersaoComPontos touches either text, because the build read from SYSTEM is a
    // plain number.
    if (VersaoBanco == VersaoPrograma) {
        VersaoPrograma = VersaoComPontos(VersaoPrograma);
        ui.lbl_versao->setText(QStringLiteral("v ") + VersaoPrograma);
    } else {
        VersaoBanco = VersaoComPontos(VersaoBanco);
        VersaoPrograma = VersaoComPontos(VersaoPrograma);
        ui.lbl_versao->setText(QStringLiteral("v ") + VersaoBanco + QStringLiteral(" DB | v ") +
                               VersaoPrograma + QStringLiteral(" APP"));
    }
    velk::DefineVersaoLog(VersaoPrograma);

    // A database newer than the program asks for the update; two or more builds
    // ahead the program cannot go on.
    bool okPrograma = false, okBanco = false;
    // The numbers are taken back out of the texts formatted above. If either one does not convert,
    // as with an empty VersaoBanco after a failed read, both version checks are skipped.
    const int programa = SomenteNumeros(VersaoPrograma).toInt(&okPrograma);
    const int banco = SomenteNumeros(VersaoBanco).toInt(&okBanco);
    if (okPrograma && okBanco) {
        if (programa < banco &&
            MostraMensagem(QStringLiteral("Nova versão disponível!\r\rAtualização do VELK NFC-e "
                                          "necessária.\r\rDeseja atualizar agora?"),
                           TituloVELK(), QStringLiteral("PERGUNTA"))) {
            const velk::ResultadoProcesso r = velk::IniciaPrograma(
                QStringLiteral("VELK_NFCe_Update.exe"), {QStringLiteral("update_now_download")});
            // A failed start of the updater is only logged; the process is ended either way.
            if (!r.iniciado)
                GravaLog(QStringLiteral("Atualizador não iniciado: ") + r.erro);
            velk::FinalizaProcesso(0);
        }
        // Reached when the question was declined. With the database at 10, a program at 9 goes on
        // (9 < 9 is false), while one at 8 stops here (8 < 9).
        if (programa < banco - 1) {
            MostraMensagem(QStringLiteral("Atualização do VELK NFC-e requerida!\r\rVersão do "
                                          "aplicativo desatualizada, esperada versão ") +
                               VersaoBanco +
                               QStringLiteral(" ou superior!\n\nO NFC-e não pode continuar e "
                                              "será finalizado!"),
                           TituloVELK(), QStringLiteral("ERRO"));
            velk::FinalizaProcesso(0);
        }
    }

    const QString nome = NomeComputador();
    // An empty answer leaves the earlier NomeTerminal in place; the address below follows the same
    // rule, and both are cut to 60 characters.
    if (!nome.isEmpty())
        NomeTerminal = nome.left(60);
    const QString ip = IPLocal();
    if (!ip.isEmpty())
        IPTerminal = ip.left(60);

    ListaMultiThread.Start({[] { VerificaInternet(); }});
}

void TFrmSenha::BtnOKClick() {
    // Raised before the check because accept() ends in done(), which ignores the call while this
    // is false. Every refusal below must lower it again.
    FFechar = true;
    const QString usuario = ui.Edtusu->text().trimmed();
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(
            db,
            QStringLiteral(
                "SELECT COD_USU, NOME_USU, SENHA_USU FROM USUARIO WHERE NOME_USU = :NOME"),
            {{"NOME", usuario}});
        // Kept rather than tested at once, since the ADMIN branch must run whether or not the
        // table has such a row.
        const bool achou = q.next();

        if (usuario == u"ADMIN") {
            // Only the master password opens ADMIN; the row's own password never does.
            if (ConfInstalacao::ConfereSenhaMestre(ui.Edtsenha->text().trimmed(), true)) {
                CodUsuario = ConfInstalacao::CodAdministrador();
                CodVendedor = 1;
                // Without an ADMIN row the login still succeeds, with an empty name.
                NomeVendedor = achou ? q.value(1).toString() : QString();
                NomeUsuario = NomeVendedor;
                if (FrmPadraoNFCe)
                    FrmPadraoNFCe->SetPainel(1, NomeVendedor);
                t.Commit();
                accept();
                return;
            }
            // The transaction ends and FFechar drops before the message opens, so neither the
            // transaction nor the permission to close lasts while the box waits for the user. The
            // other refusals keep the same order.
            t.Rollback();
            FFechar = false;
            MostraMensagem(QStringLiteral("Senha Inválida!"), QStringLiteral("VELK NFC-e"),
                           QStringLiteral("ERRO"));
            SenhaDeNovo();
            return;
        }
        if (!achou) {
            t.Rollback();
            FFechar = false;
            MostraMensagem(QStringLiteral("Usuário não encontrado!"), QStringLiteral("VELK NFC-e"),
                           QStringLiteral("INFO"));
            // When this brings the focus back to the user name, eventFilter also empties the
            // password, so SenhaDeNovo is not needed here.
            ui.Edtusu->setFocus();
            return;
        }
        // The password is compared as typed, blanks included.
        if (!ConfereSenha(ui.Edtsenha->text(), q.value(2).toString())) {
            t.Rollback();
            FFechar = false;
            MostraMensagem(QStringLiteral("Senha Inválida!"), QStringLiteral("VELK NFC-e"),
                           QStringLiteral("ERRO"));
            SenhaDeNovo();
            return;
        }
        // A hash of an older, weaker form is rewritten now that the password
        // is known; from then on only the new form is stored.
        if (HashSenhaPrecisaRenovar(q.value(2).toString()))
            ExecutaSql(db,
                       QStringLiteral("UPDATE USUARIO SET SENHA_USU = :SENHA WHERE COD_USU = :COD"),
                       {{"SENHA", GeraHashSenha(ui.Edtsenha->text())}, {"COD", q.value(0)}});
        CodUsuario = q.value(0).toInt();
        // The administrator sells under code 1, as in the ADMIN branch; any other user sells under
        // the user's own code, so user 7 becomes seller 7.
        CodVendedor = CodUsuario == ConfInstalacao::CodAdministrador() ? 1 : CodUsuario;
        NomeVendedor = q.value(1).toString();
        NomeUsuario = NomeVendedor;
        if (FrmPadraoNFCe)
            FrmPadraoNFCe->SetPainel(1, NomeVendedor);
        t.Commit();
        accept();
    } catch (const std::exception& e) {
        // Any failure in the try counts as a refusal, including one while rewriting the hash: the
        // window stays open for another attempt.
        FFechar = false;
        GravaLog(QStringLiteral("Erro ao selecionar o usuário: ") + QString::fromUtf8(e.what()));
        MostraMensagem(QStringLiteral("Erro ao selecionar o usuário!"), TituloVELK(),
                       QStringLiteral("ERRO"));
    }
}

void TFrmSenha::BtnCancelarClick() {
    FFechar = true;
    velk::FinalizaProcesso(0);
}

void TFrmSenha::BtnAlterarSenhaClick() {
    // FFechar is not touched, so the login window remains in place after the password dialog ends.
    TFrmAlterarSenha janela;
    velk::ExecModal(janela);
}

// Called by VerificacoesIniciais before any login, so it depends on CodEmpresa but not on a user.
void TFrmSenha::GravarINI() {
    {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery q =
            ExecutaSql(db, QStringLiteral("SELECT * FROM EMPRESA WHERE COD_EMP = :COD_EMP"),
                       {{"COD_EMP", CodEmpresa}});
        // With no row for CodEmpresa the company variables keep their earlier values, and the keys
        // below are still written.
        if (q.next()) {
            const auto campo = [&](const char* nome) {
                return q.value(QString::fromLatin1(nome)).toString();
            };
            FantasiaEmpresa = campo("FANTASIA_EMP");
            RazaoEmpresa = campo("RAZAO_EMP");
            EnderecoEmpresa = campo("END_EMP");
            NumeroEmpresa = campo("NUMERO_EMP");
            BairroEmpresa = campo("BAI_EMP");
            CidadeEmpresa = campo("CID_EMP");
            EstadoEmpresa = campo("EST_EMP");
            CEPEmpresa = campo("CEP_EMP");
            CNPJEmitente = campo("CNPJ_EMP");
            IEEmpresa = campo("INSC_EMP");
        }
        t.Commit();
    }
    // These three keys are overwritten on every call, so a value edited by hand in the file does
    // not last.
    ConfIni::Grava(ConfIni::CaminhoBancoPAF, QStringLiteral("DESATIVADO"));
    ConfIni::Grava(ConfIni::GTINICIAL, QStringLiteral("0"));
    ConfIni::Grava(ConfIni::COLOCAZEROS, QStringLiteral("S"));
    const QString desativar =
        TDM::LeIni(ConfIni::Caminho(), QString::fromLatin1(ConfIni::SecaoLocal),
                   QStringLiteral("DESATIVAR_MULTEMP"));
    // Written only when the key is missing or empty, so a choice already made there is kept.
    if (desativar.isEmpty())
        ConfIni::Grava(ConfIni::DESATIVAR_MULTEMP, QStringLiteral("N"));
}

// accept() also passes through here, which is why BtnOKClick has to raise FFechar before calling
// it.
void TFrmSenha::done(int resultado) {
    if (!FFechar)
        return; // only a login or leaving the program closes the window
    QDialog::done(resultado);
}

// QDialog's own ways of dismissing a dialog call reject(); sending them to the cancel button makes
// them leave the program instead of returning to the caller without a login.
void TFrmSenha::reject() {
    BtnCancelarClick();
}

void TFrmSenha::closeEvent(QCloseEvent* event) {
    if (!FFechar)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TFrmSenha::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        BtnCancelarClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Going back to the user name discards the password typed for the previous one. The event is
// passed on, so the field still receives its focus normally.
bool TFrmSenha::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == ui.Edtusu && evento->type() == QEvent::FocusIn)
        ui.Edtsenha->clear();
    return QDialog::eventFilter(objeto, evento);
}
