// The drawer call through every destination the device layer knows.
#include "CupsPrivado.h"
#include "PosPrinterTeste.h"
#include "UCaminhos.h"
#include "UPortas.h"
#include "VelkTeste.h"

#include <QFile>
#include <QTemporaryDir>

using namespace posteste;
using velk::teste::ImpressoraPosFalsa;

namespace {

// The first five bytes are the initialisation sent once after the port opens, and the last five
// are the drawer pulse by itself. A second drawer call on the same open port therefore sends only
// 1B 70 00 32 C8, as the later test on a repeated call expects.
const QByteArray Gaveta = hex("1B 32 1B 74 02 1B 70 00 32 C8");

// As the point of sale opens the drawer.
void abreGaveta(TFisPosPrinter& pp, const QString& porta) {
    pp.Desativar();
    pp.SetPorta(porta);
    pp.SetModelo(ppEscPosEpson);
    pp.Ativar();
    pp.Imprimir(QStringLiteral("</abre_gaveta>"), false, true, true, 1);
    // The port is closed before the caller looks at the destination, so the file test reads a file
    // the printer has finished with.
    pp.Desativar();
}

} // namespace

TEST(PosPrinterDestinos, GavetaPeloParDePtyComCom3NoConfIni) {
    ImpressoraPosFalsa fake(ImpressoraPosFalsa::Meio::Pty);
    ASSERT_TRUE(fake.ativa()) << fake.erro().toStdString();
    QFile ini(velk::PastaPrograma() + "CONF.INI");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // COM3 is mapped to the pseudo terminal's path here, so the mapping has to be on disk before
    // the port name is set and activated.
    ini.write(("[Portas]\r\nCOM3=" + fake.porta() + "\r\n").toUtf8());
    ini.close();
    TFisPosPrinter pp;
    abreGaveta(pp, QStringLiteral("COM3"));
    EXPECT_EQ(mostra(fake.aguarda(Gaveta.size())), mostra(Gaveta));
    fake.salva(QStringLiteral("gaveta-pty"));
    // The mapping lives in the program folder, outside this test, so leaving it would make a later
    // use of COM3 resolve to a terminal that is gone.
    ini.remove();
}

TEST(PosPrinterDestinos, GavetaEmArquivo) {
    QTemporaryDir dir;
    const QString arquivo = dir.path() + "/impressora.prn";
    TFisPosPrinter pp;
    abreGaveta(pp, arquivo);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(mostra(f.readAll()), mostra(Gaveta));
}

TEST(PosPrinterDestinos, GavetaPorTcp) {
    ImpressoraPosFalsa fake(ImpressoraPosFalsa::Meio::Tcp);
    ASSERT_TRUE(fake.ativa()) << fake.erro().toStdString();
    TFisPosPrinter pp;
    abreGaveta(pp, fake.porta());
    EXPECT_EQ(mostra(fake.aguarda(Gaveta.size())), mostra(Gaveta));
    fake.salva(QStringLiteral("gaveta-tcp"));
}

TEST(PosPrinterDestinos, GavetaPorFilaCupsRaw) {
    velk::teste::CupsPrivado cups;
    ASSERT_TRUE(cups.ativo()) << cups.erro().toStdString();
    // The name has an accent and spaces on purpose. The queue is created and looked up through
    // NomeFilaCups, while the printer gets the plain name after "RAW:", so both sides must derive
    // the same queue.
    const QString impressora = QStringLiteral("Térmica Caixa 1");
    QString erro;
    ASSERT_TRUE(cups.criaFila(velk::NomeFilaCups(impressora), &erro)) << erro.toStdString();
    TFisPosPrinter pp;
    abreGaveta(pp, "RAW:" + impressora);
    const QList<int> jobs = cups.aguardaJobs(velk::NomeFilaCups(impressora), 1);
    // This must stop the test when the count is wrong, because jobs[0] is read below.
    ASSERT_EQ(jobs.size(), 1) << cups.finalDoLog().toStdString();
    EXPECT_EQ(mostra(cups.conteudoFila(velk::NomeFilaCups(impressora))), mostra(Gaveta));
    EXPECT_EQ(mostra(cups.bytesDoJob(jobs[0])), mostra(Gaveta));
}

TEST(PosPrinterDestinos, FilaCupsInexistenteLevantaErro) {
    velk::teste::CupsPrivado cups;
    ASSERT_TRUE(cups.ativo()) << cups.erro().toStdString();
    TFisPosPrinter pp;
    EXPECT_THROW(abreGaveta(pp, QStringLiteral("RAW:Nao Existe")), std::exception);
}

TEST(PosPrinterDestinos, SegundaGavetaSemInicializacaoETextoNaoEnviaNada) {
    Bancada b(ppEscPosEpson);
    b.pp.Ativar();
    EXPECT_EQ(mostra(b.envia([&] { b.pp.Imprimir("</abre_gaveta>"); })), mostra(Gaveta));
    EXPECT_EQ(mostra(b.envia([&] { b.pp.Imprimir("</abre_gaveta>"); })),
              mostra(hex("1B 70 00 32 C8")));
    // The plain text model has no drawer command, so the same tag must produce no bytes at all,
    // not even the initialisation.
    b.pp.SetModelo(ppTexto);
    b.pp.Ativar();
    EXPECT_EQ(mostra(b.envia([&] { b.pp.Imprimir("</abre_gaveta>"); })), "");
}

TEST(PosPrinterDestinos, PortasUsbSemBiblioteca) {
    struct Caso {
        const char* porta;
        const char* erro;
    } casos[] = {{"USB", "Nenhuma biblioteca de modo USB encontrada"},
                 {"USB:Elgin", "Marca ELGIN, não tem suporte em modo USB"}};
    for (const Caso& c : casos) {
        TFisPosPrinter pp;
        pp.SetModelo(ppEscPosEpson);
        pp.SetPorta(QString::fromUtf8(c.porta));
        try {
            pp.Ativar();
            // Reached only if activation did not raise, which is itself the failure.
            ADD_FAILURE() << c.porta;
        } catch (const EPosPrinterException& e) {
            EXPECT_EQ(std::string(e.what()), c.erro);
        }
        EXPECT_FALSE(pp.Ativo());
    }
    TFisDevice d;
    // The type follows from the port's name alone: nothing is activated here, so none of these
    // devices has to exist.
    const std::pair<const char*, TFisDeviceType> tipos[] = {
        {"/dev/usb/lp0", dtUSB},     {"/dev/lp0", dtParallel},  {"/dev/rfcomm0", dtBlueTooth},
        {"COM1", dtSerial},          {"/dev/ttyS0", dtSerial},  {"tcp:10.0.0.1:9100", dtTCP},
        {"RAW:EPSON", dtRawPrinter}, {"c:\\saida.prn", dtFile}, {"", dtNenhum}};
    for (const auto& [porta, tipo] : tipos) {
        d.SetPorta(QString::fromUtf8(porta));
        EXPECT_EQ(d.DeviceType(), tipo) << porta;
    }
    // Both variables start with values other than the expected ones, which proves that the call
    // overwrites them when it finds no device.
    TFisUSBHardwareType hw = htdPosPrinter;
    int protocolo = 9;
    d.DetectarTipoEProtocoloDispositivoUSB(hw, protocolo);
    EXPECT_EQ(hw, htdUnknown);
    EXPECT_EQ(protocolo, 0);
}
