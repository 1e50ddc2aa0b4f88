// A receipt is printed once: by the till, by a resend or by the start, never
// twice and never not at all. The sale is closed at the checkout (F5); what
// went wrong there decides who prints it: a receipt whose document could not
// be written is printed once "Enviar Pendentes" has it authorised; one the
// till printed while the terminal database was shut is not printed again at
// the next start.
#include "MundoCaixa.h"
#include "MundoGerenciador.h"
#include "TeclasFechamento.h"
#include "TelaTeste.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UECF.h"
#include "UFechaVenda.h"
#include "UFisNFe.h"
#include "UMultiThreadNew.h"
#include "UPartidaVendas.h"
#include "URelogio.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "VelkTeste.h"
#include "VendaOffline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using teste::Digita;
using teste::DigitaNaForma;
using teste::MundoCaixa;
using teste::MundoGerenciador;
using teste::Tecla;
using velk::teste::RoteiroModal;

namespace {

// The month folder where the closing writes the signed document, made
// unwritable (a file stands in its place) until the end of its scope.
class PastaDoMesBloqueada {
public:
    PastaDoMesBloqueada() {
        DM->ConfiguraNFCe();
        m_pasta = velk::MapeiaCaminho(DM->NFCe.Configuracoes().Arquivos().GetPathNFe(
            velk::Agora(), CNPJEmitente, QString(), 65));
        QDir().mkpath(QFileInfo(m_pasta).absolutePath());
        m_guardada = m_pasta + QStringLiteral(".guardada");
        if (QFileInfo::exists(m_pasta)) {
            EXPECT_TRUE(QDir().rename(m_pasta, m_guardada));
        }
        QFile bloqueio(m_pasta);
        EXPECT_TRUE(bloqueio.open(QIODevice::WriteOnly)) << teste::s(m_pasta);
    }
    ~PastaDoMesBloqueada() { Libera(); }
    void Libera() {
        if (m_pasta.isEmpty())
            return;
        QFile::remove(m_pasta);
        if (QFileInfo::exists(m_guardada))
            QDir().rename(m_guardada, m_pasta);
        m_pasta.clear();
    }

private:
    QString m_pasta;
    QString m_guardada;
};

// Sells one item of 48.00 and closes it at the checkout with F5, paid in cash
// without change; `janelas` scripts the windows the closing opens. Gives the
// sale.
int FechaComF5(MundoCaixa& m, const std::function<void(RoteiroModal&)>& janelas) {
    m.sql(QStringLiteral("UPDATE PRODUTO SET VALOR_PRO = 48 WHERE COD_PRO = 1;"));
    m.fechamento().sqlRetaguarda(
        QStringLiteral("UPDATE PRODUTO SET PVENDA = 48 WHERE CODIGO = 1;"));
    TFrmVendasCaixa& tela = m.AbreTela();
    tela.ui.EdtCodBarra->setFocus();
    Digita(QStringLiteral("7891000000014"));
    const int venda = CodVendaAtual;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("Fechamento da Venda"), [&](QDialog& d) {
            auto& j = static_cast<TFrmFechaVenda&>(d);
            DigitaNaForma(j, 1, QStringLiteral("48,00"));
            janelas(roteiro);
            Tecla(Qt::Key_F5);
        });
        m.tela().ui.EdtCodBarra->setFocus();
        Tecla(Qt::Key_F11);
    }
    ListaMultiThread.TerminarTodos();
    return venda;
}

} // namespace

TEST(ImpressaoUnica, DocumentoNaoGravadoNoF5ImpressoAoAutorizar) {
    MundoCaixa m;
    MundoGerenciador g(m.emissao());
    teste::ImpressoraDANFE impressora;
    ASSERT_TRUE(impressora.pronta()) << teste::s(impressora.erro);
    m.sql(QStringLiteral("UPDATE CAIXA SET NFCE_IMPRESSORA = 'DANFE Caixa 1', "
                         "NFCE_TIPO_IMPRESSAO = 'BOBINA';"));
    RegistraEmissaoNFCe();
    const auto coluna = [&](int venda, const char* nome) {
        return m
            .terminal(QStringLiteral("SELECT %1 FROM VENDAS WHERE COD_VEN = %2")
                          .arg(QString::fromLatin1(nome))
                          .arg(venda))
            .trimmed();
    };

    int venda = 0;
    {
        PastaDoMesBloqueada bloqueada;
        // "Erro ao gerar XML, verifique!" and nothing else.
        venda = FechaComF5(m, [](RoteiroModal& r) { r.aceitaQuandoVier(TituloVELK()); });
    }
    ASSERT_GT(venda, 0);
    // Nothing printable came out of the closing: the receipt is owed.
    EXPECT_EQ(impressora.cups.jobsRecebidos(impressora.fila), 0);
    EXPECT_EQ(coluna(venda, "OFFLINE"), QStringLiteral("1"));
    EXPECT_EQ(coluna(venda, "NFCE_IMPRESSA"), QStringLiteral("N"));

    // "Enviar Pendentes" has it authorised: it prints, once.
    {
        auto f = g.Abre();
        // The pending receipts.
        f->ui.Image11->click();
        ASSERT_EQ(f->QNFce.rowCount(), 1);
        RoteiroModal r;
        g.Responde(r);
        f->ui.cmd_enviar_pendentes->click();
    }
    EXPECT_EQ(teste::s(coluna(venda, "NFCE_STATUS")), "Autorizada");
    EXPECT_EQ(impressora.cups.aguardaJobs(impressora.fila, 1).size(), 1)
        << teste::s(impressora.cups.finalDoLog());
    EXPECT_EQ(coluna(venda, "NFCE_IMPRESSA"), QStringLiteral("S"));

    // The next start prints nothing more.
    VerificaVendasNaPartida({}, [] { return true; });
    EXPECT_EQ(impressora.cups.jobsRecebidos(impressora.fila), 1);
    RegistraEmiteNFCe({});
}

TEST(ImpressaoUnica, ImpressaComOBancoFechadoNaoVoltaNaPartida) {
    MundoCaixa m;
    teste::ImpressoraDANFE impressora;
    ASSERT_TRUE(impressora.pronta()) << teste::s(impressora.erro);
    m.sql(QStringLiteral("UPDATE CAIXA SET NFCE_IMPRESSORA = 'DANFE Caixa 1', "
                         "NFCE_TIPO_IMPRESSAO = 'BOBINA';"));
    RegistraEmissaoNFCe();
    auto& banco = m.fechamento().venda().banco().terminal();

    // The receipt is authorised; the database shuts as the cashier says yes
    // to the print.
    QString pergunta;
    const int venda = FechaComF5(m, [&](RoteiroModal& r) {
        r.espera(TituloVELK(), [&](QDialog& d) {
            banco.desliga();
            teste::Responde(pergunta, true)(d);
        });
    });
    banco.religa();
    ASSERT_GT(venda, 0);
    EXPECT_EQ(teste::s(pergunta), "Deseja Imprimir a NFC-e?");
    EXPECT_EQ(impressora.cups.aguardaJobs(impressora.fila, 1).size(), 1)
        << teste::s(impressora.cups.finalDoLog());
    EXPECT_EQ(teste::s(m.terminal(
                  QStringLiteral("SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = %1").arg(venda))),
              "Autorizada");

    // Two starts: the receipt the till printed stays printed once.
    for (int partida = 1; partida <= 2; ++partida) {
        SCOPED_TRACE(partida);
        VerificaVendasNaPartida({}, [] { return true; });
        EXPECT_EQ(impressora.cups.jobsRecebidos(impressora.fila), 1);
    }
    EXPECT_EQ(
        m.terminal(QStringLiteral("SELECT NFCE_IMPRESSA FROM VENDAS WHERE COD_VEN = %1").arg(venda))
            .trimmed(),
        QStringLiteral("S"));
    RegistraEmiteNFCe({});
}
