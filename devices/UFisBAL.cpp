/*
 * Reads weights from a shop scale through a driver object picked by model. TFisBAL owns the
 * device, a timer and the current driver, and passes requests on to that driver. A weight arrives
 * in two ways, by a direct call to LePeso or by the timer, which reads when bytes are waiting, and
 * both report to the fsOnLePeso handler. The model can only change while the scale is inactive.
 * Whether the timer runs is decided in SetIntervalo, which the other methods call again after
 * changing something it depends on.
 */
#include "UFisBAL.h"

#include "UFisBALModelos.h"
#include "UFisBALToledo.h"
#include "UFisBALUrano.h"
#include "UFisBALWeightech.h"
#include "UFisDevice.h"

// Apart from balNenhum at index 0 and balGenerica at index 16, the names follow the order of the
// cases in CriaDriverBAL. A new model needs an entry in both places; with no case there it would
// quietly get the base driver.
QStringList NomesModelosBAL() {
    return {QStringLiteral("balNenhum"),
            QStringLiteral("balFilizola"),
            QStringLiteral("balToledo"),
            QStringLiteral("balToledo2090"),
            QStringLiteral("balToledo2180"),
            QStringLiteral("balUrano"),
            QStringLiteral("balLucasTec"),
            QStringLiteral("balMagna"),
            QStringLiteral("balDigitron"),
            QStringLiteral("balMagellan"),
            QStringLiteral("balUranoPOP"),
            QStringLiteral("balLider"),
            QStringLiteral("balRinnert"),
            QStringLiteral("balMuller"),
            QStringLiteral("balSaturno"),
            QStringLiteral("balAFTS"),
            QStringLiteral("balGenerica"),
            QStringLiteral("balLibratek"),
            QStringLiteral("balMicheletti"),
            QStringLiteral("balAlfa"),
            QStringLiteral("balToledo9091_8530_8540"),
            QStringLiteral("balWeightechWT1000"),
            QStringLiteral("balMarelCG62XL"),
            QStringLiteral("balWeightechWT3000_ABS"),
            QStringLiteral("balToledo2090N"),
            QStringLiteral("balToledoBCS21"),
            QStringLiteral("balPrecision"),
            QStringLiteral("balDigitron_UL"),
            QStringLiteral("balLibratekWT3000IR"),
            QStringLiteral("balToledoTi420"),
            QStringLiteral("balWeightechWT27R_ETH"),
            QStringLiteral("balCapital"),
            QStringLiteral("balMarte"),
            QStringLiteral("balLenkeLK2500"),
            QStringLiteral("balWeighTRUTest"),
            QStringLiteral("balUranoUDC"),
            QStringLiteral("balSiciliano"),
            QStringLiteral("balTrentin"),
            QStringLiteral("balWeightechWT3000IR_ABS"),
            QStringLiteral("balRamuza")};
}

// The result is never null, as unlisted values get a plain TFisBALClass. The caller owns the
// driver, which receives dono as a plain pointer, so the TFisBAL must outlive it.
std::unique_ptr<TFisBALClass> CriaDriverBAL(TFisBALModelo modelo, TFisBAL* dono) {
    switch (modelo) {
    case balFilizola:
        return std::make_unique<TFisBALFilizola>(dono);
    case balToledo:
        return std::make_unique<TFisBALToledo>(dono);
    case balToledo2090:
        return std::make_unique<TFisBALToledo2090>(dono);
    case balToledo2180:
        return std::make_unique<TFisBALToledo2180>(dono);
    case balUrano:
        return std::make_unique<TFisBALUrano>(dono);
    case balLucasTec:
        return std::make_unique<TFisBALLucasTec>(dono);
    case balMagna:
        return std::make_unique<TFisBALMagna>(dono);
    case balDigitron:
        return std::make_unique<TFisBALDigitron>(dono);
    case balMagellan:
        return std::make_unique<TFisBALMagellan>(dono);
    case balUranoPOP:
        return std::make_unique<TFisBALUranoPOP>(dono);
    case balLider:
        return std::make_unique<TFisBALLider>(dono);
    case balRinnert:
        return std::make_unique<TFisBALRinnert>(dono);
    case balMuller:
        return std::make_unique<TFisBALMuller>(dono);
    case balSaturno:
        return std::make_unique<TFisBALSaturno>(dono);
    case balAFTS:
        return std::make_unique<TFisBALAFTS>(dono);
    case balLibratek:
        return std::make_unique<TFisBALLibratek>(dono);
    case balMicheletti:
        return std::make_unique<TFisBALMicheletti>(dono);
    case balAlfa:
        return std::make_unique<TFisBALAlfa>(dono);
    case balToledo9091_8530_8540:
        return std::make_unique<TFisBALToledo9091_8530_8540>(dono);
    case balWeightechWT1000:
        return std::make_unique<TFisBALWeightechWT1000>(dono);
    case balMarelCG62XL:
        return std::make_unique<TFisBALMarelCG62XL>(dono);
    case balWeightechWT3000_ABS:
        return std::make_unique<TFisBALWeightechWT3000_ABS>(dono);
    case balToledo2090N:
        return std::make_unique<TFisBALToledo2090N>(dono);
    case balToledoBCS21:
        return std::make_unique<TFisBALToledoBCS21>(dono);
    case balPrecision:
        return std::make_unique<TFisBALPrecision>(dono);
    case balDigitron_UL:
        return std::make_unique<TFisBALDigitron_UL>(dono);
    case balLibratekWT3000IR:
        return std::make_unique<TFisBALLibratekWT3000IR>(dono);
    case balToledoTi420:
        return std::make_unique<TFisBALToledoTi420>(dono);
    case balWeightechWT27R_ETH:
        return std::make_unique<TFisbalWeightechWT27R_ETH>(dono);
    case balCapital:
        return std::make_unique<TFisBALCapital>(dono);
    case balMarte:
        return std::make_unique<TFisBALMarte>(dono);
    case balLenkeLK2500:
        return std::make_unique<TFisBALLenkeLK2500>(dono);
    case balWeighTRUTest:
        return std::make_unique<TFisBALWeighTRUTest>(dono);
    case balUranoUDC:
        return std::make_unique<TFisBALUranoUDC>(dono);
    case balSiciliano:
        return std::make_unique<TFisBALSiciliano>(dono);
    case balTrentin:
        return std::make_unique<TFisBALTrentin>(dono);
    case balWeightechWT3000IR_ABS:
        return std::make_unique<TFisBALWeightechWT3000IR_ABS>(dono);
    case balRamuza:
        return std::make_unique<TFisBALRamuza>(dono);
    default: // balNenhum, balGenerica and any ordinal outside the list
        return std::make_unique<TFisBALClass>(dono);
    }
}

TFisBAL::TFisBAL(QObject* AOwner) : QObject(AOwner) {
    fsDevice = new TFisDevice(this);
    fsDevice->setObjectName(QStringLiteral("FisDevice"));
    fsDevice->SetPorta(QStringLiteral("COM1"));
    fsDevice->TimeOut = 1000;
    fsTimer = new QTimer(this);
    fsTimer->setInterval(fsIntervalo);
    // With this as context object, Qt drops the connection when the TFisBAL is destroyed, so the
    // lambda cannot run on a dead object. Setting the interval does not start the timer.
    connect(fsTimer, &QTimer::timeout, this, [this] { MonitorarTimer(); });
    // A base driver from the start means the forwarding methods have an object to call before any
    // model is chosen.
    fsBAL = std::make_unique<TFisBALClass>(this);
}

TFisBAL::~TFisBAL() {
    // An exception leaving a destructor would end the program, so a failure while switching off is
    // swallowed here.
    try {
        Desativar();
    } catch (...) {
    }
    fsTimer->stop();
    // The driver goes first, while the device still exists; the device and the timer are children
    // of this object and are deleted later by QObject.
    fsBAL.reset();
}

QString TFisBAL::Porta() const {
    return fsDevice->Porta();
}

void TFisBAL::SetPorta(const QString& porta) {
    fsDevice->SetPorta(porta);
}

void TFisBAL::SetModelo(TFisBALModelo Value) {
    // Setting the current model again does nothing, and so is allowed even while the scale is
    // active.
    if (Value == fsModelo)
        return;
    if (fsAtivo)
        throw EFisBALException("Não é possível mudar o Modelo com FisBAL Ativo");
    // Log file, log handler and positions live in the driver, so they are read out before the old
    // one is destroyed and handed to its successor below.
    const QString arqLog = fsBAL ? fsBAL->ArqLOG() : QString();
    const TFisGravarLog gravarLog = fsBAL ? fsBAL->OnGravarLog() : TFisGravarLog();
    const int posIni = fsBAL ? fsBAL->PosIni() : 0;
    const int posFim = fsBAL ? fsBAL->PosFim() : 0;
    fsBAL.reset();
    fsBAL = CriaDriverBAL(Value, this);
    // Positions nobody set (0 and 0) leave the new driver's own ones (Libratek's 7 and 9).
    if (posIni != 0 || posFim != 0) {
        fsBAL->SetPosIni(posIni);
        fsBAL->SetPosFim(posFim);
    }
    fsBAL->SetArqLOG(arqLog);
    fsBAL->SetOnGravarLog(gravarLog);
    fsModelo = Value;
}

void TFisBAL::SetIntervalo(int Value) {
    // Negative values become 0, and 0 means no polling: SetIntervalo(-5) stores 0 and stops the
    // timer. Otherwise the timer runs only if monitoring is wanted and the scale is active, and
    // starting it while it runs begins the interval anew.
    fsTimer->setInterval(std::max(Value, 0));
    fsIntervalo = fsTimer->interval();
    if (fsMonitorarBalanca && fsAtivo && fsIntervalo > 0)
        fsTimer->start();
    else
        fsTimer->stop();
}

void TFisBAL::SetMonitorarBalanca(bool Value) {
    fsMonitorarBalanca = Value;
    // Passes the unchanged interval just to have the timer rule applied to the new flag.
    SetIntervalo(fsIntervalo);
}

void TFisBAL::SetAtivo(bool Value) {
    if (Value)
        Ativar();
    else
        Desativar();
}

void TFisBAL::Ativar() {
    if (fsAtivo)
        return;
    fsBAL->Ativar();
    // Set only after the driver has succeeded, so an exception leaves the scale inactive. It must
    // come before SetIntervalo, which starts the timer only when this flag is true.
    fsAtivo = true;
    SetIntervalo(fsIntervalo);
}

void TFisBAL::Desativar() {
    if (!fsAtivo)
        return;
    // Stopped first, so no tick can reach a driver that is being switched off.
    fsTimer->stop();
    fsBAL->Desativar();
    fsAtivo = false;
}

// Reads one weight and afterwards puts activation and monitoring back as they were. An inactive
// scale is switched on just for this reading, and polling is paused so that the timer does not
// take the answer's bytes.
double TFisBAL::LePeso(int MillisecTimeOut) {
    const bool estavaAtivo = fsAtivo;
    const bool monitorava = fsMonitorarBalanca;
    auto restaura = [&] {
        // Activation comes before the monitoring flag, so the timer is started again only if the
        // scale ends up active.
        SetAtivo(estavaAtivo);
        SetMonitorarBalanca(monitorava);
    };
    double resultado = 0;
    try {
        SetMonitorarBalanca(false);
        if (!estavaAtivo)
            Ativar();
        resultado = fsBAL->LePeso(MillisecTimeOut);
        if (fsOnLePeso)
            fsOnLePeso(fsBAL->UltimoPesoLido(), fsBAL->UltimaResposta());
    } catch (...) {
        try {
            restaura();
        } catch (...) {
            // the reading's own error is the one the caller must see
        }
        throw;
    }
    restaura();
    return resultado;
}

// Same borrowing of an inactive scale as in LePeso, but monitoring is left as it is.
bool TFisBAL::EnviarPrecoKg(velk::Currency aValor, int aMillisecTimeOut) {
    const bool estavaAtivo = fsAtivo;
    bool resultado = false;
    try {
        if (!estavaAtivo)
            Ativar();
        resultado = fsBAL->EnviarPrecoKg(aValor, aMillisecTimeOut);
    } catch (...) {
        try {
            SetAtivo(estavaAtivo);
        } catch (...) {
        }
        throw;
    }
    SetAtivo(estavaAtivo);
    return resultado;
}

void TFisBAL::SolicitarPeso() {
    // Passes the request on without activating the scale, unlike LePeso.
    fsBAL->SolicitarPeso();
}

double TFisBAL::InterpretarRepostaPeso(const QByteArray& aResposta) {
    return fsBAL->InterpretarRepostaPeso(aResposta);
}

void TFisBAL::MonitorarTimer() {
    // Paused during the reading, so a slow answer or a long handler cannot bring a second tick
    // into the middle of this one.
    fsTimer->stop();
    // With no bytes waiting the tick ends at once, without spending the read timeout of 500 on a
    // silent scale.
    if (fsDevice->Ativo() && fsDevice->BytesParaLer() > 0) {
        fsBAL->LeSerial(500);
        if (fsOnLePeso)
            fsOnLePeso(fsBAL->UltimoPesoLido(), fsBAL->UltimaResposta());
    }
    // On again by the interval's rule, so a handler that switched the scale
    // off is not undone.
    SetIntervalo(fsIntervalo);
}
