#pragma once
// Code tables of the NF-e/NFC-e identification group, the issuer and the
// recipient, referenced fiscal-printer receipts, and the settings that pick the
// document model, layout version and QR-code version.
#include "UFisConversao.h"

#include <QString>
#include <cstdint>

namespace velk {

enum TpcnFinalidadeNFe : std::uint8_t {
    fnNormal,
    fnComplementar,
    fnAjuste,
    fnDevolucao,
    fnCredito,
    fnDebito
};

enum TpcnDestinoOperacao : std::uint8_t { doInterna, doInterestadual, doExterior };

enum TpcnConsumidorFinal : std::uint8_t { cfNao, cfConsumidorFinal };

enum TpcnPresencaComprador : std::uint8_t {
    pcNao,
    pcPresencial,
    pcInternet,
    pcTeleatendimento,
    pcEntregaDomicilio,
    pcPresencialForaEstabelecimento,
    pcOutros
};

enum TindIntermed : std::uint8_t {
    iiSemOperacao,
    iiOperacaoSemIntermediador,
    iiOperacaoComIntermediador
};

enum TpcnIndicadorPagamento : std::uint8_t { ipVista, ipPrazo, ipOutras, ipNenhum };

enum TpcnCRT : std::uint8_t {
    crtSimplesNacional,
    crtSimplesExcessoReceita,
    crtRegimeNormal,
    crtMEI
};

enum TindIEDest : std::uint8_t { inContribuinte, inIsento, inNaoContribuinte };

enum TpcnECFModRef : std::uint8_t { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };

enum TtpNFDebito : std::uint8_t {
    tdNenhum,
    tdTransferenciaCreditoCooperativa,
    tdAnulacao,
    tdDebitosNaoProcessadas,
    tdMultaJuros,
    tdTransferenciaCreditoSucessao,
    tdPagamentoAntecipado,
    tdPerdaEmEstoque,
    tdDesenquadramentodoSN
};

enum TtpNFCredito : std::uint8_t {
    tcNenhum,
    tcMultaJuros,
    tcApropriacaoCreditoPresumido,
    tcRetorno,
    tcReducaoValores,
    tcTransferenciaCreditoSucessao,
    tcRetornoRecusaParcial
};

enum TpcnModeloDF : std::uint8_t { moNFe, moNFCe };

enum TpcnVersaoDF : std::uint8_t { ve200, ve300, ve310, ve400 };

enum TpcnVersaoQrCode : std::uint8_t { veqr000, veqr100, veqr200, veqr300 };

// Writer option that forces optional tags out.
enum TForcarGeracaoTag : std::uint8_t {
    fgtNunca,
    fgtSomenteProducao,
    fgtSomenteHomologacao,
    fgtSempre
};

QString FinalidadeNFeParaTexto(TpcnFinalidadeNFe valor);
TpcnFinalidadeNFe TextoParaFinalidadeNFe(bool& ok, const QString& codigo);

QString DestinoOperacaoParaTexto(TpcnDestinoOperacao valor);
TpcnDestinoOperacao TextoParaDestinoOperacao(bool& ok, const QString& codigo);

QString ConsumidorFinalParaTexto(TpcnConsumidorFinal valor);
TpcnConsumidorFinal TextoParaConsumidorFinal(bool& ok, const QString& codigo);

QString PresencaCompradorParaTexto(TpcnPresencaComprador valor);
TpcnPresencaComprador TextoParaPresencaComprador(bool& ok, const QString& codigo);

QString IndIntermedParaTexto(TindIntermed valor);
TindIntermed TextoParaIndIntermed(bool& ok, const QString& codigo);

QString IndicadorPagamentoParaCodigo(TpcnIndicadorPagamento valor);
TpcnIndicadorPagamento CodigoParaIndicadorPagamentoEstrito(const QString& codigo);
QString IndicadorPagamentoParaTexto(TpcnIndicadorPagamento valor);
TpcnIndicadorPagamento TextoParaIndicadorPagamento(bool& ok, const QString& codigo);

// crtRegimeNormal writes "3"; the empty code also reads as crtRegimeNormal, and
// so does an unknown code (with the flag false).
QString CRTParaTexto(TpcnCRT valor);
TpcnCRT TextoParaCRT(bool& ok, const QString& codigo);

QString IndIEDestParaCodigo(TindIEDest valor);
QString IndIEDestParaTexto(TindIEDest valor);
TindIEDest TextoParaIndIEDest(bool& ok, const QString& codigo);

QString ECFModRefParaTexto(TpcnECFModRef valor);
TpcnECFModRef TextoParaECFModRef(bool& ok, const QString& codigo);

QString TpNFDebitoParaCodigo(TtpNFDebito valor);
TtpNFDebito CodigoParaTpNFDebitoEstrito(const QString& codigo);

QString TpNFCreditoParaCodigo(TtpNFCredito valor);
TtpNFCredito CodigoParaTpNFCreditoEstrito(const QString& codigo);

QString ModeloDFParaTexto(TpcnModeloDF valor);
TpcnModeloDF TextoParaModeloDF(bool& ok, const QString& codigo);
// "NFCe" for moNFCe, "NFe" for anything else: names files and service sections.
QString ModeloDFParaPrefixo(TpcnModeloDF valor);

QString VersaoDFParaTexto(TpcnVersaoDF valor);
// By ranges: below 3 ve200, below 3.1 ve300, below 4 ve310, else ve400; `ok` is always true.
TpcnVersaoDF NumeroParaVersaoDF(bool& ok, double numero);
// 2.0, 3.0, 3.1, 4.0; 0 outside the identifiers.
double VersaoDFParaNumero(TpcnVersaoDF valor);

QString VersaoQrCodeParaTexto(TpcnVersaoQrCode valor);
double VersaoQrCodeParaNumero(TpcnVersaoQrCode valor);

} // namespace velk
