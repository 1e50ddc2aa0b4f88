#pragma once
// The document-distribution messages of the national service: the request
// (distDFeInt) and the answer (retDistDFeInt) with the documents it delivers,
// each one Base64 of gzip (docZip), unpacked here with what the download
// file names and folders need.
#include "UFisConversaoEvento.h"
#include "UFisConversaoGeral.h"
#include "UFisConversaoServicos.h"
#include "UFisObjectList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace velk {

class TDistDFeInt {
public:
    // The same message serves every document kind: its namespace, the group
    // that wraps it in the SOAP body and the tags of a query by key.
    TDistDFeInt(const QString& ANameSpace, const QString& AGrupo, const QString& ATagConsChave,
                const QString& ATagChave, bool AGerarcUFAutor);

    // The group holding the request. One query: by NSU when NSU is given,
    // else by key when the key is given, else from the last NSU on.
    QString GerarXML() const;

    QString Versao;
    TFisTipoAmbiente tpAmb = taHomologacao;
    int cUFAutor = 0;
    QString CNPJCPF;
    QString ultNSU;
    QString NSU;
    QString Chave;

private:
    QString FNameSpace;
    QString FGrupo;
    QString FTagConsChave;
    QString FTagChave;
    bool FGerarcUFAutor;
};

// One delivered document. The summary or document fields are those of the
// unpacked XML: key, issuer, state registration and date for documents,
// also event type, sequence and Id for events.
struct TdocZipCollectionItem {
    QString NSU;
    // Empty when the answer names a schema no kind of this system matches.
    std::optional<TSchemaDFe> schema;
    QString schemaTexto; // as the answer names it ("resNFe_v1.01.xsd")
    // The unpacked document, byte for byte; empty when it did not decode.
    QByteArray XML;
    // Full name of the file made for it (empty for schemas without one).
    QString NomeArq;

    QString chDFe;
    QString CNPJCPF;
    QString xNome;
    QString IE;
    QDateTime dhEmi; // emission date of a document, date of an event
    TFisTipoEvento tpEvento = teNaoMapeado;
    int nSeqEvento = 0;
    QString Id;
};
class TdocZipCollection : public TFisObjectList<TdocZipCollectionItem> {};

class TRetDistDFeInt {
public:
    // `ATipoDFe`: the kind whose event codes are read ("NFe").
    explicit TRetDistDFeInt(const QString& ATipoDFe = QStringLiteral("NFe"));

    // Reads XmlRetorno; false when it is empty or not XML. A document that
    // does not decode keeps an empty XML; the others are read.
    bool LerXml();

    QByteArray XmlRetorno;

    QString versao;
    TFisTipoAmbiente tpAmb = taHomologacao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    QDateTime dhResp;
    QString ultNSU;
    QString maxNSU;
    TdocZipCollection docZip;

private:
    void LerDocumento(TdocZipCollectionItem& item) const;

    QString FTipoDFe;
};

} // namespace velk
