/*
 * Turns the IBS and CBS enumerators into their document codes and back, with one constexpr table
 * per enum serving both directions. The position of a code in its table is the ordinal of the
 * enumerator, so a table and its enum have to change together. In writing, a value picks its code;
 * in reading, a code is looked up in the same table, either with a bool result or through the
 * strict form that returns the value itself. Nothing is kept between calls.
 */
#include "UFisConversaoIBSCBS.h"

namespace velk {

namespace {

// Position is the ordinal: cst410 is 9 and finds "410" at index 9, and the empty code at 0 belongs
// to cstNenhum. One entry too few still compiles and leaves an empty view at the end, so the array
// size is no check on a forgotten code.
constexpr std::array<QStringView, 19> TabCSTIBSCBS{
    u"",    u"000", u"010", u"011", u"200", u"220", u"221", u"222", u"400", u"410",
    u"510", u"515", u"550", u"620", u"800", u"810", u"811", u"820", u"830"};

constexpr std::array<QStringView, 14> TabCCredPres{u"",   u"01", u"02", u"03", u"04", u"05", u"06",
                                                   u"07", u"08", u"09", u"10", u"11", u"12", u"13"};

constexpr std::array<QStringView, 7> TabTpEnteGov{u"", u"1", u"2", u"3", u"4", u"5", u"6"};

constexpr std::array<QStringView, 5> TabTpOperGov{u"", u"1", u"2", u"3", u"4"};

constexpr std::array<QStringView, 2> TabTpALCZFMCBS{u"1", u"2"};

// The empty code comes before "0", so each digit is one less than its ordinal: tcpBensCapital is 3
// and writes "2".
constexpr std::array<QStringView, 6> TabTpCredPresIBSZFM{u"", u"0", u"1", u"2", u"3", u"4"};

} // namespace

QString CSTIBSCBSParaCodigo(TCSTIBSCBS valor) {
    return EnumeradoParaCodigoTabela(valor, TabCSTIBSCBS);
}
bool CodigoParaCSTIBSCBS(const QString& codigo, TCSTIBSCBS& valor) {
    return CodigoTabelaParaEnumerado(codigo, valor, TabCSTIBSCBS);
}
TCSTIBSCBS CodigoParaCSTIBSCBSEstrito(const QString& codigo) {
    // The type name is also passed as text, which the compiler does not tie to the template
    // argument, so the two have to be changed together.
    return CodigoTabelaParaEnumeradoEstrito<TCSTIBSCBS>(codigo, TabCSTIBSCBS, u"TCSTIBSCBS");
}

QString CCredPresParaCodigo(TcCredPres valor) {
    return EnumeradoParaCodigoTabela(valor, TabCCredPres);
}
bool CodigoParaCCredPres(const QString& codigo, TcCredPres& valor) {
    return CodigoTabelaParaEnumerado(codigo, valor, TabCCredPres);
}
TcCredPres CodigoParaCCredPresEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TcCredPres>(codigo, TabCCredPres, u"TcCredPres");
}

QString TpEnteGovParaCodigo(TtpEnteGov valor) {
    return EnumeradoParaCodigoTabela(valor, TabTpEnteGov);
}
bool CodigoParaTpEnteGov(const QString& codigo, TtpEnteGov& valor) {
    return CodigoTabelaParaEnumerado(codigo, valor, TabTpEnteGov);
}
TtpEnteGov CodigoParaTpEnteGovEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TtpEnteGov>(codigo, TabTpEnteGov, u"TtpEnteGov");
}

QString TpOperGovParaCodigo(TtpOperGov valor) {
    return EnumeradoParaCodigoTabela(valor, TabTpOperGov);
}
bool CodigoParaTpOperGov(const QString& codigo, TtpOperGov& valor) {
    return CodigoTabelaParaEnumerado(codigo, valor, TabTpOperGov);
}
TtpOperGov CodigoParaTpOperGovEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TtpOperGov>(codigo, TabTpOperGov, u"TtpOperGov");
}

QString TpALCZFMCBSParaCodigo(TtpALCZFMCBS valor) {
    return EnumeradoParaCodigoTabela(valor, TabTpALCZFMCBS);
}
bool CodigoParaTpALCZFMCBS(const QString& codigo, TtpALCZFMCBS& valor) {
    return CodigoTabelaParaEnumerado(codigo, valor, TabTpALCZFMCBS);
}
TtpALCZFMCBS CodigoParaTpALCZFMCBSEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TtpALCZFMCBS>(codigo, TabTpALCZFMCBS, u"TtpALCZFMCBS");
}

QString TpCredPresIBSZFMParaCodigo(TTpCredPresIBSZFM valor) {
    return EnumeradoParaCodigoTabela(valor, TabTpCredPresIBSZFM);
}
TTpCredPresIBSZFM CodigoParaTpCredPresIBSZFMEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TTpCredPresIBSZFM>(codigo, TabTpCredPresIBSZFM,
                                                               u"TTpCredPresIBSZFM");
}

} // namespace velk
