#pragma once
// Base of the DOM writers: one typed field at a time into an element of the
// writer's document, formatted and checked by its kind, size and occurrence.
// Field problems never raise: they become alert lines the caller reads after
// generation. Also the matching typed readings of a DOM element.
#include "UFisCampo.h"
#include "UFisXml.h"

#include <QAnyStringView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>

namespace velk {

class TFisXmlWriterOptions {
public:
    virtual ~TFisXmlWriterOptions() = default;

    QChar DecimalChar = u'.';
    bool SomenteValidar = false; // only check: no element is returned
    bool RetirarEspacos = true;
    bool RetirarAcentos = true;
    bool IdentarXML = false; // the caller's wish; the base does not indent
    bool SuprimirDecimais = false;
    QString FormatoAlerta = QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    QString QuebraLinha = QStringLiteral(";");
};

class TFisXmlWriter {
public:
    // The document starts without root and with save options {no declaration,
    // no empty-element tags}.
    TFisXmlWriter();
    virtual ~TFisXmlWriter();
    TFisXmlWriter(const TFisXmlWriter&) = delete;
    TFisXmlWriter& operator=(const TFisXmlWriter&) = delete;

    TFisXmlDocument& Document() const { return *FDocument; }
    QStringList& ListaDeAlertas() { return FListaDeAlertas; }
    const QStringList& ListaDeAlertas() const { return FListaDeAlertas; }
    // The options object of the writer, made by CriarOpcoes on first use.
    TFisXmlWriterOptions& Opcoes();
    const QString& PrefixoPadrao() const { return FPrefixoPadrao; }
    void SetPrefixoPadrao(const QString& prefixo) { FPrefixoPadrao = prefixo; }

    // A stand-alone element named PrefixoPadrao + ":" + AName when a default
    // prefix is set.
    virtual TFisXmlElemento CreateWriterElement(const QString& AName,
                                                const QString& ANamespace = {},
                                                const QString& APrefix = {});
    // One typed field as a stand-alone element, or none when nothing is to be
    // written; the caller appends it where it belongs. `valor` holds a text, a
    // number, a velk::Currency (QVariant::fromValue), a QDate / QDateTime /
    // QTime or a day count since 1899-12-30.
    virtual TFisXmlElemento
    // ID, TAG and Descricao are views: literals pass without being copied.
    AppendTypedField(TFisTipoCampo Tipo, QAnyStringView ID, QAnyStringView TAG, int16_t min,
                     int16_t max, int16_t ocorrencias, const QVariant& valor,
                     QAnyStringView Descricao = {}, bool ParseTextoXML = true,
                     const QString& Atributo = {});
    virtual bool GerarXml() = 0;
    // File name of the generated document; writers give their own.
    virtual QString ObterNomeArquivo() const { return {}; }

    // A CPF element (1 to 11 characters) or a CNPJ element by the length of
    // the number, with validity alerts.
    TFisXmlElemento AppendCnpjCpfField(const QString& ID1, const QString& ID2,
                                       const QString& CNPJCPF, int16_t ocorrencias,
                                       bool PreencheZeros = true);
    // A CNPJ element of a Brazilian party, or an empty one for another country.
    TFisXmlElemento AppendCnpjField(const QString& ID, const QString& CNPJ, int cPais,
                                    bool obrigatorio);
    // Formats one alert with FormatoAlerta; a blank message adds nothing.
    void AddWriterAlert(const QString& ID, const QString& TAG, const QString& Descricao,
                        const QString& Alerta);

protected:
    virtual std::unique_ptr<TFisXmlWriterOptions> CriarOpcoes() = 0;

private:
    QStringList FListaDeAlertas;
    std::unique_ptr<TFisXmlDocument> FDocument;
    std::unique_ptr<TFisXmlWriterOptions> FOpcoes;
    QString FPrefixoPadrao;
};

// The trimmed text of a node (none counts as empty) as a value of its kind:
// QString for texts, int / qlonglong for integers, double for decimals,
// QDateTime for dates (the null QDateTime is the empty date), QTime for times,
// bool for booleans. A text that forms no date raises EConvertError.
QVariant LerConteudoTipado(const TFisXmlNode* no, TFisTipoCampo tipo);
// The same reading of a decimal kind (tcDe1 .. tcDe10) for the fixed-point
// money and quantity fields: exact, never through a binary double; 0 when the
// text is empty or no number.
Currency LerConteudoMoeda(const TFisXmlNode* no, TFisTipoCampo tipo);
// The trimmed text of the child "CNPJ", or of the child "CPF" when that is empty.
QString LerCNPJCPF(const TFisXmlNode* no);
QString ObterConteudoAtributo(const TFisXmlAttribute* atributo);
// "True" when the text is "true" in any letter case, else "False".
QString NormalizarBooleano(const QString& texto);
// Text clean-up of written fields: plain ASCII (with `acentos`), double spaces
// collapsed (with `espacos`), line breaks replaced by `quebra` (with
// `quebraLinha`), trimmed.
QString TratarTextoXml(bool espacos, const QString& texto, bool acentos, const QString& quebra,
                       bool quebraLinha);

} // namespace velk
