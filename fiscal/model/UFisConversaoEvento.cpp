/*
 * Converts event types and the coded fields of event bodies between enumerators and the text used
 * in documents. Writing an event code indexes one constant table by enumerator; reading one needs
 * the document kind, because the same code can stand for different events, so parsers sit in a
 * run-time list searched by upper-case kind name. The NF-e parser is defined here, enters that
 * list during static initialisation and takes its codes from the same table that writing uses. The
 * smaller code tables are tied to their enums by position alone, so an enum and its table must
 * change together.
 */
#include "UFisConversaoEvento.h"

#include <vector>

namespace velk {

namespace {

// A row does not hold its own identifier: its position in TabEvento is the TFisTipoEvento value,
// so row 53 belongs to teCancSubst. Inserting or moving a row without the same change in the enum
// shifts the codes and names of the rows after it. The array size rejects a surplus row at compile
// time, but a missing one only leaves an empty row at the end.
struct TEvento {
    // Not unique across the table: 110112 stands in row 7 for teEncerramento and again in row 53
    // for teCancSubst, so a search over all rows could not tell them apart.
    QStringView codigo;
    // Views a string literal, which lives as long as the program, so the pair tables can copy the
    // view without owning any text.
    QStringView nome;
};

// In identifier order.
constexpr std::array<TEvento, 96> TabEvento{{
    {u"-99999", u"NaoMapeado"},                   // teNaoMapeado
    {u"110110", u"CCe"},                          // teCCe
    {u"110111", u"Cancelamento"},                 // teCancelamento
    {u"210200", u"ManifDestConfirmacao"},         // teManifDestConfirmacao
    {u"210210", u"ManifDestCiencia"},             // teManifDestCiencia
    {u"210220", u"ManifDestDesconhecimento"},     // teManifDestDesconhecimento
    {u"210240", u"ManifDestOperNaoRealizada"},    // teManifDestOperNaoRealizada
    {u"110112", u"Encerramento"},                 // teEncerramento
    {u"110113", u"EPEC"},                         // teEPEC
    {u"110114", u"InclusaoCondutor"},             // teInclusaoCondutor
    {u"110160", u"MultiModal"},                   // teMultiModal
    {u"310620", u"RegistroPassagem"},             // teRegistroPassagem
    {u"510620", u"RegistroPassagemBRId"},         // teRegistroPassagemBRId
    {u"110140", u"EPECNFe"},                      // teEPECNFe
    {u"610600", u"RegistroCTe"},                  // teRegistroCTe
    {u"610501", u"RegistroPassagemNFeCancelado"}, // teRegistroPassagemNFeCancelado
    {u"610550", u"RegistroPassagemNFeRFID"},      // teRegistroPassagemNFeRFID
    {u"610601", u"CTeCancelado"},                 // teCTeCancelado
    {u"610611", u"MDFeCancelado"},                // teMDFeCancelado
    {u"990900", u"VistoriaSuframa"},              // teVistoriaSuframa
    {u"111500", u"PedProrrog1"},                  // tePedProrrog1
    {u"111501", u"PedProrrog2"},                  // tePedProrrog2
    {u"111502", u"CanPedProrrog1"},               // teCanPedProrrog1
    {u"111503", u"CanPedProrrog2"},               // teCanPedProrrog2
    {u"411500", u"EventoFiscoPP1"},               // teEventoFiscoPP1
    {u"411501", u"EventoFiscoPP2"},               // teEventoFiscoPP2
    {u"411502", u"EventoFiscoCPP1"},              // teEventoFiscoCPP1
    {u"411503", u"EventoFiscoCPP2"},              // teEventoFiscoCPP2
    {u"610500", u"RegistroPassagemNFe"},          // teRegistroPassagemNFe
    {u"990910", u"ConfInternalizacao"},           // teConfInternalizacao
    {u"000000", u"CTeAutorizado"},                // teCTeAutorizado
    {u"610610", u"MDFeAutorizado"},               // teMDFeAutorizado
    {u"610110", u"PrestDesacordo"},               // tePrestDesacordo
    {u"110170", u"GTV"},                          // teGTV
    {u"310610", u"MDFeAutorizado2"},              // teMDFeAutorizado2
    {u"110115", u"NaoEmbarque"},                  // teNaoEmbarque
    {u"310611", u"MDFeCancelado2"},               // teMDFeCancelado2
    {u"610614", u"MDFeAutorizadoComCTe"},         // teMDFeAutorizadoComCTe
    {u"610510", u"RegPasNfeProMDFe"},             // teRegPasNfeProMDFe
    {u"610514", u"RegPasNfeProMDFeCte"},          // teRegPasNfeProMDFeCte
    {u"610554", u"RegPasAutMDFeComCte"},          // teRegPasAutMDFeComCte
    {u"610615", u"CancelamentoMDFeAutComCTe"},    // teCancelamentoMDFeAutComCTe
    {u"790700", u"AverbacaoExportacao"},          // teAverbacaoExportacao
    {u"240130", u"AutCteComplementar"},           // teAutCteComplementar
    {u"240131", u"CancCteComplementar"},          // teCancCteComplementar
    {u"240140", u"CTeSubstituicao"},              // teCTeSubstituicao
    {u"240150", u"CTeAnulacao"},                  // teCTeAnulacao
    {u"240160", u"LiberacaoEPEC"},                // teLiberacaoEPEC
    {u"240170", u"LiberacaoPrazoCanc"},           // teLiberacaoPrazoCanc
    {u"440130", u"AutorizadoRedespacho"},         // teAutorizadoRedespacho
    {u"440140", u"AutorizadoRedespIntermed"},     // teautorizadoRedespIntermed
    {u"440150", u"AutorizadoSubcontratacao"},     // teAutorizadoSubcontratacao
    {u"440160", u"AutorizadoServMultimodal"},     // teautorizadoServMultimodal
    {u"110112", u"CancelamentoPorSubstituicao"},  // teCancSubst
    {u"110116", u"AlteracaoPoltrona"},            // teAlteracaoPoltrona
    {u"110180", u""},                             // teComprEntrega
    {u"110181", u""},                             // teCancComprEntrega
    {u"110115", u""},                             // teInclusaoDFe
    {u"240140", u""},                             // teAutorizadoSubstituicao
    {u"240150", u""},                             // teAutorizadoAjuste
    {u"240170", u""},                             // teLiberacaoPrazoCancelado
    {u"110116", u""},                             // tePagamentoOperacao
    {u"110117", u"ExcessoBagagem"},               // teExcessoBagagem
    {u"310112", u"EncerramentoFisco"},            // teEncerramentoFisco
    {u"110130", u"ComprEntregaNFe"},              // teComprEntregaNFe
    {u"110131", u"CancComprEntregaNFe"},          // teCancComprEntregaNFe
    {u"110150", u"AtorInteressadoNFe"},           // teAtorInteressadoNFe
    {u"610130", u"ComprEntregaCTe"},              // teComprEntregaCTe
    {u"610131", u"CancComprEntregaCTe"},          // teCancComprEntregaCTe
    {u"110117", u""},                             // teConfirmaServMDFe
    {u"110118", u""},                             // teAlteracaoPagtoServMDFe
    {u"610111", u"CancPrestDesacordo"},           // teCancPrestDesacordo
    {u"110190", u"InsucessoEntregaCTe"},          // teInsucessoEntregaCTe
    {u"110191", u"CancInsucessoEntregaCTe"},      // teCancInsucessoEntregaCTe
    {u"110192", u""},                             // teInsucessoEntregaNFe
    {u"110193", u""},                             // teCancInsucessoEntregaNFe
    {u"110750", u"ConcFinanceira"},               // teConcFinanceira
    {u"110751", u"CancConcFinanceira"},           // teCancConcFinanceira
    {u"510630", u"RegistroPassagemMDFe"},         // teRegistroPassagemMDFe
    {u"110001", u"CancGenerico"},                 // teCancGenerico
    {u"112110", u"PagIntegLibCredPresAdq"},       // tePagIntegLibCredPresAdq
    {u"112120", u"ImporALCZFM"},                  // teImporALCZFM
    {u"112130",
     u"PerecPerdaRouboFurtoTranspContratFornec"}, // tePerecPerdaRouboFurtoTranspContratFornec
    {u"112140", u"FornecNaoRealizPagAntec"},      // teFornecNaoRealizPagAntec
    {u"211110", u"SolicApropCredPres"},           // teSolicApropCredPres
    {u"211120", u"DestItemConsPessoal"},          // teDestItemConsPessoal
    {u"211124", u"PerecPerdaRouboFurtoTranspContratAqu"}, // tePerecPerdaRouboFurtoTranspContratAqu
    {u"211128", u"AceiteDebitoApuracaoNotaCredito"},      // teAceiteDebitoApuracaoNotaCredito
    {u"211130", u"ImobilizacaoItem"},                     // teImobilizacaoItem
    {u"211140", u"SolicApropCredCombustivel"},            // teSolicApropCredCombustivel
    {u"211150", u"SolicApropCredBensServicos"},           // teSolicApropCredBensServicos
    {u"212110", u"ManifPedTransfCredIBSSucessao"},        // teManifPedTransfCredIBSSucessao
    {u"212120", u"ManifPedTransfCredCBSSucessao"},        // teManifPedTransfCredCBSSucessao
    {u"112150", u"AtualizacaoDataPrevisaoEntrega"},       // teAtualizacaoDataPrevisaoEntrega
    {u"110300", u"VinculoPagamento"},                     // teVinculoPgto
    {u"110301", u"CancVinculoPgto"},                      // teCancVinculoPgto
}};

// Turns the name column into text/value pairs, the form the list helpers take. The value is the
// row index, so this holds only while TabEvento follows the enum: row 2 gives the pair
// "Cancelamento" and 2, which is teCancelamento.
constexpr std::array<TParCodigo, 96> ParesNomeEvento() {
    std::array<TParCodigo, 96> pares{};
    for (std::size_t i = 0; i < pares.size(); ++i)
        pares[i] = {TabEvento[i].nome, static_cast<int>(i)};
    return pares;
}
// Used for writing only. Names are not meant as keys for reading back, since several rows share
// the same one.
constexpr auto ParNomeEvento = ParesNomeEvento();

// The events an NF-e may carry; teNaoMapeado first, so an unknown code reads as it.
constexpr std::array<TFisTipoEvento, 51> EventosNFe{teNaoMapeado,
                                                    teCCe,
                                                    teCancelamento,
                                                    teCancSubst,
                                                    teEPECNFe,
                                                    tePedProrrog1,
                                                    tePedProrrog2,
                                                    teCanPedProrrog1,
                                                    teCanPedProrrog2,
                                                    teManifDestConfirmacao,
                                                    teManifDestCiencia,
                                                    teManifDestDesconhecimento,
                                                    teManifDestOperNaoRealizada,
                                                    teRegistroCTe,
                                                    teMDFeAutorizadoComCTe,
                                                    teAverbacaoExportacao,
                                                    teVistoriaSuframa,
                                                    teConfInternalizacao,
                                                    teComprEntrega,
                                                    teRegPasAutMDFeComCte,
                                                    teRegPasNfeProMDFe,
                                                    teCancelamentoMDFeAutComCTe,
                                                    teMDFeAutorizado,
                                                    teComprEntregaNFe,
                                                    teCancComprEntregaNFe,
                                                    teAtorInteressadoNFe,
                                                    teComprEntregaCTe,
                                                    teCancComprEntregaCTe,
                                                    teCTeCancelado,
                                                    teInsucessoEntregaNFe,
                                                    teCancInsucessoEntregaNFe,
                                                    teRegPasNfeProMDFeCte,
                                                    teRegistroPassagemNFe,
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
                                                    teAtualizacaoDataPrevisaoEntrega};

// Joins each NF-e event to its code by using the enumerator as an index into TabEvento, so a code
// is written down once and both directions agree. teCancSubst, for example, is 53 and picks up
// "110112" from that row. The size 51 must follow EventosNFe: a size larger than the list would
// fill the rest with zero, which is teNaoMapeado.
constexpr std::array<TParCodigo, 51> ParesEventoNFe() {
    std::array<TParCodigo, 51> pares{};
    for (std::size_t i = 0; i < pares.size(); ++i)
        pares[i] = {TabEvento[EventosNFe[i]].codigo, EventosNFe[i]};
    return pares;
}
// No code occurs twice among these 51 pairs, which is what makes reading unambiguous. 110112
// appears only through teCancSubst because teEncerramento is left out of EventosNFe; an event
// added there must not bring in a code already present.
constexpr auto ParEventoNFe = ParesEventoNFe();

// The codes skip 4 and end with 9 before 8, so an enumerator's number says nothing about its code:
// taFisco is 3 but is written "5", and taEmpresaSucessora is 6 but is written "8". Sorting this
// table would swap the codes of the last two enumerators.
constexpr std::array<QStringView, 7> TabTipoAutor{u"1", u"2", u"3", u"5", u"6", u"9", u"8"};
constexpr auto ParTipoAutor = ParesEmOrdem(TabTipoAutor);

// Ordered as TAutorizacao: taNaoPermite takes "0" and taPermite "1", with the third entry for
// taNaoInformar.
constexpr std::array<QStringView, 3> TabAutorizacao{u"0", u"1", u""};
constexpr auto ParAutorizacao = ParesEmOrdem(TabAutorizacao);

// Codes start at 1 while the enumerators start at 0, so tmNaoEncontrado is written "1" and
// tmOutro, whose value is 3, is written "4". Casting the number to text would be off by one.
constexpr std::array<QStringView, 4> TabTpMotivo{u"1", u"2", u"3", u"4"};
constexpr auto ParTpMotivo = ParesEmOrdem(TabTpMotivo);

// Has no pair list beside it, unlike its neighbours, because the TIndAceitacao conversions hand
// the plain table to the table helpers.
constexpr std::array<QStringView, 2> TabIndAceitacao{u"0", u"1"};

// Also one ahead of the enum: ioNovoCSC has the value 1 and the code "2".
constexpr std::array<QStringView, 3> TabIndOperacao{u"1", u"2", u"3"};
constexpr auto ParIndOperacao = ParesEmOrdem(TabIndOperacao);

// Holds the registry inside a function so that the vector is built on the first call. Registration
// runs during static initialisation, and the order of that between source files is unspecified; a
// plain global vector could still be unbuilt when another file registers its parser.
std::vector<TStrToTpEventoDFe>& Conversores() {
    static std::vector<TStrToTpEventoDFe> conversores;
    return conversores;
}

// The NF-e parser is known before main runs.
const bool NFeRegistrado =
    (RegistrarConversorTipoEvento(TextoParaTipoEventoNFe, QStringLiteral("NFe")), true);

} // namespace

// Indexes the table directly instead of searching it, so types that share a code are no problem:
// teEncerramento (7) and teCancSubst (53) both give "110112". Going back from that text needs the
// document kind.
QString TipoEventoParaCodigo(TFisTipoEvento valor) {
    // The enum's underlying type is unsigned, so no value becomes negative here and the upper
    // bound is the only check needed.
    const auto i = static_cast<std::size_t>(valor);
    // A value cast from a number of 96 or more gives a null string instead of reading past the
    // table. toString makes a copy that the caller owns.
    return i < TabEvento.size() ? TabEvento[i].codigo.toString() : QString();
}

// Goes through the pair list, not through a direct index as TipoEventoParaCodigo does. Several
// types share the same name text, so a name cannot be relied on to identify the type.
QString TipoEventoParaNome(TFisTipoEvento valor) {
    return EnumeradoParaCodigoLista(valor, ParNomeEvento);
}

// Knows only the events in EventosNFe. A code that TabEvento holds solely for another kind, such
// as 110114 of teInclusaoCondutor, counts as unknown here. The signature must stay that of
// TStrToTpEvento, since the function is registered by pointer.
TFisTipoEvento TextoParaTipoEventoNFe(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TFisTipoEvento>(ok, codigo, ParEventoNFe);
}

// A second registration for the same kind is dropped without any signal to the caller, so a parser
// cannot be replaced this way. The pointer is stored as given and later called without a check, so
// it must point to a real function.
void RegistrarConversorTipoEvento(TStrToTpEvento conversor, const QString& dfe) {
    // Upper-casing here and in TextoParaTipoEvento is what makes the kind ignore letter case:
    // "NFe" is stored as "NFE" and matches a later "nfe". QString::toUpper works in the C locale,
    // so the result does not change with the user's language.
    const QString nome = dfe.toUpper();
    auto& conversores = Conversores();
    for (const TStrToTpEventoDFe& registro : conversores) {
        if (registro.NomeDFe == nome)
            return;
    }
    // Growing the vector can move its elements, which would break a loop running over it in
    // another thread. Registration therefore has to be finished before parsing in threads begins.
    conversores.push_back({conversor, nome});
}

// Picks the parser by kind and leaves the code to it. With "110112" and "nfe", the name becomes
// "NFE", the entry registered at load matches, and TextoParaTipoEventoNFe yields teCancSubst; a
// parser registered for another kind may give the same code a different meaning.
TFisTipoEvento TextoParaTipoEvento(bool& ok, const QString& codigo, const QString& dfe) {
    const QString nome = dfe.toUpper();
    for (const TStrToTpEventoDFe& registro : Conversores()) {
        // Stored names are already upper case, so an exact comparison is enough. Names are unique
        // in the list, so at most one parser can match.
        if (registro.NomeDFe == nome)
            return registro.StrToTpEventoMethod(ok, codigo);
    }
    // Reached only when the kind is not registered. The caller must give ok a value beforehand, or
    // it cannot tell this case from a result set by a parser.
    return teNaoMapeado;
}

QString TipoAutorParaTexto(TpcnTipoAutor valor) {
    return EnumeradoParaCodigoLista(valor, ParTipoAutor);
}
// Reads through the same pairs that TipoAutorParaTexto writes with, so a change to TabTipoAutor
// affects both directions at once.
TpcnTipoAutor TextoParaTipoAutor(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnTipoAutor>(ok, codigo, ParTipoAutor);
}

QString AutorizacaoParaTexto(TAutorizacao valor) {
    return EnumeradoParaCodigoLista(valor, ParAutorizacao);
}
TAutorizacao TextoParaAutorizacao(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TAutorizacao>(ok, codigo, ParAutorizacao);
}

QString TpMotivoParaTexto(TtpMotivo valor) {
    return EnumeradoParaCodigoLista(valor, ParTpMotivo);
}
TtpMotivo TextoParaTpMotivo(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TtpMotivo>(ok, codigo, ParTpMotivo);
}

QString IndAceitacaoParaCodigo(TIndAceitacao valor) {
    return EnumeradoParaCodigoTabela(valor, TabIndAceitacao);
}
// Reports success through the return value and delivers the result in valor, whereas the TextoPara
// functions return the value and report through ok. Mixing up the two styles is easy, as both
// involve a bool.
bool CodigoParaIndAceitacao(const QString& codigo, TIndAceitacao& valor) {
    return CodigoTabelaParaEnumerado(codigo, valor, TabIndAceitacao);
}
// Offers the caller neither a bool nor an ok flag. The type name is passed along because the
// helper receives only the code and the table.
TIndAceitacao CodigoParaIndAceitacaoEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TIndAceitacao>(codigo, TabIndAceitacao,
                                                           u"TIndAceitacao");
}

QString IndOperacaoParaTexto(TpcnIndOperacao valor) {
    return EnumeradoParaCodigoLista(valor, ParIndOperacao);
}
// Takes the codes "1" to "3", not the enumerator numbers: "3" stands for ioRevogaCSC, whose value
// is 2.
TpcnIndOperacao TextoParaIndOperacao(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnIndOperacao>(ok, codigo, ParIndOperacao);
}

} // namespace velk
