// The customer windows of the sale on the upgraded demo terminal: the client
// search with its checks, the walk-in customer with its CEP lookup against a
// fake HTTPS service, and the city pick. Each state reached leaves a picture
// in test-output/screens/.
#include "UConsCli.h"
#include "CertificadoTeste.h"
#include "Func.h"
#include "MundoFechamento.h"
#include "MundoVenda.h"
#include "ServidorHttpsFalso.h"
#include "TeclasFechamento.h"
#include "UConfInstalacao.h"
#include "UDadosClienteAvulso.h"
#include "UDialog.h"
#include "UIniFile.h"
#include "USel_Cidade_IBGE.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using velk::teste::RoteiroModal;

namespace {

std::string s(const QString& t) {
    return t.toStdString();
}

// The result of save() is dropped, so a picture that cannot be written does not fail the test that
// asked for it.
void Grava(QWidget* janela, const QString& nome) {
    janela->grab().save(velk::teste::PastaSaidaTeste(QStringLiteral("screens")) + u'/' + nome +
                        QStringLiteral(".png"));
}

// Answers a message box (plain, warning or error) and keeps its text.
void Caixa(RoteiroModal& r, const QString& titulo, QString& texto) {
    // Callers register the answer before the click that opens the box. `texto` is held by
    // reference and filled only when the box appears, so the caller's string must still be alive
    // then.
    r.espera(titulo, [&texto](QDialog& j) {
        auto* c = qobject_cast<QMessageBox*>(&j);
        // A failed ASSERT returns from this lambda only: the dialog is then left unanswered and
        // `texto` unchanged, while the test itself runs on.
        ASSERT_NE(c, nullptr);
        texto = c->text();
        j.accept();
    });
}

// A client row of the terminal; `mudancas` alters the complete client.
QString Cliente(int cod, const QString& nome, const QString& mudancas = QString()) {
    // The complete row goes in first and an UPDATE then spoils it, so a test names just the
    // columns that differ. `mudancas` is pasted in as a SET list and must bring its own quotes, as
    // in CNPJ_CLI = '11144477735'.
    return QStringLiteral(
               "INSERT INTO CLIENTE (COD_CLI, FJ_CLI, NOME_CLI, COD_CLA, COD_CON, ENDRES_CLI, "
               "NUMRES_CLI, BAIRES_CLI, CIDRES_CLI, ESTRES_CLI, CEPRES_CLI, CODIGO_IBGE, "
               "TELRES_CLI, CNPJ_CLI, ATIVO_CLI, BLOQUEADO_CLI, TIPO_CREDITO_CLI) VALUES (%1, 'F', "
               "'%2', 1, 1, 'RUA DAS FLORES', '10', 'CENTRO', 'BELO HORIZONTE', 'MG', '30110000', "
               "3106200, '3130000000', '52998224725', 'S', 'N', 'PC');\n")
               .arg(cod)
               .arg(nome) +
           (mudancas.isEmpty() ? QString()
                               : QStringLiteral("UPDATE CLIENTE SET %1 WHERE COD_CLI = %2;\n")
                                     .arg(mudancas)
                                     .arg(cod));
}

// The customer windows write their choice to program globals and to the registered labels, not
// only to their own fields. The fixture therefore resets those globals before each test and lends
// the windows a small widget in place of the sale screen.
class Clientes : public testing::Test {
protected:
    teste::MundoVenda mundo;
    RoteiroModal roteiro;
    // Stand-ins for the sale screen's client labels.
    QWidget tela;
    // Both labels belong to `tela`, which deletes them as its children, so it has to be declared
    // before them.
    QLabel* info2 = new QLabel(&tela);
    QLabel* info3 = new QLabel(&tela);

    Clientes() {
        // This value returns in the title of the "no cities" message, which CidadesVaziasAvisam
        // waits for. Changing it here means changing that title too.
        VersaoBanco = QStringLiteral("1271");
        ConectadoVELK = false;
        // Client 1 is the starting point: a refused choice must leave this 1 in place, and an
        // accepted one must replace it.
        CodClienteVenda = 1;
        CodClientePadrao = 1;
        CodTipoVenda = 0;
        CodFormaPadrao = 0;
        CNPJClienteVenda.clear();
        NomeClienteVenda.clear();
        tela.show();
        TControlesTelaVenda c;
        c.Tela = &tela;
        c.info2 = info2;
        c.info3 = info3;
        RegistraTelaVenda(c);
    }
    // The destructor body runs before the members are destroyed, so the registration is withdrawn
    // while `tela` and its labels still exist.
    ~Clientes() override { RemoveTelaVenda(); }

    // Runs one search as the cashier does, with Enter in the text field, and returns the codes in
    // grid order. `modo` is the index in the combo: 0 searches by code, 1 by name, 2 by CNPJ/CPF.
    // When the window refuses the search, the result is whatever the grid showed before.
    QStringList Busca(TFrmConsCli& j, int modo, const QString& texto) {
        j.ui.ComboCons->setCurrentIndex(modo);
        j.ui.EdtCons->setText(texto);
        j.ui.EdtCons->setFocus();
        QTest::keyClick(j.ui.EdtCons, Qt::Key_Return);
        QStringList codigos;
        for (int i = 0; i < j.ui.DBGrid->model()->rowCount(); ++i)
            codigos << j.ui.DBGrid->model()->index(i, TFrmConsCli::CODIGO).data().toString();
        return codigos;
    }
};

TEST_F(Clientes, BuscaPorModoSoClientesDeCredito) {
    mundo.sql(
        Cliente(90, QStringLiteral("ZELIA A PRAZO")) +
        Cliente(91, QStringLiteral("ZENAIDE CHEQUE"), QStringLiteral("TIPO_CREDITO_CLI = 'CH'")) +
        Cliente(92, QStringLiteral("ZILDA INATIVA"), QStringLiteral("ATIVO_CLI = 'N'")) +
        Cliente(93, QStringLiteral("ZORAIDE DINHEIRO"),
                QStringLiteral("TIPO_CREDITO_CLI = 'DN', CNPJ_CLI = '11144477735'")));
    TFrmConsCli j;
    j.show();
    EXPECT_EQ(s(j.windowTitle()), "Consulta de Cliente");
    EXPECT_EQ(s(j.ui.ComboCons->currentText()), "Nome");
    EXPECT_FALSE(j.ui.BtnLocalizar->isEnabled());
    // All four names begin with Z. Client 91 drops out for its credit type CH and 92 for being
    // inactive, which leaves 90 (PC) and 93 (DN).
    EXPECT_EQ(Busca(j, 1, QStringLiteral("Z")), QStringList({"90", "93"}));
    EXPECT_TRUE(j.ui.BtnLocalizar->isEnabled());
    Grava(&j, QStringLiteral("conscli-nome"));
    EXPECT_EQ(Busca(j, 0, QStringLiteral("93")), QStringList({"93"}));
    EXPECT_EQ(Busca(j, 0, QStringLiteral("91")), QStringList());
    // "Selecionar" follows the grid: it was enabled by the earlier hits and goes off again when a
    // search finds nobody.
    EXPECT_FALSE(j.ui.BtnLocalizar->isEnabled());
    EXPECT_EQ(Busca(j, 2, QStringLiteral("11144477735")), QStringList({"93"}));
    // A quote in the text is a value, not SQL.
    EXPECT_EQ(Busca(j, 1, QStringLiteral("Z' OR ''='")), QStringList());
    // No code: every client of credit types, by code.
    const QStringList todos = Busca(j, 0, QString());
    // Only membership is checked, not the whole list, because a search without a code also brings
    // the terminal's own clients.
    EXPECT_TRUE(todos.contains("90") && todos.contains("93") && !todos.contains("91"));
    EXPECT_EQ(todos.indexOf("90") < todos.indexOf("93"), true);

    // An empty document is refused and the grid stays as it was.
    Busca(j, 1, QStringLiteral("ZELIA"));
    QString texto;
    Caixa(roteiro, QStringLiteral("VELK NFCe"), texto);
    // The 90 returned here is left over from the ZELIA search just before; an empty document
    // starts no new one.
    EXPECT_EQ(Busca(j, 2, QString()), QStringList({"90"}));
    EXPECT_EQ(s(texto), "Digite o CNPJ/CPF");
}

// By keyboard alone: the name and Enter search, Enter on the result moves
// to "Selecionar", and Enter there (main or keypad) chooses the client.
TEST_F(Clientes, EnterNoSelecionarEscolhe) {
    mundo.sql(Cliente(96, QStringLiteral("ZULEIDE TECLADO")));
    for (const Qt::KeyboardModifiers teclado : {Qt::NoModifier, Qt::KeypadModifier}) {
        SCOPED_TRACE(teclado == Qt::NoModifier ? "Enter" : "Enter do teclado numérico");
        // The first pass leaves 96 here. Without the reset, the second pass would find 96 at the
        // end even if the keypad key chose nobody.
        CodClienteVenda = 1;
        TFrmConsCli j;
        j.show();
        teste::Ativa(j);
        // Digita types into whatever holds the focus and closes with Enter, so this also shows
        // that the window opens ready for typing. The lower-case text has to find the upper-case
        // name.
        teste::Digita(QStringLiteral("zuleide"));
        ASSERT_EQ(j.ui.DBGrid->model()->rowCount(), 1);
        teste::Tecla(Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), j.ui.BtnLocalizar);
        Grava(&j, QStringLiteral("conscli-foco-selecionar"));
        // Qt reports the two keys differently: the main one as Key_Return, the keypad one as
        // Key_Enter with KeypadModifier. The window has to accept both.
        teste::Tecla(teclado == Qt::NoModifier ? Qt::Key_Return : Qt::Key_Enter, teclado);
        EXPECT_EQ(j.result(), QDialog::Accepted);
        EXPECT_FALSE(j.isVisible());
        EXPECT_EQ(CodClienteVenda, 96);
    }
}

// One row of the table below. `nome` becomes part of the gtest name and of the picture's file
// name, so it must be unique and hold only letters and digits. `mudancas` is the SET list handed
// to Cliente(), empty for an unaltered client.
struct CasoCliente {
    const char* nome;
    const char* mudancas;
    const char* mensagem; // "" = chosen
};

// gtest finds this overload by the argument's type and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const CasoCliente& c, std::ostream* os) {
    *os << c.nome;
}

// WithParamInterface adds the parameter alone. TestWithParam would bring a second testing::Test
// base beside the one inherited through Clientes.
class ChecagemCliente : public Clientes, public testing::WithParamInterface<CasoCliente> {};

TEST_P(ChecagemCliente, SelecionarConfereNaOrdem) {
    const CasoCliente& c = GetParam();
    mundo.sql(Cliente(95, QStringLiteral("ZULMIRA TESTE"), QString::fromUtf8(c.mudancas)));
    TFrmConsCli j;
    j.show();
    ASSERT_EQ(Busca(j, 0, QStringLiteral("95")), QStringList({"95"}));
    QString texto;
    // An answer is registered only when a message is due. For a client that is accepted, `texto`
    // stays empty and so equals the empty `mensagem` compared further down.
    if (*c.mensagem)
        Caixa(roteiro, QStringLiteral("VELK NFCe"), texto);
    j.ui.BtnLocalizar->click();
    Grava(&j, QStringLiteral("conscli-") + QString::fromLatin1(c.nome));
    EXPECT_EQ(s(texto), c.mensagem);
    if (*c.mensagem) {
        // 0 is both the initial result of a QDialog and the value of Rejected, so this shows only
        // that nothing was accepted. The next check shows that the sale kept client 1.
        EXPECT_EQ(j.result(), 0);
        EXPECT_EQ(CodClienteVenda, 1);
        return;
    }
    EXPECT_EQ(j.result(), QDialog::Accepted);
    EXPECT_EQ(CodClienteVenda, 95);
    EXPECT_EQ(s(CNPJClienteVenda), "52998224725");
    EXPECT_EQ(CodTipoVenda, 1);
    EXPECT_EQ(CodFormaPadrao, DM->BuscaFormaPagamento(QStringLiteral("DN")));
    // The fixture starts CodFormaPadrao at 0, so the comparison above would also hold if the
    // lookup gave 0. This check rules that out.
    EXPECT_GT(CodFormaPadrao, 0);
    EXPECT_EQ(s(info2->text()), "Cliente : ZULMIRA TESTE");
    EXPECT_EQ(s(info3->text()), "Tipo venda : A VISTA");
}

// The "cpf" case breaks only the check digits. For 529982247 the weighted sum 295 gives 295 * 10
// mod 11 = 2, and with that 2 appended the sum 347 gives 347 * 10 mod 11 = 5, so the number must
// end in 25 and not in 00. "bloqueado" expects no message: a blocked client can still be chosen
// here.
INSTANTIATE_TEST_SUITE_P(
    Casos, ChecagemCliente,
    testing::Values(
        CasoCliente{"completo", "", ""}, CasoCliente{"bloqueado", "BLOQUEADO_CLI = 'S'", ""},
        CasoCliente{"cpf", "CNPJ_CLI = '52998224700'", "Verifique o CPF/CNPJ do cliente!"},
        CasoCliente{"nome", "NOME_CLI = 'AB'", "Verifique o NOME do cliente!"},
        CasoCliente{"endereco", "ENDRES_CLI = ' R '", "Verifique o ENDEREÇO do cliente!"},
        CasoCliente{"numero", "NUMRES_CLI = NULL", "Verifique o NÚMERO do cliente!"},
        CasoCliente{"ibge", "CODIGO_IBGE = NULL", "Verifique O CÓDIGO IBGE DA CIDADE do cliente!"},
        CasoCliente{"cidade", "CIDRES_CLI = 'BH'", "Verifique a CIDADE do cliente!"},
        CasoCliente{"bairro", "BAIRES_CLI = ''", "Verifique o BAIRRO do cliente!"},
        CasoCliente{"estado", "ESTRES_CLI = NULL", "Verifique o ESTADO do cliente!"},
        CasoCliente{"cep", "CEPRES_CLI = NULL", "Verifique o CEP do cliente!"},
        // The first failing check speaks.
        CasoCliente{"primeiro", "NOME_CLI = 'AB', CEPRES_CLI = NULL",
                    "Verifique o NOME do cliente!"}),
    [](const testing::TestParamInfo<CasoCliente>& i) { return std::string(i.param.nome); });

TEST_F(Clientes, BloqueadoEmVermelho) {
    mundo.sql(
        Cliente(96, QStringLiteral("ZAIRA BLOQUEADA"), QStringLiteral("BLOQUEADO_CLI = 'S'")) +
        Cliente(97, QStringLiteral("ZAIRA LIVRE")));
    TFrmConsCli j;
    j.show();
    ASSERT_EQ(Busca(j, 1, QStringLiteral("ZAIRA")), QStringList({"96", "97"}));
    EXPECT_EQ(j.ui.DBGrid->model()->index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor(Qt::red));
    // An invalid variant means the model names no colour and the view paints the row in its normal
    // one. Row 1 is client 97, the one that is not blocked.
    EXPECT_FALSE(j.ui.DBGrid->model()->index(1, 1).data(Qt::ForegroundRole).isValid());
    Grava(&j, QStringLiteral("conscli-bloqueado-vermelho"));
}

// ---- Walk-in customer ------------------------------------------------------------------

class Avulso : public Clientes {
protected:
    Avulso() {
        // The walk-in window works on the sale in CodVendaAtual, so that sale must exist in the
        // database before a window is opened. The base constructor has already run, so `mundo` is
        // ready here.
        mundo.sql(teste::MundoFechamento::Venda(500, 77, QString()));
        CodVendaAtual = 500;
    }
    // The global outlives the fixture; without this a later test would start with sale 500 as its
    // current one.
    ~Avulso() override { CodVendaAtual = 0; }

    // NULL and an empty text both come back as an empty string. Tests that must tell them apart
    // use COALESCE in the query or isNull() on the raw value.
    QString Valor(const QString& consulta) { return mundo.valor(consulta).toString().trimmed(); }
    // Counts the stored address rows of sale 500: 0 when the address was not asked for or was
    // cleared, 1 after it was saved, however often.
    int Linhas() {
        return mundo
            .valor(QStringLiteral("SELECT COUNT(*) FROM VENDAS_CLIENTES_AVULSO WHERE "
                                  "COD_VEN = 500"))
            .toInt();
    }
    // Fills each address field and ticks the box that makes them count. Name and document are left
    // to the caller.
    void Endereco(TFrmDadosClienteAvulso& j) {
        j.ui.chk_end->setChecked(true);
        j.ui.EdtCepRes->setText(QStringLiteral("30110000"));
        j.ui.EdtEnd->setText(QStringLiteral("RUA DA BAHIA"));
        j.ui.EdtNum->setText(QStringLiteral("1000"));
        j.ui.EdtBaiRes->setText(QStringLiteral("CENTRO"));
        j.ui.EdtCidRes->setText(QStringLiteral("BELO HORIZONTE"));
        j.ui.EdtIBGE->setText(QStringLiteral("3106200"));
        j.ui.EdtUF->setText(QStringLiteral("MG"));
    }
};

TEST_F(Avulso, DocumentoSoComDigitosEValidado) {
    TFrmDadosClienteAvulso j;
    j.show();
    EXPECT_EQ(s(j.windowTitle()), "Dados do Cliente Avulso");
    EXPECT_FALSE(j.ui.PnlEndereco->isVisible());
    QTest::keyClicks(j.ui.EdtCNPJ, QStringLiteral("123.456.789-00/a"));
    // The field keeps digits only: dots, hyphen, slash and letter are dropped as they are typed.
    EXPECT_EQ(s(j.ui.EdtCNPJ->text()), "12345678900");
    QTest::keyClicks(j.ui.EdtNome, QStringLiteral("joana"));
    EXPECT_EQ(s(j.ui.EdtNome->text()), "JOANA");
    QString texto;
    Caixa(roteiro, QStringLiteral("Aviso"), texto);
    j.ui.BtnOk->click();
    EXPECT_EQ(s(texto), "CPF/CNPJ inválido!");
    EXPECT_TRUE(j.isVisible());
    Grava(&j, QStringLiteral("avulso-invalido"));
    // The order of the checks: document, then name.
    j.ui.EdtCNPJ->clear();
    Caixa(roteiro, QStringLiteral("Aviso"), texto);
    j.ui.BtnOk->click();
    EXPECT_EQ(s(texto), "CPF/CNPJ obrigatório!");
    // The check digits of 123456789 are 09: the sum 210 gives 2100 mod 11 = 10, which counts as 0,
    // and the sum 255 gives 2550 mod 11 = 9. This number therefore passes where the earlier one
    // ending in 00 was refused, and the check of the name gets its turn.
    j.ui.EdtCNPJ->setText(QStringLiteral("12345678909"));
    j.ui.EdtNome->clear();
    Caixa(roteiro, QStringLiteral("Aviso"), texto);
    j.ui.BtnOk->click();
    EXPECT_EQ(s(texto), "Nome obrigatório!");
    // With the box checked each address field is required in turn.
    j.ui.EdtNome->setText(QStringLiteral("JOANA"));
    j.ui.chk_end->setChecked(true);
    EXPECT_TRUE(j.ui.PnlEndereco->isVisible());
    Caixa(roteiro, QStringLiteral("Aviso"), texto);
    j.ui.BtnOk->click();
    EXPECT_EQ(s(texto), "CEP obrigatório!");
    j.ui.EdtCepRes->setText(QStringLiteral("30110000"));
    j.ui.EdtEnd->setText(QStringLiteral("RUA A"));
    j.ui.EdtNum->setText(QStringLiteral("1"));
    Caixa(roteiro, QStringLiteral("Aviso"), texto);
    j.ui.BtnOk->click();
    // District, city and UF have not been filled in either, so this message also shows that the
    // IBGE code is checked before them.
    EXPECT_EQ(s(texto), "Código IBGE obrigatório!");
    EXPECT_TRUE(j.ui.BtnOk->isEnabled());
    // Five refused clicks on OK must not have left an address row behind.
    EXPECT_EQ(Linhas(), 0);
}

// Esc in the document field closes the window as everywhere else in it:
// nothing is stored.
TEST_F(Avulso, EscNoDocumentoFechaSemGravar) {
    TFrmDadosClienteAvulso j;
    j.show();
    QTest::keyClicks(j.ui.EdtNome, QStringLiteral("joana"));
    j.ui.EdtCNPJ->setFocus();
    QTest::keyClicks(j.ui.EdtCNPJ, QStringLiteral("1234567890"));
    // Backspace has to get through the digits-only filter: ten digits are typed and nine remain.
    QTest::keyClick(j.ui.EdtCNPJ, Qt::Key_Backspace);
    EXPECT_EQ(s(j.ui.EdtCNPJ->text()), "123456789");
    Grava(&j, QStringLiteral("avulso-antes-do-esc"));
    QTest::keyClick(j.ui.EdtCNPJ, Qt::Key_Escape);
    EXPECT_FALSE(j.isVisible());
    EXPECT_EQ(j.result(), QDialog::Rejected);
    // COALESCE turns NULL into '-', so the test can tell a document that was never stored from one
    // stored as an empty text.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COALESCE(R04_CNPJ_CLIENTE, '-') FROM VENDAS WHERE "
                                   "COD_VEN = 500")),
              QStringLiteral("-"));
    EXPECT_EQ(Linhas(), 0);
}

TEST_F(Avulso, OkSemEnderecoSoNaVenda) {
    TFrmDadosClienteAvulso j;
    j.show();
    j.ui.EdtNome->setText(QStringLiteral("JOANA DARC"));
    QTest::keyClicks(j.ui.EdtCNPJ, QStringLiteral("123.456.789-09"));
    j.ui.BtnOk->click();
    EXPECT_EQ(j.result(), QDialog::Accepted);
    EXPECT_EQ(s(Valor("SELECT R04_CNPJ_CLIENTE FROM VENDAS WHERE COD_VEN = 500")), "12345678909");
    EXPECT_EQ(s(Valor("SELECT R04_NOME_CLIENTE FROM VENDAS WHERE COD_VEN = 500")), "JOANA DARC");
    EXPECT_EQ(Linhas(), 0);
    EXPECT_EQ(s(CNPJClienteVenda), "12345678909");
    EXPECT_EQ(s(NomeClienteVenda), "JOANA DARC");
    // The sale screen names the client the receipt will carry.
    EXPECT_EQ(s(info2->text()), "Cliente : JOANA DARC");
}

TEST_F(Avulso, OkComEnderecoUmaLinhaMesmoDuasVezes) {
    {
        // The block destroys the first window before the second is opened, so what the second one
        // shows cannot come from the first one's fields.
        TFrmDadosClienteAvulso j;
        j.show();
        j.ui.EdtNome->setText(QStringLiteral("JOANA DARC"));
        j.ui.EdtCNPJ->setText(QStringLiteral("12345678909"));
        Endereco(j);
        Grava(&j, QStringLiteral("avulso-endereco"));
        j.ui.BtnOk->click();
    }
    EXPECT_EQ(Linhas(), 1);
    EXPECT_EQ(CEPClienteVenda, 30110000);
    EXPECT_EQ(IBGEClienteVenda, 3106200);
    EXPECT_EQ(s(EnderecoClienteVenda), "RUA DA BAHIA");
    EXPECT_EQ(s(UFClienteVenda), "MG");
    // In SQL, joining with NULL gives NULL, so one missing column is enough to make the whole
    // comparison fail.
    EXPECT_EQ(s(Valor("SELECT CIDRES_CLI || '|' || CODIGO_IBGE || '|' || NOME_CLI FROM "
                      "VENDAS_CLIENTES_AVULSO WHERE COD_VEN = 500")),
              "BELO HORIZONTE|3106200|JOANA DARC");
    // Shown again, the window reads the stored customer back.
    TFrmDadosClienteAvulso j;
    j.show();
    EXPECT_TRUE(j.ui.chk_end->isChecked());
    EXPECT_EQ(s(j.ui.EdtCNPJ->text()), "12345678909");
    EXPECT_EQ(s(j.ui.EdtNome->text()), "JOANA DARC");
    EXPECT_EQ(s(j.ui.EdtCidRes->text()), "BELO HORIZONTE");
    EXPECT_EQ(s(j.ui.EdtIBGE->text()), "3106200");
    j.ui.EdtNum->setText(QStringLiteral("1200"));
    j.ui.BtnOk->click();
    // The second OK must change the existing row. The count stays at 1 while the house number goes
    // from 1000 to 1200.
    EXPECT_EQ(Linhas(), 1);
    EXPECT_EQ(s(Valor("SELECT NUMRES_CLI FROM VENDAS_CLIENTES_AVULSO WHERE COD_VEN = 500")),
              "1200");
}

TEST_F(Avulso, LimparVoltaAoClientePadrao) {
    {
        TFrmDadosClienteAvulso j;
        j.show();
        j.ui.EdtNome->setText(QStringLiteral("JOANA DARC"));
        j.ui.EdtCNPJ->setText(QStringLiteral("12345678909"));
        Endereco(j);
        j.ui.BtnOk->click();
    }
    // Clearing proves nothing unless there is a stored row to remove.
    ASSERT_EQ(Linhas(), 1);
    const QString padrao = Valor("SELECT NOME_CLI FROM CLIENTE WHERE COD_CLI = 1");
    // The name of client 1 is compared with the sale, the global and the label below. If it were
    // empty, those checks would pass on blank values.
    ASSERT_FALSE(padrao.isEmpty());
    TFrmDadosClienteAvulso j;
    j.show();
    j.ui.BitBtn1->click();
    EXPECT_EQ(Linhas(), 0);
    // Asked on the raw value because Valor() would turn NULL into an empty string: the column must
    // be NULL again, not just blank.
    EXPECT_TRUE(
        mundo.valor(QStringLiteral("SELECT R04_CNPJ_CLIENTE FROM VENDAS WHERE COD_VEN = 500"))
            .isNull());
    EXPECT_EQ(s(Valor("SELECT R04_NOME_CLIENTE FROM VENDAS WHERE COD_VEN = 500")), s(padrao));
    // The sale forgets the document too, so that the closing cannot store it again.
    EXPECT_TRUE(CNPJClienteVenda.isEmpty());
    EXPECT_EQ(s(NomeClienteVenda), s(padrao));
    EXPECT_EQ(s(info2->text()), s(QStringLiteral("Cliente : ") + padrao));
    EXPECT_TRUE(EnderecoClienteVenda.isEmpty());
    EXPECT_EQ(CEPClienteVenda, 0);
    EXPECT_EQ(IBGEClienteVenda, 0);
}

// ---- Postal code against a fake service ---------------------------------------------

class CEP : public Avulso {
protected:
    velk::teste::AcTeste ac;
    // Built from `ac`, so it must stay declared after it: members are constructed in the order of
    // their declaration.
    velk::teste::ServidorHttpsFalso servidor{ac, false};

    CEP() {
        DefineArquivoCAExtra(servidor.caminhoAc());
        // The internet check is pointed at the fake server as well, so the result does not depend
        // on the network of the machine running the test.
        DefineEnderecoVerificaInternet(servidor.url() + QStringLiteral("/"));
        // Only the base address is configured. The lookup appends the digits and "/json/", so
        // 30110000 is requested as /ws/30110000/json/, the path that Responde() registers.
        velk::TIniFile ini(ConfInstalacao::Arquivo());
        EXPECT_TRUE(ini.WriteString(QStringLiteral("Servicos"), QStringLiteral("CEP"),
                                    servidor.url() + QStringLiteral("/ws/")));
    }
    ~CEP() override {
        // These settings are global and name a server that goes away with this fixture, so they
        // are emptied before it does.
        DefineArquivoCAExtra(QString());
        DefineEnderecoVerificaInternet(QString());
    }

    void Responde(const char* cep, int status, const QByteArray& corpo) {
        servidor.responde(QStringLiteral("/ws/%1/json/").arg(QString::fromLatin1(cep)),
                          {status, "application/json; charset=utf-8", corpo});
    }
};

TEST_F(CEP, DoisEnderecosFicaOSegundo) {
    Responde("30110000", 200,
             R"([{"cep":"30110-000","logradouro":"Rua da Bahia","bairro":"Centro",
                  "localidade":"Belo Horizonte","uf":"MG","ibge":"3106200"},
                 {"cep":"30110-000","tipo_logradouro":"Avenida","logradouro":"Afonso Pena",
                  "bairro":"Funcionários","localidade":"Belo Horizonte","uf":"MG",
                  "ibge":"3106200"}])");
    TFrmDadosClienteAvulso j;
    j.show();
    j.ui.chk_end->setChecked(true);
    QTest::keyClicks(j.ui.EdtCepRes, QStringLiteral("30110-000"));
    EXPECT_EQ(s(j.ui.EdtCepRes->text()), "30110000");
    j.ui.sSpeedButton1->click();
    // The street type and name arrive as two fields and are joined with a space. The first address
    // has no type, and none of its text may remain.
    EXPECT_EQ(s(j.ui.EdtEnd->text()), "Avenida Afonso Pena");
    EXPECT_EQ(s(j.ui.EdtBaiRes->text()), "Funcionários");
    EXPECT_EQ(s(j.ui.EdtCidRes->text()), "Belo Horizonte");
    EXPECT_EQ(s(j.ui.EdtIBGE->text()), "3106200");
    EXPECT_EQ(s(j.ui.EdtUF->text()), "MG");
    // The reply carries no house number, so the focus moves to the field the cashier still has to
    // fill in.
    EXPECT_EQ(j.focusWidget(), j.ui.EdtNum);
    Grava(&j, QStringLiteral("avulso-cep"));
    // back() on an empty list is undefined behaviour, so the test has to stop here if no request
    // arrived.
    ASSERT_FALSE(servidor.requisicoes().empty());
    EXPECT_EQ(s(servidor.requisicoes().back().caminho), "/ws/30110000/json/");
}

TEST_F(CEP, FalhasDaConsulta) {
    Responde("99999999", 200, R"({"erro": "true"})");
    Responde("50000000", 500, "falha");
    // Three ways to get no address: a 200 reply whose body reports an error, a server failure, and
    // an empty field. The first is only a notice ("Aviso"); the others come under the title
    // "Erro".
    struct Caso {
        const char* cep;
        const char* titulo;
        const char* mensagem;
    } casos[] = {
        {"99999999", "Aviso", "Nenhum endereço encontrado para CEP informado!"},
        {"50000000", "Erro", "Nenhuma informação encontrada, verifique o CEP digitado!"},
        {"", "Erro", "Informe um CEP para consulta!"},
    };
    TFrmDadosClienteAvulso j;
    j.show();
    j.ui.chk_end->setChecked(true);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cep);
        j.ui.EdtCepRes->setText(QString::fromLatin1(c.cep));
        QString texto;
        Caixa(roteiro, QString::fromLatin1(c.titulo), texto);
        j.ui.sSpeedButton1->click();
        EXPECT_EQ(s(texto), c.mensagem);
        // The same window serves all three cases, so a failed lookup must not leave anything in
        // the street field for the next one.
        EXPECT_TRUE(j.ui.EdtEnd->text().isEmpty());
    }
}

// ---- City pick -----------------------------------------------------------------------

TEST_F(Avulso, CidadesVaziasAvisam) {
    mundo.sql(QStringLiteral("DELETE FROM CIDADES;"));
    QString texto;
    // This message is not a QMessageBox, so Caixa() cannot answer it; its text and button are
    // found by object name. The answer is registered before show() because opening the window is
    // enough to raise the message.
    roteiro.espera(QStringLiteral("Erro ao buscar códigos IBGE! 1271"), [&texto](QDialog& j) {
        texto = j.findChild<QLabel*>(QStringLiteral("Men"))->text();
        j.findChild<QPushButton*>(QStringLiteral("Sim"))->click();
    });
    TFrmSel_Cidade_IBGE j;
    j.show();
    EXPECT_EQ(s(texto), "Atenção: Nenhum registro encontrado!\r\rExecute a Reestrutura da NFC-e "
                        "na versão 1106 com servidor VELK ligado para sincronismo dos registros!");
    EXPECT_EQ(j.ui.DBG_IBGE->model()->rowCount(), 0);
}

TEST_F(Avulso, CidadeEscolhidaPreencheOsTresCampos) {
    mundo.sql(QStringLiteral(
        "DELETE FROM CIDADES;\n"
        "INSERT INTO CIDADES (NREG, IBGE_CODIGO_UF, IBGE_CODIGO_CIDADE, NOMECIDADE, SIGLA, "
        "NOME_UF) VALUES (1, 31, 3106200, 'BELO HORIZONTE', 'MG', 'MINAS GERAIS');\n"
        "INSERT INTO CIDADES (NREG, IBGE_CODIGO_UF, IBGE_CODIGO_CIDADE, NOMECIDADE, SIGLA, "
        "NOME_UF) VALUES (2, 31, 3118601, 'CONTAGEM', 'MG', 'MINAS GERAIS');\n"
        "INSERT INTO CIDADES (NREG, IBGE_CODIGO_UF, IBGE_CODIGO_CIDADE, NOMECIDADE, SIGLA, "
        "NOME_UF) VALUES (3, 31, 3144805, 'NOVA LIMA', 'MG', 'MINAS GERAIS');\n"
        "INSERT INTO CIDADES (NREG, IBGE_CODIGO_UF, IBGE_CODIGO_CIDADE, NOMECIDADE, SIGLA, "
        "NOME_UF) VALUES (4, 32, 3205309, 'VITORIA', 'ES', 'ESPIRITO SANTO');"));
    TFrmDadosClienteAvulso a;
    a.show();
    a.ui.chk_end->setChecked(true);
    // The script runs while the click on sSpeedButton4 further down is still waiting for the city
    // window to close, so the whole pick happens inside this lambda.
    roteiro.espera(QStringLiteral("Cadastro de cidades IBGE"), [](QDialog& d) {
        // The cast is unchecked: only the awaited title says which window this is.
        auto& j = static_cast<TFrmSel_Cidade_IBGE&>(d);
        EXPECT_EQ(j.ui.DBG_IBGE->model()->rowCount(), 4);
        // Every second row light green.
        EXPECT_EQ(
            j.ui.DBG_IBGE->model()->index(1, 1).data(Qt::BackgroundRole).value<QBrush>().color(),
            QColor(0xD8, 0xED, 0xE2));
        EXPECT_FALSE(j.ui.DBG_IBGE->model()->index(0, 1).data(Qt::BackgroundRole).isValid());
        // Lower-case text from the middle of the name has to find NOVA LIMA, and it leaves a
        // single row of the four.
        QTest::keyClicks(j.ui.Edit1, QStringLiteral("lima"));
        QTest::keyClick(j.ui.Edit1, Qt::Key_Return);
        EXPECT_EQ(j.ui.DBG_IBGE->model()->rowCount(), 1);
        Grava(&j, QStringLiteral("avulso-cidades"));
        // Down moves from the filter to the grid, and Enter there chooses the row and closes the
        // window.
        QTest::keyClick(j.ui.Edit1, Qt::Key_Down);
        QTest::keyClick(j.ui.DBG_IBGE, Qt::Key_Return);
    });
    a.ui.sSpeedButton4->click();
    EXPECT_EQ(s(a.ui.EdtIBGE->text()), "3144805");
    EXPECT_EQ(s(a.ui.EdtCidRes->text()), "NOVA LIMA");
    EXPECT_EQ(s(a.ui.EdtUF->text()), "MG");
    // The pick fills IBGE code, city and UF, and the cashier goes on with the district, which it
    // does not supply.
    EXPECT_EQ(a.focusWidget(), a.ui.EdtBaiRes);
}

} // namespace
