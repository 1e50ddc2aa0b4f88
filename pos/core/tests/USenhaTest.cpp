// Login window and change password against the demo shop's users.
#include "USenha.h"
#include "UAlterarSenha.h"
#include "UDM.h"

#include "Func.h"
#include "TerminalTeste.h"
#include "UCaminhos.h"
#include "UModal.h"
#include "UProcesso.h"
#include "USenhaHash.h"
#include "VelkTeste.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

using teste::TerminalTeste;
using velk::teste::RoteiroModal;

namespace {

// The fixture sets program-wide state (default locale, check address, company and till codes) and
// connects `dm` to the database file of `t`. That state is not restored when the struct goes, so
// each test that needs it builds a Login of its own.
struct Login {
    Login() {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // A loopback address keeps this check from leaving the machine.
        DefineEnderecoVerificaInternet(QStringLiteral("https://127.0.0.1:1/"));
        // Server and file must be in place before Connect reads them.
        dm.IBDatabase.Server = QStringLiteral("127.0.0.1");
        dm.IBDatabase.Database = t.banco().caminho();
        dm.IBDatabase.Connect();
        // The company code has to exist in the database before the window is built, because the
        // window's own start-up checks end the program for an unknown company.
        CodEmpresa = 1;
        CodCaixa = 1;
    }
    // Shows the login window; `roteiro` answers it.
    int mostra() {
        // A new window for each call, so whatever construction reads from the database is read
        // again. Tests can change a row with SQL and then call this.
        TFrmSenha janela;
        return velk::ExecModal(janela);
    }
    // Declared before `dm` on purpose: members are built in this order and destroyed in reverse,
    // so the database file exists before the connection and outlives it.
    TerminalTeste t;
    TDM dm;
};

// The text of a message window (the program's own or the plain one).
QString TextoDe(QDialog& janela) {
    // The program's own message window carries its text in a label named "Men", so that is tried
    // first, then the standard box. Another kind of dialog gives an empty string, which makes a
    // comparison with an expected text fail visibly.
    if (auto* men = janela.findChild<QLabel*>(QStringLiteral("Men")))
        return men->text();
    if (auto* caixa = qobject_cast<QMessageBox*>(&janela))
        return caixa->text();
    return {};
}

// Builds the answer for a message window: check the text, then click the first visible button. The
// text is captured by value because the handler runs later, when the caller's temporary string is
// gone. For a question with several buttons, click the wanted one by name instead.
std::function<void(QDialog&)> Confirma(const QString& texto) {
    return [texto](QDialog& janela) {
        EXPECT_EQ(TextoDe(janela).toStdString(), texto.toStdString());
        const auto botoes = janela.findChildren<QAbstractButton*>();
        // The search also returns hidden buttons, hence the visibility test. It stops after one
        // click, since that click may already have closed the window.
        for (QAbstractButton* b : botoes)
            if (b->isVisible()) {
                b->click();
                return;
            }
    };
}

} // namespace

// One login attempt and its outcome. When `mensagem` is filled, the codes and the name are not
// compared, so the refusal rows just carry 0, 0 and "".
struct CasoLogin {
    const char* usuario;
    const char* senha;
    const char* mensagem; // empty: logged in
    const char* tituloMensagem;
    int codUsuario, codVendedor;
    const char* nome;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CasoLogin. Without it a failing row would be printed as raw bytes.
void PrintTo(const CasoLogin& c, std::ostream* os) {
    *os << c.usuario << "/" << c.senha;
}

class LoginCaso : public testing::TestWithParam<CasoLogin> {};

// Both outcomes end in an accepted window. A refused row such as MARIA with a wrong password gets
// its message answered, finds the window still open and then logs in as JOAO, so CodUsuario ends
// as 3. An accepted row is compared with its own codes and names.
TEST_P(LoginCaso, EntraOuRecusa) {
    const CasoLogin& c = GetParam();
    Login l;
    RoteiroModal roteiro;
    roteiro.espera(QStringLiteral("Usuário e Senha"), [&](QDialog& janela) {
        // Entra returns a handler, which is called at once on this window.
        teste::Entra(QString::fromUtf8(c.usuario), QString::fromUtf8(c.senha))(janela);
        if (*c.mensagem) {
            EXPECT_TRUE(janela.isVisible()) << "a janela fica aberta depois da recusa";
            // A valid login has to follow the refusal, as the test expects the window to end with
            // Accepted.
            teste::Entra(QStringLiteral("JOAO"), QStringLiteral("joao12"))(janela);
        }
    });
    // Registered before the window is shown, because mostra does not return until the login is
    // over.
    if (*c.mensagem)
        roteiro.espera(QString::fromUtf8(c.tituloMensagem),
                       Confirma(QString::fromUtf8(c.mensagem)));
    EXPECT_EQ(l.mostra(), QDialog::Accepted);
    if (*c.mensagem) {
        EXPECT_EQ(CodUsuario, 3); // the login that followed the refusal
        return;
    }
    EXPECT_EQ(CodUsuario, c.codUsuario);
    EXPECT_EQ(CodVendedor, c.codVendedor);
    EXPECT_EQ(NomeVendedor, QString::fromUtf8(c.nome));
    EXPECT_EQ(NomeUsuario, QString::fromUtf8(c.nome));
}

// The rows show that the user name ignores case while a trailing blank in the password counts. For
// ADMIN the seller code is 1 and not the user's own code, and the mixed-case master password is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Usuarios, LoginCaso,
    testing::Values(CasoLogin{"MARIA", "maria1", "", "", 2, 2, "MARIA"},
                    CasoLogin{"maria", "maria1", "", "", 2, 2, "MARIA"},
                    CasoLogin{"MARIA", "errada", "Senha Inválida!", "VELK NFC-e", 0, 0, ""},
                    CasoLogin{"MARIA", "maria1 ", "Senha Inválida!", "VELK NFC-e", 0, 0, ""},
                    CasoLogin{"NINGUEM", "x", "Usuário não encontrado!", "VELK NFC-e", 0, 0, ""},
                    // ADMIN enters only with the master password, in lower or upper case.
                    CasoLogin{"admin", "velk2024", "", "", teste::CodAdministradorTeste, 1, ""},
                    CasoLogin{"ADMIN", "VELK2024", "", "", teste::CodAdministradorTeste, 1, ""},
                    CasoLogin{"ADMIN", "Velk2024", "Senha Inválida!", "VELK NFC-e", 0, 0, ""},
                    CasoLogin{"ADMIN", "gerente", "Senha Inválida!", "VELK NFC-e", 0, 0, ""}));

// After "Senha Inválida!" the cashier types the right password at once,
// without erasing the wrong one first: it is the only thing in the field.
TEST(Login, SenhaCertaDigitadaDepoisDaErrada) {
    Login l;
    RoteiroModal roteiro;
    roteiro.espera(QStringLiteral("Usuário e Senha"), [&](QDialog& janela) {
        auto* usu = janela.findChild<QLineEdit*>(QStringLiteral("Edtusu"));
        auto* sen = janela.findChild<QLineEdit*>(QStringLiteral("Edtsenha"));
        // Inside a lambda a failed ASSERT leaves just the lambda; the test body carries on.
        ASSERT_TRUE(usu && sen);
        QTest::keyClicks(usu, QStringLiteral("joao"));
        // Return in the user field must move the focus to the password field, which the next check
        // relies on.
        QTest::keyClick(usu, Qt::Key_Return);
        ASSERT_TRUE(sen->hasFocus());
        QTest::keyClicks(sen, QStringLiteral("joao13"));
        QTest::keyClick(sen, Qt::Key_Return);
        EXPECT_TRUE(janela.isVisible());
        EXPECT_TRUE(sen->hasFocus());
        // Taken between the refusal and the second attempt, so the picture shows the field as the
        // cashier finds it.
        janela.grab().save(velk::teste::PastaSaidaTeste(QStringLiteral("screens")) +
                           QStringLiteral("/login-depois-da-senha-errada.png"));
        // The keys go to whichever widget has the focus, as a cashier's would. If the refused text
        // stayed and was not replaced by typing, both passwords would run together and the login
        // would fail.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("joao12"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    roteiro.espera(QStringLiteral("VELK NFC-e"), Confirma(QStringLiteral("Senha Inválida!")));
    EXPECT_EQ(l.mostra(), QDialog::Accepted);
    // Two windows: the login and one refusal.
    EXPECT_EQ(roteiro.vistas(), 2);
    EXPECT_EQ(CodUsuario, 3);
}

// MARIA of the demo shop is stored in the older SHA-256 form: her first login
// rewrites it as PBKDF2, and the next login checks the new form.
TEST(Login, HashAntigoEntraUmaVezEEReescrito) {
    Login l;
    // Queries the database at each call, so it can be compared before and after a login.
    const auto guardado = [&] {
        return l.t.valor("SELECT SENHA_USU FROM USUARIO WHERE COD_USU = 2").toString();
    };
    // Guards the premise: with a row already in the new form the test would prove nothing about
    // rewriting. The two prefixes cannot be confused, as they differ in the sixth character, "$"
    // against "-".
    ASSERT_TRUE(guardado().startsWith(QStringLiteral("$velk$")));
    // Round 1 logs in against the old form and must leave the new one; round 2 logs in against
    // what round 1 stored.
    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE(vez);
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Usuário e Senha"), teste::Entra("MARIA", "maria1"));
        EXPECT_EQ(l.mostra(), QDialog::Accepted);
        EXPECT_EQ(CodUsuario, 2);
        const QString novo = guardado();
        EXPECT_TRUE(novo.startsWith(QStringLiteral("$velk-pbkdf2$310000$"))) << novo.toStdString();
        // The prefix alone would not show that the rewritten value still belongs to the same
        // password. The next check shows that it is not due for another renewal.
        EXPECT_TRUE(ConfereSenha(QStringLiteral("maria1"), novo));
        EXPECT_FALSE(HashSenhaPrecisaRenovar(novo));
    }
}

// A user whose code equals the administrator code sells under seller 1, yet keeps the own name as
// seller name. Compare MARIA, whose user and seller codes are both 2.
TEST(Login, UsuarioComCodigoDoAdministradorVendeComoVendedor1) {
    Login l;
    teste::EscreveInstalacao(); // administrator code 9999
    l.t.sql("UPDATE USUARIO SET COD_USU = 9999 WHERE NOME_USU = 'GERENTE';");
    RoteiroModal roteiro;
    roteiro.espera(QStringLiteral("Usuário e Senha"), teste::Entra("GERENTE", "gerente"));
    EXPECT_EQ(l.mostra(), QDialog::Accepted);
    EXPECT_EQ(CodUsuario, 9999);
    EXPECT_EQ(CodVendedor, 1);
    EXPECT_EQ(NomeVendedor, QStringLiteral("GERENTE"));
}

TEST(Login, VersoesNaJanela) {
    Login l;
    struct Caso {
        // The build is the version without its dots: 1270 is shown as 1.2.7.0. Equal builds give
        // one version, different ones name database and application separately.
        int build;
        const char* texto;
    };
    // The test program carries the suite's version, 1.2.7.1.
    const Caso casos[] = {{1271, "v 1.2.7.1"}, {1270, "v 1.2.7.0 DB | v 1.2.7.1 APP"}};
    for (const Caso& c : casos) {
        l.t.sql(QStringLiteral("UPDATE SYSTEM SET BUILD = %1;").arg(c.build));
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Usuário e Senha"), [&](QDialog& janela) {
            // Read before the login, which closes the window.
            EXPECT_EQ(janela.findChild<QLabel*>("lbl_versao")->text().toStdString(), c.texto);
            teste::Entra("MARIA", "maria1")(janela);
        });
        l.mostra();
    }
}

// Build 1272 is one above the program's 1271, so the update is offered but may be declined, and
// the login follows. The question's title carries the database's version.
TEST(Login, BancoUmaVersaoAFrenteRecusadaSegue) {
    Login l;
    l.t.sql("UPDATE SYSTEM SET BUILD = 1272;");
    RoteiroModal roteiro;
    // The question comes while the window is being shown, before the login.
    roteiro
        .espera(QStringLiteral("VELK NFC-e 1.2.7.2"),
                [](QDialog& janela) {
                    EXPECT_EQ(TextoDe(janela), QStringLiteral("Nova versão disponível!\r\r"
                                                              "Atualização do VELK NFC-e "
                                                              "necessária.\r\rDeseja "
                                                              "atualizar agora?"));
                    // Clicked by name, because Confirma would take the first visible button,
                    // whichever that is.
                    janela.findChild<QAbstractButton*>("Nao")->click();
                })
        .espera(QStringLiteral("Usuário e Senha"), teste::Entra("MARIA", "maria1"));
    EXPECT_EQ(l.mostra(), QDialog::Accepted);
    EXPECT_EQ(CodUsuario, 2);
}

// Build 1273 is two above 1271, and now there is no choice: the program shows the message and
// exits with code 0.
TEST(Login, BancoDuasVersoesAFrenteEncerra) {
    Login l;
    l.t.sql("UPDATE SYSTEM SET BUILD = 1273;");
    // The statement runs in a child process, so the exit does not end the test run. The pattern is
    // matched against what the child writes to stderr.
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime("MARIA", "maria1", false);
            l.mostra();
        },
        testing::ExitedWithCode(0),
        "\\[VELK NFC-e 1.2.7.3\\] Atualização do VELK NFC-e requerida!\r\rVersão do aplicativo "
        "desatualizada, esperada versão 1.2.7.3 ou superior!\n\nO NFC-e não pode continuar e será "
        "finalizado!");
}

TEST(Login, AtualizarAgoraChamaOAtualizador) {
    Login l;
    l.t.sql("UPDATE SYSTEM SET BUILD = 1272;");
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            velk::DefineLancador([](const QString& programa, const QStringList& args, bool) {
                // Replaces the real launch with a line on stderr, where EXPECT_EXIT looks for it.
                // The replacement is set within the child, so later tests do not see it.
                std::fprintf(stderr, "lançado %s %s\n", programa.toUtf8().constData(),
                             args.join(u' ').toUtf8().constData());
                return velk::ResultadoProcesso{true, 0, {}};
            });
            teste::RespondeEImprime();
            l.mostra();
        },
        testing::ExitedWithCode(0), "lançado .*/VELK_NFCe_Update update_now_download");
}

// The windows nest: the login handler opens the change window, whose success message is answered
// before control returns. Then the old password is refused and the new one accepted. The two
// message titles differ just by the hyphen in "NFC-e".
TEST(AlterarSenha, SenhaTrocadaValeNoProximoLogin) {
    Login l;
    RoteiroModal roteiro;
    roteiro
        .espera(QStringLiteral("Usuário e Senha"),
                [](QDialog& janela) {
                    // The change-password button is hidden in the delivered layout.
                    static_cast<TFrmSenha&>(janela).BtnAlterarSenhaClick();
                    teste::Entra("MARIA", "maria1")(janela);
                    teste::Entra("MARIA", "nova12")(janela);
                })
        .espera(QStringLiteral("Alterar Senha"),
                [](QDialog& janela) {
                    QTest::keyClicks(janela.findChild<QLineEdit*>("EdtUsuario"), "maria");
                    QTest::keyClicks(janela.findChild<QLineEdit*>("EdtSenhaAtual"), "maria1");
                    QTest::keyClicks(janela.findChild<QLineEdit*>("EdtNovaSenha"), "nova12");
                    // Trailing blanks do not count.
                    QTest::keyClicks(janela.findChild<QLineEdit*>("EdtNovaSenha1"), "nova12 ");
                    janela.findChild<QAbstractButton*>("BtnOK")->click();
                    EXPECT_FALSE(janela.isVisible());
                })
        .espera(QStringLiteral("VELK NFCe"),
                Confirma(QStringLiteral("Senha Atualizada com sucesso")))
        .espera(QStringLiteral("VELK NFC-e"), Confirma(QStringLiteral("Senha Inválida!")));
    EXPECT_EQ(l.mostra(), QDialog::Accepted);
    EXPECT_EQ(CodUsuario, 2);
    const QString guardado =
        l.t.valor("SELECT SENHA_USU FROM USUARIO WHERE COD_USU = 2").toString();
    EXPECT_TRUE(guardado.startsWith(QStringLiteral("$velk-pbkdf2$")));
    EXPECT_TRUE(ConfereSenha(QStringLiteral("nova12"), guardado));
}

// One refused password change: what is typed into the four fields, the message expected and
// whether the form is emptied afterwards.
struct CasoAlterar {
    const char* usuario;
    const char* atual;
    const char* nova;
    const char* repete;
    const char* mensagem;
    bool limpa; // all four fields cleared
};

void PrintTo(const CasoAlterar& c, std::ostream* os) {
    *os << c.mensagem;
}

class AlterarSenhaRecusa : public testing::TestWithParam<CasoAlterar> {};

// The window is never shown; the fields are filled and the OK handler is called directly. Login is
// still needed for the database connection.
TEST_P(AlterarSenhaRecusa, Mensagem) {
    const CasoAlterar& c = GetParam();
    Login l;
    TFrmAlterarSenha janela;
    const auto campo = [&](const char* nome) { return janela.findChild<QLineEdit*>(nome); };
    QTest::keyClicks(campo("EdtUsuario"), c.usuario);
    QTest::keyClicks(campo("EdtSenhaAtual"), c.atual);
    QTest::keyClicks(campo("EdtNovaSenha"), c.nova);
    QTest::keyClicks(campo("EdtNovaSenha1"), c.repete);
    RoteiroModal roteiro;
    roteiro.espera(QStringLiteral("VELK NFCe"), Confirma(QString::fromUtf8(c.mensagem)));
    janela.BtnOKClick();
    // A field ends empty if the form clears it or if nothing was typed there. In the first row the
    // user is "" and `limpa` is false, so empty is still expected.
    EXPECT_EQ(campo("EdtUsuario")->text().isEmpty(), c.limpa || !*c.usuario);
    EXPECT_EQ(campo("EdtNovaSenha")->text().isEmpty(), c.limpa || !*c.nova);
    // Whatever the reason for the refusal, MARIA's stored password must be unchanged.
    EXPECT_TRUE(ConfereSenha(
        "maria1", l.t.valor("SELECT SENHA_USU FROM USUARIO WHERE COD_USU = 2").toString()));
}

// In the second row the new password is empty and also differs from its repetition, so it shows
// that the empty check wins. The unknown user is the one case that clears the form.
INSTANTIATE_TEST_SUITE_P(
    Casos, AlterarSenhaRecusa,
    testing::Values(CasoAlterar{"", "maria1", "abc", "abc", "Digite o Nome do Usuário", false},
                    CasoAlterar{"MARIA", "maria1", "", "abc", "Digite a Nova Senha", false},
                    CasoAlterar{"MARIA", "maria1", "abc", "abd", "Nova Senha não Confere", false},
                    CasoAlterar{"NINGUEM", "x", "abc", "abc", "Usuário não Cadastrado", true},
                    CasoAlterar{"MARIA", "errada", "abc", "abc", "Senha atual não confere",
                                false}));

TEST(AlterarSenha, NovaSenhaDeNoMaximoSeisCaracteres) {
    Login l;
    TFrmAlterarSenha janela;
    for (const char* nome : {"EdtNovaSenha", "EdtNovaSenha1"}) {
        auto* campo = janela.findChild<QLineEdit*>(nome);
        // Seven keys are sent and the seventh is dropped, in the new password and in its
        // repetition.
        QTest::keyClicks(campo, "1234567");
        EXPECT_EQ(campo->text(), QStringLiteral("123456")) << nome;
    }
}

TEST(Login, GravarINICarregaAEmpresaEAcertaOConfIni) {
    Login l;
    // Starts the file with a single key, so the other values read back below must have been added
    // during the run, while this one must survive.
    teste::EscreveConfIni("[ConfiguracaoLocal]\nDESATIVAR_MULTEMP=S\n");
    RoteiroModal roteiro;
    roteiro.espera(QStringLiteral("Usuário e Senha"), [](QDialog& janela) {
        static_cast<TFrmSenha&>(janela).GravarINI();
        teste::Entra("MARIA", "maria1")(janela);
    });
    l.mostra();
    EXPECT_EQ(RazaoEmpresa, QStringLiteral("MERCADINHO BOA VISTA LTDA"));
    EXPECT_EQ(FantasiaEmpresa, QStringLiteral("MERCADINHO BOA VISTA"));
    EXPECT_EQ(CNPJEmitente, QStringLiteral("11222333000181"));
    EXPECT_EQ(CidadeEmpresa, QStringLiteral("BELO HORIZONTE"));
    const QString conf = velk::PastaPrograma() + "CONF.INI";
    EXPECT_EQ(TDM::LeIni(conf, "ConfiguracaoLocal", "CaminhoBancoPAF"), "DESATIVADO");
    EXPECT_EQ(TDM::LeIni(conf, "MAPARESUMO", "GTINICIAL"), "0");
    EXPECT_EQ(TDM::LeIni(conf, "ConfiguracaoLocal", "COLOCAZEROS"), "S");
    EXPECT_EQ(TDM::LeIni(conf, "ConfiguracaoLocal", "DESATIVAR_MULTEMP"), "S") << "fica como está";
}
