// Cancelling an authorised receipt from the manager, killed at every crash
// point: for each point the parent sells (two items and a kit, in cash) and a
// child opens the manager on that world, selects the receipt and cancels it
// with a valid reason, ending with SIGKILL at its N-th database commit,
// atomic file write or HTTP exchange. The parent then starts the program, checks
// every sale, starts it a second time and checks again: the receipt is either
// still authorised or cancelled at the authority and here alike, its stock
// (the kit's components too) back exactly once, and no cash counted for it.
#include "CaminhadaPosVenda.h"
#include "UGerenciador.h"
#include "VelkTeste.h"

#include <gtest/gtest.h>

#include <iostream>

using teste::CaminhadaPosVenda;
using teste::VendaCaminhada;

namespace {

const QString CasoFilho = QStringLiteral("QuedaCancelamento.DISABLED_Filho");
const QString kJustificativa = QStringLiteral("Erro nos dados informados na NFC-e");

struct Caminhada {
    CaminhadaPosVenda c;
    std::int64_t pontos = 0;

    // A first sale cancelled by a child that runs to its end counts the points.
    Caminhada() {
        const VendaCaminhada v = c.Vende();
        const velk::teste::FilhoQueda f = Cancela(v, 0);
        EXPECT_EQ(f.codigo, 0) << f.descricao.toStdString() << "\n" << f.saida.toStdString();
        pontos = f.pontos;
        std::cerr << "Pontos de queda do cancelamento: " << pontos << std::endl;
        c.ReiniciaEConfere(0);
        EXPECT_EQ(Status(v), "Cancelada");
    }

    velk::teste::FilhoQueda Cancela(const VendaCaminhada& v, std::int64_t n) {
        velk::teste::GravaMundoHerdado(QStringLiteral("numero"), v.numero);
        return c.RodaFilho(CasoFilho, n);
    }

    std::string Status(const VendaCaminhada& v) {
        return c
            .terminal(
                QStringLiteral("SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = %1").arg(v.venda))
            .toStdString();
    }

    // One fresh sale per point: the earlier ones stay checked at every point.
    void Anda(std::int64_t de, std::int64_t ate) {
        for (std::int64_t n = de; n <= ate && n <= pontos; ++n) {
            const VendaCaminhada v = c.Vende();
            const velk::teste::FilhoQueda f = Cancela(v, n);
            EXPECT_TRUE(f.morto) << f.descricao.toStdString() << "\n" << f.saida.toStdString();
            if (f.estourou)
                return;
            c.ReiniciaEConfere(n);
            const std::string status = Status(v);
            EXPECT_TRUE(status == "Autorizada" || status == "Cancelada")
                << "ponto " << n << ": " << status;
        }
    }
};

} // namespace

// The points are shared among cases that ctest runs side by side, so that
// each stays short on a loaded machine; together they walk every point
// the road has.
constexpr int kPartes = 5;

class QuedaCancelamento : public testing::TestWithParam<int> {};

TEST_P(QuedaCancelamento, Pontos) {
    Caminhada c;
    ASSERT_GT(c.pontos, 10);
    const velk::teste::FaixaPontos f = velk::teste::FaixaDaParte(c.pontos, GetParam(), kPartes);
    c.Anda(f.de, f.ate);
}

INSTANTIATE_TEST_SUITE_P(Caminhada, QuedaCancelamento, testing::Range(0, kPartes),
                         [](const testing::TestParamInfo<int>& i) {
                             return velk::teste::NomeDaParte(i.param, kPartes);
                         });

// The child: the manager of a fresh process on the walk's world, the sale's
// receipt selected, "Cancelar" with a valid reason, every window answered as a
// supervisor would, with the parent's crash point.
TEST(QuedaCancelamento, DISABLED_Filho) {
    if (!velk::teste::EhFilhoQueda())
        GTEST_SKIP() << "só como filho de uma caminhada de QuedaCancelamento";
    CaminhadaPosVenda c;
    const int numero = velk::teste::LeMundoHerdado(QStringLiteral("numero")).toInt();
    std::unique_ptr<TFrmGerenciador> f = c.AbreGerenciador();
    teste::MundoGerenciador::Seleciona(*f, numero);
    velk::teste::ComecaPontosQueda();
    {
        velk::teste::RoteiroModal roteiro;
        c.gerenciador().Responde(roteiro, true, kJustificativa);
        c.gerenciador().Responde(roteiro);
        f->ui.cmd_cancela_nfce->click();
    }
    velk::teste::TerminaPontosQueda();
    teste::MundoGerenciador::Foto(*f, QStringLiteral("queda-cancelamento-gerenciador"));
    EXPECT_EQ(c.gerenciador().textos(),
              QStringList({QStringLiteral("Justificativa"),
                           QStringLiteral("135: Evento registrado e vinculado a NF-e")}));
}
