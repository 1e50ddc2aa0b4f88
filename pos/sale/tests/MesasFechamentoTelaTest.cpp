// Billing a tab from the table window, driven with keys as a waiter or a
// cashier would: F5 prints the check with the service charge, Alt+C forces
// the charge, F6 asks before billing an unchecked tab and opens the sale
// screen for the whole tab, F3 picks items and quantities, sells them at the
// checkout against the fake tax authority and leaves the rest on the tab.
#include "CupsPrivado.h"
#include "MundoCaixa.h"
#include "TelaTeste.h"
#include "UDM.h"
#include "UFechaVenda.h"
#include "UMesas.h"
#include "UMesasFechamento.h"
#include "UMultiThreadNew.h"
#include "UPagamentosEfetuados.h"
#include "UPortas.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "UVendasCaixaDocumentos.h"
#include "UVendeItens.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using teste::Foto;
using teste::s;
using velk::Currency;
using velk::teste::RoteiroModal;

namespace {

void Tecla(int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* alvo = QApplication::focusWidget();
    ASSERT_NE(alvo, nullptr);
    QTest::keyClick(alvo, static_cast<Qt::Key>(tecla), mods);
    QCoreApplication::processEvents();
}

void Ativa(QWidget& janela) {
    janela.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&janela));
}

// Table 12 with tab 7 opened today at 09:15 on the checkout's world; the
// table windows' connection pointed at the terminal.
struct MundoMesas {
    teste::MundoCaixa caixa;

    MundoMesas(bool emissao, const QString& itens) : caixa(emissao) {
        caixa.sql(QStringLiteral(
                      "INSERT INTO MESAS_ADICIONAIS (COD, COD_EMP, DESCRICAO) VALUES (12, 1, "
                      "'000012');"
                      "INSERT INTO CONTA_CLIENTE (CODIGO, CONTA, COD_EMP, COD_CAI, "
                      "DATA_ABERTURA, HORA_ABERTURA, STATUS) VALUES (7, 12, 1, 1, '2025-03-14', "
                      "'09:15:00', 0);") +
                  itens);
        DM->IBServer.Server = DM->IBDatabase.Server;
        DM->IBServer.Database = DM->IBDatabase.Database;
        ConectadoVELK = false;     // the daily imports of the sale screen's show stay off
        RegistraDocumentosVenda(); // the sale screen's modes of a tab, as the program does
    }
    ~MundoMesas() {
        mesas.reset();
        for (const char* nome : {"AtualizaPreVenda", "AtualizaContaCliente", "AbreContaVenda",
                                 "TFrmConsOrcamento", "TFrmConsOrcamentoVelk"})
            RegistraJanela(QString::fromLatin1(nome), {});
        ListaMultiThread.TerminarTodos();
        DM->IBServer.Disconnect();
        CodContaAtual = 0;
    }
    std::unique_ptr<TFrmMesas> mesas;

    // The table window with table 12 entered.
    TFrmMesas& AbreMesa() {
        mesas = std::make_unique<TFrmMesas>();
        mesas->show();
        Ativa(*mesas);
        mesas->EdtMesa->setFocus();
        mesas->EdtMesa->setText(QStringLiteral("12"));
        mesas->EdtMesaExit();
        EXPECT_EQ(CodContaAtual, 7);
        return *mesas;
    }
    QString itens() {
        return caixa.terminal(QStringLiteral(
            "SELECT LIST(ORDEM || ':' || COD_PRO || ':' || QUANT || ':' || VALOR, ' ') FROM "
            "(SELECT * FROM ITENS_CONTA_CLIENTE WHERE CODIGO = 7 ORDER BY ORDEM)"));
    }
};

const QString ItensComServico = QStringLiteral(
    "UPDATE PARAMETROS SET REST_USA_COMISSAO = '%1', REST_SERVICO = '30', REST_COMISSAO = '10';"
    "UPDATE PRODUTO SET ICMS_CF_EST = 9 WHERE COD_PRO = 3;"
    "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, COD_VEND, QUANT, VALOR, COD_EMP, "
    "CANCELADO) VALUES (7, 1, 1, 2, 2, 15, 1, 0);"
    "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, COD_VEND, QUANT, VALOR, COD_EMP, "
    "CANCELADO) VALUES (7, 2, 3, 2, 1, 5, 1, 0);"
    "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, COD_VEND, QUANT, VALOR, COD_EMP, "
    "CANCELADO) VALUES (7, 3, 2, 2, 1, 40, 1, 1);"
    "INSERT INTO ADIANTAMENTO_CONTA_CLIENTE VALUES (7, 1, 5, 'PIX');");

struct Impressora {
    velk::teste::CupsPrivado cups;
    QString fila;
    QString erro;
    Impressora() {
        ImpressoraNFCe = QStringLiteral("Térmica Salão");
        ModeloImpressora = 1;
        fila = velk::NomeFilaCups(ImpressoraNFCe);
        if (!cups.ativo() || !cups.criaFila(fila, &erro))
            fila.clear();
    }
    QByteArray job(int n) {
        const QList<int> jobs = cups.aguardaJobs(fila, n);
        return jobs.size() >= n ? cups.bytesDoJob(jobs[n - 1]) : QByteArray();
    }
};

} // namespace

// F5 twice: the service charge (10 % of the 30.00 that are not services nor
// cancelled) is added once and re-priced, the check reaches the receipt
// printer with the cancelled line and the advance, and the tab is checked.
TEST(MesasConta, ConferenciaComComissao) {
    MundoMesas w(false, ItensComServico.arg(QStringLiteral("S")));
    Impressora impressora;
    ASSERT_FALSE(impressora.fila.isEmpty()) << s(impressora.erro);
    TFrmMesas& j = w.AbreMesa();
    Tecla(Qt::Key_F5);
    EXPECT_EQ(s(w.itens()), "1:1:2.000:15.00 2:3:1.000:5.00 3:2:1.000:40.00 4:30:1.000:3.00");
    EXPECT_EQ(j.TotalMesa(), Currency::DeInteiro(38));
    EXPECT_EQ(QApplication::focusWidget(), j.EdtMesa);
    Foto(j, QStringLiteral("mesas-conferencia"));
    const QByteArray cheque = impressora.job(1);
    EXPECT_TRUE(cheque.contains("Mesa: 000012")) << cheque.toStdString();
    EXPECT_TRUE(cheque.contains("Data: 14/03/2025 Hora:09:15:00"));
    EXPECT_TRUE(cheque.contains("CANCELADO    -40,00"));
    EXPECT_TRUE(cheque.contains("TOTAL:     38,00"));
    EXPECT_TRUE(cheque.contains("FALTA PAGAR:     33,00"));
    EXPECT_EQ(
        s(w.caixa.terminal(QStringLiteral(
            "SELECT COO || '|' || COD_CAI || '|' || CER FROM CONTA_CLIENTE WHERE CODIGO = 7"))),
        "0|1|1");
    // Another round after more consumption: the same service row, re-priced.
    w.caixa.sql(
        QStringLiteral("UPDATE ITENS_CONTA_CLIENTE SET QUANT = 3 WHERE CODIGO = 7 AND ORDEM = 1;"));
    Tecla(Qt::Key_F5);
    EXPECT_EQ(s(w.itens()), "1:1:3.000:15.00 2:3:1.000:5.00 3:2:1.000:40.00 4:30:1.000:4.50");
    EXPECT_TRUE(impressora.job(2).contains("FALTA PAGAR:     49,50"));
}

// With the setting off F5 adds no charge; Alt+C adds it anyway.
TEST(MesasConta, AltCForcaAComissao) {
    MundoMesas w(false, ItensComServico.arg(QStringLiteral("N")));
    ImpressoraNFCe = QStringLiteral("/nao/existe/impressora");
    TFrmMesas& j = w.AbreMesa();
    QString erro;
    {
        RoteiroModal roteiro;
        roteiro.espera(TituloVELK(), teste::Responde(erro));
        Tecla(Qt::Key_F5);
    }
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro ao imprimir a conferência:"))) << s(erro);
    EXPECT_EQ(s(w.itens()), "1:1:2.000:15.00 2:3:1.000:5.00 3:2:1.000:40.00");
    Ativa(j);
    // Alt+C on the active window, where "&Cancelar" would also claim it.
    Tecla(Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(s(w.itens()), "1:1:2.000:15.00 2:3:1.000:5.00 3:2:1.000:40.00 4:30:1.000:3.00");
    EXPECT_EQ(j.DBGrid1->rowCount(), 4);
    Foto(j, QStringLiteral("mesas-alt-c"));
}

namespace {

// The map's item of a table caption; null when the map does not show it.
QListWidgetItem* ItemDoMapa(TFrmMesas& j, const QString& legenda) {
    for (int i = 0; i < j.MostraMesas->count(); ++i)
        if (j.MostraMesas->item(i)->text() == legenda)
            return j.MostraMesas->item(i);
    return nullptr;
}

} // namespace

// F6 on a tab never checked: No changes nothing; Yes and "Deseja imprimir?"
// open the sale screen in its whole-tab mode, which sells the tab's 50.00;
// the closing takes the 20.00 of advances as cash once, leaving 30.00 due;
// the NFC-e is authorised, the tab closed and the map shows the table free.
TEST(MesasConta, RecebimentoDaContaInteira) {
    MundoMesas w(true, QStringLiteral(
                           "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, COD_VEND, "
                           "QUANT, VALOR, COD_EMP, CANCELADO) VALUES (7, 1, 1, 2, 2, 15, 1, 0);"
                           "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, COD_VEND, "
                           "QUANT, VALOR, COD_EMP, CANCELADO) VALUES (7, 2, 2, 2, 1, 20, 1, 0);"
                           "INSERT INTO ADIANTAMENTO_CONTA_CLIENTE VALUES (7, 1, 12.5, 'PIX');"
                           "INSERT INTO ADIANTAMENTO_CONTA_CLIENTE VALUES (7, 2, 7.5, 'PADRAO');"));
    TFrmMesas& j = w.AbreMesa();
    ASSERT_TRUE(QTest::qWaitFor(
        [&j] {
            QListWidgetItem* i = ItemDoMapa(j, QStringLiteral("12"));
            return i && TFrmMesas::ImagemItem(i) == 1;
        },
        60000));
    QString pergunta, imprimir, danfe;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Atenção"), teste::Responde(pergunta, false));
        Tecla(Qt::Key_F6);
    }
    EXPECT_EQ(s(pergunta), "Deseja imprimir o cupom sem fazer a conferência?");
    EXPECT_EQ(CodContaFaturada, 0);
    EXPECT_EQ(s(w.caixa.terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS"))), "0");
    int tag = -1, faturada = -1, venda = 0;
    Currency total, falta, adiantado;
    QStringList pagamentos;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Atenção"), teste::Responde(pergunta))
            .espera(QStringLiteral("Tavorin - Fechamento"), teste::Responde(imprimir, false))
            .espera(QStringLiteral("VELK NFC-e"), [&](QDialog& d) {
                auto& tela = static_cast<TFrmVendasCaixa&>(d);
                tela.Timer1.stop();
                tela.RecadoGerente.stop();
                tela.TROCA_MEN.stop();
                ListaMultiThread.TerminarTodos();
                tag = tela.Tag;
                faturada = CodContaFaturada;
                total = TotalVenda;
                venda = CodVendaAtual;
                Foto(tela, QStringLiteral("mesas-recebimento-tela-venda"));
                // The closing window opened and left with Esc, then opened again:
                // the advances are registered once.
                roteiro.espera(QStringLiteral("Fechamento da Venda"), [](QDialog& f) {
                    Ativa(f);
                    Tecla(Qt::Key_Escape);
                });
                Ativa(tela);
                tela.ui.EdtCodBarra->setFocus();
                Tecla(Qt::Key_F11);
                roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& f) {
                    auto& fecha = static_cast<TFrmFechaVenda&>(f);
                    falta = TotalVenda - DescontoFechamento - TotalPagoVenda;
                    adiantado = TotalPagoVenda;
                    for (const TPagamentoEfetuado& p : PagamentosEfetuados.Linhas())
                        pagamentos << p.DESCRICAO + u':' + p.VALOR.ParaTextoXml(2);
                    EXPECT_EQ(s(fecha.CDSFormas.Linhas().front().VALOR.ParaTextoXml(2)), "30.00");
                    Foto(fecha, QStringLiteral("mesas-recebimento-fechamento"));
                    roteiro.espera(TituloVELK(), teste::Responde(danfe, false));
                    Ativa(fecha);
                    Tecla(Qt::Key_F5);
                });
                Ativa(tela);
                tela.ui.EdtCodBarra->setFocus();
                Tecla(Qt::Key_F11);
            });
        Ativa(j);
        Tecla(Qt::Key_F6);
    }
    EXPECT_EQ(s(imprimir), "Deseja imprimir?");
    EXPECT_EQ(tag, 1);
    EXPECT_EQ(faturada, 7);
    EXPECT_EQ(total, Currency::DeInteiro(50));
    EXPECT_EQ(adiantado, Currency::DeInteiro(20));
    EXPECT_EQ(falta, Currency::DeInteiro(30));
    EXPECT_EQ(pagamentos, QStringList{QStringLiteral("DINHEIRO:20.00")});
    EXPECT_EQ(s(danfe), "Deseja Imprimir a NFC-e?");
    ASSERT_GT(venda, 0);
    EXPECT_EQ(s(w.caixa.terminal(
                  QStringLiteral("SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = %1").arg(venda))),
              "Autorizada");
    EXPECT_EQ(s(w.caixa.terminal(QStringLiteral("SELECT SUM(VALOR) FROM VENDAS_FORMAS_PAGAMENTO "
                                                "WHERE COD_VENDA = %1 AND COD_FORMA = 1")
                                     .arg(venda))),
              "50");
    EXPECT_EQ(
        s(w.caixa.terminal(QStringLiteral("SELECT STATUS FROM CONTA_CLIENTE WHERE CODIGO = 7"))),
        "1");
    // The hand-over ends with the sale screen; the map shows the table free.
    EXPECT_EQ(CodContaFaturada, 0);
    EXPECT_EQ(MesaImpressao, 0);
    Ativa(j);
    EXPECT_TRUE(QTest::qWaitFor(
        [&j] {
            QListWidgetItem* i = ItemDoMapa(j, QStringLiteral("12"));
            return i && TFrmMesas::ImagemItem(i) == 0;
        },
        60000));
    Foto(j, QStringLiteral("mesas-recebimento-mesa-livre"));
}

namespace {

const QString ItensParaSelecao = QStringLiteral(
    "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, COD_VEND, QUANT, VALOR, COD_EMP, "
    "CANCELADO) VALUES (7, 1, 1, 2, 2, 15, 1, 0);"
    "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, COD_VEND, QUANT, VALOR, COD_EMP, "
    "CANCELADO) VALUES (7, 2, 2, 2, 1, 10, 1, 0);"
    "INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, COD_VEND, QUANT, VALOR, COD_EMP, "
    "CANCELADO) VALUES (7, 3, 4, 2, 1, 9, 1, 1);");

// A removal from the tab refused by the database.
const QString RemocaoRecusada = QStringLiteral(
    "CREATE EXCEPTION E_REMOCAO_TESTE 'remocao recusada';\n"
    "SET TERM ^ ;\n"
    "CREATE TRIGGER T_REMOCAO_TESTE FOR ITENS_CONTA_CLIENTE BEFORE DELETE AS BEGIN EXCEPTION "
    "E_REMOCAO_TESTE; END^\n"
    "SET TERM ; ^\n");

// In the selection window: nothing marked at first and F6 refused; F3 marks
// all; F2 on the first item, 3 (above its 2) is put back with its message,
// then 1 is kept; F6 confirms.
// `depois` queues the windows that follow the selection.
void EscolheUmDoPrimeiroETodoOSegundo(RoteiroModal& roteiro, QDialog& d, QStringList& vistas,
                                      const std::function<void()>& depois) {
    auto& sel = static_cast<TfrmSelecionaItens&>(d);
    Ativa(sel);
    TListaItens& lista = *sel.ListaItens;
    ASSERT_EQ(lista.Count(), 2); // the cancelled item is not offered
    EXPECT_EQ(lista.QuantidadeSelecionada(), 0);
    EXPECT_EQ(s(lista.GetItensPedido(0).FCheckBox->text()), "1) 1 - ARROZ BRANCO TIPO 1 5KG");
    EXPECT_EQ(s(lista.GetItensPedido(0).FLabel->text()), "x 2,000");
    Foto(sel, QStringLiteral("mesas-selecao-inicio"));
    QString texto;
    roteiro.espera(QStringLiteral("Seleção de itens"), teste::Responde(texto));
    Tecla(Qt::Key_F6);
    vistas << texto;
    EXPECT_TRUE(sel.isVisible());
    Ativa(sel);
    Tecla(Qt::Key_F3);
    EXPECT_EQ(lista.QuantidadeSelecionada(), 2);
    TItemConta& arroz = lista.GetItensPedido(0);
    arroz.FCheckBox->setFocus();
    Tecla(Qt::Key_F2);
    EXPECT_EQ(sel.focusWidget(), arroz.FEdt);
    QTest::keyClicks(arroz.FEdt, QStringLiteral("3"));
    roteiro.espera(QStringLiteral("Seleção de Itens"), teste::Responde(texto));
    Tecla(Qt::Key_Return);
    vistas << texto;
    EXPECT_EQ(s(arroz.FEdt->text()), "2,000");
    EXPECT_EQ(sel.focusWidget(), arroz.FEdt);
    Ativa(sel);
    arroz.FEdt->setFocus();
    arroz.FEdt->selectAll();
    QTest::keyClicks(arroz.FEdt, QStringLiteral("1"));
    Tecla(Qt::Key_Return);
    EXPECT_EQ(arroz.QauntEdit(), Currency::DeInteiro(1));
    Foto(sel, QStringLiteral("mesas-selecao-escolhida"));
    depois();
    Tecla(Qt::Key_F6);
    EXPECT_FALSE(sel.isVisible());
}

struct VendaVista {
    int tag = -1;
    Currency total;
    QString painel;
    int venda = 0;
};

// The sale screen of the picked items: F11, the amount due in cash, OK (no
// change to show), the DANFE question answered No.
// With `cancela` item 2 of the sale is cancelled first (F6, no release password set).
void FechaAVenda(RoteiroModal& roteiro, QDialog& d, VendaVista& vista, QString* erro,
                 bool cancela) {
    auto& tela = static_cast<TFrmVendasCaixa&>(d);
    tela.Timer1.stop();
    tela.RecadoGerente.stop();
    tela.TROCA_MEN.stop();
    ListaMultiThread.TerminarTodos();
    vista.tag = tela.Tag;
    vista.venda = CodVendaAtual;
    if (cancela) {
        roteiro.espera(QStringLiteral("Cancelamento de Item"), [](QDialog& j) {
            auto* item = j.findChild<QLineEdit*>(QStringLiteral("EdtItem"));
            QTest::keyClicks(item, QStringLiteral("2"));
            QTest::keyClick(item, Qt::Key_Return);
            QTest::keyClick(j.findChild<QLineEdit*>(QStringLiteral("EdtSenha")), Qt::Key_Return);
        });
        Ativa(tela);
        tela.ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_F6);
    }
    vista.total = TotalVenda;
    Foto(tela, QStringLiteral("mesas-selecao-tela-venda"));
    QString danfe;
    roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& f) {
        // The tab's update comes before the change display.
        if (erro)
            roteiro.espera(QStringLiteral("VELK NFCe"), teste::Responde(*erro));
        roteiro.espera(TituloVELK(), teste::Responde(danfe, false));
        Ativa(f);
        Tecla(Qt::Key_F5);
    });
    Ativa(tela);
    tela.ui.EdtCodBarra->setFocus();
    Tecla(Qt::Key_F11);
    vista.painel = tela.ui.PanelNomeProduto->text();
}

} // namespace

// F3, picking 1 of the 2 rice and the whole beans, sold and authorised: the
// tab keeps 1 rice (and its cancelled item) and stays open; beans cancelled
// in the sale stay whole on the tab. With the removal
// refused by the database the tab is left as it was, the message shown, and
// the checkout still returns to idle.
TEST(MesasConta, SelecaoDeItensVendidaNoCaixa) {
    struct Caso {
        bool recusa;
        bool cancela; // the beans cancelled in the sale stay whole on the tab
        const char* total;
        const char* vendidos;
        const char* itens;
        const char* mensagem;
    };
    for (const Caso& c :
         {Caso{false, false, "25", "1:1.0000 2:1.0000", "1:1:1.000:15.00 3:4:1.000:9.00", ""},
          Caso{false, true, "15", "1:1.0000", "1:1:1.000:15.00 2:2:1.000:10.00 3:4:1.000:9.00", ""},
          Caso{true, false, "25", "1:1.0000 2:1.0000",
               "1:1:2.000:15.00 2:2:1.000:10.00 3:4:1.000:9.00",
               "Erro ao atualizar a Conta do Cliente"}}) {
        MundoMesas w(true, ItensParaSelecao + (c.recusa ? RemocaoRecusada : QString()));
        TFrmMesas& j = w.AbreMesa();
        QStringList vistas;
        VendaVista venda;
        QString imprimir, erro;
        {
            RoteiroModal roteiro;
            roteiro.espera(QStringLiteral("Selecione os itens"), [&](QDialog& d) {
                EscolheUmDoPrimeiroETodoOSegundo(roteiro, d, vistas, [&] {
                    roteiro
                        .espera(QStringLiteral("Tavorin - Fechamento"),
                                teste::Responde(imprimir, false))
                        .espera(QStringLiteral("VELK NFC-e"), [&](QDialog& v) {
                            FechaAVenda(roteiro, v, venda, c.recusa ? &erro : nullptr, c.cancela);
                        });
                });
            });
            Ativa(j);
            Tecla(Qt::Key_F3);
        }
        EXPECT_EQ(vistas, (QStringList{QStringLiteral("Nenhum Item Selecionado"),
                                       QStringLiteral("Quantidade Informada Maior que a "
                                                      "quantidade real")}));
        EXPECT_EQ(s(imprimir), "Deseja imprimir?");
        EXPECT_EQ(venda.tag, 3);
        EXPECT_EQ(s(venda.total.ParaTextoXml(0)), c.total);
        EXPECT_EQ(s(venda.painel), "CAIXA LIVRE");
        EXPECT_EQ(s(erro), c.mensagem);
        EXPECT_EQ(
            s(w.caixa.terminal(QStringLiteral("SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = %1")
                                   .arg(venda.venda))),
            "Autorizada");
        EXPECT_EQ(
            s(w.caixa.terminal(
                QStringLiteral(
                    "SELECT LIST(COD_PRO || ':' || QUANT, ' ') FROM (SELECT * FROM ITENS_VENDA "
                    "WHERE COD_VEN = %1 ORDER BY ORDEM)")
                    .arg(venda.venda))),
            c.vendidos);
        EXPECT_EQ(s(w.itens()), c.itens);
        EXPECT_EQ(s(w.caixa.terminal(
                      QStringLiteral("SELECT STATUS FROM CONTA_CLIENTE WHERE CODIGO = 7"))),
                  "0");
        // The table window shows the tab as the closing left it.
        EXPECT_EQ(CodContaAtual, 7);
        EXPECT_EQ(j.QBuscaItens.size(), c.recusa || c.cancela ? 3 : 2);
        EXPECT_EQ(frmSelecionaItens, nullptr);
        Foto(j, c.recusa    ? QStringLiteral("mesas-selecao-recusada")
                : c.cancela ? QStringLiteral("mesas-selecao-item-cancelado")
                            : QStringLiteral("mesas-selecao-depois"));
    }
}

// Esc in the selection window bills nothing: no sale screen, the tab untouched.
TEST(MesasConta, SelecaoCanceladaNaoFatura) {
    MundoMesas w(false, ItensParaSelecao);
    TFrmMesas& j = w.AbreMesa();
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Selecione os itens"), [](QDialog& d) {
            Ativa(d);
            Tecla(Qt::Key_F3);
            Tecla(Qt::Key_Escape);
        });
        Ativa(j);
        Tecla(Qt::Key_F3);
    }
    EXPECT_EQ(s(w.itens()), "1:1:2.000:15.00 2:2:1.000:10.00 3:4:1.000:9.00");
    EXPECT_EQ(s(w.caixa.terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS"))), "0");
}
