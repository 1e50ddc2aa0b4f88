/*
 * Declares drivers that turn the bytes of a scale into a weight, on top of TFisBALClass. A read
 * starts at LePeso, which may ask through SolicitarPeso, take bytes in LeSerial and have them
 * parsed by InterpretarRepostaPeso; an override changes its own step and leaves the others to the
 * base. The double that comes back is a weight or a PesoBAL status, so a caller must test for a
 * status before using it as a weight.
 */
#pragma once
// Scale drivers of the other makers: each replaces only the request, the
// read, the reading strategy or the parser its scale needs.
#include "UFisBALClass.h"

// Asks again (with the request) while the scale reports an unstable weight.
class TFisBALEmLaco : public TFisBALClass {
public:
    using TFisBALClass::TFisBALClass;
    double LePeso(int MillisecTimeOut) override;
};

// Takes its loop from TFisBALEmLaco, so an unsteady answer has to leave this parser as the
// unstable status for the scale to be asked again.
class TFisBALFilizola : public TFisBALEmLaco {
public:
    explicit TFisBALFilizola(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

// Replaces request and parser while LePeso and LeSerial stay those of TFisBALClass; the bytes sent
// and the layout parsed have to match.
class TFisBALMagna : public TFisBALClass {
public:
    explicit TFisBALMagna(QObject* AOwner);
    void SolicitarPeso() override;
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALDigitron : public TFisBALClass {
public:
    explicit TFisBALDigitron(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

// Not derived from TFisBALDigitron, so a change to that parser does not reach this one.
class TFisBALDigitron_UL : public TFisBALClass {
public:
    explicit TFisBALDigitron_UL(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALMagellan : public TFisBALClass {
public:
    explicit TFisBALMagellan(QObject* AOwner);
    void SolicitarPeso() override;
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
    int Decimais() const { return fpDecimais; }

protected:
    // Divisor of the weight, three places at 1000: 1250 becomes 1.250.
    int fpDecimais = 1000;
};

// Sends by itself: read in a loop without a request.
class TFisBALLider : public TFisBALClass {
public:
    explicit TFisBALLider(QObject* AOwner);
    double LePeso(int MillisecTimeOut) override;
    void LeSerial(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

// Shares the loop of TFisBALEmLaco with Filizola, Muller and MarelCG62XL; a change to that LePeso
// alters all four.
class TFisBALRinnert : public TFisBALEmLaco {
public:
    explicit TFisBALRinnert(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALMuller : public TFisBALEmLaco {
public:
    explicit TFisBALMuller(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALSaturno : public TFisBALClass {
public:
    explicit TFisBALSaturno(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALAFTS : public TFisBALClass {
public:
    explicit TFisBALAFTS(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALMicheletti : public TFisBALClass {
public:
    explicit TFisBALMicheletti(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALAlfa : public TFisBALClass {
public:
    explicit TFisBALAlfa(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALMarelCG62XL : public TFisBALEmLaco {
public:
    explicit TFisBALMarelCG62XL(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

// Precision and Lenke send by themselves: no request, a pause, one read.
class TFisBALPrecision : public TFisBALClass {
public:
    explicit TFisBALPrecision(QObject* AOwner);
    // The empty body keeps the request from being sent: without this override the one of
    // TFisBALClass would go out.
    void SolicitarPeso() override {}
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALLenkeLK2500 : public TFisBALClass {
public:
    explicit TFisBALLenkeLK2500(QObject* AOwner);
    // Must stay empty for the same reason as in TFisBALPrecision.
    void SolicitarPeso() override {}
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALCapital : public TFisBALClass {
public:
    explicit TFisBALCapital(QObject* AOwner);
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

// ENQ, then "D05"; the generic parser.
class TFisBALMarte : public TFisBALClass {
public:
    explicit TFisBALMarte(QObject* AOwner);
    void SolicitarPeso() override;
};

// Replaces all four steps, so a change to them in TFisBALClass does not reach this scale unless an
// override calls the base.
class TFisBALWeighTRUTest : public TFisBALClass {
public:
    explicit TFisBALWeighTRUTest(QObject* AOwner);
    void SolicitarPeso() override;
    void LeSerial(int MillisecTimeOut) override;
    double LePeso(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
};

class TFisBALSiciliano : public TFisBALClass {
public:
    explicit TFisBALSiciliano(QObject* AOwner);
    void LeSerial(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
    // Returns a copy, so a name taken before a read does not change with the next one.
    QByteArray Protocolo() const { return fpProtocolo; }

protected:
    QByteArray fpProtocolo;
};

class TFisBALTrentin : public TFisBALClass {
public:
    explicit TFisBALTrentin(QObject* AOwner);
    double LePeso(int MillisecTimeOut) override;
    void LeSerial(int MillisecTimeOut) override;
    double InterpretarRepostaPeso(const QByteArray& aResposta) override;
    QByteArray Protocolo() const { return fpProtocolo; }

protected:
    QByteArray fpProtocolo;
    // Starts like the divisor of TFisBALMagellan but has no public getter; only this class and
    // classes derived from it can use it.
    int fpDecimais = 1000;
};
