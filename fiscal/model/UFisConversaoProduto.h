/*
 * Lists the closed sets of values that an item, its freight and its payment can take, and pairs
 * each enum with functions that go from value to text and back. The enums reserve no member for an
 * unreadable code, so a returned value cannot by itself show that a read failed; callers look at
 * the ok argument where there is one. All the enums are unscoped and one byte wide, so their
 * members share the namespace and the short prefixes keep them apart.
 */
#pragma once
// Code tables of the product and its special groups, of the freight and of the
// payment, with the printed texts of freight, payment type and card brand.
#include "UFisConversao.h"
#include "UFisNFeConversao.h"

#include <QString>
#include <cstdint>

namespace velk {

// "0" is read first: an unknown code does not add the item to the total.
enum TpcnIndicadorTotal : std::uint8_t { itSomaTotalNFe, itNaoSomaTotalNFe };

// ieNenhum comes last, so a value-initialised field is ieRelevante; the "none" case has to be set
// by name.
enum TpcnIndEscala : std::uint8_t { ieRelevante, ieNaoRelevante, ieNenhum };

enum TpcnTipoViaTransp : std::uint8_t {
    tvMaritima,
    tvFluvial,
    tvLacustre,
    tvAerea,
    tvPostal,
    tvFerroviaria,
    tvRodoviaria,
    tvConduto,
    tvMeiosProprios,
    tvEntradaSaidaFicta,
    tvCourier,
    tvEmMaos,
    tvPorReboque
};

// The ti prefix is also used by TtpIntegra. Both enums put their members in the same scope, so a
// new name must be unique across the two.
enum TpcnTipoIntermedio : std::uint8_t { tiContaPropria, tiContaOrdem, tiEncomenda };

enum TindImport : std::uint8_t { iiNacional, iiImportado };

enum TpcnTipoOperacao : std::uint8_t {
    toVendaConcessionaria,
    toFaturamentoDireto,
    toVendaDireta,
    toOutros
};

enum TpcnCondicaoVeiculo : std::uint8_t { cvAcabado, cvInacabado, cvSemiAcabado };

enum TpcnTipoArma : std::uint8_t { taUsoPermitido, taUsoRestrito };

// The empty choice stands first here, so a zeroed field means tpgNenhum, the reverse of
// TpcnIndEscala.
enum TtpGuia : std::uint8_t {
    tpgNenhum,
    tpgGTA,
    tpgTTA,
    tpgDTA,
    tpgATV,
    tpgPTV,
    tpgGTV,
    tpgGuiaFlorestal
};

// The numbers are mere positions (mfSemFrete is 5), so get a document code from
// ModalidadeFreteParaTexto and not from a cast.
enum TpcnModalidadeFrete : std::uint8_t {
    mfContaEmitente,
    mfContaDestinatario,
    mfContaTerceiros,
    mfProprioRemetente,
    mfProprioDestinatario,
    mfSemFrete
};

enum TpcnFormaPagamento : std::uint8_t {
    fpDinheiro,
    fpCheque,
    fpCartaoCredito,
    fpCartaoDebito,
    fpCreditoLoja,
    fpValeAlimentacao,
    fpValeRefeicao,
    fpValePresente,
    fpValeCombustivel,
    fpDuplicataMercantil,
    fpBoletoBancario,
    fpDepositoBancario,
    fpPagamentoInstantaneo,
    fpTransfBancario,
    fpProgramaFidelidade,
    fpSemPagamento,
    fpRegimeEspecial,
    // Not the end of the list: it holds 17 and six more members follow, up to fpTEFBookTransfer at
    // 23. Test for it by name, not as an upper bound.
    fpOutro,
    fpPagamentoInstantaneoEstatico,
    fpCreditoEmLojaPorDevolucao,
    fpFalhaHardware,
    fpPagamentoPosterior,
    fpPagInstantaneoPIXAutomatico,
    fpTEFBookTransfer
};

// ValorNaoInformado (the model's default): tBand left out.
enum TpcnBandeiraCartao : std::uint8_t {
    // Position 0, so a zero-filled field reads as this brand; no member of the enum itself means
    // "no brand".
    bcVisa,
    bcMasterCard,
    bcAmericanExpress,
    bcSorocred,
    bcDinersClub,
    bcElo,
    bcHipercard,
    bcAura,
    bcCabal,
    bcAlelo,
    bcBanesCard,
    bcCalCard,
    bcCredz,
    bcDiscover,
    bcGoodCard,
    bcGreenCard,
    bcHiper,
    bcJcB,
    bcMais,
    bcMaxVan,
    bcPolicard,
    bcRedeCompras,
    bcSodexo,
    bcValeCard,
    bcVerocheque,
    bcVR,
    bcTicket,
    bcOutros
};

enum TtpIntegra : std::uint8_t { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };

QString IndicadorTotalParaTexto(TpcnIndicadorTotal valor);
// ok is a non-const reference in front of the text, so the caller must supply a bool variable.
TpcnIndicadorTotal TextoParaIndicadorTotal(bool& ok, const QString& codigo);

QString IndEscalaParaTexto(TpcnIndEscala valor);
TpcnIndEscala TextoParaIndEscala(bool& ok, const QString& codigo);

QString TipoViaTranspParaTexto(TpcnTipoViaTransp valor);
TpcnTipoViaTransp TextoParaTipoViaTransp(bool& ok, const QString& codigo);

QString TipoIntermedioParaTexto(TpcnTipoIntermedio valor);
TpcnTipoIntermedio TextoParaTipoIntermedio(bool& ok, const QString& codigo);

QString IndImportParaTexto(TindImport valor);
TindImport TextoParaIndImport(bool& ok, const QString& codigo);

QString TipoOperacaoParaTexto(TpcnTipoOperacao valor);
TpcnTipoOperacao TextoParaTipoOperacao(bool& ok, const QString& codigo);

QString CondicaoVeiculoParaTexto(TpcnCondicaoVeiculo valor);
TpcnCondicaoVeiculo TextoParaCondicaoVeiculo(bool& ok, const QString& codigo);

QString TipoArmaParaTexto(TpcnTipoArma valor);
TpcnTipoArma TextoParaTipoArma(bool& ok, const QString& codigo);

QString TpGuiaParaCodigo(TtpGuia valor);
// Has no ok flag, unlike the other readers here, so a bad code cannot be reported through an
// argument.
TtpGuia CodigoParaTpGuiaEstrito(const QString& codigo);

QString ModalidadeFreteParaTexto(TpcnModalidadeFrete valor);
TpcnModalidadeFrete TextoParaModalidadeFrete(bool& ok, const QString& codigo);
// Printed text; layout 4.00 names the first two parties differently.
QString ModalidadeFreteParaDescricao(TpcnModalidadeFrete valor, TpcnVersaoDF versao);

QString FormaPagamentoParaTexto(TpcnFormaPagamento valor);
TpcnFormaPagamento TextoParaFormaPagamento(bool& ok, const QString& codigo);
// Printed text; for fpOutro the payment's own description xPag wins when given.
QString FormaPagamentoParaDescricao(TpcnFormaPagamento valor, const QString& xPag);

QString BandeiraCartaoParaTexto(TpcnBandeiraCartao valor);
TpcnBandeiraCartao TextoParaBandeiraCartao(bool& ok, const QString& codigo);
QString BandeiraCartaoParaDescricao(TpcnBandeiraCartao valor);

// Both writers of this enum have the same signature, so swapping them still compiles.
QString TpIntegraParaCodigo(TtpIntegra valor);
QString TpIntegraParaTexto(TtpIntegra valor);
TtpIntegra TextoParaTpIntegra(bool& ok, const QString& codigo);

} // namespace velk
