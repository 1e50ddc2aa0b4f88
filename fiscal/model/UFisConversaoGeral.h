#pragma once
// Enumerations shared by every electronic fiscal document, the option types of
// the XML generators and the state (UF) codes.
#include "UFisConversao.h"

#include <QString>
#include <cstdint>

namespace velk {

enum TFisTipoAmbiente : std::uint8_t { taProducao, taHomologacao };

enum TFisTipoEmissao : std::uint8_t {
    teNormal,
    teContingencia,
    teSCAN,
    teDPEC,
    teFSDA,
    teSVCAN,
    teSVCRS,
    teSVCSP,
    teOffLine
};

enum TFisTipoImpressao : std::uint8_t {
    tiSemGeracao,
    tiRetrato,
    tiPaisagem,
    tiSimplificado,
    tiNFCe,
    tiMsgEletronica,
    tiSimplificadoTipo2
};

enum TFisProcessoEmissao : std::uint8_t {
    peAplicativoContribuinte,
    peAvulsaFisco,
    peAvulsaContribuinte,
    peContribuinteAplicativoFisco,
    peProvedorAssinaturaAutorizacao
};

enum TTipoNFe : std::uint8_t { tnEntrada, tnSaida };

// A yes/no indicator that may be absent; the codes are not in identifier order.
enum TIndicadorEx : std::uint8_t { tieNenhum, tieSim, tieNao };

enum TSituacaoDFe : std::uint8_t { snAutorizado, snDenegado, snCancelado, snEncerrado };

enum TModal : std::uint8_t {
    mdRodoviario,
    mdAereo,
    mdAquaviario,
    mdFerroviario,
    mdDutoviario,
    mdMultimodal
};

// Field format of a generated or read XML value.
enum TFisTipoCampo : std::uint8_t {
    tcStr,
    tcInt,
    tcInt64,
    tcDat,
    tcDatHor,
    tcEsp,
    tcDe1,
    tcDe2,
    tcDe3,
    tcDe4,
    tcDe5,
    tcDe6,
    tcDe7,
    tcDe8,
    tcDe10,
    tcHor,
    tcDatCFe,
    tcHorCFe,
    tcDatVcto,
    tcDatHorCFe,
    tcBool,
    tcStrOrig,
    tcNumStr,
    tcDatUSA,
    tcBoolStr,
    tcDatBol
};

// When a writer emits the signature element.
enum TFisTagAssinatura : std::uint8_t {
    taSempre,
    taNunca,
    taSomenteSeAssinada,
    taSomenteParaNaoAssinada
};

QString TipoAmbienteParaCodigo(TFisTipoAmbiente valor);
bool CodigoParaTipoAmbiente(const QString& codigo, TFisTipoAmbiente& valor);
TFisTipoAmbiente CodigoParaTipoAmbienteEstrito(const QString& codigo);
QString TipoAmbienteParaTexto(TFisTipoAmbiente valor);
TFisTipoAmbiente TextoParaTipoAmbiente(bool& ok, const QString& codigo);

QString TipoEmissaoParaTexto(TFisTipoEmissao valor);
TFisTipoEmissao TextoParaTipoEmissao(bool& ok, const QString& codigo);

QString TipoImpressaoParaCodigo(TFisTipoImpressao valor);
QString TipoImpressaoParaTexto(TFisTipoImpressao valor);
TFisTipoImpressao TextoParaTipoImpressao(bool& ok, const QString& codigo);

QString ProcessoEmissaoParaCodigo(TFisProcessoEmissao valor);
QString ProcessoEmissaoParaTexto(TFisProcessoEmissao valor);
TFisProcessoEmissao TextoParaProcessoEmissao(bool& ok, const QString& codigo);

QString TipoNFeParaCodigo(TTipoNFe valor);
QString TipoNFeParaTexto(TTipoNFe valor);
TTipoNFe TextoParaTipoNFe(bool& ok, const QString& codigo);

QString IndicadorExParaCodigo(TIndicadorEx valor);
QString IndicadorExParaTexto(TIndicadorEx valor);
TIndicadorEx TextoParaIndicadorEx(bool& ok, const QString& codigo);

TSituacaoDFe TextoParaSituacaoDFe(bool& ok, const QString& codigo);

TModal TextoParaModal(bool& ok, const QString& codigo);

// IBGE code of a state abbreviation ("SP" -> 35); exact letter case; -1 when unknown.
int SiglaUFParaCodigo(const QString& sigla);
// State abbreviation of an IBGE code; empty when unknown.
QString CodigoUFParaSigla(int codigo);

} // namespace velk
