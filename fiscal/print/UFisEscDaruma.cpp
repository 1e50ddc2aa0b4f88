/*
 * Builds the Daruma command bytes and adapts the driver to the connected model. Configurar asks
 * the printer for its data through LerInfo, takes the column count and model number from the
 * collected lines, and sends one configuration string. FConfigurado records that this happened,
 * and ComandoInicializa then stops putting a default configuration string in front. LerStatus
 * merges two one-byte replies into the caller's status. The other command methods return bytes for
 * the caller to send.
 */
#include "UFisEscDaruma.h"

#include "UFisEscPosEpson.h"

using EscPos::AplicaBits;
using EscPos::Bit;

namespace {
QByteArray b(std::initializer_list<int> bytes) {
    return EscPos::Bytes(bytes);
}
} // namespace

TFisEscDaruma::TFisEscDaruma(TFisPosPrinter* owner) : TFisPosPrinterClass(owner) {
    ModeloStr = QStringLiteral("EscDaruma");
    // Starting value; Configurar sets it again once the model number has been read.
    RazaoColunaFonte.Condensada = 0.8421;
    Cmd.Zera = b({0x1B, 0x40});
    Cmd.EspacoEntreLinhasPadrao = b({0x1B, 0x32});
    Cmd.EspacoEntreLinhas = b({0x1B, 0x33});
    Cmd.FonteNormal = b({0x1B, 0x21, 0x00, 0x12});
    Cmd.FonteA = b({0x14});
    Cmd.FonteB = b({0x1B, 0x0F});
    Cmd.LigaNegrito = b({0x1B, 0x45});
    Cmd.DesligaNegrito = b({0x1B, 0x46});
    Cmd.LigaExpandido = b({0x1B, 0x57, 0x01});
    Cmd.DesligaExpandido = b({0x1B, 0x57, 0x00});
    Cmd.LigaAlturaDupla = b({0x1B, 0x77, 0x01});
    Cmd.DesligaAlturaDupla = b({0x1B, 0x77, 0x00});
    Cmd.LigaSublinhado = b({0x1B, 0x2D, 0x01});
    Cmd.DesligaSublinhado = b({0x1B, 0x2D, 0x00});
    Cmd.LigaItalico = b({0x1B, 0x34, 0x01});
    Cmd.DesligaItalico = b({0x1B, 0x34, 0x00});
    Cmd.LigaCondensado = b({0x1B, 0x0F});
    Cmd.DesligaCondensado = b({0x12});
    Cmd.AlinhadoEsquerda = b({0x1B, 0x6A, 0x00});
    Cmd.AlinhadoCentro = b({0x1B, 0x6A, 0x01});
    Cmd.AlinhadoDireita = b({0x1B, 0x6A, 0x02});
    Cmd.CorteTotal = b({0x1B, 0x6D});
    // Full and partial cut send the same bytes.
    Cmd.CorteParcial = b({0x1B, 0x6D});
    Cmd.Beep = b({0x07});
    TagsNaoSuportadas = {"<code128c>", "<mp>"};
}

// The result has 42 bytes, with the flag at index 32.
QByteArray TFisEscDaruma::StringConfiguracao(char flag) {
    return b({0x1B, 0xC6}) + QByteArray(30, 'X') + flag + QByteArray(9, 'X');
}

// Runs only on ports where the questions of LerInfo can be answered; on other types it returns
// with FConfigurado still false, so ComandoInicializa keeps sending its default string.
void TFisEscDaruma::Configurar() {
    TFisPosPrinter& pp = *PosPrinter();
    const TFisDeviceType tipo = pp.Device()->DeviceType();
    if (tipo != dtSerial && tipo != dtTCP && tipo != dtHook)
        return;
    // Has to come first: it clears and refills Info, which the valorInfo calls below read.
    LerInfo();
    bool ok = false;
    const int colunas = valorInfo(QStringLiteral("Colunas")).toInt(&ok);
    // If the printer did not answer, the configured column count stays.
    if (ok)
        pp.ColunasFonteNormal = colunas;
    const int modelo = valorInfo(QStringLiteral("Modelo")).trimmed().toInt(&ok);
    // Model 20000 counts as old and 20001 as new. A number that is absent or unreadable also
    // counts as new, giving 0.75 and flag '0'.
    const bool antiga = ok && modelo < 20001;
    RazaoColunaFonte.Condensada = antiga ? 0.8421 : 0.75;
    pp.Device()->EnviaString(StringConfiguracao(antiga ? '1' : '0'));
    FConfigurado = true;
}

QByteArray TFisEscDaruma::ComandoInicializa() {
    const QByteArray base = TFisPosPrinterClass::ComandoInicializa();
    return FConfigurado ? base : StringConfiguracao('1') + base;
}

// Translates the tag into the printer's barcode number; the Code 128 variants share 5. An unknown
// tag returns the text itself, without a barcode command.
QByteArray TFisEscDaruma::ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo) {
    int k = 0;
    if (tag == "<ean13>")
        k = 1;
    else if (tag == "<ean8>")
        k = 2;
    else if (tag == "<std>")
        k = 3;
    else if (tag == "<inter>")
        k = 4;
    else if (tag == "<code128>" || tag == "<code128a>" || tag == "<code128b>" ||
             tag == "<code128c>")
        k = 5;
    else if (tag == "<code39>")
        k = 6;
    else if (tag == "<code93>")
        k = 7;
    else if (tag == "<upca>")
        k = 8;
    else if (tag == "<codabar>")
        k = 9;
    else if (tag == "<msi>")
        k = 10;
    else if (tag == "<code11>")
        k = 11;
    else
        return codigo;
    const TFisConfigBarras& c = PosPrinter()->ConfigBarras;
    // Zero means not configured and takes the default of 2; other widths are brought into 2..5, so
    // 1 becomes 2 and 9 becomes 5. The height works alike, within 50..200.
    const int w = c.LarguraLinha == 0 ? 2 : std::clamp(c.LarguraLinha, 2, 5);
    const int h = c.Altura == 0 ? 50 : std::clamp(c.Altura, 50, 200);
    // A zero byte, not a length, marks the end of the data.
    return b({0x1B, 0x62, k, w, h, c.MostrarCodigo ? 1 : 0}) + codigo + QByteArray(1, '\0');
}

QByteArray TFisEscDaruma::ComandoQrCode(const QByteArray& codigo) {
    TFisConfigQRCode& q = PosPrinter()->ConfigQRCode;
    const int w = q.LarguraModulo() == 0 ? 5 : std::clamp(q.LarguraModulo(), 3, 7);
    // Level 0 sends a zero byte, while 1, 2 and 3 pick M, Q and H. The index is not clamped, so
    // the level must not exceed 3.
    int e = q.ErrorLevel() == 0 ? 0 : "MQH"[q.ErrorLevel() - 1];
    if (codigo.size() > 256) {
        if (e == 0)
            e = 'M';
        if (q.LarguraModulo() < 4)
            q.SetLarguraModulo(4); // the following codes too
    }
    // The length also counts the width and level bytes: 300 characters are announced as 302, sent
    // as 2E 01.
    return b({0x1B, 0x81}) + EscPos::LE2(int(codigo.size()) + 2) + b({w, e}) + codigo;
}

QByteArray TFisEscDaruma::ComandoLogo() {
    return b({0x16, 0x08, 0x16, 0x09});
}

QByteArray TFisEscDaruma::ComandoGaveta(int /*numGaveta*/) {
    return b({0x1B, 0x70});
}

// Flags from both questions add up. If the second one fails, those from the first stay and
// stErroLeitura joins them.
void TFisEscDaruma::LerStatus(TFisPosPrinterStatus& status) {
    TFisPosPrinter& pp = *PosPrinter();
    try {
        QByteArray r = pp.TxRx(b({0x05}), 1);
        if (!r.isEmpty())
            AplicaBits(status, uchar(r[0]),
                       {{0, true, stImprimindo},
                        {3, true, stErro},
                        {4, false, stOffLine},
                        {5, true, stSemPapel},
                        {7, true, stTampaAberta}});
        r = pp.TxRx(b({0x1D, 0x05}), 1);
        if (!r.isEmpty())
            AplicaBits(status, uchar(r[0]),
                       {{0, true, stPoucoPapel},
                        {1, true, stSemPapel},
                        {3, true, stOffLine},
                        {4, false, stTampaAberta},
                        {6, true, stErro},
                        {7, true, stGavetaAberta}});
    } catch (...) {
        status.inclui(stErroLeitura);
    }
}

QString TFisEscDaruma::LerInfo() {
    TFisPosPrinter& pp = *PosPrinter();
    Info.clear();
    adicionaInfo(QStringLiteral("Fabricante"), QStringLiteral("Daruma"));
    // Sends ESC plus one question byte and reads the reply with 0x0D as its end mark. Exceptions
    // pass to the caller, which wraps each group of questions in its own try.
    auto pergunta = [&](int n) {
        return QString::fromLatin1(pp.TxRx(b({0x1B, n}), 0x0D, 0, true));
    };
    try {
        adicionaInfo(QStringLiteral("Firmware"), pergunta(0xC7));
    } catch (...) {
    }
    try {
        adicionaInfo(QStringLiteral("Modelo"), pergunta(0xC3));
    } catch (...) {
    }
    try {
        const QString r = pergunta(0xE5);
        // Positions count from 1. One beyond the end gives an empty text instead of an invalid
        // index.
        auto caractere = [&](int n) { return n <= r.size() ? QString(r[n - 1]) : QString(); };
        adicionaInfo(QStringLiteral("Guilhotina"), caractere(9));
        const QString c12 = caractere(12);
        // Configurar reads this line back. A reply shorter than 12 characters falls to the last
        // case and gives 48.
        adicionaInfo(QStringLiteral("Colunas"), c12 == u"2"   ? QStringLiteral("34")
                                                : c12 == u"1" ? QStringLiteral("52")
                                                              : QStringLiteral("48"));
        adicionaInfo(QStringLiteral("CodPage"), caractere(40));
    } catch (...) {
    }
    return Info.join(QStringLiteral("\r\n"));
}
