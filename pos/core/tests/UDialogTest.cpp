/*
 * Opens the real message window through MostraMensagem and checks its layout, its answer and its
 * size from inside the modal call. The call does not return until the window closes, so each test
 * first gives RoteiroModal a callback for the expected title; that callback inspects the child
 * widgets by object name and then closes the window. One parameterised test covers the type of
 * message against the way of closing. The other tests take measurements through MedeJanela and
 * compare them with the sizing rules for short and long texts.
 */
#include "UDialog.h"

#include "VelkTeste.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using velk::teste::RoteiroModal;

namespace {

// The same title goes to RoteiroModal and to MostraMensagem; if the two differed, the callback
// would wait for a window that never appears.
const QString kTitulo = QStringLiteral("VELK NFC-e 1271");

enum class Acao { Sim, Nao, Fecha };

struct CasoMensagem {
    // Passed on exactly as written. The table shows that outer spaces are ignored (" ERRO " acts
    // as "ERRO") but case is not: "erro" gets the two-button question layout.
    const char* tipo;
    Acao acao;
    bool resposta;
    bool umBotao; // Nao hidden and Sim captioned "OK"
    const char* icone;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of CasoMensagem. The names in acoes are indexed by the value of Acao and must keep the order of
// that enum.
void PrintTo(const CasoMensagem& c, std::ostream* os) {
    static const char* const acoes[] = {"Sim", "Nao", "fecha"};
    *os << '"' << c.tipo << "\" " << acoes[int(c.acao)];
}

class MostraMensagemTipo : public testing::TestWithParam<CasoMensagem> {};

TEST_P(MostraMensagemTipo, LayoutEResposta) {
    const CasoMensagem& caso = GetParam();
    RoteiroModal roteiro;
    roteiro.espera(kTitulo, [&](QDialog& janela) {
        EXPECT_EQ(&janela, frmDialog);
        auto* sim = janela.findChild<QPushButton*>(QStringLiteral("Sim"));
        auto* nao = janela.findChild<QPushButton*>(QStringLiteral("Nao"));
        ASSERT_TRUE(sim && nao);
        EXPECT_TRUE(sim->isVisible());
        EXPECT_EQ(nao->isVisible(), !caso.umBotao);
        EXPECT_EQ(sim->text(), caso.umBotao ? QStringLiteral("OK") : QStringLiteral("&Sim"));
        EXPECT_EQ(nao->text(), QStringLiteral("&Não"));
        // Exactly one of the three icons may show: the one whose object name equals caso.icone.
        // The hidden ones are checked for size as well.
        for (const char* icone : {"ICOQ", "IcoE", "IcoI"}) {
            auto* rotulo = janela.findChild<QLabel*>(QString::fromLatin1(icone));
            ASSERT_TRUE(rotulo) << icone;
            EXPECT_EQ(rotulo->isVisible(), qstrcmp(icone, caso.icone) == 0) << icone;
            EXPECT_EQ(rotulo->size(), QSize(48, 48)) << icone;
        }
        EXPECT_EQ(janela.findChild<QLabel*>(QStringLiteral("Men"))->text(),
                  QStringLiteral("Confirma a operação?"));
        // Closing the window without pressing a button counts as a refusal: both "ERRO" and "INFO"
        // with Fecha expect false, although their only button answers true.
        switch (caso.acao) {
        case Acao::Sim:
            sim->click();
            break;
        case Acao::Nao:
            nao->click();
            break;
        case Acao::Fecha:
            janela.close();
            break;
        }
        EXPECT_FALSE(janela.isVisible());
    });
    // Blocks until the callback has closed the window, so the checks below it run only after the
    // dialog is finished.
    EXPECT_EQ(MostraMensagem(QStringLiteral("Confirma a operação?"), kTitulo,
                             QString::fromUtf8(caso.tipo)),
              caso.resposta);
    // Without this count the test could pass with the callback never run and none of its checks
    // made.
    EXPECT_EQ(roteiro.vistas(), 1);
    // The global points to the window while it is open, as checked in the callback, and must be
    // null again once the call returns.
    EXPECT_EQ(frmDialog, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Tabela, MostraMensagemTipo,
                         testing::Values(CasoMensagem{" ERRO ", Acao::Sim, true, true, "IcoE"},
                                         CasoMensagem{"ERRO", Acao::Fecha, false, true, "IcoE"},
                                         CasoMensagem{"INFO", Acao::Sim, true, true, "IcoI"},
                                         CasoMensagem{"INFO", Acao::Fecha, false, true, "IcoI"},
                                         CasoMensagem{"erro", Acao::Nao, false, false, "ICOQ"},
                                         CasoMensagem{"erro", Acao::Sim, true, false, "ICOQ"},
                                         CasoMensagem{"PERGUNTA", Acao::Sim, true, false, "ICOQ"},
                                         CasoMensagem{"PERGUNTA", Acao::Nao, false, false, "ICOQ"},
                                         CasoMensagem{"PERGUNTA", Acao::Fecha, false, false,
                                                      "ICOQ"},
                                         CasoMensagem{"SANGRIA", Acao::Sim, true, false, "ICOQ"}));

// Plain copies of the geometry, because the widgets can no longer be asked once MostraMensagem has
// returned.
struct Medidas {
    QSize janela;
    QSize men;
    int linha = 0;
    QSize painel;
    QPoint painelPos;
};

Medidas MedeJanela(const QString& mensagem) {
    Medidas m;
    RoteiroModal roteiro;
    roteiro.espera(kTitulo, [&](QDialog& janela) {
        auto* men = janela.findChild<QLabel*>(QStringLiteral("Men"));
        auto* painel = janela.findChild<QWidget*>(QStringLiteral("Panel1"));
        m.janela = janela.size();
        m.men = men->size();
        // Height of one text line in the label's own font; a label taller than this has wrapped,
        // whatever font the machine uses.
        m.linha = men->fontMetrics().height();
        m.painel = painel->size();
        m.painelPos = painel->pos();
        janela.findChild<QPushButton*>(QStringLiteral("Sim"))->click();
    });
    EXPECT_TRUE(MostraMensagem(mensagem, kTitulo, QStringLiteral("INFO")));
    return m;
}

TEST(MostraMensagem, UmaPalavraDaJanelaDe200) {
    const Medidas m = MedeJanela(QStringLiteral("Gravado!"));
    EXPECT_EQ(m.janela.width(), 200);
    // The label plus its margin of 80 stays under 200, which proves that the 200 is the minimum
    // width and not a result of the text.
    EXPECT_LT(m.men.width() + 80, 200);
    EXPECT_EQ(m.janela.height(), m.men.height() + 120);
    EXPECT_EQ(m.painel, QSize(200, 44));
    // The button panel sits on the bottom edge: with a label 20 high the window is 140 high and
    // the panel starts at 96.
    EXPECT_EQ(m.painelPos.y(), m.janela.height() - 44);
}

TEST(MostraMensagem, TextoLongoQuebraEAlargaAJanela) {
    const QString longa =
        QStringLiteral("Não foi possível comunicar com o servidor da SEFAZ. Verifique a conexão "
                       "com a internet e tente novamente; se o problema continuar, a NFC-e será "
                       "emitida em contingência offline e transmitida mais tarde.");
    const Medidas m = MedeJanela(longa);
    EXPECT_GT(m.men.height(), m.linha); // wrapped onto several lines
    // Past the minimum the width follows the label: a label 300 wide gives a window of 380, and
    // the panel stretches with it.
    EXPECT_GT(m.men.width() + 80, 200);
    EXPECT_EQ(m.janela.width(), m.men.width() + 80);
    EXPECT_EQ(m.janela.height(), m.men.height() + 120);
    EXPECT_EQ(m.painel, QSize(m.janela.width(), 44));
}

} // namespace
