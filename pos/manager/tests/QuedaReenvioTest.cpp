// The resend of a receipt printed in offline contingency, killed at every
// crash point: the manager's "Enviar Pendentes" and the resend job, each in a
// child (this test program started again on the walk's databases and
// authority) that ends with SIGKILL at its N-th database commit, atomic file
// write or HTTP exchange. The sale is made in the parent with the internet
// down (two items and a kit, cash with change): its document signed, kept and
// its key on the DANFE, its money and stock counted. After each kill the
// parent starts the program twice and checks every sale row; the walked
// receipt is authorised under the printed key, as printed, or still pending
// with its kept document and that same key, and the authority never saw
// another key for its number. What the start-up leaves pending the next
// resend settles: the road runs once more, whole, and the receipt must then
// be authorised under the printed key.
#include "CaminhadaPosVenda.h"
#include "Func.h"
#include "MundoFechamento.h"
#include "TelaTeste.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UECF.h"
#include "UFisNFeNotasFiscais.h"
#include "UGerenciador.h"
#include "UMultiThreadNew.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"
#include "VendaOffline.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <iostream>

using teste::CaminhadaPosVenda;
using teste::s;
using velk::teste::FilhoQueda;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

// The two roads that send a pending receipt again.
enum class Estrada { Gerenciador, Tarefa };

QString Caso(Estrada e) {
    return e == Estrada::Gerenciador ? QStringLiteral("QuedaReenvio.DISABLED_FilhoGerenciador")
                                     : QStringLiteral("QuedaReenvio.DISABLED_FilhoTarefa");
}

QByteArray LeArquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Number and series of a key.
int NumeroDaChave(const QString& chave) {
    return chave.size() == 44 ? chave.mid(25, 9).toInt() : 0;
}

int SerieDaChave(const QString& chave) {
    return chave.size() == 44 ? chave.mid(22, 3).toInt() : -1;
}

// The contingency receipt as the customer took it home.
struct Impressa {
    int venda = 0;
    int numero = 0;
    int serie = 0;
    QString chave;
    QString arquivo;      // the kept signed file of the key
    QByteArray documento; // its NFe element, byte for byte
};

// The walk's world and the receipt walked at each point.
struct Caminhada {
    Estrada estrada;
    CaminhadaPosVenda w;
    std::int64_t pontos = 0;

    explicit Caminhada(Estrada e) : estrada(e) {
        // A first receipt sent whole: the child counts the points.
        const Impressa v = VendeSemConexao();
        {
            // Before the resend the printed receipt stands: kept, its money
            // and stock counted.
            SCOPED_TRACE("antes do reenvio");
            w.Confere(0);
            ConfereReenvio(v, 0, false);
        }
        const FilhoQueda f = w.RodaFilho(Caso(estrada), 0);
        EXPECT_EQ(f.codigo, 0) << s(f.descricao) << "\n" << s(f.saida);
        pontos = f.pontos;
        std::cerr << "Pontos de queda de " << s(Caso(estrada)) << ": " << pontos << std::endl;
        w.ReiniciaEConfere(0);
        ConfereReenvio(v, 0, true);
    }

    // Closes a sale at the checkout without internet; the signed document and
    // the key it printed.
    Impressa VendeSemConexao() {
        Impressa v;
        const teste::VendaCaminhada feita = w.Vende(true);
        v.venda = feita.venda;
        v.numero = feita.numero;
        v.chave = feita.chave;
        v.serie =
            w.terminal(
                 QStringLiteral("SELECT NFCE_SERIE FROM VENDAS WHERE COD_VEN = %1").arg(v.venda))
                .toInt();
        EXPECT_EQ(v.chave.size(), 44) << s(v.chave);
        EXPECT_EQ(v.chave.mid(34, 1), QStringLiteral("9")) << s(v.chave);
        if (DM->NFCe.NotasFiscais().Count() == 1) {
            velk::NotaFiscal& nota = DM->NFCe.NotasFiscais().Items(0);
            EXPECT_EQ(nota.NumID(), v.chave);
            v.arquivo = velk::MapeiaCaminho(nota.CalcularNomeArquivoCompleto());
        }
        v.documento = teste::ElementoNFe(LeArquivo(v.arquivo));
        EXPECT_FALSE(v.documento.isEmpty()) << s(v.arquivo);
        EXPECT_TRUE(v.documento.contains("<Signature"));
        return v;
    }

    QString Coluna(const Impressa& v, const char* coluna) {
        return w.terminal(QStringLiteral("SELECT COALESCE(CAST(%1 AS VARCHAR(100)), '') FROM "
                                         "VENDAS WHERE COD_VEN = %2")
                              .arg(QString::fromLatin1(coluna))
                              .arg(v.venda));
    }

    bool Pendente(const Impressa& v) { return Coluna(v, "NFCE_PROTOCOLO").isEmpty(); }

    // The walked receipt after point `n`: authorised under the printed key as
    // printed, or (unless `autorizada` is required) still pending with its
    // kept document and that key. The authority was never sent another key
    // of its number, and holds at most that one authorised.
    void ConfereReenvio(const Impressa& v, std::int64_t n, bool autorizada) {
        SCOPED_TRACE(QStringLiteral("ponto %1, venda %2, NFC-e %3")
                         .arg(n)
                         .arg(v.venda)
                         .arg(v.numero)
                         .toStdString());
        EXPECT_EQ(s(Coluna(v, "CHAVE_NFCE")), s(v.chave));
        EXPECT_EQ(Coluna(v, "NFCE_NUM").toInt(), v.numero);
        EXPECT_EQ(s(Coluna(v, "CANCELADA_VEN")), "0");
        EXPECT_EQ(s(Coluna(v, "NFCE_CANCELADA")), "N");
        static const QRegularExpression id(QStringLiteral("Id=\"NFe(\\d{44})\""));
        for (const auto& r : w.sefaz().requisicoes(ServicoSefaz::Autorizacao)) {
            const QString chave = id.match(QString::fromUtf8(r.mensagem)).captured(1);
            if (NumeroDaChave(chave) == v.numero && SerieDaChave(chave) == v.serie)
                EXPECT_EQ(s(chave), s(v.chave)) << "outra chave enviada para o número";
        }
        QStringList autorizadas;
        for (const QString& chave : w.sefaz().chavesAutorizadas())
            if (NumeroDaChave(chave) == v.numero && SerieDaChave(chave) == v.serie)
                autorizadas << chave;
        EXPECT_LE(autorizadas.size(), 1) << s(autorizadas.join(u' '));
        for (const QString& chave : autorizadas)
            EXPECT_EQ(s(chave), s(v.chave));
        const QString protocolo = Coluna(v, "NFCE_PROTOCOLO");
        if (autorizada)
            EXPECT_FALSE(protocolo.isEmpty()) << "pendente: " << s(Coluna(v, "NFCE_STATUS"));
        if (!protocolo.isEmpty()) {
            EXPECT_EQ(s(Coluna(v, "OFFLINE")), "0");
            EXPECT_EQ(s(Coluna(v, "NFCE_STATUS")), "Autorizada");
            EXPECT_TRUE(w.sefaz().protocolo(v.chave).contains(protocolo.toUtf8())) << s(protocolo);
            // The stored receipt is the printed document joined to its protocol.
            const QByteArray xml =
                w.terminal(
                     QStringLiteral("SELECT ARQ_XML FROM VENDAS WHERE COD_VEN = %1").arg(v.venda))
                    .toUtf8();
            EXPECT_EQ(teste::ElementoNFe(xml), v.documento);
            EXPECT_TRUE(xml.contains("<protNFe")) << xml.left(200).data();
        } else {
            EXPECT_EQ(s(Coluna(v, "OFFLINE")), "1");
            // The document is still kept (joined to its protocol when the
            // authorised file was written before the answer was stored).
            EXPECT_EQ(teste::ElementoNFe(LeArquivo(v.arquivo)), v.documento) << s(v.arquivo);
        }
    }

    void Anda(std::int64_t de, std::int64_t ate) {
        for (std::int64_t n = de; n <= ate && n <= pontos; ++n) {
            const Impressa v = VendeSemConexao();
            const FilhoQueda f = w.RodaFilho(Caso(estrada), n);
            EXPECT_TRUE(f.morto) << s(f.descricao) << "\n" << s(f.saida);
            if (f.estourou)
                return;
            w.ReiniciaEConfere(n);
            ConfereReenvio(v, n, false);
            const bool pendente = Pendente(v);
            std::cerr << "Ponto " << n << " (" << s(f.ultimoPonto) << "): "
                      << (pendente ? "pendente depois da partida, reenviada de novo" : "autorizada")
                      << std::endl;
            if (!pendente)
                continue;
            // The next resend settles what the start-up leaves pending.
            SCOPED_TRACE("reenviada de novo");
            const FilhoQueda outra = w.RodaFilho(Caso(estrada), 0);
            EXPECT_EQ(outra.codigo, 0) << s(outra.descricao) << "\n" << s(outra.saida);
            w.ReiniciaEConfere(n);
            ConfereReenvio(v, n, true);
        }
    }
};

} // namespace

// The points are shared among cases that ctest runs side by side, so that
// each stays short on a loaded machine; together they walk every point
// of each road.
constexpr int kPartes = 4;

class QuedaReenvio : public testing::TestWithParam<int> {};

TEST_P(QuedaReenvio, Gerenciador) {
    Caminhada c(Estrada::Gerenciador);
    ASSERT_GT(c.pontos, 4);
    const velk::teste::FaixaPontos f = velk::teste::FaixaDaParte(c.pontos, GetParam(), kPartes);
    c.Anda(f.de, f.ate);
}

TEST_P(QuedaReenvio, Tarefa) {
    Caminhada c(Estrada::Tarefa);
    ASSERT_GT(c.pontos, 6);
    const velk::teste::FaixaPontos f = velk::teste::FaixaDaParte(c.pontos, GetParam(), kPartes);
    c.Anda(f.de, f.ate);
}

INSTANTIATE_TEST_SUITE_P(Caminhada, QuedaReenvio, testing::Range(0, kPartes),
                         [](const testing::TestParamInfo<int>& i) {
                             return velk::teste::NomeDaParte(i.param, kPartes);
                         });

// The child of the manager's road: the manager on the walk's world, its list
// of contingency receipts, then "Enviar Pendentes" with the parent's crash
// point.
TEST(QuedaReenvio, DISABLED_FilhoGerenciador) {
    if (!velk::teste::EhFilhoQueda())
        GTEST_SKIP() << "só como filho de uma caminhada de QuedaReenvio";
    CaminhadaPosVenda w;
    RegistraEmissaoNFCe();
    std::unique_ptr<TFrmGerenciador> f = w.AbreGerenciador();
    f->ui.Image11->click();
    EXPECT_EQ(f->QNFce.rowCount(), 1);
    velk::teste::ComecaPontosQueda();
    QString fim;
    {
        RoteiroModal roteiro;
        roteiro.espera(QString(), teste::Responde(fim));
        f->ui.cmd_enviar_pendentes->click();
    }
    EXPECT_EQ(s(fim), "Todas as notas elegíveis enviadas!");
    velk::teste::TerminaPontosQueda();
    RegistraEmiteNFCe({});
}

// The child of the job's road: the job as the sale screen's timer starts it,
// on its own thread and connection, with the parent's crash point, until it
// has ended.
TEST(QuedaReenvio, DISABLED_FilhoTarefa) {
    if (!velk::teste::EhFilhoQueda())
        GTEST_SKIP() << "só como filho de uma caminhada de QuedaReenvio";
    CaminhadaPosVenda w;
    RegistraEmissaoNFCe();
    DM->IBDataAuto.Server = QStringLiteral("127.0.0.1");
    DM->IBDataAuto.Database = w.caixa().fechamento().venda().banco().terminal().caminho();
    DM->NFCe_Auto.Configuracoes().WebServices().SetParams(
        velk::teste::LeMundoHerdado(QStringLiteral("tabelaServicos")).toStringList());
    DM->NFCe_Auto.SSL().SetArquivoCA(
        velk::teste::LeMundoHerdado(QStringLiteral("acSefaz")).toString());
    velk::teste::ComecaPontosQueda();
    {
        RoteiroModal roteiro;
        DM->EnviaNFCePendenteAuto();
        QDeadlineTimer prazo(std::chrono::minutes(4));
        while (ListaMultiThread.Count() > 0 && !prazo.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(ListaMultiThread.Count(), 0);
    velk::teste::TerminaPontosQueda();
    RegistraEmiteNFCe({});
}
