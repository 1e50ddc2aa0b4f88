#pragma once
// The NFC-e security code (CSC) administration messages: the request
// (admCscNFCe) and the authority's answer (retAdmCscNFCe) with the codes.
#include "UFisConversaoEvento.h"
#include "UFisConversaoGeral.h"
#include "UFisObjectList.h"

#include <QByteArray>
#include <QString>

namespace velk {

class TAdmCSCNFCe {
public:
    // The request; the code to revoke goes only with ioRevogaCSC.
    QString GerarXML() const;

    QString Versao;
    TFisTipoAmbiente tpAmb = taHomologacao;
    TpcnIndOperacao indOp = ioConsultaCSC;
    QString raizCNPJ;
    int idCsc = 0;
    QString codigoCsc;
};

struct TDadosCscCollectionItem {
    int idCsc = 0;
    QString codigoCsc;
};
class TDadosCscCollection : public TFisObjectList<TDadosCscCollectionItem> {};

class TRetAdmCSCNFCe {
public:
    // Reads XmlRetorno; false when it is empty or not XML.
    bool LerXml();

    QByteArray XmlRetorno;

    QString versao;
    TFisTipoAmbiente tpAmb = taHomologacao;
    TpcnIndOperacao indOp = ioConsultaCSC;
    int cStat = 0;
    QString xMotivo;
    TDadosCscCollection dadosCsc;
};

} // namespace velk
