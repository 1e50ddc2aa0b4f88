// The back-office client search window: the three search kinds, the blocked
// colours, the registration checks and the hand-over to the open sale.
#include "UConsCliVelk.h"
#include "MundoSincronia.h"
#include "UCliErroCadastro.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using teste::MundoSincronia;
using velk::teste::RoteiroModal;

namespace {

// Turns a QString into std::string so that Google Test compares and prints readable text when an
// expectation fails.
std::string s(const QString& t) {
    return t.toStdString();
}

// Builds the SQL for one client that starts out complete, then applies `mudancas` as an UPDATE on
// the same row, so a test states only what differs. Every client gets the same CPF, which the CPF
// search relies on. Both texts go in unescaped: an apostrophe in `nome` would break the statement,
// and a `%1` inside `mudancas` would be replaced by the code.
QString Cliente(int cod, const QString& nome, const QString& mudancas = QString()) {
    return QStringLiteral(
               "INSERT INTO CLIENTES (CODIGO, NOME, CPF, ENDERECO, NUM_END, BAIRRO, CIDADE, "
               "CODCIDADE, ESTADO, CEP, BLOQUEAR, DESATIVAR, DATAATUALIZACAO) VALUES (%1, '%2', "
               "'52998224725', 'RUA A', 10, 'CENTRO', 'UBERLANDIA', 3170206, 'MG', '38400123', "
               "'NORMAL', 'NAO', '2026-01-01 10:00:00');\n")
               .arg(cod)
               .arg(nome) +
           (mudancas.isEmpty() ? QString()
                               : QStringLiteral("UPDATE CLIENTES SET %1 WHERE CODIGO = %2;\n")
                                     .arg(mudancas)
                                     .arg(cod));
}

// The result of save() is ignored, so a picture that cannot be written does not fail the test.
void Grava(QWidget* janela, const QString& nome) {
    janela->grab().save(velk::teste::PastaSaidaTeste(QStringLiteral("screens")) + u'/' + nome +
                        QStringLiteral(".png"));
}

// Searches `texto` by `tipo` (0 code, 1 name, 2 CPF/CNPJ) and gives the codes listed.
QStringList Busca(TFrmConsCliVelk& j, int tipo, const QString& texto) {
    j.ui.ComboCons->setCurrentIndex(tipo);
    j.ui.EdtCons->setText(texto);
    // Enter in the edit starts the search. The rows are read as soon as keyClick returns, without
    // waiting, so the search has to finish inside the key handling.
    QTest::keyClick(j.ui.EdtCons, Qt::Key_Return);
    QStringList codigos;
    for (int i = 0; i < j.ui.DBGrid->model()->rowCount(); ++i)
        codigos << j.ui.DBGrid->model()->index(i, TFrmConsCliVelk::CODIGO).data().toString();
    return codigos;
}

// The sale screen's controls the client choice writes into, registered for
// the test's life.
struct TelaVendaDoTeste {
    // Declared before the labels because they take it as parent. Members are destroyed in reverse
    // order, so the labels leave the parent first; otherwise it would try to delete children that
    // were not created with new.
    QWidget tela;
    QLabel info2{&tela}, info3{&tela}, status{&tela};
    TelaVendaDoTeste() {
        TControlesTelaVenda controles;
        controles.Tela = &tela;
        controles.info2 = &info2;
        controles.info3 = &info3;
        controles.lbl_status_sinc = &status;
        RegistraTelaVenda(controles);
    }
    // The body runs before the members are destroyed, so the registration is gone while the
    // widgets it points to still exist.
    ~TelaVendaDoTeste() { RemoveTelaVenda(); }
};

} // namespace

TEST(ConsCliVelk, BuscasPorNomeCodigoECPF) {
    MundoSincronia w(
        QString(),
        Cliente(90, QStringLiteral("ZULEICA BLOQUEADA"), QStringLiteral("BLOQUEAR = 'BLOQUEADO'")) +
            Cliente(91, QStringLiteral("ZULMIRA ATIVA")) +
            Cliente(92, QStringLiteral("ZULU DESATIVADO"), QStringLiteral("DESATIVAR = 'SIM'")) +
            Cliente(93, QStringLiteral("MARIA ZULMIRA")));
    TFrmConsCliVelk j;
    j.show();
    EXPECT_EQ(s(j.windowTitle()), "Consulta de Clientes - VELK");
    EXPECT_EQ(s(j.ui.ComboCons->currentText()), "Nome");
    EXPECT_FALSE(j.ui.BtnSelecionar->isEnabled());
    // Name: from the start, ordered, never a deactivated client.
    EXPECT_EQ(Busca(j, 1, QStringLiteral("ZUL")),
              QStringList({QStringLiteral("90"), QStringLiteral("91")}));
    EXPECT_TRUE(j.ui.BtnSelecionar->isEnabled());
    // Row 0 is client 90, blocked, so its name is red; row 1 is client 91, green.
    EXPECT_EQ(j.ui.DBGrid->model()->index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor(0xc0, 0, 0));
    EXPECT_EQ(j.ui.DBGrid->model()->index(1, 1).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor(0, 0x80, 0));
    Grava(&j, QStringLiteral("conscli-nome"));
    EXPECT_EQ(Busca(j, 0, QStringLiteral("93")), QStringList({QStringLiteral("93")}));
    // Client 92 exists but is deactivated, so even its exact code finds nothing, and the empty
    // result disables the button again.
    EXPECT_EQ(Busca(j, 0, QStringLiteral("92")), QStringList());
    EXPECT_FALSE(j.ui.BtnSelecionar->isEnabled());
    // All four clients share this CPF; 92 is deactivated, which leaves 90, 91 and 93.
    EXPECT_EQ(Busca(j, 2, QStringLiteral("52998224725")).size(), 3);
}

TEST(ConsCliVelk, MensagensDeBuscaVazia) {
    MundoSincronia w;
    TFrmConsCliVelk j;
    j.show();
    for (const auto& [tipo, texto] :
         {std::pair{0, "Digite o código do cliente"}, std::pair{2, "Digite o CNPJ/CPF"}}) {
        // The script must be waiting before the search, since the message is modal and Busca
        // returns only once it has been answered. If no message came up, `visto` would stay empty
        // and the comparison would fail.
        RoteiroModal roteiro;
        QString visto;
        roteiro.espera(QString(), teste::GuardaTexto(visto));
        Busca(j, tipo, QString());
        EXPECT_EQ(s(visto), texto);
    }
}

TEST(ConsCliVelk, CadastroIncompletoMostraOCampo) {
    // Each case spoils a complete client. Client 96 lacks both CEP and CPF, yet CPF/CNPJ is the
    // field named, so only one field is reported and CPF comes before CEP. Client 97 has the city
    // code 317020, six digits instead of the seven of 3170206.
    const struct {
        int codigo;
        const char* mudancas;
        const char* campo;
    } casos[] = {
        {95, "BAIRRO = 'AB'", "BAIRRO"},
        {96, "CEP = NULL, CPF = NULL", "CPF/CNPJ"},
        {97, "CODCIDADE = 317020", "CÓDIGO IBGE DA CIDADE"},
    };
    QString sql;
    for (const auto& c : casos)
        sql += Cliente(c.codigo, QStringLiteral("CLIENTE INCOMPLETO"),
                       QString::fromLatin1(c.mudancas));
    MundoSincronia w(QString(), sql);
    for (const auto& c : casos) {
        // This global outlives each window, so it is cleared here to make the zero expected below
        // a result of this pass.
        CodClienteVenda = 0;
        TFrmConsCliVelk j;
        j.show();
        ASSERT_EQ(Busca(j, 0, QString::number(c.codigo)).size(), 1);
        RoteiroModal roteiro;
        QString campo;
        roteiro.espera(QStringLiteral("Não foi possível carregar este cliente"), [&](QDialog& d) {
            // The cast is unchecked: it holds only while the dialog awaited by this script is a
            // TFrmCliErroCadastro.
            auto& aviso = static_cast<TFrmCliErroCadastro&>(d);
            campo = aviso.ui.lbl_erro_campo->text();
            Grava(&d, QStringLiteral("cliente-incompleto-%1").arg(c.codigo));
            // Closes the modal notice; until then the click on "Selecionar" below does not return.
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        j.ui.BtnSelecionar->click();
        EXPECT_EQ(s(campo), c.campo) << c.mudancas;
        EXPECT_EQ(CodClienteVenda, 0);
        // A refused client leaves the search window open, so another can be chosen.
        EXPECT_TRUE(j.isVisible());
    }
}

TEST(ConsCliVelk, SelecaoEntregaOClienteAVenda) {
    // Sixty letters, more than the sale screen shows: the label checked below keeps the first 51.
    MundoSincronia w(QString(), Cliente(96, QString(60, u'N')));
    TelaVendaDoTeste venda;
    venda.tela.show();

    TFrmConsCliVelk j;
    j.show();
    ASSERT_EQ(Busca(j, 0, QStringLiteral("96")).size(), 1);
    j.ui.BtnSelecionar->click();
    EXPECT_EQ(j.result(), QDialog::Accepted);
    EXPECT_EQ(CodClienteVenda, 96);
    EXPECT_EQ(s(CNPJClienteVenda), "52998224725");
    EXPECT_EQ(CodTipoVenda, 1);
    EXPECT_EQ(CodFormaPadrao, 1);
    // Lets pending events run before the labels are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(s(venda.info2.text()), "Cliente : " + std::string(51, 'N'));
    EXPECT_EQ(s(venda.info3.text()), "Tipo venda : A VISTA");
    // Imported on the way.
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT COUNT(*) FROM CLIENTE WHERE COD_CLI = 96"))),
              "1");

    // Client 1 goes without import and without checks.
    w.sqlTerminal(QStringLiteral("DELETE FROM CLIENTE WHERE COD_CLI = 1;"));
    TFrmConsCliVelk k;
    k.show();
    // This test does not insert client 1; it comes with the back-office database.
    ASSERT_EQ(Busca(k, 0, QStringLiteral("1")).size(), 1);
    k.ui.BtnSelecionar->click();
    EXPECT_EQ(CodClienteVenda, 1);
    // The terminal's row was deleted above, so a count of 0 shows that the choice did not bring it
    // back.
    EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT COUNT(*) FROM CLIENTE WHERE COD_CLI = 1"))), "0");
}

// By keyboard alone: the name and Enter search, Enter on the result moves to
// "Selecionar", and Enter there (main or keypad) chooses the client.
TEST(ConsCliVelk, EnterNoSelecionarEscolhe) {
    MundoSincronia w(QString(), Cliente(98, QStringLiteral("ZULEIDE TECLADO")));
    TelaVendaDoTeste venda;
    // Sends the key to whichever widget has the focus, so the test follows the window's own focus
    // moves instead of naming controls. A failed ASSERT here leaves only the lambda, not the test.
    const auto tecla = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* alvo = QApplication::focusWidget();
        ASSERT_NE(alvo, nullptr);
        QTest::keyClick(alvo, static_cast<Qt::Key>(k), m);
        QCoreApplication::processEvents();
    };
    for (const Qt::KeyboardModifiers teclado : {Qt::NoModifier, Qt::KeypadModifier}) {
        SCOPED_TRACE(teclado == Qt::NoModifier ? "Enter" : "Enter do teclado numérico");
        // Without this, the 98 left by the first pass would satisfy the second.
        CodClienteVenda = 0;
        TFrmConsCliVelk j;
        j.show();
        j.activateWindow();
        // focusWidget() is null until a window of the application is active, and the typing below
        // needs it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&j));
        // Typed in lower case while the name is stored in capitals, so the search must find it
        // either way.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zuleide"));
        tecla(Qt::Key_Return);
        ASSERT_EQ(j.ui.DBGrid->model()->rowCount(), 1);
        tecla(Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), j.ui.BtnSelecionar);
        Grava(&j, QStringLiteral("conscli-velk-foco-selecionar"));
        // Qt has two codes for this key: Key_Return for the main keyboard and Key_Enter, with
        // KeypadModifier, for the keypad. The button must accept both.
        tecla(teclado == Qt::NoModifier ? Qt::Key_Return : Qt::Key_Enter, teclado);
        EXPECT_EQ(j.result(), QDialog::Accepted);
        EXPECT_EQ(CodClienteVenda, 98);
    }
}
