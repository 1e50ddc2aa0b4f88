/*
 * Turns the answers of the Toledo, Ramuza and LucasTec scales into a weight or a PesoBAL status,
 * and sends the self-checkout commands and prices. Once the bytes are in, InterpretarRepostaPeso
 * cuts out the weight text, often counting from an STX. Toledo and Ramuza then share PesoOuStatus,
 * which separates numbers, negative weights and status letters. Drivers derived from
 * TFisBALLeiturasIguais parse several answers per read and accept only a value repeated three
 * times. Positions in Pos, Car and Copia start at 1, and a Pos of 0 means not found.
 */
#include "UFisBALToledo.h"

#include "UFisDevice.h"

using namespace FisBAL;

namespace {

constexpr char STX = '\x02';
constexpr char ETX = '\x03';
constexpr char ACK = '\x06';
constexpr char CR = '\r';
const QByteArray NaoDefinido = QStringLiteral("Não Definido").toLatin1();

// Steps shared by the Toledo and Ramuza weight texts: status words to
// letters, signs out, then the number or the status letter.
double PesoOuStatus(QByteArray W, int decimais) {
    W = Apara(W);
    if (W.isEmpty())
        return 0;
    // Status words become letters before the signs go: without its sign, -III,III would look the
    // same as +III,III.
    W.replace("+III,III", "IIIII");
    W.replace("-III,III", "NNNNN");
    W.replace("+SSS,SSS", "SSSSS");
    const bool negativo = W.contains('-');
    W.replace("+", "");
    W.replace("-", "");
    // A lone sign leaves nothing to convert and counts as 0.
    if (W.isEmpty())
        return 0;
    double valor = 0;
    // With the sign noted above, -00150 gives Negativo, while -00000 stays 0.
    if (ConvertePeso(W, decimais, valor))
        // A signed weight is a negative weight, never one to sell.
        return negativo && valor != 0 ? PesoBAL::Negativo : valor;
    return Letras(W, 0, "INSCE");
}

QByteArray SemKg(QByteArray t) {
    t.replace("kg", "");
    return t;
}

} // namespace

// ---- Self-checkout commands -------------------------------------------------

void TFisBALSelfCheckout::Comando(char byte, const QByteArray& rotulo) {
    fpDevice->EnviaString(QByteArray(1, byte));
    GravarLinhaLog(Hora() + rotulo);
}

// Tare on and off send the same byte T, and the two display commands the same L; only the log
// label differs.
void TFisBALSelfCheckout::AtivarTara() {
    Comando('T', " Ativar Tara");
}
void TFisBALSelfCheckout::DesativarTara() {
    Comando('T', " Desativar Tara");
}
void TFisBALSelfCheckout::ZerarDispositivo() {
    Comando('Z', " Zerar Dispositivo");
}
void TFisBALSelfCheckout::LigarDisplay() {
    Comando('L', " LigarDisplay");
}
void TFisBALSelfCheckout::DesligarDisplay() {
    Comando('L', " DesligarDisplay");
}

bool TFisBALSelfCheckout::EnviaPreco(velk::Currency aValor, int aMillisecTimeOut) {
    // Escalado counts ten-thousandths, so dividing by 100 leaves cents: 12.345 is rounded to
    // 12.35, scaled 123500, then 1235, sent as 001235. Rounding comes first because the integer
    // division alone would drop the half cent.
    const qint64 centavos = aValor.Arredonda(2, velk::Arredondamento::MeioAcima).Escalado() / 100;
    QByteArray digitos = QByteArray::number(centavos);
    digitos = digitos.size() > 6 ? digitos.left(6) : digitos.rightJustified(6, '0');
    const QByteArray quadro = STX + digitos + ETX;
    GravarLinhaLog(Hora() + " TX -> " + quadro);
    // Cleared before the frame goes out, so that a leftover byte is not read below as the answer
    // to this price.
    fpDevice->Limpar();
    fpDevice->EnviaString(quadro);
    Pausa(200);
    // An ACK with other bytes around it compares unequal and gives false.
    return Recebe(aMillisecTimeOut) == QByteArray(1, ACK);
}

// ---- Toledo -------------------------------------------------------------------

TFisBALToledo::TFisBALToledo(QObject* AOwner) : TFisBALSelfCheckout(AOwner) {
    fpModeloStr = QStringLiteral("Toledo");
    fpProtocolo = NaoDefinido;
}

void TFisBALToledo::LeSerial(int MillisecTimeOut) {
    // The pointer gives the shared read access to the protocol name that the parser below sets.
    LeSerialComFecho(MillisecTimeOut, &fpProtocolo);
}

// Recognises the layout by where its end marks sit. The order of the tests matters: an Eth frame
// also has an ETX after its STX and would pass for Protocolo B if that test came first.
double TFisBALToledo::InterpretarRepostaPeso(const QByteArray& R) {
    if (R.isEmpty())
        return 0;
    // Of several frames in one answer the last counts. With no STX, p is 0 and the copy starts at
    // the first byte.
    const int p = PosUltimo(QByteArray(1, STX), R);
    const int etxDepois = Pos(QByteArray(1, ETX), R, p + 1);
    // Protocolo P03 is measured from the first STX, not the last.
    const int s = Pos(QByteArray(1, STX), R);
    const int crDepoisPrimeiro = Pos(QByteArray(1, CR), R, s + 1);
    QByteArray W;
    if (Copia(R, p + 1, 2) == "02" && Car(R, p + 60) == ETX) {
        int e = etxDepois;
        if (e == 0)
            e = int(R.size()) + 1;
        else
            fpProtocolo = "Protocolo Eth";
        // Keeps only this frame, from its STX up to but without the ETX.
        fpUltimaResposta = Copia(R, p, e - p);
        W = Apara(Copia(R, p + 6, 6));
    } else if (Car(R, p + 21) == CR) {
        fpProtocolo = "Protocolo A";
        // Bit 3 set means two decimal places: with the divisor at 100, 01250 reads as 12.50.
        if (Car(R, 9) & 0x08)
            fpDecimais = 100;
        W = Apara(Copia(R, p + 2, 6));
    } else if (etxDepois > 0) {
        fpProtocolo = "Protocolo B";
        // With STX at 1 and ETX at 7 this copies 5 characters from position 2, leaving both marks
        // out.
        W = Apara(Copia(R, p + 1, etxDepois - p - 1));
    } else if ((Car(R, 1) == STX && Car(R, 17) == CR) ||
               (crDepoisPrimeiro > 0 && crDepoisPrimeiro - s == 16)) {
        fpProtocolo = "Protocolo P03";
        const QByteArray F =
            crDepoisPrimeiro > 0 ? Copia(R, s, crDepoisPrimeiro - s + 1) : Copia(R, s);
        if (Car(F, 2) & 0x08)
            fpDecimais = 100;
        // F starts at the STX, so the weight is its bytes 5 to 10.
        W = Copia(F, 5, 6);
    } else {
        // Without a CR the text runs to the end of the answer and the protocol name keeps its
        // previous value.
        const int c = Pos(QByteArray(1, CR), R, p + 1);
        W = SemKg(Apara(c > 0 ? Copia(R, p + 1, c - p - 1) : Copia(R, p + 1)));
        if (c > 0)
            fpProtocolo = "Protocolo C";
    }
    return PesoOuStatus(W, fpDecimais);
}

bool TFisBALToledo::EnviarPrecoKg(velk::Currency aValor, int aMillisecTimeOut) {
    return EnviaPreco(aValor, aMillisecTimeOut);
}

// ---- Ramuza -------------------------------------------------------------------

TFisBALRamuza::TFisBALRamuza(QObject* AOwner) : TFisBALSelfCheckout(AOwner) {
    fpModeloStr = QStringLiteral("Ramuza");
    fpProtocolo = NaoDefinido;
}

void TFisBALRamuza::LeSerial(int MillisecTimeOut) {
    LeSerialComFecho(MillisecTimeOut, &fpProtocolo);
}

// The ETX alone decides the layout: with one, the weight lies between the marks; without one, it
// runs to the CR or the end and may carry a kg to strip.
double TFisBALRamuza::InterpretarRepostaPeso(const QByteArray& R) {
    if (R.isEmpty())
        return 0;
    const int p = PosUltimo(QByteArray(1, STX), R);
    const int e = Pos(QByteArray(1, ETX), R, p + 1);
    QByteArray W;
    if (e > 0) {
        fpProtocolo = "Protocolo SOF5A";
        W = Apara(Copia(R, p + 1, e - p - 1));
    } else {
        fpProtocolo = "Protocolo SOF06";
        const int c = Pos(QByteArray(1, CR), R, p + 1);
        W = SemKg(Apara(c > 0 ? Copia(R, p + 1, c - p - 1) : Copia(R, p + 1)));
    }
    return PesoOuStatus(W, fpDecimais);
}

bool TFisBALRamuza::EnviarPrecoKg(velk::Currency aValor, int aMillisecTimeOut) {
    return EnviaPreco(aValor, aMillisecTimeOut);
}

// ---- Toledo 2090 and 2090N ----------------------------------------------------

TFisBALToledo2090::TFisBALToledo2090(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Toledo 2090");
}

void TFisBALToledo2090::SolicitarPeso() {
    // This scale keeps its own buffer: nothing is emptied before the request.
    GravarLinhaLog(Hora() + " TX -> " + QByteArray(1, '\x05'));
    fpDevice->EnviaString(QByteArray(1, '\x05'));
}

double TFisBALToledo2090::InterpretarRepostaPeso(const QByteArray& R) {
    // Lines end at CR, LF or CR LF.
    QList<QByteArray> linhas;
    QByteArray atual;
    for (qsizetype i = 0; i < R.size(); ++i) {
        if (R[i] == '\r' || R[i] == '\n') {
            linhas << atual;
            atual.clear();
            // CR LF is one line end; counted as two, it would put an empty line second and push
            // the real one to third.
            if (R[i] == '\r' && i + 1 < R.size() && R[i + 1] == '\n')
                ++i;
        } else {
            atual += R[i];
        }
    }
    // A tail without a line end still counts as a line; the length test below rejects it if it was
    // cut short.
    if (!atual.isEmpty())
        linhas << atual;
    if (linhas.size() < 2)
        return PesoBAL::SemLeitura;
    const QByteArray L = linhas[1];
    if (Car(L, 1) != STX && Car(L, 2) != STX)
        return PesoBAL::SemLeitura;
    // The length of the line tells the decimals: 17 bytes mean two places, 16 mean three.
    const int divisor = L.size() == 17 ? 100 : L.size() == 16 ? 1000 : 0;
    if (divisor == 0)
        return PesoBAL::SemLeitura;
    const QByteArray T = Copia(L, 5, 7);
    double valor = 0;
    // Checked before the status letter, so an overweight line with unreadable digits gives
    // SemLeitura, not Sobrepeso.
    if (T.isEmpty() || !ConvertePeso(T, divisor, valor))
        return PesoBAL::SemLeitura;
    // The cast is needed because tolower is undefined for negative char values.
    switch (std::tolower(static_cast<unsigned char>(Car(L, 3)))) {
    case 'r':
        return -valor;
    case 's':
        return PesoBAL::Sobrepeso;
    default:
        return valor;
    }
}

TFisBALToledo2090N::TFisBALToledo2090N(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Toledo 2090N");
}

double TFisBALToledo2090N::InterpretarRepostaPeso(const QByteArray& R) {
    const int s = Pos(QByteArray(1, STX), R);
    int e = Pos(QByteArray(1, ETX), R, s + 1);
    // Without an ETX, one past the end lets the copy reach the last byte.
    if (e == 0)
        e = int(R.size()) + 1;
    fpUltimaResposta = Copia(R, s, e - s);
    const QByteArray W = Apara(Copia(R, s + 4, 6));
    const QByteArray A = Apara(Copia(R, s + 10, 6));
    if (W.isEmpty())
        return 0;
    double peso = 0, tara = 0;
    // Both numbers must convert, although the tare only chooses the branch below and is not
    // subtracted.
    if (!ConvertePeso(W, 1000, peso) || !ConvertePeso(A, 1000, tara))
        return 0;
    const char c = char(std::tolower(static_cast<unsigned char>(Car(R, 3))));
    // The letters depend on the tare: without one, x is unstable and s overweight; with one, y is
    // unstable and s gives 0.
    if (tara <= 0) {
        if (c == 'x')
            return PesoBAL::Instavel;
        if (c == 'r')
            return PesoBAL::Negativo;
        if (c == 's')
            return PesoBAL::Sobrepeso;
        return peso;
    }
    if (c == 'y')
        return PesoBAL::Instavel;
    if (c == 's')
        return 0;
    return peso;
}

// ---- Reads that must agree: Toledo 2180, Ti420, LucasTec -----------------------

TFisBALLeiturasIguais::TFisBALLeiturasIguais(QObject* AOwner, int leituras, bool erroNaResposta)
    : TFisBALClass(AOwner), m_leituras(leituras), m_erroNaResposta(erroNaResposta) {}

// Parses each answer as it arrives, then compares the last three: 1.0, 1.2, 1.5, 1.5, 1.5 gives
// 1.5, but a final 1.6 gives Instavel. Every Recebe gets the full timeout, so the whole wait can
// be several times that long.
void TFisBALLeiturasIguais::LeSerial(int MillisecTimeOut) {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    try {
        QList<double> valores;
        for (int i = 0; i < m_leituras; ++i) {
            fpUltimaResposta = Recebe(MillisecTimeOut, 0, CR);
            GravarLinhaLog(Hora() + " RX <- " + fpUltimaResposta);
            valores << InterpretarRepostaPeso(fpUltimaResposta);
        }
        const qsizetype n = valores.size();
        // Fewer than three reads can never agree, so m_leituras must be at least 3. Comparing
        // doubles exactly works because equal text converts to equal values.
        fpUltimoPesoLido =
            n >= 3 && valores[n - 1] == valores[n - 2] && valores[n - 2] == valores[n - 3]
                ? valores.last()
                : PesoBAL::Instavel;
    } catch (const std::exception& e) {
        // One failed read discards the values already gathered.
        fpUltimoPesoLido = PesoBAL::SemLeitura;
        if (m_erroNaResposta)
            fpUltimaResposta = QString::fromUtf8(e.what()).toLatin1();
    }
    LogaFecho(fpUltimaResposta);
}

TFisBALToledo2180::TFisBALToledo2180(QObject* AOwner) : TFisBALLeiturasIguais(AOwner, 5, false) {
    fpModeloStr = QStringLiteral("Toledo 2180");
}

double TFisBALToledo2180::InterpretarRepostaPeso(const QByteArray& R) {
    const int acento = Pos("`", R);
    if (R.isEmpty() || acento == 0)
        return 0;
    double valor = 0;
    return ConverteDecimal(Copia(R, acento + 1, 6), valor) ? valor : 0;
}

// Keeps the five reads and the parser of the 2180; the name is set here after the base constructor
// has stored its own.
TFisBALToledoTi420::TFisBALToledoTi420(QObject* AOwner) : TFisBALToledo2180(AOwner) {
    fpModeloStr = QStringLiteral("Toledo Ti420");
}

TFisBALLucasTec::TFisBALLucasTec(QObject* AOwner) : TFisBALLeiturasIguais(AOwner, 4, true) {
    fpModeloStr = QStringLiteral("LucasTec");
}

double TFisBALLucasTec::InterpretarRepostaPeso(const QByteArray& R) {
    if (R.isEmpty())
        return 0;
    QByteArray S = Copia(R, Pos(QByteArray(1, STX), R) + 1);
    if (!S.contains("kg B "))
        S = "I";
    if (S.size() < 2)
        return 0;
    // Used only to find the labels; lowering the case keeps the length, so positions found here
    // also fit S.
    const QByteArray minusculo = S.toLower();
    // The number just before a label, from the last blank before it.
    auto numero = [&](const QByteArray& rotulo) -> double {
        // In " 1.250 kg L" the label starts at 8; the cut leaves " 1.250", and the blank at 1
        // gives "1.250". A number with no blank before it counts as 0.
        const int k = Pos(rotulo, minusculo);
        if (k == 0)
            return 0;
        QByteArray semFim = Copia(S, 1, k - 1);
        while (semFim.endsWith(' '))
            semFim.chop(1);
        const int branco = PosUltimo(" ", semFim);
        if (branco == 0)
            return 0;
        double v = 0;
        return ConvertePeso(Copia(semFim, branco + 1), 1000, v) ? v : 0;
    };
    const double liquido = numero("kg l"), tara = numero("kg t"), bruto = numero("kg b");
    if (tara > bruto)
        return PesoBAL::Negativo;
    // Without a positive net weight the gross one is used.
    return liquido > 0 ? liquido : bruto;
}

// ---- Toledo 9091 8530 8540 and BCS21 ----------------------------------------------

TFisBALToledo9091_8530_8540::TFisBALToledo9091_8530_8540(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Toledo 9091 8530 8540");
}

double TFisBALToledo9091_8530_8540::InterpretarRepostaPeso(const QByteArray& R) {
    if (R.isEmpty() || !R.contains(STX))
        return PesoBAL::SemLeitura;
    // A blank at position 4 moves the six digits one place on. No divisor is applied: 001250 gives
    // 1250.
    const QByteArray T = Car(R, 4) == ' ' ? Copia(R, 5, 6) : Copia(R, 4, 6);
    qint64 valor = 0;
    return Inteiro(T, valor) ? double(valor) : 0;
}

TFisBALToledoBCS21::TFisBALToledoBCS21(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Toledo BCS21");
}

double TFisBALToledoBCS21::InterpretarRepostaPeso(const QByteArray& R) {
    if (R.isEmpty())
        return 0;
    const int p = PosUltimo(QByteArray(1, STX), R);
    const int c = Pos(QByteArray(1, CR), R, p + 1);
    const QByteArray T = Apara(c > 0 ? Copia(R, p + 1, c - p - 1) : Copia(R, p + 1));
    // Only S+ has its number converted; S- and D± become a status from the code alone, and an
    // unknown code gives 0.
    const QByteArray codigo = Copia(T, 1, 2).toUpper();
    if (codigo == "S+") {
        double valor = 0;
        return ConverteDecimal(Copia(T, 3, 8), valor) ? valor : PesoBAL::SemLeitura;
    }
    if (codigo == "S-")
        return PesoBAL::Negativo;
    if (codigo == "D+" || codigo == "D-")
        return PesoBAL::Instavel;
    return 0;
}
