#pragma once
// The event request document envEvento: a batch of events about issued
// documents, each an evento element with its infEvento and, when the event
// carries one, its signature. Data problems become alerts; the document is
// always written.
#include "UFisInfEvento.h"
#include "UFisValidacao.h"
#include "UFisXmlWriter.h"

#include <QByteArray>
#include <QString>

namespace velk {

class TEventoNFe : public TFisXmlWriter {
public:
    TEventoNFe();
    ~TEventoNFe() override;

    // Builds the batch into XmlEnvio and writes each event's computed id.
    bool GerarXml() override;
    using TFisXmlWriter::ObterNomeArquivo;
    // File name of a batch of that type; raises EventoException for a type
    // without one.
    QString ObterNomeArquivo(TFisTipoEvento tpEvento) const;

    TInfEventoCollection& Evento() { return FEvento; }
    const TInfEventoCollection& Evento() const { return FEvento; }

    qint64 idLote = 0;
    // Written in every version place of the document.
    QString Versao;
    // The last document, UTF-8 without line breaks.
    QByteArray XmlEnvio;
    // Zone of the UTC offset written after dhEvento.
    TTimeZoneConf TimeZoneConf;

protected:
    std::unique_ptr<TFisXmlWriterOptions> CriarOpcoes() override;

private:
    std::unique_ptr<TFisXmlNode> GerarEvento(TInfEventoCollectionItem& item);
    std::unique_ptr<TFisXmlNode> GerarInfEvento(TInfEvento& evento);
    std::unique_ptr<TFisXmlNode> GerarDetEvento(const TInfEvento& evento);
    QString DataHoraEvento(const TInfEvento& evento) const;
    // A date-time as local time of a state, written as dhEvento is.
    QString DataHoraLocal(double dias, const QString& uf) const;
    // The detail groups of the types other than the cancellation.
    void GerarDetOutros(TFisXmlNode* no, const TInfEvento& evento);
    void GerarDestEPEC(TFisXmlNode* no, const TInfEvento& evento);
    void GerarDetPag(TFisXmlNode* no, const TDetEvento& det);
    void GerarGruposReforma(TFisXmlNode* no, const TInfEvento& evento);
    // Alert for a repeated group holding more than its maximum.
    void VerificaMaximo(int quantidade, int maximo, const QString& tag);
    void Campo(TFisXmlNode* pai, TFisTipoCampo tipo, const QString& id, const QString& tag,
               int16_t min, int16_t max, int16_t ocorrencias, const QVariant& valor,
               const QString& descricao = {});
    // Appends a field when the writer gives one.
    void Anexa(TFisXmlNode* pai, std::unique_ptr<TFisXmlNode> filho);

    TInfEventoCollection FEvento;
};

} // namespace velk
