#include "UFisProcNFe.h"

#include "UFisGerador.h"

namespace velk {

TProcNFe::TProcNFe() : FGerador(std::make_unique<TGerador>()) {}

TProcNFe::TProcNFe(const TProcNFe& Source) : TProcNFe() {
    Assign(Source);
}

TProcNFe& TProcNFe::operator=(const TProcNFe& Source) {
    Assign(Source);
    return *this;
}

TProcNFe::~TProcNFe() = default;

void TProcNFe::Assign(const TProcNFe& Source) {
    PathNFe = Source.PathNFe;
    PathRetConsReciNFe = Source.PathRetConsReciNFe;
    PathRetConsSitNFe = Source.PathRetConsSitNFe;
    tpAmb = Source.tpAmb;
    verAplic = Source.verAplic;
    chNFe = Source.chNFe;
    dhRecbto = Source.dhRecbto;
    nProt = Source.nProt;
    digVal = Source.digVal;
    cStat = Source.cStat;
    xMotivo = Source.xMotivo;
    Versao = Source.Versao;
    cMsg = Source.cMsg;
    xMsg = Source.xMsg;
    XML_NFe = Source.XML_NFe;
    XML_prot = Source.XML_prot;
}

bool TProcNFe::operator==(const TProcNFe& Outro) const {
    return PathNFe == Outro.PathNFe && PathRetConsReciNFe == Outro.PathRetConsReciNFe &&
           PathRetConsSitNFe == Outro.PathRetConsSitNFe && tpAmb == Outro.tpAmb &&
           verAplic == Outro.verAplic && chNFe == Outro.chNFe && dhRecbto == Outro.dhRecbto &&
           nProt == Outro.nProt && digVal == Outro.digVal && cStat == Outro.cStat &&
           xMotivo == Outro.xMotivo && Versao == Outro.Versao && cMsg == Outro.cMsg &&
           xMsg == Outro.xMsg && XML_NFe == Outro.XML_NFe && XML_prot == Outro.XML_prot;
}

} // namespace velk
