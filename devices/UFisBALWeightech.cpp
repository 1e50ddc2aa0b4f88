/*
 * Turns the raw reply bytes of several weighing scales into one double, which carries either a
 * weight or one of the PesoBAL status values. Most classes here supply only InterpretarRepostaPeso
 * and leave the exchange with the device to TFisBALClass, while TFisBALLibratek runs its own
 * reading loop and parses inside LeSerial. The parsers cut fields by 1-based position, so a change
 * in a frame's layout means changing those numbers. A reply that cannot be read gives 0 in some
 * models and PesoBAL::SemLeitura in others.
 */
#include "UFisBALWeightech.h"

#include "UFisDevice.h"

#include <QDeadlineTimer>

using namespace FisBAL;

// In "ST,GS,+0001.250  kg" the status is at 1-2, the kind at 4-5, the sign at 7 and the weight
// "0001.250" at 8-15, 19 characters in all. The output starts as SemLeitura, so each early return
// of false leaves that value behind.
bool TFormatoFm1Fm2Fm9Util::InterpretarResposta(const QByteArray& R, double& aPesoLido) {
    aPesoLido = PesoBAL::SemLeitura;
    QByteArray T = Apara(R);
    // When several frames have piled up, only the text after the last LF is parsed.
    if (R.size() > 18 && T.contains('\n'))
        T = Copia(T, PosUltimo("\n", T) + 1);
    T = Copia(T, 1, 19);
    if (T.size() != 19)
        return false;
    const QByteArray status = Copia(T, 1, 2).toUpper();
    const QByteArray tipo = Copia(T, 4, 2).toUpper();
    const char sinal = Car(T, 7);
    if ((status != "ST" && status != "US" && status != "OL") ||
        (tipo != "GS" && tipo != "NT" && tipo != "TR") || (sinal != '+' && sinal != '-'))
        return false;
    if (status == "ST") {
        double valor = 0;
        // A stable frame whose digits do not convert still counts as valid and reads as 0.
        aPesoLido = ConverteDecimal(Copia(T, 8, 8), valor) ? valor : 0;
    } else if (status == "US") {
        aPesoLido = PesoBAL::Instavel;
    } else {
        // The sign separates the two ends of the range: "OL" with "+" is too much weight, with "-"
        // it is below zero.
        aPesoLido = sinal == '+' ? PesoBAL::Sobrepeso : PesoBAL::Negativo;
    }
    return true;
}

// ---- WT1000 and WT3000_ABS ------------------------------------------------------

TFisBALWeightechFixo::TFisBALWeightechFixo(QObject* AOwner, int tamanho, int posicao)
    : TFisBALClass(AOwner), m_tamanho(tamanho), m_posicao(posicao) {}

double TFisBALWeightechFixo::LePeso(int MillisecTimeOut) {
    return AguardarRespostaPeso(MillisecTimeOut, true);
}

double TFisBALWeightechFixo::InterpretarRepostaPeso(const QByteArray& R) {
    // Pos gives 0 when there is no LF; the frame is then taken from the first byte.
    const int lf = Pos("\n", R);
    const QByteArray T = lf > 0 ? Copia(R, lf + 1, m_tamanho) : Copia(R, 1, m_tamanho);
    // An incomplete frame reads as 0, not as a status value.
    if (T.size() != m_tamanho)
        return 0;
    if (T[0] == '1')
        return PesoBAL::Instavel;
    double valor = 0;
    return ConverteDecimal(Copia(T, m_posicao, 7), valor) ? valor : 0;
}

// The weight takes positions 19 to 25, the last seven of the 25 characters.
TFisBALWeightechWT1000::TFisBALWeightechWT1000(QObject* AOwner)
    : TFisBALWeightechFixo(AOwner, 25, 19) {
    fpModeloStr = QStringLiteral("Weightech WT1000");
}

// The weight takes positions 8 to 14 of the 16 characters.
TFisBALWeightechWT3000_ABS::TFisBALWeightechWT3000_ABS(QObject* AOwner)
    : TFisBALWeightechFixo(AOwner, 16, 8) {
    fpModeloStr = QStringLiteral("Weightech WT3000_ABS");
}

// ---- WT27R_ETH ------------------------------------------------------------------

TFisbalWeightechWT27R_ETH::TFisbalWeightechWT27R_ETH(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("WeightechWT27R_ETH");
}

double TFisbalWeightechWT27R_ETH::InterpretarRepostaPeso(const QByteArray& R) {
    if (R.isEmpty())
        return 0;
    const QByteArray A = Apara(R);
    if (Car(A, 1) == 'I')
        return PesoBAL::Instavel;
    // Padding on the left puts the last character of a short reply at position 9, so a lone "-" is
    // recognised too; replies of nine or more characters are not changed.
    if (Car(A.rightJustified(9, ' '), 9) == '-')
        return PesoBAL::Negativo;
    const QByteArray T = Apara(Copia(A, 10, 6));
    if (T.size() != 6)
        return 0;
    if (T == "999999")
        return PesoBAL::Sobrepeso;
    int divisor = 1;
    // Without a decimal separator the unit at positions 4-5 sets the scale: "001250" is 1250 with
    // "kg" and 1.25 with anything else. A separator in the number leaves the divisor at 1.
    if (!T.contains('.') && !T.contains(','))
        divisor = Apara(Copia(A, 4, 2)).toLower() == "kg" ? 1 : 1000;
    double valor = 0;
    return ConverteDecimal(T, valor) ? valor / divisor : 0;
}

// ---- WT3000IR_ABS -----------------------------------------------------------------

TFisBALWeightechWT3000IR_ABS::TFisBALWeightechWT3000IR_ABS(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Weightech WT3000IR_ABS");
}

double TFisBALWeightechWT3000IR_ABS::InterpretarRepostaPeso(const QByteArray& R) {
    double peso = 0;
    return TFormatoFm1Fm2Fm9Util::InterpretarResposta(R, peso) ? peso : PesoBAL::SemLeitura;
}

// ---- Libratek ---------------------------------------------------------------------

TFisBALLibratek::TFisBALLibratek(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Libratek");
    // LeSerial hands both to Copia as start and count, so fPosFim is a length here: positions 7 to
    // 15.
    fPosIni = 7;
    fPosFim = 9;
}

// Reads again until a weight above zero arrives or the time runs out, and then returns the last
// result, which may be 0 or a status. A timeout of 0 has already expired and returns 0 without
// reading.
double TFisBALLibratek::LePeso(int MillisecTimeOut) {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    const QDeadlineTimer limite(MillisecTimeOut);
    while (fpUltimoPesoLido <= 0 && !limite.hasExpired())
        LeSerial(int(limite.remainingTime()));
    return fpUltimoPesoLido;
}

void TFisBALLibratek::LeSerial(int MillisecTimeOut) {
    fpUltimoPesoLido = 0;
    QByteArray T;
    try {
        const QByteArray R = Recebe(std::max(MillisecTimeOut, 0));
        fpUltimaResposta = R;
        GravarLinhaLog("- " + Hora().mid(3) + " RX <- " + R);
        T = TrocaSeparadores(Apara(Copia(R, fPosIni, fPosFim)));
        const QByteArray codigo = Copia(R, 1, 2);
        if (codigo == "ST") {
            double valor = 0;
            // Caught a few lines below, so a bad number ends as SemLeitura and LePeso can try
            // again. An unknown code raises nothing and leaves 0.
            if (!Decimal(T, valor))
                throw EFisBALException("peso inválido");
            fpUltimoPesoLido = valor;
        } else if (codigo == "OL") {
            fpUltimoPesoLido = Car(R, 7) == '-' ? PesoBAL::Negativo : PesoBAL::Sobrepeso;
        } else if (codigo == "US") {
            fpUltimoPesoLido = PesoBAL::Instavel;
        }
    } catch (const std::exception&) {
        fpUltimoPesoLido = PesoBAL::SemLeitura;
    }
    LogaFecho(T, " , Resposta: ");
}

// ---- Libratek WT3000IR --------------------------------------------------------------

TFisBALLibratekWT3000IR::TFisBALLibratekWT3000IR(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Libratek WT3000IR");
}

double TFisBALLibratekWT3000IR::InterpretarRepostaPeso(const QByteArray& R) {
    const QByteArray T = TrocaSeparadores(Apara(Copia(R, 1, 19)));
    const QByteArray codigo = Copia(R, 1, 2);
    if (codigo == "ST") {
        double valor = 0;
        // A stable frame without a number is a failed read (-9 through the read).
        if (!Decimal(Copia(T, 8, 8), valor))
            throw EFisBALException("peso inválido");
        return valor;
    }
    if (codigo == "OL")
        return Car(R, 7) == '-' ? PesoBAL::Negativo : PesoBAL::Sobrepeso;
    if (codigo == "US")
        return PesoBAL::Instavel;
    // An unknown code is a failed read here, whereas TFisBALLibratek leaves 0 for it.
    return PesoBAL::SemLeitura;
}
