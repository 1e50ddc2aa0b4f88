// Card payment in the closing window against the fake card client library in
// the program folder: a whole sale paid by card as a cashier would, two
// cards with the second refused, the cheque consultation refused, a missing
// library, a terminal without card payment, the main menu's administration,
// and the typed-field window.
#include "MundoCaixa.h"
#include "TeclasFechamento.h"
#include "TelaTeste.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UDialog.h"
#include "UEntradaTef.h"
#include "UFechaVenda.h"
#include "UFechaVendaTEF.h"
#include "UFisTEFArquivo.h"
#include "ULog.h"
#include "UMenTef.h"
#include "UPagamentosEfetuados.h"
#include "URelogio.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using teste::Digita;
using teste::DigitaNaForma;
using teste::Foto;
using teste::MundoCaixa;
using teste::s;
using teste::Tecla;
using velk::Currency;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

const QString Pan = QStringLiteral("4111111111111111");

QString Conteudo(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// The fake card client library in the program folder (where the closing
// window looks for it), its script and its record of calls.
struct CartaoFalso {
    QString pasta = velk::PastaPrograma();
    QString biblioteca = pasta + QStringLiteral("libCliSiTef32I.so");

    explicit CartaoFalso(bool comBiblioteca) {
        QFile::remove(biblioteca);
        if (comBiblioteca)
            EXPECT_TRUE(QFile::copy(
                QStringLiteral(VELK_CLISITEF_FALSA_DIR "/completa/libCliSiTef32I.so"), biblioteca));
        qputenv("VELK_CLISITEF_ROTEIRO", QFile::encodeName(pasta + QStringLiteral("roteiro.txt")));
        qputenv("VELK_CLISITEF_REGISTRO",
                QFile::encodeName(pasta + QStringLiteral("registro.txt")));
        QFile::remove(pasta + QStringLiteral("registro.txt"));
    }
    void roteiro(const QStringList& linhas) const {
        QFile f(pasta + QStringLiteral("roteiro.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((linhas.join(u'\n') + u'\n').toLatin1());
    }
    // The calls of one entry point, in order.
    QStringList registro(const QString& funcao) const {
        QStringList r;
        for (const QString& l : Conteudo(pasta + QStringLiteral("registro.txt")).split(u'\n'))
            if (l.startsWith(funcao + u'|'))
                r << l;
        return r;
    }
    bool usada() const { return QFile::exists(pasta + QStringLiteral("registro.txt")); }
};

// A terminal with card payment (the interactive client), the credit card
// form 4 and three more card forms, a sale of one item of 80.00 on the screen.
struct MundoCartao {
    MundoCaixa m;
    CartaoFalso cartao;
    int venda = 0;

    explicit MundoCartao(bool comBiblioteca = true, bool comTEF = true) : cartao(comBiblioteca) {
        UsaTEF = comTEF;
        TipoTEF = comTEF ? 4 : 0;
        IdLojaTEF = QStringLiteral("00000000");
        IPServidorTEF = QStringLiteral("127.0.0.1");
        IdTerminalTEF = QStringLiteral("SE000001");
        EscalaEsperaTEF = 0;
        const QString forma = QStringLiteral(
            "INSERT INTO FORMAS_PAGAMENTO (CODIGO, DESCRICAO, TIPO, USA_TEF, ABRE_GAVETA, "
            "USAR_CONTAS_RECEBER, USAR_CONTAS_PAGAR, TABELA_PRECO, CONCEDER_DESCONTO, "
            "USAR_PAF_ECF) "
            "VALUES (%1, '%2', '%3', 'S', 'N', 'S', 'S', 0, 'S', 'S');"
            "INSERT INTO INDICE_FORMA_PAGAMENTO (COD_CAIXA, COD_EMP, COD_FORMA, INDICE, "
            "DESCRICAO_ECF) VALUES (1, 1, %1, '%4', '%5');");
        m.sql(QStringLiteral("UPDATE FORMAS_PAGAMENTO SET USA_TEF = 'S', DESCRICAO = 'CARTAO "
                             "CREDITO' WHERE CODIGO = 4;"
                             "UPDATE INDICE_FORMA_PAGAMENTO SET DESCRICAO_ECF = 'CARTAO CREDITO' "
                             "WHERE COD_FORMA = 4;") +
              forma.arg(21).arg(QStringLiteral("CARTAO DEBITO"), QStringLiteral("CD"),
                                QStringLiteral("05"), QStringLiteral("CARTAO DEBITO")) +
              forma.arg(22).arg(QStringLiteral("CARTAO CREDITO 2"), QStringLiteral("CA"),
                                QStringLiteral("06"), QStringLiteral("CARTAO CREDITO")) +
              forma.arg(23).arg(QStringLiteral("CONSULTA CHEQUE"), QStringLiteral("CC"),
                                QStringLiteral("07"), QStringLiteral("CHEQUE")));
        m.sql(QStringLiteral("UPDATE PRODUTO SET VALOR_PRO = 80 WHERE COD_PRO = 1;"));
        m.fechamento().sqlRetaguarda(
            QStringLiteral("UPDATE PRODUTO SET PVENDA = 80 WHERE CODIGO = 1;"));
    }
    ~MundoCartao() {
        UsaTEF = false;
        TipoTEF = 0;
        EscalaEsperaTEF = 100;
    }
    void vende() {
        TFrmVendasCaixa& tela = m.AbreTela();
        tela.ui.EdtCodBarra->setFocus();
        Digita(QStringLiteral("7891000000014"));
        EXPECT_EQ(TotalVenda, Currency::DeInteiro(80));
        venda = CodVendaAtual;
    }
    // F11 on the sale screen; `fechamento` drives the closing window.
    void fecha(RoteiroModal& roteiro, std::function<void(TFrmFechaVenda&)> fechamento) {
        roteiro.espera(QStringLiteral("Fechamento da Venda"),
                       [fechamento](QDialog& d) { fechamento(static_cast<TFrmFechaVenda&>(d)); });
        m.tela().ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_F11);
    }
    QString terminal(const QString& consulta) { return m.terminal(consulta); }
    // Esc with a first card pending: the question answered Yes, the card
    // undone (its function finished without confirming), the sale cancelled.
    void confereEscDesfezECancelou(const QString& pergunta, const QStringList& cancelados) {
        EXPECT_EQ(s(pergunta), "Você tem TEFs Pendentes deseja cancelar a venda?");
        ASSERT_EQ(cancelados.size(), 1);
        EXPECT_TRUE(cancelados[0].startsWith(QStringLiteral("Cancelado: CRT"))) << s(cancelados[0]);
        const QStringList finaliza =
            cartao.registro(QStringLiteral("FinalizaFuncaoSiTefInterativo"));
        ASSERT_FALSE(finaliza.isEmpty());
        EXPECT_TRUE(finaliza.back().startsWith(QStringLiteral("FinalizaFuncaoSiTefInterativo|0|")))
            << s(finaliza.back());
        EXPECT_EQ(
            s(terminal(
                QStringLiteral("SELECT CANCELADA_VEN FROM VENDAS WHERE COD_VEN = %1").arg(venda))),
            "1");
        EXPECT_EQ(CodVendaAtual, 0);
        EXPECT_FALSE(TEFPendente);
    }
    QString pagamentos() {
        return terminal(QStringLiteral("SELECT LIST(COD_FORMA || ':' || VALOR, ' ') FROM (SELECT "
                                       "* FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = %1 "
                                       "ORDER BY COD_FORMA)")
                            .arg(venda));
    }
};

// Keeps the text of a message window and presses OK (or Yes / No).
std::function<void(QDialog&)> Guarda(QStringList& textos, bool sim = true) {
    return [&textos, sim](QDialog& d) {
        QString texto;
        teste::Responde(texto, sim)(d);
        textos << texto;
    };
}

// The whole 80.00 on the row of one form instead of cash.
void PagaTudoCom(TFrmFechaVenda& j, int codigo) {
    DigitaNaForma(j, 1, QStringLiteral("0"));
    DigitaNaForma(j, codigo, QStringLiteral("80,00"));
}

QStringList RoteiroAprovado(const QString& valor) {
    return {
        QStringLiteral("passo=10000|4|0|0|0|"),
        QStringLiteral("passo=10000|21|0|0|0|1:A vista;2:Parcelado"),
        QStringLiteral("passo=10000|1|0|0|0|INSIRA OU PASSE O CARTAO"),
        QStringLiteral("passo=10000|30|512|13|19|Digite o numero do cartao"),
        QStringLiteral("passo=10000|30|1002|4|4|Vencimento do cartao (MM/AA)"),
        QStringLiteral("passo=10000|0|100|0|0|020300"),
        QStringLiteral("passo=10000|0|121|0|0|VIA CLIENTE\\nCREDITO\\nVALOR ") + valor,
        QStringLiteral("passo=10000|0|122|0|0|VIA ESTABELECIMENTO\\nCREDITO\\nVALOR ") + valor,
        QStringLiteral("passo=10000|0|134|0|0|123456"),
        QStringLiteral("passo=10000|0|133|0|0|987654"),
        QStringLiteral("passo=10000|22|0|0|0|Retire o cartao"),
        QStringLiteral("passo=10000|13|0|0|0|"),
        QStringLiteral("passo=0|0|0|0|0|"),
    };
}

// The library configured and two card functions opened.
QStringList DoisCartoes() {
    return {QStringLiteral("configura=0"), QStringLiteral("inicia=10000"),
            QStringLiteral("inicia=10000")};
}

// The shortest approved card dialogue.
QStringList CartaoCurtoAprovado() {
    return {QStringLiteral("passo=10000|0|100|0|0|020300"),
            QStringLiteral("passo=10000|0|121|0|0|VIA CLIENTE"),
            QStringLiteral("passo=10000|0|134|0|0|111111"), QStringLiteral("passo=0|0|0|0|0|")};
}

} // namespace

// 80.00 on the credit card row: one card function of 80.00 with the menu and
// the two typed fields answered, confirmed at the fake; the sale stores the
// card form 80.00 and the change 0.00; the authority gets tPag 03. The card
// number and expiry appear in no log, backup or message.
TEST(FechaVendaTEF, CartaoDeOitentaReaisAprovadoEConfirmado) {
    MundoCartao c;
    c.cartao.roteiro(QStringList{QStringLiteral("configura=0"), QStringLiteral("inicia=10000")} +
                     RoteiroAprovado(QStringLiteral("80,00")));
    c.vende();
    ASSERT_GT(c.venda, 0);
    QStringList mensagens, backups;
    QString titulo, pergunta, mensagemOperador, dicaMensagem;
    bool dataRecusada = false;
    {
        RoteiroModal roteiro;
        c.fecha(roteiro, [&](TFrmFechaVenda& j) {
            PagaTudoCom(j, 4);
            Foto(j, QStringLiteral("tef-cartao-80"));
            roteiro.espera(QStringLiteral("Menu Administrativo"), [&](QDialog& d) {
                auto& menu = static_cast<TForm4&>(d);
                titulo = menu.Titulo->text();
                EXPECT_EQ(menu.ListBox1->count(), 2);
                EXPECT_EQ(menu.ListBox1->currentRow(), 0);
                EXPECT_TRUE(menu.BitBtn3->isHidden());
                Foto(d, QStringLiteral("tef-menu"));
                menu.BitBtn1->click();
            });
            roteiro.espera(QStringLiteral("OnObtemCampo"), [&](QDialog& d) {
                auto& campo = static_cast<TForm5&>(d);
                EXPECT_FALSE(campo.Edit2->isHidden());
                EXPECT_TRUE(campo.EdtData->isHidden());
                campo.Edit2->setText(Pan);
                Foto(d, QStringLiteral("tef-campo-cartao"));
                // Behind the prompt the message window asks for the card.
                ASSERT_NE(frmMenTef, nullptr);
                mensagemOperador = frmMenTef->lMensagemOperador->text();
                dicaMensagem = frmMenTef->subMen->text();
                Foto(*frmMenTef, QStringLiteral("tef-mensagem"));
                campo.BitBtn1->click();
            });
            roteiro.espera(QStringLiteral("OnObtemCampo"), [&](QDialog& d) {
                auto& campo = static_cast<TForm5&>(d);
                EXPECT_FALSE(campo.EdtData->isHidden());
                EXPECT_TRUE(campo.Edit1->isHidden());
                EXPECT_TRUE(campo.Edit2->isHidden());
                campo.EdtData->setText(QStringLiteral("13/28"));
                campo.BitBtn1->click();
                EXPECT_TRUE(campo.isVisible());
                campo.EdtData->setText(QStringLiteral("12/28"));
                Foto(d, QStringLiteral("tef-campo-vencimento"));
                campo.BitBtn1->click();
            });
            // The month 13 is refused with a plain box.
            roteiro.espera(QString(), [&](QDialog& caixa) {
                QString t;
                teste::Responde(t)(caixa);
                dataRecusada = t == u"Data Inválida! ";
            });
            // While the card runs its answer is kept in a backup file.
            roteiro.espera(TituloVELK(), [&](QDialog& d) {
                const QString pasta = velk::MapeiaCaminho(QStringLiteral("C:\\VELKFRENTE\\TEFBck"));
                for (const QString& n : QDir(pasta).entryList(QDir::Files))
                    backups << Conteudo(pasta + u'/' + n);
                Guarda(mensagens)(d);
            });
            roteiro.espera(TituloVELK(), Guarda(mensagens));
            roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
            Tecla(Qt::Key_F5);
        });
    }
    EXPECT_EQ(s(titulo), "Escolha uma opção");
    EXPECT_EQ(s(mensagemOperador), "INSIRA OU PASSE O CARTAO");
    EXPECT_EQ(s(dicaMensagem), "Tecle Esc para Cancelar");
    EXPECT_TRUE(dataRecusada);
    ASSERT_EQ(mensagens.size(), 2);
    EXPECT_EQ(s(mensagens[0]), "Retire o cartao");
    EXPECT_TRUE(mensagens[1].startsWith(QStringLiteral("Confirmado: CRT ID: "))) << s(mensagens[1]);
    EXPECT_TRUE(mensagens[1].contains(QStringLiteral("NSU: 123456 Valor: 80,00")))
        << s(mensagens[1]);
    EXPECT_EQ(s(pergunta), "Deseja Imprimir a NFC-e?");

    const QStringList inicia = c.cartao.registro(QStringLiteral("IniciaFuncaoSiTefInterativo"));
    ASSERT_EQ(inicia.size(), 1);
    EXPECT_TRUE(inicia[0].startsWith(QStringLiteral("IniciaFuncaoSiTefInterativo|0|80,00|")))
        << s(inicia[0]);
    const QStringList finaliza = c.cartao.registro(QStringLiteral("FinalizaFuncaoSiTefInterativo"));
    ASSERT_EQ(finaliza.size(), 1);
    EXPECT_TRUE(finaliza[0].startsWith(QStringLiteral("FinalizaFuncaoSiTefInterativo|1|")));
    EXPECT_EQ(s(c.cartao.registro(QStringLiteral("ConfiguraIntSiTefInterativoEx"))
                    .value(0)
                    .section(u'|', 1, 3)),
              "127.0.0.1|00000000|SE000001");

    EXPECT_EQ(
        s(c.terminal(
            QStringLiteral("SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = %1").arg(c.venda))),
        "Autorizada");
    EXPECT_EQ(s(c.pagamentos()), "2:0.00 4:80.00");
    const auto pedidos = c.m.sefaz().requisicoes(ServicoSefaz::Autorizacao);
    ASSERT_EQ(pedidos.size(), 1u);
    const QString xml = QString::fromUtf8(pedidos[0].mensagem);
    EXPECT_EQ(xml.count(QStringLiteral("<detPag>")), 1);
    EXPECT_TRUE(xml.contains(QStringLiteral("<tPag>03</tPag>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<vPag>80.00</vPag>")));
    EXPECT_EQ(CodVendaAtual, 0);
    EXPECT_FALSE(TEFPendente);

    // The card data typed stay out of every log, backup and message.
    const QString log = c.cartao.pasta + QStringLiteral("CliSiTef.log");
    EXPECT_FALSE(Conteudo(log).isEmpty());
    for (const QString& a : {log, velk::ArquivoLog()})
        EXPECT_FALSE(Conteudo(a).contains(Pan)) << s(a);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups[0].contains(QStringLiteral("133-000 = 987654"))) << s(backups[0]);
    EXPECT_FALSE(backups[0].contains(Pan));
    EXPECT_FALSE(backups[0].contains(QStringLiteral("1228")));
    for (const QString& m : mensagens)
        EXPECT_FALSE(m.contains(Pan));
}

// Three card rows (30 + 30 + 20): two card functions in grid order, the
// second refused; the first card's amount is registered, the sale stays
// open. Two cards again are refused with the limit message; Esc asks, Yes
// cancels the sale and undoes the first card at the fake.
TEST(FechaVendaTEF, SegundoCartaoRecusadoLimiteEEscDesfaz) {
    MundoCartao c;
    c.cartao.roteiro(DoisCartoes() + CartaoCurtoAprovado() +
                     QStringList{QStringLiteral("passo=-2|0|0|0|0|")});
    c.vende();
    ASSERT_GT(c.venda, 0);
    QString desfeita, limite, pergunta;
    QStringList cancelados;
    Currency pagoAposRecusa;
    bool abertaAposRecusa = false, okAposRecusa = false;
    {
        RoteiroModal roteiro;
        c.fecha(roteiro, [&](TFrmFechaVenda& j) {
            DigitaNaForma(j, 1, QStringLiteral("0"));
            DigitaNaForma(j, 4, QStringLiteral("30,00"));
            DigitaNaForma(j, 21, QStringLiteral("30,00"));
            DigitaNaForma(j, 22, QStringLiteral("20,00"));
            Tecla(Qt::Key_F5);
            abertaAposRecusa = j.isVisible() && CodVendaAtual == c.venda;
            okAposRecusa = j.ui.BtnOk->isEnabled() && j.ui.DBGridFormas->isEnabled();
            pagoAposRecusa = TotalPagoVenda;
            // Registered under the first card's index with its grid row's
            // description to the authority.
            const TPagamentoEfetuado* primeiro = PagamentosEfetuados.Localiza(QStringLiteral("03"));
            EXPECT_TRUE(primeiro && primeiro->DESCRICAO == u"CARTAO CREDITO" &&
                        primeiro->CODFORMA == 4 && primeiro->VALOR == Currency::DeInteiro(30));
            EXPECT_TRUE(TEFPendente);
            Foto(j, QStringLiteral("tef-segundo-recusado"));

            DigitaNaForma(j, 1, QStringLiteral("0"));
            DigitaNaForma(j, 4, QStringLiteral("25,00"));
            DigitaNaForma(j, 21, QStringLiteral("25,00"));
            roteiro.espera(QString(), teste::Responde(limite));
            Tecla(Qt::Key_F5);
            EXPECT_TRUE(j.ui.BtnOk->isEnabled());

            roteiro.espera(QStringLiteral("TEF"), teste::Responde(pergunta));
            roteiro.espera(TituloVELK(), teste::Responde(desfeita));
            roteiro.espera(TituloVELK(), Guarda(cancelados));
            QTest::keyClick(&j, Qt::Key_Escape);
        });
    }
    const QStringList inicia = c.cartao.registro(QStringLiteral("IniciaFuncaoSiTefInterativo"));
    ASSERT_EQ(inicia.size(), 2);
    EXPECT_TRUE(inicia[0].startsWith(QStringLiteral("IniciaFuncaoSiTefInterativo|0|30,00|")));
    EXPECT_TRUE(inicia[1].startsWith(QStringLiteral("IniciaFuncaoSiTefInterativo|0|30,00|")));
    EXPECT_EQ(s(desfeita), "Transação T.E.F. não efetuada.");
    EXPECT_TRUE(abertaAposRecusa);
    EXPECT_TRUE(okAposRecusa);
    EXPECT_EQ(pagoAposRecusa, Currency::DeInteiro(30));
    EXPECT_EQ(s(limite), "Você já tem TEFs autorizados!\rLimite de TEFs 2.");
    c.confereEscDesfezECancelou(pergunta, cancelados);
}

// A first card left pending by a program that stopped (its backup file back
// in the folder): the next closing's initialisation undoes it without
// touching the sale at hand, which is then paid by card and authorised.
TEST(FechaVendaTEF, TransacaoAntigaDesfeitaNaInicializacaoPoupaAVenda) {
    MundoCartao c;
    const QStringList aprovado = CartaoCurtoAprovado();
    c.cartao.roteiro(DoisCartoes() + aprovado + QStringList{QStringLiteral("passo=-2|0|0|0|0|")});
    const QString pasta = velk::MapeiaCaminho(QStringLiteral("C:\\VELKFRENTE\\TEFBck"));
    QTemporaryDir guardados;
    QStringList nomes, antes;
    QString perguntaAntes;
    c.vende();
    {
        RoteiroModal roteiro;
        c.fecha(roteiro, [&](TFrmFechaVenda& j) {
            DigitaNaForma(j, 1, QStringLiteral("0"));
            DigitaNaForma(j, 4, QStringLiteral("30,00"));
            DigitaNaForma(j, 21, QStringLiteral("50,00"));
            Tecla(Qt::Key_F5);
            // The program stops here: the first card's backup stays on disk.
            nomes = QDir(pasta).entryList(QDir::Files);
            for (const QString& n : nomes)
                QFile::copy(pasta + u'/' + n, guardados.path() + u'/' + n);
            roteiro.espera(QStringLiteral("TEF"), teste::Responde(perguntaAntes));
            roteiro.espera(TituloVELK(), Guarda(antes));
            roteiro.espera(TituloVELK(), Guarda(antes));
            QTest::keyClick(&j, Qt::Key_Escape);
        });
    }
    ASSERT_EQ(nomes.size(), 1);
    ASSERT_TRUE(QFile::copy(guardados.path() + u'/' + nomes[0], pasta + u'/' + nomes[0]));
    EXPECT_EQ(s(perguntaAntes), "Você tem TEFs Pendentes deseja cancelar a venda?");
    c.cartao.roteiro(QStringList{QStringLiteral("configura=0"), QStringLiteral("inicia=10000")} +
                     aprovado);
    QFile::remove(c.cartao.pasta + QStringLiteral("registro.txt"));
    const int primeira = c.venda;
    c.m.tela().activateWindow();
    QTest::qWaitForWindowActive(&c.m.tela());
    c.m.tela().ui.EdtCodBarra->setFocus();
    Digita(QStringLiteral("7891000000014"));
    c.venda = CodVendaAtual;
    ASSERT_GT(c.venda, primeira);
    QStringList mensagens;
    QString pergunta;
    {
        RoteiroModal roteiro;
        c.fecha(roteiro, [&](TFrmFechaVenda& j) {
            PagaTudoCom(j, 4);
            for (int i = 0; i < 3; ++i)
                roteiro.espera(TituloVELK(), Guarda(mensagens));
            roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
            Tecla(Qt::Key_F5);
        });
    }
    EXPECT_EQ(s(pergunta), "Deseja Imprimir a NFC-e?");
    EXPECT_EQ(s(mensagens.filter(QStringLiteral("Cancelado: CRT")).join(u'|').left(14)),
              "Cancelado: CRT");
    EXPECT_EQ(mensagens.filter(QStringLiteral("Confirmado: CRT")).size(), 1);
    QStringList confirma;
    for (const QString& l : c.cartao.registro(QStringLiteral("FinalizaFuncaoSiTefInterativo")))
        confirma << l.section(u'|', 1, 1);
    // The old card undone, then the new one confirmed.
    EXPECT_EQ(s(confirma.join(u' ')), "0 1");
    EXPECT_EQ(s(c.terminal(QStringLiteral("SELECT CANCELADA_VEN || ' ' || NFCE_STATUS FROM VENDAS "
                                          "WHERE COD_VEN = %1")
                               .arg(c.venda))),
              "0 Autorizada");
    EXPECT_EQ(s(c.pagamentos()), "2:0.00 4:80.00");
}

// A backup copy the card component refuses (an instalment count no payment
// can have) left in the backup folder: the closing's card initialisation puts
// it aside with its reason in the card log and goes on, and the sale is paid
// by card as usual.
TEST(FechaVendaTEF, BackupRecusadoAfastadoEVendaPagaComCartao) {
    MundoCartao c;
    c.cartao.roteiro(QStringList{QStringLiteral("configura=0"), QStringLiteral("inicia=10000")} +
                     CartaoCurtoAprovado());
    const QString pasta = velk::MapeiaCaminho(QStringLiteral("C:\\VELKFRENTE\\TEFBck"));
    ASSERT_TRUE(QDir().mkpath(pasta));
    {
        QFile ruim(pasta + QStringLiteral("/TEF_CliSiTef_001.tef"));
        ASSERT_TRUE(ruim.open(QIODevice::WriteOnly));
        ruim.write("899-100 = CRT\r\n899-102 = 999\r\n505-000 = 2147483647\r\n");
    }
    c.vende();
    ASSERT_GT(c.venda, 0);
    QStringList mensagens;
    QString pergunta;
    {
        RoteiroModal roteiro;
        c.fecha(roteiro, [&](TFrmFechaVenda& j) {
            PagaTudoCom(j, 4);
            Foto(j, QStringLiteral("tef-backup-recusado"));
            roteiro.espera(TituloVELK(), Guarda(mensagens));
            roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
            Tecla(Qt::Key_F5);
        });
    }
    EXPECT_EQ(s(pergunta), "Deseja Imprimir a NFC-e?");
    EXPECT_EQ(mensagens.filter(QStringLiteral("Confirmado: CRT")).size(), 1)
        << s(mensagens.join(u'|'));
    EXPECT_TRUE(mensagens.filter(QStringLiteral("Cancelado")).isEmpty()) << s(mensagens.join(u'|'));
    QStringList confirma;
    for (const QString& l : c.cartao.registro(QStringLiteral("FinalizaFuncaoSiTefInterativo")))
        confirma << l.section(u'|', 1, 1);
    EXPECT_EQ(s(confirma.join(u' ')), "1");
    EXPECT_TRUE(QDir(pasta).entryList(QDir::Files).isEmpty());
    const QStringList recusados = QDir(pasta + QStringLiteral("/Recusados")).entryList(QDir::Files);
    ASSERT_EQ(recusados.size(), 1);
    EXPECT_TRUE(recusados[0].endsWith(QStringLiteral("-TEF_CliSiTef_001.tef")));
    const QString log = QString::fromUtf8([] {
        QFile f(velk::MapeiaCaminho(QStringLiteral("CliSiTef.log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    EXPECT_TRUE(log.contains(
        QStringLiteral(
            "recusado. Campo 505-000 fora do limite (0 a 99): 2147483647 Movido para: ") +
        pasta + QStringLiteral("/Recusados/") + recusados[0]));
    EXPECT_EQ(s(c.terminal(QStringLiteral("SELECT CANCELADA_VEN || ' ' || NFCE_STATUS FROM VENDAS "
                                          "WHERE COD_VEN = %1")
                               .arg(c.venda))),
              "0 Autorizada");
    EXPECT_EQ(s(c.pagamentos()), "2:0.00 4:80.00");
}

// While the client waits (command 23) the window's cancel button shows and
// Esc presses it: the next wait tells the client to stop, the card is refused
// and the sale stays open.
TEST(FechaVendaTEF, EscDuranteAEsperaInterrompeOCartao) {
    MundoCartao c;
    c.cartao.roteiro({QStringLiteral("configura=0"), QStringLiteral("inicia=10000"),
                      QStringLiteral("passo=10000|23|0|0|0|"),
                      QStringLiteral("passo=10000|22|0|0|0|Aguardando o cliente"),
                      QStringLiteral("passo=10000|23|0|0|0|"),
                      QStringLiteral("passo=-2|0|0|0|0|")});
    c.vende();
    ASSERT_GT(c.venda, 0);
    QString aviso;
    bool botaoVisivel = false, aberta = false;
    {
        RoteiroModal roteiro;
        c.fecha(roteiro, [&](TFrmFechaVenda& j) {
            PagaTudoCom(j, 4);
            roteiro.espera(TituloVELK(), [&](QDialog& d) {
                botaoVisivel = !j.TEF->bCancelarResp->isHidden();
                teste::Responde(aviso)(d);
                QTest::keyClick(&j, Qt::Key_Escape);
            });
            Tecla(Qt::Key_F5);
            aberta = j.isVisible() && CodVendaAtual == c.venda;
            EXPECT_TRUE(j.TEF->bCancelarResp->isHidden());
            QTest::keyClick(&j, Qt::Key_Escape);
            EXPECT_FALSE(j.isVisible());
        });
    }
    EXPECT_EQ(s(aviso), "Aguardando o cliente");
    EXPECT_TRUE(botaoVisivel);
    EXPECT_TRUE(aberta);
    EXPECT_EQ(c.cartao.registro(QStringLiteral("ContinuaFuncaoSiTefInterativo"))
                  .filter(QStringLiteral("ContinuaFuncaoSiTefInterativo|-1|"))
                  .size(),
              1);
    EXPECT_TRUE(c.cartao.registro(QStringLiteral("FinalizaFuncaoSiTefInterativo")).isEmpty() ||
                c.cartao.registro(QStringLiteral("FinalizaFuncaoSiTefInterativo"))
                    .back()
                    .startsWith(QStringLiteral("FinalizaFuncaoSiTefInterativo|0|")));
}

// A cheque consultation refused and answered No: the sale is cancelled and
// the window closes.
TEST(FechaVendaTEF, ConsultaChequeRecusadaCancelaAVenda) {
    MundoCartao c;
    c.cartao.roteiro({QStringLiteral("configura=0"), QStringLiteral("inicia=10000"),
                      QStringLiteral("passo=-2|0|0|0|0|")});
    c.m.sql(QStringLiteral("UPDATE CLIENTE SET TIPO_CREDITO_CLI = 'CH';"));
    c.vende();
    ASSERT_GT(c.venda, 0);
    CodClienteVenda = 3; // a registered client: the walk-in one pays no cheque
    QString pergunta;
    {
        RoteiroModal roteiro;
        c.fecha(roteiro, [&](TFrmFechaVenda& j) {
            PagaTudoCom(j, 23);
            roteiro.espera(QStringLiteral("Pagamentos"), teste::Responde(pergunta, false));
            Tecla(Qt::Key_F5);
            EXPECT_FALSE(j.isVisible());
        });
    }
    EXPECT_EQ(s(pergunta), "Você deseja finalizar com outra forma de pagamento?");
    EXPECT_EQ(c.cartao.registro(QStringLiteral("IniciaFuncaoSiTefInterativo")).size(), 1);
    EXPECT_TRUE(c.cartao.registro(QStringLiteral("IniciaFuncaoSiTefInterativo"))
                    .value(0)
                    .startsWith(QStringLiteral("IniciaFuncaoSiTefInterativo|1|80,00|")));
    EXPECT_EQ(
        s(c.terminal(
            QStringLiteral("SELECT CANCELADA_VEN FROM VENDAS WHERE COD_VEN = %1").arg(c.venda))),
        "1");
    EXPECT_EQ(CodVendaAtual, 0);
}

// Without the card library the failure is shown, the sale stays open and OK
// works again: the cashier takes cash instead.
TEST(FechaVendaTEF, BibliotecaAusenteMostraOErroEOkVoltaAFuncionar) {
    MundoCartao c(false);
    c.vende();
    ASSERT_GT(c.venda, 0);
    QString erro, pergunta;
    bool reabilitado = false;
    {
        RoteiroModal roteiro;
        c.fecha(roteiro, [&](TFrmFechaVenda& j) {
            PagaTudoCom(j, 4);
            roteiro.espera(TituloVELK(), teste::Responde(erro));
            Tecla(Qt::Key_F5);
            reabilitado = j.isVisible() && j.ui.BtnOk->isEnabled() &&
                          j.ui.DBGridFormas->isEnabled() && CodVendaAtual == c.venda;
            Foto(j, QStringLiteral("tef-sem-biblioteca"));
            DigitaNaForma(j, 4, QStringLiteral("0"));
            DigitaNaForma(j, 1, QStringLiteral("80,00"));
            roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
            j.activateWindow();
            Tecla(Qt::Key_F5);
        });
    }
    EXPECT_TRUE(erro.contains(QStringLiteral("libCliSiTef32I.so"))) << s(erro);
    EXPECT_TRUE(reabilitado);
    EXPECT_EQ(s(pergunta), "Deseja Imprimir a NFC-e?");
    EXPECT_EQ(s(c.pagamentos()), "1:80.00 2:0.00");
}

// A terminal without card payment: the card row is a plain payment and the
// library is never loaded.
TEST(FechaVendaTEF, SemTEFOCartaoEPagamentoComumEABibliotecaNaoCarrega) {
    MundoCartao c(true, false);
    c.cartao.roteiro({QStringLiteral("configura=0")});
    c.vende();
    ASSERT_GT(c.venda, 0);
    QString pergunta;
    {
        RoteiroModal roteiro;
        c.fecha(roteiro, [&](TFrmFechaVenda& j) {
            PagaTudoCom(j, 4);
            roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
            Tecla(Qt::Key_F5);
        });
    }
    EXPECT_EQ(s(pergunta), "Deseja Imprimir a NFC-e?");
    EXPECT_EQ(s(c.pagamentos()), "2:0.00 4:80.00");
    EXPECT_FALSE(c.cartao.usada());
    EXPECT_FALSE(Conteudo(QStringLiteral("/proc/self/maps")).contains(QStringLiteral("CliSiTef")));
}

// The main menu's administration: the terminal's card settings reach the
// library, then the administrative function runs and the client ends.
TEST(FechaVendaTEF, AdministracaoComAsConfiguracoesDoTerminal) {
    MundoCartao c;
    c.cartao.roteiro({QStringLiteral("configura=0"), QStringLiteral("inicia=10000"),
                      QStringLiteral("passo=10000|4|0|0|0|ADMINISTRATIVO"),
                      QStringLiteral("passo=10000|21|0|0|0|1:Teste;2:Reimpressao"),
                      QStringLiteral("passo=-2|0|0|0|0|")});
    QString titulo;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Menu Administrativo"), [&](QDialog& d) {
            auto& menu = static_cast<TForm4&>(d);
            titulo = menu.Titulo->text();
            menu.BitBtn2->click();
        });
        ASSERT_TRUE(JanelaRegistrada(QStringLiteral("AdministracaoTEF")));
        AbreJanela(QStringLiteral("AdministracaoTEF"));
    }
    EXPECT_EQ(s(titulo), "ADMINISTRATIVO");
    EXPECT_EQ(s(c.cartao.registro(QStringLiteral("ConfiguraIntSiTefInterativoEx"))
                    .value(0)
                    .section(u'|', 1, 3)),
              "127.0.0.1|00000000|SE000001");
    EXPECT_TRUE(c.cartao.registro(QStringLiteral("IniciaFuncaoSiTefInterativo"))
                    .value(0)
                    .startsWith(QStringLiteral("IniciaFuncaoSiTefInterativo|110|")));
}

// The typed-field window: which edit each field type shows and the month check.
TEST(FechaVendaTEF, CampoDigitadoMostraAEdicaoDoTipo) {
    struct Caso {
        int tipo;
        const char* visivel;
    };
    for (const Caso& caso : {Caso{0, "Edit1"}, Caso{512, "Edit2"}, Caso{1002, "EdtData"}}) {
        TForm5 campo;
        campo.TipoCampo = caso.tipo;
        campo.PreparaCampos();
        for (const char* nome : {"Edit1", "Edit2", "EdtData"})
            EXPECT_EQ(!campo.findChild<QLineEdit*>(QLatin1String(nome))->isHidden(),
                      std::string(nome) == caso.visivel)
                << caso.tipo << ' ' << nome;
    }
    TForm5 campo;
    campo.TipoCampo = 1002;
    campo.PreparaCampos();
    campo.EdtData->setText(QStringLiteral("07/29"));
    EXPECT_EQ(s(campo.Resposta()), "0729");
}

// The component fails during the second card (its answer cannot be saved:
// the backup folder is gone) while the first card's answer is pending: the
// failure is shown and logged, the keyboard is free, but OK (F5, Page Down)
// and the grid stay off so no card is charged twice; only Esc is left, and it
// asks about the pending card, cancels the sale and undoes the card.
TEST(FechaVendaTEF, FalhaComPrimeiroCartaoPendenteSoEscSai) {
    MundoCartao c;
    c.cartao.roteiro(DoisCartoes() + CartaoCurtoAprovado() +
                     QStringList{QStringLiteral("passo=10000|22|0|0|0|Aguarde o segundo cartao"),
                                 QStringLiteral("passo=10000|0|133|0|0|222222"),
                                 QStringLiteral("passo=0|0|0|0|0|")});
    c.vende();
    ASSERT_GT(c.venda, 0);
    const QString pasta = velk::MapeiaCaminho(QStringLiteral("C:\\VELKFRENTE\\TEFBck"));
    const QString guardada = pasta + QStringLiteral(".guardada");
    QString aviso, erro, tipoErro, pergunta, desfeita;
    QStringList cancelados;
    bool aberta = false, livre = false, okDesligado = false, aindaDesligado = false;
    int cartoesAntesDoEsc = 0;
    {
        RoteiroModal roteiro;
        c.fecha(roteiro, [&](TFrmFechaVenda& j) {
            DigitaNaForma(j, 1, QStringLiteral("0"));
            DigitaNaForma(j, 4, QStringLiteral("30,00"));
            DigitaNaForma(j, 21, QStringLiteral("50,00"));
            // While the second card runs, its answer loses the disk: the
            // backup folder becomes a plain file.
            roteiro.espera(TituloVELK(), [&](QDialog& d) {
                QDir().rename(pasta, guardada);
                QFile arquivo(pasta);
                EXPECT_TRUE(arquivo.open(QIODevice::WriteOnly));
                teste::Responde(aviso)(d);
            });
            roteiro.espera(TituloVELK(), [&](QDialog& d) {
                tipoErro = static_cast<TfrmDialog&>(d).Tipo;
                teste::Responde(erro)(d);
            });
            Tecla(Qt::Key_F5);
            QFile::remove(pasta);
            QDir().rename(guardada, pasta);
            aberta = j.isVisible() && CodVendaAtual == c.venda && TEFPendente;
            livre = j.isEnabled() && DM && !DM->TecladoBloqueado;
            okDesligado = !j.ui.BtnOk->isEnabled() && !j.ui.DBGridFormas->isEnabled();
            Foto(j, QStringLiteral("tef-falha-cartao-pendente"));
            // Neither key starts a new confirmation (no message, no card).
            QTest::keyClick(&j, Qt::Key_F5);
            QTest::keyClick(&j, Qt::Key_PageDown);
            aindaDesligado = !j.ui.BtnOk->isEnabled() && !j.ui.DBGridFormas->isEnabled();
            cartoesAntesDoEsc =
                int(c.cartao.registro(QStringLiteral("IniciaFuncaoSiTefInterativo")).size());

            roteiro.espera(QStringLiteral("TEF"), teste::Responde(pergunta));
            roteiro.espera(TituloVELK(), teste::Responde(desfeita));
            roteiro.espera(TituloVELK(), Guarda(cancelados));
            QTest::keyClick(&j, Qt::Key_Escape);
            EXPECT_FALSE(j.isVisible());
        });
    }
    EXPECT_EQ(s(aviso), "Aguarde o segundo cartao");
    EXPECT_EQ(s(tipoErro), "ERRO");
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro ao gravar o arquivo:"))) << s(erro);
    // The program log is UTF-8.
    EXPECT_TRUE(QString::fromUtf8(Conteudo(velk::ArquivoLog()).toLatin1())
                    .contains(QStringLiteral("Pagamento com cartão: Erro ao gravar o arquivo:")));
    EXPECT_TRUE(aberta);
    EXPECT_TRUE(livre);
    EXPECT_TRUE(okDesligado);
    EXPECT_TRUE(aindaDesligado);
    EXPECT_EQ(cartoesAntesDoEsc, 2);
    c.confereEscDesfezECancelou(pergunta, cancelados);
}

namespace {

// A card program of the file-exchange kind, answering the request files of
// the closing window's component the way the real one does (status file,
// then the response file). It runs from the event loop the window keeps alive
// while it waits, so no thread and no clock race decide the outcome. It also
// notes what the waiting and message windows show meanwhile.
class ProgramaArquivos : public QObject {
public:
    // `fotos`: the name of the pictures of the two windows, after "tef-".
    ProgramaArquivos(velk::TFisTEFD& tef, const QString& fotos)
        : FTipo(tef.TEFPayGo()), FFotos(QStringLiteral("tef-") + fotos) {
        for (auto [arquivo, nome] : {std::pair{&FTipo.ArqTemp, "req/intpos.tmp"},
                                     {&FTipo.ArqReq, "req/intpos.001"},
                                     {&FTipo.ArqSTS, "resp/intpos.sts"},
                                     {&FTipo.ArqResp, "resp/intpos.001"}})
            *arquivo = FPasta.path() + u'/' + QLatin1String(nome);
        QDir().mkpath(FPasta.path() + QStringLiteral("/req"));
        QDir().mkpath(FPasta.path() + QStringLiteral("/resp"));
        tef.SetEsperaSleep(10);
        FTimer.setInterval(0);
        connect(&FTimer, &QTimer::timeout, this, &ProgramaArquivos::Rodada);
        FTimer.start();
    }

    // Not running: no request is taken.
    bool Ativo = true;
    // Operations whose status comes but whose response never does (the
    // customer is still at the card reader).
    QStringList SemResposta;
    std::map<QString, QStringList> Respostas;
    QStringList Pedidos;
    // Texts of the waiting window, of the message window, in order (a text
    // repeated in a row counted once).
    QStringList Espera, Mensagens;
    // Called at each round while the waiting window is shown.
    std::function<void()> DuranteEspera;

private:
    static void Anota(QStringList& lista, const QString& texto) {
        if (lista.isEmpty() || lista.back() != texto)
            lista << texto;
    }

    void Rodada() {
        if (frmTEFDiscado && frmTEFDiscado->isVisible()) {
            Anota(Espera, frmTEFDiscado->windowTitle() + u'|' + frmTEFDiscado->Men->text());
            if (!FFotoEspera) {
                FFotoEspera = true;
                Foto(*frmTEFDiscado, FFotos + QStringLiteral("-espera"));
            }
            if (DuranteEspera)
                DuranteEspera();
        }
        if (frmMenTef && frmMenTef->isVisible() && !frmMenTef->lMensagemOperador->isHidden()) {
            Anota(Mensagens, frmMenTef->lMensagemOperador->text());
            if (!FFotoMensagem) {
                FFotoMensagem = true;
                Foto(*frmMenTef, FFotos + QStringLiteral("-mensagem"));
            }
        }
        if (!Ativo || !QFile::exists(FTipo.ArqReq))
            return;
        velk::TFisTEFArquivo req;
        req.LeArquivo(FTipo.ArqReq);
        QFile::remove(FTipo.ArqReq);
        const QString header = req.LeInformacao(0, 0).AsString();
        const QString id = req.LeInformacao(1, 0).AsString();
        Pedidos << header;
        const auto escreve = [&](QStringList linhas, const QString& arquivo) {
            velk::TFisTEFArquivo a;
            a.SetConteudo(linhas);
            a.GravaInformacao(0, 0, header);
            a.GravaInformacao(1, 0, id);
            a.GravaInformacao(999, 999, QStringLiteral("0"));
            a.GravarArquivo(arquivo);
        };
        const auto it = Respostas.find(header);
        if (it != Respostas.end() && !SemResposta.contains(header))
            escreve(it->second, FTipo.ArqResp);
        escreve({}, FTipo.ArqSTS);
    }

    velk::TFisTEFDClass& FTipo;
    QTemporaryDir FPasta;
    QTimer FTimer;
    QString FFotos;
    bool FFotoEspera = false, FFotoMensagem = false;
};

QStringList CartaoAprovadoArquivo() {
    return {QStringLiteral("009-000 = 0"),        QStringLiteral("003-000 = 8000"),
            QStringLiteral("010-000 = REDE"),     QStringLiteral("011-000 = 10"),
            QStringLiteral("012-000 = 777"),      QStringLiteral("027-000 = FIN777"),
            QStringLiteral("028-000 = 2"),        QStringLiteral("029-001 = \"VIA 1\""),
            QStringLiteral("029-002 = \"LINHA\"")};
}

// A terminal whose card program answers by files.
struct MundoArquivos : MundoCartao {
    MundoArquivos() { TipoTEF = int(velk::TFisTEFDTipo::gpPayGo); }
};

// Every text of the waiting window is the wait for the card program.
bool SoEsperaTEF(const QStringList& textos) {
    static const QRegularExpression padrao(
        QStringLiteral("^Aguarde\\.\\.\\.\\|Aguardando TEF \\d+$"));
    for (const QString& t : textos)
        if (!padrao.match(t).hasMatch())
            return false;
    return !textos.isEmpty();
}

} // namespace

// The file-exchange kind paid 80.00: while the component waits for each
// file the waiting window shows "Aguardando TEF" and the seconds, and it is
// gone once the file came; the card is confirmed and the sale authorised.
TEST(FechaVendaTEF, EsperaDoProgramaPorArquivosMostraESome) {
    MundoArquivos c;
    c.vende();
    ASSERT_GT(c.venda, 0);
    std::unique_ptr<ProgramaArquivos> programa;
    QString confirmado, pergunta;
    bool esperaFechada = false;
    {
        RoteiroModal roteiro;
        c.fecha(roteiro, [&](TFrmFechaVenda& j) {
            programa =
                std::make_unique<ProgramaArquivos>(j.TEF->FisTEFD, QStringLiteral("arquivo"));
            programa->Respostas[QStringLiteral("CRT")] = CartaoAprovadoArquivo();
            PagaTudoCom(j, 4);
            roteiro.espera(TituloVELK(), teste::Responde(confirmado));
            roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
            Tecla(Qt::Key_F5);
            esperaFechada = frmTEFDiscado == nullptr;
        });
    }
    // Activity checks around the card function and its confirmation.
    EXPECT_EQ(
        s(programa->Pedidos.filter(QRegularExpression(QStringLiteral("^(CRT|CNF)$"))).join(u' ')),
        "CRT CNF");
    EXPECT_TRUE(confirmado.startsWith(QStringLiteral("Confirmado: CRT ID: "))) << s(confirmado);
    EXPECT_TRUE(confirmado.contains(QStringLiteral("NSU: 777 Valor: 80,00"))) << s(confirmado);
    EXPECT_TRUE(SoEsperaTEF(programa->Espera)) << s(programa->Espera.join(u'\n'));
    EXPECT_TRUE(esperaFechada);
    EXPECT_EQ(s(pergunta), "Deseja Imprimir a NFC-e?");
    EXPECT_EQ(s(c.pagamentos()), "2:0.00 4:80.00");
    EXPECT_EQ(
        s(c.terminal(
            QStringLiteral("SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = %1").arg(c.venda))),
        "Autorizada");
}

// The two other ends of the wait for a file-exchange card program: the
// cashier cancels with Esc while the customer is at the reader (the response
// never comes), or the program is not running (its status never comes and
// the count of seconds runs out). Either way the waiting window is gone, the
// failure is shown, and OK works again with the sale open.
TEST(FechaVendaTEF, EsperaDoProgramaPorArquivosCanceladaOuEsgotada) {
    struct Caso {
        const char* nome;
        bool cancela;
        QStringList avisos; // the messages before the failure
        const char* erro;   // start of the failure shown
        const char* foto;
    };
    const Caso casos[] = {
        {"Esc na espera", true, {}, "Arquivo: ", "cancelada"},
        {"programa parado",
         false,
         {QStringLiteral("O Gerenciador Padrão não está ativo e será ativado automaticamente!")},
         "Nome do executável do Gerenciador Padrão não definido",
         "esgotada"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        MundoArquivos c;
        c.vende();
        ASSERT_GT(c.venda, 0);
        std::unique_ptr<ProgramaArquivos> programa;
        QStringList avisos;
        QString erro, tipoErro;
        bool esperaFechada = false, okDeVolta = false, cancelou = false;
        {
            RoteiroModal roteiro;
            c.fecha(roteiro, [&](TFrmFechaVenda& j) {
                programa = std::make_unique<ProgramaArquivos>(
                    j.TEF->FisTEFD, QStringLiteral("arquivo-") + QLatin1String(caso.foto));
                programa->Respostas[QStringLiteral("CRT")] = CartaoAprovadoArquivo();
                if (caso.cancela) {
                    programa->SemResposta << QStringLiteral("CRT");
                    // Esc as soon as the cancel button is offered.
                    programa->DuranteEspera = [&] {
                        if (!cancelou && !j.TEF->bCancelarResp->isHidden()) {
                            cancelou = true;
                            QTest::keyClick(&j, Qt::Key_Escape);
                        }
                    };
                } else {
                    programa->Ativo = false;
                }
                PagaTudoCom(j, 4);
                for (int i = 0; i < caso.avisos.size(); ++i)
                    roteiro.espera(TituloVELK(), Guarda(avisos));
                roteiro.espera(TituloVELK(), [&](QDialog& d) {
                    tipoErro = static_cast<TfrmDialog&>(d).Tipo;
                    teste::Responde(erro)(d);
                });
                // Seconds that pass a tenth at each reading of the clock: the
                // status wait runs out by its count of rounds.
                auto agora = std::make_shared<QDateTime>(QDateTime::currentDateTime());
                velk::DefineRelogio([agora] { return *agora = agora->addMSecs(100); });
                Tecla(Qt::Key_F5);
                velk::DefineRelogio({});
                esperaFechada = frmTEFDiscado == nullptr;
                okDeVolta = j.isVisible() && j.isEnabled() && j.ui.BtnOk->isEnabled() &&
                            j.ui.DBGridFormas->isEnabled() && CodVendaAtual == c.venda;
                QTest::keyClick(&j, Qt::Key_Escape);
            });
        }
        EXPECT_EQ(cancelou, caso.cancela);
        EXPECT_EQ(avisos, caso.avisos);
        EXPECT_EQ(s(tipoErro), "ERRO");
        EXPECT_TRUE(erro.startsWith(QString::fromUtf8(caso.erro))) << s(erro);
        EXPECT_TRUE(esperaFechada);
        EXPECT_TRUE(okDeVolta);
        EXPECT_TRUE(SoEsperaTEF(programa->Espera)) << s(programa->Espera.join(u'\n'));
        if (!caso.cancela) {
            // The status wait counts the seconds left down.
            QList<int> segundos;
            for (const QString& t : programa->Espera)
                segundos << t.section(u' ', -1).toInt();
            EXPECT_TRUE(std::is_sorted(segundos.rbegin(), segundos.rend()));
            EXPECT_GE(segundos.size(), 3);
        }
        EXPECT_FALSE(programa->Pedidos.contains(QStringLiteral("CNF")));
        EXPECT_EQ(CodVendaAtual, c.venda);
    }
}
