/*
 * Builds the byte sequences of the Bematech command set and, in a derived class, the few that
 * differ on Elgin printers. The constructors fill the command table; the overrides build commands
 * that depend on the owner's settings, read through PosPrinter(), and return the bytes without
 * sending them. LerStatus and LerInfo are the ones that exchange bytes with the printer, through
 * TxRx. Images, logos and barcodes use the EscPos helpers. Storing a logo there works for position
 * 1 alone, so the key codes are checked before a logo is written or erased.
 */
#include "UFisEscBematech.h"

#include "UFisEscPosEpson.h"

using namespace EscPos;

using EscPos::AplicaBits;
using EscPos::Bit;

namespace {
QByteArray b(std::initializer_list<int> bytes) {
    return EscPos::Bytes(bytes);
}
} // namespace

TFisEscBematech::TFisEscBematech(TFisPosPrinter* owner) : TFisPosPrinterClass(owner) {
    ModeloStr = QStringLiteral("EscBematech");
    Cmd.Zera = b({0x1B, 0x40});
    Cmd.EspacoEntreLinhasPadrao = b({0x1B, 0x32});
    Cmd.EspacoEntreLinhas = b({0x1B, 0x33});
    Cmd.LigaCondensado = b({0x1B, 0x0F});
    Cmd.DesligaCondensado = b({0x1B, 0x48});
    Cmd.LigaItalico = b({0x1B, 0x34});
    Cmd.DesligaItalico = b({0x1B, 0x35});
    // Joined from two entries set above, so this line has to come after them. The result is 1B 21
    // 00 1B 48 1B 35.
    Cmd.FonteNormal = b({0x1B, 0x21, 0x00}) + Cmd.DesligaCondensado + Cmd.DesligaItalico;
    Cmd.FonteA = Cmd.DesligaCondensado;
    Cmd.FonteB = Cmd.LigaCondensado;
    Cmd.LigaNegrito = b({0x1B, 0x45});
    Cmd.DesligaNegrito = b({0x1B, 0x46});
    Cmd.LigaExpandido = b({0x1B, 0x57, 0x01});
    Cmd.DesligaExpandido = b({0x1B, 0x57, 0x00});
    Cmd.LigaAlturaDupla = b({0x1B, 0x64, 0x01});
    Cmd.DesligaAlturaDupla = b({0x1B, 0x64, 0x00});
    Cmd.LigaSublinhado = b({0x1B, 0x2D, 0x01});
    Cmd.DesligaSublinhado = b({0x1B, 0x2D, 0x00});
    Cmd.AlinhadoEsquerda = b({0x1B, 0x61, 0x00});
    Cmd.AlinhadoCentro = b({0x1B, 0x61, 0x01});
    Cmd.AlinhadoDireita = b({0x1B, 0x61, 0x02});
    Cmd.CorteTotal = b({0x1B, 0x77});
    Cmd.CorteParcial = b({0x1B, 0x6D});
    Cmd.Beep = b({0x1B, 0x28, 0x41, 0x04, 0x00, 0x01, 0x02, 0x01, 0x00});
    TagsNaoSuportadas = {"<msi>", "<code128c>", "<mp>"};
}

// The Code 128 variants all go out as plain <code128>, without the subset prefix.
QByteArray TFisEscBematech::ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo) {
    return CodBarras128SemSubconjunto(*PosPrinter(), tag, codigo);
}

QByteArray TFisEscBematech::ComandoQrCode(const QByteArray& codigo) {
    // The module size is doubled: a configured 4 is sent as 8. The text length takes two bytes,
    // low one first, so 300 characters give 2C 01.
    const TFisConfigQRCode& q = PosPrinter()->ConfigQRCode;
    return b({0x1D, 0x6B, 0x51, q.ErrorLevel(), 2 * q.LarguraModulo(), 0x00, 0x01}) +
           LE2(int(codigo.size())) + codigo;
}

// These numbers are not those of EscPos::PaginaCodigo: page 860 is 4 here and 3 there. A page that
// is not listed gives an empty array, meaning no command.
QByteArray TFisEscBematech::ComandoPaginaCodigo(TFisPosPaginaCodigo pagina) {
    switch (pagina) {
    case pc437:
        return b({0x1B, 0x74, 0x03});
    case pc850:
        return b({0x1B, 0x74, 0x02});
    case pc860:
        return b({0x1B, 0x74, 0x04});
    case pcUTF8:
        return b({0x1B, 0x74, 0x08});
    default:
        return {};
    }
}

QByteArray TFisEscBematech::ComandoGaveta(int numGaveta) {
    const TFisConfigGaveta& g = PosPrinter()->ConfigGaveta;
    // There is a single time byte, so the longer of the two times wins: 50 and 200 give 200. Above
    // 255 only the low eight bits would be kept.
    const int t = std::max(g.TempoON, g.TempoOFF);
    return b({0x1B, numGaveta < 2 ? 0x76 : 0x80, t});
}

QByteArray TFisEscBematech::ComandoInicializa() {
    return b({0x1D, 0xF9, 0x20, 0x00}) + TFisPosPrinterClass::ComandoInicializa();
}

QByteArray TFisEscBematech::ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura,
                                                           int altura) {
    return ImagemEmColunas(*this, raster, largura, altura, true);
}

QByteArray TFisEscBematech::ComandoLogo() {
    const TFisConfigLogo& l = PosPrinter()->ConfigLogo;
    // With a second key code, both are read as one decimal number: '1' and '2' give logo 12, and a
    // pair that is no number gives 1. With KeyCode2 at 0, the character '3' and the value 3 both
    // give logo 3.
    const int n = l.KeyCode2 != 0
                      ? NumeroKeyCodes(l, 1)
                      : (l.KeyCode1 >= '0' && l.KeyCode1 <= '9' ? l.KeyCode1 - '0' : l.KeyCode1);
    return LogoLegado(*PosPrinter(), n);
}

// Guards the two methods that write logo memory, so that another key pair fails before a command
// is built.
void TFisEscBematech::exigeLogoUmZero() const {
    const TFisConfigLogo& l = PosPrinter()->ConfigLogo;
    if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
        throw EPosPrinterException(
            QStringLiteral("Bematech apenas aceitas KeyCode1=1, KeyCode2=0"));
}

QByteArray TFisEscBematech::ComandoGravarLogoRasterStr(const QByteArray& raster, int largura,
                                                       int altura) {
    exigeLogoUmZero();
    return GravaLogoLegado(1, raster, largura, altura);
}

QByteArray TFisEscBematech::ComandoApagarLogo() {
    exigeLogoUmZero();
    // Erasing means overwriting position 1 with a blank image of one dot.
    return GravaLogoLegado(1, QByteArray(1, '\0'), 1, 1);
}

void TFisEscBematech::LerStatus(TFisPosPrinterStatus& status) {
    try {
        const QByteArray r = PosPrinter()->TxRx(b({0x1D, 0xF8, 0x31}), 5);
        // The throw is caught below, so a reply that is too short and a failed exchange both end
        // as stErroLeitura.
        if (r.size() < 2)
            throw EPosPrinterException(QStringLiteral("Leitura Status, retorno inválido"));
        AplicaBits(status, uchar(r[0]),
                   {{2, true, stImprimindo}, {3, true, stOffLine}, {4, true, stImprimindo}});
        // Drawer and lid are reported on a clear bit: 0x90 (bits 4 and 7 set) adds no flag, while
        // 0x00 adds stGavetaAberta and stTampaAberta.
        AplicaBits(status, uchar(r[1]),
                   {{1, true, stPoucoPapel},
                    {2, true, stSemPapel},
                    {4, false, stGavetaAberta},
                    {5, true, stSemPapel},
                    {6, true, stErro},
                    {7, false, stTampaAberta}});
    } catch (...) {
        status.inclui(stErroLeitura);
    }
}

QString TFisEscBematech::LerInfo() {
    TFisPosPrinter& pp = *PosPrinter();
    Info.clear();
    const std::tuple<int, int, const char*> perguntas[] = {
        {0x00, 10, "Modelo"}, {0x01, 0, "Serial"}, {0x03, 3, "Firmware"}};
    // Each question has its own try: one that fails leaves its line out and the next is still
    // asked.
    for (const auto& [n, bytes, nome] : perguntas) {
        try {
            adicionaInfo(QString::fromLatin1(nome),
                         QString::fromLatin1(pp.TxRx(b({0x1D, 0xF9, 0x27, n}), bytes)));
        } catch (...) {
        }
    }
    try {
        const QByteArray r = pp.TxRx(b({0x1D, 0xF8, 0x31}), 5);
        // The cutter is in the third byte of the status reply, and the bit counts inverted: set
        // gives "0".
        if (r.size() > 2)
            adicionaInfo(QStringLiteral("Guilhotina"),
                         Bit(uchar(r[2]), 2) ? QStringLiteral("0") : QStringLiteral("1"));
    } catch (...) {
    }
    return Info.join(QStringLiteral("\r\n"));
}

// ---- Elgin ----------------------------------------------------------------

TFisEscElgin::TFisEscElgin(TFisPosPrinter* owner) : TFisEscBematech(owner) {
    ModeloStr = QStringLiteral("EscElgin");
}

QByteArray TFisEscElgin::ComandoGaveta(int /*numGaveta*/) {
    const TFisConfigGaveta& g = PosPrinter()->ConfigGaveta;
    return b({0x1B, 0x76, 0x6E, std::max(g.TempoON, g.TempoOFF)});
}

QByteArray TFisEscElgin::ComandoQrCode(const QByteArray& codigo) {
    const TFisConfigQRCode& q = PosPrinter()->ConfigQRCode;
    // No length is sent: a zero byte ends the text. The level is clamped before it picks a letter,
    // so 2 gives Q.
    return b({0x1D, 0x6F, 0x00, q.LarguraModulo(), 0x00, q.Tipo()}) +
           b({0x1D, 0x6B, 0x0B, "LMQH"[std::clamp(q.ErrorLevel(), 0, 3)]}) + "A," + codigo +
           QByteArray(1, '\0');
}

void TFisEscElgin::LerStatus(TFisPosPrinterStatus& status) {
    try {
        const QByteArray r = PosPrinter()->TxRx(b({0x05}), 1);
        // An empty reply adds no flag here, whereas the base class reports a read error.
        if (r.isEmpty())
            return;
        AplicaBits(status, uchar(r[0]),
                   {{0, false, stOffLine},
                    {1, true, stSemPapel},
                    {2, true, stGavetaAberta},
                    {3, false, stTampaAberta},
                    {4, true, stPoucoPapel}});
    } catch (...) {
        status.inclui(stErroLeitura);
    }
}
