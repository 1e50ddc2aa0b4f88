#pragma once
// Urano scales: the text answers with "PESO" and a colon before the weight.
#include "UFisBALClass.h"

class TFisBALUrano : public TFisBALClass {
public:
    explicit TFisBALUrano(QObject* AOwner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALUranoPOP : public TFisBALClass {
public:
    explicit TFisBALUranoPOP(QObject* AOwner);
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

// Asked with EOT; reads as Urano.
class TFisBALUranoUDC : public TFisBALUrano {
public:
    explicit TFisBALUranoUDC(QObject* AOwner);
    void SolicitarPeso() override;
};
