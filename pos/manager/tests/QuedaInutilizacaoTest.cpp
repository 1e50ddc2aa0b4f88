// Voiding from the manager ("Inutilizar Seq.") killed at every crash point:
// one number, and a range of three, of a sale that never got its receipt.
// The parent sells once with an authorised receipt that must never change,
// then, for each point, a sale the authority refuses at the till: the cashier
// prints nothing offline and gives the sale up, and the start-up leaves its
// number waiting to be voided. A child (this test program started again on
// the same databases and authority) opens the manager and voids the number,
// or the number and the two after it, and is killed at its N-th database
// commit, atomic file write or HTTP exchange. Then the program starts, every
// sale is checked, it starts again and everything is checked again: each
// number is voided both at the authority and here (its sale row, a row of
// its own when it had no sale, its record for the accountant) or not at all,
// the sale's money and stock are as for a receipt that does not stand, and
// the next number follows the highest.
#include "CaminhadaPosVenda.h"
#include "TeclasFechamento.h"
#include "TelaTeste.h"
#include "UDM.h"
#include "UECF.h"
#include "UFechaVenda.h"
#include "UGerenciador.h"
#include "UInutilizaNFCe.h"
#include "UMultiThreadNew.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "VelkTeste.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

using teste::CaminhadaPosVenda;
using velk::teste::CenarioSefaz;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

const QString kCasoFilho = QStringLiteral("QuedaInutilizacao.DISABLED_Filho");
const QString kJustificativa = QStringLiteral("Número da NFC-e não utilizado");

// Bar codes of the sale: the two items and the kit.
const QString kCodigosBarras[] = {QStringLiteral("7891000000014"), QStringLiteral("7891000000038"),
                                  QStringLiteral("7891000000366")};

std::string s(const QString& t) {
    return t.toStdString();
}

QStringList Linhas(const QString& consulta) {
    return velk::teste::LinhasDaConsulta(DM->IBDatabase.Banco(), consulta);
}

// The world of one case and the numbers it asked to void.
struct Caminhada {
    CaminhadaPosVenda w;
    bool faixa = false;
    std::int64_t pontos = 0;
    int pendente = 0;  // COD_VEN of the point's sale without a receipt
    int numero = 0;    // its number
    int fimPedido = 0; // the last number asked
    std::chrono::steady_clock::time_point inicio = std::chrono::steady_clock::now();

    explicit Caminhada(bool faixa_) : faixa(faixa_) {
        // The program's start settles what a killed voiding left (pos/core
        // registry, as the program's main registers it).
        RegistraInutilizacaoNFCe();
        w.Vende();
        Prepara();
        const velk::teste::FilhoQueda f = w.RodaFilho(kCasoFilho, 0);
        EXPECT_EQ(f.codigo, 0) << s(f.descricao) << "\n" << s(f.saida);
        pontos = f.pontos;
        std::cerr << "Pontos de queda da inutilização " << (faixa ? "da faixa" : "de um número")
                  << ": " << pontos << std::endl;
        Confere(0);
    }
    ~Caminhada() {
        RegistraAcertoInutilizacoes({});
        RegistraInutilizarNFCe({});
        std::cerr << "Tempo do caso: "
                  << std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::steady_clock::now() - inicio)
                         .count()
                  << " s" << std::endl;
    }

    // A sale of the two items and the kit that the authority refuses (228);
    // the cashier prints nothing offline, leaves the closing and gives the
    // sale up at the till. The start-up finds its key unknown to the
    // authority and leaves its number pending: no money, nothing posted.
    void Prepara() {
        w.sefaz().enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(104, 228));
        // The numbers left pending are announced as the screen opens, as at
        // any start; the cashier goes on selling.
        TFrmVendasCaixa* aberta = nullptr;
        {
            RoteiroModal roteiro;
            QString aviso;
            if (w.terminal(QStringLiteral("SELECT COUNT(COD_VEN) FROM VENDAS WHERE OFFLINE = 1 "
                                          "AND NFCE_PROTOCOLO IS NULL AND NFCE_CANCELADA = 'N'"))
                    .toInt() > 0)
                roteiro.espera(QStringLiteral("Notas pendentes"), teste::Responde(aviso, false));
            aberta = &w.caixa().AbreTela();
        }
        TFrmVendasCaixa& tela = *aberta;
        teste::Ativa(tela);
        tela.ui.EdtCodBarra->setFocus();
        {
            // The items go in without a window; one that comes fails the sale.
            RoteiroModal roteiro;
            for (const QString& codigo : kCodigosBarras)
                teste::Digita(codigo);
        }
        pendente = CodVendaAtual;
        QString erro, offline;
        {
            RoteiroModal roteiro;
            roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
                auto& j = static_cast<TFrmFechaVenda&>(d);
                teste::DigitaNaForma(j, 1, QStringLiteral("100,00"));
                roteiro.espera(TituloVELK(), teste::Responde(erro));
                roteiro.espera(TituloVELK(), teste::Responde(offline, false));
                teste::Tecla(Qt::Key_F5);
                j.reject();
            });
            tela.ui.EdtCodBarra->setFocus();
            teste::Tecla(Qt::Key_F11);
        }
        EXPECT_TRUE(erro.contains(QStringLiteral("228"))) << s(erro);
        {
            RoteiroModal roteiro;
            tela.CancelaTudo();
        }
        ListaMultiThread.TerminarTodos();
        {
            RoteiroModal roteiro;
            w.Reinicia();
        }
        numero =
            w.terminal(
                 QStringLiteral("SELECT NFCE_NUM FROM VENDAS WHERE COD_VEN = %1").arg(pendente))
                .toInt();
        EXPECT_EQ(s(Pendente()), "1|N|1|Não enviada") << "venda " << pendente;
        fimPedido = faixa ? numero + 2 : numero;
        velk::teste::GravaMundoHerdado(QStringLiteral("inicio"), numero);
        velk::teste::GravaMundoHerdado(QStringLiteral("fim"), fimPedido);
    }

    QString Pendente() {
        return w.terminal(QStringLiteral("SELECT OFFLINE || '|' || NFCE_CANCELADA || '|' || "
                                         "CANCELADA_VEN || '|' || NFCE_STATUS FROM VENDAS WHERE "
                                         "COD_VEN = %1")
                              .arg(pendente));
    }

    // Every number of the series up to the highest: voided at the authority
    // exactly when it is voided here, with one sale row (its own when it had
    // no sale) and its record for the accountant; the point's sale voided or
    // still pending; no request left once the start reached the authority;
    // the next number after the highest.
    void ConfereNumeros() {
        const int maior = w.terminal(QStringLiteral("SELECT MAX(NFCE_NUM) FROM VENDAS WHERE "
                                                    "NFCE_SERIE = 1"))
                              .toInt();
        for (int k = 1; k <= maior; ++k) {
            SCOPED_TRACE(QStringLiteral("NFC-e %1").arg(k).toStdString());
            const bool naSefaz = w.sefaz().inutilizada(CNPJEmitente, QStringLiteral("65"), 1, k);
            const QStringList vendas = Linhas(
                QStringLiteral("SELECT COD_VEN, NFCE_STATUS, NFCE_CANCELADA, CANCELADA_VEN FROM "
                               "VENDAS WHERE NFCE_NUM = %1 AND NFCE_SERIE = 1")
                    .arg(k));
            const int registros =
                w.terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS_INUTILIZADAS WHERE "
                                          "NFCE_NUM_INI <= %1 AND NFCE_NUM_FIN >= %1")
                               .arg(k))
                    .toInt();
            EXPECT_LE(vendas.size(), 1) << s(vendas.join(u' '));
            const bool aqui = vendas.size() == 1 &&
                              vendas[0].section(u'|', 1) == QStringLiteral("Inutilizada|S|1");
            EXPECT_EQ(aqui, naSefaz) << "venda: " << s(vendas.join(u' '));
            EXPECT_EQ(registros, naSefaz ? 1 : 0) << "registros em VENDAS_INUTILIZADAS";
        }
        if (!w.sefaz().inutilizada(CNPJEmitente, QStringLiteral("65"), 1, numero))
            EXPECT_EQ(s(Pendente()), "1|N|1|Não enviada") << "venda " << pendente;
        EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT COUNT(*) FROM NFCE_INUTILIZACAO_PEDIDA"))),
                  "0")
            << "inutilização pedida sem registro depois da partida";
        int proximo = 0, serie = 0;
        DM->NovoNumeroNFCe(proximo, serie, false);
        EXPECT_EQ(proximo, maior + 1);
    }

    void Confere(std::int64_t n) {
        SCOPED_TRACE(QStringLiteral("ponto %1").arg(n).toStdString());
        for (const char* partida : {"primeira partida", "segunda partida"}) {
            SCOPED_TRACE(partida);
            {
                // The start shows nothing; a window that came would fail here.
                RoteiroModal roteiro;
                w.Reinicia();
            }
            w.Confere(n);
            ConfereNumeros();
        }
    }

    void Anda(std::int64_t de, std::int64_t ate) {
        for (std::int64_t n = de; n <= ate && n <= pontos; ++n) {
            Prepara();
            const velk::teste::FilhoQueda f = w.RodaFilho(kCasoFilho, n, 120000);
            EXPECT_TRUE(f.morto) << s(f.descricao) << "\n" << s(f.saida);
            if (f.estourou)
                return;
            Confere(n);
        }
    }
};

} // namespace

// The points are shared among cases that ctest runs side by side, so that
// each stays short on a loaded machine; together they walk every point
// of each walk.
constexpr int kPartes = 5;

class QuedaInutilizacao : public testing::TestWithParam<int> {};

TEST_P(QuedaInutilizacao, UmNumero) {
    Caminhada c(false);
    ASSERT_GT(c.pontos, 8);
    const velk::teste::FaixaPontos f = velk::teste::FaixaDaParte(c.pontos, GetParam(), kPartes);
    c.Anda(f.de, f.ate);
}

TEST_P(QuedaInutilizacao, Faixa) {
    Caminhada c(true);
    ASSERT_GT(c.pontos, 12);
    const velk::teste::FaixaPontos f = velk::teste::FaixaDaParte(c.pontos, GetParam(), kPartes);
    c.Anda(f.de, f.ate);
}

INSTANTIATE_TEST_SUITE_P(Caminhada, QuedaInutilizacao, testing::Range(0, kPartes),
                         [](const testing::TestParamInfo<int>& i) {
                             return velk::teste::NomeDaParte(i.param, kPartes);
                         });

// The child: the manager of a fresh process on the walk's world, "Inutilizar
// Seq." with the numbers the parent handed down, to the end or to the
// parent's crash point.
TEST(QuedaInutilizacao, DISABLED_Filho) {
    if (!velk::teste::EhFilhoQueda())
        GTEST_SKIP() << "só como filho de uma caminhada de QuedaInutilizacao";
    CaminhadaPosVenda w;
    const QString inicio = velk::teste::LeMundoHerdado(QStringLiteral("inicio")).toString();
    const QString fim = velk::teste::LeMundoHerdado(QStringLiteral("fim")).toString();
    std::unique_ptr<TFrmGerenciador> f = w.AbreGerenciador();
    teste::MundoGerenciador& g = w.gerenciador();
    velk::teste::ComecaPontosQueda();
    {
        RoteiroModal r;
        g.Responde(r, true, inicio);
        g.Responde(r, true, fim);
        g.Responde(r, true, kJustificativa);
        g.Responde(r);
        f->ui.cmd_inutilizar_nfce->click();
    }
    velk::teste::TerminaPontosQueda();
    teste::MundoGerenciador::Foto(*f, inicio == fim ? QStringLiteral("queda-inutilizacao-numero")
                                                    : QStringLiteral("queda-inutilizacao-faixa"));
    EXPECT_EQ(s(g.textos().value(3)), "102: Inutilização de número homologado")
        << s(g.textos().join(u'\n'));
}
