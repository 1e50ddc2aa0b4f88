// The print path: buffer, copies, line breaks, code pages, logging, errors.
#include "PosPrinterTeste.h"
#include "UFisCodePage.h"

#include <QFile>
#include <QTemporaryDir>

using namespace posteste;

TEST(PosPrinterImpressao, LinhasBufferImprimeAsQuatroDeUmaVez) {
    Bancada b(ppEscPosEpson);
    // The limit is the number of lines that may wait: three stay in the buffer, and the fourth
    // goes over it and sends all of them. The lines are joined by line feeds, with none after the
    // last.
    b.pp.LinhasBuffer = 3;
    b.pp.Ativar();
    b.envia([&] { b.pp.Inicializar(); });
    QStringList log;
    b.pp.OnGravarLog = [&](const QString& l, bool&) { log << l; };
    EXPECT_EQ(mostra(b.envia([&] {
                  b.pp.Buffer.Add("um");
                  b.pp.Buffer.Add("dois");
                  b.pp.Buffer.Add("tres");
              })),
              "");
    EXPECT_EQ(b.envia([&] { b.pp.Buffer.Add("quatro"); }), QByteArray("um\ndois\ntres\nquatro"));
    EXPECT_TRUE(log.contains("Esvaziando Buffer: 4 linhas"));
    EXPECT_EQ(b.pp.Buffer.Count(), 0);
    // One write: the device got the four lines in one go.
    EXPECT_EQ(log.filter("EnviarStringDevice(").size(), 1);
}

TEST(PosPrinterImpressao, CopiasZeroNaoEnviaMasEsvaziaELoga) {
    Bancada b(ppEscPosEpson);
    b.pp.Ativar();
    QStringList log;
    b.pp.OnGravarLog = [&](const QString& l, bool&) { log << l; };
    b.pp.Buffer.Add("pendente");
    // Zero copies still goes through the whole call: neither "x" nor the waiting line reaches the
    // printer, but the buffer is emptied.
    EXPECT_EQ(mostra(b.envia([&] { b.pp.Imprimir("x", false, true, true, 0); })), "");
    EXPECT_EQ(b.pp.Buffer.Count(), 0);
    EXPECT_TRUE(log.contains("Imprimir, Copias:0, DecodificarTags:SIM, TraduzirTags:SIM"));
    // Two copies: the same bytes twice.
    EXPECT_EQ(b.envia([&] { b.pp.Imprimir("<n>x</n>", false, true, true, 2); }),
              hex("1B 32 1B 74 02 1B 21 08 78 1B 21 00 1B 21 08 78 1B 21 00"));
}

TEST(PosPrinterImpressao, QuebrasDeLinhaPaginasDeCodigoEInativa) {
    Bancada b(ppEscPosEpson);
    TFisPosPrinter inativa;
    try {
        inativa.Buffer.Add("x");
        inativa.Imprimir("abc");
        ADD_FAILURE();
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(std::string(e.what()), "Não está Ativo");
    }
    // The pending line is dropped even though the call raised, so it cannot turn up in a later
    // print.
    EXPECT_EQ(inativa.Buffer.Count(), 0);

    b.pp.Ativar();
    b.envia([&] { b.pp.Inicializar(); });
    // CR LF, a lone CR and a lone LF each become one line feed. The second argument adds the one
    // after "d".
    EXPECT_EQ(b.envia([&] { b.pp.Imprimir("a\r\nb\rc\nd", true); }), QByteArray("a\nb\nc\nd\n"));

    // A character missing from the page falls back to its base letter, as ã does in 437 and 852,
    // or to a question mark when it has none, as with the euro sign in 850. With pcNone accents
    // are removed and a tab becomes a space.
    struct Caso {
        TFisPosPaginaCodigo pagina;
        bool codificar;
        QString texto;
        QByteArray esperado;
    } casos[] = {
        {pc850, true, "Ação", hex("41 87 C6 6F")},
        {pcNone, true, "Ação\tÉ", QByteArray("Acao E")},
        {pc437, true, "Ação", hex("41 87 61 6F")}, // no ã in 437: its base letter
        {pc850, true, "€ “x”", QByteArray("? ?x?")},
        {pcUTF8, true, "ç", QByteArray("\xC3\xA7")},
        {pc1252, true, "Ação€", hex("41 E7 E3 6F 80")},
        {pc850, false, "Ação", hex("41 E7 E3 6F")}, // not converted: CP1252
        {pc852, true, "ção ó", hex("87 61 6F 20 A2")},
        {pc860, true, "ção ó", hex("87 84 6F 20 A2")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        if (c.codificar) {
            EXPECT_EQ(mostra(FisCodificaTexto(c.texto, c.pagina)), mostra(c.esperado));
        } else {
            EXPECT_EQ(mostra(b.envia([&] { b.pp.Imprimir(c.texto, false, true, false); })),
                      mostra(c.esperado));
        }
    }
    EXPECT_EQ(mostra(b.envia([&] { b.pp.Imprimir("Ação"); })), mostra(hex("41 87 C6 6F")));
    // The new page applies to the next print on the open port, and no initialisation bytes are
    // sent again.
    b.pp.PaginaDeCodigo = pcNone;
    EXPECT_EQ(b.envia([&] { b.pp.Imprimir("Ação"); }), QByteArray("Acao"));
}

TEST(PosPrinterImpressao, LogEmArquivoEEventoDeEnvio) {
    QTemporaryDir dir;
    Bancada b(ppEscPosEpson);
    b.pp.ArqLOG = dir.path() + "/pos.log";
    b.pp.Ativar();
    b.envia([&] { b.pp.Imprimir("<n>A</n>"); });
    // The printer is closed before the log is read, because the DESATIVAR entry is written at that
    // point.
    b.pp.Desativar();
    QFile f(b.pp.ArqLOG);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(log.contains("ATIVAR - ")) << log.toStdString();
    EXPECT_TRUE(log.contains("  - Modelo.: EscPosEpson\r\n"));
    EXPECT_TRUE(log.contains("  - Tipo...: TCP\r\n"));
    EXPECT_TRUE(log.contains("DESATIVAR - "));
    // Control bytes are logged by name in brackets, so the bold command 1B 21 08 reads [ESC]![BS].
    EXPECT_TRUE(log.contains(" - TraduzirTag(<n>) -> [ESC]![BS]")) << log.toStdString();
    EXPECT_TRUE(log.contains(" - EnviarStringDevice - Inicializando: [ESC]2[ESC]t[STX]"));

    // The event that takes the bytes: the device gets nothing.
    QStringList enviados;
    b.pp.OnEnviarStringDevice = [&](const QString& s, bool& tratado) {
        enviados << s;
        // Marking the data as handled keeps it from the device. The string holds one character per
        // byte, so toLatin1 below gives back the exact bytes, with initialisation and drawer pulse
        // in a single event.
        tratado = true;
    };
    b.pp.Ativar();
    EXPECT_EQ(mostra(b.envia([&] { b.pp.Imprimir("</abre_gaveta>"); })), "");
    EXPECT_EQ(enviados.size(), 1);
    EXPECT_EQ(enviados[0].toLatin1(), hex("1B 32 1B 74 02 1B 70 00 32 C8"));
}

TEST(PosPrinterImpressao, ControlePortaAbreEFechaACadaEnvio) {
    QTemporaryDir dir;
    TFisPosPrinter pp;
    pp.SetModelo(ppEscPosEpson);
    pp.SetPorta(dir.path() + "/saida.prn");
    // Each print opens the port, sends and closes it again. The second opening adds to the file
    // instead of replacing it, which is why both prints are found in it.
    pp.ControlePorta = true;
    QStringList log;
    pp.OnGravarLog = [&](const QString& l, bool&) { log << l; };
    pp.Imprimir("a"); // allowed while not active
    EXPECT_FALSE(pp.Device()->Ativo());
    pp.Imprimir("b");
    // A closed non-serial port forgets the initialisation: it is sent again.
    QFile f(dir.path() + "/saida.prn");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(mostra(f.readAll()),
              mostra(hex("1B 32 1B 74 02") + "a" + hex("1B 32 1B 74 02") + "b"));
    EXPECT_GE(log.filter("Desativando a porta: ").size(), 2);
}

TEST(PosPrinterImpressao, AlturasDoModoPagina) {
    TFisPosPrinter pp;
    EXPECT_EQ(pp.CalcularAlturaTexto(3), 186);
    EXPECT_EQ(pp.CalcularLinhasAltura(186), 93);
    pp.EspacoEntreLinhas = 30;
    // With a spacing of 30 each line takes 32 dots, so three lines need 96. In the other direction
    // 100 / 32 is cut down to 3 whole lines.
    EXPECT_EQ(pp.CalcularAlturaTexto(3), 96);
    EXPECT_EQ(pp.CalcularLinhasAltura(100), 3);
    // The pairs 19/20, 60/61 and 220/221 sit on both sides of a change in symbol size, where one
    // more character adds 32 to the height. The last accepted length is 599, and 600 raises.
    const std::pair<int, int> casos[] = {{19, 248},  {20, 280},  {60, 312}, {61, 344},
                                         {220, 472}, {221, 504}, {599, 696}};
    for (const auto& [tamanho, altura] : casos)
        EXPECT_EQ(pp.CalcularAlturaQRCodeAlfaNumM(QString(tamanho, u'A')), altura) << tamanho;
    try {
        pp.CalcularAlturaQRCodeAlfaNumM(QString(600, u'A'));
        ADD_FAILURE();
    } catch (const EPosPrinterException& e) {
        EXPECT_EQ(std::string(e.what()), "QRCode muito grande");
    }
}
