#pragma once
// Reads the tax authority's answer to the consultation of a document
// (retConsSitNFe): its status, authorisation protocol, cancellation data and
// the events registered for it. The synchronous answer to a submission is read
// by the same reader once its root is renamed.
#include "UFisConversaoGeral.h"
#include "UFisNFeConversao.h"
#include "UFisObjectList.h"
#include "UFisRetEnvEvento.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace velk {

// The protocol of one document in an answer.
class TProcDFe {
public:
    TProcDFe(TpcnVersaoDF AVersao, const QString& ATagDFe, const QString& ATagGrupo,
             const QString& ANamespace);

    TpcnVersaoDF Versao() const { return FVersao; }
    const QString& TagDFe() const { return FTagDFe; }
    const QString& TagGrupo() const { return FTagGrupo; }
    const QString& Namespace() const { return FNamespace; }

    QString Id;
    TFisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString chDFe;
    double dhRecbto = 0;
    QString nProt;
    QString digVal;
    int cStat = 0;
    QString xMotivo;
    int cMsg = 0;
    QString xMsg;
    QString PathDFe;
    QString PathRetConsReciDFe;
    QString PathRetConsSitDFe;
    QString XML_DFe;
    QString XML_prot;

private:
    TpcnVersaoDF FVersao;
    QString FTagDFe;
    QString FTagGrupo;
    QString FNamespace;
};

// The cancellation data of a consultation answer.
struct TRetCancNFe {
    QString versao;
    TFisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    QString chNFE;
    double dhRecbto = 0;
    QString nProt;
};

struct TRetEventoNFeCollectionItem {
    TRetEventoNFe RetEventoNFe;
};
class TRetEventoNFeCollection : public TFisObjectList<TRetEventoNFeCollectionItem> {};

class TRetConsSitNFe {
public:
    explicit TRetConsSitNFe(TpcnVersaoDF Versao = ve400);
    TRetConsSitNFe(const TRetConsSitNFe&) = delete;
    TRetConsSitNFe& operator=(const TRetConsSitNFe&) = delete;

    // Input: the answer text (UTF-8 bytes).
    QByteArray XmlRetorno;

    QString versao;
    TFisTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    double dhRecbto = 0;
    QString chNfe;
    QString nRec;
    TProcDFe protNFe;
    QByteArray XMLprotNFe; // the protNFe element as the answer carried it
    TRetCancNFe retCancNFe;
    // One item per procEventoNFe of the answer; absent until the first reading.
    TRetEventoNFeCollection* procEventoNFe() const { return FprocEventoNFe.get(); }

    // Reads XmlRetorno. False when it is empty or not XML; what was read
    // before a failure stays.
    bool LerXml();

private:
    std::unique_ptr<TRetEventoNFeCollection> FprocEventoNFe;
};

} // namespace velk
