// Status, information and capabilities read from a fake printer over a pty pair.
#include "PosPrinterTeste.h"

using namespace posteste;
using velk::teste::ImpressoraPosFalsa;

namespace {

// Walks the enum from stErro to stBOF inclusive, so names come out in enum order; a status
// declared beyond either end would be missed here and by the tests that compare through it.
QStringList nomes(TFisPosPrinterStatus s) {
    QStringList r;
    for (int i = stErro; i <= stBOF; ++i)
        if (s.contem(TFisPosTipoStatus(i)))
            r << NomeStatusPosPrinter(TFisPosTipoStatus(i));
    return r;
}

// An Epson that names itself; `capacidades` is its answer to 1D 49 32.
void epsonIdentificada(ImpressoraPosFalsa& fake, char capacidades) {
    fake.responde(hex("1D 49 42"), QByteArray("_EPSON\0", 7));
    fake.responde(hex("1D 49 41"), QByteArray("_1.05\0", 6));
    fake.responde(hex("1D 49 43"), QByteArray("_TM-T20\0", 8));
    fake.responde(hex("1D 49 44"), QByteArray("_X5ZS001\0", 9));
    // The size-and-char constructor keeps a zero mask as a real one-byte reply, which the tests
    // passing 0x00 depend on.
    fake.responde(hex("1D 49 32"), QByteArray(1, capacidades));
}

// Sets the timeout after the base constructor, which has already put 3000 on the device.
struct BancadaPty : Bancada {
    explicit BancadaPty(TFisPosPrinterModelo modelo)
        : Bancada(modelo, ImpressoraPosFalsa::Meio::Pty) {
        pp.Device()->TimeOut = 10000; // every read here is answered
    }
};

} // namespace

// Each row pairs raw reply bytes with the statuses they must decode to. In the first Epson row,
// 0x08 has bit 3 set (stOffLine) and bit 2 clear (stGavetaAberta), 0x24 gives stTampaAberta from
// bit 2 and stSemPapel from bit 5, and 0x0C gives stPoucoPapel. The second Epson row sets bit 2 of
// the first reply, so the drawer reads as closed.
TEST(PosPrinterStatus, StatusDasTabelasDeCadaFamilia) {
    struct Caso {
        TFisPosPrinterModelo modelo;
        QList<QPair<QByteArray, QByteArray>> respostas;
        QStringList esperado;
    } casos[] = {
        {ppEscPosEpson,
         {{hex("10 04 01"), hex("08")}, {hex("10 04 02"), hex("24")}, {hex("10 04 04"), hex("0C")}},
         {"stSemPapel", "stPoucoPapel", "stGavetaAberta", "stOffLine", "stTampaAberta"}},
        {ppEscPosEpson,
         {{hex("10 04 01"), hex("64")}, {hex("10 04 02"), hex("48")}, {hex("10 04 04"), hex("60")}},
         {"stErro", "stSemPapel", "stImprimindo"}},
        {ppEscPosStar,
         {{hex("1D 72 01"), hex("04")}, {hex("1D 72 02"), hex("01")}},
         {"stSemPapel", "stGavetaAberta"}},
        {ppEscPosStar,
         {{hex("1D 72 01"), hex("02")}, {hex("1D 72 02"), hex("00")}},
         {"stPoucoPapel"}},
        {ppEscBematech, {{hex("1D F8 31"), hex("08 94 00 00 00")}}, {"stSemPapel", "stOffLine"}},
        {ppEscBematech,
         {{hex("1D F8 31"), hex("04 42 00 00 00")}},
         {"stErro", "stPoucoPapel", "stGavetaAberta", "stImprimindo", "stTampaAberta"}},
        {ppEscVox, {{hex("05"), hex("0F")}}, {"stSemPapel", "stGavetaAberta"}},
        {ppEscVox, {{hex("05"), hex("10")}}, {"stPoucoPapel", "stOffLine", "stTampaAberta"}},
        {ppEscDaruma,
         {{hex("05"), hex("11")}, {hex("1D 05"), hex("91")}},
         {"stPoucoPapel", "stGavetaAberta", "stImprimindo"}},
        {ppEscDaruma,
         {{hex("05"), hex("A8")}, {hex("1D 05"), hex("4A")}},
         {"stErro", "stSemPapel", "stOffLine", "stTampaAberta"}},
    };
    for (const Caso& c : casos) {
        // Models repeat in the table, so the trace adds the expected list to tell which row
        // failed.
        SCOPED_TRACE(NomeModeloPosPrinter(c.modelo).toStdString() + " " +
                     c.esperado.join(",").toStdString());
        BancadaPty b(c.modelo);
        // Without a working pty every read would end in a timeout, so the test stops here with the
        // reason.
        ASSERT_TRUE(b.fake.ativa()) << b.fake.erro().toStdString();
        epsonIdentificada(b.fake, 0x02);
        for (const auto& [cmd, resp] : c.respostas)
            b.fake.responde(cmd, resp);
        // The component was never activated: the read has to open the port by itself, and the last
        // check of the loop wants it closed again.
        const TFisPosPrinterStatus s = b.pp.LerStatusImpressora(1);
        QStringList esperado = c.esperado;
        // The rows don't follow enum order, so both sides are sorted and only the set of statuses
        // counts.
        std::sort(esperado.begin(), esperado.end());
        QStringList obtido = nomes(s);
        std::sort(obtido.begin(), obtido.end());
        EXPECT_EQ(obtido.join(",").toStdString(), esperado.join(",").toStdString());
        EXPECT_FALSE(b.pp.Ativo()); // restored as it was
    }
}

// No reply to 1D F8 31 is registered, so each of the three attempts runs into the timeout. The
// result must be stErroLeitura alone, with no status made up from missing bytes.
TEST(PosPrinterStatus, BematechCaladaDaErroDeLeituraAposAsTentativas) {
    Bancada b(ppEscBematech, ImpressoraPosFalsa::Meio::Pty);
    ASSERT_TRUE(b.fake.ativa()) << b.fake.erro().toStdString();
    // Uses the plain bench and a short limit, because here the timeout is really waited for, once
    // per attempt.
    b.pp.Device()->TimeOut = 200;
    const TFisPosPrinterStatus s = b.pp.LerStatusImpressora(3);
    EXPECT_EQ(nomes(s), QStringList{"stErroLeitura"});
    // Three sends of a 3-byte command make 9 bytes; waiting for them all keeps the count from
    // running before the pty has delivered the last one.
    EXPECT_EQ(b.fake.aguarda(9).count(hex("1D F8 31")), 3);
}

// The drawer is read from bit 2 of the reply to 10 04 01. With 0x04 the bit is set and the status
// is empty; once SinalInvertido is on, the same byte means an open drawer.
TEST(PosPrinterStatus, SinalInvertidoComGavetaFechada) {
    BancadaPty b(ppEscPosEpson);
    epsonIdentificada(b.fake, 0x00);
    b.fake.responde(hex("10 04 01"), hex("04"));
    b.fake.responde(hex("10 04 02"), hex("00"));
    b.fake.responde(hex("10 04 04"), hex("00"));
    EXPECT_TRUE(b.pp.LerStatusImpressora(1).vazio());
    b.pp.ConfigGaveta.SinalInvertido = true;
    EXPECT_EQ(nomes(b.pp.LerStatusImpressora(1)), QStringList{"stGavetaAberta"});
}

// 0x20 in the reply to 10 04 02 sets bit 5, out of paper. With VerificarImpressora on, Imprimir
// reads the status first and throws instead of printing.
TEST(PosPrinterStatus, VerificarImpressoraSemPapelNaoImprime) {
    BancadaPty b(ppEscPosEpson);
    epsonIdentificada(b.fake, 0x00);
    b.fake.responde(hex("10 04 01"), hex("04"));
    b.fake.responde(hex("10 04 02"), hex("20"));
    b.fake.responde(hex("10 04 04"), hex("00"));
    b.pp.VerificarImpressora = true;
    b.pp.Ativar();
    // Text already waiting before the call shows that the refused print drops the whole buffer,
    // not just its own argument.
    b.pp.Buffer.Add(QStringLiteral("linha pendente"));
    try {
        b.pp.Imprimir(QStringLiteral("cupom"));
        ADD_FAILURE();
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(std::string(e.what()), "Impressora Sem Papel");
    }
    EXPECT_EQ(b.pp.Buffer.Count(), 0);
    // An empty print sends just the marker, so anything the refused print had left to go out would
    // appear before it in r.
    const QByteArray r = b.envia([] {});
    EXPECT_FALSE(b.fake.recebido().contains("cupom"));
    EXPECT_FALSE(b.fake.recebido().contains("pendente"));
    EXPECT_TRUE(r.isEmpty());
}

// 0x0A sets bits 1 and 3: cutter, cheque and MICR answer 1, authentication answers 0.
TEST(PosPrinterStatus, CapacidadesDaEpsonPelaInformacao) {
    BancadaPty b(ppEscPosEpson);
    epsonIdentificada(b.fake, 0x0A);
    EXPECT_EQ(b.pp.TemGuilhotina(), 1);
    EXPECT_EQ(b.pp.TemCheque(), 1);
    EXPECT_EQ(b.pp.TemMICR(), 1);
    EXPECT_EQ(b.pp.TemAutenticacao(), 0);
    // The leading underscore and the closing NUL of each reply are gone from the text. Lines are
    // joined by CRLF with none after the last, and the space before MICR is part of the expected
    // format.
    EXPECT_EQ(b.pp.LerInfoImpressora().toStdString(),
              "Fabricante=EPSON\r\nFirmware=1.05\r\nModelo=TM-T20\r\nSerial=X5ZS001\r\n"
              "Guilhotina=1\r\nCheque=1\r\n MICR=1\r\nAutenticacao=0");
}

// The RAW: prefix selects a device that can't be read. Capabilities then answer -1, unknown, which
// callers must keep apart from 0, not present. The status call reports the condition as a value,
// while LerInfoImpressora throws.
TEST(PosPrinterStatus, PortaRawSoEscreve) {
    TFisPosPrinter pp;
    pp.SetModelo(ppEscPosEpson);
    pp.SetPorta(QStringLiteral("RAW:EPSON TM-T20"));
    EXPECT_FALSE(pp.PodeLerDaPorta());
    EXPECT_EQ(nomes(pp.LerStatusImpressora(2)), QStringList{"stApenasEscrita"});
    EXPECT_EQ(pp.TemGuilhotina(), -1);
    EXPECT_EQ(pp.TemCheque(), -1);
    EXPECT_EQ(pp.TemAutenticacao(), -1);
    EXPECT_EQ(pp.TemMICR(), -1);
    try {
        pp.LerInfoImpressora();
        ADD_FAILURE();
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Leitura de Informações não disponível na porta: dtRawPrinter");
    }
    EXPECT_FALSE(pp.Ativo());
}

// Compares the whole text, so the order of the fields is fixed per family too: Sunmi puts Firmware
// before Fabricante. Diebold gets no replies and still reports a fixed maker. Datecs splits one
// reply at its run of blanks into model and firmware, and trims " 0042 " to 0042. Custom's Q3X
// appears in no reply; it is derived from the numeric codes.
TEST(PosPrinterStatus, InformacaoDeOutrasFamilias) {
    struct Caso {
        TFisPosPrinterModelo modelo;
        QList<QPair<QByteArray, QByteArray>> respostas;
        const char* esperado;
    } casos[] = {
        {ppEscBematech,
         {{hex("1D F9 27 00"), "MP-4200 TH"},
          {hex("1D F9 27 01"), "SERIE123"},
          {hex("1D F9 27 03"), "010"},
          {hex("1D F8 31"), hex("00 90 00 00 00")}},
         "Modelo=MP-4200 TH\r\nSerial=SERIE123\r\nFirmware=010\r\nGuilhotina=1"},
        {ppEscDiebold, {}, "Fabricante=Diebold"},
        {ppEscDatecs,
         {{hex("1B 5A"), "DPP-250               1.2"}, {hex("1B 4E"), " 0042 "}},
         "Fabricante=Datecs\r\nModelo=DPP-250\r\nFirmware=1.2\r\nSerial=0042\r\nGuilhotina=0"},
        {ppEscSunmi,
         {{hex("1D 49 41"), QByteArray("2.1\0", 4)},
          {hex("1D 49 42"), QByteArray("SUNMI\0", 6)},
          {hex("1D 49 43"), QByteArray("NT311\0", 6)},
          {hex("1D 49 44"), QByteArray("S1\0", 3)}},
         "Firmware=2.1\r\nFabricante=SUNMI\r\nModelo=NT311\r\nSerial=S1\r\nGuilhotina=1"},
        {ppCustomPos,
         {{hex("1D 49 03"), "1.23"},
          {hex("1D 49 01"), hex("8E")},
          {hex("1D 49 FF"), hex("02 29")},
          {hex("1D 49 02"), hex("02")}},
         "Fabricante=CUSTOM\r\nFirmware=1.23\r\nModelo=Q3X\r\nGuilhotina=1"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(NomeModeloPosPrinter(c.modelo).toStdString());
        BancadaPty b(c.modelo);
        for (const auto& [cmd, resp] : c.respostas)
            b.fake.responde(cmd, resp);
        EXPECT_EQ(b.pp.LerInfoImpressora().toStdString(), c.esperado);
    }
}
