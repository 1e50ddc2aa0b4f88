// The tag language: decoding rules, the tag table and its listing.
#include "PosPrinterTeste.h"

using namespace posteste;

// Bold comes out as 1B 21 08 and not as LigaNegrito: the Epson dialect packs styles into one ESC !
// byte, where bit 3 is bold. The right-aligned block has 41 blanks plus "a", 42 columns, so the
// style bytes don't count as width. In the QR store command, length 04 00 covers 31 50 30 and the
// one data byte 61.
TEST(PosPrinterTags, CasosDeDecodificacao) {
    struct Caso {
        const char* nome;
        // Left as {} when a case needs no setup; calling an empty std::function would throw, hence
        // the test before the call.
        std::function<void(TFisPosPrinter&)> prepara;
        const char* texto;
        QByteArray esperado;
    } casos[] = {
        {"maiusculas", {}, "<N>x</N>", hex("1B 21 08 78 1B 21 00")},
        {"tag desconhecida em minusculas", {}, "<XYZ>a", QByteArray("<xyz>a")},
        {"< antes do negrito", {}, "<<n>x", QByteArray("<") + hex("1B 21 08") + "x"},
        {"< sem >", {}, "a > b < c", QByteArray("a > b < c")},
        {"<ce> sem fechamento", {}, "<ce>abc", QByteArray("abc")},
        {"ignorar_tags", {}, "<ignorar_tags><n>a</n></ignorar_tags>", QByteArray("<n>a</n>")},
        {"IgnorarTags", [](TFisPosPrinter& pp) { pp.SetIgnorarTags(true); }, "<n>a</n>",
         QByteArray("a")},
        {"IgnorarTags dentro de bloco", [](TFisPosPrinter& pp) { pp.SetIgnorarTags(true); },
         "<ce><n>a</n></ce>", QByteArray("<n>a</n>")},
        {"TraduzirTags falso", [](TFisPosPrinter& pp) { pp.SetTraduzirTags(false); },
         "<n>a</n><ce>b</ce>", QByteArray("<n>a</n><ce>b</ce>")},
        {"italico nao suportado na Epson", {}, "<i>x</i>", QByteArray("x")},
        {"bloco decodificado antes de alinhar",
         {},
         "<ad><n>a</n></ad>",
         QByteArray(41, ' ') + hex("1B 21 08 61 1B 21 00")},
        {"segundo <qrcode> nunca achado",
         {},
         "<qrcode>a</qrcode>",
         hex("1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 04 1D 28 6B 03 00 31 45 30 1D 28 6B "
             "04 "
             "00 31 50 30 61 1D 28 6B 03 00 31 51 30")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Bancada b(ppEscPosEpson);
        b.pp.Ativar();
        // Sends the initialisation in a round of its own and discards it, so the expected bytes
        // begin with the tag's output.
        b.envia([&] { b.pp.Inicializar(); });
        if (c.prepara)
            c.prepara(b.pp);
        EXPECT_EQ(mostra(b.envia([&] { b.pp.Imprimir(QString::fromLatin1(c.texto)); })),
                  mostra(c.esperado));
    }
}

// /dev/null swallows the bytes; only the state kept by the component is checked, and it carries
// over from one Imprimir to the next.
TEST(PosPrinterTags, EstadoDaFonteEAlinhamento) {
    TFisPosPrinter pp;
    pp.SetModelo(ppEscPosEpson);
    pp.SetPorta(QStringLiteral("/dev/null"));
    pp.Ativar();
    pp.Imprimir("<e><n></fb></ad>");
    EXPECT_TRUE(pp.FonteStatus().contem(ftExpandido));
    EXPECT_TRUE(pp.FonteStatus().contem(ftNegrito));
    EXPECT_TRUE(pp.FonteStatus().contem(ftFonteB));
    EXPECT_EQ(pp.Alinhamento(), alDireita);
    // Double width halves the columns, 48 to 24.
    EXPECT_EQ(pp.Colunas(), 24);
    pp.Imprimir("<i>"); // not supported: no state change
    EXPECT_FALSE(pp.FonteStatus().contem(ftItalico));
    pp.Imprimir("</zera>");
    // The reset drops bold and expanded but keeps font B; it takes "</fn>" further down to return
    // to font A.
    EXPECT_EQ(pp.FonteStatus(), (TFisPosFonte{ftNormal, ftFonteB}));
    EXPECT_TRUE(pp.Inicializada());
    // "</reset>" forgets the initialisation; the same send carries it again.
    pp.Imprimir("<c></reset>");
    EXPECT_TRUE(pp.Inicializada());
    pp.Imprimir("<mp>");
    EXPECT_TRUE(pp.ModoPagina());
    pp.Imprimir("</fn></mp>");
    EXPECT_EQ(pp.FonteStatus(), (TFisPosFonte{ftNormal}));
    EXPECT_FALSE(pp.ModoPagina());
    // Settings blocks print nothing and keep their value on bad content.
    pp.Imprimir("<barra_altura>x</barra_altura><logo_kc1>305</logo_kc1><mp_direcao>y</mp_direcao>");
    EXPECT_EQ(pp.ConfigBarras.Altura, 0);
    // The key code is cut to one byte, not clamped: 305 - 256 = 49.
    EXPECT_EQ(pp.ConfigLogo.KeyCode1, 305 & 0xFF);
    EXPECT_EQ(pp.ConfigModoPagina.Direcao, dirEsquerdaParaDireita);
}

TEST(PosPrinterTags, RetornarTagsNaOrdemDaTabela) {
    TFisPosPrinter pp;
    QStringList tags;
    pp.RetornarTags(tags, false);
    // 33 single tags at 0 to 32, then 45 blocks at 33 to 77; a new tag shifts the indexes checked
    // below.
    ASSERT_EQ(tags.size(), 78);
    EXPECT_EQ(tags.mid(0, 5), (QStringList{"<e>", "</e>", "<a>", "</a>", "<n>"}));
    EXPECT_EQ(tags[32], "</reset>");
    EXPECT_EQ(tags[33], "<ad>");
    EXPECT_EQ(tags[51], "<qrcode>");
    // The table holds "<qrcode>" twice, and lookup stops at the entry at 51.
    EXPECT_EQ(tags[56], "<qrcode>");
    EXPECT_EQ(tags[77], "<ignorar_tags>");
    // The list is refilled, not appended to: index 0 now holds the described form.
    pp.RetornarTags(tags, true);
    EXPECT_EQ(tags[0], "<e> - Liga Expandido");
    EXPECT_EQ(tags[24], "</corte> - Efetua Corte, conforme configuração de \"TipoCorte\"");
    EXPECT_EQ(tags[33], "<ad> - Bloco - Texto Alinhado a Direita");
    EXPECT_EQ(tags[56], "<qrcode> - Bloco - Imprime QRCode de acordo com \"ConfigQRCode\"");

    Bancada b(ppEscPosEpson);
    b.pp.Ativar();
    const QByteArray impresso = b.envia([&] { b.pp.ImprimirTags(); });
    // Reset, default line spacing, code page 2 (CP850), font B and a line feed come before the
    // listing.
    EXPECT_TRUE(impresso.startsWith(hex("1B 40 1B 32 1B 74 02 1B 21 01 0A")))
        << mostra(impresso.left(20));
    EXPECT_TRUE(impresso.contains("\n<e> - Liga Expandido\n"));
    EXPECT_TRUE(impresso.contains(QByteArray("Texto Centralizado\n<ean8>")));
    // Length 11 takes "configura" and the two accented bytes, leaving out the final "o".
    EXPECT_TRUE(impresso.contains(QByteArray("configura\x87\xC6o", 11))); // CP850
    EXPECT_TRUE(impresso.endsWith(hex("0A 1D 56 00")));
}
