// The sale screen's one-second clock driven tick by tick (the test is the
// clock: no real second passes): the time shown, the internet probe every 15
// ticks and the back-office test every 200; the program ending when the back
// office is lost; the main menu's "Vendas" opening the screen.
#include "Func.h"
#include "MundoCaixa.h"
#include "TelaTeste.h"
#include "UCarrega.h"
#include "UConfIni.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UECF.h"
#include "UFechaVenda.h"
#include "UMultiThreadNew.h"
#include "UPadraoNFCe.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "VelkTeste.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using teste::MundoCaixa;
using velk::teste::RoteiroModal;

namespace {

using teste::Foto;
using teste::s;

void Tiques(TFrmVendasCaixa& tela, int n) {
    for (int i = 0; i < n; ++i)
        tela.mos();
}

// A TCP port of this machine that takes connections (the kernel completes
// them; nothing needs to answer) until it is closed.
class PortaAberta {
public:
    PortaAberta() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        m_porta = ntohs(a.sin_port);
    }
    ~PortaAberta() { fecha(); }
    void fecha() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int porta() const { return m_porta; }

private:
    int m_fd = -1;
    int m_porta = 0;
};

// Counts the jobs started on the program's thread list.
class InicioDeTarefas {
public:
    InicioDeTarefas() {
        ListaMultiThread.SetOnStatus([this](TListaMultiThread*, int n) {
            if (n > m_anterior.exchange(n))
                ++m_inicios;
        });
    }
    ~InicioDeTarefas() { ListaMultiThread.SetOnStatus({}); }
    int inicios() const { return m_inicios; }
    // Waits for the started jobs to end (they end by themselves).
    bool aguarda() const {
        return QTest::qWaitFor([] { return ListaMultiThread.Count() == 0; }, 60000);
    }

private:
    std::atomic<int> m_anterior{0};
    std::atomic<int> m_inicios{0};
};

// CONF.INI pointing the back office at a database that does not exist; the
// earlier file comes back at the end.
class RetaguardaPerdida {
public:
    RetaguardaPerdida() {
        QFile f(ConfIni::Caminho());
        if (f.open(QIODevice::ReadOnly))
            m_antes = f.readAll();
        m_existia = f.exists();
        Escreve("[ConfiguracaoLocal]\r\nCaminhoBancoVELK=127.0.0.1:/nao/existe/VELK.FDB\r\n");
        DMVELK->IBDataVELK.Disconnect();
    }
    ~RetaguardaPerdida() {
        if (m_existia)
            Escreve(m_antes);
        else
            QFile::remove(ConfIni::Caminho());
    }

private:
    static void Escreve(const QByteArray& conteudo) {
        QFile f(ConfIni::Caminho());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(conteudo);
    }
    QByteArray m_antes;
    bool m_existia = false;
};

} // namespace

// Every tick shows the time; every 15th starts the internet probe, whose
// answer the next tick shows (the "no internet" picture).
TEST(RelogioTelaVenda, HoraEInternetACadaQuinzeTiques) {
    MundoCaixa m(false);
    PortaAberta sonda;
    ASSERT_GT(sonda.porta(), 0);
    const QString enderecoAntes = EnderecoVerificaInternet();
    DefineEnderecoVerificaInternet(QStringLiteral("http://127.0.0.1:%1/").arg(sonda.porta()));
    TFrmVendasCaixa& tela = m.AbreTela();
    InicioDeTarefas tarefas;
    InternetAtiva = false;

    velk::FixaRelogio(QDateTime(QDate(2025, 3, 14), QTime(10, 21, 5)));
    Tiques(tela, 14);
    EXPECT_EQ(s(tela.ui.HoraData->text()), "14/03/25       10:21:05");
    EXPECT_EQ(tarefas.inicios(), 0);
    EXPECT_FALSE(tela.ui.Img_sem_net->isHidden());
    Tiques(tela, 1); // 15
    EXPECT_EQ(tarefas.inicios(), 1);
    ASSERT_TRUE(tarefas.aguarda());
    EXPECT_TRUE(InternetAtiva.load());
    Tiques(tela, 1); // 16
    EXPECT_TRUE(tela.ui.Img_sem_net->isHidden());
    Foto(tela, QStringLiteral("venda-relogio-com-internet"));

    // The probe's address stops answering: the next probe, 15 ticks after the
    // last, finds no internet.
    sonda.fecha();
    Tiques(tela, 13); // 29
    EXPECT_EQ(tarefas.inicios(), 1);
    EXPECT_TRUE(InternetAtiva.load());
    Tiques(tela, 1); // 30
    EXPECT_EQ(tarefas.inicios(), 2);
    ASSERT_TRUE(tarefas.aguarda());
    EXPECT_FALSE(InternetAtiva.load());
    Tiques(tela, 1);
    EXPECT_FALSE(tela.ui.Img_sem_net->isHidden());
    Foto(tela, QStringLiteral("venda-relogio-sem-internet"));
    DefineEnderecoVerificaInternet(enderecoAntes);
    InternetAtiva = true;
}

// Every 200th tick tests the back office: reached, the "disconnected"
// picture goes; lost on a terminal that may work without it, the picture
// comes and the program goes on.
TEST(RelogioTelaVenda, RetaguardaACadaDuzentosTiques) {
    MundoCaixa m(false);
    const QString enderecoAntes = EnderecoVerificaInternet();
    DefineEnderecoVerificaInternet(QStringLiteral("http://127.0.0.1:1/"));
    TFrmVendasCaixa& tela = m.AbreTela();
    ServidorVELK = false;
    ConectadoVELK = false;
    Tiques(tela, 199);
    EXPECT_FALSE(ConectadoVELK);
    EXPECT_FALSE(tela.ui.Desco->isHidden());
    Tiques(tela, 1); // 200
    EXPECT_TRUE(ConectadoVELK);
    EXPECT_TRUE(tela.ui.Desco->isHidden());
    {
        RetaguardaPerdida perdida;
        RoteiroModal roteiro; // no message, no end
        Tiques(tela, 199);
        EXPECT_TRUE(ConectadoVELK);
        Tiques(tela, 1); // 400
        EXPECT_FALSE(ConectadoVELK);
        EXPECT_FALSE(tela.ui.Desco->isHidden());
        Foto(tela, QStringLiteral("venda-relogio-sem-retaguarda"));
    }
    ListaMultiThread.TerminarTodos();
    DefineEnderecoVerificaInternet(enderecoAntes);
    InternetAtiva = true;
}

namespace {

// Where the loss of the back office is noticed on a terminal that works with
// it: the clock's 200th tick, Enter in the entry line, OK in the closing
// window. Each shows the x001 message and ends the program.
struct Perda {
    const char* nome;
    const char* texto; // the message's last line
    std::function<void(MundoCaixa&, TFrmVendasCaixa&)> dispara;
};

void PrintTo(const Perda& p, std::ostream* os) {
    *os << p.nome;
}

class SemRetaguarda : public testing::TestWithParam<Perda> {};

} // namespace

TEST_P(SemRetaguarda, OProgramaTermina) {
    auto m = std::make_unique<MundoCaixa>(false);
    const QString enderecoAntes = EnderecoVerificaInternet();
    DefineEnderecoVerificaInternet(QStringLiteral("http://127.0.0.1:1/"));
    TFrmVendasCaixa& tela = m->AbreTela();
    auto perdida = std::make_unique<RetaguardaPerdida>();
    ServidorVELK = true;
    const Perda& p = GetParam();
    const auto termina = [&] {
        velk::teste::EsperaFimDoProcesso();
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Sem conexão com VELK - x001"), [](QDialog& j) {
            const QLabel* men = j.findChild<QLabel*>(QStringLiteral("Men"));
            std::fprintf(stderr, "[x001] %s\n", men ? qPrintable(men->text()) : "?");
            j.accept();
        });
        p.dispara(*m, tela);
        std::fprintf(stderr, "[continuou]\n");
    };
    EXPECT_EXIT(termina(), testing::ExitedWithCode(0),
                testing::AllOf(testing::HasSubstr(std::string("[x001] Não foi possível conectar "
                                                              "ao SERVIDOR VELK!")),
                               testing::HasSubstr(p.texto),
                               testing::Not(testing::HasSubstr("[continuou]"))));
    // This process goes on: the terminal's state is as before.
    ServidorVELK = false;
    DefineEnderecoVerificaInternet(enderecoAntes);
}

INSTANTIATE_TEST_SUITE_P(
    Caminhos, SemRetaguarda,
    testing::Values(Perda{"relogio", "O VELK NFC-e será finalizado!",
                          [](MundoCaixa&, TFrmVendasCaixa& tela) { Tiques(tela, 200); }},
                    Perda{"entrada", "O VELK NFC-e será finalizado!",
                          [](MundoCaixa&, TFrmVendasCaixa& tela) {
                              tela.ui.EdtCodBarra->setText(QStringLiteral("7891000000014"));
                              tela.EdtCodBarraKeyDown(Qt::Key_Return);
                          }},
                    Perda{"fechamento", "O VELK NFC-e finalizado!",
                          [](MundoCaixa&, TFrmVendasCaixa&) {
                              // A sale of 48.00 in the closing window.
                              CodVendaAtual = AbreCupom(0, 0, 0, 1, 2, 1, 0);
                              VendeItem(CodVendaAtual, 1, 1, 2, 0, 0, velk::Currency::DeInteiro(1),
                                        velk::Currency::DeInteiro(48), {}, "$", false);
                              TotalVenda = velk::Currency::DeInteiro(48);
                              TFrmFechaVenda j;
                              j.show();
                              j.BtnOkClick();
                          }}),
    [](const testing::TestParamInfo<Perda>& i) { return std::string(i.param.nome); });

// "Vendas" of the main menu: with the day's cash session open, the wait window
// and then the sale screen in checkout mode (Tag 0); without it, the cash
// opening window instead.
TEST(MenuVendas, AbreATelaDeVenda) {
    MundoCaixa m;
    m.sql(QStringLiteral("DELETE FROM ABRE_FECHA_CAIXA WHERE DATA_ABRE = '2025-03-14';"));
    int aberturas = 0;
    RegistraJanela(QStringLiteral("TFrmAberturaCaixa"), [&](int) {
        ++aberturas;
        return 0;
    });
    TFrmPadraoNFCe menu;
    menu.show();
    QAction* vendas = menu.findChild<QAction*>(QStringLiteral("M001"));
    ASSERT_NE(vendas, nullptr);
    EXPECT_TRUE(vendas->isEnabled());
    int avisos = 0;
    {
        // The session is still closed: a notice, and the sale screen must not come.
        RoteiroModal roteiro;
        roteiro.espera(TituloVELK(), [&](QDialog& d) {
            ++avisos;
            d.reject();
        });
        vendas->trigger();
    }
    EXPECT_EQ(aberturas, 1);
    EXPECT_EQ(avisos, 1);

    m.sql(QStringLiteral("INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, COD_USU, "
                         "DATA_ABRE, HORA_ABRE) VALUES (900, 1, 1, 2, '2025-03-14', "
                         "'08:00:00');"));
    int tag = -1;
    bool mesma = false;
    bool carregaFechada = false;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("VELK NFC-e"), [&](QDialog& d) {
            auto* tela = qobject_cast<TFrmVendasCaixa*>(&d);
            ASSERT_NE(tela, nullptr);
            tag = tela->Tag;
            mesma = FrmVendasCaixa == tela;
            carregaFechada = frmCarrega == nullptr || !frmCarrega->isVisible();
            EXPECT_EQ(s(tela->ui.PanelNomeProduto->text()), "CAIXA LIVRE");
            Foto(*tela, QStringLiteral("menu-vendas-tela"));
            // Back to the menu instead of ending the program.
            tela->Tag = 4;
            tela->close();
        });
        vendas->trigger();
    }
    EXPECT_EQ(tag, 0);
    EXPECT_TRUE(mesma);
    EXPECT_TRUE(carregaFechada);
    EXPECT_EQ(aberturas, 1);
    EXPECT_TRUE(menu.isVisible());
    ListaMultiThread.TerminarTodos();
    RegistraJanela(QStringLiteral("TFrmAberturaCaixa"), {});
}
