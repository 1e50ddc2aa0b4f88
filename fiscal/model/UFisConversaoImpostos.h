/*
 * Declares the enums for the tax codes of an item and the conversions over them. Functions named
 * ParaCodigo and CodigoPara work by position, so the place of an enumerator in its enum is tied to
 * the code tables; those named ParaTexto and TextoPara search a list of pairs, and the readers
 * among them take ok by reference beside the code. An unknown code read by list comes back as the
 * first value of the list, often an ordinary one, so the returned value alone does not show that
 * reading failed. The enums are unscoped and share one namespace.
 */
#pragma once
// Code tables of the item taxes: goods origin, ICMS situation (CST and CSOSN),
// ICMS base and relief, IPI, PIS, COFINS, service tax (ISSQN) and legal processes.
#include "UFisConversao.h"

#include <QString>
#include <cstdint>

namespace velk {

// Ordinals 0 to 9 equal the digit of the code: oeNacionalConteudoImportacaoSuperior70 is 8 and
// writes "8". oeVazio comes after them to keep that match, so a zeroed variable is oeNacional and
// not empty.
enum TOrigemMercadoria : std::uint8_t {
    oeNacional,
    oeEstrangeiraImportacaoDireta,
    oeEstrangeiraAdquiridaBrasil,
    oeNacionalConteudoImportacaoSuperior40,
    oeNacionalProcessosBasicos,
    oeNacionalConteudoImportacaoInferiorIgual40,
    oeEstrangeiraImportacaoDiretaSemSimilar,
    oeEstrangeiraAdquiridaBrasilSemSimilar,
    oeNacionalConteudoImportacaoSuperior70,
    oeReservadoParaUsoFuturo,
    oeVazio
};

// The partition, repasse and other-state identifiers write the plain CST; the
// reader tells them apart by the element of their group.
enum TCSTIcms : std::uint8_t {
    cstVazio,
    cst00,
    cst10,
    cst20,
    cst30,
    cst40,
    cst41,
    cst45,
    cst50,
    cst51,
    cst60,
    cst70,
    cst80,
    cst81,
    cst90,
    cstICMSOutraUF,
    cstICMSSN,
    cstPart10,
    cstPart90,
    cstRep41,
    cstRep60,
    cst02,
    cst15,
    cst53,
    cst61,
    // From here to cst74 the ordinals are 25 to 32, which the tables cover and the pair lists pass
    // over.
    cst01,
    cst12,
    cst13,
    cst14,
    cst21,
    cst72,
    cst73,
    cst74,
    // Ordinal 33, the one value after that gap which the pair lists do hold. A value inserted
    // before it moves its place in both CST tables.
    cstPart20
};

// Also the index into the table of group suffixes, so a new CSOSN needs an entry there as well as
// in the code table.
enum TCSOSNIcms : std::uint8_t {
    csosnVazio,
    csosn101,
    csosn102,
    csosn103,
    csosn201,
    csosn202,
    csosn203,
    csosn300,
    csosn400,
    csosn500,
    csosn900
};

// dbiNenhum writes the empty code but is last, so a zeroed variable means dbiMargemValorAgregado,
// code "0".
enum TpcnDeterminacaoBaseIcms : std::uint8_t {
    dbiMargemValorAgregado,
    dbiPauta,
    dbiPrecoTabelado,
    dbiValorOperacao,
    dbiNenhum
};

// ValorNaoInformado: modBCST left out.
enum TpcnDeterminacaoBaseIcmsST : std::uint8_t {
    dbisPrecoTabelado,
    dbisListaNegativa,
    dbisListaPositiva,
    dbisListaNeutra,
    dbisMargemValorAgregado,
    dbisPauta,
    dbisValordaOperacao
};

// ValorNaoInformado: motDesICMS left out.
enum TpcnMotivoDesoneracaoICMS : std::uint8_t {
    mdiTaxi,
    mdiDeficienteFisico,
    mdiProdutorAgropecuario,
    mdiFrotistaLocadora,
    mdiDiplomaticoConsular,
    mdiAmazoniaLivreComercio,
    mdiSuframa,
    mdiVendaOrgaosPublicos,
    mdiOutros,
    mdiDeficienteCondutor,
    mdiDeficienteNaoCondutor,
    mdiOrgaoFomento,
    mdiOlimpiadaRio2016,
    mdiSolicitadoFisco
};

// The ordinal is not the code: 0 writes "1" and 1 writes "9".
enum TmotRedAdRem : std::uint8_t { motTranspColetivo, motOutros };

// Declared in table order, not by number: ipi99 is 3 and ipi01 is 4. Comparing two values with <
// therefore says nothing about the order of their codes.
enum TpcnCstIpi : std::uint8_t {
    ipi00,
    ipi49,
    ipi50,
    ipi99,
    ipi01,
    ipi02,
    ipi03,
    ipi04,
    ipi05,
    ipi51,
    ipi52,
    ipi53,
    ipi54,
    ipi55
};

// Has to keep the order of TCSTCofins, since both index one table: pis49 and cof49 are both 9 and
// write "49".
enum TCSTPis : std::uint8_t {
    pis01,
    pis02,
    pis03,
    pis04,
    pis05,
    pis06,
    pis07,
    pis08,
    pis09,
    pis49,
    pis50,
    pis51,
    pis52,
    pis53,
    pis54,
    pis55,
    pis56,
    pis60,
    pis61,
    pis62,
    pis63,
    pis64,
    pis65,
    pis66,
    pis67,
    pis70,
    pis71,
    pis72,
    pis73,
    pis74,
    pis75,
    pis98,
    pis99
};

enum TCSTCofins : std::uint8_t {
    cof01,
    cof02,
    cof03,
    cof04,
    cof05,
    cof06,
    cof07,
    cof08,
    cof09,
    cof49,
    cof50,
    cof51,
    cof52,
    cof53,
    cof54,
    cof55,
    cof56,
    cof60,
    cof61,
    cof62,
    cof63,
    cof64,
    cof65,
    cof66,
    cof67,
    cof70,
    cof71,
    cof72,
    cof73,
    cof74,
    cof75,
    cof98,
    cof99
};

// ispNenhum takes 0 for the empty code, so ispPISSTNaoCompoe is 1 and writes "0", and
// ispPISSTCompoe is 2 and writes "1". TIndSomaCOFINSST shares the table and has to keep this
// order.
enum TIndSomaPISST : std::uint8_t { ispNenhum, ispPISSTNaoCompoe, ispPISSTCompoe };

enum TIndSomaCOFINSST : std::uint8_t { iscNenhum, iscCOFINSSTNaoCompoe, iscCOFINSSTCompoe };

enum TpcnISSQNcSitTrib : std::uint8_t {
    ISSQNcSitTribVazio,
    ISSQNcSitTribNORMAL,
    ISSQNcSitTribRETIDA,
    ISSQNcSitTribSUBSTITUTA,
    ISSQNcSitTribISENTA
};

enum TpcnindISS : std::uint8_t {
    iiExigivel,
    iiNaoIncidencia,
    iiIsencao,
    iiExportacao,
    iiImunidade,
    iiExigSuspDecisaoJudicial,
    iiExigSuspProcessoAdm
};

// The iir prefix keeps these names from clashing with iiSim and iiNao of TindIncentivo in the same
// namespace.
enum TpcnindISSRet : std::uint8_t { iirSim, iirNao };

// RTISSNenhum is last although its code is "0", so the others write one more than their ordinal:
// RTISSMEI is 4 and writes "5". A zeroed variable is RTISSMicroempresaMunicipal; "none" has to be
// set by name.
enum TRegTribISSQN : std::uint8_t {
    RTISSMicroempresaMunicipal,
    RTISSEstimativa,
    RTISSSociedadeProfissionais,
    RTISSCooperativa,
    RTISSMEI,
    RTISSMEEPP,
    RTISSNenhum
};

// iiSim is ordinal 0 and writes "1". Used as a condition it counts as false, so compare with the
// enumerator.
enum TindIncentivo : std::uint8_t { iiSim, iiNao };

enum TpcnIndicadorProcesso : std::uint8_t {
    ipSEFAZ,
    ipJusticaFederal,
    ipJusticaEstadual,
    ipSecexRFB,
    ipCONFAZ,
    ipOutros
};

enum TtpAto : std::uint8_t {
    taNenhum,
    taTermoAcordo,
    taRegimeEspecial,
    taAutorizacaoEspecifica,
    taAjusteSNIEF,
    taConvenioICMS
};

QString OrigemMercadoriaParaCodigo(TOrigemMercadoria valor);
bool CodigoParaOrigemMercadoria(const QString& codigo, TOrigemMercadoria& valor);
TOrigemMercadoria CodigoParaOrigemMercadoriaEstrito(const QString& codigo);
QString OrigemMercadoriaParaTexto(TOrigemMercadoria valor);
TOrigemMercadoria TextoParaOrigemMercadoria(bool& ok, const QString& codigo);

// Writing gives the plain CST ("10" for cstPart10, "90" for cstICMSOutraUF);
// reading wants the marked codes ("10part", "91"). The list has no pair for
// cst01 .. cst74: they write empty by list and their codes read as cstVazio.
QString CSTIcmsParaCodigo(TCSTIcms valor);
bool CodigoParaCSTIcms(const QString& codigo, TCSTIcms& valor);
TCSTIcms CodigoParaCSTIcmsEstrito(const QString& codigo);
QString CSTIcmsParaTexto(TCSTIcms valor);
TCSTIcms TextoParaCSTIcms(bool& ok, const QString& codigo);

QString CSOSNIcmsParaCodigo(TCSOSNIcms valor);
bool CodigoParaCSOSNIcms(const QString& codigo, TCSOSNIcms& valor);
TCSOSNIcms CodigoParaCSOSNIcmsEstrito(const QString& codigo);
QString CSOSNIcmsParaTexto(TCSOSNIcms valor);
TCSOSNIcms TextoParaCSOSNIcms(bool& ok, const QString& codigo);
// Suffix of the "ICMSSN" element the CSOSN is written in (103, 300 and 400 share
// 102's, 203 shares 202's). csosnVazio leaves `grupo` as it was.
void CSOSNParaGrupoICMSSN(TCSOSNIcms valor, QString& grupo);
// The same as a result: empty for csosnVazio.
QString CSOSNParaGrupoICMSSN(TCSOSNIcms valor);

QString DeterminacaoBaseIcmsParaTexto(TpcnDeterminacaoBaseIcms valor);
TpcnDeterminacaoBaseIcms TextoParaDeterminacaoBaseIcms(bool& ok, const QString& codigo);

QString DeterminacaoBaseIcmsSTParaTexto(TpcnDeterminacaoBaseIcmsST valor);
TpcnDeterminacaoBaseIcmsST TextoParaDeterminacaoBaseIcmsST(bool& ok, const QString& codigo);

QString MotivoDesoneracaoICMSParaTexto(TpcnMotivoDesoneracaoICMS valor);
TpcnMotivoDesoneracaoICMS TextoParaMotivoDesoneracaoICMS(bool& ok, const QString& codigo);

QString MotRedAdRemParaTexto(TmotRedAdRem valor);
TmotRedAdRem TextoParaMotRedAdRem(bool& ok, const QString& codigo);

QString CstIpiParaTexto(TpcnCstIpi valor);
TpcnCstIpi TextoParaCstIpi(bool& ok, const QString& codigo);

QString CSTPisParaCodigo(TCSTPis valor);
QString CSTPisParaTexto(TCSTPis valor);
// An unknown code comes back as pis01, the first pair of the list.
TCSTPis TextoParaCSTPis(bool& ok, const QString& codigo);

QString CSTCofinsParaCodigo(TCSTCofins valor);
QString CSTCofinsParaTexto(TCSTCofins valor);
TCSTCofins TextoParaCSTCofins(bool& ok, const QString& codigo);

QString IndSomaPISSTParaTexto(TIndSomaPISST valor);
TIndSomaPISST TextoParaIndSomaPISST(bool& ok, const QString& codigo);

QString IndSomaCOFINSSTParaTexto(TIndSomaCOFINSST valor);
TIndSomaCOFINSST TextoParaIndSomaCOFINSST(bool& ok, const QString& codigo);

QString ISSQNcSitTribParaTexto(TpcnISSQNcSitTrib valor);
TpcnISSQNcSitTrib TextoParaISSQNcSitTrib(bool& ok, const QString& codigo);

QString IndISSParaTexto(TpcnindISS valor);
TpcnindISS TextoParaIndISS(bool& ok, const QString& codigo);

// RTISSNenhum writes "0" and is what an unknown code reads as.
QString RegTribISSQNParaCodigo(TRegTribISSQN valor);
QString RegTribISSQNParaTexto(TRegTribISSQN valor);
TRegTribISSQN TextoParaRegTribISSQN(bool& ok, const QString& codigo);

QString IndIncentivoParaCodigo(TindIncentivo valor);
QString IndIncentivoParaTexto(TindIncentivo valor);
TindIncentivo TextoParaIndIncentivo(bool& ok, const QString& codigo);

QString IndicadorProcessoParaTexto(TpcnIndicadorProcesso valor);
TpcnIndicadorProcesso TextoParaIndicadorProcesso(bool& ok, const QString& codigo);
// Printed name of the process origin ("JUSTIÇA FEDERAL").
QString IndicadorProcessoParaDescricao(TpcnIndicadorProcesso valor);

QString TpAtoParaTexto(TtpAto valor);
// taNenhum heads the list and also owns the empty code, so an absent act and an unknown code give
// the same value.
TtpAto TextoParaTpAto(bool& ok, const QString& codigo);

} // namespace velk
