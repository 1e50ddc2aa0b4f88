// The demo shop's boxes and scale labels at the checkout, with its back
// office linked: a box sells twelve units also after the product's refresh,
// and a price label is charged the price it carries with the demo's settings.
#include "MundoCaixa.h"
#include "TeclasFechamento.h"
#include "TelaTeste.h"
#include "UDM.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "UVendasCaixaVELK.h"
#include "VelkTeste.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using teste::Digita;
using teste::MundoCaixa;
using teste::s;
using velk::Currency;

namespace {

Currency M(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

// Quantity x unit price of every item of the open sale, in order.
QString Itens(MundoCaixa& m) {
    return m.terminal(QStringLiteral("SELECT LIST(COD_PRO || ':' || CAST(QUANT AS NUMERIC(18,4)) "
                                     "|| 'x' || CAST(VALOR AS NUMERIC(18,2)), ' ') FROM (SELECT * "
                                     "FROM ITENS_VENDA WHERE COD_VEN = %1 ORDER BY ORDEM)")
                          .arg(CodVendaAtual));
}

// The NUMZEROS the demo's CONF.INI is written with.
int ZerosDaDemonstracao() {
    QFile script(qEnvironmentVariable("VELK_SOURCE_DIR") + QStringLiteral("/scripts/demo-db"));
    EXPECT_TRUE(script.open(QIODevice::ReadOnly));
    const auto achado = QRegularExpression(QStringLiteral("NUMZEROS=(\\d*)"))
                            .match(QString::fromUtf8(script.readAll()));
    EXPECT_TRUE(achado.hasMatch());
    return achado.captured(1).toInt();
}

} // namespace

// The can's barcode refreshes product 24 from the back office (its copy is
// older there), which copies the product's back-office barcodes; the box
// scanned twice afterwards sells twelve cans each time at the can's price.
TEST(VendaDemonstracao, CaixaDeDozeDepoisDaAtualizacaoDoProduto) {
    MundoCaixa m(false);
    TFrmVendasCaixa& tela = m.AbreTela();
    tela.ui.EdtCodBarra->setFocus();
    Digita(QStringLiteral("7891000000243"));
    // The refresh copied the product's back-office barcodes.
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT LIST(TRIM(COD_BARRA)) FROM PRODUTO_COD_BARRAS "
                                          "WHERE COD_PRO = 24"))),
              "7891000000243");
    Digita(QStringLiteral("7891000000380"));
    Digita(QStringLiteral("7891000000380"));
    EXPECT_EQ(s(Itens(m)), "24:1.0000x3.79 24:12.0000x3.79 24:12.0000x3.79");
    EXPECT_EQ(TotalVenda, M("94.75"));
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT COUNT(*) FROM PRODUTO_COD_BARRAS WHERE "
                                          "COD_BARRA IN ('7891000000380', '7891000000373')"))),
              "0");
}

// Labels of the demo's scale (four digits of product code, a price) read
// with the demo's CONF.INI: each sells its product for the label's price,
// the receipt's quantity x price in cents being that price.
TEST(VendaDemonstracao, EtiquetaDePrecoCobraOPreco) {
    MundoCaixa m(false);
    ColocaZeros = true;
    NumZeros = ZerosDaDemonstracao();
    TFrmVendasCaixa& tela = m.AbreTela();
    EXPECT_EQ(TamanhoCodigoBalanca, 4);
    EXPECT_EQ(PrecoPesoBalanca, 0);
    // As the demo's terminal (CAIXA.TRUNCAR_CAI): item totals cut to cents.
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT TRUNCAR_CAI FROM CAIXA WHERE COD_CAI = 1"))),
              "S");
    const bool truncava = TruncarValores;
    TruncarValores = true;
    struct Caso {
        const char* etiqueta;
        const char* item;
        const char* total;
    };
    // 16 QUEIJO at 42,90: 10,00 / 42,90 = 0,2331 gives 9,99; 0,2332 gives 10,00.
    const Caso casos[] = {
        {"2001600010003", "16:0.2332x42.90", "10"},
        {"2001700003457", "17:0.4936x6.99", "13.45"},
        {"2001900001234", "19:0.0728x16.90", "14.68"},
    };
    QString esperado;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.etiqueta);
        tela.ui.EdtCodBarra->setFocus();
        Digita(QString::fromLatin1(c.etiqueta));
        esperado +=
            (esperado.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromLatin1(c.item);
        EXPECT_EQ(s(Itens(m)), s(esperado));
        EXPECT_EQ(TotalVenda, M(c.total));
    }
    TruncarValores = truncava;
    ColocaZeros = false;
    NumZeros = 0;
}
