#pragma once
// Toledo scales (and Ramuza, built like the Toledo self-checkout driver).
#include "UFisBALClass.h"

#include <QList>

// Five one-byte commands of the self-checkout scales; no answer is read.
class TFisBALSelfCheckout : public TFisBALClass {
public:
    using TFisBALClass::TFisBALClass;
    void AtivarTara();
    void DesativarTara();
    void ZerarDispositivo();
    void LigarDisplay();
    void DesligarDisplay();

protected:
    void Comando(char byte, const QByteArray& rotulo);
    // STX + six digits of the price in cents + ETX; true when the scale
    // answers ACK alone.
    bool EnviaPreco(velk::Currency aValor, int aMillisecTimeOut);
};

class TFisBALToledo : public TFisBALSelfCheckout {
public:
    explicit TFisBALToledo(QObject* AOwner);
    void LeSerial(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
    bool EnviarPrecoKg(velk::Currency aValor, int aMillisecTimeOut) override;
    QByteArray Protocolo() const { return fpProtocolo; }
    int Decimais() const { return fpDecimais; }

protected:
    QByteArray fpProtocolo;
    int fpDecimais = 1000;
};

class TFisBALRamuza : public TFisBALSelfCheckout {
public:
    explicit TFisBALRamuza(QObject* AOwner);
    void LeSerial(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
    bool EnviarPrecoKg(velk::Currency aValor, int aMillisecTimeOut) override;
    QByteArray Protocolo() const { return fpProtocolo; }

protected:
    QByteArray fpProtocolo;
    int fpDecimais = 1000;
};

class TFisBALToledo2090 : public TFisBALClass {
public:
    explicit TFisBALToledo2090(QObject* AOwner);
    void SolicitarPeso() override;
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALToledo2090N : public TFisBALClass {
public:
    explicit TFisBALToledo2090N(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

// Reads that must agree: N answers ended by CR; the weight holds when the
// last three are equal, otherwise the scale is taken as unstable.
class TFisBALLeiturasIguais : public TFisBALClass {
public:
    TFisBALLeiturasIguais(QObject* AOwner, int leituras, bool erroNaResposta);
    void LeSerial(int MillisecTimeOut) override;

private:
    int m_leituras;
    bool m_erroNaResposta;
};

class TFisBALToledo2180 : public TFisBALLeiturasIguais {
public:
    explicit TFisBALToledo2180(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALToledoTi420 : public TFisBALToledo2180 {
public:
    explicit TFisBALToledoTi420(QObject* AOwner);
};

class TFisBALLucasTec : public TFisBALLeiturasIguais {
public:
    explicit TFisBALLucasTec(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALToledo9091_8530_8540 : public TFisBALClass {
public:
    explicit TFisBALToledo9091_8530_8540(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALToledoBCS21 : public TFisBALClass {
public:
    explicit TFisBALToledoBCS21(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;

protected:
    int fpDecimais = 1000; // kept as the scale's setting; the answers carry their mark
};
