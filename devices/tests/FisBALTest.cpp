// The scale component over a real serial line: activation, model changes,
// reading with the port opened around it, monitoring and the log.
#include "BalancaFalsa.h"
#include "UFisBAL.h"
#include "UFisBALWeightech.h"
#include "UFisDevice.h"
#include "VelkTeste.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using velk::teste::BalancaFalsa;

namespace {
// ASCII control bytes of the serial exchange: replies come framed between STX and ETX, and ENQ is
// the request the scripted scale answers. As QByteArray values they can be joined to text with +.
const QByteArray STX("\x02"), ETX("\x03"), ENQ("\x05");

// Gives back the text of the exception that `f` throws, or "(nada)" when it ends normally, so a
// refusal that does not happen shows up as a text mismatch. An exception outside std::exception is
// not caught here and reaches gtest.
std::string Mensagem(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nada)";
}
} // namespace

TEST(FisBAL, NomesDosModelosEDriverDeCadaOrdinal) {
    const QStringList nomes = NomesModelosBAL();
    // ASSERT rather than EXPECT, because the indexing below needs a list that reaches ordinal 30.
    ASSERT_EQ(nomes.size(), 40);
    EXPECT_EQ(nomes.first(), "balNenhum");
    EXPECT_EQ(nomes[16], "balGenerica");
    EXPECT_EQ(nomes[30], "balWeightechWT27R_ETH");
    EXPECT_EQ(nomes.last(), "balRamuza");
    // Several ordinals may share one driver text: 5 and 10 both give "Urano". Ordinals outside 0
    // to 39, here 40 and -3, fall back to "Generica", the same text as ordinal 0.
    const struct {
        int ordinal;
        const char* texto;
    } casos[] = {{0, "Generica"},        {1, "Filizola"},
                 {5, "Urano"},           {10, "Urano"},
                 {16, "Generica"},       {20, "Toledo 9091 8530 8540"},
                 {22, "Marel"},          {30, "WeightechWT27R_ETH"},
                 {34, "Weigh TRU-Test"}, {35, "UranoUDC"},
                 {39, "Ramuza"},         {40, "Generica"},
                 {-3, "Generica"}};
    for (const auto& c : casos) {
        // A new component for each case, so that no driver of an earlier row can influence the
        // next.
        TFisBAL bal;
        bal.SetModelo(c.ordinal);
        EXPECT_EQ(bal.ModeloStr().toStdString(), c.texto) << c.ordinal;
    }
}

TEST(FisBAL, DriverSoComOComponenteComoDono) {
    QObject outro;
    // The owner is a plain QObject, so the constructor itself must throw.
    EXPECT_EQ(Mensagem([&] { TFisBALClass driver(&outro); }),
              "Essa Classe deve ser instanciada por TFisBAL");
}

TEST(FisBAL, ModeloSoMudaInativo) {
    // Declared before the component and so destroyed after it: the line still exists while the
    // component goes away.
    BalancaFalsa balanca;
    ASSERT_TRUE(balanca.ativa());
    TFisBAL bal;
    bal.SetModelo(balToledo);
    bal.SetPorta(balanca.porta());
    bal.Ativar();
    EXPECT_TRUE(bal.Device()->Ativo());
    // Setting the model it already has is accepted even while active; a different one is refused.
    EXPECT_NO_THROW(bal.SetModelo(balToledo));
    EXPECT_EQ(Mensagem([&] { bal.SetModelo(balFilizola); }),
              "Não é possível mudar o Modelo com FisBAL Ativo");
    // The refused change must leave both the ordinal and the driver as they were.
    EXPECT_EQ(bal.Modelo(), balToledo);
    EXPECT_EQ(bal.ModeloStr(), "Toledo");
    bal.Desativar();
    EXPECT_FALSE(bal.Device()->Ativo());
    bal.SetModelo(balFilizola);
    EXPECT_EQ(bal.ModeloStr(), "Filizola");
}

TEST(FisBAL, TrocaDeModeloPosicoesELinha) {
    TFisBAL bal;
    // Set to something other than 9600 before the model change, otherwise the return to the
    // default could not be seen.
    bal.Device()->Baud = 4800;
    bal.SetModelo(balLibratek);
    // The model change restores the line defaults: callers set the speed after it.
    EXPECT_EQ(bal.Device()->Baud, 9600);
    // Nobody set positions: Libratek keeps its own.
    EXPECT_EQ(bal.PosIni(), 7);
    EXPECT_EQ(bal.PosFim(), 9);
    // Positions a caller set go with the next driver.
    bal.SetPosIni(2);
    bal.SetPosFim(5);
    bal.SetModelo(balToledo);
    EXPECT_EQ(bal.PosIni(), 2);
    EXPECT_EQ(bal.PosFim(), 5);
    bal.SetArqLOG("/tmp/x.log");
    // Even balNenhum, the first ordinal, gets a driver that takes over the log name and the
    // positions.
    bal.SetModelo(balNenhum);
    EXPECT_EQ(bal.ArqLOG(), "/tmp/x.log");
    EXPECT_EQ(bal.PosIni(), 2);
}

TEST(FisBAL, LePesoAbreEFechaAPortaDeUmComponenteInativo) {
    BalancaFalsa balanca;
    ASSERT_TRUE(balanca.ativa());
    // The reply must be scripted before the reading, which sends ENQ and waits for it. The digits
    // carry three implied decimals: 001250 is 1250 / 1000 = 1.25, a value a double holds exactly.
    balanca.responde(ENQ, {STX + "001250" + ETX});
    TFisBAL bal;
    bal.SetModelo(balToledo);
    bal.SetPorta(balanca.porta());
    double lidoNoEvento = 0;
    QByteArray respostaNoEvento;
    bal.SetOnLePeso([&](double peso, const QByteArray& resposta) {
        lidoNoEvento = peso;
        respostaNoEvento = resposta;
        EXPECT_TRUE(bal.Device()->Ativo()); // the port is open during the reading
    });
    EXPECT_EQ(bal.LePeso(3000), 1.25);
    EXPECT_EQ(lidoNoEvento, 1.25);
    EXPECT_EQ(respostaNoEvento, STX + "001250" + ETX);
    // The component was inactive before the reading, so it has to be inactive again afterwards,
    // with its port closed.
    EXPECT_FALSE(bal.Ativo());
    EXPECT_FALSE(bal.Device()->Ativo());
    // A single ENQ in what the scale received means a single request was sent.
    EXPECT_EQ(balanca.recebido(), ENQ);
}

TEST(FisBAL, BalancaMudaDaMenosNove) {
    BalancaFalsa balanca;
    ASSERT_TRUE(balanca.ativa());
    TFisBAL bal;
    bal.SetModelo(balToledo);
    bal.SetPorta(balanca.porta());
    // No reply was scripted, so the scale stays silent and the reading ends with -9. The ENQ
    // checked below shows that the request did go out and that the port was open.
    EXPECT_EQ(bal.LePeso(800), -9);
    EXPECT_TRUE(bal.UltimaResposta().isEmpty());
    EXPECT_EQ(balanca.recebido(), ENQ);
}

TEST(FisBAL, PortaInexistenteChegaAoChamador) {
    TFisBAL bal;
    bal.SetModelo(balToledo);
    bal.SetPorta("COM0");
    bool chamado = false;
    bal.SetOnLePeso([&](double, const QByteArray&) { chamado = true; });
    // A port that cannot be opened is an exception for the caller, unlike a silent scale, which
    // gives -9. Neither LePeso nor Ativar may leave the component marked active after the failure.
    EXPECT_THROW(bal.LePeso(500), EFisDeviceException);
    EXPECT_FALSE(chamado);
    EXPECT_FALSE(bal.Ativo());
    EXPECT_THROW(bal.Ativar(), EFisDeviceException);
    EXPECT_FALSE(bal.Ativo());
}

TEST(FisBAL, MonitoramentoLeOQueABalancaMandaSozinha) {
    BalancaFalsa balanca;
    ASSERT_TRUE(balanca.ativa());
    TFisBAL bal;
    bal.SetModelo(balToledo);
    bal.SetPorta(balanca.porta());
    bal.SetIntervalo(50);
    bal.SetMonitorarBalanca(true);
    EXPECT_FALSE(bal.Timer().isActive()); // inactive: no timer
    QList<double> lidos;
    // In monitoring nobody receives a return value: the weight arrives through this handler.
    bal.SetOnLePeso([&](double peso, const QByteArray&) { lidos << peso; });
    bal.Ativar();
    EXPECT_TRUE(bal.Timer().isActive());
    // An unrequested frame: 002500 stands for 2.5.
    balanca.envia(STX + "002500" + ETX);
    const QDeadlineTimer prazo(20000);
    // The timer fires only while events are processed, so the test has to run the loop itself. The
    // deadline of 20 s ends it if no weight ever comes.
    while (lidos.isEmpty() && !prazo.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The loop stops at the first weight delivered. A timer round that found nothing on the line
    // must therefore stay silent, or its value would be found here instead of 2.5.
    ASSERT_EQ(lidos.size(), 1);
    EXPECT_EQ(lidos[0], 2.5);
    EXPECT_TRUE(balanca.recebido().isEmpty()); // nothing was asked
    EXPECT_TRUE(bal.Timer().isActive());
    // A reading of its own suspends monitoring and gives it back.
    balanca.responde(ENQ, {STX + "001000" + ETX});
    EXPECT_EQ(bal.LePeso(3000), 1.0);
    // This component was already active, so LePeso leaves it active, unlike the reading of an
    // inactive one.
    EXPECT_TRUE(bal.Ativo());
    EXPECT_TRUE(bal.Timer().isActive());
    bal.Desativar();
    EXPECT_FALSE(bal.Timer().isActive());
    bal.SetIntervalo(0);
    bal.Ativar();
    EXPECT_FALSE(bal.Timer().isActive()); // interval 0: off
}

TEST(FisBAL, LogComBlocoDeAtivacaoEBytesCrus) {
    BalancaFalsa balanca;
    ASSERT_TRUE(balanca.ativa());
    balanca.responde(ENQ, {STX + "001250" + ETX});
    QTemporaryDir dir;
    const QString arquivo = dir.path() + "/balanca.log";
    TFisBAL bal;
    bal.SetModelo(balToledo);
    bal.SetPorta(balanca.porta());
    bal.SetArqLOG(arquivo);
    QStringList pelaRotina;
    // The handler sees the line before the file does, and setting `tratado` keeps that line out of
    // the file. The weight line must therefore appear in `pelaRotina` and be missing from the log.
    bal.SetOnGravarLog([&](const QString& linha, bool& tratado) {
        pelaRotina << linha;
        tratado = linha.contains("UltimoPesoLido"); // kept out of the file
    });
    EXPECT_EQ(bal.LePeso(3000), 1.25);
    QFile f(arquivo);
    // Opened without the Text flag, so the CR LF pairs and control bytes can be compared as they
    // were written.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    const QByteArray tracos(80, '-');
    EXPECT_TRUE(log.contains("\r\n" + tracos + "\r\nATIVAR - ")) << log.toStdString();
    EXPECT_TRUE(log.contains(" - Modelo: Toledo - Porta: " + balanca.porta().toLatin1() +
                             "         Device: "));
    EXPECT_TRUE(log.contains(" TX -> \x05\r\n"));
    // The literal is split because a hex escape takes in as many hex digits as follow:
    // "\x02001250" would be read as one oversized escape.
    EXPECT_TRUE(log.contains(" RX <- \x02"
                             "001250\x03\r\n"));
    EXPECT_TRUE(log.startsWith("-- "));
    EXPECT_FALSE(log.contains("UltimoPesoLido"));
    ASSERT_FALSE(pelaRotina.isEmpty());
    // The weight line is the last one of the reading and writes the number with a decimal comma,
    // 1,25, while the raw reply keeps its STX and ETX.
    EXPECT_EQ(pelaRotina.last().toLatin1().toStdString(),
              QByteArray("              UltimoPesoLido: 1,25 - Resposta: \x02"
                         "001250\x03 - Protocolo: Protocolo B")
                  .toStdString());
}

TEST(FisBAL, SemPortaODispositivoFicaFechado) {
    TFisBAL bal;
    EXPECT_TRUE(bal.ArqLOG().isEmpty());
    bal.SetPorta(QString()); // no port: the device is not touched
    bal.Ativar();
    // Component and device have separate states: without a port the component counts as active
    // while its device stays closed.
    EXPECT_TRUE(bal.Ativo());
    EXPECT_FALSE(bal.Device()->Ativo());
    bal.Desativar();
}

TEST(FisBAL, PrecoEmModeloSemAFuncao) {
    TFisBAL bal;
    bal.SetModelo(balFilizola);
    bal.SetPorta(QString());
    // The empty port keeps the serial line out of the matter, so the error can only come from the
    // model, whose name is part of the text.
    EXPECT_EQ(Mensagem([&] { bal.EnviarPrecoKg(velk::Currency::DeInteiro(10), 500); }),
              "Modelo Filizola não possui essa funcionalidade");
    EXPECT_FALSE(bal.Ativo());
}

TEST(FisBAL, FormatoFm1Fm2Fm9) {
    // The return value tells whether the line was understood, and the weight carries the
    // condition. An understood line may still give a negative code: US gives -1, OL gives -10, or
    // -2 when the number is negative. An unknown second field or a missing unit makes the line
    // invalid, with -9. In the last row the junk before the line break is skipped.
    const struct {
        const char* resposta;
        bool valido;
        double peso;
    } casos[] = {
        {"ST,GS,+0001.250  kg", true, 1.25},       {"US,GS,+0001.250  kg", true, -1},
        {"OL,NT,+0001.250  kg", true, -10},        {"OL,TR,-0001.250  kg", true, -2},
        {"ST,XX,+0001.250  kg", false, -9},        {"ST,GS,+0001.250", false, -9},
        {"lixo\nST,GS,+0001.250  kg", true, 1.25},
    };
    for (const auto& c : casos) {
        // Zero is not an expected result in the table, so the call has to write the weight even
        // when it returns false.
        double peso = 0;
        EXPECT_EQ(TFormatoFm1Fm2Fm9Util::InterpretarResposta(c.resposta, peso), c.valido)
            << c.resposta;
        EXPECT_EQ(peso, c.peso) << c.resposta;
    }
}
