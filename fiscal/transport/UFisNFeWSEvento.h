#pragma once
// Sending a batch of events (above all the cancellation of an NFC-e): each
// event signed on its own, the batch and every event's detail validated
// against the published schemas before anything is sent, and for every event
// the authority registers the processed-event document procEventoNFe.
#include "UFisConversaoGeral.h"
#include "UFisNFeWebServices.h"
#include "UFisRetEnvEvento.h"

#include <QString>
#include <memory>

namespace velk {

class TEventoNFe;

class TNFeEnvEvento : public TNFeWebService {
public:
    // AEvento is the component's event list; the service does not own it.
    TNFeEnvEvento(TFisNFe* AOwner, TEventoNFe& AEvento);
    ~TNFeEnvEvento() override;

    QString ClassName() const override { return QStringLiteral("TNFeEnvEvento"); }
    // Resets the answer; idLote stays.
    void Clear() override;

    qint64 idLote() const { return FidLote; }
    void SetidLote(qint64 valor) { FidLote = valor; }
    int cStat() const { return FcStat; }
    const QString& xMotivo() const { return FxMotivo; }
    TFisTipoAmbiente TpAmb() const { return FTpAmb; }
    // The last answer, one result per event; replaced by every call.
    TRetEventoNFe& EventoRetorno() const { return *FEventoRetorno; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString ObterPrefixoArquivo() override;

private:
    // Schema and the validations before sending.
    void ValidarLote(const QByteArray& xmlEnvio, const std::vector<TSchemaNFe>& esquemas,
                     bool todosComEsquema);

    TEventoNFe& FEvento;
    qint64 FidLote = 0;
    int FcStat = 0;
    QString FxMotivo;
    TFisTipoAmbiente FTpAmb = taProducao;
    QString FCNPJ;
    QString FIE;
    std::unique_ptr<TRetEventoNFe> FEventoRetorno;
};

// The detail schema of an event type; false for a type that has none.
bool SchemaDoEvento(TFisTipoEvento tipo, TSchemaNFe& esquema);

} // namespace velk
