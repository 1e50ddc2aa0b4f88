// The restaurant table service: table entry, items, the map refresh, transfers,
// advances, quick keys, the tab list and table management, on the demo
// terminal database with a second connection acting as another terminal.
#include "UMesas.h"
#include "MundoVenda.h"
#include "TelaTeste.h"
#include "UAdiantamentosMesa.h"
#include "UBanco.h"
#include "UConsMesasAbertas.h"
#include "UDM.h"
#include "UGrupoTeclas.h"
#include "UMesasBanco.h"
#include "URelogio.h"
#include "UTransfMesa.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

using teste::Foto;
using teste::s;
using velk::teste::RoteiroModal;

namespace {

// Answers of the message boxes.
std::function<void(QDialog&)> Responde(QMessageBox::StandardButton botao,
                                       QStringList* textos = nullptr) {
    // The ASSERT leaves only this lambda when the dialog is not a message box, so no button is
    // clicked in that case. The box must offer the button asked for, since button() returns null
    // for one it lacks. The pointer to the list is captured by value, so the list has to outlive
    // the script that holds the answer. The text is copied before the click because the click
    // closes the box.
    return [botao, textos](QDialog& d) {
        auto* m = qobject_cast<QMessageBox*>(&d);
        ASSERT_NE(m, nullptr) << s(d.windowTitle());
        if (textos)
            *textos << m->text();
        m->button(botao)->click();
    };
}
// Sim and Nao are factories, not answers: Sim() builds a new handler at each call, so one can be
// handed to several scripts.
const auto Sim = [] { return Responde(QMessageBox::Yes); };
const auto Nao = [] { return Responde(QMessageBox::No); };
// The plain message box, its text kept.
std::function<void(QDialog&)> Aviso(QStringList& textos) {
    return Responde(QMessageBox::Ok, &textos);
}
// The program's own message window (MostraMensagem).
std::function<void(QDialog&)> Janela(const char* botao, QStringList* textos = nullptr) {
    // Both the label and the button are found by object name at any depth, which is why this takes
    // "Sim" as a string where Responde takes a standard button. A window without the "Men" label
    // adds nothing to the list and is still answered; a missing button fails the case.
    return [botao, textos](QDialog& d) {
        if (textos)
            if (auto* men = d.findChild<QLabel*>(QStringLiteral("Men")))
                *textos << men->text();
        auto* b = d.findChild<QAbstractButton*>(QString::fromLatin1(botao));
        ASSERT_NE(b, nullptr);
        b->click();
    };
}

// Fixture of the table cases. Googletest builds a new object for each case, so the demo database
// and the window start afresh, while globals such as DM, CodContaAtual and TeclasSemQuantidade
// outlive it. The usual order in a case is extra rows through mundo.sql, then Abre, Entra and
// Lanca.
class Mesas : public ::testing::Test {
protected:
    // Points the program's global connection at this case's demo database before any window uses
    // it, then leaves a known stock: tables 1, 2, 12 and 12A (code 2012), sellers 1 and 5, and
    // product 4 priced at zero for the refusal case. Quick keys and currencies start empty, so the
    // cases that need them insert their own.
    Mesas() {
        DM->IBServer.Server = QStringLiteral("127.0.0.1");
        DM->IBServer.Database = mundo.banco().terminal().caminho();
        DM->IBServer.Connect();
        // The demo's own tables, quick keys and currencies give way to each case's.
        mundo.sql(QStringLiteral(
            "DELETE FROM MESAS_ADICIONAIS;\nDELETE FROM GRUPO_TECLAS_DETALHES;\n"
            "DELETE FROM GRUPO_TECLAS;\nDELETE FROM MOEDAS;\n"
            "UPDATE OR INSERT INTO VENDEDOR (COD_VEND, NOME_VEND, ATIVO_VEND, COMISSAO_VEND) "
            "VALUES (1, 'BALCAO', 'S', 0) MATCHING (COD_VEND);\n"
            "UPDATE OR INSERT INTO VENDEDOR (COD_VEND, NOME_VEND, ATIVO_VEND, COMISSAO_VEND) "
            "VALUES (5, 'PEDRO', 'S', 0) MATCHING (COD_VEND);\n"
            "INSERT INTO MESAS_ADICIONAIS (COD, COD_EMP, DESCRICAO) VALUES (1, 1, '000001');\n"
            "INSERT INTO MESAS_ADICIONAIS (COD, COD_EMP, DESCRICAO) VALUES (2, 1, '000002');\n"
            "INSERT INTO MESAS_ADICIONAIS (COD, COD_EMP, DESCRICAO) VALUES (12, 1, '000012');\n"
            "INSERT INTO MESAS_ADICIONAIS (COD, COD_EMP, DESCRICAO) VALUES (2012, 1, "
            "'00012A');\n"
            "UPDATE PRODUTO SET VALOR_PRO = 0 WHERE COD_PRO = 4;\n"));
        // A global flag: a case that turned it on would otherwise change how the quick keys behave
        // in the next one.
        TeclasSemQuantidade = false;
    }
    // The window goes first, while the database and the registered routines are still there.
    // Registering an empty function then drops the scale routine, which is kept outside the
    // fixture and would otherwise carry over to the next case; for cases that registered none this
    // changes nothing.
    ~Mesas() override {
        janela.reset();
        RegistraJanela(QStringLiteral("TfrmBalanca"), {});
    }

    // Waits until the window is active because the cases depend on keyboard focus, and Qt gives a
    // widget the focus only inside an active window. It is EXPECT and not ASSERT because the
    // function returns a reference, and ASSERT works only in functions returning void.
    TFrmMesas& Abre() {
        janela = std::make_unique<TFrmMesas>();
        janela->resize(1024, 768);
        janela->show();
        janela->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(janela.get()));
        return *janela;
    }
    // Enters a table (the question answered by `resposta` when it is free).
    void Entra(const QString& mesa, std::function<void(QDialog&)> resposta = {}) {
        // The answer is registered before the field's exit handler runs, since the question opens
        // inside that call and has to be answered there. Without `resposta` nothing is scripted,
        // which suits a table whose tab is already open.
        RoteiroModal r;
        if (resposta)
            r.espera(QStringLiteral("Atenção"), resposta);
        // Sets the text and calls the exit handler directly, so entering a table does not depend
        // on where the focus goes next.
        janela->EdtMesa->setText(mesa);
        janela->EdtMesaExit();
    }
    // Records one item through the fields, as the operator types it.
    void Lanca(const QString& produto, const QString& quant) {
        // Needs a table already entered. The quantity is typed after Return on the product because
        // that step can write the quantity field itself, as the scale case shows by ending with
        // 1,000 there. Return on the notes field, left as it is, finishes the item.
        auto& j = *janela;
        j.EdtCodPro->setFocus();
        j.EdtCodPro->setText(produto);
        QTest::keyClick(j.EdtCodPro, Qt::Key_Return);
        j.EdtQuant->setText(quant);
        QTest::keyClick(j.EdtQuant, Qt::Key_Return);
        QTest::keyClick(j.edtObs, Qt::Key_Return);
    }
    QVariant valor(const QString& sql) { return mundo.valor(sql); }
    // The filter is pasted in after WHERE as plain SQL. Unless it names STATUS, it counts tabs in
    // any state, cancelled ones included.
    int contas(const QString& filtro) {
        return valor(QStringLiteral("SELECT COUNT(*) FROM CONTA_CLIENTE WHERE ") + filtro).toInt();
    }
    // Takes the short caption of the map ("12A"), not the six-character label ("00012A"). The
    // exact match keeps "1" from finding "12". It returns null when the table is not on the map,
    // and it searches anew at each call because the refresh adds and removes items.
    QListWidgetItem* ItemMapa(const QString& legenda) {
        const auto l = janela->MostraMesas->findItems(legenda, Qt::MatchExactly);
        return l.isEmpty() ? nullptr : l.first();
    }

    // Declared before the window so that, members being destroyed in reverse order, the database
    // outlives it.
    teste::MundoVenda mundo;
    std::unique_ptr<TFrmMesas> janela;
};

// ---- Codes and labels ------------------------------------------------------------

TEST(MesasRotulos, CodigosRotulosELegendas) {
    // Code, label and caption of one table. Codes up to 999 are padded to six digits. In the
    // sub-table codes the thousands digit gives the letter, 2 for A up to 9 for H: 5102 splits
    // into 5 and 102, which makes 00102D. The caption is the label without its leading zeros.
    struct Caso {
        const char* codigo;
        const char* rotulo;
        const char* legenda;
    };
    const Caso casos[] = {{"12", "000012", "12"},    {"2012", "00012A", "12A"},
                          {"9012", "00012H", "12H"}, {"5102", "00102D", "102D"},
                          {"1", "000001", "1"},      {"100", "000100", "100"}};
    for (const Caso& c : casos) {
        EXPECT_EQ(s(mesas::RotuloMesa(QString::fromLatin1(c.codigo))), c.rotulo) << c.codigo;
        EXPECT_EQ(s(mesas::LegendaMesa(QString::fromLatin1(c.rotulo))), c.legenda) << c.codigo;
    }
    // The code of the next sub-table. A plain table gets a 2 in front of its three digits (12
    // gives 2012) and a sub-table moves on one letter (2012 gives 3012). 9012 is already H, the
    // last letter, so the answer is empty. 1500 shows that the digit is put in front and not added
    // as 2000: the result is 21500, not 3500.
    const std::pair<int, const char*> sub[] = {{12, "2012"},   {2012, "3012"}, {4012, "5012"},
                                               {8012, "9012"}, {9012, ""},     {1500, "21500"}};
    for (const auto& [codigo, novo] : sub)
        EXPECT_EQ(s(mesas::CodigoSubMesa(codigo)), novo) << codigo;
    EXPECT_EQ(s(mesas::PreencheMesa(QStringLiteral("12A"))), "00012A");
}

// ---- Table entry ----------------------------------------------------------------------

TEST_F(Mesas, EntradaDaMesaAbreContaComDataEHora) {
    // The exact date and time expected below hold only with the test clock pinned at 14/03/2025
    // 10:20:30.
    auto& j = Abre();
    Foto(j, QStringLiteral("mesas-inicio"));
    // Typed short and in lower case on purpose: the entry has to turn 12a into 00012A and find
    // code 2012.
    Entra(QStringLiteral("12a"), Sim());
    const int codigo = valor(QStringLiteral("SELECT CODIGO FROM CONTA_CLIENTE WHERE CONTA = 2012 "
                                            "AND STATUS = 0"))
                           .toInt();
    ASSERT_GT(codigo, 0);
    EXPECT_EQ(CodContaAtual, codigo);
    EXPECT_EQ(j.EdtCodigo->text().toInt(), codigo);
    EXPECT_EQ(j.iedtMesa, 2012);
    EXPECT_EQ(s(j.LData->text()), "14/03/2025");
    EXPECT_EQ(s(j.LHora->text()), "10:20:30");
    EXPECT_EQ(s(j.edtNumMesa->text()), "00012A");
    EXPECT_TRUE(j.panel2->isEnabled());
    Foto(j, QStringLiteral("mesas-conta-aberta"));

    // No leaves no tab behind and the field empty.
    Entra(QStringLiteral("1"), Nao());
    // No status in the filter, so this also rules out a tab that was created and then cancelled.
    EXPECT_EQ(contas(QStringLiteral("CONTA = 1")), 0);
    EXPECT_TRUE(j.EdtMesa->text().isEmpty());

    // An unknown table.
    QStringList textos;
    {
        // Entra is not used here because this message comes in the program's own window under
        // another title. It is only a notice, yet the button that closes it is the one named
        // "Sim".
        RoteiroModal r;
        r.espera(QStringLiteral("Controle de Mesas"), Janela("Sim", &textos));
        j.EdtMesa->setText(QStringLiteral("77"));
        j.EdtMesaExit();
    }
    EXPECT_EQ(textos, QStringList{QStringLiteral("Mesa inexistente!")});
}

TEST_F(Mesas, MesaJuntadaUsaAContaDaOutra) {
    // JUNTA holds the label of the host table, not its code: table 30 is served by the tab of
    // 000012.
    mundo.sql(QStringLiteral("INSERT INTO MESAS_ADICIONAIS (COD, COD_EMP, DESCRICAO, JUNTA) "
                             "VALUES (30, 1, '000030', '000012');"));
    auto& j = Abre();
    Entra(QStringLiteral("12"), Sim());
    const int conta12 = CodContaAtual;
    Lanca(QStringLiteral("1"), QStringLiteral("1"));
    j.NovoAtendimento();
    Entra(QStringLiteral("30")); // no question: the host's tab is open
    EXPECT_EQ(CodContaAtual, conta12);
    // The screen works on the host's number from here on, so the next item falls on the tab of
    // table 12 and table 30 gets no tab of its own.
    EXPECT_EQ(j.iedtMesa, 12);
    Lanca(QStringLiteral("2"), QStringLiteral("1"));
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM ITENS_CONTA_CLIENTE WHERE CODIGO = %1")
                        .arg(conta12))
                  .toInt(),
              2);
    EXPECT_EQ(contas(QStringLiteral("CONTA = 30")), 0);
}

TEST_F(Mesas, ItensDeUmaVisitaDividemOPedidoEOPrimeiroDoDiaEhUm) {
    auto& j = Abre();
    Entra(QStringLiteral("1"), Sim());
    Lanca(QStringLiteral("1"), QStringLiteral("2"));
    Lanca(QStringLiteral("2"), QStringLiteral("1"));
    EXPECT_EQ(j.QBuscaItens.size(), 2);
    EXPECT_EQ(s(j.EdtTotal->text()), "R$ 58,29"); // 2 x 24,90 + 8,49
    // LIST with DISTINCT gives "1" only when both items carry the same order number; two orders
    // would give a list such as "1,2" and fail the comparison.
    const QString pedidos = QStringLiteral(
        "SELECT LIST(DISTINCT PEDIDO_NUMERO) FROM ITENS_CONTA_CLIENTE WHERE CODIGO = %1");
    EXPECT_EQ(s(valor(pedidos.arg(CodContaAtual)).toString()), "1");
    // The total is also stored on the tab itself, so the screen and the database are checked
    // separately.
    EXPECT_EQ(s(valor(QStringLiteral("SELECT TOTAL FROM CONTA_CLIENTE WHERE CODIGO = %1")
                          .arg(CodContaAtual))
                    .toString()),
              "58.29");
    Foto(j, QStringLiteral("mesas-dois-itens"));

    // A second visit the same day: a new order; leaving closes the first.
    const int conta1 = CodContaAtual;
    j.NovoAtendimento();
    // The minimum is 1 only if each item of the tab is marked closed; one item left open would
    // bring it down to 0.
    EXPECT_EQ(valor(QStringLiteral("SELECT MIN(PEDIDO_FECHADO) FROM ITENS_CONTA_CLIENTE WHERE "
                                   "CODIGO = %1")
                        .arg(conta1))
                  .toInt(),
              1);
    Entra(QStringLiteral("2"), Sim());
    Lanca(QStringLiteral("3"), QStringLiteral("1"));
    // The number follows the day and not the tab: this is another table, and its first order is 2
    // because order 1 was used on table 1. Were there two orders on this tab, the list would not
    // convert to a number and would read as 0.
    EXPECT_EQ(valor(pedidos.arg(CodContaAtual)).toInt(), 2);

    // After midnight the numbering starts again.
    j.NovoAtendimento();
    // Five seconds into the next day, with the tab of table 1 still open from the day before. No
    // question is scripted below for that reason, and the new item is the third of the tab, hence
    // ORDEM = 3.
    velk::FixaRelogio(QDateTime(QDate(2025, 3, 15), QTime(0, 0, 5)));
    Entra(QStringLiteral("1"));
    Lanca(QStringLiteral("2"), QStringLiteral("1"));
    EXPECT_EQ(valor(QStringLiteral("SELECT PEDIDO_NUMERO FROM ITENS_CONTA_CLIENTE WHERE CODIGO = "
                                   "%1 AND ORDEM = 3")
                        .arg(conta1))
                  .toInt(),
              1);
}

TEST_F(Mesas, QuantidadeZeroEPrecoZeroNaoGravam) {
    Abre();
    Entra(QStringLiteral("1"), Sim());
    struct Caso {
        const char* produto;
        const char* quant;
        const char* mensagem;
    };
    // The first case fails on the quantity with a product that has a price; the second has a valid
    // quantity, but product 4 was priced at zero by the fixture.
    const Caso casos[] = {{"1", "0", "Digite a Quantidade"},
                          {"4", "1", "Produto sem Valor Unitário"}};
    for (const Caso& c : casos) {
        QStringList textos;
        {
            RoteiroModal r;
            r.espera(QStringLiteral("VELK NFCe"), Aviso(textos));
            Lanca(QString::fromLatin1(c.produto), QString::fromLatin1(c.quant));
        }
        EXPECT_EQ(textos, QStringList{QString::fromUtf8(c.mensagem)});
    }
    // Counts the whole table without a filter, which works because a case starts with no items
    // recorded.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM ITENS_CONTA_CLIENTE")).toInt(), 0);
}

TEST_F(Mesas, BalancaComErroDeixaQuantidadeUmENadaGrava) {
    mundo.sql(QStringLiteral("UPDATE PRODUTO SET PRODUTO_PESADO_PRO = 'S' WHERE COD_PRO = 3;"));
    RegistraJanela(QStringLiteral("TfrmBalanca"), [](int) { return 0; });
    auto& j = Abre();
    Entra(QStringLiteral("1"), Sim());
    QStringList textos;
    {
        RoteiroModal r;
        r.espera(QStringLiteral("VELK NFCe"), Aviso(textos));
        // Lanca is not used because it would go on to type a quantity and confirm the item; the
        // case has to stop right after the product code to see what the scale step left behind.
        j.EdtCodPro->setFocus();
        j.EdtCodPro->setText(QStringLiteral("3"));
        QTest::keyClick(j.EdtCodPro, Qt::Key_Return);
    }
    EXPECT_EQ(textos, QStringList{QStringLiteral("Verifique a Balança")});
    EXPECT_EQ(s(j.EdtQuant->text()), "1,000");
    // The cursor waits on the quantity, so the operator can type it by hand.
    EXPECT_EQ(j.focusWidget(), j.EdtQuant);
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM ITENS_CONTA_CLIENTE")).toInt(), 0);
}

TEST_F(Mesas, ItemCanceladoFicaVermelhoEForaDoTotal) {
    auto& j = Abre();
    Entra(QStringLiteral("1"), Sim());
    Lanca(QStringLiteral("1"), QStringLiteral("1"));
    Lanca(QStringLiteral("2"), QStringLiteral("1"));
    // Delete acts on the current row, so the first item is chosen before the key is sent.
    j.DBGrid1->setCurrentCell(0, 0);
    {
        RoteiroModal r;
        r.espera(QStringLiteral("Atenção"), Sim());
        QTest::keyClick(j.DBGrid1, Qt::Key_Delete);
    }
    // The cancelled item stays in the list, marked and red, instead of vanishing. ASSERT guards
    // the indexing that follows.
    ASSERT_EQ(j.QBuscaItens.size(), 2);
    EXPECT_EQ(j.QBuscaItens[0].CANCELADO, 1);
    EXPECT_EQ(j.DBGrid1->item(0, 0)->foreground().color(), QColor(Qt::red));
    EXPECT_NE(j.DBGrid1->item(1, 0)->foreground().color(), QColor(Qt::red));
    // 24,90 + 8,49 less the cancelled 24,90.
    EXPECT_EQ(s(j.EdtTotal->text()), "R$ 8,49");
    EXPECT_EQ(
        valor(QStringLiteral("SELECT CANCELADO FROM ITENS_CONTA_CLIENTE WHERE ORDEM = 1")).toInt(),
        1);
    Foto(j, QStringLiteral("mesas-item-cancelado"));
}

// ---- Two terminals opening one free table ---------------------------------------------

TEST_F(Mesas, DuasAberturasAoMesmoTempoDeixamUmaConta) {
    // Repeats the race on three tables, with a new latch each time because std::latch cannot be
    // used twice.
    for (const int mesa : {1, 2, 12}) {
        std::latch largada(2);
        std::atomic<int> abertas{0}, recusadas{0};
        // Each thread makes, uses and closes its own connection, under a name of its own. The
        // latch comes after Connect so that the time taken to connect does not separate the two
        // openings. The outcome goes into atomic counters, as both threads write them, and is
        // checked after the joins.
        const auto terminal = [&](int n) {
            TConexaoFirebird c(QStringLiteral("TerminalMesa%1").arg(n));
            c.Server = QStringLiteral("127.0.0.1");
            c.Database = mundo.banco().terminal().caminho();
            c.Connect();
            largada.arrive_and_wait();
            // Exactly one of the two calls has to fail with a database error: had both succeeded,
            // the table would be left with two open tabs.
            try {
                mesas::AbreConta(c.Banco(), mesa, QDate(2025, 3, 14), QTime(10, 0), 1, 1);
                ++abertas;
            } catch (const EBancoErro&) {
                ++recusadas;
            }
            c.Disconnect();
        };
        std::thread a(terminal, 1), b(terminal, 2);
        a.join();
        b.join();
        EXPECT_EQ(abertas.load(), 1);
        EXPECT_EQ(recusadas.load(), 1);
        EXPECT_EQ(contas(QStringLiteral("CONTA = %1 AND STATUS = 0").arg(mesa)), 1);
    }
}

// ---- The map ---------------------------------------------------------------------------

TEST_F(Mesas, MapaSegueOutroTerminal) {
    auto& j = Abre();
    // Finds the item again at each call, so the waits below look at the map as it is at that
    // moment and not at an item kept from before a refresh.
    const auto imagem = [this](const char* legenda) {
        return TFrmMesas::ImagemItem(ItemMapa(QString::fromLatin1(legenda)));
    };
    // The map fills in on its own after the window opens. This macro keeps the event loop running
    // and compares again until the values match or a minute has passed.
    QTRY_COMPARE_WITH_TIMEOUT(j.MostraMesas->count(), 4, 60000);
    // The map follows the code, not the text: 1, 2, 12, 2012, which puts 12A last.
    EXPECT_EQ(s(j.MostraMesas->item(2)->text()), "12");
    EXPECT_EQ(s(j.MostraMesas->item(3)->text()), "12A");
    // Image 0 is a free table, 1 one with an open tab and 3 one joined to another, as the changes
    // below show.
    EXPECT_EQ(imagem("1"), 0);
    // Another terminal opens a tab, joins a table and leaves a cancelled tab.
    mundo.sql(QStringLiteral(
        "SELECT CODIGO FROM SP_INSERT_CONTA_CLIENTE('2025-03-14', '10:00:00', 1, 2, 1);\n"
        "UPDATE MESAS_ADICIONAIS SET JUNTA = '000012' WHERE COD = 2012;\n"
        "INSERT INTO CONTA_CLIENTE (CODIGO, CONTA, COD_EMP, STATUS) VALUES (9001, 2, 1, 2);\n"));
    QTRY_COMPARE_WITH_TIMEOUT(imagem("1"), 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(imagem("12A"), 3, 60000);
    // Checked after both waits, when the refresh has had its chance to show the other changes: a
    // tab with status 2 must not make table 2 look occupied.
    EXPECT_EQ(imagem("2"), 0);
    Foto(j, QStringLiteral("mesas-mapa"));
    mundo.sql(QStringLiteral("DELETE FROM MESAS_ADICIONAIS WHERE COD = 2012;"));
    QTRY_COMPARE_WITH_TIMEOUT(j.MostraMesas->count(), 3, 60000);

    // With the transfer window open the map is left alone.
    {
        // The transfer window is modal, so the checks run inside its handler, and the handler is
        // registered before F8 opens the window.
        RoteiroModal r;
        r.espera(QStringLiteral("Transferência de Mesa"), [&](QDialog& d) {
            EXPECT_FALSE(j.MapaAtivo());
            mundo.sql(QStringLiteral("UPDATE CONTA_CLIENTE SET STATUS = 1 WHERE CONTA = 1;"));
            // Lets the event loop run for a second and a half so that a refresh could happen if
            // the map were still active; the image has to stay at 1 although the tab was closed in
            // the database.
            QTest::qWait(1500);
            EXPECT_EQ(imagem("1"), 1);
            d.reject();
        });
        QTest::keyClick(&j, Qt::Key_F8);
    }
    EXPECT_TRUE(j.MapaAtivo());
    // Once the window is closed the map catches up with the change it skipped.
    QTRY_COMPARE_WITH_TIMEOUT(imagem("1"), 0, 60000);
}

// ---- Transfers --------------------------------------------------------------------------

class Transferencias : public Mesas {
protected:
    // Opens a tab on `mesa` with the products given, through the window.
    int ContaCom(const QString& mesa, std::initializer_list<const char*> produtos) {
        // Leaves whatever tab is on screen before entering the table. `mesa` must be free, because
        // a Yes to the opening question is scripted each time. The code is read before the second
        // NovoAtendimento, while the tab is still the current one.
        janela->NovoAtendimento();
        Entra(mesa, Sim());
        for (const char* p : produtos)
            Lanca(QString::fromLatin1(p), QStringLiteral("1"));
        const int c = CodContaAtual;
        janela->NovoAtendimento();
        return c;
    }
    // Runs the transfer window with the script's answers.
    void Transfere(const QString& origem, const QString& destino,
                   std::function<void(TFrmTransfMesa&)> acao) {
        // The window is built and shown here rather than opened by F8, so it does not block and
        // `acao` can work on it directly. BtnOKClick takes in both tables before `acao` runs.
        // Questions raised on the way are answered by the script the caller holds, which has to be
        // alive by then.
        TFrmTransfMesa t(janela.get());
        t.show();
        t.EdtOrigem->setText(origem);
        t.EdtDestino->setText(destino);
        t.BtnOKClick();
        acao(t);
    }
};

TEST_F(Transferencias, ContaInteiraParaMesaLivre) {
    Abre();
    const int conta = ContaCom(QStringLiteral("1"), {"1", "2"});
    QStringList textos;
    {
        RoteiroModal r;
        r.espera(QStringLiteral("Atenção"), Sim());
        r.espera(QStringLiteral("VELK NFCe"), Aviso(textos));
        Transfere(QStringLiteral("1"), QStringLiteral("2"),
                  [](TFrmTransfMesa& t) { t.BtnTransfTudoClick(); });
    }
    EXPECT_EQ(textos, QStringList{QStringLiteral("Troca efetuada com sucesso")});
    // The tab keeps its code when the destination is free: the same tab changes table, and no
    // second one is made.
    EXPECT_EQ(CodContaAtual, conta); // the screen shows the destination
    EXPECT_EQ(janela->iedtMesa, 2);
    // Table 1 has no tab left and reads 1; table 2 reads 0, the status of an open tab.
    EXPECT_EQ(mesas::StatusMesa(DM->IBServer.Banco(), 1), 1);
    EXPECT_EQ(mesas::StatusMesa(DM->IBServer.Banco(), 2), 0);
    ASSERT_EQ(janela->QBuscaItens.size(), 2);
    // The origin table is shown as part of the item's description, which is how a transferred item
    // can be told on the screen.
    EXPECT_EQ(s(janela->QBuscaItens[0].CALC_DESCRICAO),
              "ARROZ BRANCO TIPO 1 5KG TRANSF. DA MESA 000001");
    Foto(*janela, QStringLiteral("mesas-transferida"));
}

TEST_F(Transferencias, JuncaoMantemADataMaisAntiga) {
    Abre();
    const int origem = ContaCom(QStringLiteral("1"), {"1"});
    const int destino = ContaCom(QStringLiteral("2"), {"2"});
    // Moves the origin's opening back one day, so the two tabs differ: 13/03 at the origin against
    // 14/03 at the destination. The joined tab must take the 13th although it keeps the
    // destination's code.
    mundo.sql(QStringLiteral("UPDATE CONTA_CLIENTE SET DATA_ABERTURA = '2025-03-13' WHERE "
                             "CODIGO = %1;")
                  .arg(origem));
    {
        RoteiroModal r;
        r.espera(QStringLiteral("Mesa Ocupada"), Sim());
        Transfere(QStringLiteral("1"), QStringLiteral("2"),
                  [](TFrmTransfMesa& t) { t.BtnTransfTudoClick(); });
    }
    EXPECT_EQ(CodContaAtual, destino);
    EXPECT_EQ(janela->QBuscaItens.size(), 2);
    EXPECT_EQ(valor(QStringLiteral("SELECT DATA_ABERTURA FROM CONTA_CLIENTE WHERE CODIGO = %1")
                        .arg(destino))
                  .toDate(),
              QDate(2025, 3, 13));
    // Unlike the move to a free table, a join leaves the origin's own tab behind, with status 2,
    // the one the tab list shows as cancelled.
    EXPECT_EQ(mesas::StatusMesa(DM->IBServer.Banco(), 1), 2);
}

TEST_F(Transferencias, ItemParaMesaLivrePerguntaDuasVezes) {
    Abre();
    const int origem = ContaCom(QStringLiteral("1"), {"1", "2"});
    QStringList perguntas;
    {
        // Both answers write to the same list, so it also records the order of the questions:
        // first opening the free table, then moving the item.
        RoteiroModal r;
        r.espera(QStringLiteral("Atenção"), Responde(QMessageBox::Yes, &perguntas));
        r.espera(QStringLiteral("Mesa Ocupada"), Responde(QMessageBox::Yes, &perguntas));
        Transfere(QStringLiteral("1"), QStringLiteral("12"), [](TFrmTransfMesa& t) {
            // Row 1 is the second item, product 2.
            t.DBGrid1->setCurrentCell(1, 0);
            t.BtnTransfItemClick();
            EXPECT_EQ(t.QBuscaItensOrigem.size(), 1); // reloaded
            Foto(t, QStringLiteral("mesas-transf-item"));
        });
    }
    EXPECT_EQ(perguntas, (QStringList{QStringLiteral("Deseja Abrir a Mesa Destino?"),
                                      QStringLiteral("Confirma a Transferência do Item")}));
    const int destino = valor(QStringLiteral("SELECT CODIGO FROM CONTA_CLIENTE WHERE CONTA = 12 "
                                             "AND STATUS = 0"))
                            .toInt();
    // One text holds both facts: product 2 arrived, and it carries table 1 as its origin.
    EXPECT_EQ(valor(QStringLiteral("SELECT COD_PRO || '/' || CONTA_ORIGEM FROM "
                                   "ITENS_CONTA_CLIENTE WHERE CODIGO = %1")
                        .arg(destino))
                  .toString()
                  .toStdString(),
              "2/1");
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM ITENS_CONTA_CLIENTE WHERE CODIGO = %1")
                        .arg(origem))
                  .toInt(),
              1);
}

TEST_F(Transferencias, ItemCanceladoEFalhaDaRemocao) {
    Abre();
    const int origem = ContaCom(QStringLiteral("1"), {"1", "2"});
    const int destino = ContaCom(QStringLiteral("2"), {"3"});
    // Cancels the item straight in the database, so the transfer window meets it already cancelled
    // when it loads the tab.
    mundo.sql(QStringLiteral("UPDATE ITENS_CONTA_CLIENTE SET CANCELADO = 1 WHERE CODIGO = %1 AND "
                             "ORDEM = 1;")
                  .arg(origem));
    QStringList textos;
    {
        // Only the refusal is scripted: the cancelled item is turned down before any confirmation
        // is asked.
        RoteiroModal r;
        r.espera(QStringLiteral("VELK NFCe"), Aviso(textos));
        Transfere(QStringLiteral("1"), QStringLiteral("2"), [](TFrmTransfMesa& t) {
            t.DBGrid1->setCurrentCell(0, 0);
            t.BtnTransfItemClick();
        });
    }
    EXPECT_EQ(textos, QStringList{QStringLiteral("Item Cancelado não pode ser transferido")});

    // A removal that fails leaves the item on the origin only.
    mundo.sql(QStringLiteral("CREATE EXCEPTION E_TESTE_REMOCAO 'remocao recusada';\n"
                             "SET TERM ^ ;\n"
                             "CREATE TRIGGER T_TESTE_REMOCAO FOR ITENS_CONTA_CLIENTE BEFORE DELETE "
                             "AS BEGIN EXCEPTION E_TESTE_REMOCAO; END^\n"
                             "SET TERM ; ^\n"));
    textos.clear();
    {
        RoteiroModal r;
        r.espera(QStringLiteral("Mesa Ocupada"), Sim());
        r.espera(QStringLiteral("VELK NFCe"), Aviso(textos));
        Transfere(QStringLiteral("1"), QStringLiteral("2"), [](TFrmTransfMesa& t) {
            t.DBGrid1->setCurrentCell(1, 0);
            t.BtnTransfItemClick();
        });
    }
    EXPECT_EQ(textos, QStringList{QStringLiteral("Erro ao Excluir o Item da Mesa Origem")});
    // Two at the origin and still one at the destination: the copy made for the transfer is undone
    // along with the failed removal, so the item is not charged on both tabs.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM ITENS_CONTA_CLIENTE WHERE CODIGO = %1")
                        .arg(origem))
                  .toInt(),
              2);
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM ITENS_CONTA_CLIENTE WHERE CODIGO = %1")
                        .arg(destino))
                  .toInt(),
              1);
}

// ---- Advances ---------------------------------------------------------------------------

TEST_F(Mesas, AdiantamentosEmMoedaEApagados) {
    // Factor M multiplies by the rate: 10 dollars at 5,2 become 52,00 on the tab.
    mundo.sql(QStringLiteral("INSERT INTO MOEDAS (CODIGO, DESCRICAO, FATOR, COTACAO) VALUES "
                             "(1, 'DOLAR', 'M', 5.2);"));
    auto& j = Abre();
    Entra(QStringLiteral("1"), Sim());
    {
        RoteiroModal r;
        // The first advance is in dollars, item 1 of the list. After F3 the form is back to R$, so
        // the second 10 is recorded without touching the currency. The cast relies on the title to
        // tell which window has opened.
        r.espera(QStringLiteral("Adiantamento Mesa"), [](QDialog& d) {
            auto& a = static_cast<TfrmAdiantamentosMesa&>(d);
            a.cbbMoedas->setCurrentIndex(1);
            EXPECT_EQ(s(a.lblMoeda->text()), "DOL");
            a.edtValor->setText(QStringLiteral("10"));
            a.edtDescricao->setText(QStringLiteral("DOLAR"));
            QTest::keyClick(&a, Qt::Key_F3);
            EXPECT_EQ(s(a.lblMoeda->text()), "R$");
            a.edtValor->setText(QStringLiteral("10"));
            QTest::keyClick(&a, Qt::Key_F3);
            ASSERT_EQ(a.IBAd.size(), 2);
            Foto(a, QStringLiteral("mesas-adiantamentos"));
            d.reject();
        });
        QTest::keyClick(j.EdtCodGarcon, Qt::Key_A, Qt::ControlModifier);
    }
    // The inner query sets the order before LIST joins the values, so the first one is the
    // converted advance.
    EXPECT_EQ(s(valor(QStringLiteral("SELECT LIST(VALOR, ';') FROM (SELECT VALOR FROM "
                                     "ADIANTAMENTO_CONTA_CLIENTE ORDER BY ORDEM)"))
                    .toString()),
              "52.00;10.00");
    // 52,00 + 10,00, already updated when the advances window has closed.
    EXPECT_EQ(s(j.edtAdiantamento->text()), "62,00");
    {
        RoteiroModal r;
        r.espera(QStringLiteral("Adiantamento Mesa"), [](QDialog& d) {
            auto& a = static_cast<TfrmAdiantamentosMesa&>(d);
            // Row 0 is the 52,00 advance, which leaves 10,00 on the table. The deletion is done
            // without a question, so none is scripted.
            a.DBGrid1->setCurrentCell(0, 0);
            QTest::keyClick(a.DBGrid1, Qt::Key_Delete);
            d.reject();
        });
        QTest::keyClick(j.EdtCodGarcon, Qt::Key_A, Qt::ControlModifier);
    }
    EXPECT_EQ(s(j.edtAdiantamento->text()), "10,00");
}

// ---- Quick keys -------------------------------------------------------------------------

class TeclasRapidas : public Mesas {
protected:
    // Runs after the base constructor, which has emptied the key tables. The group uses positions
    // 0, 3 and 7 with gaps between them, so the cases can tell a position from a product code: key
    // 3 is product 2.
    TeclasRapidas() {
        mundo.sql(QStringLiteral(
            "INSERT INTO GRUPO_TECLAS (TECLA, DESCRICAO) VALUES ('P', 'PADARIA');\n"
            "INSERT INTO GRUPO_TECLAS_DETALHES (TECLA, NUMERO, COD_PRO) VALUES ('P', 0, 1);\n"
            "INSERT INTO GRUPO_TECLAS_DETALHES (TECLA, NUMERO, COD_PRO) VALUES ('P', 3, 2);\n"
            "INSERT INTO GRUPO_TECLAS_DETALHES (TECLA, NUMERO, COD_PRO) VALUES ('P', 7, 3);\n"));
    }
    // Turns the flag off again even when a case ends early in its loop.
    ~TeclasRapidas() override { TeclasSemQuantidade = false; }
};

TEST_F(TeclasRapidas, DialogoDevolveOsProdutosEscolhidos) {
    struct Caso {
        const char* nome;
        bool semQuantidade;
        std::function<void(TfrmGrupoTeclas&)> teclas;
        int resultado; // QDialog result
        std::vector<std::pair<int, const char*>> produtos;
    };
    // Key 3 with 2,5 typed gives product 2 at 2.500. With the flag on, key 7 alone closes the
    // window with one unit. A quantity of 0 drops its product, while a field left untouched counts
    // as 1. Esc rejects the window.
    const Caso casos[] = {
        {"quantidade digitada",
         false,
         [](TfrmGrupoTeclas& g) {
             QTest::keyClick(&g, Qt::Key_3);
             g.Q[3]->setText(QStringLiteral("2,5"));
             QTest::keyClick(g.Q[3], Qt::Key_Return);
             QTest::keyClick(&g, Qt::Key_P);
         },
         QDialog::Accepted,
         {{2, "2.500"}}},
        {"sem quantidade",
         true,
         [](TfrmGrupoTeclas& g) { QTest::keyClick(&g, Qt::Key_7); },
         QDialog::Accepted,
         {{3, "1.000"}}},
        {"quantidade zero fora",
         false,
         [](TfrmGrupoTeclas& g) {
             QTest::keyClick(&g, Qt::Key_0);
             g.Q[0]->setText(QStringLiteral("0"));
             QTest::keyClick(g.Q[0], Qt::Key_Return);
             QTest::keyClick(&g, Qt::Key_3);
             QTest::keyClick(g.Q[3], Qt::Key_Return);
             QTest::keyClick(&g, Qt::Key_P);
         },
         QDialog::Accepted,
         {{2, "1.000"}}},
        {"esc",
         false,
         [](TfrmGrupoTeclas& g) { QTest::keyClick(&g, Qt::Key_Escape); },
         QDialog::Rejected,
         {}},
    };
    for (const Caso& c : casos) {
        // The flag and the group letter are set before the window is shown, so that it comes up
        // already with its products.
        TeclasSemQuantidade = c.semQuantidade;
        TfrmGrupoTeclas g;
        g.Tecla = QChar(u'P');
        g.show();
        QApplication::processEvents();
        std::vector<int> visiveis;
        // Goes through the ten positions: those without a product must stay hidden.
        for (int n = 0; n < 10; ++n)
            if (g.P[n]->isVisibleTo(&g))
                visiveis.push_back(n);
        EXPECT_EQ(visiveis, (std::vector<int>{0, 3, 7})) << c.nome;
        EXPECT_EQ(s(g.windowTitle()), "Grupo ( PADARIA )");
        EXPECT_EQ(s(g.lblStatus->text()), "Pressione P Para confirmar");
        if (std::string(c.nome) == "quantidade digitada")
            Foto(g, QStringLiteral("mesas-teclas-rapidas"));
        c.teclas(g);
        EXPECT_EQ(g.result(), c.resultado) << c.nome;
        // Both lists are turned into std::string pairs so that quantities are compared by their
        // text; with const char* the comparison would be between addresses.
        std::vector<std::pair<int, std::string>> obtidos;
        for (const TProdutos& p : g.Produtos)
            obtidos.push_back({p.CodigoProduto, p.Quantidade.ParaTextoXml(3).toStdString()});
        std::vector<std::pair<int, std::string>> esperados;
        for (const auto& [cod, q] : c.produtos)
            esperados.push_back({cod, q});
        // After Esc only the result matters, so what Produtos holds is not compared.
        if (c.resultado == QDialog::Accepted) {
            EXPECT_EQ(obtidos, esperados) << c.nome;
        }
    }
}

TEST_F(TeclasRapidas, TodosOsProdutosLevamOGarconMostrado) {
    auto& j = Abre();
    Entra(QStringLiteral("1"), Sim());
    // Seller 5 is typed by hand; both products picked from the group must take this code, not only
    // the first.
    j.EdtCodGarcon->setText(QStringLiteral("5"));
    {
        RoteiroModal r;
        r.espera(QString(), [](QDialog& d) {
            auto& g = static_cast<TfrmGrupoTeclas&>(d);
            QTest::keyClick(&g, Qt::Key_0);
            QTest::keyClick(g.Q[0], Qt::Key_Return);
            QTest::keyClick(&g, Qt::Key_3);
            QTest::keyClick(g.Q[3], Qt::Key_Return);
            QTest::keyClick(&g, Qt::Key_P);
        });
        // A letter typed in the product field opens the group of that key. The script is already
        // in place because the window is modal.
        j.EdtCodPro->setFocus();
        QTest::keyClick(j.EdtCodPro, Qt::Key_P);
    }
    EXPECT_EQ(s(valor(QStringLiteral("SELECT LIST(COD_PRO || ':' || COD_VEND, ';') FROM (SELECT "
                                     "COD_PRO, COD_VEND FROM ITENS_CONTA_CLIENTE ORDER BY ORDEM)"))
                    .toString()),
              "1:5;2:5");
    // Confirming the group also ends the visit: the table field is emptied for the next table,
    // while the items just recorded stay in view.
    EXPECT_TRUE(j.EdtMesa->text().isEmpty());
    EXPECT_EQ(j.QBuscaItens.size(), 2);

    // Esc records nothing.
    Entra(QStringLiteral("1"));
    {
        RoteiroModal r;
        r.espera(QString(), [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
        j.EdtCodPro->setFocus();
        QTest::keyClick(j.EdtCodPro, Qt::Key_P);
    }
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM ITENS_CONTA_CLIENTE")).toInt(), 2);
}

// ---- Tab list ---------------------------------------------------------------------------

TEST_F(Mesas, ListaDeContasComTempo) {
    // Three tabs that set the filters apart: 9101 open since this morning, 9102 cancelled after
    // half an hour, and 9103 open since the first of the month.
    mundo.sql(QStringLiteral(
        "INSERT INTO CONTA_CLIENTE (CODIGO, CONTA, COD_EMP, DATA_ABERTURA, HORA_ABERTURA, STATUS, "
        "TOTAL) VALUES (9101, 1, 1, '2025-03-14', '08:15:30', 0, 10);\n"
        "INSERT INTO CONTA_CLIENTE (CODIGO, CONTA, COD_EMP, DATA_ABERTURA, HORA_ABERTURA, "
        "DATA_FECHAMENTO, HORA_FECHAMENTO, STATUS, TOTAL) VALUES (9102, 2, 1, '2025-03-14', "
        "'09:00:00', '2025-03-14', '09:30:00', 2, 5);\n"
        "INSERT INTO CONTA_CLIENTE (CODIGO, CONTA, COD_EMP, DATA_ABERTURA, HORA_ABERTURA, STATUS, "
        "TOTAL) VALUES (9103, 12, 1, '2025-03-01', '08:00:00', 0, 7.5);\n"));
    Abre();
    TFrmConsMesasAbertas c;
    c.show();
    c.Lista(TFrmConsMesasAbertas::Filtro::Abertas);
    ASSERT_EQ(c.DBGrid1->rowCount(), 2); // every date
    EXPECT_EQ(s(c.DBGrid1->item(0, 0)->text()), "000001");
    // From 08:15:30 to the pinned clock at 10:20:30.
    EXPECT_EQ(s(c.DBGrid1->item(0, 3)->text()), "02:05:00");
    EXPECT_EQ(s(c.DBGrid1->item(0, 5)->text()), "ABERTA");
    // 10 + 7,50, the two open tabs; the cancelled one is not counted.
    EXPECT_EQ(s(c.EdtTotal->text()), "17,50");
    Foto(c, QStringLiteral("mesas-lista-contas"));
    c.Lista(TFrmConsMesasAbertas::Filtro::Canceladas);
    ASSERT_EQ(c.DBGrid1->rowCount(), 1);
    // A tab that has ended is timed to its closing, 09:00 to 09:30, and not to the clock.
    EXPECT_EQ(s(c.DBGrid1->item(0, 3)->text()), "00:30:00");
    EXPECT_EQ(s(c.DBGrid1->item(0, 5)->text()), "CANCELADA");
    EXPECT_EQ(c.DBGrid1->item(0, 0)->foreground().color(), QColor(Qt::red));
    c.Lista(TFrmConsMesasAbertas::Filtro::Todas);
    // This filter takes any status but only today's date: 9101 and 9102 are in, and 9103 is out
    // although it is still open.
    EXPECT_EQ(c.DBGrid1->rowCount(), 2); // opened today
}

// ---- Table management -------------------------------------------------------------------

TEST_F(Mesas, CriacaoDeMesasPorFaixa) {
    mundo.sql(QStringLiteral("DELETE FROM MESAS_ADICIONAIS;"));
    auto& j = Abre();
    // F9 asks twice under the same title, so the same window is scripted two times, the start of
    // the range first and its end second. Each handler keeps its own copy of the value, since the
    // loop is over before the windows open.
    const auto faixa = [&](const char* ini, const char* fim) {
        RoteiroModal r;
        for (const char* v : {ini, fim})
            r.espera(QStringLiteral("Criar Mesas"), [v](QDialog& d) {
                auto& in = static_cast<QInputDialog&>(d);
                in.setTextValue(QString::fromLatin1(v));
                in.accept();
            });
        QTest::keyClick(j.EdtMesa, Qt::Key_F9);
    };
    // A range that runs backwards creates nothing, even though both questions are answered.
    faixa("5", "3");
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM MESAS_ADICIONAIS")).toInt(), 0);
    // The spaces around the numbers are there on purpose: they must not keep the range from being
    // read as 1 to 3.
    faixa(" 1", "3 ");
    EXPECT_EQ(s(valor(QStringLiteral("SELECT LIST(DESCRICAO, ';') FROM (SELECT DESCRICAO FROM "
                                     "MESAS_ADICIONAIS ORDER BY COD)"))
                    .toString()),
              "000001;000002;000003");
    EXPECT_FALSE(j.PressF9);
    QTRY_COMPARE_WITH_TIMEOUT(j.MostraMesas->count(), 3, 60000);
    EXPECT_EQ(s(j.MostraMesas->item(0)->text()), "1");
    // A cancelled question leaves the table field working.
    {
        // Only one question is scripted: giving up on the start of the range must also skip the
        // question about its end.
        RoteiroModal r;
        r.espera(QStringLiteral("Criar Mesas"), [](QDialog& d) { d.reject(); });
        QTest::keyClick(j.EdtMesa, Qt::Key_F9);
    }
    EXPECT_FALSE(j.PressF9);
}

TEST_F(Mesas, DesmembrarExcluirESeparar) {
    // Adds sub-tables C and H of table 12, a table 40 joined to table 1, and an open tab on table
    // 2. With the fixture's four that makes the seven items the map is waited for.
    mundo.sql(QStringLiteral(
        "INSERT INTO MESAS_ADICIONAIS (COD, COD_EMP, DESCRICAO) VALUES (4012, 1, '00012C');\n"
        "INSERT INTO MESAS_ADICIONAIS (COD, COD_EMP, DESCRICAO) VALUES (9012, 1, '00012H');\n"
        "INSERT INTO MESAS_ADICIONAIS (COD, COD_EMP, DESCRICAO, JUNTA) VALUES (40, 1, '000040', "
        "'000001');\n"
        "SELECT CODIGO FROM SP_INSERT_CONTA_CLIENTE('2025-03-14', '10:00:00', 2, 1, 1);\n"));
    auto& j = Abre();
    QTRY_COMPARE_WITH_TIMEOUT(j.MostraMesas->count(), 7, 60000);
    // Each caption must already be on the map, since the item found is used without a check; that
    // is why the map is waited for first. The focus goes to the map because the shortcuts are sent
    // to it.
    const auto seleciona = [&](std::initializer_list<const char*> legendas) {
        j.MostraMesas->clearSelection();
        for (const char* l : legendas)
            ItemMapa(QString::fromLatin1(l))->setSelected(true);
        j.MostraMesas->setFocus();
    };
    // Ctrl+B adds the next sub-table of each one selected. 12C (4012) gives 12D (5012), while 12H
    // is the last letter and gives nothing, so only 5012 is new among the codes above 4012.
    seleciona({"12C", "12H"});
    QTest::keyClick(j.MostraMesas, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(s(valor(QStringLiteral("SELECT LIST(COD || '=' || DESCRICAO, ';') FROM (SELECT COD, "
                                     "DESCRICAO FROM MESAS_ADICIONAIS WHERE COD > 4012 ORDER BY "
                                     "COD)"))
                    .toString()),
              "5012=00012D;9012=00012H");

    // Deleting: the table with an open tab stays.
    seleciona({"1", "2"});
    {
        RoteiroModal r;
        r.espera(QStringLiteral("Exclusão de mesas"), Janela("Sim"));
        QTest::keyClick(j.MostraMesas, Qt::Key_D, Qt::ControlModifier);
    }
    EXPECT_EQ(s(valor(QStringLiteral("SELECT LIST(COD) FROM MESAS_ADICIONAIS WHERE COD IN (1, 2)"))
                    .toString()),
              "2");
    // Separating makes the joined table its own again.
    QTRY_VERIFY_WITH_TIMEOUT(ItemMapa(QStringLiteral("40")) != nullptr, 60000);
    seleciona({"40"});
    {
        RoteiroModal r;
        r.espera(QStringLiteral("Separação de mesas"), Janela("Sim"));
        QTest::keyClick(j.MostraMesas, Qt::Key_S, Qt::ControlModifier);
    }
    EXPECT_TRUE(
        valor(QStringLiteral("SELECT JUNTA FROM MESAS_ADICIONAIS WHERE COD = 40")).isNull());

    // While a tab is shown neither asks nor acts.
    Entra(QStringLiteral("2"));
    ASSERT_NE(CodContaAtual, 0);
    // Joins table 40 again so that separating it would have something to undo.
    mundo.sql(QStringLiteral("UPDATE MESAS_ADICIONAIS SET JUNTA = '000012' WHERE COD = 40;"));
    seleciona({"12", "40"});
    // A script with no answers: neither shortcut is expected to open a window.
    RoteiroModal semPerguntas;
    QTest::keyClick(j.MostraMesas, Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(j.MostraMesas, Qt::Key_S, Qt::ControlModifier);
    // Table 12 is counted if it still exists and table 40 only if it is still joined, so 2 means
    // that nothing was deleted or separated.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM MESAS_ADICIONAIS WHERE COD IN (12, 40) "
                                   "AND (COD = 12 OR JUNTA = '000012')"))
                  .toInt(),
              2);
}

// ---- Hand-overs to the billing units ---------------------------------------------------------

TEST_F(Mesas, TeclasDeCobrancaChamamAsRotinasRegistradas) {
    // The routines keep a reference to this list, so they are replaced by empty ones before the
    // case ends.
    QStringList chamadas;
    const char* nomes[] = {"ConferenciaMesa", "RecebimentoMesa", "SelecaoItensMesa",
                           "ComissaoMesa"};
    for (const char* n : nomes)
        RegistraJanela(QString::fromLatin1(n), [&chamadas, n](int Tag) {
            // Records the name, the Tag and the table on screen at the time of the call, which
            // shows that the tab is still the current one when the routine runs.
            chamadas << QStringLiteral("%1:%2:%3")
                            .arg(QString::fromLatin1(n))
                            .arg(Tag)
                            .arg(FrmMesas ? FrmMesas->iedtMesa : -1);
            return 0;
        });
    auto& j = Abre();
    QTest::keyClick(j.EdtMesa, Qt::Key_F5); // no tab: nothing
    Entra(QStringLiteral("2"), Sim());
    QTest::keyClick(j.EdtCodGarcon, Qt::Key_F5);
    QTest::keyClick(j.EdtCodGarcon, Qt::Key_F6);
    QTest::keyClick(j.EdtCodGarcon, Qt::Key_F3);
    QTest::keyClick(j.EdtCodGarcon, Qt::Key_C, Qt::AltModifier);
    for (const char* n : nomes)
        RegistraJanela(QString::fromLatin1(n), {});
    // Four calls and not five, because the first F5 came before any tab was open. The order is
    // that of the keys F5, F6, F3 and Alt+C, and only the last passes 1 as its Tag.
    EXPECT_EQ(
        chamadas,
        (QStringList{QStringLiteral("ConferenciaMesa:0:2"), QStringLiteral("RecebimentoMesa:0:2"),
                     QStringLiteral("SelecaoItensMesa:0:2"), QStringLiteral("ComissaoMesa:1:2")}));
}

} // namespace
