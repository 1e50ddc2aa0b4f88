// The registry through which pos/core reaches the windows and the NFC-e issue
// of the libraries above it.
#include "UVendaAtual.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>

TEST(VendaAtual, JanelaAusenteNaoFazNada) {
    EXPECT_FALSE(JanelaRegistrada(QStringLiteral("TFrmNaoExiste")));
    // std::nullopt sets a missing window apart from an opened one, whose own result may be any
    // int.
    EXPECT_EQ(AbreJanela(QStringLiteral("TFrmNaoExiste"), 1), std::nullopt);
}

TEST(VendaAtual, JanelaRegistradaAbreComOTag) {
    int tagRecebido = -1;
    // The callback captures a local by reference and the registry outlives the test, so the empty
    // function registered below must remove it before the test returns.
    RegistraJanela(QStringLiteral("TFrmTeste"), [&](int Tag) {
        tagRecebido = Tag;
        return 1;
    });
    EXPECT_TRUE(JanelaRegistrada(QStringLiteral("TFrmTeste")));
    EXPECT_EQ(AbreJanela(QStringLiteral("TFrmTeste"), 3), std::optional<int>(1));
    EXPECT_EQ(tagRecebido, 3);
    RegistraJanela(QStringLiteral("TFrmTeste"), {});
    EXPECT_FALSE(JanelaRegistrada(QStringLiteral("TFrmTeste")));
}

TEST(VendaAtual, EmissaoSemCamadaDeVendaFalha) {
    // An empty function clears the registration, so the first two checks do not depend on what ran
    // before.
    RegistraEmiteNFCe({});
    EXPECT_FALSE(EmiteNFCeRegistrada());
    EXPECT_FALSE(ChamaEmiteNFCe(10, false));
    int venda = 0;
    bool reenvio = false;
    RegistraEmiteNFCe([&](int v, bool r) {
        venda = v;
        reenvio = r;
        return true;
    });
    EXPECT_TRUE(ChamaEmiteNFCe(42, true));
    EXPECT_EQ(venda, 42);
    EXPECT_TRUE(reenvio);
    // The callback refers to venda and reenvio, which end with this test.
    RegistraEmiteNFCe({});
}

// The back-office jobs update the status line only while the sale screen is
// shown, and from their own thread through a hand-over.
TEST(VendaAtual, ControlesDaTelaSoComATelaVisivel) {
    QWidget tela;
    auto* status = new QLabel(&tela);
    auto* imagem = new QLabel(&tela);
    auto* timer = new QTimer(&tela);
    // One minute is long enough that the timer does not fire during the test; only its active
    // state matters.
    timer->setInterval(60000);
    // The two null members stand for controls this test does without.
    RegistraTelaVenda({&tela, status, imagem, nullptr, nullptr, timer});

    StatusSincTelaVenda(QStringLiteral("oculta"));
    EXPECT_TRUE(status->text().isEmpty()) << "tela ainda não visível";

    tela.show();
    EXPECT_TRUE(TelaVendaVisivel());
    StatusSincTelaVenda(QStringLiteral("Exportando venda 1"));
    EXPECT_EQ(status->text(), QStringLiteral("Exportando venda 1"));
    ImagemSincTelaVenda(false);
    // isHidden() reads the label's own hidden state, which does not depend on whether its parent
    // is shown.
    EXPECT_TRUE(imagem->isHidden());
    AtivaAutoEnvioNFCe();
    EXPECT_TRUE(timer->isActive());

    std::thread job([] { StatusSincTelaVenda(QStringLiteral("do trabalho")); });
    job.join();
    // join() proves the call has returned, so the old text shows that the worker only queued the
    // update; processEvents() then delivers it on this thread.
    EXPECT_EQ(status->text(), QStringLiteral("Exportando venda 1")) << "só depois da entrega";
    QCoreApplication::processEvents();
    EXPECT_EQ(status->text(), QStringLiteral("do trabalho"));

    RemoveTelaVenda();
    // The widget is still shown here, so the false comes from the removal alone.
    EXPECT_FALSE(TelaVendaVisivel());
    StatusSincTelaVenda(QStringLiteral("depois"));
    EXPECT_EQ(status->text(), QStringLiteral("do trabalho"));
}

TEST(VendaAtual, TelaDestruidaContaComoAusente) {
    {
        QWidget tela;
        tela.show();
        RegistraTelaVenda({&tela, nullptr, nullptr, nullptr, nullptr, nullptr});
        EXPECT_TRUE(TelaVendaVisivel());
    }
    // The window was destroyed while still registered, so the registry has to notice that by
    // itself instead of following a stale pointer.
    EXPECT_FALSE(TelaVendaVisivel());
    RemoveTelaVenda();
}
