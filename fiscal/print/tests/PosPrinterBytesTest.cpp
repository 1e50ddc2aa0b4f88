// The bytes of every builder, as the fake printer receives them.
#include "PosPrinterTeste.h"

#include <QTemporaryDir>
#include <functional>

using namespace posteste;

namespace {

using Acao = std::function<void(TFisPosPrinter&)>;

// Wraps a tagged text as an action. The lambda keeps only the pointer, so t must live until the
// action runs; the string literals passed here do.
Acao texto(const char* t) {
    return [t](TFisPosPrinter& pp) { pp.Imprimir(QString::fromLatin1(t)); };
}

// Repeats a byte group, used for images sent as columns of three bytes. Ten drawn columns plus six
// blank ones make the 16 that the command announces as 10 00.
QByteArray rep(const char* hexa, int vezes) {
    QByteArray r;
    for (int i = 0; i < vezes; ++i)
        r += hex(hexa);
    return r;
}

// One action on one printer model and the exact bytes it must add. The initialisation bytes are
// not part of esperado, because the loop below sends them beforehand.
struct Caso {
    TFisPosPrinterModelo modelo;
    const char* nome;
    Acao acao;
    QByteArray esperado;
};

// The tail that several models share for the content "abc": size, error level, data, print. The
// data block's length is 06 00, low byte first: three bytes of function header plus the three
// characters. Diebold uses the same tail with 1B in place of each 1D.
const QByteArray CorpoQrAbc =
    hex("1D 28 6B 03 00 31 43 04 1D 28 6B 03 00 31 45 30 1D 28 6B 06 00 31 "
        "50 30 61 62 63 1D 28 6B 03 00 31 51 30");

} // namespace

TEST(PosPrinterBytes, TabelaDeConstrutores) {
    // Each font tag resends the whole state as one byte: condensed is 01, bold adds 08, so the
    // second command carries 09. If inverse is on, it is sent again after that command. The
    // alignment cases rest on the line width: 48 columns, 24 when expanded, 64 when condensed, 57
    // for condensed Daruma. Centring "abc" leaves 45 spaces, 22 before and 23 after, the odd one
    // going to the right.
    const Caso casos[] = {
        // Fonts: one combined command from the font state.
        {ppEscPosEpson, "condensado e negrito", texto("<c><n>"), hex("1B 21 01 1B 21 09")},
        {ppEscPosEpson, "expandido", texto("<e>"), hex("1B 21 20")},
        {ppEscPosEpson, "altura dupla e sublinhado", texto("<a><s>"), hex("1B 21 10 1B 21 90")},
        {ppEscPosEpson, "invertido, fonte B, fonte normal", texto("<in></fb></fn>"),
         hex("1D 42 01 1B 4D 01 1B 21 00")},
        {ppEscPosEpson, "negrito com invertido ligado", texto("<in><n>"),
         hex("1D 42 01 1B 21 08 1D 42 01")},
        {ppCustomPos, "CustomPos italico no byte", texto("<i>"), hex("1B 21 40")},
        {ppEscSunmi, "Sunmi fonte B no byte", texto("</fb>"), hex("1B 21 01")},
        {ppEscBematech, "Bematech negrito da tabela", texto("<n>x</n>"), hex("1B 45 78 1B 46")},
        // Drawer
        {ppEscPosEpson, "gaveta 2 em 100/250",
         [](TFisPosPrinter& pp) {
             // The times go out unscaled, 100 as 64 and 250 as FA; the defaults show as 32 and C8.
             // The drawer number is sent less one, so 2 becomes 01, and content that is not a
             // number selects the first drawer.
             pp.ConfigGaveta.TempoON = 100;
             pp.ConfigGaveta.TempoOFF = 250;
             pp.Imprimir("<abre_gaveta>2</abre_gaveta>");
         },
         hex("1B 70 01 64 FA")},
        {ppEscPosEpson, "gaveta com conteudo que nao e numero",
         texto("<abre_gaveta>x</abre_gaveta>"), hex("1B 70 00 32 C8")},
        {ppEscBematech, "Bematech gaveta", texto("</abre_gaveta>"), hex("1B 76 C8")},
        {ppEscBematech, "Bematech gaveta 2", texto("<abre_gaveta>2</abre_gaveta>"),
         hex("1B 80 C8")},
        {ppEscVox, "Elgin gaveta", texto("</abre_gaveta>"), hex("1B 76 6E C8")},
        {ppEscPosStar, "Star gaveta", texto("</abre_gaveta>"), hex("10 14 01 00 06")},
        {ppEscDaruma, "Daruma gaveta", texto("</abre_gaveta>"), hex("1B 70")},
        {ppEscEpsonP2, "EpsonP2 sem gaveta", texto("</abre_gaveta>"), QByteArray()},
        {ppEscPosEpson, "AbrirGaveta", [](TFisPosPrinter& pp) { pp.AbrirGaveta(2); },
         hex("1B 70 01 32 C8")},
        // Barcodes
        {ppEscPosEpson, "Code 128 C", texto("<code128c>1234</code128c>"),
         hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 04 7B 43 0C 22")},
        {ppEscPosEpson, "EAN-13 curto", texto("<ean13>12345</ean13>"),
         hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 43 0C") + "000000012345"},
        {ppEscPosEpson, "std em texto", texto("<std>12a3</std>"), QByteArray("123")},
        {ppEscPosEpson, "UPC-A", texto("<upca>12</upca>"),
         hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 41 0B") + "00000000012"},
        {ppEscPosEpson, "Code 39 limpo e limites",
         [](TFisPosPrinter& pp) {
             // Width and height are deliberately too large: 9 is limited to 4 and 300 to 255 (FF).
             // The leading true turns the readable digits on, which changes 1D 48 00 into 1D 48
             // 02.
             pp.ConfigBarras = {true, 9, 300, 0};
             // Characters outside the symbology are removed before the length is counted: "ab-1"
             // leaves "-1", length 02. Numeric codes are padded with zeros on the left instead:
             // EAN-13 to 12 digits, UPC-A to 11, EAN-8 to 7, and an odd interleaved code by one
             // digit.
             pp.Imprimir("<code39>ab-1</code39>");
         },
         hex("1D 77 04 1D 68 FF 1D 48 02 1D 6B 45 02 2D 31")},
        {ppEscPosEpson, "interleaved impar", texto("<inter>123</inter>"),
         hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 46 04") + "0123"},
        {ppEscPosEpson, "Code 128 B", texto("<code128>AB</code128>"),
         hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 04 7B 42 41 42")},
        {ppEscPosEpson, "barras por tags de configuracao",
         texto("<barra_mostrar>true</barra_mostrar><barra_largura>3</"
               "barra_largura><barra_altura>80</barra_altura><ean8>1</ean8>"),
         hex("1D 77 03 1D 68 50 1D 48 02 1D 6B 44 07") + "0000001"},
        {ppEscDiebold, "Diebold Code 128", texto("<code128>AB</code128>"),
         hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 02 41 42")},
        {ppEscBematech, "Bematech Code 128 A", texto("<code128a>AB</code128a>"),
         hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49 02 41 42")},
        {ppEscDaruma, "Daruma EAN-13", texto("<ean13>123</ean13>"),
         hex("1B 62 01 02 32 00") + "000000000123" + hex("00")},
        {ppEscDaruma, "Daruma UPC-E em texto", texto("<upce>12</upce>"), QByteArray("12")},
        {ppEscPosEpson, "MSI nao suportado: o conteudo em texto", texto("<msi>12</msi>"),
         QByteArray("12")},
        // QR codes
        {ppEscPosEpson, "QR Epson", texto("<qrcode>abc</qrcode>"),
         hex("1D 28 6B 04 00 31 41 32 00") + CorpoQrAbc},
        {ppEscPosEpson, "QR por tags de configuracao",
         texto("<qrcode_tipo>1</qrcode_tipo><qrcode_largura>99</qrcode_largura><qrcode_error>x</"
               "qrcode_error><qrcode>a</qrcode>"),
         hex("1D 28 6B 04 00 31 41 31 00 1D 28 6B 03 00 31 43 10 1D 28 6B 03 00 31 45 30 1D 28 6B "
             "04 "
             "00 31 50 30 61 1D 28 6B 03 00 31 51 30")},
        {ppEscDiebold, "QR Diebold", texto("<qrcode>abc</qrcode>"),
         hex("1B 28 6B 03 00 31 42 30") + QByteArray(CorpoQrAbc).replace('\x1D', '\x1B')},
        {ppCustomPos, "QR CustomPos", texto("<qrcode>abc</qrcode>"),
         hex("1D 28 6B 03 00 31 41 00 1D 28 6B 03 00 31 42 04 1D 28 6B 03 00 31 45 00 1D 28 6B 06 "
             "00 "
             "31 50 31 61 62 63 1D 28 6B 03 00 31 51 31")},
        {ppEscPosStar, "QR Star", texto("<qrcode>abc</qrcode>"),
         hex("1D 28 6B 04 00 31 41 32 00") + CorpoQrAbc},
        {ppEscZJiang, "QR ZJiang", texto("<qrcode>abc</qrcode>"),
         hex("1B 5A 00 4C 04 03 00 61 62 63")},
        {ppEscDatecs, "QR Datecs", texto("<qrcode>abc</qrcode>"),
         hex("1D 53 00 1D 51 06 04 01 03 00 61 62 63")},
        {ppEscSunmi, "QR Sunmi", texto("<qrcode>abc</qrcode>"),
         hex("1D 28 6B 04 00 31 41 00 00") + CorpoQrAbc},
        {ppEscBematech, "QR Bematech", texto("<qrcode>abc</qrcode>"),
         hex("1D 6B 51 00 08 00 01 03 00 61 62 63")},
        {ppEscVox, "QR Elgin", texto("<qrcode>abc</qrcode>"),
         hex("1D 6F 00 04 00 02 1D 6B 0B 4C 41 2C 61 62 63 00")},
        {ppEscDaruma, "QR Daruma", texto("<qrcode>abc</qrcode>"),
         hex("1B 81 05 00 04 00 61 62 63")},
        // Page mode
        {ppEscPosEpson, "modo pagina",
         texto("<mp_direcao>1</mp_direcao><mp_esquerda>10</mp_esquerda><mp_topo>20</mp_topo>"
               "<mp_largura>300</mp_largura><mp_altura>400</mp_altura><mp_espaco>5</mp_espaco>"
               "</mp_configurar><mp_pos>7,8</mp_pos><mp>x</mp_imprimir></mp>"),
         hex("1B 54 03 1B 33 05 1B 57 0A 00 14 00 2C 01 90 01 1B 24 07 00 1D 24 08 00 1B 4C 78 1B "
             "0C "
             "1B 0C 1B 53")},
        {ppEscPosEpson, "regiao do modo pagina pelo texto de tags",
         [](TFisPosPrinter& pp) {
             // The call returns tags, which Imprimir then turns into bytes. The third argument is
             // the height and the fourth the width, but the 1B 57 command takes width first, hence
             // 04 00 before 03 00.
             pp.Imprimir(pp.ConfigurarRegiaoModoPagina(1, 2, 3, 4, dirBaixoParaTopo));
         },
         hex("1B 54 01 1B 32 1B 57 01 00 02 00 04 00 03 00")},
        {ppCustomPos, "CustomPos sem modo pagina", texto("<mp></mp_configurar></mp>"),
         QByteArray()},
        // Cuts, feeds and resets
        {ppEscPosEpson, "corte total com linhas",
         [](TFisPosPrinter& pp) {
             // Both lines are fed before the cut, each as a space and a line feed.
             pp.LinhasEntreCupons = 2;
             pp.Imprimir("</corte_total>");
         },
         hex("20 0A 20 0A 1D 56 00")},
        {ppEscPosEpson, "corte parcial sem cortar papel",
         [](TFisPosPrinter& pp) {
             // With cutting switched off the tag adds no bytes at all, so the expected value is
             // empty.
             pp.CortaPapel = false;
             pp.Imprimir("</corte_parcial>");
         },
         hex("")},
        {ppEscPosEpson, "corte conforme TipoCorte",
         [](TFisPosPrinter& pp) {
             // The plain cut tag takes its kind from this setting, while the total and partial
             // tags name their own.
             pp.TipoCorte = ctParcial;
             pp.Imprimir("</corte>");
         },
         hex("1D 56 01")},
        {ppEscPosEpson, "zera, lf, cr, reset, beep", texto("</zera></lf></cr></reset></beep>"),
         hex("1B 40 1B 32 1B 74 02 20 0A 0D 1B 40 1B 28 41 05 00 61 64 01 32 32")},
        {ppEscDatecs, "Datecs beep", texto("</beep>"), hex("07")},
        {ppEscPosEpson, "PularLinhas e CortarPapel",
         [](TFisPosPrinter& pp) {
             pp.PularLinhas(1);
             // The argument true asks for the partial cut, 1D 56 01.
             pp.CortarPapel(true);
         },
         hex("20 0A 1D 56 01")},
        // Logos
        {ppEscPosEpson, "logo por key codes",
         texto("<logo_kc1>48</logo_kc1><logo_kc2>49</logo_kc2><logo_fatorx>2</logo_fatorx></logo>"),
         hex("1D 28 4C 06 00 30 45 30 31 02 01")},
        {ppEscPosEpson, "logo ignorado", texto("<logo_imprimir>0</logo_imprimir></logo>"),
         QByteArray()},
        {ppEscPosEpson, "apagar logo", [](TFisPosPrinter& pp) { pp.ApagarLogo(48, 49); },
         hex("1D 28 4C 04 00 30 42 30 31")},
        {ppEscPosEpson, "gravar logo",
         [](TFisPosPrinter& pp) {
             // Key codes 48 and 49 reappear in the command as 30 31. Compare the legacy case
             // below, where the second key code is 0 and a different command is built.
             pp.ConfigLogo.KeyCode1 = 48;
             pp.ConfigLogo.KeyCode2 = 49;
             // The image is the smallest possible: one raster byte, eight dots wide and one high.
             // The builder only returns the command; ImprimirCmd sends it.
             pp.ImprimirCmd(pp.PosPrinter()->ComandoGravarLogoRasterStr(hex("80"), 8, 1));
         },
         hex("1D 28 4C 0D 00 30 43 30 30 31 01 08 00 01 00 31 80 01")},
        {ppEscPosEpson, "logo legado", [](TFisPosPrinter& pp) { pp.ImprimirLogo('1', 0, 2, 2); },
         hex("1C 70 01 03")},
        {ppEscPosEpson, "gravar logo legado",
         [](TFisPosPrinter& pp) {
             pp.ConfigLogo.KeyCode1 = 1;
             // With key codes 1 and 0 the older 1C 71 form is used. Its data must fill 8 x 1 x 8 =
             // 64 bytes, so the single raster byte is followed by 63 zeros.
             pp.ConfigLogo.KeyCode2 = 0;
             pp.ImprimirCmd(pp.PosPrinter()->ComandoGravarLogoRasterStr(hex("80"), 8, 1));
         },
         hex("1C 71 01 08 00 01 00 80") + QByteArray(63, '\0')},
        {ppEscDiebold, "logo Diebold",
         texto("<logo_kc1>48</logo_kc1><logo_kc2>53</logo_kc2></logo>"), hex("1D 30 39 05")},
        {ppEscBematech, "logo Bematech",
         texto("<logo_kc1>48</logo_kc1><logo_kc2>51</logo_kc2></logo>"), hex("1C 70 03 00")},
        {ppEscBematech, "apagar logo Bematech", [](TFisPosPrinter& pp) { pp.ApagarLogo(1, 0); },
         hex("1C 71 01 01 00 01 00") + QByteArray(8, '\0')},
        {ppEscDaruma, "logo Daruma", texto("</logo>"), hex("16 08 16 09")},
        {ppEscSunmi, "logo Sunmi nao suportado", texto("</logo>"), QByteArray()},
        // Images
        {ppEscPosEpson, "imagem em arte ASCII, forma grafica", texto("<bmp>1000000011111111</bmp>"),
         hex("1D 28 4C 0C 00 30 70 30 01 01 31 10 00 01 00 80 FF 1D 28 4C 02 00 30 32")},
        {ppEscBematech, "imagem em colunas com LF", texto("<bmp>1111111111</bmp>"),
         hex("1B 33 10 1B 2A 21 10 00") + rep("80 00 00", 10) + rep("00 00 00", 6) +
             hex("0A 1B 32")},
        {ppEscPosStar, "imagem em colunas sem LF", texto("<bmp>1111111111</bmp>"),
         hex("1B 33 10 1B 2A 21 10 00") + rep("80 00 00", 10) + rep("00 00 00", 6) + hex("1B 32")},
        // Cheque unit
        {ppEscPosEpson, "carregar cheque",
         [](TFisPosPrinter& pp) {
             // The waiting time is sent multiplied by ten: 5 becomes 32 (50). The CMC7 reader
             // below does the same, 3 becoming 1E (30).
             pp.ImprimirCmd(pp.PosPrinter()->ComandoCarregaCheque(false, 5));
         },
         hex("1B 3D 01 1B 66 00 32 1B 4A 00 1D 28 47 02 00 30 04 1D 28 47 02 00 54 01")},
        {ppEscPosEpson, "ler CMC7",
         [](TFisPosPrinter& pp) { pp.ImprimirCmd(pp.PosPrinter()->ComandoLerCMC7(3)); },
         hex("1B 3D 01 1B 66 00 1E 1B 4A 00 1C 28 66 08 00 00 FF 01 01 02 01 03 00 1C 61 30 01")},
        {ppEscPosEpson, "ejetar cheque", [](TFisPosPrinter& pp) { pp.EjetarCheque(); },
         hex("10 05 03 18 1B 53 1C 61 32 0C")},
        // Alignment blocks count the bytes
        {ppEscPosEpson, "centralizado", texto("<ce>abc</ce>"),
         QByteArray(22, ' ') + "abc" + QByteArray(23, ' ')},
        {ppEscPosEpson, "a direita", texto("<ad>ab</ad>"), QByteArray(46, ' ') + "ab"},
        {ppEscPosEpson, "a esquerda cortado", texto("<e><ae>12345678901234567890123456</ae>"),
         hex("1B 21 20") + "123456789012345678901234"},
        {ppEscPosEpson, "linha simples condensada", texto("<c></linha_simples>"),
         hex("1B 21 01") + QByteArray(64, '-')},
        {ppEscPosEpson, "linha dupla", texto("</linha_dupla>"), QByteArray(48, '=')},
        {ppEscDaruma, "Daruma condensada: 57 colunas", texto("<c></linha_simples>"),
         hex("1B 0F") + QByteArray(57, '-')},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case gets its own bench, so settings such as CortaPapel or ConfigBarras do not
        // reach the next one.
        Bancada b(c.modelo);
        b.pp.Ativar();
        // The result is dropped on purpose. If the printer were not initialised here, the first
        // print would put those bytes in front of the ones under test, as the next test shows.
        b.envia([&] { b.pp.Inicializar(); });
        EXPECT_EQ(mostra(b.envia([&] { c.acao(b.pp); })), mostra(c.esperado));
    }
}

// Nothing calls Inicializar here: the first Imprimir sends the initialisation by itself, and the
// expected bytes end with the printed "x" to show that it comes first.
TEST(PosPrinterBytes, InicializacaoEPaginasDeCodigo) {
    // Line spacing 0 selects the default command 1B 32, while another value such as 30 gives 1B 33
    // 1E. Code page numbers differ by model: pc437 is 00 on Epson but 03 on Bematech. A page
    // without a number for the model, such as pc1252 on Bematech, simply leaves out 1B 74.
    struct Caso {
        TFisPosPrinterModelo modelo;
        TFisPosPaginaCodigo pagina;
        // Eight bits, as the spacing travels in a single byte of the command.
        quint8 espaco;
        QByteArray esperado;
    } casos[] = {
        {ppEscPosEpson, pc437, 0, hex("1B 32 1B 74 00")},
        {ppEscPosEpson, pc850, 30, hex("1B 33 1E 1B 74 02")},
        {ppEscPosEpson, pc852, 0, hex("1B 32 1B 74 12")},
        {ppEscPosEpson, pc860, 0, hex("1B 32 1B 74 03")},
        {ppEscPosEpson, pc1252, 0, hex("1B 32 1B 74 10")},
        {ppEscPosEpson, pcUTF8, 0, hex("1B 32")},
        {ppEscPosEpson, pcNone, 0, hex("1B 32")},
        {ppEscPosStar, pc850, 0, hex("1B 32 1C 2E 1B 74 02")},
        {ppEscSunmi, pc437, 0, hex("1B 32 1C 2E 1B 74 00")},
        {ppEscBematech, pc437, 0, hex("1D F9 20 00 1B 32 1B 74 03")},
        {ppEscBematech, pc850, 0, hex("1D F9 20 00 1B 32 1B 74 02")},
        {ppEscBematech, pc860, 0, hex("1D F9 20 00 1B 32 1B 74 04")},
        {ppEscBematech, pcUTF8, 0, hex("1D F9 20 00 1B 32 1B 74 08")},
        {ppEscBematech, pc1252, 0, hex("1D F9 20 00 1B 32")},
        {ppEscEpsonP2, pc850, 7, hex("1B 30 07")},
        {ppTexto, pc850, 0, QByteArray()},
    };
    for (const Caso& c : casos) {
        // These cases have no name, so a failure is identified by the model and the number of the
        // code page.
        SCOPED_TRACE(NomeModeloPosPrinter(c.modelo).toStdString() + " " + std::to_string(c.pagina));
        Bancada b(c.modelo);
        // Page and spacing are set before the first print, because that is when the initialisation
        // built from them goes out.
        b.pp.PaginaDeCodigo = c.pagina;
        b.pp.EspacoEntreLinhas = c.espaco;
        b.pp.Ativar();
        EXPECT_EQ(mostra(b.envia([&] { b.pp.Imprimir("x"); })), mostra(c.esperado + "x"));
    }
    // Daruma on a port it cannot question sends its configuration in front.
    QTemporaryDir dir;
    TFisPosPrinter pp;
    pp.SetModelo(ppEscDaruma);
    // The port is a plain file, so the bytes are read back from disk and not from the fake
    // printer.
    pp.SetPorta(dir.path() + "/daruma.prn");
    pp.Ativar();
    pp.Imprimir("x");
    // The port is closed before the file is opened for reading, so that everything written is
    // already there.
    pp.Desativar();
    QFile f(dir.path() + "/daruma.prn");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The configuration is a text of 40 characters after 1B C6: thirty X, a 1, then nine X. The
    // usual initialisation, here only the line spacing, follows it.
    EXPECT_EQ(mostra(f.readAll()), mostra(hex("1B C6") + QByteArray(30, 'X') + "1" +
                                          QByteArray(9, 'X') + hex("1B 32") + "x"));
}

// Checks both sides of the point where the length no longer fits in 16 bits and the command itself
// must change from 1D 28 4C to 1D 38 4C.
TEST(PosPrinterBytes, ConteudoGraficoNoLimiteDoTamanho) {
    Bancada b(ppEscPosEpson);
    b.pp.Ativar();
    // Sent and dropped first, so that the image command starts at byte 0 of the next result.
    b.envia([&] { b.pp.Inicializar(); });
    // 10 bytes of header plus the raster: 65535 keeps two length bytes, 65536 takes four.
    const QByteArray limite =
        b.envia([&] { b.pp.ImprimirImagemRasterStr(QByteArray(65525, '\x55'), 8, 65525); });
    // Three command bytes and the length: 65525 + 10 = 65535, the largest value two bytes can
    // hold. At eight dots wide a row is one byte, so the number of rows equals the raster size.
    EXPECT_EQ(mostra(limite.left(5)), mostra(hex("1D 28 4C FF FF")));
    // Five bytes of prefix, the counted content, and the seven bytes of the separate command that
    // prints the stored image.
    EXPECT_EQ(limite.size(), 5 + 65535 + 7);
    const QByteArray acima =
        b.envia([&] { b.pp.ImprimirImagemRasterStr(QByteArray(65526, '\x55'), 8, 65526); });
    // One more row gives 65536, written in four bytes with the lowest first: 00 00 01 00.
    EXPECT_EQ(mostra(acima.left(7)), mostra(hex("1D 38 4C 00 00 01 00")));
    // The prefix grows from five to seven bytes because of the longer length field; the print
    // command at the end keeps its short form.
    EXPECT_EQ(acima.size(), 7 + 65536 + 7);
    EXPECT_EQ(mostra(acima.right(7)), mostra(hex("1D 28 4C 02 00 30 32")));
    b.fake.salva(QStringLiteral("grafico-65536"));
}
