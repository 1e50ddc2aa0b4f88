// Temporary: the groups below are not written yet. These empty builders let the
// document be assembled meanwhile; this file is removed when the groups are
// written.
#include "UNFeXmlWriter.h"

namespace velk {

// Answers the calls for item taxes, totals, charges, payments, transport and closing groups
// without reading the document or the item index. A builder for a group that occurs once returns a
// null pointer, and one for a group that repeats returns an empty list, so the caller gets no
// element to append. The builders share no state, raise no alert and can be called in any order. A
// caller has to accept null here and must not dereference the result untested.
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarIPI(int) {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarII(int) {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarPIS(int) {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarPISST(int) {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarCOFINS(int) {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarCOFINSST(int) {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarISSQN(int) {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarICMSUFDest(int) {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarObsItem(int) {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarImpostoDevol(int) {
    return nullptr;
}
// An empty list, not a list holding a null pointer, makes a loop over the result run zero times.
TFisXmlNodes TNFeXmlWriter::GerarGCred(int) {
    return {};
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarTotal() {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarCobr() {
    return nullptr;
}
TFisXmlNodes TNFeXmlWriter::GerarPag() {
    return {};
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarTransp() {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarInfIntermed() {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarInfAdic() {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarExporta() {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarCompra() {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarCana() {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarInfRespTec() {
    return nullptr;
}
std::unique_ptr<TFisXmlNode> TNFeXmlWriter::GerarProtNFe() {
    return nullptr;
}

} // namespace velk
