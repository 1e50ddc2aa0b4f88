#pragma once
// Sending the loaded documents to the tax authority for authorisation, as one
// batch, and fetching the result of a batch processed later by its receipt
// number. An accepted protocol is written back into its note, whose XML
// becomes the authorised document (nfeProc) and is saved when the settings ask.
#include "UFisNFeWebServices.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace velk {

class NotaFiscal;
class TNotasFiscais;
class TRetConsSitNFe;
class TretEnvDFe;
class TRetConsReciDFe;

// One document's protocol as an answer gave it.
struct TProtocoloNFe {
    TFisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString chNFe;
    double dhRecbto = 0;
    QString nProt;
    QString digVal;
    int cStat = 0;
    QString xMotivo;
    int cMsg = 0;
    QString xMsg;
    QByteArray XML; // the protNFe element
};

// Writes a protocol into a note: its protocol record always; for an accepted
// status (100, 120, 150) the note's XML becomes the nfeProc of its signed XML
// and the protocol, saved when the settings ask. With Geral.ValidarDigest a
// digVal different from the note's digest raises and changes nothing. A
// protocol text that composes no nfeProc leaves the signed XML in place.
void GravarProtocoloNaNota(TFisNFe& componente, NotaFiscal& nota, const TProtocoloNFe& protocolo,
                           const QString& versaoServico, const TGeradorOpcoes& opcoes);

class TNFeRecepcao : public TNFeWebService {
public:
    TNFeRecepcao(TFisNFe* AOwner, TNotasFiscais& ANotasFiscais);
    ~TNFeRecepcao() override;

    QString ClassName() const override { return QStringLiteral("TNFeRecepcao"); }
    // Resets the results; Lote, Sincrono and Zipado stay.
    void Clear() override;

    QString Lote() const { return FLote.trimmed(); }
    void SetLote(const QString& valor) { FLote = valor; }
    bool Sincrono() const { return FSincrono; }
    void SetSincrono(bool valor) { FSincrono = valor; }
    bool Zipado() const { return FZipado; }
    void SetZipado(bool valor) { FZipado = valor; }

    QString Recibo() const { return FRecibo.trimmed(); }
    const QString& versao() const { return Fversao; }
    TFisTipoAmbiente TpAmb() const { return FTpAmb; }
    const QString& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    int cUF() const { return FcUF; }
    const QString& xMotivo() const { return FxMotivo; }
    double dhRecbto() const { return FdhRecbto; }
    int TMed() const { return FTMed; }
    const QString& Protocolo() const { return FProtocolo; }

protected:
    void PrepararServico() override;
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString ObterPrefixoArquivo() override;

private:
    bool LeituraAssincrona() const;
    bool TratarRespostaSincrona();

    TNotasFiscais& FNotasFiscais;
    TpcnVersaoDF FVersaoDF = ve400;
    std::unique_ptr<TRetConsSitNFe> FRetornoSincrono;
    std::unique_ptr<TretEnvDFe> FRetornoAssincrono;

    QString FLote;
    bool FSincrono = false;
    bool FZipado = false;
    QString FRecibo;
    QString Fversao;
    TFisTipoAmbiente FTpAmb = taProducao;
    QString FverAplic;
    int FcStat = 0;
    int FcUF = 0;
    QString FxMotivo;
    double FdhRecbto = 0;
    int FTMed = 0;
    QString FProtocolo;
};

class TNFeRetRecepcao : public TNFeWebService {
public:
    TNFeRetRecepcao(TFisNFe* AOwner, TNotasFiscais& ANotasFiscais);
    ~TNFeRetRecepcao() override;

    QString ClassName() const override { return QStringLiteral("TNFeRetRecepcao"); }
    // Resets the results (Recibo stays) after emptying the protocol data of the
    // notes the previous answer gave protocols for.
    void Clear() override;
    // Queries until the batch is no longer in processing, at most Tentativas
    // + 1 times; true when at least one note came back confirmed.
    bool Executar() override;

    QString Recibo() const { return FRecibo.trimmed(); }
    void SetRecibo(const QString& valor) { FRecibo = valor; }
    const QString& Protocolo() const { return FProtocolo; }
    const QString& ChaveNFe() const { return FChaveNFe; }
    const QString& versao() const { return Fversao; }
    TFisTipoAmbiente TpAmb() const { return FTpAmb; }
    const QString& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    int cUF() const { return FcUF; }
    const QString& xMotivo() const { return FxMotivo; }
    int cMsg() const { return FcMsg; }
    const QString& xMsg() const { return FxMsg; }
    TRetConsReciDFe& NFeRetorno() const { return *FNFeRetorno; }

protected:
    void PrepararServico() override;
    void EncerrarServico() override;
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString ObterPrefixoArquivo() override { return Recibo(); }
    // The results of the previous query, without touching the notes.
    void LimparResultado();

private:
    bool TratarProtocolos();

    TNotasFiscais& FNotasFiscais;
    TpcnVersaoDF FVersaoDF = ve400;
    std::unique_ptr<TRetConsReciDFe> FNFeRetorno;
    TSSLType FSSLTypeAntes = LT_TLSv1_2;
    QString FHeaderAntes;

    QString FRecibo;
    QString FProtocolo;
    QString FChaveNFe;
    QString Fversao;
    TFisTipoAmbiente FTpAmb = taProducao;
    QString FverAplic;
    int FcStat = 0;
    int FcUF = 0;
    QString FxMotivo;
    int FcMsg = 0;
    QString FxMsg;
};

// One query of a receipt the caller holds: no polling, and the notes stay
// as they are; the answer is kept in NFeRetorno.
class TNFeRecibo : public TNFeRetRecepcao {
public:
    TNFeRecibo(TFisNFe* AOwner, TNotasFiscais& ANotasFiscais);

    QString ClassName() const override { return QStringLiteral("TNFeRecibo"); }
    void Clear() override;
    // True when the authority answers 104 (batch processed).
    bool Executar() override;

protected:
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString ObterPrefixoArquivo() override { return TNFeWebService::ObterPrefixoArquivo(); }
};

} // namespace velk
