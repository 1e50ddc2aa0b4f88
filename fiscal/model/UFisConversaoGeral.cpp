/*
 * Translates the enumerations shared by the fiscal documents, and the state codes, to and from
 * their text. Each enum has a constant table whose entry at position i is the code of enumerator
 * i, and the public functions only pass that table, or the pair list built from it, to the generic
 * helpers. States are the exception: they have explicit pairs and are searched in a plain loop.
 * Everything here is constant data, so the functions share no changing state and need no call
 * order.
 */
#include "UFisConversaoGeral.h"

namespace velk {

namespace {

// Codes run one ahead of the enum: taProducao is 0 and has the code "1", taHomologacao is 1 and
// has "2".
constexpr std::array<QStringView, 2> TabTipoAmbiente{u"1", u"2"};
constexpr auto ParTipoAmbiente = ParesEmOrdem(TabTipoAmbiente);

// Same offset of one: teNormal (0) is "1" and teOffLine (8) is "9". A new form of emission must be
// added at the same position here and in the enum.
constexpr std::array<QStringView, 9> TabTipoEmissao{u"1", u"2", u"3", u"4", u"5",
                                                    u"6", u"7", u"8", u"9"};
constexpr auto ParTipoEmissao = ParesEmOrdem(TabTipoEmissao);

// Here code and enumerator number coincide, from "0" for tiSemGeracao to "6" for
// tiSimplificadoTipo2.
constexpr std::array<QStringView, 7> TabTipoImpressao{u"0", u"1", u"2", u"3", u"4", u"5", u"6"};
constexpr auto ParTipoImpressao = ParesEmOrdem(TabTipoImpressao);

constexpr std::array<QStringView, 5> TabProcessoEmissao{u"0", u"1", u"2", u"3", u"4"};
constexpr auto ParProcessoEmissao = ParesEmOrdem(TabProcessoEmissao);

constexpr std::array<QStringView, 2> TabTipoNFe{u"0", u"1"};
constexpr auto ParTipoNFe = ParesEmOrdem(TabTipoNFe);

// Follows the enum, not the codes: tieSim is 1 with the code "1", but tieNao is 2 with the code
// "0". Putting the codes in numeric order would change what they mean.
constexpr std::array<QStringView, 3> TabIndicadorEx{u"", u"1", u"0"};
constexpr auto ParIndicadorEx = ParesEmOrdem(TabIndicadorEx);

constexpr std::array<QStringView, 4> TabSituacaoDFe{u"1", u"2", u"3", u"4"};
constexpr auto ParSituacaoDFe = ParesEmOrdem(TabSituacaoDFe);

// Codes have two digits and start at one, so mdRodoviario (0) is "01" and mdMultimodal (5) is
// "06". The leading zero is part of the text.
constexpr std::array<QStringView, 6> TabModal{u"01", u"02", u"03", u"04", u"05", u"06"};
constexpr auto ParModal = ParesEmOrdem(TabModal);

// Carries the number explicitly because the state codes have gaps and cannot come from a position
// in the array.
struct TUF {
    QStringView sigla;
    int codigo;
};

// Searched in this order, both ways.
constexpr std::array<TUF, 27> TabUF{{
    {u"AC", 12}, {u"AL", 27}, {u"AP", 16}, {u"AM", 13}, {u"BA", 29}, {u"CE", 23}, {u"DF", 53},
    {u"ES", 32}, {u"GO", 52}, {u"MA", 21}, {u"MT", 51}, {u"MS", 50}, {u"MG", 31}, {u"PA", 15},
    {u"PB", 25}, {u"PR", 41}, {u"PE", 26}, {u"PI", 22}, {u"RJ", 33}, {u"RN", 24}, {u"RS", 43},
    {u"RO", 11}, {u"RR", 14}, {u"SC", 42}, {u"SP", 35}, {u"SE", 28}, {u"TO", 17},
}};

} // namespace

QString TipoAmbienteParaCodigo(TFisTipoAmbiente valor) {
    return EnumeradoParaCodigoTabela(valor, TabTipoAmbiente);
}
bool CodigoParaTipoAmbiente(const QString& codigo, TFisTipoAmbiente& valor) {
    return CodigoTabelaParaEnumerado(codigo, valor, TabTipoAmbiente);
}
// Returns the value alone, so unlike CodigoParaTipoAmbiente it gives the caller no flag to test.
TFisTipoAmbiente CodigoParaTipoAmbienteEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TFisTipoAmbiente>(codigo, TabTipoAmbiente,
                                                              u"TFisTipoAmbiente");
}
QString TipoAmbienteParaTexto(TFisTipoAmbiente valor) {
    return EnumeradoParaCodigoLista(valor, ParTipoAmbiente);
}
TFisTipoAmbiente TextoParaTipoAmbiente(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TFisTipoAmbiente>(ok, codigo, ParTipoAmbiente);
}

QString TipoEmissaoParaTexto(TFisTipoEmissao valor) {
    return EnumeradoParaCodigoLista(valor, ParTipoEmissao);
}
TFisTipoEmissao TextoParaTipoEmissao(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TFisTipoEmissao>(ok, codigo, ParTipoEmissao);
}

QString TipoImpressaoParaCodigo(TFisTipoImpressao valor) {
    return EnumeradoParaCodigoTabela(valor, TabTipoImpressao);
}
QString TipoImpressaoParaTexto(TFisTipoImpressao valor) {
    return EnumeradoParaCodigoLista(valor, ParTipoImpressao);
}
TFisTipoImpressao TextoParaTipoImpressao(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TFisTipoImpressao>(ok, codigo, ParTipoImpressao);
}

QString ProcessoEmissaoParaCodigo(TFisProcessoEmissao valor) {
    return EnumeradoParaCodigoTabela(valor, TabProcessoEmissao);
}
QString ProcessoEmissaoParaTexto(TFisProcessoEmissao valor) {
    return EnumeradoParaCodigoLista(valor, ParProcessoEmissao);
}
TFisProcessoEmissao TextoParaProcessoEmissao(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TFisProcessoEmissao>(ok, codigo, ParProcessoEmissao);
}

QString TipoNFeParaCodigo(TTipoNFe valor) {
    return EnumeradoParaCodigoTabela(valor, TabTipoNFe);
}
QString TipoNFeParaTexto(TTipoNFe valor) {
    return EnumeradoParaCodigoLista(valor, ParTipoNFe);
}
TTipoNFe TextoParaTipoNFe(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TTipoNFe>(ok, codigo, ParTipoNFe);
}

QString IndicadorExParaCodigo(TIndicadorEx valor) {
    return EnumeradoParaCodigoTabela(valor, TabIndicadorEx);
}
QString IndicadorExParaTexto(TIndicadorEx valor) {
    return EnumeradoParaCodigoLista(valor, ParIndicadorEx);
}
TIndicadorEx TextoParaIndicadorEx(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TIndicadorEx>(ok, codigo, ParIndicadorEx);
}

// Only reading is offered for this type, and for TModal below.
TSituacaoDFe TextoParaSituacaoDFe(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TSituacaoDFe>(ok, codigo, ParSituacaoDFe);
}

TModal TextoParaModal(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TModal>(ok, codigo, ParModal);
}

// Compares whole strings with exact case, so "SP" gives 35 but "sp" and "SP " give -1.
// Abbreviations are unique in the table, so the order of the search does not affect the result.
int SiglaUFParaCodigo(const QString& sigla) {
    for (const TUF& uf : TabUF) {
        if (uf.sigla == sigla)
            return uf.codigo;
    }
    // No state has a negative code, so -1 cannot be mistaken for one.
    return -1;
}

// Inverse of SiglaUFParaCodigo: 35 gives "SP". A -1 from that function matches no row and ends in
// the null string, so a failed lookup stays recognisable when the calls are chained.
QString CodigoUFParaSigla(int codigo) {
    for (const TUF& uf : TabUF) {
        if (uf.codigo == codigo)
            return uf.sigla.toString();
    }
    return QString();
}

} // namespace velk
