/*
 * Turns the raw answer of each scale model into a weight or a PesoBAL status value. The drivers
 * mostly override InterpretarRepostaPeso: they find the frame by its control bytes, cut out the
 * weight field by 1-based position, convert it and, where the model has them, fall back to status
 * letters. Request and read come from TFisBALClass unless a model needs its own. Drivers built on
 * TFisBALEmLaco ask again while the weight is unstable. fpDecimais and fpProtocolo are fields, so
 * they outlive a single reading.
 */
#include "UFisBALModelos.h"

#include "UFisDevice.h"

#include <algorithm>
#include <cstring>

using namespace FisBAL;

namespace {

constexpr char SOH = '\x01';
constexpr char STX = '\x02';
constexpr char ETX = '\x03';
constexpr char CR = '\r';

QByteArray B(char c) {
    return QByteArray(1, c);
}

// The number, else the status letters I/N/S, else `padrao`.
double DecimalOuLetras(const QByteArray& T, double padrao) {
    double valor = 0;
    if (ConverteDecimal(T, valor))
        return valor;
    return Letras(T, padrao);
}

// Unlike DecimalOuLetras, this scales a number without a mark: with divisor 100, "1250" and
// "12.50" both give 12.5. "S" gives -10, and a text that is neither number nor known letter gives
// padrao.
double PesoOuLetras(const QByteArray& T, int divisor, double padrao) {
    double valor = 0;
    if (ConvertePeso(T, divisor, valor))
        return valor;
    return Letras(T, padrao);
}

} // namespace

// Passing true sends a fresh request before each try, so an unstable scale is asked again until it
// settles or the time runs out.
double TFisBALEmLaco::LePeso(int MillisecTimeOut) {
    return AguardarRespostaPeso(MillisecTimeOut, true);
}

// ---- Filizola -----------------------------------------------------------------------

TFisBALFilizola::TFisBALFilizola(QObject* AOwner) : TFisBALEmLaco(AOwner) {
    fpModeloStr = QStringLiteral("Filizola");
}

// The field lies between STX and ETX, or CR when there is no ETX, or runs to the end when neither
// follows. With STX at 1 and ETX at 8, the count 8 - 1 - 1 takes the six characters "002350",
// which give 2.35. A missing STX leaves s at 0, and the cut starts at the first character.
double TFisBALFilizola::InterpretarRepostaPeso(const QByteArray& R) {
    const int s = Pos(B(STX), R);
    int fim = Pos(B(ETX), R, s + 1);
    if (fim == 0)
        fim = Pos(B(CR), R, s + 1);
    const QByteArray T = Apara(fim > 0 ? Copia(R, s + 1, fim - s - 1) : Copia(R, s + 1));
    if (T.isEmpty())
        return 0;
    // A longer field carries more than the weight, so only its first six characters count:
    // "00235000123" is read as "002350", or 2.35.
    if (T.size() > 10) {
        double valor = 0;
        if (ConverteDecimal(Copia(T, 1, 6), valor))
            return valor / 1000;
        return Letras(T, 0);
    }
    return PesoOuLetras(T, 1000, 0);
}

// ---- Magna ----------------------------------------------------------------------------

TFisBALMagna::TFisBALMagna(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Magna");
}

void TFisBALMagna::SolicitarPeso() {
    EnviaPedido("P");
}

// The weight is taken from the last tab on, between the first blank and the "k" of the unit. In
// tab + " 1.250kg" + CR the blank is at 2 and the "k" at 8, so T is " 1.250" and the result 1.25.
// An answer without CR gives a negative count, hence an empty text and 0.
double TFisBALMagna::InterpretarRepostaPeso(const QByteArray& R) {
    const QByteArray desdeTab = Copia(R, PosUltimo("\t", R), PosUltimo(B(CR), R) - 1);
    const int branco = Pos(" ", desdeTab);
    const int k = Pos("k", desdeTab);
    const QByteArray T = k > branco ? Copia(desdeTab, branco, k - branco) : Copia(desdeTab, branco);
    double valor = 0;
    const QByteArray numero = Apara(T).size() > 10 ? Copia(Apara(T), 1, 6) : T;
    if (ConvertePeso(numero, 1000, valor))
        return valor;
    // Of the status letters only N is accepted here; anything else unreadable gives 0.
    return Letras(T, 0, "N");
}

// ---- Digitron and Digitron_UL ---------------------------------------------------------------

TFisBALDigitron::TFisBALDigitron(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Digitron");
}

// Blank or unreadable text gives SemLeitura, not 0, so it cannot be mistaken for an empty scale.
// The divisor is 100: STX + "001250" + ETX gives 12.5.
double TFisBALDigitron::InterpretarRepostaPeso(const QByteArray& R) {
    if (R.isEmpty())
        return PesoBAL::SemLeitura;
    QByteArray T = Copia(R, 1, 10);
    if (T.startsWith(STX))
        T.remove(0, 1);
    if (const qsizetype e = T.indexOf(ETX); e >= 0)
        T.truncate(e);
    if (Apara(T).isEmpty())
        return PesoBAL::SemLeitura;
    return PesoOuLetras(T, 100, PesoBAL::SemLeitura);
}

TFisBALDigitron_UL::TFisBALDigitron_UL(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Digitron_UL");
}

double TFisBALDigitron_UL::InterpretarRepostaPeso(const QByteArray& R) {
    QByteArray T = Copia(R, 1, 8);
    // Each prefix is tried once, in this order, so "DE" at the start loses both letters while "ED"
    // loses only the E. "D0001250" becomes "0001250", which is 12.5.
    for (char c : {'D', 'E', 'F', '@'})
        if (T.startsWith(c))
            T.remove(0, 1);
    if (Apara(T).isEmpty())
        return PesoBAL::SemLeitura;
    return PesoOuLetras(T, 100, PesoBAL::SemLeitura);
}

// ---- Magellan ------------------------------------------------------------------------------

TFisBALMagellan::TFisBALMagellan(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Magellan");
}

void TFisBALMagellan::SolicitarPeso() {
    EnviaPedido("W");
}

// The length tells the two layouts apart: from 21 bytes on, the weight stands at positions 3 to 8;
// a shorter answer is framed by STX and ETX or CR.
double TFisBALMagellan::InterpretarRepostaPeso(const QByteArray& R) {
    QByteArray T;
    if (R.size() >= 21) {
        // Bit 0x08 of the ninth byte selects two decimals, so "001250" becomes 12.5. The character
        // "8" (0x38) has this bit, "0" (0x30) does not.
        if (Car(R, 9) & 0x08)
            fpDecimais = 100;
        T = Apara(Copia(R, 3, 6));
    } else {
        const int s = Pos(B(STX), R);
        int fim = Pos(B(ETX), R, s + 1);
        if (fim == 0)
            fim = Pos(B(CR), R, s + 1);
        T = Apara(fim > 0 ? Copia(R, s + 1, fim - s - 1) : Copia(R, s + 1));
    }
    // Only "." is a decimal mark on this scale; "," is not a number.
    if (T.contains(','))
        return Letras(T, 0);
    return PesoOuLetras(T, fpDecimais, 0);
}

// ---- Lider -----------------------------------------------------------------------------------

TFisBALLider::TFisBALLider(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Lider");
}

// Passing false means no request is sent: the loop only reads what arrives until the value is no
// longer Instavel.
double TFisBALLider::LePeso(int MillisecTimeOut) {
    return AguardarRespostaPeso(MillisecTimeOut, false);
}

void TFisBALLider::LeSerial(int MillisecTimeOut) {
    LeSerialComFecho(MillisecTimeOut, nullptr, " , Resposta: ");
}

// Several frames may arrive in one read. The cut ends at the last status letter followed by STX
// and starts at the last SOH before it; a frame closed by E is preferred to one closed by I. SOH +
// " 12.50E" + STX is reduced to "012.50E" and gives 12.5. Without such a pair the whole answer is
// used.
double TFisBALLider::InterpretarRepostaPeso(const QByteArray& resposta) {
    if (resposta.isEmpty())
        return 0;
    QByteArray R = resposta;
    // The search runs on an upper-case copy, which has the same length, so the positions found
    // also hold in R.
    const QByteArray maiusculo = R.toUpper();
    int par = PosUltimo("E" + B(STX), maiusculo);
    if (par == 0)
        par = PosUltimo("I" + B(STX), maiusculo);
    if (par > 0) {
        R = Copia(R, 1, par + 1);
        R = Copia(R, PosUltimo(B(SOH), R));
    }
    if (R.startsWith(SOH))
        R.remove(0, 1);
    if (R.endsWith(STX))
        R.chop(1);
    // Blanks used as padding would make the number unreadable; as zeros they do not change its
    // value when they lead.
    R.replace(' ', '0');
    R = TrocaSeparadores(R);
    if (R.isEmpty())
        return 0;
    const char status = char(std::toupper(static_cast<unsigned char>(R.back())));
    if (status == 'E') {
        double valor = 0;
        return Decimal(R.chopped(1), valor) ? valor : 0;
    }
    return status == 'I' ? PesoBAL::Instavel : 0;
}

// ---- Rinnert and Muller -----------------------------------------------------------------------

namespace {

// Takes the seven characters after the first "+", or the whole answer when there is none:
// "+0012.50" gives "0012.50".
QByteArray TextoRinnert(const QByteArray& R) {
    const int mais = Pos("+", R);
    return mais > 0 ? Copia(R, mais + 1, 7) : R;
}

} // namespace

TFisBALRinnert::TFisBALRinnert(QObject* AOwner) : TFisBALEmLaco(AOwner) {
    fpModeloStr = QStringLiteral("Rinnert");
}

double TFisBALRinnert::InterpretarRepostaPeso(const QByteArray& R) {
    QByteArray T = TextoRinnert(R);
    if (T.endsWith(ETX))
        T.chop(1);
    return DecimalOuLetras(T, 0);
}

TFisBALMuller::TFisBALMuller(QObject* AOwner) : TFisBALEmLaco(AOwner) {
    fpModeloStr = QStringLiteral("Muller");
}

// With a closing ETX the text keeps its decimal mark. Without it everything but the digits is
// dropped, except when there are no digits at all: then the text stays whole so that its status
// letter can still be read.
double TFisBALMuller::InterpretarRepostaPeso(const QByteArray& R) {
    QByteArray T = TextoRinnert(R);
    if (T.endsWith(ETX)) {
        T.chop(1);
    } else if (const QByteArray digitos = Digitos(T); !digitos.isEmpty()) {
        T = digitos;
    }
    return DecimalOuLetras(T, 0);
}

// ---- Saturno, AFTS, Micheletti, Alfa
// -------------------------------------------------------------

TFisBALSaturno::TFisBALSaturno(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Saturno");
}

double TFisBALSaturno::InterpretarRepostaPeso(const QByteArray& R) {
    QByteArray t;
    for (char c : R) {
        const unsigned char b = static_cast<unsigned char>(c);
        // 0xB0 to 0xB9 are the digits with the high bit set; 0xB5, for example, becomes "5".
        t += b >= 0xB0 && b <= 0xB9 ? char('0' + (b - 0xB0)) : c;
    }
    // Line ends may come as the written words "[CR]" and "[LF]" as well as the real control bytes,
    // and both kinds are removed.
    t.replace("[CR]", "");
    t.replace("[LF]", "");
    t.replace("\r", "");
    t.replace("\n", "");
    t = Apara(t).toUpper();
    if (t.isEmpty())
        return 0;
    // The number ends before the first E, or before the first O when there is no E; otherwise the
    // first nine characters are taken. Cutting at E also keeps Decimal from seeing it as an
    // exponent. "12.50E" gives 12.5.
    int corte = Pos("E", t);
    if (corte == 0)
        corte = Pos("O", t);
    const QByteArray T = corte > 0 ? Copia(t, 1, corte - 1) : Copia(t, 1, 9);
    if (Apara(T).isEmpty())
        return 0;
    double valor = 0;
    return Decimal(T, valor) ? valor : Letras(T, 0);
}

TFisBALAFTS::TFisBALAFTS(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("AFTS");
}

// Positions 2 to 8 carry the weight last character first, so the text is reversed before
// conversion: "05.2100" becomes "0012.50", which is 12.5.
double TFisBALAFTS::InterpretarRepostaPeso(const QByteArray& R) {
    QByteArray T = Apara(Copia(Copia(R, 1, 10), 2, 7));
    std::reverse(T.begin(), T.end());
    return DecimalOuLetras(T, 0);
}

TFisBALMicheletti::TFisBALMicheletti(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Micheletti");
}

// Reads positions 4 to 10 as they are, with no divisor. Status letters are not looked for, and
// unreadable text gives 0.
double TFisBALMicheletti::InterpretarRepostaPeso(const QByteArray& R) {
    double valor = 0;
    return ConverteDecimal(Apara(Copia(Copia(R, 1, 10), 4, 7)), valor) ? valor : 0;
}

TFisBALAlfa::TFisBALAlfa(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Alfa");
}

// Positions 5 to 10 hold the weight. With a mark it is taken as written; without one its digits
// count as hundredths, so "001250" gives 12.5. Six characters at most cannot overflow toLongLong.
// A blank field returns 0 before the status letters are tried.
double TFisBALAlfa::InterpretarRepostaPeso(const QByteArray& R) {
    const QByteArray T = Copia(Copia(R, 1, 10), 5, 6);
    if (Apara(T).isEmpty())
        return 0;
    double valor = 0;
    if (T.contains('.') || T.contains(',')) {
        if (ConverteDecimal(T, valor))
            return valor;
    } else if (const QByteArray digitos = Digitos(T); !digitos.isEmpty()) {
        return digitos.toLongLong() / 100.0;
    }
    // The status letter may stand anywhere in the answer.
    if (R.contains('I'))
        return PesoBAL::Instavel;
    if (R.contains('N'))
        return PesoBAL::Negativo;
    if (R.contains('S'))
        return PesoBAL::Sobrepeso;
    return 0;
}

// ---- Marel
// ------------------------------------------------------------------------------------------

TFisBALMarelCG62XL::TFisBALMarelCG62XL(QObject* AOwner) : TFisBALEmLaco(AOwner) {
    fpModeloStr = QStringLiteral("Marel");
}

// An empty or unreadable answer gives SemLeitura instead of 0. Divisor 1 leaves a number without a
// mark unscaled.
double TFisBALMarelCG62XL::InterpretarRepostaPeso(const QByteArray& R) {
    if (R.isEmpty())
        return PesoBAL::SemLeitura;
    const int s = PosUltimo(B(STX), R);
    fpUltimaResposta = Copia(R, s);
    const QByteArray T = Apara(Copia(R, s + 14, 9));
    return PesoOuLetras(T, 1, PesoBAL::SemLeitura);
}

// ---- Precision and Lenke LK2500
// -----------------------------------------------------------------------

namespace {

// From the first STX up to before the first CR after it (or the end).
QByteArray QuadroAteCR(const QByteArray& R, int& s) {
    // s goes back to the caller and is 0 when there is no STX; the frame then starts at the first
    // character.
    s = Pos(B(STX), R);
    const int c = Pos(B(CR), R, s + 1);
    return c > 0 ? Copia(R, s, c - s) : Copia(R, s);
}

} // namespace

TFisBALPrecision::TFisBALPrecision(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Precision");
}

// In an answer without STX the first character is the status and the next six are the weight:
// "D001250" gives 1.25 and "A001250" gives Instavel. The weight must convert before the status is
// considered, so an unreadable field gives 0 whatever the status.
double TFisBALPrecision::InterpretarRepostaPeso(const QByteArray& R) {
    int s = 0;
    const QByteArray F = QuadroAteCR(R, s);
    QByteArray W = Apara(Copia(F, s + 2, 6));
    const char primeiro = Car(F, 1);
    // The test against 0 is needed because strchr also finds the terminator, and an empty answer
    // would get a minus sign.
    if (primeiro != 0 && std::strchr("HILMT", primeiro))
        W.prepend('-');
    if (Apara(W).isEmpty())
        return 0;
    double valor = 0;
    if (!ConvertePeso(W, 1000, valor))
        return 0;
    switch (std::toupper(static_cast<unsigned char>(primeiro))) {
    case 'G':
    case 'F':
        return 0;
    case 'A':
    case '@':
        return PesoBAL::Instavel;
    case 'H':
    case 'T':
    case 'M':
    case 'L':
    case 'I':
        return PesoBAL::Negativo;
    default:
        return valor;
    }
}

TFisBALLenkeLK2500::TFisBALLenkeLK2500(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Lenke LK2500");
}

// The first eight characters of the frame hold the weight and positions 9 and 10 the status: "
// 1.250" followed by "MP" gives Instavel, by "MN" Negativo, and by another pair 1.25. The weight
// must convert first, otherwise the result is 0.
double TFisBALLenkeLK2500::InterpretarRepostaPeso(const QByteArray& R) {
    int s = 0;
    const QByteArray F = QuadroAteCR(R, s);
    QByteArray W = Apara(Copia(F, s, 8));
    if (F.contains("MN"))
        W.prepend('-');
    if (Apara(W).isEmpty())
        return 0;
    double valor = 0;
    if (!ConvertePeso(W, 1000, valor))
        return 0;
    const QByteArray status = Copia(F, 9, 2).toUpper();
    if (status == "MP")
        return PesoBAL::Instavel;
    if (status == "MN")
        return PesoBAL::Negativo;
    return valor;
}

// ---- Capital and Marte
// ----------------------------------------------------------------------------------

TFisBALCapital::TFisBALCapital(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Capital");
}

// Reads from after the last E up to CR, leaving out CR and the character just before it. In
// "E01.250x" + CR, E is at 1 and CR at 9, so 9 - 1 - 2 = 6 characters give "01.250", or 1.25.
// Without CR the text runs to the end.
double TFisBALCapital::InterpretarRepostaPeso(const QByteArray& R) {
    const int e = PosUltimo("E", R);
    const int c = Pos(B(CR), R, e + 1);
    const QByteArray T = Apara(c > 0 ? Copia(R, e + 1, c - e - 2) : Copia(R, e + 1));
    double valor = 0;
    return !T.isEmpty() && ConverteDecimal(T, valor) ? valor : 0;
}

TFisBALMarte::TFisBALMarte(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Marte");
}

// This scale gets two commands: ENQ through the base, then "D05". Clearing in between drops input
// that ENQ may already have brought. "D05" goes straight to the device, so only ENQ appears in the
// log.
void TFisBALMarte::SolicitarPeso() {
    TFisBALClass::SolicitarPeso();
    fpDevice->Limpar();
    fpDevice->EnviaString("D05");
}

// ---- Weigh TRU-Test
// -------------------------------------------------------------------------------------

TFisBALWeighTRUTest::TFisBALWeighTRUTest(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Weigh TRU-Test");
}

void TFisBALWeighTRUTest::SolicitarPeso() {
    EnviaPedido("{RW}", false);
}

double TFisBALWeighTRUTest::LePeso(int MillisecTimeOut) {
    return AguardarRespostaPeso(MillisecTimeOut, true);
}

// The time-out argument is ignored: each try waits 200 ms at most for the bytes, and the loop in
// AguardarRespostaPeso provides the longer wait.
void TFisBALWeighTRUTest::LeSerial(int) {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    QByteArray T;
    try {
        // With nothing waiting yet n is 0, which Recebe takes as no fixed count.
        const int n = fpDevice->BytesParaLer() & 0xFF;
        fpUltimaResposta = Recebe(200, n);
        T = fpUltimaResposta;
        // Only the copy loses its brackets: "[1.250]" is parsed as "1.250", while fpUltimaResposta
        // keeps the raw form.
        T.replace("[", "").replace("]", "");
        GravarLinhaLog(Hora() + " RX <- " + fpUltimaResposta);
        fpUltimoPesoLido = InterpretarRepostaPeso(T);
    } catch (const std::exception&) {
        fpUltimoPesoLido = PesoBAL::SemLeitura;
        // The closing line is written only for a failed read; a good one leaves just its RX line.
        LogaFecho(T, " , Resposta: ");
    }
}

double TFisBALWeighTRUTest::InterpretarRepostaPeso(const QByteArray& T) {
    if (Apara(T).isEmpty())
        return PesoBAL::SemLeitura;
    // U marks an unstable weight, and returning Instavel makes LePeso ask again.
    if (T[0] == 'U')
        return PesoBAL::Instavel;
    // The separator switch of this scale is kept inside the conversion.
    double valor = 0;
    return ConverteDecimal(T, valor) ? valor : 0;
}

// ---- Siciliano
// -------------------------------------------------------------------------------------------

TFisBALSiciliano::TFisBALSiciliano(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Siciliano");
    // Latin-1 keeps the accented letter as one byte, which is how GravarLinhaLog reads its lines
    // back.
    fpProtocolo = QStringLiteral("Não Definido").toLatin1();
}

// The field is passed by address, so the closing line names the protocol found by this very parse.
void TFisBALSiciliano::LeSerial(int MillisecTimeOut) {
    LeSerialComFecho(MillisecTimeOut, &fpProtocolo);
}

// The frame length tells the protocols apart: ETX 14 positions after STX means IP09, anything else
// is treated as IP10. Both branches leave a text in W, with "N" standing for a negative weight, so
// one conversion at the end serves both.
double TFisBALSiciliano::InterpretarRepostaPeso(const QByteArray& R) {
    if (R.isEmpty())
        return 0;
    const int s = Pos(B(STX), R);
    const int e = Pos(B(ETX), R, s + 1);
    const bool ip09 = (Car(R, 1) == STX && Car(R, 15) == ETX) || (s > 0 && e > 0 && e - s == 14);
    const QByteArray F = e > 0 ? Copia(R, s, e - s + 1) : Copia(R, s);
    QByteArray W;
    if (ip09) {
        fpProtocolo = "Protocolo IP09";
        W = Car(F, 5) != '-' ? Copia(F, 6, 6) : QByteArray("N");
    } else {
        fpProtocolo = "Protocolo IP10";
        if (F.size() > 1) {
            double tara = 0, bruto = 0;
            // Tare stands at positions 16 to 21 and gross at 5 to 10. If either is unreadable the
            // exception goes up to LeSerialComFecho, which records SemLeitura; a direct caller
            // must catch it.
            if (!Decimal(Copia(F, 16, 6), tara) || !Decimal(Copia(F, 5, 6), bruto))
                throw EFisBALException("peso inválido");
            if (tara > bruto || Car(F, 4) == '-') {
                W = "N";
            } else {
                // Gross 12.5 with tare 2.5 gives a net weight of 10.
                const double liquido = bruto - tara;
                W = QByteArray::number(liquido > 0 ? liquido : bruto, 'g', 15);
            }
        }
    }
    return DecimalOuLetras(W, 0);
}

// ---- Trentin
// ------------------------------------------------------------------------------------------------

TFisBALTrentin::TFisBALTrentin(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Trentin");
    fpProtocolo = QStringLiteral("Não Definido").toLatin1();
}

// Sends the same ENQ as the base but straight to the device, and LeSerial below writes no lines
// either, so a reading through here leaves no trace in the log.
double TFisBALTrentin::LePeso(int MillisecTimeOut) {
    fpDevice->Limpar();
    fpDevice->EnviaString(B('\x05'));
    Pausa(200);
    LeSerial(MillisecTimeOut);
    return fpUltimoPesoLido;
}

void TFisBALTrentin::LeSerial(int MillisecTimeOut) {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    try {
        fpUltimaResposta = Recebe(MillisecTimeOut);
        fpUltimoPesoLido = InterpretarRepostaPeso(fpUltimaResposta);
    } catch (const std::exception&) {
        fpUltimoPesoLido = PesoBAL::SemLeitura;
    }
}

// STX marks the Condec layout, with the weight at positions 3 to 9 of the frame. Without it the
// digits among the six characters before CR are used: in "001250" + CR the CR is at 7, so
// positions 1 to 6 are read. A CR earlier than that gives 0. fpDecimais divides a number without a
// mark.
double TFisBALTrentin::InterpretarRepostaPeso(const QByteArray& R) {
    QByteArray W;
    if (R.contains(STX)) {
        fpProtocolo = "Protocolo Condec";
        const int s = Pos(B(STX), R);
        const int c = Pos(B(CR), R, s + 1);
        const QByteArray F = c > 0 ? Copia(R, s, c - s + 1) : Copia(R, s);
        W = Copia(F, 3, 7);
    } else {
        const int c = Pos(B(CR), R);
        if (c > 6) {
            W = Apara(Digitos(Copia(R, c - 6, 6)));
        } else {
            W = "0";
        }
    }
    if (Apara(W).isEmpty())
        return 0;
    double valor = 0;
    if (ConvertePeso(W, fpDecimais, valor))
        return valor;
    // Padding to three characters puts a blank in front of shorter texts, so M and O count only
    // when the text has at least three characters; a lone "O" gives 0.
    const QByteArray alinhado = Apara(W).rightJustified(3, ' ');
    switch (alinhado[0]) {
    case 'M':
        return PesoBAL::StatusC;
    case 'O':
        return PesoBAL::Sobrepeso;
    default:
        return 0;
    }
}
