// Routines and data module of the updater, and its panel as the cashier sees it.
#include "Func.h"
#include "MundoAtualizador.h"
#include "UDMU.h"
#include "UPrincipal.h"
#include "URotinas.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

using namespace atualizador;
using namespace velk::teste;

TEST(EscalaDoPainel, AlturaELarguraPorTela) {
    struct Caso {
        int largura, altura;
        int larguraJanela, alturaJanela;
    };
    // 447 x 113: 800 x 600 scales the height by 88.125 % and the width by
    // 78.125 %; 1366 x 768 scales the height by the mean of PW and PH.
    const Caso casos[] = {
        {1024, 768, 447, 113},
        {800, 600, 349, 100},
        {1366, 768, 596, 132},
    };
    for (const Caso& c : casos) {
        TDMU dmu;
        // PW and PH are percentages of a 1024 x 768 screen. At 800 x 600 both are 78.125, so the
        // width is 447 * 0.78125 = 349.2, or 349, and the height 113 * 0.88125 = 99.6, or 100. At
        // 1366 x 768 the mean of 133.4 and 100 is 116.7, which makes 113 into 132.
        dmu.PW = c.largura * 100.0 / 1024;
        dmu.PH = c.altura * 100.0 / 768;
        TFrmPrincipal painel(TModoAtualizador::SegundoPlano);
        dmu.ScaleForm(&painel, false);
        EXPECT_EQ(painel.width(), c.larguraJanela) << c.largura;
        EXPECT_EQ(painel.height(), c.alturaJanela) << c.largura;
        // The label follows plain PW and PH, not the adjusted height of the window. At 800 x 600
        // its top is 45 * 0.78125, or 35, and its height 51 * 0.78125, or 40.
        EXPECT_EQ(painel.ui.Men->geometry(),
                  QRect(qRound(78 * dmu.PW / 100), qRound(45 * dmu.PH / 100),
                        qRound(361 * dmu.PW / 100), qRound(51 * dmu.PH / 100)))
            << c.largura;
    }
}

TEST(EscalaDoPainel, TelaInteiraPelaProporcaoDoProjeto) {
    TDMU dmu;
    dmu.PW = 125;
    dmu.PH = 150;
    QWidget janela;
    janela.resize(400, 200);
    // With true, both sides follow their own percentage without the height adjustment: 400 * 1.25
    // = 500 and 200 * 1.5 = 300. The window is also expected at the screen's origin.
    dmu.ScaleForm(&janela, true);
    EXPECT_EQ(janela.size(), QSize(500, 300));
    EXPECT_EQ(janela.pos(), QPoint(0, 0));
}

TEST(DataModule, FundoDaSkinOuPadrao) {
    RaizTemporaria r;
    TDMU dmu;
    dmu.DataModuleCreate();
    // The test has written no picture yet, so the standard skin's path is the fallback and is
    // given without the file having to exist.
    EXPECT_EQ(dmu.FundoCarrega, r.programa() + QStringLiteral("/Skin/padrao/carregando.jpg"));
    QDir().mkpath(r.programa() + QStringLiteral("/Skin"));
    QImage(10, 10, QImage::Format_RGB32)
        .save(r.programa() + QStringLiteral("/Skin/carregando.jpg"), "JPG");
    // The second call must look at the disk again and prefer the picture placed directly in Skin.
    dmu.DataModuleCreate();
    EXPECT_EQ(dmu.FundoCarrega, r.programa() + QStringLiteral("/Skin/carregando.jpg"));

    dmu.PW = 200;
    dmu.PH = 50;
    QImage img;
    dmu.CarregaImagem2(dmu.FundoCarrega, img);
    // Width and height scale separately, with no fixed proportion: 10 * 200 % = 20 and 10 * 50 % =
    // 5.
    EXPECT_EQ(img.size(), QSize(20, 5));
    EXPECT_THROW(dmu.CarregaImagem2(r.programa() + QStringLiteral("/Skin/falta.jpg"), img),
                 std::runtime_error);
}

TEST(Rotinas, TamanhoArquivo) {
    RaizTemporaria r;
    const QString arquivo = r.programa() + QStringLiteral("/a.bin");
    // A missing file gives -1, which keeps it apart from the empty file below, whose size is 0.
    EXPECT_EQ(TamanhoArquivo(arquivo), -1);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(TamanhoArquivo(arquivo), 0);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.close();
    EXPECT_EQ(TamanhoArquivo(arquivo), 5);
}

TEST(Rotinas, GravaIniComRepeticao) {
    RaizTemporaria r;
    const QString ini = r.programa() + QStringLiteral("/update");
    GravaIniComRepeticao(ini, QStringLiteral("ConfiguracaoLocal"), QStringLiteral("versao"),
                         QStringLiteral("1272"));
    // The bytes are compared raw, so the CRLF line ends and the lack of spaces around "=" are part
    // of what is checked.
    EXPECT_EQ(LeArquivo(ini), QByteArrayLiteral("[ConfiguracaoLocal]\r\nversao=1272\r\n"));

    // A file that cannot be written: its folder is a plain file.
    QFile bloqueio(r.programa() + QStringLiteral("/naopasta"));
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    QElapsedTimer relogio;
    relogio.start();
    // The path goes through "naopasta", which is a file, so every try fails whatever the user's
    // permissions are.
    EXPECT_THROW(GravaIniComRepeticao(bloqueio.fileName() + QStringLiteral("/update"),
                                      QStringLiteral("ConfiguracaoLocal"), QStringLiteral("versao"),
                                      QStringLiteral("1")),
                 std::runtime_error);
    // A lower bound only: the two waits add up to 2 * 50 = 100 ms, and a slow machine may take
    // longer.
    EXPECT_GE(relogio.elapsed(), 100) << "duas esperas de 50 ms entre as três tentativas";
}

TEST(Rotinas, ProcessoRodandoSoOExecutavelDaPasta) {
    MundoAtualizador m;
    EXPECT_FALSE(ProcessoRodando(QStringLiteral("VELK_NFCe.exe")));
    const QString outro = m.raiz() + QStringLiteral("/outra/VELK_NFCe");
    GravaExecutavel(outro, LeArquivo(m.programa() + QStringLiteral("VELK_NFCe")));
    // The same program runs from another folder first, so the next check shows that an equal file
    // name is not enough.
    const qint64 pidOutro = m.iniciaPdv(outro);
    EXPECT_FALSE(ProcessoRodando(QStringLiteral("VELK_NFCe.exe")));
    EXPECT_FALSE(ProcessoRodando(QStringLiteral("NFCe.exe"))) << "parte do nome não basta";
    // From here two processes share the name. The query uses the ".exe" name although the file on
    // disk has no extension.
    const qint64 pid = m.iniciaPdv(m.programa() + QStringLiteral("VELK_NFCe"));
    EXPECT_TRUE(ProcessoRodando(QStringLiteral("VELK_NFCe.exe")));
    atualizador::EncerraProcesso(QStringLiteral("VELK_NFCe.exe"));
    // Ending a process takes time, so this polls for up to 600 * 50 ms = 30 s and leaves early
    // once it is gone.
    for (int i = 0; i < 600 && MundoAtualizador::vivo(pid); ++i)
        QThread::msleep(50);
    EXPECT_FALSE(MundoAtualizador::vivo(pid));
    EXPECT_TRUE(MundoAtualizador::vivo(pidOutro));
}

TEST(PainelAtualizador, TelasDoPainel) {
    MundoAtualizador m;
    TDMU dmu;
    // The global points at a local object here, so it has to be cleared before dmu goes out of
    // scope, as the last line does.
    DMU = &dmu;
    dmu.DataModuleCreate();
    dmu.PW = dmu.PH = 100;
    TFrmPrincipal painel(TModoAtualizador::Instalar);
    dmu.ScaleForm(&painel, false);
    painel.show();
    painel.FormShow();
    EXPECT_EQ(painel.windowTitle(), QStringLiteral("VELK NFCe"));
    // Checks that the background was really loaded; the world's constructor wrote that picture to
    // the standard skin.
    ASSERT_NE(painel.ui.Image1->pixmap().isNull(), true);
    const QString pasta = PastaSaidaTeste(QStringLiteral("screens"));
    const struct {
        const char* arquivo;
        const char* texto;
    } telas[] = {
        {"atualizador-fechando.png", "Fechando NFC-e, aguarde..."},
        {"atualizador-atualizando.png", "Atualizando NFC-e, aguarde..."},
        {"atualizador-concluido.png", "Concluído! Abrindo NFC-e..."},
    };
    for (const auto& t : telas) {
        painel.Mensagem(QString::fromUtf8(t.texto));
        EXPECT_EQ(painel.ui.Men->text(), QString::fromUtf8(t.texto));
        // The grab comes after the message is set, so each picture shows its own text.
        EXPECT_TRUE(painel.grab().save(pasta + u'/' + QString::fromLatin1(t.arquivo)));
    }
    DMU = nullptr;
}

TEST(Rotinas, BaixaArquivoSoHttpsConfiavel) {
    RaizTemporaria r;
    AcTeste ac;
    ServidorHttpsFalso servidor(ac, false);
    // This setting is not tied to an object and would outlast the test, so the end of the test
    // sets it back to empty.
    DefineArquivoCAExtra(ac.gravaPem(r.raiz() + QStringLiteral("/ac.pem")));
    RespostaFalsa pacote;
    pacote.corpo = QByteArray(200000, 'p');
    servidor.responde(QStringLiteral("/AT_NFCe.exe"), pacote);
    RespostaFalsa paraHttp;
    // The redirect starts at a trusted https address and leads to plain http, so the download has
    // to refuse it at the second step.
    paraHttp.status = 302;
    paraHttp.cabecalhos = {
        {"Location",
         QStringLiteral("http://127.0.0.1:%1/AT_NFCe.exe").arg(servidor.porta()).toLatin1()}};
    servidor.responde(QStringLiteral("/desvio"), paraHttp);
    // This server offers the same file under a CA that was not configured, so the certificate's
    // issuer is what sets it apart from the good case.
    AcTeste outra(QStringLiteral("Outra AC"));
    ServidorHttpsFalso estranho(outra, false);
    estranho.responde(QStringLiteral("/AT_NFCe.exe"), pacote);

    struct Caso {
        QString url;
        bool baixa;
    };
    const Caso casos[] = {
        {servidor.url() + QStringLiteral("/AT_NFCe.exe"), true},
        {servidor.url() + QStringLiteral("/desvio"), false},
        {QStringLiteral("http://127.0.0.1:%1/AT_NFCe.exe").arg(servidor.porta()), false},
        {estranho.url() + QStringLiteral("/AT_NFCe.exe"), false},
        {servidor.url() + QStringLiteral("/falta.exe"), false},
    };
    const QString destino = r.programa() + QStringLiteral("/AT_NFCe.exe");
    for (const Caso& c : casos) {
        // Without this, the file from the successful first case would still be there and the
        // refused cases would read its content.
        QFile::remove(destino);
        QString erro;
        EXPECT_EQ(BaixaArquivo(c.url, destino, &erro), c.baixa) << c.url.toStdString();
        // A refusal must leave no content at the destination. LeArquivo gives the same empty
        // result for a missing and an empty file, so either would pass.
        EXPECT_EQ(LeArquivo(destino), c.baixa ? pacote.corpo : QByteArray()) << c.url.toStdString();
        // The error text has to be empty on success and filled on refusal.
        EXPECT_EQ(erro.isEmpty(), c.baixa) << erro.toStdString();
        // Holds for both outcomes: a success must not leave the partial file beside the final one,
        // and a failure must remove it.
        EXPECT_FALSE(QFileInfo::exists(destino + QStringLiteral(".parcial")));
    }
    DefineArquivoCAExtra(QString());
}
