/*
 * Writes the settings files of a test installation, creates the demo terminal database they point
 * at, and answers the program's modal windows. RespondeEImprime installs one handler that sends
 * the login window to Entra and the others to ImprimeJanela, so a child process can run on without
 * a person.
 */
#include "TerminalTeste.h"

#include "UCaminhos.h"
#include "UModal.h"
#include "USenhaHash.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

namespace teste {

namespace {

void Escreve(const QString& arquivo, const QString& conteudo) {
    // Opening a file does not create its folders, so they are made first.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << arquivo.toStdString();
    f.write(conteudo.toUtf8());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

void EscreveInstalacao(const QString& extra) {
    // The three texts go in with one arg call, so a percent sign in one is not taken as a marker
    // for the next; %4 stays for the code. Lines in extra without a section header of their own
    // fall under [Seguranca].
    Escreve(velk::RaizVelk() + QStringLiteral("/etc/velk.ini"),
            QStringLiteral("[Banco]\nUsuario=%1\nSenha=%2\n[Seguranca]\nSenhaMestre=%3\n"
                           "CodAdministrador=%4\n")
                    .arg(velk::teste::UsuarioBancoTeste(), velk::teste::SenhaBancoTeste(),
                         GeraHashSenha(SenhaMestre))
                    .arg(CodAdministradorTeste) +
                extra);
}

void EscreveConfIni(const QString& conteudo) {
    Escreve(velk::PastaPrograma() + QStringLiteral("CONF.INI"), conteudo);
}

TerminalTeste::TerminalTeste(bool atualizado) {
    QStringList extras;
    if (atualizado)
        extras << velk::teste::PastaDados() + QStringLiteral("/terminal-colunas-da-partida.sql");
    m_banco = std::make_unique<velk::teste::BancoTerminalTeste>(true, extras);
    // A terminal that does not demand the back office when the upgrade window
    // is created: tests of the back-office link set NFCE_SERV_ON themselves.
    if (atualizado)
        sql(QStringLiteral("UPDATE SYSTEM SET BUILD = 1271; UPDATE PARAMETROS SET NFCE_SERV_ON = "
                           "'N';"));
    EscreveInstalacao();
    EscreveConfIni(
        QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoServer=127.0.0.1:%1\nEmpresa=1\n")
            .arg(m_banco->caminho()));
}

QVariant TerminalTeste::valor(const QString& consulta) {
    QSqlDatabase db = m_banco->conexao();
    QSqlQuery q(db);
    if (!q.exec(consulta) || !q.next())
        return {};
    // The value is copied out before finish, after which the query no longer gives it.
    const QVariant v = q.value(0);
    q.finish();
    db.commit();
    return v;
}

std::function<void(QDialog&)> Entra(const QString& usuario, const QString& senha) {
    // Both texts are captured by value, because the function may be called long after Entra
    // returned.
    return [usuario, senha](QDialog& janela) {
        auto* usu = janela.findChild<QLineEdit*>(QStringLiteral("Edtusu"));
        auto* sen = janela.findChild<QLineEdit*>(QStringLiteral("Edtsenha"));
        auto* ok = janela.findChild<QAbstractButton*>(QStringLiteral("SpeedButton1"));
        ASSERT_TRUE(usu && sen && ok);
        // Typed, as a person would: the user-name field upper-cases what is typed.
        usu->clear();
        // Key events are added to what the field holds, hence the clear before each one.
        QTest::keyClicks(usu, usuario);
        sen->clear();
        QTest::keyClicks(sen, senha);
        ok->click();
    };
}

void ImprimeJanela(QDialog& janela, bool sim) {
    QString texto;
    if (auto* men = janela.findChild<QLabel*>(QStringLiteral("Men")))
        texto = men->text();
    else if (auto* caixa = qobject_cast<QMessageBox*>(&janela))
        texto = caixa->text();
    std::fprintf(stderr, "[%s] %s\n", janela.windowTitle().toUtf8().constData(),
                 texto.toUtf8().constData());
    std::fflush(stderr);
    auto* nao = janela.findChild<QAbstractButton*>(QStringLiteral("Nao"));
    // Nao counts only when visible: a window that has the button but hides it is not a question
    // and goes on to Sim.
    if (!sim && nao && nao->isVisible()) {
        nao->click();
        return;
    }
    if (auto* botao = janela.findChild<QAbstractButton*>(QStringLiteral("Sim"))) {
        botao->click();
        return;
    }
    if (auto* caixa = qobject_cast<QMessageBox*>(&janela)) {
        // Reached only without a Sim button. The box must have an OK button, since the pointer is
        // used unchecked.
        caixa->button(QMessageBox::Ok)->click();
        return;
    }
    // A window with no known button is rejected, which ends its modal loop.
    janela.reject();
}

void RespondeEImprime(const QString& usuario, const QString& senha, bool sim) {
    velk::DefineTratadorModal([usuario, senha, sim](QDialog& janela) {
        if (janela.objectName() == QStringLiteral("TFrmSenha"))
            Entra(usuario, senha)(janela);
        else
            ImprimeJanela(janela, sim);
    });
}

} // namespace teste
