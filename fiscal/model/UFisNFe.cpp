/*
 * Gives a new document its default country and compares two documents group by group, the
 * signature through a local helper.
 */
#include "UFisNFe.h"

namespace velk {

namespace {

const QString PaisBrasil = QStringLiteral("BRASIL");
constexpr int CodigoPaisBrasil = 1058;

// Compares the six values the accessors return, so two signatures are equal only when all of them
// match.
bool MesmaAssinatura(const TSignature& a, const TSignature& b) {
    return a.URI() == b.URI() && a.DigestValue() == b.DigestValue() &&
           a.SignatureValue() == b.SignatureValue() && a.X509Certificate() == b.X509Certificate() &&
           a.IdSignature() == b.IdSignature() && a.IdSignatureValue() == b.IdSignatureValue();
}

} // namespace

TNFe::TNFe() {
    // Only the issuer and the recipient get a country; Retirada and Entrega start with cPais 0 and
    // an empty xPais.
    Emit.EnderEmit.xPais = PaisBrasil;
    Emit.EnderEmit.cPais = CodigoPaisBrasil;
    Dest.EnderDest.xPais = PaisBrasil;
    Dest.EnderDest.cPais = CodigoPaisBrasil;
}

bool TNFe::operator==(const TNFe& Outro) const {
    // The comparison is written out by hand: a group added to TNFe must be added here too, or
    // documents differing only in it compare equal.
    return infNFe == Outro.infNFe && Ide == Outro.Ide && Emit == Outro.Emit &&
           Avulsa == Outro.Avulsa && Dest == Outro.Dest && Retirada == Outro.Retirada &&
           Entrega == Outro.Entrega && autXML == Outro.autXML && Det == Outro.Det &&
           Total == Outro.Total && Transp == Outro.Transp && Cobr == Outro.Cobr &&
           pag == Outro.pag && infIntermed == Outro.infIntermed && InfAdic == Outro.InfAdic &&
           exporta == Outro.exporta && compra == Outro.compra && cana == Outro.cana &&
           infNFeSupl == Outro.infNFeSupl && MesmaAssinatura(signature, Outro.signature) &&
           procNFe == Outro.procNFe && infRespTec == Outro.infRespTec &&
           agropecuario == Outro.agropecuario && infPAA == Outro.infPAA;
}

} // namespace velk
