// A cash sale killed at every crash point between F11 and its stored receipt:
// each sale runs in a forked child that ends with SIGKILL at its N-th
// database commit, atomic file write or HTTP exchange; the parent then starts
// as the program does (interrupted sales, stock catch-up, repairs) and looks
// at what the sale left. Either no receipt exists and any number drawn waits
// on the pending road to be voided, or the receipt is authorised with its
// payments, its cash movement, its stock posted once and its signed XML
// whole; the next number is always the highest + 1.
#include "MundoCaixa.h"
#include "TeclasFechamento.h"
#include "TelaTeste.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UECF.h"
#include "UFechaVenda.h"
#include "UPontoQueda.h"
#include "UTarefaInicialCaixa.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

using teste::MundoCaixa;
using velk::Currency;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

using teste::Digita;
using teste::DigitaNaForma;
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

std::vector<TConexaoFirebird*> Conexoes() {
    return {&DM->IBDatabase,          &DM->IBServer,
            &DM->IBDataVendaNFCe,     &DM->IBDataEstoque,
            &DM->IBDataClientes,      &DM->IBDataAuto,
            &DMVELK->IBDataVELK,      &DMVELK->IBDataVELKEstoque,
            &DMVELK->IBDataVELKVenda, &DMVELK->IBDataVELKClientes,
            &DMVELK->IBDataVELKXML,   &DMVELK->IBDataAux,
            &DMVELK->IBDataVELKKit};
}

// A forked child must never use a connection of its parent: every
// connection of the data modules is closed before the fork and opened by
// whoever needs it afterwards.
void FechaConexoes() {
    for (TConexaoFirebird* c : Conexoes())
        c->Disconnect();
}

void AbreConexoes() {
    DM->IBDatabase.Connect();
    DMVELK->IBDataVELK.Connect();
}

// What one child did: its exit (killed or done) and the points it counted.
struct Filho {
    bool morto = false;
    int pontos = 0;
};

// The sale of one item of 48.00, paid with 50.00 in cash: scanned before the
// count starts, then F11 to the end with the crash point at `n` (0: none).
// Runs in the child; never returns.
[[noreturn]] void VendeNoFilho(MundoCaixa& m, std::int64_t n, int saida) {
    AbreConexoes();
    TFrmVendasCaixa& tela = m.tela();
    teste::Ativa(tela);
    tela.ui.EdtCodBarra->setFocus();
    Digita(QStringLiteral("7891000000014"));
    velk::DefinePontoQueda(n);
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
    const int pontos = int(velk::PontosQuedaContados());
    [[maybe_unused]] auto r = ::write(saida, &pontos, sizeof pontos);
    ::_exit(0);
}

Filho RodaFilho(MundoCaixa& m, std::int64_t n) {
    int canal[2];
    EXPECT_EQ(::pipe(canal), 0);
    FechaConexoes();
    // fork copies only this thread: a worker the image drawing pool kept
    // alive in the parent would not exist in the child, which would then
    // wait forever for the pieces of a picture handed to it (seen on a
    // 2-core machine). An empty pool makes the child start workers of its own.
    QThreadPool::globalInstance()->waitForDone();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(canal[0]);
        VendeNoFilho(m, n, canal[1]);
    }
    ::close(canal[1]);
    Filho f;
    int pontos = 0;
    if (::read(canal[0], &pontos, sizeof pontos) == sizeof pontos)
        f.pontos = pontos;
    ::close(canal[0]);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    f.morto = WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL;
    AbreConexoes();
    return f;
}

// The start of the program after the kill: interrupted sales, the stock
// catch-up of the back office link, the sales repairs, the sale screen's
// start-up job storing authorised XML files in their sales.
void Reinicia(MundoCaixa& m) {
    DM->RetomaVendasInterrompidas();
    DM->SincronizaVendasVELK();
    DM->ReparaVendas();
    // The job configures its own component; here the screen's, beforehand.
    DM->ConfiguraNFCe();
    ImportaXMLAutorizados(DM->IBDatabase.Banco(), DM->NFCe, {}, CNPJEmitente,
                          [](const QString&) {});
    teste::Ativa(m.tela());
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
        m.terminal(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS")).toInt();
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
                .arg(QString::fromLatin1(
                    ::testing::UnitTest::GetInstance()->current_test_info()->name()))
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
        // No money counted for it.
        EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS_FORMAS_PAGAMENTO "
                                              "WHERE COD_VENDA = %1")
                                   .arg(venda))),
                  "0");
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

// The world of the walk: one sale screen, the authority and the databases
// shared by every child; a first child runs the sale whole and counts the
// points.
struct Caminhada {
    MundoCaixa m;
    int pontos = 0;

    Caminhada() {
        m.sql(QStringLiteral("UPDATE PRODUTO SET VALOR_PRO = 48 WHERE COD_PRO = 1;"));
        m.fechamento().sqlRetaguarda(
            QStringLiteral("UPDATE PRODUTO SET PVENDA = 48 WHERE CODIGO = 1;"));
        m.AbreTela();
        AvisoImpressao = true;
        const int antes = Movimentos();
        const Filho f = RodaFilho(m, 0);
        EXPECT_FALSE(f.morto);
        pontos = f.pontos;
        std::cerr << "Pontos de queda da venda: " << pontos << std::endl;
        Reinicia(m);
        ConfereVenda(m, 0, antes);
    }
    int Movimentos() {
        return m.terminal(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS")).toInt();
    }
    void Anda(std::int64_t de, std::int64_t ate) {
        for (std::int64_t n = de; n <= ate && n <= pontos; ++n) {
            const int antes = Movimentos();
            const Filho f = RodaFilho(m, n);
            EXPECT_TRUE(f.morto) << "ponto " << n;
            Reinicia(m);
            ConfereVenda(m, n, antes);
        }
    }
};

} // namespace

// The points are split over several cases so that each stays short under a
// loaded machine; the last one also covers whatever the sale has beyond.
TEST(QuedaFechamento, Pontos01a15) {
    Caminhada c;
    ASSERT_GT(c.pontos, 10);
    c.Anda(1, 15);
}

TEST(QuedaFechamento, Pontos16a30) {
    Caminhada c;
    c.Anda(16, 30);
}

TEST(QuedaFechamento, Pontos31a45) {
    Caminhada c;
    c.Anda(31, 45);
}

TEST(QuedaFechamento, Pontos46EmDiante) {
    Caminhada c;
    c.Anda(46, 1000);
}
