// Start-up of the tool: the back office from the multi-company chooser or
// from CONF.INI, the chooser's checks, and the main window as it opens.
#include "MundoBrindor.h"
#include "UCaminhos.h"
#include "UIniFile.h"
#include "UModal.h"
#include "UMultEmp.h"
#include "UPrincipal.h"
#include "UProcesso.h"
#include "URelogio.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QUuid>
#include <cstdio>
#include <gtest/gtest.h>

using namespace brindor;
using namespace brindor::teste;

namespace {

void Multiemp(const QStringList& linhas) {
    const QString arquivo = TFrMultEmp::ArquivoMultiEmp();
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    const QString nome = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        db.setDatabaseName(arquivo);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral(
            "CREATE TABLE EMPRESAS (id INTEGER PRIMARY KEY AUTOINCREMENT, cnpj TEXT, "
            "razao TEXT NOT NULL, fantasia TEXT, velk_ip TEXT NOT NULL, velk_db TEXT NOT NULL, "
            "frente_ip TEXT NOT NULL, frente_db TEXT)")));
        for (const QString& l : linhas)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO EMPRESAS (razao, velk_ip, velk_db, "
                                              "frente_ip, frente_db) VALUES (") +
                               l + u')'))
                << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(nome);
}

template <class T> T* Filho(QWidget& w, const char* nome) {
    T* f = w.findChild<T*>(QString::fromLatin1(nome));
    EXPECT_TRUE(f) << nome;
    return f;
}

// In a death test's child: prints each window as "[caption] text" and, at
// the end, how many windows came.
void ImprimeJanelas() {
    static int janelas = 0;
    velk::DefineTratadorModal([](QDialog& d) {
        ++janelas;
        const auto* c = qobject_cast<QMessageBox*>(&d);
        std::fprintf(stderr, "[%s] %s\n", d.windowTitle().toUtf8().constData(),
                     c ? c->text().toUtf8().constData() : "");
        d.accept();
    });
    velk::DefineAoFinalizarProcesso([](int codigo) {
        std::fprintf(stderr, "janelas=%d\n", janelas);
        std::fflush(stderr);
        return codigo;
    });
}

} // namespace

// Without the multi-company file, CONF.INI names the back office; when it
// names none or a database that does not answer, ERRO 001 is shown once and
// the program ends.
TEST(InicioBrindor, SemBancoNoConfIni) {
    const QStringList casos = {
        QString(), QStringLiteral("[DADOS]\r\nCaminho_Dados=\r\n"),
        QStringLiteral("[DADOS]\r\nCaminho_Dados=127.0.0.1:/nao/existe.fdb\r\n")};
    for (const QString& conf : casos) {
        SCOPED_TRACE(conf.toStdString());
        EXPECT_EXIT(
            {
                velk::teste::RaizTemporaria raiz;
                EscreveInstalacao();
                if (!conf.isEmpty())
                    EscreveConfIni(conf);
                ImprimeJanelas();
                TDM dm;
                DM = &dm;
                dm.DataModuleCreate();
                std::fprintf(stderr, "seguiu\n");
            },
            ::testing::ExitedWithCode(1),
            "\\[::: ERRO 001 :::\\] Não foi possível conectar no Banco!\njanelas=1\n");
    }
}

// With the multi-company file the chooser runs and CONF.INI is not read; its
// checks refuse a row before any connection; the access code unlocks the
// configuration page; a good row connects the back office.
TEST(InicioBrindor, Escolha) {
    MundoBrindor mundo(false);
    EscreveConfIni(QStringLiteral("[DADOS]\r\nCaminho_Dados=\r\n"));
    const QString banco = mundo.retaguarda().caminho();
    Multiemp(
        {QStringLiteral("'SEM BANCO', '127.0.0.1', '/nao/existe/VELK.FDB', 'servidor', 'x'"),
         QStringLiteral("'SEM FRENTE', '127.0.0.1', '%1', '127.0.0.1', ''").arg(banco),
         QStringLiteral("'LOJA BOA', '127.0.0.1', '%1', 'servidor', 'C:\\FRENTE.FDB'").arg(banco)});
    TDM dm;
    DM = &dm;
    QStringList mensagens;
    QString titulo;
    bool conectadoAntes = true;
    bool destravadoComErrada = true;
    bool painelDestravado = false;
    velk::DefineTratadorModal([&](QDialog& d) {
        if (auto* c = qobject_cast<QMessageBox*>(&d)) {
            mensagens << c->text();
            d.accept();
            return;
        }
        ASSERT_EQ(d.objectName(), QStringLiteral("TFrMultEmp"));
        titulo = d.windowTitle();
        auto* grade = Filho<QTableView>(d, "DBGrid1");
        auto* conectar = Filho<QAbstractButton>(d, "BTConectar");
        const auto linha = [&](int r) {
            grade->setCurrentIndex(grade->model()->index(r, 0));
            conectar->click();
        };
        linha(0);
        linha(1);
        conectadoAntes = dm.IbConexaoNFe.Connected();
        // The configuration page: a wrong code unlocks nothing, silently.
        Filho<QAbstractButton>(d, "Button2")->click();
        auto* senha = Filho<QLineEdit>(d, "Edit3");
        QTest::keyClicks(senha, QStringLiteral("errada"));
        QTest::keyClick(senha, Qt::Key_Return);
        destravadoComErrada = Filho<QAbstractButton>(d, "Button3")->isEnabled();
        senha->setText(SenhaMestre);
        QTest::keyClick(senha, Qt::Key_Return);
        painelDestravado = Filho<QWidget>(d, "Panel1")->isEnabled() &&
                           Filho<QAbstractButton>(d, "Button3")->isEnabled();
        d.grab().save(velk::teste::PastaSaidaTeste(QStringLiteral("screens")) +
                      QStringLiteral("/brindor-escolha-configurar.png"));
        Filho<QAbstractButton>(d, "Button6")->click();
        linha(2);
    });
    dm.DataModuleCreate();
    velk::DefineTratadorModal(nullptr);

    EXPECT_EQ(titulo, QStringLiteral("Brindor VELK NFC-e"));
    EXPECT_EQ(mensagens,
              (QStringList{QStringLiteral("Banco de dados do VELK não encontrado! Verifique o "
                                          "caminho do arquivo e se ele existe!"),
                           QStringLiteral("Banco de dados do NFC-e não informado! Verifique as "
                                          "configurações!")}));
    EXPECT_FALSE(conectadoAntes);
    EXPECT_FALSE(destravadoComErrada);
    EXPECT_TRUE(painelDestravado);
    EXPECT_TRUE(dm.IbConexaoNFe.Connected());
    EXPECT_EQ(dm.EnderecoRetaguarda(), QStringLiteral("127.0.0.1:") + banco);

    TfrmPrincipal janela;
    janela.show();
    EXPECT_EQ(Filho<QLabel>(janela, "Panel1")->text(), QStringLiteral("127.0.0.1:") + banco);
    EXPECT_EQ(Filho<QLabel>(janela, "Panel0")->text(), QStringLiteral("MERCADINHO BOA VISTA LTDA"));
    DM = nullptr;
}

// The main window as it opens: the previous month under the test clock or
// the stored period, the active terminals, the version in the caption.
TEST(InicioBrindor, JanelaPrincipal) {
    MundoBrindor mundo(false);
    mundo.retaguarda().executaSql(QStringLiteral(
        "INSERT INTO TERMINAL (NREG, TERMINAL, ENDERECO, DESATIVAR) VALUES (2, 'CX2', 'a:b', "
        "'SIM');\nINSERT INTO TERMINAL (NREG, TERMINAL, ENDERECO, DESATIVAR) VALUES (3, 'CX3', "
        "'127.0.0.1:/x/CX3.FDB', NULL);\n"));
    mundo.dm().VersaoPrograma = QStringLiteral("1271");
    struct Caso {
        QDate hoje;
        QString ini, fim; // stored period
        QDate de, ate;
    };
    const Caso casos[] = {
        {QDate(2024, 1, 15), {}, {}, QDate(2023, 12, 1), QDate(2023, 12, 31)},
        {QDate(2024, 3, 15), {}, {}, QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {QDate(2024, 3, 15), "05/01/2024", "20/01/2024", QDate(2024, 1, 5), QDate(2024, 1, 20)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.hoje.toString().toStdString() + " " + c.ini.toStdString());
        velk::FixaRelogio(QDateTime(c.hoje, QTime(10, 0)));
        EscreveConfIni(QStringLiteral("[NFE]\r\nDATA_INI=%1\r\nDATA_FIN=%2\r\n").arg(c.ini, c.fim));
        TfrmPrincipal janela;
        janela.show();
        EXPECT_EQ(janela.windowTitle(), QStringLiteral("VELK BRINDOR v 1.2.7.1"));
        EXPECT_EQ(Filho<QDateEdit>(janela, "DTi")->date(), c.de);
        EXPECT_EQ(Filho<QDateEdit>(janela, "DTf")->date(), c.ate);
        auto* paginas = Filho<QTabWidget>(janela, "PageControl1");
        EXPECT_EQ(paginas->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
        EXPECT_FALSE(paginas->isTabVisible(paginas->indexOf(Filho<QWidget>(janela, "TabSheet1"))));
        auto* terminais = Filho<QTableView>(janela, "DBGrid1");
        QStringList nomes;
        for (int r = 0; r < terminais->model()->rowCount(); ++r)
            nomes << terminais->model()->index(r, 0).data().toString();
        EXPECT_EQ(nomes, (QStringList{"NFCE_CX1", "CX3"}));
        janela.grab().save(velk::teste::PastaSaidaTeste(QStringLiteral("screens")) +
                           QStringLiteral("/brindor-principal-%1.png").arg(c.hoje.month()));
    }
    velk::DefineRelogio(nullptr);
}

// "&Cancelar" in the chooser ends the program with exit code 0, before any
// connection and without reading CONF.INI.
TEST(InicioBrindor, EscolhaCancelada) {
    EXPECT_EXIT(
        {
            velk::teste::RaizTemporaria raiz;
            EscreveInstalacao();
            Multiemp({QStringLiteral("'LOJA', '127.0.0.1', '/x/VELK.FDB', 'servidor', 'x'")});
            ImprimeJanelas();
            velk::DefineTratadorModal([](QDialog& d) {
                std::fprintf(stderr, "[%s]\n", d.windowTitle().toUtf8().constData());
                Filho<QAbstractButton>(d, "BTCancelarMEmp")->click();
            });
            TDM dm;
            DM = &dm;
            dm.DataModuleCreate();
            std::fprintf(stderr, "seguiu\n");
        },
        ::testing::ExitedWithCode(0), "\\[Brindor VELK NFC-e\\]\njanelas=0\n");
}
