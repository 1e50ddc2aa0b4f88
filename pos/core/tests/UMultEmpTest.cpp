// The multi-company chooser on its SQLite file: listing, checks before
// connecting, connecting both databases, the protected configuration tab and
// the start-up that uses it.
#include "UMultEmp.h"

#include "Func.h"
#include "RetaguardaTeste.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UModal.h"
#include "UPadraoNFCe.h"
#include "VelkTeste.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

using velk::teste::RoteiroModal;

namespace {

// Failure messages print a std::string as readable text, so comparisons go through this helper.
// toStdString gives UTF-8, which lets accented messages be compared with plain literals.
std::string s(const QString& t) {
    return t.toStdString();
}

// The tests fill this by position, so the field order is part of their meaning: name, back-office
// host and path, then NFC-e host and path. An empty field is stored as '' and not as null, so it
// passes the NOT NULL columns.
struct Empresa {
    QString razao, velk_ip, velk_db, frente_ip, frente_db;
};

// Runs statements on the multi-company file (created with its table when missing).
void Multiemp(const QStringList& comandos) {
    const QString arquivo = TFrMultEmp::ArquivoMultiEmp();
    // SQLite creates a missing database file but not its folder, so the folder has to exist before
    // open.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    // A fresh connection name keeps addDatabase from replacing a connection that is already
    // registered, such as one held by the window.
    const QString nome = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        db.setDatabaseName(arquivo);
        // ASSERT_TRUE needs a void function, and a failure leaves this helper without ending the
        // test that called it.
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& c : comandos)
            ASSERT_TRUE(q.exec(c)) << s(c) << " " << s(q.lastError().text());
    }
    // This must come after the inner block: db and q have to be destroyed first, because Qt does
    // not expect a connection to be removed while objects still use it.
    QSqlDatabase::removeDatabase(nome);
}

// IF NOT EXISTS keeps a table that is already there, so calls add rows to it. The ids grow in the
// order of the vector, and both the listing checks and LinhasMultiemp rely on that order. cnpj and
// fantasia stay null.
void CriaMultiemp(const std::vector<Empresa>& empresas) {
    QStringList comandos{QStringLiteral(
        "CREATE TABLE IF NOT EXISTS EMPRESAS (id INTEGER PRIMARY KEY AUTOINCREMENT, cnpj TEXT, "
        "razao TEXT NOT NULL, fantasia TEXT, velk_ip TEXT NOT NULL, velk_db TEXT NOT NULL, "
        "frente_ip TEXT NOT NULL, frente_db TEXT NOT NULL)")};
    // The five-argument arg() replaces all the markers in one pass, so a value that contains "%2"
    // is not expanded again. SQLite gives backslashes no special meaning, so Windows paths are
    // stored as written.
    for (const Empresa& e : empresas)
        comandos << QStringLiteral("INSERT INTO EMPRESAS (razao, velk_ip, velk_db, frente_ip, "
                                   "frente_db) VALUES ('%1', '%2', '%3', '%4', '%5')")
                        .arg(e.razao, e.velk_ip, e.velk_db, e.frente_ip, e.frente_db);
    Multiemp(comandos);
}

// The rows of the file as "razao|velk_ip|velk_db|frente_ip|frente_db" ("<nulo>"
// for null), one per line.
std::string LinhasMultiemp() {
    // Reading through a connection of its own shows what has really reached the file. Edits still
    // pending in the window's model do not appear, which is how the tests tell a saved row from a
    // typed one.
    QStringList r;
    const QString nome = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        db.setDatabaseName(TFrMultEmp::ArquivoMultiEmp());
        // EXPECT is used here because the ASSERT macros cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral(
            "SELECT razao, velk_ip, velk_db, frente_ip, frente_db FROM EMPRESAS ORDER BY id")));
        while (q.next()) {
            QStringList v;
            // The bound of 5 matches the five columns of the SELECT. Null is written apart from ''
            // because the table refuses one and accepts the other.
            for (int i = 0; i < 5; ++i)
                v << (q.value(i).isNull() ? QStringLiteral("<nulo>") : q.value(i).toString());
            r << v.join(u'|');
        }
    }
    QSqlDatabase::removeDatabase(nome);
    return s(r.join(u'\n'));
}

// findChild searches the whole window by object name and also needs the type to fit, so a base
// class such as QWidget or QAbstractButton will do. A control that is not found is reported by
// name and null is returned.
template <typename T> T* Controle(QDialog& janela, const char* nome) {
    T* c = janela.findChild<T*>(QString::fromLatin1(nome));
    EXPECT_TRUE(c) << nome;
    return c;
}

QTableView* Grade(QDialog& j) {
    return Controle<QTableView>(j, "DBGrid1");
}

// The razao column of every listed row.
QStringList Listadas(QDialog& j) {
    QStringList r;
    QAbstractItemModel* m = Grade(j)->model();
    // The cast holds as long as the grid shows the table model directly; a proxy model in between
    // would break it. Looking the column up by name keeps the helper independent of column order.
    const int coluna = static_cast<QSqlTableModel*>(m)->fieldIndex(QStringLiteral("razao"));
    for (int i = 0; i < m->rowCount(); ++i)
        r << m->index(i, coluna).data().toString();
    return r;
}

// The name must match exactly, and the first match wins when names repeat. A row that the filter
// hides gives -1 and fails here, so a company without an NFC-e database needs CheckBox1 clicked
// first.
void Escolhe(QDialog& j, const QString& razao) {
    const int linha = Listadas(j).indexOf(razao);
    ASSERT_GE(linha, 0) << s(razao);
    Grade(j)->setCurrentIndex(Grade(j)->model()->index(linha, 0));
}

// click() does nothing on a disabled button. It returns after the button's handler has run,
// including any message box the handler opens, so the answer to that box must be queued before
// this call.
void Clica(QDialog& j, const char* botao) {
    Controle<QAbstractButton>(j, botao)->click();
}

// Shows the chooser through the modal seam; `acao` plays the operator.
void Mostra(const std::function<void(QDialog&)>& acao) {
    // The step is queued first because ExecModal blocks until the window is done. The window is
    // destroyed when this function returns, so anything checked afterwards must be copied out by
    // `acao`.
    RoteiroModal roteiro;
    roteiro.espera(QString(), acao);
    TFrMultEmp janela;
    velk::ExecModal(janela);
}

const QString Inexistente = QStringLiteral("/nao/existe/BANCO.FDB");

} // namespace

TEST(MultEmp, ListaSoEmpresasComBancoDaNFCeOuTodas) {
    // The middle company has an empty frente_db, so two of the three rows are listed at first.
    // Clicking CheckBox1 brings it back in its id position, and a second click hides it again.
    CriaMultiemp({{"LOJA CENTRO", "127.0.0.1", "/a/VELK.FDB", "127.0.0.1", "/a/FRENTE.FDB"},
                  {"SO RETAGUARDA", "127.0.0.1", "/b/VELK.FDB", "127.0.0.1", ""},
                  {"LOJA BAIRRO", "10.0.0.5", "C:\\VELK\\VELK.FDB", "10.0.0.5", "D:\\F.FDB"}});
    // The flag is global, so it is cleared here to prove that the window sets it. No company is
    // connected in this test: showing the chooser is enough.
    MultiEmpresa = false;
    Mostra([](QDialog& j) {
        EXPECT_TRUE(j.windowTitle().startsWith(QStringLiteral("VELK NFC-e - v")))
            << s(j.windowTitle());
        auto* abas = Controle<QTabWidget>(j, "PageControl1");
        EXPECT_TRUE(abas->isTabVisible(abas->indexOf(Controle<QWidget>(j, "TSConexao"))));
        EXPECT_FALSE(abas->isTabVisible(abas->indexOf(Controle<QWidget>(j, "TSConfigurar"))));
        EXPECT_EQ(s(Listadas(j).join(u',')), "LOJA CENTRO,LOJA BAIRRO");
        Controle<QCheckBox>(j, "CheckBox1")->click();
        EXPECT_EQ(s(Listadas(j).join(u',')), "LOJA CENTRO,SO RETAGUARDA,LOJA BAIRRO");
        Controle<QCheckBox>(j, "CheckBox1")->click();
        EXPECT_EQ(s(Listadas(j).join(u',')), "LOJA CENTRO,LOJA BAIRRO");
    });
    EXPECT_TRUE(MultiEmpresa);
}

TEST(MultEmp, VerificacoesAntesDeConectar) {
    // The chooser's own SQLite file serves as the existing path. Being no Firebird database does
    // not matter, since each case must stop before a connection is tried.
    const QString existe = TFrMultEmp::ArquivoMultiEmp(); // a file that is there
    const struct {
        Empresa empresa;
        const char* mensagem;
    } casos[] = {
        {{"SEM NFCE", "127.0.0.1", existe, "127.0.0.1", ""},
         "Banco de dados do VELK NFC-e não informado! Verifique as configurações!"},
        {{"SEM VELK", "127.0.0.1", "", "127.0.0.1", existe},
         "Banco de dados do VELK não informado! Verifique as configurações!"},
        {{"NFCE AUSENTE", "127.0.0.1", existe, "127.0.0.1", Inexistente},
         "Banco de dados do VELK NFC-e não encontrado! Verifique o caminho do arquivo e se ele "
         "existe!"},
        {{"VELK AUSENTE", "127.0.0.1", Inexistente, "127.0.0.1", existe},
         "Banco de dados do VELK não encontrado! Verifique o caminho do arquivo e se ele existe!"},
    };
    std::vector<Empresa> empresas;
    for (const auto& c : casos)
        empresas.push_back(c.empresa);
    // All four companies share one file and each round picks its own by name, so a message can
    // only come from the selected row.
    CriaMultiemp(empresas);
    // Nothing may be connected by these checks.
    TDMVELK velk;
    TDM dm;
    for (const auto& c : casos) {
        QString texto;
        RoteiroModal roteiro;
        roteiro.espera(QString(), [&](QDialog& j) {
            // The SEM NFCE row has no NFC-e path and is hidden by default, so the full list is
            // needed before Escolhe can find it.
            Controle<QCheckBox>(j, "CheckBox1")->click();
            Escolhe(j, c.empresa.razao);
            // The error box opens on top of the chooser, so it gets a script of its own that must
            // be alive while BTConectar is clicked.
            RoteiroModal caixa;
            caixa.espera(QStringLiteral("Erro"), teste::GuardaTexto(texto));
            Clica(j, "BTConectar");
            EXPECT_TRUE(j.isVisible()) << "a janela fica aberta";
        });
        TFrMultEmp janela;
        velk::ExecModal(janela);
        // texto starts empty in each round, so this comparison also fails if no error box
        // appeared.
        EXPECT_EQ(s(texto), c.mensagem);
        EXPECT_FALSE(dm.IBDatabase.Connected());
    }
}

TEST(MultEmp, ConectaOsDoisBancosDaEmpresaEscolhida) {
    teste::MundoVELK m;
    // The connection and both flags are reset so that the checks below can pass only through what
    // BTConectar does.
    m.dm().IBDatabase.Disconnect();
    ConectadoVELK = false;
    MultiEmpresa = false;
    // The first row leads nowhere. Connecting therefore proves that the selected row was used and
    // not simply the first one.
    CriaMultiemp({{"OUTRA", "127.0.0.1", Inexistente, "127.0.0.1", Inexistente},
                  {"MERCADINHO", "127.0.0.1", m.retaguarda().caminho(), "127.0.0.1",
                   m.terminal().banco().caminho()}});
    bool fechou = false;
    Mostra([&](QDialog& j) {
        Escolhe(j, QStringLiteral("MERCADINHO"));
        Clica(j, "BTConectar");
        // This is worked out inside the callback because the window no longer exists once Mostra
        // returns.
        fechou = !j.isVisible() && j.result() == QDialog::Accepted;
    });
    EXPECT_TRUE(fechou);
    EXPECT_TRUE(MultiEmpresa);
    EXPECT_TRUE(ConectadoVELK);
    EXPECT_EQ(s(CaminhoBancoMultiEmp), s(m.terminal().banco().caminho()));
    EXPECT_EQ(s(FrenteIP), "127.0.0.1");
    // The company row holds a host and a path but no port, so 3050, Firebird's default port, has
    // to be filled in by the chooser.
    EXPECT_EQ(s(FrentePorta), "3050");
    EXPECT_EQ(s(VelkBanco), s(m.retaguarda().caminho()));
    EXPECT_EQ(s(VelkIP), "127.0.0.1");
    EXPECT_EQ(s(VelkPorta), "3050");

    // A query on each database.
    for (TConexaoFirebird* c : {&m.dm().IBDatabase, &m.dm().IBServer}) {
        QSqlQuery q = ExecutaSql(c->Banco(), QStringLiteral("SELECT COD_CAI FROM CAIXA"));
        ASSERT_TRUE(q.next()) << s(c->Nome());
        EXPECT_EQ(q.value(0).toInt(), 1);
    }
    QSqlQuery q =
        ExecutaSql(m.velk().IBDataVELK.Banco(), QStringLiteral("SELECT NOME FROM EMPRESA"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(s(q.value(0).toString()), "MERCADINHO BOA VISTA LTDA");
    // Closes the result set so that no read stays open on the back-office connection during the
    // checks that follow.
    q.finish();
    // The job connections have the addresses and wait for their jobs.
    for (TConexaoFirebird* c : {&m.dm().IBDataVendaNFCe, &m.dm().IBDataEstoque,
                                &m.dm().IBDataClientes, &m.dm().IBDataAuto}) {
        EXPECT_EQ(s(c->Database), s(m.terminal().banco().caminho())) << s(c->Nome());
        EXPECT_FALSE(c->Connected()) << s(c->Nome());
    }
    for (TConexaoFirebird* c : {&m.velk().IBDataVELKVenda, &m.velk().IBDataVELKEstoque,
                                &m.velk().IBDataVELKClientes, &m.velk().IBDataVELKXML}) {
        EXPECT_EQ(s(c->Database), s(m.retaguarda().caminho())) << s(c->Nome());
        EXPECT_EQ(s(c->Server), "127.0.0.1") << s(c->Nome());
    }
    // The back-office link now probes the chosen back office.
    EXPECT_TRUE(m.velk().ConexaoVELK());
}

// The two failures weigh differently. Without the NFC-e database the window stays open for another
// choice; without the back office an error is shown, but the window closes and work goes on with
// ConectadoVELK false.
TEST(MultEmp, FalhaNaNFCeMantemAJanelaEFalhaNoVELKSegueSemEle) {
    teste::MundoVELK m;
    m.dm().IBDatabase.Disconnect();
    ConectadoVELK = false;
    // Another host: the paths are not checked here, the connection fails.
    CriaMultiemp(
        {{"REMOTA", "localhost", m.retaguarda().caminho(), "localhost", Inexistente},
         {"SEM VELK", "localhost", Inexistente, "127.0.0.1", m.terminal().banco().caminho()}});
    QString erroNFCe, erroVELK;
    bool aberta = false, fechou = false;
    QString rotulo1, rotulo2;
    Mostra([&](QDialog& j) {
        Escolhe(j, QStringLiteral("REMOTA"));
        {
            RoteiroModal caixa;
            caixa.espera(QStringLiteral("Erro"), teste::GuardaTexto(erroNFCe));
            Clica(j, "BTConectar");
        }
        aberta = j.isVisible();
        // The labels are read before the second attempt, since a new connection attempt may change
        // them.
        rotulo1 = Controle<QLabel>(j, "Label1")->text();
        rotulo2 = Controle<QLabel>(j, "Label2")->text();
        Escolhe(j, QStringLiteral("SEM VELK"));
        {
            RoteiroModal caixa;
            caixa.espera(QStringLiteral("Erro"), teste::GuardaTexto(erroVELK));
            Clica(j, "BTConectar");
        }
        fechou = !j.isVisible();
    });
    EXPECT_TRUE(erroNFCe.startsWith(QStringLiteral("Erro na conexão com NFC-e, VERIFIQUE!\r\r")))
        << s(erroNFCe);
    // The fixed start of the message is 39 characters long with its two line breaks, so a size
    // above 40 shows that the cause of the failure was added after it.
    EXPECT_GT(erroNFCe.size(), 40);
    EXPECT_TRUE(aberta);
    EXPECT_EQ(s(rotulo1), "Não foi possível conectar, VERIFIQUE!");
    EXPECT_EQ(s(rotulo2), "Erro");
    EXPECT_TRUE(
        erroVELK.startsWith(QStringLiteral("Não foi possível conectar ao VELK, VERIFIQUE!\r\r")))
        << s(erroVELK);
    EXPECT_TRUE(fechou);
    EXPECT_TRUE(m.dm().IBDatabase.Connected());
    EXPECT_FALSE(ConectadoVELK);
}

TEST(MultEmp, EnterNaAbaConexaoConecta) {
    teste::MundoVELK m;
    m.dm().IBDatabase.Disconnect();
    CriaMultiemp({{"MERCADINHO", "127.0.0.1", m.retaguarda().caminho(), "127.0.0.1",
                   m.terminal().banco().caminho()}});
    Mostra([&](QDialog& j) {
        Escolhe(j, QStringLiteral("MERCADINHO"));
        // The key goes to the grid and not to the button, so this covers the keyboard path from
        // the list straight to connecting.
        QTest::keyClick(Grade(j), Qt::Key_Return);
        EXPECT_FALSE(j.isVisible());
    });
    EXPECT_TRUE(m.dm().IBDatabase.Connected());
}

TEST(MultEmp, ArquivoIlegivelEncerra) {
    // A file without the companies' table (the death test's child finds it made).
    if (!velk::teste::FilhoDeTesteDeMorte())
        Multiemp({QStringLiteral("CREATE TABLE OUTRA (x INTEGER)")});
    // The window ends the whole process, so it runs in a child process. The pattern is matched
    // against the child's error output and must mention EMPRESAS, the table absent from this file;
    // exit code 0 shows an orderly end.
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            teste::RespondeEImprime();
            TFrMultEmp janela;
            velk::ExecModal(janela);
        },
        testing::ExitedWithCode(0),
        "\\[Erro\\] Não foi possível carregar o arquivo de configurações Multiemp, "
        "VERIFIQUE!\r\r.*EMPRESAS");
}

TEST(MultEmp, CancelarEncerra) {
    if (!velk::teste::FilhoDeTesteDeMorte()) // the child finds it made
        CriaMultiemp({{"LOJA", "127.0.0.1", "/a/VELK.FDB", "127.0.0.1", "/a/FRENTE.FDB"}});
    // The empty pattern accepts any output, so what counts here is that cancelling ends the
    // process with code 0.
    EXPECT_EXIT(
        {
            velk::teste::EsperaFimDoProcesso();
            velk::DefineTratadorModal([](QDialog& j) { Clica(j, "BTCancelarMEmp"); });
            TFrMultEmp janela;
            velk::ExecModal(janela);
        },
        testing::ExitedWithCode(0), "");
}

// ---- Configuration tab ---------------------------------------------------------

namespace {

// This sends the password but does not tell whether it was accepted; callers ask Desbloqueada
// afterwards.
void AbreConfiguracao(QDialog& j, const QString& senha) {
    Clica(j, "Button2");
    auto* edit = Controle<QLineEdit>(j, "Edit3");
    edit->setText(senha);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Meaningful only while no row is being edited, because including a company disables Button3 even
// in an unlocked tab.
bool Desbloqueada(QDialog& j) {
    for (const char* b : {"Button3", "Button4", "Button5", "Button6"})
        if (!Controle<QPushButton>(j, b)->isEnabled())
            return false;
    // isHidden looks at the field's own state, whereas isVisible would also be false when just its
    // tab is not showing.
    return Controle<QLineEdit>(j, "Edit3")->isHidden();
}

} // namespace

TEST(MultEmp, SenhaMestreEmMinusculasDesbloqueiaAConfiguracao) {
    teste::EscreveInstalacao();
    CriaMultiemp({{"LOJA", "127.0.0.1", "/a/VELK.FDB", "127.0.0.1", "/a/FRENTE.FDB"}});
    // Case matters but surrounding spaces do not: the upper-case password is refused, while the
    // right one with two spaces before and one after is accepted.
    const struct {
        QString senha;
        bool abre;
    } casos[] = {
        {teste::SenhaMestre.toUpper(), false},
        {QStringLiteral("outra"), false},
        {QString(), false},
        {QStringLiteral("  ") + teste::SenhaMestre + QStringLiteral(" "), true},
    };
    // Each case gets a new window, so an unlock cannot carry over from one to the next. A refused
    // password still leaves the configuration tab showing, but locked.
    for (const auto& c : casos)
        Mostra([&](QDialog& j) {
            AbreConfiguracao(j, c.senha);
            auto* abas = Controle<QTabWidget>(j, "PageControl1");
            EXPECT_EQ(abas->currentWidget(), Controle<QWidget>(j, "TSConfigurar"));
            EXPECT_FALSE(abas->isTabVisible(abas->indexOf(Controle<QWidget>(j, "TSConexao"))));
            EXPECT_EQ(Desbloqueada(j), c.abre) << s(c.senha);
            if (c.abre) {
                Clica(j, "Button6"); // Voltar
                EXPECT_EQ(abas->currentWidget(), Controle<QWidget>(j, "TSConexao"));
                EXPECT_FALSE(
                    abas->isTabVisible(abas->indexOf(Controle<QWidget>(j, "TSConfigurar"))));
                // Unlocked until the window closes.
                Clica(j, "Button2");
                // No password is typed this second time, so the window itself must remember that
                // it was unlocked.
                EXPECT_TRUE(Desbloqueada(j));
            }
        });
}

TEST(MultEmp, IncluirAlterarExcluir) {
    teste::EscreveInstalacao();
    CriaMultiemp({{"LOJA CENTRO", "127.0.0.1", "/a/VELK.FDB", "127.0.0.1", "/a/FRENTE.FDB"}});
    Mostra([&](QDialog& j) {
        AbreConfiguracao(j, teste::SenhaMestre);
        ASSERT_TRUE(Desbloqueada(j));
        auto* razao = Controle<QLineEdit>(j, "DBEdit1");

        // Incluir: the company name is required.
        Clica(j, "Button3");
        // Panel1 is enabled exactly while a row is being included or altered in this test, so its
        // state tells whether the save with Button7 went through.
        EXPECT_TRUE(Controle<QWidget>(j, "Panel1")->isEnabled());
        EXPECT_FALSE(Controle<QPushButton>(j, "Button3")->isEnabled());
        {
            QString texto;
            RoteiroModal caixa;
            caixa.espera(QStringLiteral("Erro"), teste::GuardaTexto(texto));
            Clica(j, "Button7");
            EXPECT_EQ(s(texto), "O campo Razão Social e obrigatório!");
        }
        // Typed in lower case, kept in upper case.
        QTest::keyClicks(razao, QStringLiteral("loja nova"));
        EXPECT_EQ(s(razao->text()), "LOJA NOVA");
        // A row the file refuses (no back-office host): the error is shown and
        // the row stays in the panel.
        Controle<QLineEdit>(j, "DBEdit2")->setText(QStringLiteral("/n/VELK.FDB"));
        Controle<QLineEdit>(j, "DBEdit3")->setText(QStringLiteral("/n/FRENTE.FDB"));
        Controle<QLineEdit>(j, "DBEdit5")->setText(QStringLiteral("127.0.0.1"));
        {
            QString texto;
            RoteiroModal caixa;
            caixa.espera(QStringLiteral("Erro"), teste::GuardaTexto(texto));
            Clica(j, "Button7");
            EXPECT_TRUE(texto.startsWith(QStringLiteral("Não foi possível gravar a empresa!\r\r")))
                << s(texto);
            EXPECT_TRUE(texto.contains(QStringLiteral("velk_ip"))) << s(texto);
        }
        EXPECT_TRUE(Controle<QWidget>(j, "Panel1")->isEnabled());
        EXPECT_EQ(LinhasMultiemp(), "LOJA CENTRO|127.0.0.1|/a/VELK.FDB|127.0.0.1|/a/FRENTE.FDB");
        // Filling in just the missing host is enough for the second save, which proves that the
        // refused row kept everything typed before.
        Controle<QLineEdit>(j, "DBEdit4")->setText(QStringLiteral("127.0.0.1"));
        Clica(j, "Button7");
        EXPECT_FALSE(Controle<QWidget>(j, "Panel1")->isEnabled());
        EXPECT_TRUE(Controle<QPushButton>(j, "Button3")->isEnabled());
        EXPECT_EQ(LinhasMultiemp(), "LOJA CENTRO|127.0.0.1|/a/VELK.FDB|127.0.0.1|/a/FRENTE.FDB\n"
                                    "LOJA NOVA|127.0.0.1|/n/VELK.FDB|127.0.0.1|/n/FRENTE.FDB");

        // Altera the new row.
        EXPECT_EQ(s(razao->text()), "LOJA NOVA");
        // Saving left the new row current, so Button4 opens LOJA NOVA and not the first company.
        Clica(j, "Button4");
        Controle<QLineEdit>(j, "DBEdit4")->setText(QStringLiteral("10.0.0.9"));
        Clica(j, "Button7");
        const std::string alterada = "LOJA CENTRO|127.0.0.1|/a/VELK.FDB|127.0.0.1|/a/FRENTE.FDB\n"
                                     "LOJA NOVA|10.0.0.9|/n/VELK.FDB|127.0.0.1|/n/FRENTE.FDB";
        EXPECT_EQ(LinhasMultiemp(), alterada);

        // Cancelar leaves the row as it was.
        Clica(j, "Button4");
        razao->setText(QStringLiteral("OUTRO NOME"));
        Clica(j, "Button8");
        EXPECT_EQ(s(razao->text()), "LOJA NOVA");
        EXPECT_EQ(LinhasMultiemp(), alterada);

        // Excluir asks first.
        {
            // Answering No must leave the file untouched. The same button is then answered with
            // Yes, and the current row, LOJA NOVA, is the one that goes.
            RoteiroModal caixa;
            caixa.espera(QStringLiteral("Confirmação"), [](QDialog& d) {
                EXPECT_EQ(s(static_cast<QMessageBox&>(d).text()), "Confirma a exclusão?");
                static_cast<QMessageBox&>(d).button(QMessageBox::No)->click();
            });
            Clica(j, "Button5");
        }
        EXPECT_EQ(LinhasMultiemp(), alterada);
        {
            RoteiroModal caixa;
            caixa.espera(QStringLiteral("Confirmação"), [](QDialog& d) {
                static_cast<QMessageBox&>(d).button(QMessageBox::Yes)->click();
            });
            Clica(j, "Button5");
        }
        EXPECT_EQ(LinhasMultiemp(), "LOJA CENTRO|127.0.0.1|/a/VELK.FDB|127.0.0.1|/a/FRENTE.FDB");
    });
}

TEST(MultEmp, LocalizarBancoPreencheCaminhoEHost) {
    teste::EscreveInstalacao();
    // The added slash may double one already there, so later comparisons pass both sides through
    // cleanPath or absolutePath.
    const QString dados =
        velk::MapeiaCaminho(QStringLiteral("C:\\Program Files\\VELK\\dados\\")) + u'/';
    const QString frente = velk::PastaPrograma() + QStringLiteral("Database/");
    for (const QString& pasta : {dados, frente}) {
        QDir().mkpath(pasta);
        // An empty file is enough, because the tab stores the chosen path without opening the
        // database.
        QFile(pasta + QStringLiteral("BANCO.FDB")).open(QIODevice::WriteOnly);
    }
    CriaMultiemp({{"LOJA", "", "/x/VELK.FDB", "10.0.0.2", "/y/FRENTE.FDB"}});
    Mostra([&](QDialog& j) {
        AbreConfiguracao(j, teste::SenhaMestre);
        Clica(j, "Button4");
        const struct {
            const char* botao;
            QString titulo, pasta;
            const char* caminho;
            const char* host;
            const char* esperado;
        } casos[] = {
            // An empty host beside the path becomes this computer.
            {"SpeedButton1", QStringLiteral("Localize o banco de dados do VELK"), dados, "DBEdit2",
             "DBEdit4", "127.0.0.1"},
            {"SpeedButton2", QStringLiteral("Localize o banco de dados do VELK NFC-e"), frente,
             "DBEdit3", "DBEdit5", "10.0.0.2"},
        };
        for (const auto& c : casos) {
            RoteiroModal dialogo;
            dialogo.espera(c.titulo, [&](QDialog& d) {
                // The cast relies on the scripted dialog being a QFileDialog, and the field name
                // on it being Qt's own dialog, since a native one has no such child.
                auto& f = static_cast<QFileDialog&>(d);
                EXPECT_EQ(s(f.directory().absolutePath()), s(QDir(c.pasta).absolutePath()));
                EXPECT_EQ(s(f.defaultSuffix()), "FDB");
                // Typed into the file-name field, as a person would.
                f.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                    ->setText(c.pasta + QStringLiteral("BANCO.FDB"));
                d.accept(); // QFileDialog::accept, through its base
            });
            Clica(j, c.botao);
            EXPECT_EQ(s(QDir::cleanPath(Controle<QLineEdit>(j, c.caminho)->text())),
                      s(QDir::cleanPath(c.pasta + QStringLiteral("BANCO.FDB"))));
            EXPECT_EQ(s(Controle<QLineEdit>(j, c.host)->text()), c.esperado);
        }
        // Both paths were chosen within one edit begun by Button4, so this single save must write
        // the two of them together.
        Clica(j, "Button7");
    });
    EXPECT_EQ(
        LinhasMultiemp(),
        s(QStringLiteral("LOJA|127.0.0.1|") + QDir::cleanPath(dados + QStringLiteral("BANCO.FDB")) +
          QStringLiteral("|10.0.0.2|") + QDir::cleanPath(frente + QStringLiteral("BANCO.FDB"))));
}

// ---- The start-up ----------------------------------------------------------------

TEST(InicioMultEmp, ComOArquivoOSeletorEscolheOsBancos) {
    teste::MundoVELK m;
    m.dm().IBDatabase.Disconnect();
    MultiEmpresa = false;
    ConectadoVELK = false;
    // CONF.INI's address leads nowhere: only the chooser can connect.
    teste::EscreveConfIni(QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoServer=127.0.0.1:") +
                          Inexistente + QStringLiteral("\nEmpresa=1\n"));
    CriaMultiemp({{"MERCADINHO", "127.0.0.1", m.retaguarda().caminho(), "127.0.0.1",
                   m.terminal().banco().caminho()}});
    RoteiroModal roteiro;
    // The steps are queued in the order the start-up shows its windows: the chooser first, then
    // the login, which needs the database just chosen.
    roteiro.espera(QString(), [](QDialog& j) {
        EXPECT_EQ(j.objectName(), QStringLiteral("TFrMultEmp"));
        Escolhe(j, QStringLiteral("MERCADINHO"));
        Clica(j, "BTConectar");
    });
    roteiro.espera(QStringLiteral("Usuário e Senha"), teste::Entra("maria", "maria1"));
    // Both windows open inside this call, so it returns only after they have been answered.
    m.dm().DataModuleCreate();
    EXPECT_TRUE(MultiEmpresa);
    EXPECT_TRUE(ConectadoVELK);
    EXPECT_EQ(CodUsuario, 2);
    EXPECT_EQ(CodCaixa, 1);
    EXPECT_EQ(s(CaminhoBancoMultiEmp), s(m.terminal().banco().caminho()));
}

TEST(InicioMultEmp, DesativadoNoConfIniUsaOEnderecoDoConfIni) {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // A loopback address keeps this check on the local machine, so the test does not depend on a
    // network.
    DefineEnderecoVerificaInternet(QStringLiteral("https://127.0.0.1:1/"));
    teste::TerminalTeste t;
    // The spaces around S are deliberate: the setting must still count as on when its value is
    // padded.
    teste::EscreveConfIni(QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoServer=%1\n"
                                         "Empresa=1\nDESATIVAR_MULTEMP= S \n")
                              .arg(t.banco().endereco()));
    // The file is present, yet its one company leads nowhere. The login can succeed only if the
    // start-up ignores the file and uses the address from CONF.INI.
    CriaMultiemp({{"OUTRA", "127.0.0.1", Inexistente, "127.0.0.1", Inexistente}});
    MultiEmpresa = false;
    RoteiroModal roteiro;
    roteiro.espera(QStringLiteral("Usuário e Senha"), teste::Entra("maria", "maria1"));
    TDMVELK velk;
    TDM dm;
    dm.DataModuleCreate();
    // Showing the chooser would have set this flag, so false confirms that it never opened.
    EXPECT_FALSE(MultiEmpresa);
    EXPECT_EQ(CodUsuario, 2);
}
