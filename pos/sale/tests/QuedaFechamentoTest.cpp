// A cash sale killed at every crash point between F11 and its stored receipt:
// each sale runs in a child (this test program started again on the same
// databases and authority) that ends with SIGKILL at its N-th database
// commit, atomic file write or HTTP exchange; the parent then starts as the
// program does (the start-up's checks of the sales, then the sale screen's
// start-up job) and looks at what the sale left. Either no receipt exists and
// any number drawn waits on the pending road to be voided, or the receipt is
// authorised with its payments, its cash movement, its stock posted once and
// its signed XML whole; the next number is always the highest + 1. Every
// sale row of the terminal is checked as well (ConfereVendasQueda.h: one cash
// movement for each receipt that stands, none for the others, the key kept is
// the key authorised, EST1 and ESTMEDIO moved once), and all of it again after
// a second start.
#include "CaminhadaQueda.h"
#include "ConfereVendasQueda.h"
#include "Func.h"
#include "MundoCaixa.h"
#include "TeclasFechamento.h"
#include "TelaTeste.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UECF.h"
#include "UFechaVenda.h"
#include "UPartidaVendas.h"
#include "UTarefaInicialCaixa.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

using teste::MundoCaixa;
using velk::Currency;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

using teste::AbreConexoes;
using teste::Digita;
using teste::DigitaNaForma;
using teste::FechaConexoes;
using teste::s;
using teste::Tecla;

struct Processo {
    int codigo = -1;
    QString saida;
};

Processo Executa(const QString& programa, const QStringList& argumentos) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, argumentos);
    if (!p.waitForFinished(120000))
        return {-1, p.errorString()};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

const QString CasoFilho = QStringLiteral("QuedaFechamento.DISABLED_Filho");

// The sale of one item of 48.00 in a child, paid with 50.00 in cash, killed
// at its n-th point (0: none).
velk::teste::FilhoQueda RodaFilho(std::int64_t n) {
    FechaConexoes();
    velk::teste::FilhoQueda f = velk::teste::RodaFilhoQueda(CasoFilho, n);
    AbreConexoes();
    return f;
}

// The start of the program after the kill: the checks of the sales the
// start-up runs, then the sale screen's start-up job (authorised XML files
// stored in their sales, the back office's export tidied, the sync).
void Reinicia() {
    // The walk says whether the authority can be reached.
    VerificaVendasNaPartida({}, [] { return InternetAtiva.load(); });
    ExecutaTarefaInicialCaixa([](const QString&) {});
}

QString Nota(const QString& chave) {
    return chave.size() == 44 ? chave.mid(25, 9) : QString();
}

// What one walked N left for the newest sale of the terminal.
void ConfereVenda(MundoCaixa& m, std::int64_t n, int movimentosAntes) {
    SCOPED_TRACE(QStringLiteral("ponto %1").arg(n).toStdString());
    const int venda = m.terminal(QStringLiteral("SELECT MAX(COD_VEN) FROM VENDAS")).toInt();
    // Null as an empty text.
    const auto coluna = [&](const char* c) {
        return m.terminal(
            QStringLiteral("SELECT COALESCE(CAST(%1 AS VARCHAR(100)), '') FROM VENDAS "
                           "WHERE COD_VEN = %2")
                .arg(QString::fromLatin1(c))
                .arg(venda));
    };
    const QString numero = coluna("NFCE_NUM");
    const QString protocolo = coluna("NFCE_PROTOCOLO");
    const int movimentos =
        m.terminal(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE "
                                  "COALESCE(CANCELADO, 0) = 0"))
            .toInt();
    if (!protocolo.isEmpty()) {
        EXPECT_EQ(s(coluna("NFCE_STATUS")), "Autorizada");
        EXPECT_EQ(s(coluna("OFFLINE")), "0");
        EXPECT_EQ(s(coluna("CANCELADA_VEN")), "0");
        EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT LIST(COD_FORMA || ':' || VALOR, ' ') FROM "
                                              "(SELECT * FROM VENDAS_FORMAS_PAGAMENTO WHERE "
                                              "COD_VENDA = %1 ORDER BY COD_FORMA)")
                                   .arg(venda))),
                  "1:50.00 2:2.00");
        EXPECT_EQ(movimentos, movimentosAntes + 1);
        EXPECT_EQ(s(m.fechamento().retaguarda(
                      QStringLiteral("SELECT COUNT(*) FROM ES WHERE TIPO = 'S' AND "
                                     "ESTATUAL_MEDIO = 'A' AND NNOTA = %1")
                          .arg(numero))),
                  "1");
        EXPECT_EQ(s(coluna("STATUS_EXPORTA")), "1");
        // The authority gave this key its protocol.
        const QString chave = coluna("CHAVE_NFCE");
        EXPECT_FALSE(m.sefaz().protocolo(chave).isEmpty()) << s(chave);
        // The stored XML is the whole authorised receipt, and its signature holds.
        const QByteArray xml = m.terminal(QStringLiteral("SELECT ARQ_XML FROM VENDAS WHERE "
                                                         "COD_VEN = %1")
                                              .arg(venda))
                                   .toUtf8();
        EXPECT_TRUE(xml.contains("<nfeProc") && xml.contains("</nfeProc>")) << xml.left(200).data();
        EXPECT_TRUE(xml.contains(protocolo.toUtf8()));
        const QString arquivo =
            velk::teste::PastaSaidaTeste(QStringLiteral("queda-fechamento")) +
            QStringLiteral("/%1-venda-%2.xml")
                // A walk's part is named "Pontos/3de12": one file name of it.
                .arg(QString::fromLatin1(
                         ::testing::UnitTest::GetInstance()->current_test_info()->name())
                         .replace(QLatin1Char('/'), QLatin1Char('-')))
                .arg(n);
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
        f.close();
        const Processo v = Executa(QStringLiteral("xmlsec1"),
                                   {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"),
                                    m.emissao().acPem(), QStringLiteral("--id-attr:Id"),
                                    QStringLiteral("infNFe"), arquivo});
        EXPECT_EQ(v.codigo, 0) << v.saida.toStdString();
    } else {
        // No receipt: the authority authorised no key of this number.
        for (const auto& r : m.sefaz().requisicoes(ServicoSefaz::Autorizacao)) {
            const int i = r.mensagem.indexOf("Id=\"NFe");
            const QString chave =
                i < 0 ? QString() : QString::fromLatin1(r.mensagem.mid(i + 7, 44));
            if (!numero.isEmpty() && Nota(chave).toInt() == numero.toInt()) {
                EXPECT_TRUE(m.sefaz().protocolo(chave).isEmpty()) << s(chave);
            }
        }
        // No money counted for it: payments kept by a sale given up do not
        // count while it reads cancelled, and no cash movement of it counts.
        EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS_FORMAS_PAGAMENTO P "
                                              "JOIN VENDAS V ON V.COD_VEN = P.COD_VENDA WHERE "
                                              "P.COD_VENDA = %1 AND V.CANCELADA_VEN = 0")
                                   .arg(venda))),
                  "0");
        EXPECT_EQ(movimentos, movimentosAntes);
        if (!numero.isEmpty()) {
            // The number waits to be voided: pending, listed, never sent again.
            EXPECT_EQ(s(coluna("OFFLINE")), "1");
            EXPECT_EQ(s(coluna("NFCE_CANCELADA")), "N");
            EXPECT_EQ(s(coluna("CANCELADA_VEN")), "1");
            EXPECT_EQ(s(coluna("NFCE_CSTAT")), "");
            EXPECT_FALSE(coluna("CHAVE_NFCE").isEmpty());
            EXPECT_EQ(s(m.fechamento().retaguarda(
                          QStringLiteral("SELECT COUNT(*) FROM ES WHERE NNOTA = %1").arg(numero))),
                      "0");
        }
    }
    // The next receipt takes the highest number + 1.
    int proximo = 0, serie = 0;
    DM->NovoNumeroNFCe(proximo, serie, false);
    EXPECT_EQ(
        proximo,
        m.terminal(
             QStringLiteral("SELECT MAX(NFCE_NUM) FROM VENDAS WHERE NFCE_SERIE = %1").arg(serie))
                .toInt() +
            1);
}

// The world of the walk, prepared once per case: the databases, the
// authority and the settings that every child inherits; a first child runs
// the sale whole and counts the points.
struct Caminhada {
    MundoCaixa m;
    teste::SaldosRetaguarda saldosAntes;
    std::int64_t pontos = 0;

    Caminhada() {
        m.sql(QStringLiteral("UPDATE PRODUTO SET VALOR_PRO = 48 WHERE COD_PRO = 1;"));
        // The back office moves EST1 as well as ESTMEDIO.
        m.fechamento().sqlRetaguarda(
            QStringLiteral("UPDATE PRODUTO SET PVENDA = 48 WHERE CODIGO = 1;"
                           "UPDATE CONFTELA SET STATUS = 'SIM' WHERE SIGLA = "
                           "'NFCE_BAIXAREST_MEDIO';"));
        saldosAntes = teste::LeSaldosRetaguarda(m);
        m.EntregaAoFilho();
        const int antes = Movimentos();
        const velk::teste::FilhoQueda f = RodaFilho(0);
        EXPECT_EQ(f.codigo, 0) << f.descricao.toStdString() << "\n" << f.saida.toStdString();
        pontos = f.pontos;
        std::cerr << "Pontos de queda da venda: " << pontos << std::endl;
        ReiniciaEConfere(0, antes);
    }
    // After point `n`: a start, the newest sale's checks and every sale's, a
    // second start and the checks again.
    void ReiniciaEConfere(std::int64_t n, int movimentosAntes) {
        for (const char* partida : {"primeira partida", "segunda partida"}) {
            SCOPED_TRACE(partida);
            Reinicia();
            ConfereVenda(m, n, movimentosAntes);
            teste::ConfereVendasQueda(m, saldosAntes, n);
        }
    }
    int Movimentos() {
        return m
            .terminal(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE "
                                     "COALESCE(CANCELADO, 0) = 0"))
            .toInt();
    }
    void Anda(std::int64_t de, std::int64_t ate) {
        for (std::int64_t n = de; n <= ate && n <= pontos; ++n) {
            const int antes = Movimentos();
            const velk::teste::FilhoQueda f = RodaFilho(n);
            EXPECT_TRUE(f.morto) << f.descricao.toStdString() << "\n" << f.saida.toStdString();
            if (f.estourou)
                return;
            ReiniciaEConfere(n, antes);
        }
    }
};

} // namespace

// The points are shared among cases that ctest runs side by side, so that
// each stays short on a loaded machine; together they walk every point
// the sale has.
constexpr int kPartes = 12;

class QuedaFechamento : public testing::TestWithParam<int> {};

TEST_P(QuedaFechamento, Pontos) {
    Caminhada c;
    ASSERT_GT(c.pontos, 10);
    const velk::teste::FaixaPontos f = velk::teste::FaixaDaParte(c.pontos, GetParam(), kPartes);
    c.Anda(f.de, f.ate);
}

INSTANTIATE_TEST_SUITE_P(Caminhada, QuedaFechamento, testing::Range(0, kPartes),
                         [](const testing::TestParamInfo<int>& i) {
                             return velk::teste::NomeDaParte(i.param, kPartes);
                         });

// The child: the sale screen of a fresh process on the walk's world, the item
// scanned, then F11 to the end with the parent's crash point.
TEST(QuedaFechamento, DISABLED_Filho) {
    if (!velk::teste::EhFilhoQueda())
        GTEST_SKIP() << "só como filho de uma caminhada de QuedaFechamento";
    MundoCaixa m;
    // A receipt left pending by an earlier point is announced as the screen
    // opens, as at any start; the cashier goes on selling.
    const int pendentes =
        m.terminal(QStringLiteral("SELECT COUNT(COD_VEN) FROM VENDAS WHERE OFFLINE = 1 AND "
                                  "NFCE_PROTOCOLO IS NULL AND NFCE_CANCELADA = 'N'"))
            .toInt();
    TFrmVendasCaixa* aberta = nullptr;
    {
        RoteiroModal roteiro;
        QString aviso;
        if (pendentes > 0)
            roteiro.espera(QStringLiteral("Notas pendentes"), teste::Responde(aviso, false));
        aberta = &m.AbreTela();
    }
    TFrmVendasCaixa& tela = *aberta;
    teste::Ativa(tela);
    tela.ui.EdtCodBarra->setFocus();
    Digita(QStringLiteral("7891000000014"));
    velk::teste::ComecaPontosQueda();
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
            auto& j = static_cast<TFrmFechaVenda&>(d);
            DigitaNaForma(j, 1, QStringLiteral("50,00"));
            Tecla(Qt::Key_F5);
        });
        roteiro.espera(QStringLiteral("Troco"), [](QDialog& d) { d.accept(); });
        QString pergunta;
        roteiro.espera(TituloVELK(), teste::Responde(pergunta, false));
        tela.ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_F11);
    }
    velk::teste::TerminaPontosQueda();
}
