#pragma once
// The business rules of the fake tax authority: what the real one checks in a
// schema-valid document before it authorises it.
#include "SefazFalsa.h"

#include <QString>
#include <optional>
#include <set>

struct _xmlNode;

namespace velk::teste {

struct RejeicaoSefaz {
    RegraSefaz regra;
    int cStat = 0;
    QString xMotivo;
};

// The QR-code addresses this authority publishes, by environment.
struct EnderecosQRCode {
    QString homologacao;
    QString producao;
};

// The first rule the NFe element breaks, in the order the authority checks
// them, except the rules switched off; none when the document passes.
std::optional<RejeicaoSefaz> VerificaRegras(_xmlNode* nfe, const EnderecosQRCode& enderecos,
                                            const std::set<RegraSefaz>& desligadas);

} // namespace velk::teste
