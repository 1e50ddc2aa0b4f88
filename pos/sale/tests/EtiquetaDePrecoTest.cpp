// Scale price labels and values typed before "/" at unit prices where 0,0001
// is worth more than a cent, on a terminal that cuts item totals and on one
// that rounds them: each sale goes through the closing window to the fake tax
// authority, which authorises it, and the till's total, the receipt's vNF and
// the payments less the change are the same amount, each item netting its
// label's price.
#include "MundoCaixa.h"
#include "TeclasFechamento.h"
#include "TelaTeste.h"
#include "UBanco.h"
#include "UDM.h"
#include "UEntradaVenda.h"
#include "UFechaVenda.h"
#include "UNFeXmlReader.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "VelkTeste.h"

#include <QTest>
#include <gtest/gtest.h>

using teste::Digita;
using teste::DigitaNaForma;
using teste::MundoCaixa;
using teste::s;
using teste::Tecla;
using velk::Currency;
using velk::teste::RoteiroModal;

namespace {

Currency M(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

// Label prices of the demo's scale (three digits, two decimals): round
// amounts, a cent either side of them, and the largest it prints.
const char* const Etiquetas[] = {"0.01",  "0.99",  "5.00",  "9.99",   "10.00",  "10.01", "10.02",
                                 "12.34", "33.33", "99.99", "150.00", "500.05", "999.99"};
// A value typed before "/" and the cheese's own barcode.
const char* const ValorDigitado = "10.01";
const char* const BarrasQueijo = "7891000000168";

// The demo's price label of product 16 (four digits of product code, a price).
QString EtiquetaQueijo(Currency preco) {
    return QStringLiteral("2001600") +
           QStringLiteral("%1").arg(preco.Escalado() / 100, 5, 10, QLatin1Char('0')) + u'0';
}

// The authorised document of a sale, as stored with its protocol.
velk::TNFe DocumentoDaVenda(MundoCaixa& m, int venda) {
    velk::TNFe nfe;
    velk::TNFeXmlReader leitor(&nfe);
    leitor.SetArquivo(m.emissao().coluna(venda, QStringLiteral("ARQ_XML")).toString().toUtf8());
    leitor.LerXml();
    return nfe;
}

struct Terminal {
    const char* nome;
    bool truncar;
};

} // namespace

TEST(EtiquetaDePreco, CobraOPrecoEmQualquerPrecoPorQuilo) {
    MundoCaixa m;
    TFrmVendasCaixa& tela = m.AbreTela();
    const bool truncava = TruncarValores;
    // Many kilos of a cheap product: the stock is not this test's business.
    VendeEstoqueNegativo = true;
    EXPECT_EQ(TamanhoCodigoBalanca, 4);
    EXPECT_EQ(PrecoPesoBalanca, 0);

    for (const Terminal t : {Terminal{"corta", true}, Terminal{"arredonda", false}}) {
        m.sql(QStringLiteral("UPDATE CAIXA SET TRUNCAR_CAI = '%1' WHERE COD_CAI = %2;")
                  .arg(QLatin1String(t.truncar ? "S" : "N"))
                  .arg(CodCaixa));
        TruncarValores = t.truncar;
        for (const char* precoKg : {"4.99", "42.90", "150.00", "999.99"}) {
            SCOPED_TRACE(std::string(t.nome) + " a " + precoKg);
            // The product is refreshed from the back office when scanned: the
            // price is set in both.
            m.sql(QStringLiteral("UPDATE PRODUTO SET VALOR_PRO = %1 WHERE COD_PRO = 16;")
                      .arg(QLatin1String(precoKg)));
            m.fechamento().sqlRetaguarda(
                QStringLiteral("UPDATE PRODUTO SET PVENDA = %1 WHERE CODIGO = 16;")
                    .arg(QLatin1String(precoKg)));

            std::vector<Currency> valores;
            // The last sale's windows closed leave no window active.
            teste::Ativa(tela);
            tela.ui.EdtCodBarra->setFocus();
            for (const char* e : Etiquetas) {
                valores.push_back(M(e));
                Digita(EtiquetaQueijo(M(e)));
            }
            valores.push_back(M(ValorDigitado));
            Digita(M(ValorDigitado).ParaTextoBr(2, false) + u'/' +
                   QString::fromLatin1(BarrasQueijo));
            const int venda = CodVendaAtual;
            ASSERT_GT(venda, 0);
            ASSERT_EQ(m.terminal(QStringLiteral("SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN "
                                                "= %1")
                                     .arg(venda))
                          .toInt(),
                      int(valores.size()));

            // The till charges every value as it was given.
            Currency soma;
            for (const Currency v : valores)
                soma += v;
            const Currency total = TotalVenda;
            EXPECT_EQ(total, soma);
            EXPECT_EQ(s(tela.ui.EdtTotalVenda->text()), s(velk::FormataValor(soma, 2)));

            // Paid in cash with the next hundred above: there is change.
            const Currency pago = Currency::DeInteiro(total.Escalado() / 1000000 * 100 + 100);
            QString pergunta;
            {
                RoteiroModal roteiro;
                roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
                    auto& j = static_cast<TFrmFechaVenda&>(d);
                    DigitaNaForma(j, 1, pago.ParaTextoBr(2, false));
                    // An authorised receipt asks whether to print it: not here.
                    roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
                    Tecla(Qt::Key_F5);
                    // Refused: the window stays; this case ends here.
                    if (d.isVisible())
                        d.close();
                });
                roteiro.aceitaQuandoVier(QStringLiteral("Troco"));
                teste::Ativa(tela);
                tela.ui.EdtCodBarra->setFocus();
                Tecla(Qt::Key_F11);
            }
            EXPECT_EQ(s(pergunta), "Deseja Imprimir a NFC-e?");
            ASSERT_EQ(CodVendaAtual, 0)
                << "recusada: "
                << s(m.emissao().coluna(venda, QStringLiteral("NFCE_CSTAT")).toString()) << " "
                << s(m.emissao().coluna(venda, QStringLiteral("NFCE_RETORNO")).toString());
            EXPECT_EQ(s(m.emissao().coluna(venda, QStringLiteral("NFCE_STATUS")).toString()),
                      "Autorizada");

            const velk::TNFe nfe = DocumentoDaVenda(m, venda);
            EXPECT_EQ(nfe.procNFe.cStat, 100);
            EXPECT_EQ(nfe.Total.ICMSTot.vNF, total);
            Currency pagos;
            for (int i = 0; i < nfe.pag.Count(); ++i)
                pagos += nfe.pag.Items(i).vPag;
            EXPECT_EQ(pagos, pago);
            EXPECT_EQ(pagos - nfe.pag.vTroco, nfe.Total.ICMSTot.vNF);
            EXPECT_EQ(ValorMonetario(m.emissao().coluna(venda, QStringLiteral("TOTAL_VEN"))),
                      total);
            ASSERT_EQ(nfe.Det.Count(), int(valores.size()));
            for (int i = 0; i < nfe.Det.Count(); ++i) {
                const velk::TProd& p = nfe.Det.Items(i).Prod;
                SCOPED_TRACE(s(valores[size_t(i)].ParaTextoXml(2)));
                EXPECT_EQ(p.vProd - p.vDesc, valores[size_t(i)])
                    << s(p.qCom.ParaTextoXml(4)) << " x " << p.vUnCom;
                EXPECT_EQ(ValorMonetario(m.terminal(
                              QStringLiteral("SELECT VALOR_LIQUIDO FROM ITENS_VENDA WHERE COD_VEN "
                                             "= %1 AND ORDEM = %2")
                                  .arg(venda)
                                  .arg(i + 1))),
                          valores[size_t(i)]);
            }
        }
    }
    TruncarValores = truncava;
}
