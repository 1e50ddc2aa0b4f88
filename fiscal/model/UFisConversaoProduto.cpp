/*
 * Converts the codes of an item and of its transport and payment to enumerators and back, and
 * supplies printed names for freight, payment and card brand. Most types go through a list of
 * pairs built at compile time from a table, where the position of a code is the ordinal of its
 * enumerator. Code tables and name tables of one type are separate arrays joined only by position,
 * so they have to be changed together with the enum. Reading by list gives the first pair for an
 * unknown code; TtpGuia is read strictly from its table instead. The functions hold no state.
 */
#include "UFisConversaoProduto.h"

namespace velk {

namespace {

// The pairs are written out, so their order does not depend on the ordinals of TpcnIndicadorTotal.
// "0" stands first and makes itNaoSomaTotalNFe the result for an unknown code.
constexpr std::array<TParCodigo, 2> ParIndicadorTotal{{
    {u"0", itNaoSomaTotalNFe},
    {u"1", itSomaTotalNFe},
}};

// The empty code is last and has its own pair, while an unknown code falls to the first one, "S".
constexpr std::array<QStringView, 3> TabIndEscala{u"S", u"N", u""};
constexpr auto ParIndEscala = ParesEmOrdem(TabIndEscala);

// Each code is one more than its position: index 9 holds "10".
constexpr std::array<QStringView, 13> TabTipoViaTransp{u"1", u"2", u"3",  u"4",  u"5",  u"6", u"7",
                                                       u"8", u"9", u"10", u"11", u"12", u"13"};
constexpr auto ParTipoViaTransp = ParesEmOrdem(TabTipoViaTransp);

constexpr std::array<QStringView, 3> TabTipoIntermedio{u"1", u"2", u"3"};
constexpr auto ParTipoIntermedio = ParesEmOrdem(TabTipoIntermedio);

constexpr std::array<QStringView, 2> TabIndImport{u"0", u"1"};
constexpr auto ParIndImport = ParesEmOrdem(TabIndImport);

// "0" comes last, at index 3, so the digit must not be taken for the ordinal. An unknown code
// reads as the value of "1".
constexpr std::array<QStringView, 4> TabTipoOperacao{u"1", u"2", u"3", u"0"};
constexpr auto ParTipoOperacao = ParesEmOrdem(TabTipoOperacao);

constexpr std::array<QStringView, 3> TabCondicaoVeiculo{u"1", u"2", u"3"};
constexpr auto ParCondicaoVeiculo = ParesEmOrdem(TabCondicaoVeiculo);

constexpr std::array<QStringView, 2> TabTipoArma{u"0", u"1"};
constexpr auto ParTipoArma = ParesEmOrdem(TabTipoArma);

// Used by position alone, without a pair list. The empty code at 0 makes digit and position agree
// for the rest.
constexpr std::array<QStringView, 8> TabTpGuia{u"", u"1", u"2", u"3", u"4", u"5", u"6", u"7"};

// Position 5 jumps to "9". The two tables of names below follow these same six positions, so a new
// freight mode needs three entries.
constexpr std::array<QStringView, 6> TabModalidadeFrete{u"0", u"1", u"2", u"3", u"4", u"9"};
constexpr auto ParModalidadeFrete = ParesEmOrdem(TabModalidadeFrete);
// Names for versions other than ve400. They differ from the ve400 table in the first two entries
// only: "0 - EMITENTE" against "0 - REMETENTE" and "1 - DEST/REM" against "1 - DESTINATARIO".
constexpr std::array<QStringView, 6> DescModalidadeFreteAnterior{
    u"0 - EMITENTE",  u"1 - DEST/REM",  u"2 - TERCEIROS",
    u"3 - PROP/REMT", u"4 - PROP/DEST", u"9 - SEM FRETE"};
constexpr auto ParDescModalidadeFreteAnterior = ParesEmOrdem(DescModalidadeFreteAnterior);
constexpr std::array<QStringView, 6> DescModalidadeFrete400{u"0 - REMETENTE", u"1 - DESTINATARIO",
                                                            u"2 - TERCEIROS", u"3 - PROP/REMT",
                                                            u"4 - PROP/DEST", u"9 - SEM FRETE"};
constexpr auto ParDescModalidadeFrete400 = ParesEmOrdem(DescModalidadeFrete400);

// Not in numeric order: "20" follows "99", and "91" stands between "22" and "23". A code slipped
// in by number would shift those after it against the enum and against the names below.
constexpr std::array<QStringView, 24> TabFormaPagamento{
    u"01", u"02", u"03", u"04", u"05", u"10", u"11", u"12", u"13", u"14", u"15", u"16",
    u"17", u"18", u"19", u"90", u"98", u"99", u"20", u"21", u"22", u"91", u"23", u"24"};
constexpr auto ParFormaPagamento = ParesEmOrdem(TabFormaPagamento);
// Must match TabFormaPagamento entry by entry, and since the names carry no code a swap goes
// unnoticed by the compiler. Index 12 is "17" and "PIX - Dinâmico"; index 18 is "20" and "PIX -
// Estático".
constexpr std::array<QStringView, 24> DescFormaPagamento{u"Dinheiro",
                                                         u"Cheque",
                                                         u"Cartão de Crédito",
                                                         u"Cartão de Débito",
                                                         u"Cartão da Loja (Private Label)",
                                                         u"Vale Alimentação",
                                                         u"Vale Refeição",
                                                         u"Vale Presente",
                                                         u"Vale Combustível",
                                                         u"Duplicata Mercantil",
                                                         u"Boleto Bancário",
                                                         u"Deposito Bancário",
                                                         u"PIX - Dinâmico",
                                                         u"Transferência Bancária",
                                                         u"Programa Fidelidade",
                                                         u"Sem Pagamento",
                                                         u"Regime Especial NFF",
                                                         u"Outro",
                                                         u"PIX - Estático",
                                                         u"Crédito em Loja",
                                                         u"Falha de hardware do sistema emissor",
                                                         u"Pagamento Posterior",
                                                         u"PIX - Automatico",
                                                         u"TEF - Book Transfer"};
constexpr auto ParDescFormaPagamento = ParesEmOrdem(DescFormaPagamento);

// Codes are one more than their position up to "27" at index 26; index 27 then holds "99", which
// the names below call "Outros".
constexpr std::array<QStringView, 28> TabBandeiraCartao{
    u"01", u"02", u"03", u"04", u"05", u"06", u"07", u"08", u"09", u"10",
    u"11", u"12", u"13", u"14", u"15", u"16", u"17", u"18", u"19", u"20",
    u"21", u"22", u"23", u"24", u"25", u"26", u"27", u"99"};
// Adds a pair for a brand that was left out, which has no position in the table.
constexpr auto ParBandeiraCartao = ParesEmOrdemComNaoInformado(TabBandeiraCartao);
constexpr std::array<QStringView, 28> DescBandeiraCartao{
    u"Visa",       u"MasterCard", u"AmericanExpress", u"Sorocred",    u"Diners Club", u"Elo",
    u"Hipercard",  u"Aura",       u"Cabal",           u"Alelo",       u"BanesCard",   u"CalCard",
    u"Credz",      u"Discover",   u"GoodCard",        u"GreenCard",   u"Hiper",       u"JcB",
    u"Mais",       u"MaxVan",     u"Policard",        u"RedeCompras", u"Sodexo",      u"ValeCard",
    u"Verocheque", u"VR",         u"Ticket",          u"Outros"};
// Built without that extra pair, so a brand left out has no printed name and gives an empty text.
constexpr auto ParDescBandeiraCartao = ParesEmOrdem(DescBandeiraCartao);

// The empty code comes first, so both an absent and an unknown code read as the value at ordinal
// 0.
constexpr std::array<QStringView, 3> TabTpIntegra{u"", u"1", u"2"};
constexpr auto ParTpIntegra = ParesEmOrdem(TabTpIntegra);

} // namespace

QString IndicadorTotalParaTexto(TpcnIndicadorTotal valor) {
    return EnumeradoParaCodigoLista(valor, ParIndicadorTotal);
}
// With the first pair as fallback, an unknown code means that the item is not added to the total.
TpcnIndicadorTotal TextoParaIndicadorTotal(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnIndicadorTotal>(ok, codigo, ParIndicadorTotal);
}

QString IndEscalaParaTexto(TpcnIndEscala valor) {
    return EnumeradoParaCodigoLista(valor, ParIndEscala);
}
TpcnIndEscala TextoParaIndEscala(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnIndEscala>(ok, codigo, ParIndEscala);
}

QString TipoViaTranspParaTexto(TpcnTipoViaTransp valor) {
    return EnumeradoParaCodigoLista(valor, ParTipoViaTransp);
}
TpcnTipoViaTransp TextoParaTipoViaTransp(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnTipoViaTransp>(ok, codigo, ParTipoViaTransp);
}

QString TipoIntermedioParaTexto(TpcnTipoIntermedio valor) {
    return EnumeradoParaCodigoLista(valor, ParTipoIntermedio);
}
TpcnTipoIntermedio TextoParaTipoIntermedio(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnTipoIntermedio>(ok, codigo, ParTipoIntermedio);
}

QString IndImportParaTexto(TindImport valor) {
    return EnumeradoParaCodigoLista(valor, ParIndImport);
}
// An unknown code reads as the value of "0", the first of the two.
TindImport TextoParaIndImport(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TindImport>(ok, codigo, ParIndImport);
}

QString TipoOperacaoParaTexto(TpcnTipoOperacao valor) {
    return EnumeradoParaCodigoLista(valor, ParTipoOperacao);
}
TpcnTipoOperacao TextoParaTipoOperacao(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnTipoOperacao>(ok, codigo, ParTipoOperacao);
}

QString CondicaoVeiculoParaTexto(TpcnCondicaoVeiculo valor) {
    return EnumeradoParaCodigoLista(valor, ParCondicaoVeiculo);
}
TpcnCondicaoVeiculo TextoParaCondicaoVeiculo(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnCondicaoVeiculo>(ok, codigo, ParCondicaoVeiculo);
}

QString TipoArmaParaTexto(TpcnTipoArma valor) {
    return EnumeradoParaCodigoLista(valor, ParTipoArma);
}
TpcnTipoArma TextoParaTipoArma(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnTipoArma>(ok, codigo, ParTipoArma);
}

QString TpGuiaParaCodigo(TtpGuia valor) {
    return EnumeradoParaCodigoTabela(valor, TabTpGuia);
}
// Does not fall back to a default as the list readers here do. The empty code is in the table, so
// an absent one is still accepted.
TtpGuia CodigoParaTpGuiaEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TtpGuia>(codigo, TabTpGuia, u"TtpGuia");
}

QString ModalidadeFreteParaTexto(TpcnModalidadeFrete valor) {
    return EnumeradoParaCodigoLista(valor, ParModalidadeFrete);
}
// An unknown code comes back as the value of "0", a real freight mode and not "9", the one printed
// as "SEM FRETE".
TpcnModalidadeFrete TextoParaModalidadeFrete(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnModalidadeFrete>(ok, codigo, ParModalidadeFrete);
}
QString ModalidadeFreteParaDescricao(TpcnModalidadeFrete valor, TpcnVersaoDF versao) {
    // An exact match, not a minimum: any version other than ve400 gets the earlier names.
    if (versao == ve400)
        return EnumeradoParaCodigoLista(valor, ParDescModalidadeFrete400);
    return EnumeradoParaCodigoLista(valor, ParDescModalidadeFreteAnterior);
}

QString FormaPagamentoParaTexto(TpcnFormaPagamento valor) {
    return EnumeradoParaCodigoLista(valor, ParFormaPagamento);
}
TpcnFormaPagamento TextoParaFormaPagamento(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnFormaPagamento>(ok, codigo, ParFormaPagamento);
}
QString FormaPagamentoParaDescricao(TpcnFormaPagamento valor, const QString& xPag) {
    // The free text in xPag replaces the name only for fpOutro. With any other value it is
    // ignored, and with fpOutro and an empty xPag the list still gives "Outro", so the description
    // is not left blank.
    if (valor == fpOutro && !xPag.isEmpty())
        return xPag;
    return EnumeradoParaCodigoLista(valor, ParDescFormaPagamento);
}

QString BandeiraCartaoParaTexto(TpcnBandeiraCartao valor) {
    return EnumeradoParaCodigoLista(valor, ParBandeiraCartao);
}
TpcnBandeiraCartao TextoParaBandeiraCartao(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnBandeiraCartao>(ok, codigo, ParBandeiraCartao);
}
// The name comes from its own list, so a brand needs an entry there as well as in the code table;
// "03" and "AmericanExpress" are both at index 2.
QString BandeiraCartaoParaDescricao(TpcnBandeiraCartao valor) {
    return EnumeradoParaCodigoLista(valor, ParDescBandeiraCartao);
}

// Takes the code by position from the table that the list of TpIntegraParaTexto is built from, so
// both write the same codes.
QString TpIntegraParaCodigo(TtpIntegra valor) {
    return EnumeradoParaCodigoTabela(valor, TabTpIntegra);
}
QString TpIntegraParaTexto(TtpIntegra valor) {
    return EnumeradoParaCodigoLista(valor, ParTpIntegra);
}
TtpIntegra TextoParaTpIntegra(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TtpIntegra>(ok, codigo, ParTpIntegra);
}

} // namespace velk
