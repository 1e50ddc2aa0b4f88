// The weighing dialog with the terminal's scale settings, over a real serial
// line: a fake Toledo on a pty pair that CONF.INI maps to COM3.
#include "UFBalanca.h"
#include "BalancaFalsa.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UModal.h"
#include "VelkTeste.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using velk::teste::BalancaFalsa;

namespace {

// A reply is framed as STX, digits, ETX; ENQ is the request byte the tests script answers for and
// count.
const QByteArray STX("\x02"), ETX("\x03"), ENQ("\x05");

// Toledo("001250") gives the six digits between STX and ETX; the digits are grams, so the dialog
// should show 1,250 KG.
QByteArray Toledo(const char* peso) {
    return STX + peso + ETX;
}

// What the dialog showed, in order, and a picture of each state.
struct Observacao {
    QStringList kilos, stat;
};

// Each test scripts the fake scale, builds the dialog, runs it through Executa and then checks
// both the recorded texts and the dialog's final fields.
class BalancaDialogo : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so no dialog is opened
        // without a working pty pair.
        ASSERT_TRUE(balanca.ativa()) << balanca.erro().toStdString();
        QFile ini(velk::PastaPrograma() + "CONF.INI");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Portas]\r\nCOM3=" + balanca.porta().toLatin1() + "\r\n");
        ini.close();
        // The skin picture of the standard skin.
        const QString pasta = velk::PastaPrograma() + "Skin/padrao";
        QDir().mkpath(pasta);
        QImage fundo(585, 240, QImage::Format_RGB32);
        QPainter p(&fundo);
        QLinearGradient g(0, 0, 0, 240);
        g.setColorAt(0, QColor(0xE8, 0xF0, 0xE0));
        g.setColorAt(1, QColor(0x9A, 0xB8, 0x8C));
        p.fillRect(fundo.rect(), g);
        p.setPen(QPen(QColor(0x40, 0x50, 0x40), 3));
        p.drawRoundedRect(fundo.rect().adjusted(4, 4, -4, -4), 12, 12);
        // The painter must end before the image is saved, since it is still active on it until
        // then.
        p.end();
        ASSERT_TRUE(fundo.save(pasta + "/balanca.jpg"));
        dm = std::make_unique<TDM>();
        dm->FundoBalanca = pasta + "/balanca.jpg";
        // These globals are set before any dialog is built; tests that need another model change
        // them first and only then construct TfrmBalanca.
        IndiceBalanca = 2; // Toledo
        PortaBalanca = 3;
        BaudBalanca = 9600;
    }
    void TearDown() override { velk::DefineTratadorModal({}); }

    // Shows the dialog modally; `acao` runs every 10 ms and may press keys.
    // Leaves a picture of each new state in test-output/screens.
    Observacao Executa(TfrmBalanca& dlg, const QString& nome,
                       std::function<void(TfrmBalanca&)> acao = {}) {
        // ExecModal blocks, so the watching is done by a timer that fires inside the modal event
        // loop. The lambda holds references to locals, and the timer is stopped before they go
        // away.
        Observacao obs;
        QTimer vigia;
        const QDeadlineTimer limite(60000);
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            const QString k = dlg.Kilos()->text(), s = dlg.Stat()->text();
            // On an empty list the index is -1 and value() returns an empty string, so the first
            // non-empty text already counts as new. Both lists grow together, so equal indexes
            // belong to the same state.
            const bool novo = obs.kilos.value(obs.kilos.size() - 1) != k ||
                              obs.stat.value(obs.stat.size() - 1) != s;
            if (novo && dlg.isVisible()) {
                obs.kilos << k;
                obs.stat << s;
                dlg.grab().save(
                    velk::teste::PastaSaidaTeste("screens") +
                    QStringLiteral("/balanca-%1-%2.png").arg(nome).arg(obs.kilos.size()));
            }
            if (acao && dlg.isVisible())
                acao(dlg);
            // Without this limit of 60 seconds a dialog that stays open would hang the whole run;
            // rejecting it turns that into a failed test.
            if (limite.hasExpired() && dlg.isVisible()) {
                ADD_FAILURE() << "the dialog did not close";
                dlg.reject();
            }
        });
        vigia.start(10);
        frmBalanca = &dlg;
        velk::ExecModal(dlg);
        vigia.stop();
        return obs;
    }

    BalancaFalsa balanca;
    std::unique_ptr<TDM> dm;
};

// sendEvent delivers the key before it returns and takes no ownership, so the event can live on
// the stack.
void Esc(TfrmBalanca& dlg) {
    QKeyEvent tecla(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &tecla);
}

} // namespace

// The weight 001250 is 1.25 kg, which is 12500 in the four-decimal scaled form. The status counts
// down from 2 to 1 before the dialog closes by itself, and a single request must have been enough.
TEST_F(BalancaDialogo, PesoBomMostraContaEFecha) {
    balanca.responde(ENQ, {Toledo("001250")});
    TfrmBalanca dlg;
    const Observacao obs = Executa(dlg, "peso");
    EXPECT_TRUE(obs.kilos.contains("1,250  KG")) << obs.kilos.join('|').toStdString();
    EXPECT_TRUE(obs.stat.contains("Tecle esc para sair + 2")) << obs.stat.join('|').toStdString();
    EXPECT_TRUE(obs.stat.contains("Tecle esc para sair + 1"));
    EXPECT_EQ(obs.stat.first(), "Tecle esc para sair");
    EXPECT_EQ(dlg.Quant, velk::Currency::DeEscalado(12500));
    EXPECT_FALSE(dlg.ErroBalanca);
    EXPECT_EQ(balanca.pedidos(ENQ), 1);
    EXPECT_FALSE(dlg.Ler().isActive());
}

// Esc is sent only while the closing timer runs, that is, after a weight was accepted. Leaving
// early must keep 0.875 (8750 scaled) and raise no error.
TEST_F(BalancaDialogo, EscNaContagemGuardaOPeso) {
    balanca.responde(ENQ, {Toledo("000875")});
    TfrmBalanca dlg;
    Executa(dlg, "esc-contagem", [](TfrmBalanca& d) {
        if (d.Fecha().isActive())
            Esc(d);
    });
    EXPECT_EQ(dlg.Quant, velk::Currency::DeEscalado(8750));
    EXPECT_FALSE(dlg.ErroBalanca);
}

// Each request takes the next scripted answer, so five requests use up the list. indexOf gives -1
// for a missing text, and the chain of comparisons then fails, which checks presence and order at
// once.
TEST_F(BalancaDialogo, EstadosDaBalancaEPedeDeNovo) {
    // Silent once (-9), overload, negative, unstable, then a weight.
    balanca.responde(ENQ, {QByteArray(), Toledo("SSSSSS"), Toledo("-001250"), Toledo("IIIIII"),
                           Toledo("002000")});
    TfrmBalanca dlg;
    const Observacao obs = Executa(dlg, "estados");
    const QString visto = obs.kilos.join('|');
    const qsizetype sobre = visto.indexOf("Sobrepeso"), negativo = visto.indexOf("Peso Negativo"),
                    instavel = visto.indexOf("Peso Instavel"), peso = visto.indexOf("2,000  KG");
    EXPECT_GE(sobre, 0) << visto.toStdString();
    EXPECT_GT(negativo, sobre) << visto.toStdString();
    EXPECT_GT(instavel, negativo) << visto.toStdString();
    EXPECT_GT(peso, instavel) << visto.toStdString();
    EXPECT_EQ(balanca.pedidos(ENQ), 5);
    EXPECT_EQ(dlg.Quant, velk::Currency::DeInteiro(2));
    EXPECT_FALSE(dlg.ErroBalanca);
}

TEST_F(BalancaDialogo, ZeroParaDeLerEEscDaErro) {
    balanca.responde(ENQ, {Toledo("000000")});
    TfrmBalanca dlg;
    QDeadlineTimer depoisDoZero;
    bool zeroVisto = false;
    // The first tick that sees ErroBalanca starts a wait of 1.5 seconds; Esc comes only after it,
    // so a second request would have had time to show up in the count. The flag is tested first
    // because a default QDeadlineTimer already counts as expired.
    const Observacao obs = Executa(dlg, "zero", [&](TfrmBalanca& d) {
        if (!zeroVisto && d.ErroBalanca) {
            zeroVisto = true;
            depoisDoZero = QDeadlineTimer(1500); // time enough for a further request
        }
        if (zeroVisto && depoisDoZero.hasExpired())
            Esc(d);
    });
    EXPECT_TRUE(zeroVisto);
    EXPECT_EQ(obs.kilos.last(), "LENDO PESO...");
    EXPECT_EQ(balanca.pedidos(ENQ), 1);
    EXPECT_TRUE(dlg.ErroBalanca);
    EXPECT_EQ(dlg.Quant, velk::Currency());
}

TEST_F(BalancaDialogo, EscAntesDeQualquerPeso) {
    // A scale that never answers: reading goes on until the cashier gives up.
    balanca.responde(ENQ, {});
    TfrmBalanca dlg;
    // Waiting for the second request proves that silence leads to another attempt before Esc ends
    // the reading.
    Executa(dlg, "esc-sem-peso", [&](TfrmBalanca& d) {
        if (balanca.pedidos(ENQ) >= 2)
            Esc(d);
    });
    EXPECT_TRUE(dlg.ErroBalanca);
    EXPECT_EQ(dlg.Quant, velk::Currency());
}

TEST_F(BalancaDialogo, PortaQueNaoAbreMostraErroEFecha) {
    // A model from 7 on: the loader leaves port and speed at 0, so COM0.
    IndiceBalanca = 7;
    PortaBalanca = 0;
    BaudBalanca = 0;
    TfrmBalanca dlg;
    const Observacao obs = Executa(dlg, "erro");
    EXPECT_EQ(obs.kilos.first(), "ERRO BALANÇA");
    EXPECT_TRUE(obs.stat.contains("Tecle esc para sair + 2"));
    EXPECT_TRUE(obs.stat.contains("Tecle esc para sair + 1"));
    EXPECT_TRUE(dlg.ErroBalanca);
    EXPECT_EQ(dlg.Quant, velk::Currency());
    // Nothing may reach the fake scale: the dialog must not fall back to COM3, although CONF.INI
    // still maps it.
    EXPECT_TRUE(balanca.recebido().isEmpty());
}

TEST_F(BalancaDialogo, ModeloZeroFicaComODriverGenerico) {
    IndiceBalanca = 0;
    // The answer is bare digits without STX and ETX, as no Toledo frame is expected here.
    balanca.responde(ENQ, {"001250"});
    TfrmBalanca dlg;
    Executa(dlg, "generica", [&](TfrmBalanca& d) {
        if (balanca.pedidos(ENQ) >= 1 && d.ErroBalanca)
            Esc(d);
    });
    EXPECT_EQ(dlg.Balanca().ModeloStr(), "Generica");
    EXPECT_EQ(dlg.Balanca().Porta(), "COM3");
    // No positions set: the generic parser gives 0 and reading stops.
    EXPECT_TRUE(dlg.ErroBalanca);
}
