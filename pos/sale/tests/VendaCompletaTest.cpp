// A whole sale at the checkout, driven with keys as a cashier would: the item
// scanned on the sale screen, F11, the cash typed in the closing window, OK;
// the NFC-e issued against the fake tax authority, the payments and the cash
// movement stored, the stock posted to the back office, the change shown and
// the screen back to "CAIXA LIVRE". Also a rejection answered No and retried,
// and the automatic closing.
#include "CupsPrivado.h"
#include "MundoCaixa.h"
#include "TeclasFechamento.h"
#include "TelaTeste.h"
#include "UBanco.h"
#include "UDM.h"
#include "UECF.h"
#include "UFechaVenda.h"
#include "UPortas.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using teste::MundoCaixa;
using velk::Currency;
using velk::teste::CenarioSefaz;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

using teste::Ativa;
using teste::Digita;
using teste::DigitaNaForma;
using teste::Foto;
using teste::s;
using teste::Tecla;

QStringList Elementos(const QByteArray& xml, const QString& nome) {
    const QRegularExpression re(QStringLiteral("<%1(?: [^>]*)?>(.*?)</%1>").arg(nome),
                                QRegularExpression::DotMatchesEverythingOption);
    QStringList r;
    for (auto it = re.globalMatch(QString::fromUtf8(xml)); it.hasNext();)
        r << it.next().captured(1);
    return r;
}

QStringList Formas(TFrmFechaVenda& j) {
    QStringList l;
    for (const TFormaFechamento& f : j.CDSFormas.Linhas())
        l << f.TIPO + u':' + f.VALOR.ParaTextoXml(2);
    return l;
}

// The sale of one item of 48.00 on the screen; the sale's code.
int VendeQuarentaEOito(MundoCaixa& m) {
    // The screen refreshes the product from the back office: the price is set in both.
    m.sql(QStringLiteral("UPDATE PRODUTO SET VALOR_PRO = 48 WHERE COD_PRO = 1;"));
    m.fechamento().sqlRetaguarda(
        QStringLiteral("UPDATE PRODUTO SET PVENDA = 48 WHERE CODIGO = 1;"));
    TFrmVendasCaixa& tela = m.AbreTela();
    tela.ui.EdtCodBarra->setFocus();
    Digita(QStringLiteral("7891000000014"));
    EXPECT_EQ(TotalVenda, Currency::DeInteiro(48));
    return CodVendaAtual;
}

// The change display after the sale: its text and number of note lines.
struct TrocoVisto {
    QString texto;
    int notas = -1;
};

void RespondeTroco(RoteiroModal& roteiro, TrocoVisto& visto, const QString& foto) {
    roteiro.espera(QStringLiteral("Troco"), [&visto, foto](QDialog& d) {
        visto.texto = d.findChild<QLabel*>(QStringLiteral("Mostra"))->text();
        visto.notas = d.findChild<QTreeWidget*>(QStringLiteral("Notas"))->topLevelItemCount();
        Foto(d, foto);
        d.accept();
    });
}

// In the closing window: 50,00 in cash and OK; the authority's error is
// answered and printing offline declined.
void ConfirmaRejeitada(RoteiroModal& roteiro, TFrmFechaVenda& j, QString& erro, QString& offline) {
    DigitaNaForma(j, 1, QStringLiteral("50,00"));
    roteiro.espera(TituloVELK(), teste::Responde(erro));
    roteiro.espera(TituloVELK(), teste::Responde(offline, false));
    Tecla(Qt::Key_F5);
}

// The DANFE question at the end of a sale, answered No (no printer here).
void NaoImprime(RoteiroModal& roteiro, QString& pergunta) {
    roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
}

QString Pagamentos(MundoCaixa& m, int venda) {
    return m.terminal(QStringLiteral("SELECT LIST(COD_FORMA || ':' || VALOR, ' ') FROM (SELECT * "
                                     "FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = %1 ORDER BY "
                                     "COD_FORMA)")
                          .arg(venda));
}

// What every finished sale of 48.00 paid with 50.00 in cash leaves behind.
void ConfereVendaFechada(MundoCaixa& m, int venda) {
    EXPECT_EQ(s(m.terminal(
                  QStringLiteral("SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = %1").arg(venda))),
              "Autorizada");
    EXPECT_EQ(s(Pagamentos(m, venda)), "1:50.00 2:2.00");
    EXPECT_EQ(
        s(m.terminal(QStringLiteral("SELECT LIST(DESCRICAO || '|' || MODULO || '|' || VALOR) FROM "
                                    "NEWCAIXA_MOVIMENTOS WHERE COALESCE(CANCELADO, 0) = 0"))),
        "CAIXA[001]/VENDA[000000000]|VENDA_PDV|48.00");
    // Posted to the back office: one stock movement naming the receipt.
    const QString numero =
        m.terminal(QStringLiteral("SELECT NFCE_NUM FROM VENDAS WHERE COD_VEN = %1").arg(venda));
    EXPECT_EQ(
        s(m.fechamento().retaguarda(
            QStringLiteral("SELECT COUNT(*) FROM ES WHERE TIPO = 'S' AND ESTATUAL_MEDIO = 'A' AND "
                           "NNOTA = %1")
                .arg(numero))),
        "1");
    EXPECT_EQ(
        s(m.terminal(
            QStringLiteral("SELECT STATUS_EXPORTA FROM VENDAS WHERE COD_VEN = %1").arg(venda))),
        "1");
    // The screen is idle again.
    EXPECT_EQ(CodVendaAtual, 0);
    EXPECT_EQ(s(m.tela().ui.PanelNomeProduto->text()), "CAIXA LIVRE");
    EXPECT_TRUE(m.tela().ui.MemoItens->toPlainText().isEmpty());
}

const std::string ComandoGaveta = "1B 32 1B 74 02 1B 70 00 32 C8";

// The terminal's drawer behind the receipt printer's queue of a private CUPS,
// opened at the end of a sale paid with a form that opens it (cash).
struct Gaveta {
    velk::teste::CupsPrivado cups;
    QString fila;
    QString erro;

    Gaveta() {
        if (!cups.ativo()) {
            erro = cups.erro();
            return;
        }
        ImpressoraNFCe = QStringLiteral("Térmica Caixa 1");
        ModeloImpressora = 1;
        fila = velk::NomeFilaCups(ImpressoraNFCe);
        if (!cups.criaFila(fila, &erro))
            fila.clear();
        AbreGavetaFinal = true;
    }
    ~Gaveta() { AbreGavetaFinal = false; }
    bool pronta() const { return !fila.isEmpty(); }
    // The commands the drawer got once `quantidade` jobs are done.
    QStringList comandos(int quantidade) const {
        QStringList l;
        for (const int job : cups.aguardaJobs(fila, quantidade))
            l << QString::fromLatin1(cups.bytesDoJob(job).toHex(' ').toUpper());
        return l;
    }
};

} // namespace

// 48.00 paid with 50.00 in cash: the authority gets one payment of 50.00 and
// the change 2.00, the change display shows one 2-real note.
TEST(VendaCompleta, QuarentaEOitoPagosComCinquenta) {
    MundoCaixa m;
    Gaveta gaveta;
    ASSERT_TRUE(gaveta.pronta()) << s(gaveta.erro);
    const int venda = VendeQuarentaEOito(m);
    ASSERT_GT(venda, 0);
    TrocoVisto troco;
    QString pergunta;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
            auto& j = static_cast<TFrmFechaVenda&>(d);
            EXPECT_EQ(s(m.tela().ui.PanelNomeProduto->text()), "FECHAR VENDA");
            EXPECT_EQ(s(Formas(j).front()), "DN:48.00");
            DigitaNaForma(j, 1, QStringLiteral("50,00"));
            EXPECT_EQ(s(j.ui.EdtTroco->text()), "2,00");
            Foto(j, QStringLiteral("venda-completa-50-reais"));
            Tecla(Qt::Key_F5);
        });
        RespondeTroco(roteiro, troco, QStringLiteral("venda-completa-troco"));
        NaoImprime(roteiro, pergunta);
        m.tela().ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_F11);
    }
    EXPECT_EQ(s(pergunta), "Deseja Imprimir a NFC-e?");
    EXPECT_EQ(s(troco.texto), "R$ 2,00");
    EXPECT_EQ(troco.notas, 1);
    const auto pedidos = m.sefaz().requisicoes(ServicoSefaz::Autorizacao);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(Elementos(pedidos[0].mensagem, QStringLiteral("detPag")).size(), 1);
    EXPECT_EQ(Elementos(pedidos[0].mensagem, QStringLiteral("vPag")), QStringList{"50.00"});
    EXPECT_EQ(Elementos(pedidos[0].mensagem, QStringLiteral("vTroco")), QStringList{"2.00"});
    ConfereVendaFechada(m, venda);
    EXPECT_EQ(gaveta.comandos(1), QStringList{QString::fromStdString(ComandoGaveta)});
    Foto(m.tela(), QStringLiteral("venda-completa-caixa-livre"));
}

// The authority rejects (228) with the internet up: after the error the
// cashier answers No to printing offline; the sale stays open with every form
// at 0 and OK enabled. OK again is authorised and the first attempt's
// payments are stored once.
TEST(VendaCompleta, RejeicaoRespondidaNaoEDepoisAutorizada) {
    MundoCaixa m;
    m.sefaz().enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(104, 228));
    const int venda = VendeQuarentaEOito(m);
    ASSERT_GT(venda, 0);
    TrocoVisto troco;
    QString erro, offline, pergunta;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
            auto& j = static_cast<TFrmFechaVenda&>(d);
            ConfirmaRejeitada(roteiro, j, erro, offline);
            EXPECT_TRUE(j.isVisible());
            EXPECT_TRUE(j.ui.BtnOk->isEnabled());
            EXPECT_EQ(CodVendaAtual, venda);
            for (const TFormaFechamento& f : j.CDSFormas.Linhas())
                EXPECT_EQ(f.VALOR, Currency()) << s(f.DESCRICAO);
            Foto(j, QStringLiteral("venda-completa-rejeitada"));
            RespondeTroco(roteiro, troco, QStringLiteral("venda-completa-troco-apos-rejeicao"));
            NaoImprime(roteiro, pergunta);
            Ativa(j);
            Tecla(Qt::Key_F5);
        });
        m.tela().ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_F11);
    }
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro ao Enviar Nota:"))) << s(erro);
    EXPECT_TRUE(erro.contains(QStringLiteral("228"))) << s(erro);
    EXPECT_TRUE(offline.endsWith(QStringLiteral("Deseja Imprimir em modo Off-line?")))
        << s(offline);
    EXPECT_EQ(m.sefaz().requisicoes(ServicoSefaz::Autorizacao).size(), 2u);
    EXPECT_EQ(s(troco.texto), "R$ 2,00");
    ConfereVendaFechada(m, venda);
}

// The authority rejects (228) and the cashier gives the sale up: the closing
// window leaves and the sale is cancelled at the till. The money the closing
// stored before the issue never came in: no cash movement of it stays.
TEST(VendaCompleta, RejeitadaECanceladaNoCaixaSemMovimento) {
    MundoCaixa m;
    m.sefaz().enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(104, 228));
    const int venda = VendeQuarentaEOito(m);
    ASSERT_GT(venda, 0);
    QString erro, offline, movimentos;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
            auto& j = static_cast<TFrmFechaVenda&>(d);
            ConfirmaRejeitada(roteiro, j, erro, offline);
            movimentos = m.terminal(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE "
                                                   "COALESCE(CANCELADO, 0) = 0"));
            j.reject();
        });
        m.tela().ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_F11);
    }
    EXPECT_TRUE(erro.contains(QStringLiteral("228"))) << s(erro);
    EXPECT_EQ(s(movimentos), "1");
    m.tela().CancelaTudo();
    EXPECT_EQ(
        s(m.terminal(
            QStringLiteral("SELECT CANCELADA_VEN FROM VENDAS WHERE COD_VEN = %1").arg(venda))),
        "1");
    EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE "
                                          "COALESCE(CANCELADO, 0) = 0"))),
              "0");
}

// Automatic closing (a quote turned into a receipt without the operator):
// OK is pressed at show, nothing is asked (the issue runs silent), the drawer
// stays shut and the window closes by its own timer.
TEST(VendaCompleta, FechamentoAutomatico) {
    MundoCaixa m;
    Gaveta gaveta;
    ASSERT_TRUE(gaveta.pronta()) << s(gaveta.erro);
    const int venda = VendeQuarentaEOito(m);
    ASSERT_GT(venda, 0);
    FechamentoAutomatico = true;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
            // The window confirmed at show; it closes by itself.
            EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.isVisible(); }, 120000));
        });
        Tecla(Qt::Key_F11);
    }
    FechamentoAutomatico = false;
    EXPECT_FALSE(EmissaoSilenciosa);
    EXPECT_EQ(s(m.terminal(
                  QStringLiteral("SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = %1").arg(venda))),
              "Autorizada");
    EXPECT_EQ(s(Pagamentos(m, venda)), "1:48.00 2:0.00");
    EXPECT_EQ(CodVendaAtual, 0);
    EXPECT_EQ(s(m.tela().ui.PanelNomeProduto->text()), "CAIXA LIVRE");
    // The drawer got nothing from the sale: the only job is the one opened now
    // (a queue prints its jobs in order).
    AbreGaveta(TipoEmissor, IndiceGaveta);
    EXPECT_EQ(gaveta.comandos(1), QStringList{QString::fromStdString(ComandoGaveta)});
}

// The terminal database shut down by its administrator in the middle of a
// sale (gfix -shut full -force 0) and brought back online: while it is down
// the next item and F11 say which database cannot be reached and the open
// sale stays as it was; once it is back the item goes in, the closing window
// lists the payment forms and the sale is issued and closed, with no restart.
TEST(VendaCompleta, BancoDoTerminalDesligadoEReligadoNaVenda) {
    MundoCaixa m;
    const int venda = VendeQuarentaEOito(m);
    ASSERT_GT(venda, 0);
    velk::teste::BancoFirebirdTeste& banco = m.fechamento().venda().banco().terminal();
    const std::string inacessivel =
        s(TextoBancoInacessivel(QStringLiteral("127.0.0.1"), banco.caminho()) +
          QStringLiteral("\n\n"));

    const QString itensNaTela = m.tela().ui.MemoItens->toPlainText();
    banco.desliga();
    QString aviso, avisoF11;
    {
        RoteiroModal roteiro;
        roteiro.espera(TituloVELK(), [&aviso](QDialog& d) {
            Foto(d, QStringLiteral("venda-banco-desligado"));
            teste::Responde(aviso)(d);
        });
        m.tela().ui.EdtCodBarra->setFocus();
        Digita(QStringLiteral("7891000000014"));
    }
    {
        RoteiroModal roteiro;
        roteiro.espera(TituloVELK(), teste::Responde(avisoF11));
        Ativa(m.tela());
        m.tela().ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_F11);
    }
    EXPECT_EQ(s(aviso).rfind(inacessivel, 0), 0u) << s(aviso);
    EXPECT_NE(s(aviso).find("shutdown"), std::string::npos) << s(aviso);
    EXPECT_EQ(s(avisoF11).rfind(inacessivel, 0), 0u) << s(avisoF11);
    // The open sale as it was: its item on the screen, the entry line ready.
    EXPECT_EQ(CodVendaAtual, venda);
    EXPECT_EQ(TotalVenda, Currency::DeInteiro(48));
    EXPECT_TRUE(m.tela().ui.EdtCodBarra->isEnabled());
    EXPECT_EQ(m.tela().ui.MemoItens->toPlainText(), itensNaTela);
    Foto(m.tela(), QStringLiteral("venda-banco-desligado-tela"));

    banco.religa();
    Ativa(m.tela());
    m.tela().ui.EdtCodBarra->clear();
    m.tela().ui.EdtCodBarra->setFocus();
    Digita(QStringLiteral("7891000000014"));
    EXPECT_EQ(TotalVenda, Currency::DeInteiro(96));
    EXPECT_EQ(
        s(m.terminal(
            QStringLiteral("SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN = %1").arg(venda))),
        "2");
    TrocoVisto troco;
    QString pergunta;
    QStringList formas;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
            auto& j = static_cast<TFrmFechaVenda&>(d);
            formas = Formas(j);
            DigitaNaForma(j, 1, QStringLiteral("100,00"));
            Foto(j, QStringLiteral("venda-banco-religado-fechamento"));
            Tecla(Qt::Key_F5);
        });
        RespondeTroco(roteiro, troco, QStringLiteral("venda-banco-religado-troco"));
        NaoImprime(roteiro, pergunta);
        m.tela().ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_F11);
    }
    ASSERT_FALSE(formas.isEmpty());
    EXPECT_EQ(s(formas.front()), "DN:96.00");
    EXPECT_EQ(s(troco.texto), "R$ 4,00");
    EXPECT_EQ(s(m.terminal(
                  QStringLiteral("SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = %1").arg(venda))),
              "Autorizada");
    EXPECT_EQ(s(Pagamentos(m, venda)), "1:100.00 2:4.00");
    EXPECT_EQ(CodVendaAtual, 0);
    EXPECT_EQ(s(m.tela().ui.PanelNomeProduto->text()), "CAIXA LIVRE");
}

// A box of water is counted in units against the stock the back office has,
// as the bottle's own barcode is: the terminal's copy (336) is refreshed from
// the back office (318) first, so 27 boxes (324 bottles) are refused as 320
// bottles are, and 26 boxes (312) are sold.
TEST(VendaCompleta, CaixaConfereOEstoqueDoVELK) {
    struct Caso {
        const char* entrada;
        bool recusada;
        const char* quantidade; // of the item written
    };
    const Caso casos[] = {
        {"27*7891000000373", true, ""},
        {"320*7891000000250", true, ""},
        {"26*7891000000373", false, "312.0000"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.entrada);
        MundoCaixa m(false);
        m.sql(QStringLiteral("UPDATE ESTOQUE SET ESTOQUE = 336 WHERE COD_PRO = 25;"));
        m.fechamento().sqlRetaguarda(
            QStringLiteral("UPDATE PRODUTO SET ESTMEDIO = 318 WHERE CODIGO = 25;"));
        TFrmVendasCaixa& tela = m.AbreTela();
        QString aviso;
        {
            RoteiroModal roteiro;
            if (c.recusada)
                roteiro.espera(QStringLiteral("Sem estoque"), teste::Responde(aviso));
            tela.ui.EdtCodBarra->setFocus();
            Digita(QString::fromLatin1(c.entrada));
            EXPECT_EQ(roteiro.vistas(), c.recusada ? 1 : 0);
        }
        EXPECT_EQ(s(aviso), c.recusada ? "Verifique o estoque do produto." : "");
        EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT CAST(ESTOQUE AS NUMERIC(18,0)) FROM ESTOQUE "
                                              "WHERE COD_PRO = 25"))),
                  "318");
        const QString item =
            CodVendaAtual > 0
                ? m.terminal(
                      QStringLiteral("SELECT LIST(QUANT) FROM ITENS_VENDA WHERE COD_VEN = %1")
                          .arg(CodVendaAtual))
                : QString();
        EXPECT_EQ(s(item), c.quantidade);
    }
}
