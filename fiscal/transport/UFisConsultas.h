#pragma once
// The document consultation request (consSitNFe) and the taxpayer registry
// query (ConsCad).
#include "UFisConversaoGeral.h"

#include <QString>

namespace velk {

class TConsSitNFe {
public:
    QString GerarXML() const;
    // The key from its first two consecutive digits on, then "-ped-sit.xml".
    QString ObterNomeArquivo() const;

    TFisTipoAmbiente tpAmb = taProducao;
    QString chNFe;
    QString Versao;
};

class TConsCad {
public:
    // Exactly one identifier: IE, else CNPJ, else CPF (written even when empty).
    QString GerarXML() const;

    QString UF;
    QString IE;
    QString CNPJ;
    QString CPF;
    QString Versao;
};

} // namespace velk
