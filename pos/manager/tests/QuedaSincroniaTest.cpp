// The stock catch-up of the start-up killed at every crash point. For each
// point the parent leaves what a terminal leaves after a day without its back
// office: a sale posted and then cancelled while the back office was down
// (its stock waits to come back), a sale made while it was down (its stock
// waits to go out) and a sale made and cancelled while it was down (nothing
// to move, only its mark). A child starts the program on that world, which
// runs the catch-up, and ends with SIGKILL at its N-th database commit,
// atomic file write or HTTP exchange. The parent then starts the program,
// checks every sale, starts it a second time and checks again: each balance
// (EST1 and ESTMEDIO, the kit's components) moved exactly once each way, no
// movement row written twice, and the terminal's marks say what the back
// office holds, so that no later start moves anything again.
#include "BancoTeste.h"
#include "CaminhadaPosVenda.h"
#include "Func.h"
#include "UDM.h"
#include "UGerenciador.h"
#include "UPartidaVendas.h"
#include "VelkTeste.h"

#include <gtest/gtest.h>

#include <iostream>

using teste::CaminhadaPosVenda;
using teste::VendaCaminhada;

namespace {

const QString CasoFilho = QStringLiteral("QuedaSincronia.DISABLED_Filho");
const QString kJustificativa = QStringLiteral("Erro nos dados informados na NFC-e");

std::string s(const QString& t) {
    return t.toStdString();
}

// While it lives the terminal works without its back office, as one set up
// without it (no server to look for at each item, nothing posted).
class SemRetaguarda {
public:
    SemRetaguarda() {
        ServidorVELK = false;
        ConectadoVELK = false;
    }
    ~SemRetaguarda() {
        ServidorVELK = true;
        ConectadoVELK = true;
    }
    SemRetaguarda(const SemRetaguarda&) = delete;
    SemRetaguarda& operator=(const SemRetaguarda&) = delete;
};

struct Caminhada {
    CaminhadaPosVenda c;
    std::int64_t pontos = 0;

    // The first day's sales caught up by a child that runs to its end count
    // the points.
    Caminhada() {
        Prepara();
        const velk::teste::FilhoQueda f = c.RodaFilho(CasoFilho, 0);
        EXPECT_EQ(f.codigo, 0) << f.descricao.toStdString() << "\n" << f.saida.toStdString();
        pontos = f.pontos;
        std::cerr << "Pontos de queda da sincronização: " << pontos << std::endl;
        ReiniciaEConfere(0);
    }

    // The manager cancels the sale while the back office is down; a posted
    // sale's stock cannot go back and the manager says so.
    void Cancela(const VendaCaminhada& v, bool postada) {
        std::unique_ptr<TFrmGerenciador> f = c.AbreGerenciador();
        teste::MundoGerenciador::Seleciona(*f, v.numero);
        teste::MundoGerenciador& g = c.gerenciador();
        g.vistas.clear();
        {
            velk::teste::RoteiroModal roteiro;
            g.Responde(roteiro, true, kJustificativa);
            if (postada)
                g.Responde(roteiro);
            g.Responde(roteiro);
            f->ui.cmd_cancela_nfce->click();
        }
        QStringList esperado{QStringLiteral("Justificativa")};
        if (postada)
            esperado << QStringLiteral("Não foi possível devolver o estoque da venda ao "
                                       "VELK:\r\rVELK não conectado\r\rO estoque será devolvido "
                                       "na próxima inicialização do sistema.");
        esperado << QStringLiteral("135: Evento registrado e vinculado a NF-e");
        EXPECT_EQ(g.textos(), esperado);
    }

    // Marks and movement rows of one sale, as the catch-up will find them.
    QString Estado(const VendaCaminhada& v) {
        return c.terminal(QStringLiteral("SELECT CANCELADA_VEN || '|' || COALESCE(STATUS_EXPORTA, "
                                         "-1) || '|' || COALESCE(EXPORTA_CANCELADA, -1) FROM "
                                         "VENDAS WHERE COD_VEN = %1")
                              .arg(v.venda)) +
               u'|' +
               c.retaguarda(
                   QStringLiteral("SELECT COUNT(*) FROM ES WHERE NNOTA = %1").arg(v.numero));
    }

    // What the catch-up finds at the next start.
    void Prepara() {
        const VendaCaminhada devolver = c.Vende();
        VendaCaminhada postar, marcar;
        {
            SemRetaguarda sem;
            Cancela(devolver, true);
            postar = c.Vende();
            marcar = c.Vende();
            Cancela(marcar, false);
        }
        // Posted, cancelled, not returned: 2 rows for each item (EST1 and
        // ESTMEDIO) and one for each of the kit's two components.
        EXPECT_EQ(s(Estado(devolver)), "1|1|0|6");
        EXPECT_EQ(s(Estado(postar)), "0|0|0|0");
        EXPECT_EQ(s(Estado(marcar)), "1|0|0|0");
    }

    // What the walk adds to the shared checks: nothing is left for a later
    // start to move, no movement row is there twice, and a sale cancelled
    // before its stock went out never moved it.
    void ConfereSincronia() {
        EXPECT_EQ(
            s(c.terminal(QStringLiteral(
                "SELECT COUNT(*) FROM VENDAS WHERE NFCE_NUM > 0 AND CHAVE_NFCE <> '' AND "
                "((CANCELADA_VEN = 1 AND EXPORTA_CANCELADA IS DISTINCT FROM 1) OR "
                "(CANCELADA_VEN IS DISTINCT FROM 1 AND STATUS_EXPORTA IS DISTINCT FROM 1))"))),
            "0")
            << "vendas ainda pendentes para a sincronização";
        EXPECT_EQ(c.retaguarda(QStringLiteral(
                      "SELECT COALESCE(LIST(NNOTA || '/' || TRIM(CODES) || '/' || TIPO || '/' || "
                      "ESTATUAL_MEDIO || ' x' || N, ', '), '') FROM (SELECT NNOTA, CODES, TIPO, "
                      "ESTATUAL_MEDIO, COUNT(*) N FROM ES GROUP BY NNOTA, CODES, TIPO, "
                      "ESTATUAL_MEDIO HAVING COUNT(*) > 1)")),
                  QString())
            << "movimentos em dobro no VELK";
        const QStringList nuncaPostadas = velk::teste::LinhasDaConsulta(
            DM->IBDatabase.Banco(),
            QStringLiteral("SELECT NFCE_NUM FROM VENDAS WHERE CANCELADA_VEN = 1 AND "
                           "COALESCE(STATUS_EXPORTA, 0) = 0 AND NOT EXISTS (SELECT 1 FROM "
                           "ITENS_VENDA I WHERE I.COD_VEN = VENDAS.COD_VEN AND I.STATUS_EXPORTA "
                           "<> 0) ORDER BY NFCE_NUM"));
        for (const QString& numero : nuncaPostadas)
            EXPECT_EQ(s(c.retaguarda(
                          QStringLiteral("SELECT COUNT(*) FROM ES WHERE NNOTA = %1").arg(numero))),
                      "0")
                << "NFC-e " << s(numero) << ", cancelada antes da baixa, moveu o estoque";
    }

    // After point `n`: a start, the checks, a second start, the checks again.
    void ReiniciaEConfere(std::int64_t n) {
        for (const char* partida : {"primeira partida", "segunda partida"}) {
            SCOPED_TRACE(partida);
            SCOPED_TRACE(QStringLiteral("ponto %1").arg(n).toStdString());
            c.Reinicia();
            c.Confere(n);
            ConfereSincronia();
        }
    }

    void Anda(std::int64_t de, std::int64_t ate) {
        for (std::int64_t n = de; n <= ate && n <= pontos; ++n) {
            Prepara();
            const velk::teste::FilhoQueda f = c.RodaFilho(CasoFilho, n);
            EXPECT_TRUE(f.morto) << f.descricao.toStdString() << "\n" << f.saida.toStdString();
            if (f.estourou)
                return;
            ReiniciaEConfere(n);
        }
    }
};

} // namespace

// The points are shared among cases that ctest runs side by side, so that
// each stays short on a loaded machine; together they walk every point the
// start has.
constexpr int kPartes = 8;

class QuedaSincronia : public testing::TestWithParam<int> {};

TEST_P(QuedaSincronia, Pontos) {
    Caminhada c;
    ASSERT_GT(c.pontos, 8);
    const velk::teste::FaixaPontos f = velk::teste::FaixaDaParte(c.pontos, GetParam(), kPartes);
    c.Anda(f.de, f.ate);
}

INSTANTIATE_TEST_SUITE_P(Caminhada, QuedaSincronia, testing::Range(0, kPartes),
                         [](const testing::TestParamInfo<int>& i) {
                             return velk::teste::NomeDaParte(i.param, kPartes);
                         });

// The child: the program started on the walk's world (back office linked),
// its start-up's checks of the sales, the catch-up among them, with the
// parent's crash point.
TEST(QuedaSincronia, DISABLED_Filho) {
    if (!velk::teste::EhFilhoQueda())
        GTEST_SKIP() << "só como filho de uma caminhada de QuedaSincronia";
    CaminhadaPosVenda c;
    velk::teste::ComecaPontosQueda();
    // The walk says whether the authority can be reached.
    VerificaVendasNaPartida({}, [] { return InternetAtiva.load(); });
    velk::teste::TerminaPontosQueda();
}
