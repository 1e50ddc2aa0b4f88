/*
 * Builds ESC/POS byte sequences for a family of receipt printers and decodes their replies. The
 * EscPos helpers hold what several drivers share, and TFisEscPosEpson combines them with the
 * owner's settings. The other drivers derive from it: their constructors run after its own and
 * change table entries, and their overrides replace whole commands. Command methods return bytes
 * for the caller to send, while LerStatus, LerInfo and LeituraCheque exchange bytes through TxRx.
 * A failed read ends as stErroLeitura in LerStatus and as a line left out in LerInfo;
 * LeituraCheque lets the exception through.
 */
#include "UFisEscPosEpson.h"

#include "UFisImagem.h"

#include <QThread>

namespace {

using EscPos::Bit;
QByteArray b(std::initializer_list<int> bytes) {
    return EscPos::Bytes(bytes);
}

// Added to the unsupported tags by drivers that clear the page mode commands. It is filled during
// static initialisation, so no such driver may be constructed before that.
const QStringList TagsModoPagina = {
    "<mp>",      "</mp>",        "</mp_imprimir>", "<mp_direcao>", "<mp_esquerda>",
    "<mp_topo>", "<mp_largura>", "<mp_altura>",    "<mp_espaco>",  "</mp_configurar>"};

// Levels outside 0..3 take the nearest end: 5 gives H.
char letraNivel(int nivel) {
    return "LMQH"[std::clamp(nivel, 0, 3)];
}

} // namespace

// ---- Shared builders ------------------------------------------------------

namespace EscPos {

// Keeps the low eight bits of each value: 300 becomes 2C. Callers must limit a setting themselves
// where a larger number would change its meaning.
QByteArray Bytes(std::initializer_list<int> valores) {
    QByteArray r;
    for (int v : valores)
        r += char(v);
    return r;
}

bool Bit(uchar valor, int n) {
    return valor & (1 << n);
}

// Each rule names a bit, the state that triggers it and the flag to add. The rules are
// independent, so one byte can add several flags, and several bits may lead to the same one.
// Nothing is removed: flags already in status stay.
void AplicaBits(TFisPosPrinterStatus& status, uchar valor,
                std::initializer_list<BitStatus> regras) {
    for (const BitStatus& r : regras)
        if (Bit(valor, r.bit) == r.ligado)
            status.inclui(r.status);
}

// Low byte first: 300 gives 2C 01. Values above 65535 lose their upper part, which is why larger
// images use LE4.
QByteArray LE2(int v) {
    return b({v & 0xFF, (v >> 8) & 0xFF});
}

QByteArray LE4(qint64 v) {
    return b({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int((v >> 24) & 0xFF)});
}

// Maps the tag to the barcode type of GS k, then puts width, height and text position in front, so
// each barcode carries its own settings. Tags without a type return the text unchanged, without
// any command.
QByteArray CodBarras(const TFisPosPrinter& pp, const QByteArray& tag, const QByteArray& codigo) {
    int m = 0;
    QByteArray prefixo;
    QByteArray dados = codigo;
    if (tag == "<upca>")
        m = 0x41;
    else if (tag == "<upce>")
        m = 0x42;
    else if (tag == "<ean13>")
        m = 0x43;
    else if (tag == "<ean8>")
        m = 0x44;
    else if (tag == "<code39>")
        m = 0x45;
    else if (tag == "<inter>")
        m = 0x46;
    else if (tag == "<codabar>")
        m = 0x47;
    else if (tag == "<code93>")
        m = 0x48;
    else if (tag == "<code128>" || tag == "<code128b>") {
        m = 0x49;
        prefixo = "{B";
    } else if (tag == "<code128a>") {
        m = 0x49;
        prefixo = "{A";
    } else if (tag == "<code128c>") {
        m = 0x49;
        prefixo = "{C";
        // Subset C packs two digits into one byte. Characters other than digits are dropped and an
        // odd count gets a leading zero: "12345" becomes "012345" and then the bytes 1, 23 and 45.
        QByteArray digitos;
        for (char c : codigo)
            if (c >= '0' && c <= '9')
                digitos += c;
        if (digitos.size() % 2)
            digitos.prepend('0');
        dados.clear();
        for (qsizetype i = 0; i < digitos.size(); i += 2)
            dados += char(digitos.mid(i, 2).toInt());
    } else if (tag == "<msi>")
        m = 0x52;
    else
        return codigo;
    // Code 128 data must open with a subset. Text that already starts with '{' is taken to bring
    // its own. Packed digits never exceed 99, below the code of '{' (123), so subset C always gets
    // its prefix.
    if (m == 0x49 && !dados.startsWith('{'))
        dados.prepend(prefixo);
    const TFisConfigBarras& c = pp.ConfigBarras;
    // Zero means not configured and takes the default; other values are brought into range, so a
    // width of 9 becomes 4 and a height of 300 becomes 255.
    const int w = c.LarguraLinha == 0 ? 2 : std::clamp(c.LarguraLinha, 1, 4);
    const int h = c.Altura == 0 ? 50 : std::clamp(c.Altura, 1, 255);
    const int p = c.MostrarCodigo ? 2 : 0;
    // The length is one byte and includes the subset prefix, so data must stay within 255 bytes:
    // "ABC" as <code128> is sent as "{BABC" with length 5.
    return b({0x1D, 0x77, w, 0x1D, 0x68, h, 0x1D, 0x48, p, 0x1D, 0x6B, m,
              int(dados.size() & 0xFF)}) +
           dados;
}

// For printers that take Code 128 data without a subset prefix. It builds the normal command, cuts
// the two prefix bytes out and corrects the length: "ABC" first gives "{BABC" with 5, then "ABC"
// with 3. Other barcode types pass through untouched.
QByteArray CodBarras128SemSubconjunto(const TFisPosPrinter& pp, const QByteArray& tag,
                                      const QByteArray& codigo) {
    if (tag != "<code128>" && tag != "<code128a>" && tag != "<code128b>" && tag != "<code128c>")
        return CodBarras(pp, tag, codigo);
    // The variants all go in as <code128>, so digits meant for subset C stay text instead of being
    // packed in pairs.
    QByteArray r = CodBarras(pp, "<code128>", codigo);
    // Header: 1D 77 w 1D 68 h 1D 48 p 1D 6B 49 len; the subset prefix follows it.
    const qsizetype tamanho = 12;
    // The length byte sits at index 12 and the data starts at 13, so the search cannot hit a '{'
    // value among the header's parameters. A change to the header in CodBarras has to be followed
    // here.
    const qsizetype chave = r.indexOf('{', tamanho + 1);
    if (chave >= 0)
        r.remove(chave, 2);
    r[tamanho] = char(codigo.size() & 0xFF);
    return r;
}

// The four steps every caller needs, in the order the printer expects: module size, error level,
// storing the data, and printing what was stored. Callers put their own model or alignment command
// in front. The lead byte is a parameter because one driver uses ESC instead of GS.
QByteArray QrCodeCorpo(const TFisPosPrinter& pp, const QByteArray& codigo, char gs) {
    const TFisConfigQRCode& q = pp.ConfigQRCode;
    return b({gs, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, q.LarguraModulo()}) +
           b({gs, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, '0' + q.ErrorLevel()}) + b({gs, 0x28, 0x6B}) +
           LE2(int(codigo.size()) + 3) + b({0x31, 0x50, 0x30}) + codigo +
           b({gs, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

// Pages not listed return an empty array, so no page command is issued for them.
QByteArray PaginaCodigo(TFisPosPaginaCodigo pagina) {
    switch (pagina) {
    case pc437:
        return b({0x1B, 0x74, 0x00});
    case pc850:
        return b({0x1B, 0x74, 0x02});
    case pc852:
        return b({0x1B, 0x74, 0x12});
    case pc860:
        return b({0x1B, 0x74, 0x03});
    case pc1252:
        return b({0x1B, 0x74, 0x10});
    default:
        return {};
    }
}

// Prints the raster as bands of 24 dots, each column sent as 3 bytes. A height of 50 takes three
// bands, starting at rows 0, 24 and 48; a height of 0 gives only the two spacing commands. comLF
// is false for printers that are to get no line feed between bands.
QByteArray ImagemEmColunas(TFisPosPrinterClass& d, const QByteArray& raster, int largura,
                           int altura, bool comLF) {
    QByteArray r = d.ComandoEspacoEntreLinhas(16);
    for (int linha = 0; linha < altura; linha += 24) {
        r += b({0x1B, 0x2A, 0x21}) + LE2(largura) +
             FisImagem::ColunasDaFaixa(raster, largura, altura, linha, 3);
        if (comLF)
            r += '\n';
    }
    // Puts back the configured line spacing, otherwise the text after the image would keep the one
    // set for the bands.
    return r + d.ComandoEspacoEntreLinhas(d.PosPrinter()->EspacoEntreLinhas);
}

// Reads the two key codes as characters of one decimal number: '0' and '7' give 7, '1' and '2'
// give 12. A pair that is no number gives padrao.
int NumeroKeyCodes(const TFisConfigLogo& logo, int padrao) {
    bool ok = false;
    const int n = QByteArray(1, char(logo.KeyCode1)).append(char(logo.KeyCode2)).toInt(&ok);
    return ok ? n : padrao;
}

QByteArray LogoLegado(const TFisPosPrinter& pp, int n) {
    const TFisConfigLogo& l = pp.ConfigLogo;
    // The legacy command can only double each direction, so every factor above 1 counts as 2: X=3
    // with Y=1 gives 1, both above 1 give 3.
    const int m = (l.FatorX > 1 ? 1 : 0) + (l.FatorY > 1 ? 2 : 0);
    return b({0x1C, 0x70, n, m});
}

// FS q defines the legacy logos as a set; here the set always holds one image, hence the demand
// for position 1. The image goes out by columns, with the height rounded up to whole bytes: 20
// rows take 3.
QByteArray GravaLogoLegado(int n, const QByteArray& raster, int largura, int altura) {
    if (n != 1)
        throw EPosPrinterException(QStringLiteral(
            "FisPosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\""));
    const int bytesColuna = (altura + 7) / 8;
    QByteArray dados = FisImagem::ColunasDaFaixa(raster, largura, altura, 0, bytesColuna);
    // The printer counts the data from the sizes in the header. Data that is too short is filled
    // with zeros, otherwise the bytes that follow would be taken as part of the logo. A logo of
    // one dot has a total of 8.
    const qsizetype total = qsizetype(largura) * bytesColuna * 8;
    if (dados.size() < total)
        dados.append(QByteArray(total - dados.size(), '\0'));
    return b({0x1C, 0x71, 0x01}) + LE2(largura) + LE2(bytesColuna) + dados;
}

} // namespace EscPos

using namespace EscPos;

// ---- ESC/POS Epson --------------------------------------------------------

TFisEscPosEpson::TFisEscPosEpson(TFisPosPrinter* owner) : TFisPosPrinterClass(owner) {
    ModeloStr = QStringLiteral("EscPosEpson");
    Cmd.Zera = b({0x1B, 0x40});
    Cmd.EspacoEntreLinhasPadrao = b({0x1B, 0x32});
    Cmd.EspacoEntreLinhas = b({0x1B, 0x33});
    Cmd.FonteNormal = b({0x1B, 0x21, 0x00});
    Cmd.FonteA = b({0x1B, 0x4D, 0x00});
    Cmd.FonteB = b({0x1B, 0x4D, 0x01});
    Cmd.LigaNegrito = b({0x1B, 0x45, 0x01});
    Cmd.DesligaNegrito = b({0x1B, 0x45, 0x00});
    Cmd.LigaExpandido = b({0x1D, 0x21, 0x10});
    Cmd.DesligaExpandido = b({0x1D, 0x21, 0x00});
    Cmd.LigaAlturaDupla = b({0x1D, 0x21, 0x01});
    Cmd.DesligaAlturaDupla = b({0x1D, 0x21, 0x00});
    Cmd.LigaSublinhado = b({0x1B, 0x2D, 0x01});
    Cmd.DesligaSublinhado = b({0x1B, 0x2D, 0x00});
    Cmd.LigaInvertido = b({0x1D, 0x42, 0x01});
    Cmd.DesligaInvertido = b({0x1D, 0x42, 0x00});
    Cmd.LigaCondensado = b({0x0F});
    Cmd.DesligaCondensado = b({0x12});
    Cmd.AlinhadoEsquerda = b({0x1B, 0x61, 0x00});
    Cmd.AlinhadoCentro = b({0x1B, 0x61, 0x01});
    Cmd.AlinhadoDireita = b({0x1B, 0x61, 0x02});
    Cmd.CorteTotal = b({0x1D, 0x56, 0x00});
    Cmd.CorteParcial = b({0x1D, 0x56, 0x01});
    Cmd.Beep = b({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32});
    Cmd.LigaModoPagina = b({0x1B, 0x4C});
    Cmd.DesligaModoPagina = b({0x1B, 0x53});
    Cmd.ImprimePagina = b({0x1B, 0x0C});
    TagsNaoSuportadas = {"<msi>", "<i>", "</i>"};
}

// ESC ! sets several styles with one byte, and a style whose bit is clear is switched off. So the
// byte is rebuilt from the styles in force plus the requested change: switching expanded on while
// bold is on gives 08 | 20 = 28. The two flags tell whether italic and font B have a bit on this
// printer; italic without one is sent as its own command.
QByteArray TFisEscPosEpson::fonteCombinada(TFisPosTipoFonte tipo, bool ligar, bool italicoNoByte,
                                           bool fonteBNoByte) {
    // A local copy: the printer's record of active styles is not changed here.
    TFisPosFonte f = PosPrinter()->FonteStatus();
    if (ligar)
        f.inclui(tipo);
    else
        f.exclui(tipo);
    int n = 0;
    if (f.contem(ftCondensado) || (fonteBNoByte && f.contem(ftFonteB)))
        n |= 0x01;
    if (f.contem(ftNegrito))
        n |= 0x08;
    if (f.contem(ftAlturaDupla))
        n |= 0x10;
    if (f.contem(ftExpandido))
        n |= 0x20;
    if (italicoNoByte && f.contem(ftItalico))
        n |= 0x40;
    if (f.contem(ftSublinhado))
        n |= 0x80;
    QByteArray r = b({0x1B, 0x21, n});
    // Inverted print has no bit in the byte, so it is sent again after it.
    if (f.contem(ftInvertido))
        r += Cmd.LigaInvertido;
    if (!italicoNoByte && f.contem(ftItalico))
        r += Cmd.LigaItalico;
    return r;
}

// Styles that share the ESC ! byte must go through fonteCombinada, because a single on or off
// command would lose the others. The remaining ones use their table entry.
QByteArray TFisEscPosEpson::ComandoFonte(TFisPosTipoFonte tipo, bool ligar) {
    switch (tipo) {
    case ftCondensado:
    case ftExpandido:
    case ftNegrito:
    case ftSublinhado:
    case ftAlturaDupla:
        return fonteCombinada(tipo, ligar, false, false);
    default:
        return TFisPosPrinterClass::ComandoFonte(tipo, ligar);
    }
}

QByteArray TFisEscPosEpson::ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo) {
    return CodBarras(*PosPrinter(), tag, codigo);
}

QByteArray TFisEscPosEpson::ComandoQrCode(const QByteArray& codigo) {
    // Selects the QR model before the common steps; Tipo() 2 is sent as the character '2'.
    return b({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, '0' + PosPrinter()->ConfigQRCode.Tipo(),
              0x00}) +
           QrCodeCorpo(*PosPrinter(), codigo);
}

QByteArray TFisEscPosEpson::ComandoPaginaCodigo(TFisPosPaginaCodigo pagina) {
    return PaginaCodigo(pagina);
}

QByteArray TFisEscPosEpson::ComandoGaveta(int numGaveta) {
    const TFisConfigGaveta& g = PosPrinter()->ConfigGaveta;
    // Numbers 0 and 1 both mean the first drawer, 2 and above the second. The two times take one
    // byte each and have to fit in 255.
    return b({0x1B, 0x70, numGaveta >= 2 ? 1 : 0, g.TempoON, g.TempoOFF});
}

QByteArray TFisEscPosEpson::ComandoConfiguraModoPagina() {
    const TFisConfigModoPagina& m = PosPrinter()->ConfigModoPagina;
    // Turns the configured direction into the printer's number: 1 becomes 3 and 3 becomes 1, while
    // 0 and 2 stay. Direcao indexes the array directly, so it has to be within 0..3.
    const int direcoes[] = {0, 3, 2, 1};
    return b({0x1B, 0x54, direcoes[m.Direcao]}) + ComandoEspacoEntreLinhas(m.EspacoEntreLinhas) +
           b({0x1B, 0x57}) + LE2(m.Esquerda) + LE2(m.Topo) + LE2(m.Largura) + LE2(m.Altura);
}

QByteArray TFisEscPosEpson::ComandoPosicionaModoPagina(QPoint posicao) {
    // Horizontal and vertical positions are separate commands, each with a two-byte value.
    return b({0x1B, 0x24}) + LE2(posicao.x()) + b({0x1D, 0x24}) + LE2(posicao.y());
}

// Selects the printer and sets how long it waits for a cheque. The wait is one byte in tenths of a
// second: 5 seconds give 50, and 25 seconds (250) is the longest that fits.
QByteArray TFisEscPosEpson::esperaCheque(int segundos) const {
    return b({0x1B, 0x3D, 0x01, 0x1B, 0x66, 0x00, (segundos * 10) & 0xFF, 0x1B, 0x4A, 0x00});
}

QByteArray TFisEscPosEpson::ComandoLerCMC7(int segundos) {
    return esperaCheque(segundos) + b({0x1C, 0x28, 0x66, 0x08, 0x00, 0x00, 0xFF, 0x01, 0x01, 0x02,
                                       0x01, 0x03, 0x00, 0x1C, 0x61, 0x30, 0x01});
}

QByteArray TFisEscPosEpson::ComandoCarregaCheque(bool lerMICR, int segundos) {
    // segundos applies only when the magnetic line is not read; otherwise the reading sequence
    // goes out with a wait of 0.
    return (lerMICR ? ComandoLerCMC7(0) : esperaCheque(segundos)) +
           b({0x1D, 0x28, 0x47, 0x02, 0x00, 0x30, 0x04, 0x1D, 0x28, 0x47, 0x02, 0x00, 0x54, 0x01});
}

QByteArray TFisEscPosEpson::ComandoEjetarCheque() {
    return b({0x10, 0x05, 0x03, 0x18}) + Cmd.DesligaModoPagina + b({0x1C, 0x61, 0x32}) +
           Cmd.PuloDePagina;
}

// Fetches the magnetic line of a cheque read earlier and returns it without spaces, from the first
// '=' on. An empty result means that the reply had no known start or that its status byte reported
// no data.
QByteArray TFisEscPosEpson::LeituraCheque() {
    // At least two seconds, even if the device's normal time-out is shorter.
    const int prazo = std::max(PosPrinter()->Device()->TimeOut, 2000);
    const QByteArray r = PosPrinter()->TxRx(b({0x1C, 0x62}), 0, prazo, true);
    QByteArray linha;
    // posicao is the index of the status byte. The text after it counts only when bit 5 is clear.
    // In "_@12=34 5" the '@' is 0x40, so "12=34 5" is kept and the method returns "=345".
    auto depoisDoStatus = [&](int posicao) {
        if (r.size() > posicao && !Bit(uchar(r[posicao]), 5))
            linha = r.mid(posicao + 1).trimmed();
    };
    if (r.startsWith('_'))
        depoisDoStatus(1);
    else if (r.startsWith("7*"))
        depoisDoStatus(2);
    else if (r.startsWith('='))
        linha = r.trimmed();
    linha.replace(" ", "");
    const qsizetype igual = linha.indexOf('=');
    return igual >= 0 ? linha.mid(igual) : linha;
}

// Asks one status byte at a time and gathers the flags in the caller's status. Activation is
// inside the try, so a port that cannot be opened also ends as stErroLeitura, as does a failed
// question; flags found before that remain.
void TFisEscPosEpson::LerStatus(TFisPosPrinterStatus& status) {
    TFisPosPrinter& pp = *PosPrinter();
    try {
        if (!pp.Ativo())
            pp.Ativar();
        // An unanswered question adds nothing and the next one is still asked.
        auto le = [&](const QByteArray& cmd, std::initializer_list<BitStatus> regras) {
            const QByteArray r = pp.TxRx(cmd, 1);
            if (!r.isEmpty())
                AplicaBits(status, uchar(r[0]), regras);
        };
        // Bit 2 reports the drawer when clear, the others report when set: 0x1E has bits 1 to 4
        // set and adds stOffLine only.
        le(b({0x10, 0x04, 0x01}), {{2, false, stGavetaAberta},
                                   {3, true, stOffLine},
                                   {5, true, stErro},
                                   {6, true, stImprimindo}});
        le(b({0x10, 0x04, 0x02}), {{2, true, stTampaAberta},
                                   {3, true, stImprimindo},
                                   {5, true, stSemPapel},
                                   {6, true, stErro}});
        le(b({0x10, 0x04, 0x04}), {{2, true, stPoucoPapel},
                                   {3, true, stPoucoPapel},
                                   {5, true, stSemPapel},
                                   {6, true, stSemPapel}});
        // The cheque questions go only to a printer known to have that station; any other answer
        // of TemCheque skips them.
        if (pp.TemCheque() == 1) {
            le(b({0x10, 0x04, 0x05}), {{2, false, stSlip},
                                       {3, true, stAguardandoSlip},
                                       {5, false, stTOF},
                                       {6, false, stBOF}});
            le(b({0x10, 0x04, 0x08, 0x01}), {{2, false, stMICR},
                                             {3, true, stAguardandoSlip},
                                             {5, false, stTOF},
                                             {6, false, stBOF}});
        }
    } catch (...) {
        status.inclui(stErroLeitura);
    }
}

QString TFisEscPosEpson::LerInfo() {
    TFisPosPrinter& pp = *PosPrinter();
    Info.clear();
    const std::pair<int, const char*> perguntas[] = {
        {0x42, "Fabricante"}, {0x41, "Firmware"}, {0x43, "Modelo"}, {0x44, "Serial"}};
    // Each question has its own try, so a printer that does not know one still fills in the
    // others.
    for (const auto& [n, nome] : perguntas) {
        try {
            QByteArray r = pp.TxRx(b({0x1D, 0x49, n}), 0, 0, true);
            // An empty answer to the serial number question gets a second read, with nothing sent,
            // to pick up a late reply.
            if (r.isEmpty() && n == 0x44)
                r = pp.TxRx({}, 0, 0, false);
            adicionaInfo(QString::fromLatin1(nome), QString::fromLatin1(r));
        } catch (...) {
        }
    }
    try {
        const QByteArray r = pp.TxRx(b({0x1D, 0x49, 0x32}), 1);
        if (!r.isEmpty()) {
            const uchar v = uchar(r[0]);
            auto um = [&](int n) { return Bit(v, n) ? QStringLiteral("1") : QStringLiteral("0"); };
            adicionaInfo(QStringLiteral("Guilhotina"), um(1));
            adicionaInfo(QStringLiteral("Cheque"), um(3));
            adicionaInfo(QStringLiteral(" MICR"), um(3));
            adicionaInfo(QStringLiteral("Autenticacao"), um(6));
        }
    } catch (...) {
    }
    return Info.join(QStringLiteral("\r\n"));
}

QByteArray TFisEscPosEpson::ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura,
                                                           int altura) {
    // KeyCode2 decides the method: at 0 the image goes out in bands of columns, otherwise as one
    // graphics block that is first stored and then printed by the closing command.
    if (PosPrinter()->ConfigLogo.KeyCode2 == 0)
        return ImagemEmColunas(*this, raster, largura, altura, true);
    const QByteArray conteudo =
        b({0x30, 0x70, 0x30, 0x01, 0x01, 0x31}) + LE2(largura) + LE2(altura) + raster;
    // The normal form has a two-byte length, so content above 65535 bytes needs the form with
    // four. Ten bytes of parameters count too: a raster of 7200 bytes gives 7210, sent as 2A 1C,
    // while one of 72000 takes the long form.
    const QByteArray prefixo = conteudo.size() > 65535
                                   ? b({0x1D, 0x38, 0x4C}) + LE4(conteudo.size())
                                   : b({0x1D, 0x28, 0x4C}) + LE2(int(conteudo.size()));
    return prefixo + conteudo + b({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
}

// The key code commands accept printable characters only; the legacy route with KeyCode2 at 0 does
// not pass through here.
void TFisEscPosEpson::VerificarKeyCodes() {
    const TFisConfigLogo& l = PosPrinter()->ConfigLogo;
    if (l.KeyCode1 < 32 || l.KeyCode1 > 126)
        throw EPosPrinterException(QStringLiteral("KeyCode1 deve estar entre 32 a 126"));
    if (l.KeyCode2 < 32 || l.KeyCode2 > 126)
        throw EPosPrinterException(QStringLiteral("KeyCode2 deve estar entre 32 a 126"));
}

namespace {
// Accepts the position as a digit character or as a number: '1' (49) and 1 both give 1.
int logoLegadoNumero(const TFisConfigLogo& l) {
    return l.KeyCode1 >= '0' && l.KeyCode1 <= '9' ? l.KeyCode1 - '0' : l.KeyCode1;
}
} // namespace

QByteArray TFisEscPosEpson::ComandoLogo() {
    const TFisConfigLogo& l = PosPrinter()->ConfigLogo;
    // Printing, storing and erasing make the same choice: KeyCode2 at 0 means legacy logos by
    // position, anything else means logos stored under two key codes. All three must agree, or a
    // logo stored one way could not be found the other way.
    if (l.KeyCode2 == 0)
        return LogoLegado(*PosPrinter(), logoLegadoNumero(l));
    VerificarKeyCodes();
    return b(
        {0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, l.KeyCode1, l.KeyCode2, l.FatorX, l.FatorY});
}

QByteArray TFisEscPosEpson::ComandoGravarLogoRasterStr(const QByteArray& raster, int largura,
                                                       int altura) {
    const TFisConfigLogo& l = PosPrinter()->ConfigLogo;
    if (l.KeyCode2 == 0)
        return GravaLogoLegado(logoLegadoNumero(l), raster, largura, altura);
    VerificarKeyCodes();
    const QByteArray conteudo = b({0x30, 0x43, 0x30, l.KeyCode1, l.KeyCode2, 0x01}) + LE2(largura) +
                                LE2(altura) + b({0x31}) + raster + b({0x01});
    const QByteArray prefixo = conteudo.size() > 65535
                                   ? b({0x1D, 0x38, 0x4C}) + LE4(conteudo.size())
                                   : b({0x1D, 0x28, 0x4C}) + LE2(int(conteudo.size()));
    return prefixo + conteudo;
}

QByteArray TFisEscPosEpson::ComandoApagarLogo() {
    const TFisConfigLogo& l = PosPrinter()->ConfigLogo;
    // A legacy logo is erased by storing a blank one of one dot over it, which GravaLogoLegado
    // accepts for position 1 only.
    if (l.KeyCode2 == 0)
        return GravaLogoLegado(logoLegadoNumero(l), QByteArray(1, '\0'), 1, 1);
    VerificarKeyCodes();
    return b({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, l.KeyCode1, l.KeyCode2});
}

// ---- Diebold --------------------------------------------------------------

TFisEscDiebold::TFisEscDiebold(TFisPosPrinter* owner) : TFisEscPosEpson(owner) {
    ModeloStr = QStringLiteral("EscDiebold");
    Cmd.DesligaExpandido = b({0x1B, 0x21, 0x00});
    Cmd.LigaItalico = b({0x1B, 0x34});
    Cmd.DesligaItalico = b({0x1B, 0x35});
    // Replaces the base list instead of adding to it, so the italic tags become available,
    // matching the two italic commands set above.
    TagsNaoSuportadas = {"<msi>", "<code128c>"};
}

QByteArray TFisEscDiebold::ComandoCodBarras(const QByteArray& tag, const QByteArray& codigo) {
    return CodBarras128SemSubconjunto(*PosPrinter(), tag, codigo);
}

QByteArray TFisEscDiebold::ComandoQrCode(const QByteArray& codigo) {
    // The same steps as the base driver but led by ESC. Instead of a model, the first command
    // carries '0' for left alignment and '1' for any other.
    return b({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42,
              PosPrinter()->Alinhamento() == alEsquerda ? '0' : '1'}) +
           QrCodeCorpo(*PosPrinter(), codigo, 0x1B);
}

QByteArray TFisEscDiebold::ComandoLogo() {
    // A single byte from 0 to 9: key codes '1' and '2' read as 12 and are capped at 9, and a pair
    // that is no number gives 0.
    return b({0x1D, 0x30, 0x39, std::min(NumeroKeyCodes(PosPrinter()->ConfigLogo, 0), 9)});
}

// Asks the printer nothing; the maker's name is the only line.
QString TFisEscDiebold::LerInfo() {
    Info.clear();
    adicionaInfo(QStringLiteral("Fabricante"), QStringLiteral("Diebold"));
    return Info.join(QStringLiteral("\r\n"));
}

// ---- CustomPos ------------------------------------------------------------

TFisEscCustomPos::TFisEscCustomPos(TFisPosPrinter* owner) : TFisEscPosEpson(owner) {
    ModeloStr = QStringLiteral("EscCustomPos");
    Cmd.CorteTotal = b({0x1B, 0x69});
    Cmd.CorteParcial = b({0x1B, 0x6D});
    // Empties commands the base constructor has filled, so that using one of them adds no bytes.
    // Italic and condensed still work, through the bits in fonteCombinada.
    for (QByteArray* vazio :
         {&Cmd.Beep, &Cmd.ImprimePagina, &Cmd.LigaModoPagina, &Cmd.DesligaModoPagina,
          &Cmd.LigaItalico, &Cmd.DesligaItalico, &Cmd.LigaCondensado, &Cmd.DesligaCondensado})
        vazio->clear();
    TagsNaoSuportadas = QStringList{"<msi>", "</beep>"} + TagsModoPagina;
}

// Unlike the base driver, italic is one of the bits of the ESC ! byte here, so it joins the
// combined styles.
QByteArray TFisEscCustomPos::ComandoFonte(TFisPosTipoFonte tipo, bool ligar) {
    switch (tipo) {
    case ftCondensado:
    case ftExpandido:
    case ftNegrito:
    case ftSublinhado:
    case ftItalico:
    case ftAlturaDupla:
        return fonteCombinada(tipo, ligar, true, false);
    default:
        return TFisEscPosEpson::ComandoFonte(tipo, ligar);
    }
}

QByteArray TFisEscCustomPos::ComandoQrCode(const QByteArray& codigo) {
    const TFisConfigQRCode& q = PosPrinter()->ConfigQRCode;
    // Differs from QrCodeCorpo in its numbers: model 2 is sent as 0 and others as 1, the module
    // size is at least 2, and the error level goes as a plain number rather than a digit
    // character.
    return b({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x41, q.Tipo() == 2 ? 0 : 1}) +
           b({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42, std::max(2, q.LarguraModulo())}) +
           b({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, q.ErrorLevel()}) + b({0x1D, 0x28, 0x6B}) +
           LE2(int(codigo.size()) + 3) + b({0x31, 0x50, 0x31}) + codigo +
           b({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x31});
}

void TFisEscCustomPos::VerificarKeyCodes() {
    const TFisConfigLogo& l = PosPrinter()->ConfigLogo;
    if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
        throw EPosPrinterException(QStringLiteral("Custom apenas aceitas KeyCode1=1, KeyCode2=0"));
}

QByteArray TFisEscCustomPos::ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura,
                                                            int altura) {
    return ImagemEmColunas(*this, raster, largura, altura, true);
}

// Refused by an exception rather than an empty array, so the caller learns that no logo was
// stored.
QByteArray TFisEscCustomPos::ComandoGravarLogoRasterStr(const QByteArray&, int, int) {
    throw EPosPrinterException(
        QStringLiteral("Comando GravarLogoRasterStr ainda não suportado na CustomPos"));
}

QByteArray TFisEscCustomPos::ComandoApagarLogo() {
    throw EPosPrinterException(
        QStringLiteral("Comando ApagarLogo ainda não suportado na CustomPos"));
}

QString TFisEscCustomPos::LerInfo() {
    TFisPosPrinter& pp = *PosPrinter();
    Info.clear();
    adicionaInfo(QStringLiteral("Fabricante"), QStringLiteral("CUSTOM"));
    try {
        adicionaInfo(QStringLiteral("Firmware"),
                     QString::fromLatin1(pp.TxRx(b({0x1D, 0x49, 0x03}), 4)));
    } catch (...) {
    }
    try {
        const QByteArray r = pp.TxRx(b({0x1D, 0x49, 0x01}), 1);
        QString modelo;
        // The first answer is shared by several models, so a second question tells them apart.
        // Which one to ask depends on that answer.
        if (r == b({0x8E}) || r == b({0xFF})) {
            const QByteArray m = pp.TxRx(b({0x1D, 0x49, 0xFF}), 2);
            if (m == b({0x02, 0x0A}))
                modelo = QStringLiteral("K3");
            else if (m == b({0x02, 0x29}))
                modelo = QStringLiteral("Q3X");
            else if (m == b({0x02, 0x4F}))
                modelo = QStringLiteral("Q3X ETH");
        } else if (r == "_" || r == "e") {
            const QByteArray m = pp.TxRx(b({0x1D, 0x49, 0x05}), 1);
            if (m == b({0xBC}))
                modelo = QStringLiteral("KUBE II");
            else if (m == b({0xA6}))
                modelo = QStringLiteral("KUBE II ETH");
        }
        // An unknown model is shown by its raw answer, with control bytes as names in brackets, so
        // the line still helps to identify it.
        if (modelo.isEmpty())
            modelo = TFisDevice::TraduzirString(r);
        adicionaInfo(QStringLiteral("Modelo"), modelo);
    } catch (...) {
    }
    try {
        const QByteArray r = pp.TxRx(b({0x1D, 0x49, 0x02}), 1);
        if (!r.isEmpty())
            adicionaInfo(QStringLiteral("Guilhotina"), Bit(uchar(r[0]), 1) ? "1" : "0");
    } catch (...) {
    }
    return Info.join(QStringLiteral("\r\n"));
}

// ---- Star -----------------------------------------------------------------

TFisEscPosStar::TFisEscPosStar(TFisPosPrinter* owner) : TFisEscPosEpson(owner) {
    ModeloStr = QStringLiteral("EscPosStar");
    Cmd.Beep = b({0x1B, 0x1D, 0x07, 0x01, 0x02, 0x05});
}

QByteArray TFisEscPosStar::ComandoPaginaCodigo(TFisPosPaginaCodigo pagina) {
    // FS . leaves Kanji mode before the page is chosen. For a page that is not listed it goes out
    // alone.
    return b({0x1C, 0x2E}) + PaginaCodigo(pagina);
}

QByteArray TFisEscPosStar::ComandoGaveta(int /*numGaveta*/) {
    const TFisConfigGaveta& g = PosPrinter()->ConfigGaveta;
    // Only the off time is used, as a whole division: 250 gives 8, and anything below 31 gives 0.
    // The drawer number has no effect.
    return b({0x10, 0x14, 0x01, g.SinalInvertido ? 1 : 0, g.TempoOFF / 31});
}

QByteArray TFisEscPosStar::ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura,
                                                          int altura) {
    // No line feed after each band, unlike the base driver.
    return ImagemEmColunas(*this, raster, largura, altura, false);
}

void TFisEscPosStar::LerStatus(TFisPosPrinterStatus& status) {
    TFisPosPrinter& pp = *PosPrinter();
    try {
        if (!pp.Ativo())
            pp.Ativar();
        QByteArray r = pp.TxRx(b({0x1D, 0x72, 0x01}), 1);
        // Two bits report low paper and two report no paper; either one of a pair is enough. The
        // drawer comes from a separate question.
        if (!r.isEmpty())
            AplicaBits(status, uchar(r[0]),
                       {{0, true, stPoucoPapel},
                        {1, true, stPoucoPapel},
                        {2, true, stSemPapel},
                        {3, true, stSemPapel}});
        r = pp.TxRx(b({0x1D, 0x72, 0x02}), 1);
        if (!r.isEmpty())
            AplicaBits(status, uchar(r[0]), {{0, true, stGavetaAberta}});
    } catch (...) {
        status.inclui(stErroLeitura);
    }
}

// ---- ZJiang, GPrinter, Datecs ---------------------------------------------

TFisEscZJiang::TFisEscZJiang(TFisPosPrinter* owner) : TFisEscPosEpson(owner) {
    ModeloStr = QStringLiteral("EscZJiang");
    Cmd.CorteTotal = b({0x1D, 0x56, 0x01});
    Cmd.Beep = b({0x1B, 0x42, 0x01, 0x03});
    Cmd.LigaModoPagina.clear();
    Cmd.DesligaModoPagina.clear();
    Cmd.ImprimePagina.clear();
    // Adds to the base list, matching the page mode commands emptied above.
    TagsNaoSuportadas += TagsModoPagina;
}

QByteArray TFisEscZJiang::ComandoQrCode(const QByteArray& codigo) {
    const TFisConfigQRCode& q = PosPrinter()->ConfigQRCode;
    // The level goes as a letter and the module size is capped at 8. The length counts the text
    // alone, without added parameter bytes.
    return b({0x1B, 0x5A, 0x00, letraNivel(q.ErrorLevel()), std::min(8, q.LarguraModulo())}) +
           LE2(int(codigo.size())) + codigo;
}

namespace {
// Shared by two drivers that accept a single logo; the message carries the model name, so it tells
// which driver refused.
void exigeLogoUmZero(const TFisPosPrinterClass& d) {
    const TFisConfigLogo& l = d.PosPrinter()->ConfigLogo;
    if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
        throw EPosPrinterException(d.ModeloStr + " apenas aceitas KeyCode1=1, KeyCode2=0");
}
} // namespace

void TFisEscZJiang::VerificarKeyCodes() {
    exigeLogoUmZero(*this);
}

TFisEscGPrinter::TFisEscGPrinter(TFisPosPrinter* owner) : TFisEscPosEpson(owner) {
    ModeloStr = QStringLiteral("EscGPrinter");
    Cmd.Beep = b({0x1B, 0x42, 0x01, 0x03});
}

TFisEscDatecs::TFisEscDatecs(TFisPosPrinter* owner) : TFisEscPosEpson(owner) {
    ModeloStr = QStringLiteral("EscDatecs");
    Cmd.Beep = b({0x07});
}

QByteArray TFisEscDatecs::ComandoQrCode(const QByteArray& codigo) {
    const TFisConfigQRCode& q = PosPrinter()->ConfigQRCode;
    // Sizes above 14 are capped and the levels count from 1, so a configured level of 0 is sent as
    // 1.
    return b({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06, std::min(14, q.LarguraModulo()),
              q.ErrorLevel() + 1}) +
           LE2(int(codigo.size())) + codigo;
}

void TFisEscDatecs::VerificarKeyCodes() {
    exigeLogoUmZero(*this);
}

QString TFisEscDatecs::LerInfo() {
    TFisPosPrinter& pp = *PosPrinter();
    Info.clear();
    adicionaInfo(QStringLiteral("Fabricante"), QStringLiteral("Datecs"));
    try {
        const QString r = QString::fromLatin1(pp.TxRx(b({0x1B, 0x5A}), 0));
        // One reply holds both values at fixed places: 22 characters of name, then 3 of firmware.
        // With a shorter reply the absent part comes out empty.
        adicionaInfo(QStringLiteral("Modelo"), r.mid(0, 22).trimmed());
        adicionaInfo(QStringLiteral("Firmware"), r.mid(22, 3).trimmed());
    } catch (...) {
    }
    try {
        adicionaInfo(QStringLiteral("Serial"),
                     QString::fromLatin1(pp.TxRx(b({0x1B, 0x4E}), 0)).trimmed());
    } catch (...) {
    }
    // Not asked for: this driver always reports that there is no cutter.
    adicionaInfo(QStringLiteral("Guilhotina"), QStringLiteral("0"));
    return Info.join(QStringLiteral("\r\n"));
}

// ---- Sunmi ----------------------------------------------------------------

TFisEscSunmi::TFisEscSunmi(TFisPosPrinter* owner) : TFisEscPosEpson(owner) {
    ModeloStr = QStringLiteral("EscSunmi");
    Cmd.FonteA = b({0x1B, 0x4D, 0x00});
    // Font A is selected right after the reset, so each reset also leaves a known font.
    Cmd.Zera = b({0x1B, 0x40, 0x1B, 0x4D, 0x00});
    Cmd.Beep = b({0x1B, 0x1D, 0x07, 0x31, 0x02, 0x05});
    Cmd.LigaCondensado.clear();
    Cmd.DesligaCondensado.clear();
    TagsNaoSuportadas +=
        QStringList{"</logo>", "<logo_kc1>", "<logo_kc2>", "<logo_fatorx>", "<logo_fatory>"};
}

// Nearly all styles share one byte here, font B and italic included. Normal and inverted keep the
// base driver's handling.
QByteArray TFisEscSunmi::ComandoFonte(TFisPosTipoFonte tipo, bool ligar) {
    if (tipo == ftNormal || tipo == ftInvertido)
        return TFisEscPosEpson::ComandoFonte(tipo, ligar);
    return fonteCombinada(tipo, ligar, true, true);
}

QByteArray TFisEscSunmi::ComandoPaginaCodigo(TFisPosPaginaCodigo pagina) {
    return b({0x1C, 0x2E}) + PaginaCodigo(pagina);
}

QByteArray TFisEscSunmi::ComandoImprimirImagemRasterStr(const QByteArray& raster, int largura,
                                                        int altura) {
    // Bands follow each other without a line feed.
    return ImagemEmColunas(*this, raster, largura, altura, false);
}

QByteArray TFisEscSunmi::ComandoQrCode(const QByteArray& codigo) {
    return b({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x00, 0x00}) +
           QrCodeCorpo(*PosPrinter(), codigo);
}

QString TFisEscSunmi::LerInfo() {
    TFisPosPrinter& pp = *PosPrinter();
    Info.clear();
    // A failed question counts as an empty answer, so the calls below need no try of their own.
    auto pergunta = [&](int n) {
        try {
            return QString::fromLatin1(pp.TxRx(b({0x1D, 0x49, n}), 0, 0, true));
        } catch (...) {
            return QString();
        }
    };
    const QString firmware = pergunta(0x41);
    // Without a firmware answer the printer is taken as not replying, which avoids waiting for the
    // other questions.
    if (firmware.isEmpty())
        return {};
    adicionaInfo(QStringLiteral("Firmware"), firmware);
    const QString fabricante = pergunta(0x42);
    adicionaInfo(QStringLiteral("Fabricante"), fabricante);
    const QString modelo = pergunta(0x43);
    adicionaInfo(QStringLiteral("Modelo"), modelo);
    adicionaInfo(QStringLiteral("Serial"), pergunta(0x44));
    // Derived from the names, not asked for: the maker must contain "sunmi" and the model "nt", in
    // upper or lower case. An unanswered question therefore gives "0".
    const bool guilhotina = fabricante.toLower().contains(QLatin1String("sunmi")) &&
                            modelo.toLower().contains(QLatin1String("nt"));
    adicionaInfo(QStringLiteral("Guilhotina"),
                 guilhotina ? QStringLiteral("1") : QStringLiteral("0"));
    return Info.join(QStringLiteral("\r\n"));
}
