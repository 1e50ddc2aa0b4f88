#pragma once
// Weightech and Libratek scales: fixed-width frames with a status code
// ("ST" stable, "US" unstable, "OL" overload) or a status digit.
#include "UFisBALClass.h"

// The FM1/FM2/FM9 frame "ST,GS,+0001.250  kg": status, kind, sign, weight.
class TFormatoFm1Fm2Fm9Util {
public:
    // True when the frame is valid; aPesoLido is the weight or status (-9
    // when the frame is not valid).
    static bool InterpretarResposta(const QByteArray& aResposta, double& aPesoLido);
};

// Frames of `tamanho` characters after the first LF whose status digit "1"
// means unstable and whose weight starts at `posicao` (7 characters).
class TFisBALWeightechFixo : public TFisBALClass {
public:
    TFisBALWeightechFixo(QObject* AOwner, int tamanho, int posicao);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;

private:
    int m_tamanho, m_posicao;
};

class TFisBALWeightechWT1000 : public TFisBALWeightechFixo {
public:
    explicit TFisBALWeightechWT1000(QObject* AOwner);
};

class TFisBALWeightechWT3000_ABS : public TFisBALWeightechFixo {
public:
    explicit TFisBALWeightechWT3000_ABS(QObject* AOwner);
};

class TFisbalWeightechWT27R_ETH : public TFisBALClass {
public:
    explicit TFisbalWeightechWT27R_ETH(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALWeightechWT3000IR_ABS : public TFisBALClass {
public:
    explicit TFisBALWeightechWT3000IR_ABS(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

// Libratek sends by itself: no request; the weight is read from PosIni/PosFim.
class TFisBALLibratek : public TFisBALClass {
public:
    explicit TFisBALLibratek(QObject* AOwner);
    double LePeso(int MillisecTimeOut) override;
    void LeSerial(int MillisecTimeOut) override;
};

class TFisBALLibratekWT3000IR : public TFisBALClass {
public:
    explicit TFisBALLibratekWT3000IR(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};
