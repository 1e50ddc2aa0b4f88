// Images, logos and their errors; cheques with positions per bank.
#include "PosPrinterTeste.h"
#include "UCaminhos.h"
#include "UCurrency.h"
#include "UFisCMC7.h"
#include "UFisExtenso.h"
#include "UFisPosCheque.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace posteste;

namespace {

// An 8x2 monochrome BMP: the first row black, the second white.
QByteArray bmpMono() {
    // In this format a pixel is an index into the two colours, here 0 for white and 1 for black.
    // QImage leaves new pixels uninitialised, so the fill is what makes the second row white. Row
    // by row the picture is the bytes FF 00, which the graphics commands below carry.
    QImage img(8, 2, QImage::Format_Mono);
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    img.fill(0);
    for (int x = 0; x < 8; ++x)
        img.setPixel(x, 0, 1);
    QByteArray bmp;
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return bmp;
}

// The whole message must match, not a part of it. Only EPosPrinterException is caught, so an
// exception of another type leaves the helper and fails the test through the framework.
void esperaErro(const std::function<void()>& f, const std::string& texto) {
    try {
        f();
        ADD_FAILURE() << "sem erro: " << texto;
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(std::string(e.what()), texto);
    }
}

// An Epson with a cheque unit (1D 49 32 bit 3) waiting for a cheque already in place.
void epsonComCheque(velk::teste::ImpressoraPosFalsa& fake, char capacidades) {
    // The explicit lengths keep the NUL that ends each text reply: "EPSON" has five characters,
    // and the sixth byte is the terminator.
    fake.responde(hex("1D 49 42"), QByteArray("EPSON\0", 6));
    fake.responde(hex("1D 49 41"), QByteArray("1\0", 2));
    fake.responde(hex("1D 49 43"), QByteArray("TM-H6000\0", 9));
    fake.responde(hex("1D 49 44"), QByteArray("S\0", 2));
    // The caller picks the capability byte: 0x08 sets bit 3 and gives the printer a cheque unit,
    // 0x00 leaves it without one.
    fake.responde(hex("1D 49 32"), QByteArray(1, capacidades));
    fake.responde(hex("10 04 01"), hex("04"));
    fake.responde(hex("10 04 02"), hex("00"));
    fake.responde(hex("10 04 04"), hex("00"));
    fake.responde(hex("10 04 05"), hex("48")); // waiting for slip, top of form reached
    fake.responde(hex("10 04 08 01"), hex("48"));
}

} // namespace

TEST(PosPrinterImagens, ImagensELogos) {
    QTemporaryDir dir;
    const QByteArray bmp = bmpMono();
    const QString arquivo = dir.path() + "/logo.bmp";
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bmp);
    f.close();
    const QString png = dir.path() + "/logo.png";
    QImage(8, 2, QImage::Format_RGB32).save(png);

    Bancada b(ppEscPosEpson);
    EXPECT_TRUE(b.pp.ValidaLogoBmp(arquivo));
    EXPECT_FALSE(b.pp.ValidaLogoBmp(png));
    EXPECT_FALSE(b.pp.ValidaLogoBmp(dir.path() + "/nao.bmp"));
    b.pp.Ativar();
    // Initialising in a separate call takes those bytes out of the way, so the comparisons below
    // see the image bytes alone.
    b.envia([&] { b.pp.Inicializar(); });
    // The first command announces 0C 00, twelve bytes: ten of parameters, among them width 08 00
    // (8 dots) and height 02 00 (2 dots), then the two rows FF 00. The second command, with two
    // bytes, prints what the first one loaded.
    const QByteArray grafico =
        hex("1D 28 4C 0C 00 30 70 30 01 01 31 08 00 02 00 FF 00 1D 28 4C 02 00 30 32");
    EXPECT_EQ(mostra(b.envia([&] { b.pp.ImprimirImagemStream(bmp); })), mostra(grafico));
    EXPECT_EQ(mostra(b.envia([&] { b.pp.ImprimirImagemArquivo(arquivo); })), mostra(grafico));
    EXPECT_EQ(mostra(b.envia([&] {
                  // The tag accepts either the image itself in base64 or a file path, and both
                  // must give the same bytes as the direct calls.
                  b.pp.Imprimir("<bmp>" + QString::fromLatin1(bmp.toBase64()) + "</bmp>");
              })),
              mostra(grafico));
    EXPECT_EQ(mostra(b.envia([&] { b.pp.Imprimir("<bmp>" + arquivo + "</bmp>"); })),
              mostra(grafico));

    // A missing file: the tag and the logo store raise, the image print only logs.
    const QString falta = dir.path() + "/falta.bmp";
    const std::string erro = "Arquivo: " + falta.toStdString() + " não encontrado";
    esperaErro([&] { b.pp.Imprimir("<bmp>" + falta + "</bmp>"); }, erro);
    esperaErro([&] { b.pp.GravarLogoArquivo(falta, 48, 49); }, erro);
    QStringList log;
    b.pp.OnGravarLog = [&](const QString& l, bool&) { log << l; };
    EXPECT_EQ(mostra(b.envia([&] { b.pp.ImprimirImagemArquivo(falta); })), "");
    EXPECT_TRUE(log.contains("ImprimirImagemArquivo( " + falta + " ) é inválido"));

    // Stored logos
    EXPECT_EQ(mostra(b.envia([&] { b.pp.GravarLogoArquivo(arquivo, 48, 49); })),
              mostra(hex("1D 28 4C 0E 00 30 43 30 30 31 01 08 00 02 00 31 FF 00 01")));
    // The values 31 and 127 lie just outside the accepted range at each end, one for each key
    // code.
    esperaErro([&] { b.pp.ImprimirLogo(31, 32, 1, 1); }, "KeyCode1 deve estar entre 32 a 126");
    esperaErro([&] { b.pp.ImprimirLogo(32, 127, 1, 1); }, "KeyCode2 deve estar entre 32 a 126");
    // A second key code of 0 selects the older storage command, where the first code is a position
    // and only 1 is accepted, so 2 is refused.
    esperaErro([&] { b.pp.GravarLogoStream(bmp, 2, 0); },
               "FisPosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\"");
}

TEST(PosPrinterImagens, LogosDeOutrasFamilias) {
    const QByteArray bmp = bmpMono();
    struct Caso {
        TFisPosPrinterModelo modelo;
        std::function<void(TFisPosPrinter&)> acao;
        const char* erro;
    } casos[] = {
        {ppEscBematech, [&](TFisPosPrinter& pp) { pp.GravarLogoStream(bmp, 2, 0); },
         "Bematech apenas aceitas KeyCode1=1, KeyCode2=0"},
        {ppEscBematech, [&](TFisPosPrinter& pp) { pp.ApagarLogo(1, 1); },
         "Bematech apenas aceitas KeyCode1=1, KeyCode2=0"},
        {ppCustomPos, [&](TFisPosPrinter& pp) { pp.GravarLogoStream(bmp, 1, 0); },
         "Comando GravarLogoRasterStr ainda não suportado na CustomPos"},
        {ppCustomPos, [&](TFisPosPrinter& pp) { pp.ApagarLogo(1, 0); },
         "Comando ApagarLogo ainda não suportado na CustomPos"},
        {ppCustomPos, [&](TFisPosPrinter& pp) { pp.ImprimirLogo(48, 49, 1, 1); },
         "Custom apenas aceitas KeyCode1=1, KeyCode2=0"},
        {ppEscZJiang, [&](TFisPosPrinter& pp) { pp.ImprimirLogo(48, 49, 1, 1); },
         "EscZJiang apenas aceitas KeyCode1=1, KeyCode2=0"},
        {ppEscDatecs, [&](TFisPosPrinter& pp) { pp.ApagarLogo(48, 49); },
         "EscDatecs apenas aceitas KeyCode1=1, KeyCode2=0"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.erro);
        TFisPosPrinter pp;
        pp.SetModelo(c.modelo);
        // The logo calls need an active printer, and /dev/null accepts whatever activation writes.
        // The error caught is then the model's own and not the one for an inactive printer.
        pp.SetPorta(QStringLiteral("/dev/null"));
        pp.Ativar();
        esperaErro([&] { c.acao(pp); }, c.erro);
    }
    // Bematech stores the logo at 1/0 in the older form.
    Bancada b(ppEscBematech);
    b.pp.Ativar();
    b.envia([&] { b.pp.Inicializar(); });
    // This form stores columns, not rows. Each of the eight image columns becomes 80, its top bit
    // being the black first row. The header's 08 00 and 01 00 announce 8 x 1 x 8 = 64 bytes, so 56
    // zero bytes fill up the rest.
    EXPECT_EQ(mostra(b.envia([&] { b.pp.GravarLogoStream(bmp, 1, 0); })),
              mostra(hex("1C 71 01 08 00 01 00") + QByteArray(8, '\x80') + QByteArray(56, '\0')));
}

TEST(PosPrinterCheques, PosicoesPorBanco) {
    TFisPosCheques embutidas;
    // Clearing the name makes Load use the built-in table. Without this call Load would look for
    // FisPosCheque.ini in the program folder, as doArquivo does below.
    embutidas.SetFileName(QString());
    embutidas.Load();
    EXPECT_EQ(embutidas.Count(), 9);
    EXPECT_EQ(embutidas.BancoPadrao, 341);
    EXPECT_EQ(embutidas.Dimensao, QPoint(154, 93));
    const TFisPosCheque* bb = embutidas.FindPosCheque(1, false);
    ASSERT_TRUE(bb);
    EXPECT_EQ(bb->Nome.toStdString(), "BANCO DO BRASIL");
    EXPECT_EQ(bb->Valor, QPoint(43, 63));
    EXPECT_EQ(bb->Complemento, QPoint(165, 10));
    const TFisPosCheque* sicoob = embutidas.FindPosCheque(756, false);
    ASSERT_TRUE(sicoob);
    EXPECT_EQ(sicoob->Ano, QPoint(23, 42));
    // The second argument decides what an unknown bank gives: false returns null, true falls back
    // to the default bank, here 341.
    EXPECT_EQ(embutidas.FindPosCheque(999, false), nullptr);
    EXPECT_EQ(embutidas.FindPosCheque(999, true)->CodBanco, 341);

    // A file of its own wins; a default bank it lacks becomes its first bank.
    const QString ini = velk::PastaPrograma() + "FisPosCheque.ini";
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The entries cover the parser's tolerance. [0237] is read as bank 237, "10" without a second
    // number becomes (10, 0), and "x,5" becomes (0, 5). The section [abc] is no bank number and is
    // skipped, so the count is 1. The Dimensao inside the bank's section leaves the general one at
    // 150,90.
    f.write(
        "; teste\r\n[Cheque]\r\nDimensao=150,90\r\nBancoPadrao=999\r\n[0237]\r\nNome=BRADESCO\r\n"
        "Valor=10\r\nExtenso=x,5\r\nDimensao=1,1\r\n[abc]\r\nNome=ignorado\r\n");
    f.close();
    TFisPosCheques doArquivo;
    doArquivo.Load();
    EXPECT_EQ(doArquivo.Count(), 1);
    EXPECT_EQ(doArquivo.BancoPadrao, 237);
    EXPECT_EQ(doArquivo.Dimensao, QPoint(150, 90));
    EXPECT_EQ(doArquivo.FindPosCheque(237, false)->Valor, QPoint(10, 0));
    EXPECT_EQ(doArquivo.FindPosCheque(237, false)->Extenso, QPoint(0, 5));
    // Without banks: the built-in "PADRAO".
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Cheque]\r\nBancoPadrao=5\r\n");
    f.close();
    TFisPosCheques semBancos;
    semBancos.Load();
    ASSERT_EQ(semBancos.Count(), 1);
    EXPECT_EQ(semBancos[0].Nome.toStdString(), "PADRAO");
    // The default of 5 asked for in the file is dropped too, so a fallback lookup for any bank,
    // such as 341, ends at the single built-in entry.
    EXPECT_EQ(semBancos.BancoPadrao, 0);
    EXPECT_EQ(semBancos.FindPosCheque(341, true)->Valor, QPoint(43, 63));
    // The file must go, because a later cheque test keeps the default file name and expects the
    // built-in positions.
    f.remove();
    esperaErro([&] { semBancos.SetFileName("/nao/existe.ini"); },
               "Arquivo: /nao/existe.ini não encontrado");
}

TEST(PosPrinterCheques, ExtensoECMC7) {
    // The cases follow the joining rules of Portuguese: 1234 has no "e" after "mil", but 1100 has
    // one before a round hundred. Exactly 100 is "cem" while 101 starts with "cento", a round
    // number of millions takes "de", and 0.01 omits the reais.
    const std::pair<const char*, const char*> casos[] = {
        {"1234.5", "mil duzentos e trinta e quatro reais e cinquenta centavos"},
        {"1", "um real"},
        {"0.01", "um centavo"},
        {"0", "zero reais"},
        {"100", "cem reais"},
        {"101.10", "cento e um reais e dez centavos"},
        {"1100", "mil e cem reais"},
        {"2000000", "dois milhões de reais"},
        {"1000015", "um milhão e quinze reais"},
        {"345678.99", "trezentos e quarenta e cinco mil seiscentos e setenta e oito reais e "
                      "noventa e nove centavos"},
    };
    for (const auto& [valor, texto] : casos)
        EXPECT_EQ(
            ValorPorExtenso(*velk::Currency::DeTextoXml(QString::fromLatin1(valor))).toStdString(),
            texto);
    // The bank is the first three digits after the opening "<", here 237 out of 23711112.
    const TFisCMC7 c = LerLinhaCMC7("<23711112<0180000015>500000000000:");
    EXPECT_TRUE(c.Valido);
    EXPECT_EQ(c.Banco, 237);
    EXPECT_FALSE(LerLinhaCMC7("<123>").Valido);
}

TEST(PosPrinterCheques, ChequeComBancoPadraoEValor) {
    Bancada b(ppEscPosEpson);
    epsonComCheque(b.fake, 0x08);
    QStringList log;
    b.pp.OnGravarLog = [&](const QString& l, bool&) { log << l; };
    b.pp.PosCheques().SetFileName(QString());
    b.pp.Ativar();
    b.envia([&] { b.pp.Inicializar(); });
    const QByteArray r = b.envia([&] {
        b.pp.ImprimirCheque(999, *velk::Currency::DeTextoXml(u"1234.5"), QDate(2026, 3, 5),
                            QStringLiteral("José"), QStringLiteral("Curitiba"), QString(), false,
                            5);
    });
    EXPECT_TRUE(log.contains("   Banco 999 nao encontrado, usando Banco: 341"))
        << log.join("\n").toStdString();
    // The sequence that loads the cheque has to come directly before the page mode set-up and the
    // first field, so the three parts are searched for as one run of bytes.
    const QByteArray carga =
        hex("1B 3D 01 1B 66 00 32 1B 4A 00 1D 28 47 02 00 30 04 1D 28 47 02 00 54 01");
    // Page mode starts with 1B 4C and the print direction is set to 1. The area begins at 0,0 and
    // measures 1C 02 by 5A 03, low byte first, which is 540 by 858 dots.
    const QByteArray pagina = hex("1B 4C 1B 54 01 1B 32 1B 57 00 00 00 00 1C 02 5A 03");
    // Bank 341: value at 45,67 -> (109 x 5.65, 26 x 6.2) = (615, 161) dots.
    const QByteArray valor = hex("1B 24 67 02 1D 24 A1 00") + "#1.234,50#\n";
    EXPECT_TRUE(r.contains(carga + pagina + valor)) << mostra(r.left(80));
    EXPECT_TRUE(r.contains("#mil duzentos e trinta e quatro reais e cinquenta centavos#\n"));
    EXPECT_TRUE(r.contains(QByteArray("Jos\x82\n"))); // CP850
    EXPECT_TRUE(r.contains(QByteArray("Mar\x87o\n")));
    EXPECT_TRUE(r.contains("2026\n"));
    // The page is printed, the printer returns to standard mode, and the form feed comes last to
    // release the cheque.
    EXPECT_TRUE(r.endsWith(hex("1B 0C 1B 53 0C")));
    b.fake.salva(QStringLiteral("cheque-341"));
}

TEST(PosPrinterCheques, ChequeComLeituraCMC7) {
    Bancada b(ppEscPosEpson);
    epsonComCheque(b.fake, 0x08);
    // The length of 37 counts two bytes ahead of the line, the 34 characters of the CMC7 line and
    // the closing NUL.
    b.fake.responde(hex("1C 62"), QByteArray("_\x40<23711112<0180000015>500000000000:\0", 37));
    QStringList log;
    QList<TFisPosOperacaoCheque> operacoes;
    b.pp.OnGravarLog = [&](const QString& l, bool&) { log << l; };
    b.pp.OnAguardarCheque = [&](TFisPosPrinterStatus, TFisPosOperacaoCheque op, bool&) {
        operacoes << op;
    };
    b.pp.Ativar();
    const QByteArray r = b.envia([&] {
        // Bank 1 is passed in, but with CMC7 reading turned on the bank read from the cheque
        // replaces it, and the positions used are those of 237.
        b.pp.ImprimirCheque(1, *velk::Currency::DeTextoXml(u"10"), QDate(2026, 1, 2), "A", "B", "C",
                            true, 5);
    });
    EXPECT_TRUE(log.contains("   Usando CodBanco 237, lido do CMC7"))
        << log.join("\n").toStdString();
    // The cheque is already in place in the simulated status, so the only event is the one that
    // reports completion.
    EXPECT_EQ(operacoes, (QList<TFisPosOperacaoCheque>{agcConcluido}));
    // Bank 237: value at 46,67 -> (610, 161).
    EXPECT_TRUE(r.contains(hex("1B 24 62 02 1D 24 A1 00") + "#10,00#\n")) << mostra(r);
}

TEST(PosPrinterCheques, SemUnidadeDeCheque) {
    Bancada b(ppEscPosEpson);
    epsonComCheque(b.fake, 0x00);
    b.pp.Ativar();
    // The zero capability byte makes each call raise before anything is printed. Reading the CMC7
    // line has a message of its own, since it depends on the reader and not on the cheque printer.
    esperaErro([&] { b.pp.ImprimirCheque(1, velk::Currency(), QDate(2026, 1, 2), "", "", ""); },
               "Sem Impressora de Cheques");
    esperaErro([&] { b.pp.ImprimirTextoCheque(10, 10, "x"); }, "Sem Impressora de Cheques");
    esperaErro([&] { b.pp.LerCMC7(); }, "Sem leitor MICR");
}

TEST(PosPrinterCheques, EsperaCanceladaEjetaENaoImprime) {
    Bancada b(ppEscPosEpson);
    epsonComCheque(b.fake, 0x08);
    // Waiting for the slip, the cheque never reaches the top of form.
    b.fake.responde(hex("10 04 05"), hex("68"));
    b.fake.responde(hex("10 04 08 01"), hex("68"));
    QList<TFisPosOperacaoCheque> operacoes;
    b.pp.OnAguardarCheque = [&](TFisPosPrinterStatus s, TFisPosOperacaoCheque op, bool& cancelar) {
        EXPECT_TRUE(s.contem(stAguardandoSlip));
        operacoes << op;
        // Cancelling applies only to the waiting event. The printer then calls the handler again
        // with agcCancelado, which gives the two entries checked below.
        cancelar = op == agcImpressao;
    };
    b.pp.Ativar();
    const QByteArray r = b.envia([&] { b.pp.ImprimirTextoCheque(10, 20, "texto", true, 5); });
    EXPECT_EQ(operacoes, (QList<TFisPosOperacaoCheque>{agcImpressao, agcCancelado}));
    EXPECT_TRUE(r.contains(hex("10 05 03 18 1B 53 1C 61 32 0C"))) << mostra(r);
    EXPECT_FALSE(r.contains("texto"));

    // Without waiting: the text at (10, 20) -> ((154-10) x 5.65, (93-20) x 6.2) = (813, 452).
    const QByteArray t = b.envia([&] { b.pp.ImprimirTextoCheque(10, 20, "texto"); });
    EXPECT_TRUE(t.contains(hex("1B 24 2D 03 1D 24 C4 01") + "texto\n" + hex("1B 0C 1B 53 0C")))
        << mostra(t);
}
