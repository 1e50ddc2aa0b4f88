#pragma once
// Event types of every electronic document kind, their codes and folder names,
// the per-kind registry of event-code parsers, and the code tables of the
// event bodies.
#include "UFisConversao.h"

#include <QString>
#include <cstdint>

namespace velk {

// Some codes mean different events in different document kinds (110112 is the
// closing of a transport manifest and the cancellation by substitution of an
// NF-e): writing goes by identifier, reading needs the kind's parser.
enum TFisTipoEvento : std::uint8_t {
    teNaoMapeado,
    teCCe,
    teCancelamento,
    teManifDestConfirmacao,
    teManifDestCiencia,
    teManifDestDesconhecimento,
    teManifDestOperNaoRealizada,
    teEncerramento,
    teEPEC,
    teInclusaoCondutor,
    teMultiModal,
    teRegistroPassagem,
    teRegistroPassagemBRId,
    teEPECNFe,
    teRegistroCTe,
    teRegistroPassagemNFeCancelado,
    teRegistroPassagemNFeRFID,
    teCTeCancelado,
    teMDFeCancelado,
    teVistoriaSuframa,
    tePedProrrog1,
    tePedProrrog2,
    teCanPedProrrog1,
    teCanPedProrrog2,
    teEventoFiscoPP1,
    teEventoFiscoPP2,
    teEventoFiscoCPP1,
    teEventoFiscoCPP2,
    teRegistroPassagemNFe,
    teConfInternalizacao,
    teCTeAutorizado,
    teMDFeAutorizado,
    tePrestDesacordo,
    teGTV,
    teMDFeAutorizado2,
    teNaoEmbarque,
    teMDFeCancelado2,
    teMDFeAutorizadoComCTe,
    teRegPasNfeProMDFe,
    teRegPasNfeProMDFeCte,
    teRegPasAutMDFeComCte,
    teCancelamentoMDFeAutComCTe,
    teAverbacaoExportacao,
    teAutCteComplementar,
    teCancCteComplementar,
    teCTeSubstituicao,
    teCTeAnulacao,
    teLiberacaoEPEC,
    teLiberacaoPrazoCanc,
    teAutorizadoRedespacho,
    teautorizadoRedespIntermed,
    teAutorizadoSubcontratacao,
    teautorizadoServMultimodal,
    teCancSubst,
    teAlteracaoPoltrona,
    teComprEntrega,
    teCancComprEntrega,
    teInclusaoDFe,
    teAutorizadoSubstituicao,
    teAutorizadoAjuste,
    teLiberacaoPrazoCancelado,
    tePagamentoOperacao,
    teExcessoBagagem,
    teEncerramentoFisco,
    teComprEntregaNFe,
    teCancComprEntregaNFe,
    teAtorInteressadoNFe,
    teComprEntregaCTe,
    teCancComprEntregaCTe,
    teConfirmaServMDFe,
    teAlteracaoPagtoServMDFe,
    teCancPrestDesacordo,
    teInsucessoEntregaCTe,
    teCancInsucessoEntregaCTe,
    teInsucessoEntregaNFe,
    teCancInsucessoEntregaNFe,
    teConcFinanceira,
    teCancConcFinanceira,
    teRegistroPassagemMDFe,
    teCancGenerico,
    tePagIntegLibCredPresAdq,
    teImporALCZFM,
    tePerecPerdaRouboFurtoTranspContratFornec,
    teFornecNaoRealizPagAntec,
    teSolicApropCredPres,
    teDestItemConsPessoal,
    tePerecPerdaRouboFurtoTranspContratAqu,
    teAceiteDebitoApuracaoNotaCredito,
    teImobilizacaoItem,
    teSolicApropCredCombustivel,
    teSolicApropCredBensServicos,
    teManifPedTransfCredIBSSucessao,
    teManifPedTransfCredCBSSucessao,
    teAtualizacaoDataPrevisaoEntrega,
    teVinculoPgto,
    teCancVinculoPgto
};

enum TpcnTipoAutor : std::uint8_t {
    taEmpresaEmitente,
    taEmpresaDestinataria,
    taEmpresa,
    taFisco,
    taRFB,
    taOutros,
    taEmpresaSucessora
};

enum TAutorizacao : std::uint8_t { taNaoPermite, taPermite, taNaoInformar };

enum TtpMotivo : std::uint8_t { tmNaoEncontrado, tmRecusa, tmInexistente, tmOutro };

enum TIndAceitacao : std::uint8_t { iaNaoAceite, iaAceite };

enum TpcnIndOperacao : std::uint8_t { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };

// Six-digit code ("110111"); "-99999" for teNaoMapeado.
QString TipoEventoParaCodigo(TFisTipoEvento valor);
// Folder name of saved events ("Cancelamento"); empty for the unnamed types.
QString TipoEventoParaNome(TFisTipoEvento valor);
// Event code of an NF-e; an unknown code gives teNaoMapeado with `ok` false.
TFisTipoEvento TextoParaTipoEventoNFe(bool& ok, const QString& codigo);

// --- parsers per document kind ---------------------------------------------

using TStrToTpEvento = TFisTipoEvento (*)(bool& ok, const QString& s);

struct TStrToTpEventoDFe {
    TStrToTpEvento StrToTpEventoMethod;
    QString NomeDFe; // upper case
};

// The first parser registered for a kind stays (the kind ignores letter case).
// Written at start-up only, before any worker thread; the NF-e parser is
// registered under "NFe" when the program loads.
void RegistrarConversorTipoEvento(TStrToTpEvento conversor, const QString& dfe);
// teNaoMapeado with `ok` untouched when no parser knows the kind.
TFisTipoEvento TextoParaTipoEvento(bool& ok, const QString& codigo, const QString& dfe);

// --- event bodies ----------------------------------------------------------

QString TipoAutorParaTexto(TpcnTipoAutor valor);
TpcnTipoAutor TextoParaTipoAutor(bool& ok, const QString& codigo);

QString AutorizacaoParaTexto(TAutorizacao valor);
TAutorizacao TextoParaAutorizacao(bool& ok, const QString& codigo);

QString TpMotivoParaTexto(TtpMotivo valor);
TtpMotivo TextoParaTpMotivo(bool& ok, const QString& codigo);

QString IndAceitacaoParaCodigo(TIndAceitacao valor);
bool CodigoParaIndAceitacao(const QString& codigo, TIndAceitacao& valor);
TIndAceitacao CodigoParaIndAceitacaoEstrito(const QString& codigo);

QString IndOperacaoParaTexto(TpcnIndOperacao valor);
TpcnIndOperacao TextoParaIndOperacao(bool& ok, const QString& codigo);

} // namespace velk
