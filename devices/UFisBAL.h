#pragma once
// The weighing-scale component: one serial device, one monitoring timer and
// one driver chosen by the scale model. Every reading ends in one number
// (UFisBALClass.h, PesoBAL) handed to OnLePeso.
#include "UCurrency.h"
#include "UFisBALClass.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class TFisDevice;

// The scale model; CAIXA.INDICE_BALANCA stores the ordinal.
enum TFisBALModelo : int {
    balNenhum,
    balFilizola,
    balToledo,
    balToledo2090,
    balToledo2180,
    balUrano,
    balLucasTec,
    balMagna,
    balDigitron,
    balMagellan,
    balUranoPOP,
    balLider,
    balRinnert,
    balMuller,
    balSaturno,
    balAFTS,
    balGenerica,
    balLibratek,
    balMicheletti,
    balAlfa,
    balToledo9091_8530_8540,
    balWeightechWT1000,
    balMarelCG62XL,
    balWeightechWT3000_ABS,
    balToledo2090N,
    balToledoBCS21,
    balPrecision,
    balDigitron_UL,
    balLibratekWT3000IR,
    balToledoTi420,
    balWeightechWT27R_ETH,
    balCapital,
    balMarte,
    balLenkeLK2500,
    balWeighTRUTest,
    balUranoUDC,
    balSiciliano,
    balTrentin,
    balWeightechWT3000IR_ABS,
    balRamuza
};
inline constexpr int QuantidadeModelosBAL = balRamuza + 1;

// The 40 names of the enumeration in ordinal order ("balNenhum" ...), as the
// settings window lists them.
QStringList NomesModelosBAL();

// Fired after every reading: the value and the raw answer.
using TFisBALLePeso = std::function<void(double Peso, const QByteArray& Resposta)>;

class TFisBAL : public QObject {
    Q_OBJECT
public:
    explicit TFisBAL(QObject* AOwner = nullptr);
    ~TFisBAL() override;

    TFisBALModelo Modelo() const { return fsModelo; }
    // Raises "Não é possível mudar o Modelo com FisBAL Ativo" while active.
    // The new driver restores the device's line defaults: set the speed after.
    void SetModelo(TFisBALModelo Value);
    // Any ordinal; those outside 1..39 give the generic driver.
    void SetModelo(int ordinal) { SetModelo(static_cast<TFisBALModelo>(ordinal)); }

    QString Porta() const;
    void SetPorta(const QString& porta);
    int Intervalo() const { return fsIntervalo; }
    void SetIntervalo(int Value);
    bool MonitorarBalanca() const { return fsMonitorarBalanca; }
    void SetMonitorarBalanca(bool Value);
    QString ArqLOG() const { return fsBAL->ArqLOG(); }
    void SetArqLOG(const QString& arq) { fsBAL->SetArqLOG(arq); }
    TFisGravarLog OnGravarLog() const { return fsBAL->OnGravarLog(); }
    void SetOnGravarLog(TFisGravarLog h) { fsBAL->SetOnGravarLog(std::move(h)); }
    int PosIni() const { return fsBAL->PosIni(); }
    void SetPosIni(int p) { fsBAL->SetPosIni(p); }
    int PosFim() const { return fsBAL->PosFim(); }
    void SetPosFim(int p) { fsBAL->SetPosFim(p); }
    TFisDevice* Device() const { return fsDevice; }
    TFisBALLePeso OnLePeso() const { return fsOnLePeso; }
    void SetOnLePeso(TFisBALLePeso h) { fsOnLePeso = std::move(h); }

    bool Ativo() const { return fsAtivo; }
    void SetAtivo(bool Value);
    double UltimoPesoLido() const { return fsBAL->UltimoPesoLido(); }
    QByteArray UltimaResposta() const { return fsBAL->UltimaResposta(); }
    QString ModeloStr() const { return fsBAL->ModeloStr(); }
    TFisBALClass* BAL() const { return fsBAL.get(); }
    // The monitoring timer (read-only, for the owner's checks).
    const QTimer& Timer() const { return *fsTimer; }

    void Ativar();
    void Desativar();
    // One weight, opening the port around it when the component is inactive;
    // monitoring is suspended meanwhile.
    double LePeso(int MillisecTimeOut);
    bool EnviarPrecoKg(velk::Currency aValor, int aMillisecTimeOut);
    void SolicitarPeso();

    virtual void MonitorarTimer();
    virtual double InterpretarRepostaPeso(const QByteArray& aResposta);

private:
    TFisDevice* fsDevice = nullptr; // child of the component
    QTimer* fsTimer = nullptr;      // child of the component
    bool fsAtivo = false;
    TFisBALModelo fsModelo = balNenhum;
    std::unique_ptr<TFisBALClass> fsBAL;
    TFisBALLePeso fsOnLePeso;
    bool fsMonitorarBalanca = false;
    int fsIntervalo = 200;
};

// The driver of a model (the generic one outside 1..39).
std::unique_ptr<TFisBALClass> CriaDriverBAL(TFisBALModelo modelo, TFisBAL* dono);
