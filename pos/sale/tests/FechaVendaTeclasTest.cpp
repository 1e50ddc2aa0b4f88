// The closing window's discount keys with the supervisor release window of
// the program (F3 define the total, F4 discount with password), F7 the
// walk-in client, and the pre-sale's discount offered at show.
#include "MundoFechamento.h"
#include "TeclasFechamento.h"
#include "TelaTeste.h"
#include "UECF.h"
#include "UFechaVenda.h"
#include "UPagamentosEfetuados.h"
#include "USenhaLiberaVenda.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using teste::MundoFechamento;
using velk::Currency;
using velk::teste::RoteiroModal;

namespace {

using teste::Foto;
using teste::s;

// The release window answered with a password (typed as a supervisor does,
// Enter); a wrong one shows "Senha Inválida" and the supervisor gives up.
// Nothing may be waiting in the script after it.
void Libera(RoteiroModal& roteiro, const QString& senha, bool certa) {
    roteiro.espera(QStringLiteral("Liberar Desconto"), [&roteiro, senha, certa](QDialog& j) {
        auto* campo = j.findChild<QLineEdit*>(QStringLiteral("EdtSenha"));
        ASSERT_NE(campo, nullptr);
        Foto(j, QStringLiteral("fechamento-libera-desconto"));
        auto texto = std::make_shared<QString>();
        if (!certa)
            roteiro.espera(QStringLiteral("VELK NFCe"), teste::Responde(*texto));
        QTest::keyClicks(campo, senha);
        QTest::keyClick(campo, Qt::Key_Return);
        if (!certa) {
            EXPECT_EQ(s(*texto), "Senha Inválida");
            j.reject();
        }
    });
}

void DescontoExtra(RoteiroModal& roteiro, bool sim) {
    roteiro.espera(QStringLiteral("DESCONTO EXTRA"), [sim](QDialog& j) {
        QString texto;
        teste::Responde(texto, sim)(j);
        EXPECT_EQ(s(texto), "Produto(s) com preço promocional ou desconto máximo atingido, deseja "
                            "continuar?");
    });
}

// The question of F3, answered with a typed total.
void ValorAPagar(RoteiroModal& roteiro, const QString& valor) {
    roteiro.espera(QStringLiteral("Informe o valor total da NFC-e"), [valor](QDialog& j) {
        auto* d = qobject_cast<QInputDialog*>(&j);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(s(d->labelText()), "Valor a pagar:");
        d->setTextValue(valor);
        d->accept();
    });
}

void Atencao(RoteiroModal& roteiro, const char* esperado) {
    roteiro.espera(QStringLiteral("Atenção"), [esperado](QDialog& j) {
        QString texto;
        teste::Responde(texto)(j);
        EXPECT_EQ(s(texto), esperado);
    });
}

class TeclasFechamento : public testing::Test {
protected:
    MundoFechamento w;

    void SetUp() override {
        ServidorVELK = false;
        CodClientePadrao = 1;
        CodClienteVenda = 1;
        CodFormaPadrao = 1;
        CodOrcamento = 0;
        CodPreVenda = 0;
        DescontoPreVenda = {};
        CodContaFaturada = 0;
        PagamentosRegistrados = false;
        TEFPendente = false;
        FechamentoAutomatico = false;
        UsaTEF = false;
        SenhaDesconto = true;
        PassosFechamento = {};
        PagamentosEfetuados.Inicia();
        TotalPagoVenda = {};
        w.sql(QStringLiteral("UPDATE PARAMETROS SET SENHA_EXCLUIR_VENDA = 'CHEFE', "
                             "DESCONTO_MAXIMO_VENDA = 10;"));
        RegistraJanelasVenda();
    }

    void TearDown() override {
        for (const char* nome :
             {"TFrmVendasCaixa", "TFrmSenhaLiberaVenda", "TfrmBalanca", "TFrmDadosClienteAvulso"})
            RegistraJanela(QString::fromLatin1(nome), {});
        DescontoFechamento = {};
        DescontoPreVenda = {};
        CodPreVenda = 0;
        SenhaDesconto = false;
    }

    // An open sale of one item of 48.00 (not on promotion).
    void AbreVenda() {
        const int cod = AbreCupom(0, 0, 0, 1, 2, 1, 0);
        ASSERT_GE(cod, 1);
        ASSERT_TRUE(VendeItem(cod, 1, 1, 2, 0, 0, Currency::DeInteiro(1), Currency::DeInteiro(48),
                              {}, "$", false));
        CodVendaAtual = cod;
        TotalVenda = Currency::DeInteiro(48);
    }

    static QString Dinheiro(TFrmFechaVenda& j) {
        for (const TFormaFechamento& f : j.CDSFormas.Linhas())
            if (f.TIPO == u"DN")
                return f.VALOR.ParaTextoXml(2);
        return {};
    }

    static void Mostra(TFrmFechaVenda& j) {
        j.show();
        j.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&j));
    }

    // The key as the cashier presses it in the window (the grid has the focus).
    static void Tecla(TFrmFechaVenda& j, int tecla) {
        QWidget* alvo = QApplication::focusWidget() ? QApplication::focusWidget() : &j;
        QTest::keyClick(alvo, static_cast<Qt::Key>(tecla));
        QCoreApplication::processEvents();
    }
};

} // namespace

// F4: with a highest discount and the password setting the release window
// asks; a wrong password leaves the panel shut, the right one opens the
// percentage. Without the setting it opens at once; with no highest discount
// the "DESCONTO EXTRA" question comes first and only the value opens.
TEST_F(TeclasFechamento, F4DescontoComSenha) {
    AbreVenda();
    {
        TFrmFechaVenda j;
        Mostra(j);
        RoteiroModal roteiro;
        Libera(roteiro, QStringLiteral("ERRADA"), false);
        Tecla(j, Qt::Key_F4);
        EXPECT_FALSE(DescontoLiberado);
        EXPECT_FALSE(j.ui.EdtPercentualDesconto->isEnabled());
        EXPECT_FALSE(j.ui.EdtValorDesconto->isEnabled());
        Libera(roteiro, QStringLiteral("chefe"), true);
        Tecla(j, Qt::Key_F4);
        EXPECT_TRUE(j.ui.EdtPercentualDesconto->isEnabled());
        EXPECT_TRUE(j.ui.EdtValorDesconto->isEnabled());
        EXPECT_EQ(j.focusWidget(), j.ui.EdtPercentualDesconto);
        // 10 % typed and left: the discount leaves the cash form 43.20 (the
        // window back in front once the release window closed).
        Mostra(j);
        QTest::keyClicks(j.ui.EdtPercentualDesconto, QStringLiteral("10"));
        QTest::keyClick(j.ui.EdtPercentualDesconto, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(DescontoFechamento, *Currency::DeTextoXml(QStringLiteral("4.80")));
        EXPECT_EQ(s(Dinheiro(j)), "43.20");
        Foto(j, QStringLiteral("fechamento-f4-dez-por-cento"));
    }
    {
        SenhaDesconto = false;
        TFrmFechaVenda j;
        Mostra(j);
        RoteiroModal roteiro; // nothing is asked
        Tecla(j, Qt::Key_F4);
        EXPECT_TRUE(j.ui.EdtPercentualDesconto->isEnabled());
        EXPECT_EQ(j.focusWidget(), j.ui.EdtPercentualDesconto);
        SenhaDesconto = true;
    }
    {
        w.sql(QStringLiteral("UPDATE PARAMETROS SET DESCONTO_MAXIMO_VENDA = 0;"));
        TFrmFechaVenda j;
        Mostra(j);
        RoteiroModal roteiro;
        DescontoExtra(roteiro, false);
        Tecla(j, Qt::Key_F4);
        EXPECT_FALSE(j.ui.EdtValorDesconto->isEnabled());
        DescontoExtra(roteiro, true);
        Libera(roteiro, QStringLiteral("CHEFE"), true);
        Tecla(j, Qt::Key_F4);
        EXPECT_FALSE(j.ui.EdtPercentualDesconto->isEnabled());
        EXPECT_TRUE(j.ui.EdtValorDesconto->isEnabled());
        EXPECT_EQ(j.focusWidget(), j.ui.EdtValorDesconto);
        Foto(j, QStringLiteral("fechamento-f4-so-valor"));
    }
}

// By keyboard alone: F4, the value of the discount and Enter; the focus is
// back in the grid, so the amount typed next is the cash paid (50,00 on a
// sale of 48,00 with 5,00 off: 7,00 of change).
TEST_F(TeclasFechamento, F4ValorEnterVoltaAGrade) {
    SenhaDesconto = false;
    w.sql(QStringLiteral("UPDATE PARAMETROS SET DESCONTO_MAXIMO_VENDA = 0;"));
    AbreVenda();
    TFrmFechaVenda j;
    Mostra(j);
    RoteiroModal roteiro;
    DescontoExtra(roteiro, true);
    Libera(roteiro, QStringLiteral("CHEFE"), true);
    teste::Tecla(Qt::Key_F4);
    teste::Ativa(j);
    ASSERT_EQ(QApplication::focusWidget(), j.ui.EdtValorDesconto);
    teste::Digita(QStringLiteral("5"));
    QCoreApplication::processEvents();
    EXPECT_EQ(DescontoFechamento, Currency::DeInteiro(5));
    EXPECT_FALSE(j.ui.EdtValorDesconto->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), j.ui.DBGridFormas);
    teste::Digita(QStringLiteral("50"));
    EXPECT_EQ(s(Dinheiro(j)), "50.00");
    Foto(j, QStringLiteral("fechamento-f4-valor-e-pagamento"));
}

// F3 turns a typed total into the discount: below half the sale it applies at
// once; above, the question and the supervisor release come first. A text
// that is no value, or a total above the sale, is refused.
TEST_F(TeclasFechamento, F3DefineOTotal) {
    struct Caso {
        const char* nome;
        const char* valor;
        std::function<void(RoteiroModal&)> roteiro;
        const char* desconto;
        const char* dinheiro;
    };
    const Caso casos[] = {
        {"40", "40,00", [](RoteiroModal&) {}, "8", "40.00"},
        {"20 liberado", "20,00",
         [](RoteiroModal& r) {
             DescontoExtra(r, true);
             Libera(r, QStringLiteral("CHEFE"), true);
         },
         "28", "20.00"},
        {"20 sem liberar", "20,00", [](RoteiroModal& r) { DescontoExtra(r, false); }, "0", "48.00"},
        {"20 senha errada", "20,00",
         [](RoteiroModal& r) {
             DescontoExtra(r, true);
             Libera(r, QStringLiteral("X"), false);
         },
         "0", "48.00"},
        {"texto", "quarenta",
         [](RoteiroModal& r) { Atencao(r, "Valor digitado incorreto! Verifique."); }, "0", "48.00"},
        {"acima", "50,00", [](RoteiroModal& r) { Atencao(r, "Acréscimo desativado!"); }, "0",
         "48.00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        AbreVenda();
        TFrmFechaVenda j;
        Mostra(j);
        {
            RoteiroModal roteiro;
            ValorAPagar(roteiro, QString::fromUtf8(c.valor));
            c.roteiro(roteiro);
            Tecla(j, Qt::Key_F3);
        }
        EXPECT_EQ(DescontoFechamento, *Currency::DeTextoXml(QString::fromLatin1(c.desconto)));
        EXPECT_EQ(s(Dinheiro(j)), c.dinheiro);
        if (QByteArray(c.nome) == "20 liberado")
            Foto(j, QStringLiteral("fechamento-f3-total-20"));
        DescontoFechamento = {};
    }
}

// F3 on a terminal that cuts item totals to cents: 1,250 kg x 6,99 shows
// 8,73 (8,7375 uncut) and 30,80 beside it, 39,53 in all; a total of 39,00
// gives a discount of 0,53 and exactly 39,00 to pay.
TEST_F(TeclasFechamento, F3DefineOTotalDosItensMostrados) {
    const int cod = AbreCupom(0, 0, 0, 1, 2, 1, 0);
    ASSERT_GE(cod, 1);
    ASSERT_TRUE(VendeItem(cod, 17, 1, 2, 0, 0, *Currency::DeTextoXml(u"1.25"),
                          *Currency::DeTextoXml(u"6.99"), {}, "$", false));
    ASSERT_TRUE(VendeItem(cod, 1, 2, 2, 0, 0, Currency::DeInteiro(1),
                          *Currency::DeTextoXml(u"30.80"), {}, "$", false));
    CodVendaAtual = cod;
    TotalVenda = *Currency::DeTextoXml(u"39.53");
    const bool truncava = TruncarValores;
    TruncarValores = true;
    TFrmFechaVenda j;
    Mostra(j);
    {
        RoteiroModal roteiro;
        ValorAPagar(roteiro, QStringLiteral("39,00"));
        Tecla(j, Qt::Key_F3);
    }
    TruncarValores = truncava;
    EXPECT_EQ(DescontoFechamento, *Currency::DeTextoXml(u"0.53"));
    EXPECT_EQ(s(Dinheiro(j)), "39.00");
    EXPECT_EQ(TotalVenda - DescontoFechamento, Currency::DeInteiro(39));
    DescontoFechamento = {};
}

// F7 opens the walk-in client's window of the program (registered by its
// issue); unregistered, the key does nothing.
TEST_F(TeclasFechamento, F7ClienteAvulso) {
    AbreVenda();
    TFrmFechaVenda j;
    Mostra(j);
    RoteiroModal roteiro; // no window of ours may come
    Tecla(j, Qt::Key_F7);
    int aberturas = 0;
    RegistraJanela(QStringLiteral("TFrmDadosClienteAvulso"), [&](int Tag) {
        EXPECT_EQ(Tag, 0);
        ++aberturas;
        return 0;
    });
    Tecla(j, Qt::Key_F7);
    EXPECT_EQ(aberturas, 1);
}

// The pre-sale's discount is offered at show: the value edit holds it and the
// cash form the rest; without a pre-sale it is not given.
TEST_F(TeclasFechamento, DescontoDaPreVendaAoMostrar) {
    struct Caso {
        int preVenda;
        const char* desconto;
        const char* campo;
        const char* dinheiro;
    };
    for (const Caso& c : {Caso{7, "3.50", "3,50", "44.50"}, Caso{0, "3.50", "", "48.00"},
                          Caso{7, "0", "", "48.00"}}) {
        SCOPED_TRACE(c.preVenda);
        AbreVenda();
        CodPreVenda = c.preVenda;
        DescontoPreVenda = *Currency::DeTextoXml(QString::fromLatin1(c.desconto));
        TFrmFechaVenda j;
        Mostra(j);
        EXPECT_EQ(s(j.ui.EdtValorDesconto->text()), c.campo);
        EXPECT_EQ(s(Dinheiro(j)), c.dinheiro);
        EXPECT_FALSE(j.ui.EdtValorDesconto->isEnabled());
        if (c.preVenda > 0 && *c.campo)
            Foto(j, QStringLiteral("fechamento-desconto-pre-venda"));
        DescontoFechamento = {};
    }
}
