/*
 * Converts the NF-e enumerations to their layout codes and back by means of constant tables. Most
 * tables hold only the code texts, and the position of a text is the value of its enumerator;
 * ParesEmOrdem makes from them the lists that the Texto functions search. The Codigo functions use
 * the plain table instead. Layout and QR-code versions also have a parallel table of numbers, and
 * a number is turned into a layout version by ranges, not by lookup.
 */
#include "UFisNFeConversao.h"

namespace velk {

namespace {

// The order must follow TpcnFinalidadeNFe: fnDevolucao has value 3 and so takes the fourth text,
// "4". An enumerator inserted in the middle without its text here would shift the codes of those
// after it.
constexpr std::array<QStringView, 6> TabFinalidadeNFe{u"1", u"2", u"3", u"4", u"5", u"6"};
constexpr auto ParFinalidadeNFe = ParesEmOrdem(TabFinalidadeNFe);

constexpr std::array<QStringView, 3> TabDestinoOperacao{u"1", u"2", u"3"};
constexpr auto ParDestinoOperacao = ParesEmOrdem(TabDestinoOperacao);

constexpr std::array<QStringView, 2> TabConsumidorFinal{u"0", u"1"};
constexpr auto ParConsumidorFinal = ParesEmOrdem(TabConsumidorFinal);

// The codes jump from "5" to "9": pcOutros has value 6 but is written "9", so casting the
// enumerator to a number would give a wrong code.
constexpr std::array<QStringView, 7> TabPresencaComprador{u"0", u"1", u"2", u"3", u"4", u"5", u"9"};
constexpr auto ParPresencaComprador = ParesEmOrdem(TabPresencaComprador);

// The empty text comes first, for iiSemOperacao, which puts each code one below its enumerator:
// iiOperacaoSemIntermediador has value 1 and code "0".
constexpr std::array<QStringView, 3> TabIndIntermed{u"", u"0", u"1"};
constexpr auto ParIndIntermed = ParesEmOrdem(TabIndIntermed);

// Here the empty text is last, because ipNenhum closes the enumeration; the zero value, ipVista,
// has the real code "0".
constexpr std::array<QStringView, 4> TabIndicadorPagamento{u"0", u"1", u"2", u""};
constexpr auto ParIndicadorPagamento = ParesEmOrdem(TabIndicadorPagamento);

// Documents of old layouts leave CRT empty: they are read as the normal regime.
constexpr std::array<TParCodigo, 5> ParCRT{{
    {u"", crtRegimeNormal},
    {u"1", crtSimplesNacional},
    {u"2", crtSimplesExcessoReceita},
    {u"3", crtRegimeNormal},
    {u"4", crtMEI},
}};

// inNaoContribuinte has value 2 but code "9".
constexpr std::array<QStringView, 3> TabIndIEDest{u"1", u"2", u"9"};
constexpr auto ParIndIEDest = ParesEmOrdem(TabIndIEDest);

constexpr std::array<QStringView, 4> TabECFModRef{u"", u"2B", u"2C", u"2D"};
constexpr auto ParECFModRef = ParesEmOrdem(TabECFModRef);

// The codes keep their leading zero: tdAnulacao, value 2, is "02". The empty text stands for
// tdNenhum.
constexpr std::array<QStringView, 9> TabTpNFDebito{u"",   u"01", u"02", u"03", u"04",
                                                   u"05", u"06", u"07", u"08"};

// Same scheme as the debit table, with one code fewer: tcRetornoRecusaParcial, value 6, is "06".
constexpr std::array<QStringView, 7> TabTpNFCredito{u"", u"01", u"02", u"03", u"04", u"05", u"06"};

constexpr std::array<QStringView, 2> TabModeloDF{u"55", u"65"};
constexpr auto ParModeloDF = ParesEmOrdem(TabModeloDF);

constexpr std::array<QStringView, 4> TabVersaoDF{u"2.00", u"3.00", u"3.10", u"4.00"};
constexpr auto ParVersaoDF = ParesEmOrdem(TabVersaoDF);
// Runs parallel to TabVersaoDF and must keep its order and length: index 2 is ve310, "3.10" as
// text and 3.1 as a number.
constexpr std::array<double, 4> NumVersaoDF{2.0, 3.0, 3.1, 4.0};

constexpr std::array<QStringView, 4> TabVersaoQrCode{u"0", u"1", u"2", u"3"};
constexpr auto ParVersaoQrCode = ParesEmOrdem(TabVersaoQrCode);
constexpr std::array<double, 4> NumVersaoQrCode{0.0, 1.0, 2.0, 3.0};

// The bound check keeps a value outside the enumeration from reading past the array: 255 with a
// table of four gives 0.0.
template <typename T, std::size_t N>
double NumeroDaTabela(T valor, const std::array<double, N>& tabela) {
    const auto i = static_cast<std::size_t>(valor);
    return i < N ? tabela[i] : 0.0;
}

} // namespace

QString FinalidadeNFeParaTexto(TpcnFinalidadeNFe valor) {
    return EnumeradoParaCodigoLista(valor, ParFinalidadeNFe);
}
TpcnFinalidadeNFe TextoParaFinalidadeNFe(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnFinalidadeNFe>(ok, codigo, ParFinalidadeNFe);
}

QString DestinoOperacaoParaTexto(TpcnDestinoOperacao valor) {
    return EnumeradoParaCodigoLista(valor, ParDestinoOperacao);
}
TpcnDestinoOperacao TextoParaDestinoOperacao(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnDestinoOperacao>(ok, codigo, ParDestinoOperacao);
}

QString ConsumidorFinalParaTexto(TpcnConsumidorFinal valor) {
    return EnumeradoParaCodigoLista(valor, ParConsumidorFinal);
}
TpcnConsumidorFinal TextoParaConsumidorFinal(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnConsumidorFinal>(ok, codigo, ParConsumidorFinal);
}

QString PresencaCompradorParaTexto(TpcnPresencaComprador valor) {
    return EnumeradoParaCodigoLista(valor, ParPresencaComprador);
}
TpcnPresencaComprador TextoParaPresencaComprador(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnPresencaComprador>(ok, codigo, ParPresencaComprador);
}

QString IndIntermedParaTexto(TindIntermed valor) {
    return EnumeradoParaCodigoLista(valor, ParIndIntermed);
}
TindIntermed TextoParaIndIntermed(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TindIntermed>(ok, codigo, ParIndIntermed);
}

// Works from the plain table, while IndicadorPagamentoParaTexto goes through the pair list; both
// rest on the same four texts, so a change to the table reaches both.
QString IndicadorPagamentoParaCodigo(TpcnIndicadorPagamento valor) {
    return EnumeradoParaCodigoTabela(valor, TabIndicadorPagamento);
}
// Has no ok flag, unlike TextoParaIndicadorPagamento; the type name is handed over together with
// the code and the table.
TpcnIndicadorPagamento CodigoParaIndicadorPagamentoEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TpcnIndicadorPagamento>(codigo, TabIndicadorPagamento,
                                                                    u"TpcnIndicadorPagamento");
}
QString IndicadorPagamentoParaTexto(TpcnIndicadorPagamento valor) {
    return EnumeradoParaCodigoLista(valor, ParIndicadorPagamento);
}
TpcnIndicadorPagamento TextoParaIndicadorPagamento(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnIndicadorPagamento>(ok, codigo, ParIndicadorPagamento);
}

// ParCRT is written out pair by pair because crtRegimeNormal appears twice, under the empty code
// and under "3", which a table ordered by position cannot express.
QString CRTParaTexto(TpcnCRT valor) {
    return EnumeradoParaCodigoLista(valor, ParCRT);
}
TpcnCRT TextoParaCRT(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnCRT>(ok, codigo, ParCRT);
}

QString IndIEDestParaCodigo(TindIEDest valor) {
    return EnumeradoParaCodigoTabela(valor, TabIndIEDest);
}
QString IndIEDestParaTexto(TindIEDest valor) {
    return EnumeradoParaCodigoLista(valor, ParIndIEDest);
}
TindIEDest TextoParaIndIEDest(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TindIEDest>(ok, codigo, ParIndIEDest);
}

QString ECFModRefParaTexto(TpcnECFModRef valor) {
    return EnumeradoParaCodigoLista(valor, ParECFModRef);
}
TpcnECFModRef TextoParaECFModRef(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnECFModRef>(ok, codigo, ParECFModRef);
}

QString TpNFDebitoParaCodigo(TtpNFDebito valor) {
    return EnumeradoParaCodigoTabela(valor, TabTpNFDebito);
}
// Debit and credit types are read only through the strict form, so a caller gets no flag to test.
TtpNFDebito CodigoParaTpNFDebitoEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TtpNFDebito>(codigo, TabTpNFDebito, u"TtpNFDebito");
}

QString TpNFCreditoParaCodigo(TtpNFCredito valor) {
    return EnumeradoParaCodigoTabela(valor, TabTpNFCredito);
}
TtpNFCredito CodigoParaTpNFCreditoEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TtpNFCredito>(codigo, TabTpNFCredito, u"TtpNFCredito");
}

QString ModeloDFParaTexto(TpcnModeloDF valor) {
    return EnumeradoParaCodigoLista(valor, ParModeloDF);
}
TpcnModeloDF TextoParaModeloDF(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnModeloDF>(ok, codigo, ParModeloDF);
}
QString ModeloDFParaPrefixo(TpcnModeloDF valor) {
    return valor == moNFCe ? QStringLiteral("NFCe") : QStringLiteral("NFe");
}

QString VersaoDFParaTexto(TpcnVersaoDF valor) {
    return EnumeradoParaCodigoLista(valor, ParVersaoDF);
}
TpcnVersaoDF NumeroParaVersaoDF(bool& ok, double numero) {
    ok = true;
    // The tests must stay in ascending order, as each relies on the earlier ones having failed:
    // 3.05 fails the first and gives ve300, while 3.1 fails the first two and gives ve310. A 3.1
    // that went through a float arrives slightly smaller and would give ve300.
    if (numero < 3)
        return ve200;
    if (numero < 3.1)
        return ve300;
    if (numero < 4)
        return ve310;
    return ve400;
}
double VersaoDFParaNumero(TpcnVersaoDF valor) {
    // Each number returned for a valid version leads back to the same version through
    // NumeroParaVersaoDF, for example ve310 to 3.1 to ve310.
    return NumeroDaTabela(valor, NumVersaoDF);
}

QString VersaoQrCodeParaTexto(TpcnVersaoQrCode valor) {
    return EnumeradoParaCodigoLista(valor, ParVersaoQrCode);
}
double VersaoQrCodeParaNumero(TpcnVersaoQrCode valor) {
    // veqr200 gives 2.0. A result of 0.0 is ambiguous: it is the number of veqr000 and also the
    // answer for a value outside the table.
    return NumeroDaTabela(valor, NumVersaoQrCode);
}

} // namespace velk
