#pragma once
// Web-service layouts with their service names, the request schemas and the
// schemas of distributed documents, and the states of the fiscal component.
#include "UFisConversao.h"
#include "UFisNFeConversao.h"

#include <QString>
#include <cstdint>

namespace velk {

enum TLayOut : std::uint8_t {
    LayNfeRecepcao,
    LayNfeRetRecepcao,
    LayNfeCancelamento,
    LayNfeInutilizacao,
    LayNfeConsulta,
    LayNfeStatusServico,
    LayNfeCadastro,
    LayNFeCCe,
    LayNFeEvento,
    LayNFeEventoAN,
    LayNFeConsNFeDest,
    LayNFeDownloadNFe,
    LayNfeAutorizacao,
    LayNfeRetAutorizacao,
    LayAdministrarCSCNFCe,
    LayDistDFeInt,
    LayNFCeEPEC,
    LayNFeURLQRCode,
    LayURLConsultaNFe,
    LayURLConsultaNFCe,
};

enum TSchemaNFe : std::uint8_t {
    schErro,
    schNfe,
    schcancNFe,
    schInutNFe,
    schEnvCCe,
    schEnvEventoCancNFe,
    schEnvConfRecebto,
    schEnvEPEC,
    schconsReciNFe,
    schconsSitNFe,
    schconsStatServ,
    schconsCad,
    schenvEvento,
    schconsNFeDest,
    schdownloadNFe,
    schretEnviNFe,
    schadmCscNFCe,
    schdistDFeInt,
    scheventoEPEC,
    schCancSubst,
    schPedProrrog1,
    schPedProrrog2,
    schCanPedProrrog1,
    schCanPedProrrog2,
    schManifDestConfirmacao,
    schManifDestCiencia,
    schManifDestDesconhecimento,
    schManifDestOperNaoRealizada,
    schCompEntrega,
    schCancCompEntrega,
    schAtorInteressadoNFe,
    schInsucessoEntregaNFe,
    schCancInsucessoEntregaNFe,
    schConcFinanceira,
    schCancConcFinanceira,
    schCancGenerico,
    schPagIntegLibCredPresAdq,
    schImporALCZFM,
    schPerecPerdaRouboFurtoTranspContratFornec,
    schFornecNaoRealizPagAntec,
    schSolicApropCredPres,
    schDestItemConsPessoal,
    schPerecPerdaRouboFurtoTranspContratAqu,
    schAceiteDebitoApuracaoNotaCredito,
    schImobilizacaoItem,
    schSolicApropCredCombustivel,
    schSolicApropCredBensServicos,
    schManifPedTransfCredIBSSucessao,
    schManifPedTransfCredCBSSucessao,
    schAtualizacaoDataPrevisaoEntrega,
};

enum TSchemaDFe : std::uint8_t {
    schresNFe,
    schresEvento,
    schprocNFe,
    schprocEventoNFe,
    schresCTe,
    schprocCTe,
    schprocCTeOS,
    schprocEventoCTe,
    schresMDFe,
    schprocMDFe,
    schprocEventoMDFe,
    schresBPe,
    schprocBPe,
    schprocEventoBPe,
    schprocGTVe,
    schprocCTeSimp,
};

enum TStatusFisNFe : std::uint8_t {
    stIdle,
    stNFeStatusServico,
    stNFeRecepcao,
    stNFeRetRecepcao,
    stNFeConsulta,
    stNFeCancelamento,
    stNFeInutilizacao,
    stNFeRecibo,
    stNFeCadastro,
    stNFeEmail,
    stNFeCCe,
    stNFeEvento,
    stConsNFeDest,
    stDownloadNFe,
    stAdmCSCNFCe,
    stDistDFeInt,
    stEnvioWebService,
};

// Name of the layout's service in the services table; empty for the three
// address-only layouts.
QString LayOutParaServico(TLayOut valor);
// The three event layouts share "RecepcaoEvento", which reads as LayNFeEventoAN.
TLayOut ServicoParaLayOut(bool& ok, const QString& servico);
TSchemaNFe LayOutParaSchemaNFe(TLayOut valor);
// The identifier's name without "sch": "Nfe", "consStatServ".
QString SchemaNFeParaTexto(TSchemaNFe valor);
// "e" + the event code for event schemas ("e110111"); empty for the others.
QString TipoEventoParaTextoSchema(TSchemaNFe valor);
// File of an event's XSD in the schema folder: event schema text, the model
// name for the EPEC schema only, "_v", the service version as "0.00", ".xsd".
QString NomeArquivoSchemaEvento(const QString& pastaSchemas, TSchemaNFe schema, TpcnModeloDF modelo,
                                double versaoServico);
// "resNFe_v1.01" -> schresNFe: the part before "_", "sch" put in front when
// missing, compared ignoring letter case. Raises std::runtime_error
// ("\"schX\" não é um valor TSchemaDFe válido.") when nothing matches.
TSchemaDFe TextoParaSchemaDFe(const QString& texto);

} // namespace velk
