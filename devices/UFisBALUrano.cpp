/*
 * Reads the Urano scales: the parsers cut the weight out of labelled text and PesoUrano turns it
 * into a number or a status. TFisBALUranoUDC changes only the request and the model name of
 * TFisBALUrano.
 */
#include "UFisBALUrano.h"

#include "UFisDevice.h"

using namespace FisBAL;

namespace {

// Empty: 0; the number /1000, else only the letters I and N.
double PesoUrano(const QByteArray& T) {
    if (Apara(T).isEmpty())
        return 0;
    double valor = 0;
    if (ConvertePeso(T, 1000, valor))
        return valor;
    return Letras(T, 0, "IN");
}

} // namespace

TFisBALUrano::TFisBALUrano(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Urano");
}

double TFisBALUrano::LePeso(int MillisecTimeOut) {
    return AguardarRespostaPeso(MillisecTimeOut, true);
}

double TFisBALUrano::InterpretarRepostaPeso(const QByteArray& R) {
    int c = Pos(":", R);
    if (c == 0)
        c = Pos("N0", R);
    const int g = Pos("PESO", R);
    QByteArray T = R;
    if (Car(R, g - 2) == ' ')
        T = "I";
    else if (Car(R, c + 1) == '-')
        T = "N";
    // A single status letter skips the cut. In ": 1.250kg" c is 1 and the g at 9, so 5 characters
    // from position 3 give "1.250".
    if (T.size() > 1)
        T = Copia(R, c + 2, Pos("g", R) - c - 3);
    return PesoUrano(T);
}

TFisBALUranoPOP::TFisBALUranoPOP(QObject* AOwner) : TFisBALClass(AOwner) {
    fpModeloStr = QStringLiteral("Urano");
}

double TFisBALUranoPOP::LePeso(int MillisecTimeOut) {
    // Stands as the result if LeSerial stores nothing.
    fpUltimoPesoLido = PesoBAL::Instavel;
    SolicitarPeso();
    Pausa(600);
    LeSerial(MillisecTimeOut);
    return fpUltimoPesoLido;
}

double TFisBALUranoPOP::InterpretarRepostaPeso(const QByteArray& R) {
    QByteArray T;
    if (const int p = Pos("PESO L:", R); p > 0) {
        const QByteArray S = Copia(R, p, 16);
        const int c = Pos(":", S);
        T = Copia(S, c + 2, Pos("g", S) - c - 3);
    } else if (Pos("TARA:", R) > 0) {
        // Tested before kg, so a tare is not taken for the weight.
        T.clear();
    } else if (const int k = Pos("kg", R); k > 0) {
        // Skips the character right before kg: in " 1.250 kg" k is 8, and positions 1 to 6 are
        // copied.
        T = Copia(R, k - 7, 6);
    }
    return PesoUrano(T);
}

TFisBALUranoUDC::TFisBALUranoUDC(QObject* AOwner) : TFisBALUrano(AOwner) {
    fpModeloStr = QStringLiteral("UranoUDC");
}

void TFisBALUranoUDC::SolicitarPeso() {
    EnviaPedido(QByteArray(1, '\x04'));
}
