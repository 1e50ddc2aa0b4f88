// The code tables of the fiscal documents: every identifier round-trips through
// its converters except the known asymmetries, each checked on its own, and a
// set of rows per table checks the codes themselves.
#include "UFisConversaoEvento.h"
#include "UFisConversaoGeral.h"
#include "UFisConversaoIBSCBS.h"
#include "UFisConversaoImpostos.h"
#include "UFisConversaoProduto.h"
#include "UFisConversaoServicos.h"
#include "UFisNFeConversao.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

using namespace velk;

namespace {

// QString becomes UTF-8 std::string so that EXPECT_EQ compares the content with a char literal and
// prints readable text on failure. Accented texts therefore compare byte by byte with the literals
// as encoded in the source. A null QString and an empty one both become "", so a check written
// through this helper cannot tell them apart.
std::string Std(const QString& s) {
    return s.toStdString();
}

// --- round trips ------------------------------------------------------------

struct Leitura {
    // Ordinal of the identifier the reader returns. It is compared even when ok is false, because
    // a refused code still yields a definite fallback value.
    int valor;
    // The reader's own verdict on the code. Both fields are needed: an empty layout name gives
    // LayNfeRecepcao with false, and only the flag separates that from a real LayNfeRecepcao.
    bool ok;
};

// A type converted by paired list.
struct TipoPorLista {
    // Only labels failures, through SCOPED_TRACE. Nothing looks the type up by this text.
    const char* tipo;
    int quantidade;    // identifiers, from the table
    int ultimo;        // ordinal of the last identifier
    bool naoInformado; // the list also knows ValorNaoInformado
    // Writer and reader work on plain int, so that types of different enums fit in one vector. The
    // casts back to the enum are in PorLista.
    std::function<QString(int)> escreve;
    std::function<int(bool&, const QString&)> le;
    // What the written code of these ordinals reads back as.
    std::map<int, Leitura> excecoes;
};

// T is deduced from the last identifier, the writer and the reader together, so a row that mixes
// converters of two enums does not compile. The same deduction picks the right function where a
// converter name is overloaded. The defaults suit a type without ValorNaoInformado whose codes all
// read back as themselves.
template <typename T>
TipoPorLista PorLista(const char* tipo, int quantidade, T ultimo, QString (*escreve)(T),
                      T (*le)(bool&, const QString&), bool naoInformado = false,
                      std::map<int, Leitura> excecoes = {}) {
    // Aggregate initialisation goes by position: these values must stay in the order of the fields
    // of TipoPorLista. The lambdas capture the function pointers by value, so the row does not
    // depend on the parameters after the return.
    return {tipo,
            quantidade,
            static_cast<int>(ultimo),
            naoInformado,
            [escreve](int v) { return escreve(static_cast<T>(v)); },
            [le](bool& ok, const QString& s) { return static_cast<int>(le(ok, s)); },
            std::move(excecoes)};
}

// One row per type whose writer and reader share the list form, the reader reporting through a
// bool. A row assumes ordinals that run from 0 without gaps, since the test casts each number
// below quantidade to the enum. An entry in excecoes replaces the default expectation for its
// ordinal: cstPart10 writes "10", which reads back as cst10 with true. A new identifier needs its
// count, its last identifier if it comes at the end and, when its code is shared or empty, an
// exception.
std::vector<TipoPorLista> TiposPorLista() {
    return {
        PorLista("TFisTipoAmbiente", 2, taHomologacao, TipoAmbienteParaTexto,
                 TextoParaTipoAmbiente),
        PorLista("TFisTipoEmissao", 9, teOffLine, TipoEmissaoParaTexto, TextoParaTipoEmissao),
        PorLista("TFisTipoImpressao", 7, tiSimplificadoTipo2, TipoImpressaoParaTexto,
                 TextoParaTipoImpressao),
        PorLista("TFisProcessoEmissao", 5, peProvedorAssinaturaAutorizacao,
                 ProcessoEmissaoParaTexto, TextoParaProcessoEmissao),
        PorLista("TTipoNFe", 2, tnSaida, TipoNFeParaTexto, TextoParaTipoNFe),
        PorLista("TIndicadorEx", 3, tieNao, IndicadorExParaTexto, TextoParaIndicadorEx),
        PorLista("TpcnFinalidadeNFe", 6, fnDebito, FinalidadeNFeParaTexto, TextoParaFinalidadeNFe),
        PorLista("TpcnDestinoOperacao", 3, doExterior, DestinoOperacaoParaTexto,
                 TextoParaDestinoOperacao),
        PorLista("TpcnConsumidorFinal", 2, cfConsumidorFinal, ConsumidorFinalParaTexto,
                 TextoParaConsumidorFinal),
        PorLista("TpcnPresencaComprador", 7, pcOutros, PresencaCompradorParaTexto,
                 TextoParaPresencaComprador),
        PorLista("TindIntermed", 3, iiOperacaoComIntermediador, IndIntermedParaTexto,
                 TextoParaIndIntermed),
        PorLista("TpcnIndicadorPagamento", 4, ipNenhum, IndicadorPagamentoParaTexto,
                 TextoParaIndicadorPagamento),
        PorLista("TpcnCRT", 4, crtMEI, CRTParaTexto, TextoParaCRT),
        PorLista("TindIEDest", 3, inNaoContribuinte, IndIEDestParaTexto, TextoParaIndIEDest),
        PorLista("TpcnECFModRef", 4, ECFModRef2D, ECFModRefParaTexto, TextoParaECFModRef),
        PorLista("TpcnModeloDF", 2, moNFCe, ModeloDFParaTexto, TextoParaModeloDF),
        PorLista("TOrigemMercadoria", 11, oeVazio, OrigemMercadoriaParaTexto,
                 TextoParaOrigemMercadoria),
        // The list writes the plain CST and reads the marked codes; cst01 .. cst74
        // are not listed, write empty, and the empty code is cstVazio's.
        PorLista("TCSTIcms", 34, cstPart20, CSTIcmsParaTexto, TextoParaCSTIcms, false,
                 {{cstICMSOutraUF, {cst90, true}},
                  {cstPart10, {cst10, true}},
                  {cstPart90, {cst90, true}},
                  {cstRep41, {cst41, true}},
                  {cstRep60, {cst60, true}},
                  {cstPart20, {cst20, true}},
                  {cst01, {cstVazio, true}},
                  {cst12, {cstVazio, true}},
                  {cst13, {cstVazio, true}},
                  {cst14, {cstVazio, true}},
                  {cst21, {cstVazio, true}},
                  {cst72, {cstVazio, true}},
                  {cst73, {cstVazio, true}},
                  {cst74, {cstVazio, true}}}),
        PorLista("TCSOSNIcms", 11, csosn900, CSOSNIcmsParaTexto, TextoParaCSOSNIcms),
        PorLista("TpcnDeterminacaoBaseIcms", 5, dbiNenhum, DeterminacaoBaseIcmsParaTexto,
                 TextoParaDeterminacaoBaseIcms),
        PorLista("TpcnDeterminacaoBaseIcmsST", 7, dbisValordaOperacao,
                 DeterminacaoBaseIcmsSTParaTexto, TextoParaDeterminacaoBaseIcmsST, true),
        PorLista("TpcnMotivoDesoneracaoICMS", 14, mdiSolicitadoFisco,
                 MotivoDesoneracaoICMSParaTexto, TextoParaMotivoDesoneracaoICMS, true),
        PorLista("TmotRedAdRem", 2, motOutros, MotRedAdRemParaTexto, TextoParaMotRedAdRem),
        PorLista("TpcnCstIpi", 14, ipi55, CstIpiParaTexto, TextoParaCstIpi),
        PorLista("TCSTPis", 33, pis99, CSTPisParaTexto, TextoParaCSTPis),
        PorLista("TCSTCofins", 33, cof99, CSTCofinsParaTexto, TextoParaCSTCofins),
        PorLista("TIndSomaPISST", 3, ispPISSTCompoe, IndSomaPISSTParaTexto, TextoParaIndSomaPISST),
        PorLista("TIndSomaCOFINSST", 3, iscCOFINSSTCompoe, IndSomaCOFINSSTParaTexto,
                 TextoParaIndSomaCOFINSST),
        PorLista("TpcnISSQNcSitTrib", 5, ISSQNcSitTribISENTA, ISSQNcSitTribParaTexto,
                 TextoParaISSQNcSitTrib),
        PorLista("TpcnindISS", 7, iiExigSuspProcessoAdm, IndISSParaTexto, TextoParaIndISS),
        PorLista("TRegTribISSQN", 7, RTISSNenhum, RegTribISSQNParaTexto, TextoParaRegTribISSQN),
        PorLista("TindIncentivo", 2, iiNao, IndIncentivoParaTexto, TextoParaIndIncentivo),
        PorLista("TpcnIndicadorProcesso", 6, ipOutros, IndicadorProcessoParaTexto,
                 TextoParaIndicadorProcesso),
        PorLista("TtpAto", 6, taConvenioICMS, TpAtoParaTexto, TextoParaTpAto),
        PorLista("TpcnIndicadorTotal", 2, itNaoSomaTotalNFe, IndicadorTotalParaTexto,
                 TextoParaIndicadorTotal),
        PorLista("TpcnIndEscala", 3, ieNenhum, IndEscalaParaTexto, TextoParaIndEscala),
        PorLista("TpcnTipoViaTransp", 13, tvPorReboque, TipoViaTranspParaTexto,
                 TextoParaTipoViaTransp),
        PorLista("TpcnTipoIntermedio", 3, tiEncomenda, TipoIntermedioParaTexto,
                 TextoParaTipoIntermedio),
        PorLista("TindImport", 2, iiImportado, IndImportParaTexto, TextoParaIndImport),
        PorLista("TpcnTipoOperacao", 4, toOutros, TipoOperacaoParaTexto, TextoParaTipoOperacao),
        PorLista("TpcnCondicaoVeiculo", 3, cvSemiAcabado, CondicaoVeiculoParaTexto,
                 TextoParaCondicaoVeiculo),
        PorLista("TpcnTipoArma", 2, taUsoRestrito, TipoArmaParaTexto, TextoParaTipoArma),
        PorLista("TpcnModalidadeFrete", 6, mfSemFrete, ModalidadeFreteParaTexto,
                 TextoParaModalidadeFrete),
        PorLista("TpcnFormaPagamento", 24, fpTEFBookTransfer, FormaPagamentoParaTexto,
                 TextoParaFormaPagamento),
        PorLista("TpcnBandeiraCartao", 28, bcOutros, BandeiraCartaoParaTexto,
                 TextoParaBandeiraCartao, true),
        PorLista("TtpIntegra", 3, tiPagNaoIntegrado, TpIntegraParaTexto, TextoParaTpIntegra),
        PorLista("TpcnTipoAutor", 7, taEmpresaSucessora, TipoAutorParaTexto, TextoParaTipoAutor),
        PorLista("TAutorizacao", 3, taNaoInformar, AutorizacaoParaTexto, TextoParaAutorizacao),
        PorLista("TtpMotivo", 4, tmOutro, TpMotivoParaTexto, TextoParaTpMotivo),
        PorLista("TpcnIndOperacao", 3, ioRevogaCSC, IndOperacaoParaTexto, TextoParaIndOperacao),
        // Three layouts share one service name; three have none.
        PorLista("TLayOut", 20, LayURLConsultaNFCe, LayOutParaServico, ServicoParaLayOut, false,
                 {{LayNFeCCe, {LayNFeEventoAN, true}},
                  {LayNFeEvento, {LayNFeEventoAN, true}},
                  {LayNFeURLQRCode, {LayNfeRecepcao, false}},
                  {LayURLConsultaNFe, {LayNfeRecepcao, false}},
                  {LayURLConsultaNFCe, {LayNfeRecepcao, false}}}),
    };
}

// For each row, writes every ordinal, reads the written code back and compares value and flag with
// the exception entry or, without one, with the ordinal itself. This proves that the two
// directions agree, not that the code is the right one: a writer and a reader with the same wrong
// code would pass. The tests with literal codes further down cover that side.
TEST(CodigosFiscais, TodoIdentificadorIdaEVoltaPorLista) {
    for (const TipoPorLista& t : TiposPorLista()) {
        // The checks in the loop print just the ordinal, so the trace is what tells which type
        // failed.
        SCOPED_TRACE(t.tipo);
        // Catches an identifier inserted before the last one: its ordinal moves up while the count
        // stays. With cstPart20 as the 34th identifier, its ordinal must be 33. An identifier
        // appended after the last one changes neither value, so both have to be updated in the row
        // by hand.
        EXPECT_EQ(t.ultimo + 1, t.quantidade);
        for (int v = 0; v < t.quantidade; ++v) {
            const QString codigo = t.escreve(v);
            // Starts false, so the reader has to set it to true for a code it accepts.
            bool ok = false;
            const int lido = t.le(ok, codigo);
            const auto excecao = t.excecoes.find(v);
            // No entry means a clean round trip: the same ordinal and true. LayNFeCCe has one,
            // because "RecepcaoEvento" reads back as LayNFeEventoAN.
            const Leitura esperado =
                excecao == t.excecoes.end() ? Leitura{v, true} : excecao->second;
            // The written code goes into the message because two identifiers with the same code
            // are the usual cause of a mismatch here, and the code shows which pair collides.
            EXPECT_EQ(lido, esperado.valor) << "ordinal " << v << " código " << Std(codigo);
            EXPECT_EQ(ok, esperado.ok) << "ordinal " << v;
        }
        // The marker is not one of the ordinals counted in quantidade, so the loop does not reach
        // it. It has to write an empty text, and a null QString has to read back as the marker
        // with true, not as a refused code.
        if (t.naoInformado) {
            EXPECT_EQ(Std(t.escreve(ValorNaoInformado)), "");
            bool ok = false;
            EXPECT_EQ(t.le(ok, QString()), ValorNaoInformado);
            EXPECT_TRUE(ok);
        }
    }
}

// A type with a fixed table.
struct TipoPorTabela {
    // Label for SCOPED_TRACE, as in TipoPorLista.
    const char* tipo;
    // Number of identifiers and also the first value past them. The test writes that value too and
    // expects an empty text, so a count that is too low fails there if the next identifier has a
    // code.
    int quantidade;
    // The one function each row must supply; the test calls it without checking whether it is set.
    std::function<QString(int)> escreve;
    // Returns whether the code is known and puts the ordinal into the second argument.
    std::function<bool(const QString&, int&)> leComIndicador; // may be empty
    // Returns the ordinal directly and has no flag. An unknown code raises EFisException, which
    // LeituraEstritaDeCodigoForaDaTabela checks.
    std::function<int(const QString&)> leEstrito;             // may be empty
    // The list writer of the same type, set only where it must agree with the table for every
    // ordinal. TCSTIcms leaves it out, because the table writes "01" for cst01 while the list
    // writes an empty text.
    std::function<QString(int)> escrevePorLista;              // may be empty
    // Holds no flag, unlike the map of TipoPorLista, since the test expects each written code to
    // be accepted. The TCSTIcms row needs six entries here against fourteen there: in the table
    // cst01, cst12 and the like have codes of their own and read back as themselves.
    std::map<int, int> excecoes; // ordinal -> what its written code reads as
};

// Adapts the typed converters to int. Only the writer is mandatory; a null pointer for any of the
// others means the type has no such function. T cannot be deduced from nullptr, so a row that
// passes one has to name the enum, as in PorTabela<TtpGuia>.
template <typename T>
TipoPorTabela PorTabela(const char* tipo, int quantidade, QString (*escreve)(T),
                        bool (*leComIndicador)(const QString&, T&), T (*leEstrito)(const QString&),
                        QString (*escrevePorLista)(T), std::map<int, int> excecoes = {}) {
    // The three optional functions start empty and are filled below only for a pointer that is not
    // null. A lambda around a null pointer would make the std::function non-empty, the test's
    // check would pass and the call would go through the null pointer.
    TipoPorTabela t{tipo,
                    quantidade,
                    [escreve](int v) { return escreve(static_cast<T>(v)); },
                    nullptr,
                    nullptr,
                    nullptr,
                    std::move(excecoes)};
    if (leComIndicador) {
        t.leComIndicador = [leComIndicador](const QString& s, int& v) {
            // The reader needs a variable of the enum type, so it cannot write into the int
            // directly. The local is value-initialised, and the result is copied out whether or
            // not the code was known: after a failure v holds whatever the reader left in the
            // local, not the caller's earlier value. That a refused code leaves its target alone
            // is checked without this adapter, in IBSECBS.
            T valor{};
            const bool ok = leComIndicador(s, valor);
            v = valor;
            return ok;
        };
    }
    // The cast makes the enum result an int. An exception from the strict reader passes through
    // this lambda unchanged.
    if (leEstrito)
        t.leEstrito = [leEstrito](const QString& s) { return static_cast<int>(leEstrito(s)); };
    // Takes an int like the main writer, so the test can give both the same ordinal and compare
    // their texts.
    if (escrevePorLista)
        t.escrevePorLista = [escrevePorLista](int v) { return escrevePorLista(static_cast<T>(v)); };
    return t;
}

// Rows for the types with a table writer; several of these types are also in TiposPorLista, and
// there both writers are compared. The nullptr arguments say which readers a type lacks: TTipoNFe
// is only written here, TtpGuia has just the strict reader. For TCSTIcms the exceptions come from
// marked variants written without their mark: cstRep60 writes "60", and "60" reads as cst60.
std::vector<TipoPorTabela> TiposPorTabela() {
    return {
        PorTabela("TFisTipoAmbiente", 2, TipoAmbienteParaCodigo, CodigoParaTipoAmbiente,
                  CodigoParaTipoAmbienteEstrito, TipoAmbienteParaTexto),
        PorTabela<TFisTipoImpressao>("TFisTipoImpressao", 7, TipoImpressaoParaCodigo, nullptr,
                                     nullptr, TipoImpressaoParaTexto),
        PorTabela<TFisProcessoEmissao>("TFisProcessoEmissao", 5, ProcessoEmissaoParaCodigo, nullptr,
                                       nullptr, ProcessoEmissaoParaTexto),
        PorTabela<TTipoNFe>("TTipoNFe", 2, TipoNFeParaCodigo, nullptr, nullptr, TipoNFeParaTexto),
        PorTabela<TIndicadorEx>("TIndicadorEx", 3, IndicadorExParaCodigo, nullptr, nullptr,
                                IndicadorExParaTexto),
        PorTabela<TpcnIndicadorPagamento>("TpcnIndicadorPagamento", 4, IndicadorPagamentoParaCodigo,
                                          nullptr, CodigoParaIndicadorPagamentoEstrito,
                                          IndicadorPagamentoParaTexto),
        PorTabela<TindIEDest>("TindIEDest", 3, IndIEDestParaCodigo, nullptr, nullptr,
                              IndIEDestParaTexto),
        PorTabela<TtpNFDebito>("TtpNFDebito", 9, TpNFDebitoParaCodigo, nullptr,
                               CodigoParaTpNFDebitoEstrito, nullptr),
        PorTabela<TtpNFCredito>("TtpNFCredito", 7, TpNFCreditoParaCodigo, nullptr,
                                CodigoParaTpNFCreditoEstrito, nullptr),
        PorTabela("TOrigemMercadoria", 11, OrigemMercadoriaParaCodigo, CodigoParaOrigemMercadoria,
                  CodigoParaOrigemMercadoriaEstrito, OrigemMercadoriaParaTexto),
        // Written plain, read marked: the written code of these reads as another.
        PorTabela<TCSTIcms>("TCSTIcms", 34, CSTIcmsParaCodigo, CodigoParaCSTIcms,
                            CodigoParaCSTIcmsEstrito, nullptr,
                            {{cstICMSOutraUF, cst90},
                             {cstPart10, cst10},
                             {cstPart90, cst90},
                             {cstRep41, cst41},
                             {cstRep60, cst60},
                             {cstPart20, cst20}}),
        PorTabela("TCSOSNIcms", 11, CSOSNIcmsParaCodigo, CodigoParaCSOSNIcms,
                  CodigoParaCSOSNIcmsEstrito, CSOSNIcmsParaTexto),
        PorTabela<TCSTPis>("TCSTPis", 33, CSTPisParaCodigo, nullptr, nullptr, CSTPisParaTexto),
        PorTabela<TCSTCofins>("TCSTCofins", 33, CSTCofinsParaCodigo, nullptr, nullptr,
                              CSTCofinsParaTexto),
        PorTabela<TRegTribISSQN>("TRegTribISSQN", 7, RegTribISSQNParaCodigo, nullptr, nullptr,
                                 RegTribISSQNParaTexto),
        PorTabela<TindIncentivo>("TindIncentivo", 2, IndIncentivoParaCodigo, nullptr, nullptr,
                                 IndIncentivoParaTexto),
        PorTabela<TCSTIBSCBS>("TCSTIBSCBS", 19, CSTIBSCBSParaCodigo, CodigoParaCSTIBSCBS,
                              CodigoParaCSTIBSCBSEstrito, nullptr),
        PorTabela<TcCredPres>("TcCredPres", 14, CCredPresParaCodigo, CodigoParaCCredPres,
                              CodigoParaCCredPresEstrito, nullptr),
        PorTabela<TtpEnteGov>("TtpEnteGov", 7, TpEnteGovParaCodigo, CodigoParaTpEnteGov,
                              CodigoParaTpEnteGovEstrito, nullptr),
        PorTabela<TtpOperGov>("TtpOperGov", 5, TpOperGovParaCodigo, CodigoParaTpOperGov,
                              CodigoParaTpOperGovEstrito, nullptr),
        PorTabela<TtpALCZFMCBS>("TtpALCZFMCBS", 2, TpALCZFMCBSParaCodigo, CodigoParaTpALCZFMCBS,
                                CodigoParaTpALCZFMCBSEstrito, nullptr),
        PorTabela<TTpCredPresIBSZFM>("TTpCredPresIBSZFM", 6, TpCredPresIBSZFMParaCodigo, nullptr,
                                     CodigoParaTpCredPresIBSZFMEstrito, nullptr),
        PorTabela<TtpGuia>("TtpGuia", 8, TpGuiaParaCodigo, nullptr, CodigoParaTpGuiaEstrito,
                           nullptr),
        PorTabela<TtpIntegra>("TtpIntegra", 3, TpIntegraParaCodigo, nullptr, nullptr,
                              TpIntegraParaTexto),
        PorTabela<TIndAceitacao>("TIndAceitacao", 2, IndAceitacaoParaCodigo, CodigoParaIndAceitacao,
                                 CodigoParaIndAceitacaoEstrito, nullptr),
    };
}

// Writes each ordinal once and feeds that one code to whichever readers the row has, so both
// readers are held to the same expected ordinal. The list writer, where present, must give the
// same text.
TEST(CodigosFiscais, TodoIdentificadorIdaEVoltaPorTabela) {
    for (const TipoPorTabela& t : TiposPorTabela()) {
        SCOPED_TRACE(t.tipo);
        for (int v = 0; v < t.quantidade; ++v) {
            const QString codigo = t.escreve(v);
            const auto excecao = t.excecoes.find(v);
            const int esperado = excecao == t.excecoes.end() ? v : excecao->second;
            // An empty std::function is false here; calling one would throw
            // std::bad_function_call.
            if (t.leComIndicador) {
                int lido = -1;
                EXPECT_TRUE(t.leComIndicador(codigo, lido)) << "ordinal " << v;
                EXPECT_EQ(lido, esperado) << "ordinal " << v << " código " << Std(codigo);
            }
            // A refused code shows up as an exception, not as a wrong value. Nothing catches it
            // here, so it ends the whole test and the types after it are not checked in that run.
            if (t.leEstrito) {
                EXPECT_EQ(t.leEstrito(codigo), esperado) << "ordinal " << v;
            }
            // Where a type has both, the table and the list write the same code.
            if (t.escrevePorLista) {
                // Ties the two tests together: a code changed in the table but not in the list
                // fails here even if each still round-trips by itself.
                EXPECT_EQ(Std(t.escrevePorLista(v)), Std(codigo)) << "ordinal " << v;
            }
        }
        // Outside the identifiers a table writes nothing.
        EXPECT_EQ(Std(t.escreve(t.quantidade)), "");
    }
}

// The strict readers must throw EFisException with a message that names the type and repeats the
// code as given. The samples sit close to valid codes: "00" is short of the three digits of "000",
// "1" lacks the zero of "01", and "07" is one past the credit note codes while the debit note
// table accepts it.
TEST(CodigosFiscais, LeituraEstritaDeCodigoForaDaTabela) {
    // Each call sits in a lambda that returns nothing, which drops the differing enum results and
    // lets all types share one array. Nothing runs until the loop calls it inside the try block.
    const std::pair<std::function<void()>, const char*> casos[] = {
        {[] { CodigoParaTipoAmbienteEstrito(QStringLiteral("3")); },
         "Valor string inválido para TFisTipoAmbiente: 3"},
        {[] { CodigoParaOrigemMercadoriaEstrito(QStringLiteral("10")); },
         "Valor string inválido para TOrigemMercadoria: 10"},
        {[] { CodigoParaCSTIcmsEstrito(QStringLiteral("99")); },
         "Valor string inválido para TCSTIcms: 99"},
        {[] { CodigoParaCSOSNIcmsEstrito(QStringLiteral("104")); },
         "Valor string inválido para TCSOSNIcms: 104"},
        {[] { CodigoParaTpEnteGovEstrito(QStringLiteral("7")); },
         "Valor string inválido para TtpEnteGov: 7"},
        {[] { CodigoParaTpOperGovEstrito(QStringLiteral("5")); },
         "Valor string inválido para TtpOperGov: 5"},
        {[] { CodigoParaCSTIBSCBSEstrito(QStringLiteral("0")); },
         "Valor string inválido para TCSTIBSCBS: 0"},
        {[] { CodigoParaCSTIBSCBSEstrito(QStringLiteral("00")); },
         "Valor string inválido para TCSTIBSCBS: 00"},
        {[] { CodigoParaCCredPresEstrito(QStringLiteral("1")); },
         "Valor string inválido para TcCredPres: 1"},
        {[] { CodigoParaIndAceitacaoEstrito(QStringLiteral("2")); },
         "Valor string inválido para TIndAceitacao: 2"},
        {[] { CodigoParaTpALCZFMCBSEstrito(QString()); },
         "Valor string inválido para TtpALCZFMCBS: "},
        {[] { CodigoParaIndicadorPagamentoEstrito(QStringLiteral("3")); },
         "Valor string inválido para TpcnIndicadorPagamento: 3"},
        {[] { CodigoParaTpGuiaEstrito(QStringLiteral("8")); },
         "Valor string inválido para TtpGuia: 8"},
        {[] { CodigoParaTpNFDebitoEstrito(QStringLiteral("1")); },
         "Valor string inválido para TtpNFDebito: 1"},
        {[] { CodigoParaTpNFCreditoEstrito(QStringLiteral("07")); },
         "Valor string inválido para TtpNFCredito: 07"},
        {[] { CodigoParaTpCredPresIBSZFMEstrito(QStringLiteral("5")); },
         "Valor string inválido para TTpCredPresIBSZFM: 5"},
    };
    for (const auto& [chamada, mensagem] : casos) {
        try {
            chamada();
            // Reached when the reader returned instead of throwing. ADD_FAILURE is not fatal, so
            // the remaining cases still run.
            ADD_FAILURE() << "sem exceção: " << mensagem;
        } catch (const EFisException& e) {
            // Compares characters, since both sides are C strings and EXPECT_EQ would compare the
            // pointers. For the empty code the message ends in a colon and a space with nothing
            // after them.
            EXPECT_STREQ(e.what(), mensagem);
        }
    }
}

// --- rows of the tables -----------------------------------------------------

struct Escrita {
    // Filled while the list is built: every converter in a list has run before the first row is
    // compared, so an exception from one of them ends the test with no row reported.
    QString obtido;
    // Written out by hand as a literal, which makes it independent of the table under test.
    const char* esperado;
};

// Checks that an identifier writes exactly the code in the document, which a round trip alone
// cannot show.
void ConfereEscritas(std::initializer_list<Escrita> casos) {
    // The rows carry no name, so a failure gives the position in the list, counted from 1.
    // Inserting a row shifts the numbers of those after it.
    int linha = 0;
    for (const Escrita& c : casos) {
        ++linha;
        EXPECT_EQ(Std(c.obtido), c.esperado) << "linha " << linha;
    }
}

// Result and expectation of one read, already reduced to int, so that reads of different enums can
// stand in one list.
struct LidoPorLista {
    int obtido;
    bool ok;
    int esperado;
    bool okEsperado;
};

// Runs the reader and packs the outcome for ConfereLeituras. For a code that must be refused,
// esperado is the fallback the reader returns: "3" gives taProducao with false in
// TextoParaTipoAmbiente. Reader and expected identifier must share one enum, or the call does not
// compile.
template <typename T>
LidoPorLista Le(T (*le)(bool&, const QString&), const char* codigo, T esperado,
                bool okEsperado = true) {
    // Starts as the opposite of what is expected, so a reader that never touches the flag fails in
    // both directions.
    bool ok = !okEsperado;
    const T obtido = le(ok, QString::fromUtf8(codigo));
    return {static_cast<int>(obtido), ok, static_cast<int>(esperado), okEsperado};
}

// The not-given marker of the types that may be left out.
template <typename T>
LidoPorLista LeNaoInformado(T (*le)(bool&, const QString&), const char* codigo) {
    // ValorNaoInformado is not an identifier of T, which is why it cannot go through Le as the
    // expected value. The flag starts false because a code left out has to be accepted.
    bool ok = false;
    const T obtido = le(ok, QString::fromUtf8(codigo));
    return {static_cast<int>(obtido), ok, ValorNaoInformado, true};
}

// Value and flag are checked separately, so one row can report both. A caller that ignored the
// flag would take the fallback for a real reading, and these rows pin down which fallback that is.
void ConfereLeituras(std::initializer_list<LidoPorLista> casos) {
    int linha = 0;
    for (const LidoPorLista& c : casos) {
        ++linha;
        EXPECT_EQ(c.obtido, c.esperado) << "linha " << linha;
        EXPECT_EQ(c.ok, c.okEsperado) << "linha " << linha;
    }
}

} // namespace

// Codes of the general types, plus TextoParaSituacaoDFe and TextoParaModal, which have no row in
// the round-trip tables. In TIndicadorEx the empty text and "0" are different answers, tieNenhum
// and tieNao, so an empty code must not be treated as zero.
TEST(CodigosFiscais, TiposGerais) {
    ConfereEscritas({
        {TipoAmbienteParaCodigo(taProducao), "1"},
        {TipoAmbienteParaTexto(taHomologacao), "2"},
        {TipoEmissaoParaTexto(teNormal), "1"},
        {TipoEmissaoParaTexto(teSVCAN), "6"},
        {TipoEmissaoParaTexto(teOffLine), "9"},
        {TipoImpressaoParaCodigo(tiSemGeracao), "0"},
        {TipoImpressaoParaCodigo(tiNFCe), "4"},
        {TipoImpressaoParaTexto(tiSimplificadoTipo2), "6"},
        {ProcessoEmissaoParaCodigo(peAplicativoContribuinte), "0"},
        {ProcessoEmissaoParaCodigo(peProvedorAssinaturaAutorizacao), "4"},
        {TipoNFeParaCodigo(tnEntrada), "0"},
        {TipoNFeParaTexto(tnSaida), "1"},
        {IndicadorExParaCodigo(tieNenhum), ""},
        {IndicadorExParaCodigo(tieSim), "1"},
        {IndicadorExParaCodigo(tieNao), "0"},
    });
    // The codes must match in full: "01" is mdRodoviario, while "1" is refused and still returns
    // mdRodoviario as the fallback. There only the flag tells the two apart.
    ConfereLeituras({
        Le(TextoParaTipoAmbiente, "3", taProducao, false),
        Le(TextoParaTipoEmissao, "9", teOffLine),
        Le(TextoParaTipoEmissao, "7", teSVCRS),
        Le(TextoParaIndicadorEx, "", tieNenhum),
        Le(TextoParaIndicadorEx, "0", tieNao),
        Le(TextoParaSituacaoDFe, "1", snAutorizado),
        Le(TextoParaSituacaoDFe, "3", snCancelado),
        Le(TextoParaSituacaoDFe, "4", snEncerrado),
        Le(TextoParaSituacaoDFe, "5", snAutorizado, false),
        Le(TextoParaModal, "01", mdRodoviario),
        Le(TextoParaModal, "04", mdFerroviario),
        Le(TextoParaModal, "06", mdMultimodal),
        Le(TextoParaModal, "1", mdRodoviario, false),
    });
}

// State abbreviations and numeric codes, checked both ways from one array. There is no flag here:
// an unknown abbreviation gives -1 and an unknown code gives an empty text.
TEST(CodigosFiscais, CodigosDosEstados) {
    const std::pair<const char*, int> pares[] = {
        {"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53},
        {"ES", 32}, {"GO", 52}, {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15},
        {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22}, {"RJ", 33}, {"RN", 24}, {"RS", 43},
        {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17},
    };
    for (const auto& [sigla, codigo] : pares) {
        EXPECT_EQ(SiglaUFParaCodigo(QString::fromLatin1(sigla)), codigo) << sigla;
        EXPECT_EQ(Std(CodigoUFParaSigla(codigo)), sigla);
    }
    // The abbreviation has to match exactly: lower or mixed case and a leading space are not
    // forgiven, and "EX" is not in the table.
    const std::pair<const char*, int> desconhecidas[] = {
        {"sp", -1}, {"", -1}, {"EX", -1}, {" SP", -1}, {"Sp", -1}};
    for (const auto& [sigla, codigo] : desconhecidas)
        EXPECT_EQ(SiglaUFParaCodigo(QString::fromLatin1(sigla)), codigo) << sigla;
    // 10 lies just below the lowest code of the array, 11 for RO. -1 is what an unknown
    // abbreviation returns, so passing that result on gives an empty text instead of some state.
    for (const int codigo : {0, 99, 10, -1})
        EXPECT_EQ(Std(CodigoUFParaSigla(codigo)), "") << codigo;
}

// Codes of the identification and party fields. Several types have an identifier that writes an
// empty text, such as iiSemOperacao, ipNenhum and tdNenhum; the others here write digits, except
// for the ECF models such as "2C".
TEST(CodigosFiscais, IdentificacaoEPartes) {
    ConfereEscritas({
        {FinalidadeNFeParaTexto(fnNormal), "1"},
        {FinalidadeNFeParaTexto(fnDebito), "6"},
        {DestinoOperacaoParaTexto(doExterior), "3"},
        {ConsumidorFinalParaTexto(cfNao), "0"},
        {PresencaCompradorParaTexto(pcPresencialForaEstabelecimento), "5"},
        {PresencaCompradorParaTexto(pcOutros), "9"},
        {IndIntermedParaTexto(iiSemOperacao), ""},
        {IndIntermedParaTexto(iiOperacaoSemIntermediador), "0"},
        {IndIntermedParaTexto(iiOperacaoComIntermediador), "1"},
        {IndicadorPagamentoParaCodigo(ipVista), "0"},
        {IndicadorPagamentoParaCodigo(ipOutras), "2"},
        {IndicadorPagamentoParaCodigo(ipNenhum), ""},
        {CRTParaTexto(crtSimplesNacional), "1"},
        {CRTParaTexto(crtRegimeNormal), "3"}, // listed twice: its last pair
        {CRTParaTexto(crtMEI), "4"},
        {IndIEDestParaCodigo(inIsento), "2"},
        {IndIEDestParaCodigo(inNaoContribuinte), "9"},
        {ECFModRefParaTexto(ECFModRefVazio), ""},
        {ECFModRefParaTexto(ECFModRef2C), "2C"},
        {TpNFDebitoParaCodigo(tdNenhum), ""},
        {TpNFDebitoParaCodigo(tdTransferenciaCreditoCooperativa), "01"},
        {TpNFDebitoParaCodigo(tdDesenquadramentodoSN), "08"},
        {TpNFCreditoParaCodigo(tcApropriacaoCreditoPresumido), "02"},
        {TpNFCreditoParaCodigo(tcRetornoRecusaParcial), "06"},
        {ModeloDFParaTexto(moNFe), "55"},
        {ModeloDFParaTexto(moNFCe), "65"},
        {ModeloDFParaPrefixo(moNFe), "NFe"},
        {ModeloDFParaPrefixo(moNFCe), "NFCe"},
        {VersaoDFParaTexto(ve200), "2.00"},
        {VersaoDFParaTexto(ve310), "3.10"},
        {VersaoDFParaTexto(ve400), "4.00"},
        {VersaoQrCodeParaTexto(veqr000), "0"},
        {VersaoQrCodeParaTexto(veqr200), "2"},
    });
    // TextoParaCRT accepts an empty text as crtRegimeNormal, while "5" gives the same identifier
    // with false. For the buyer's presence "9" is valid and "6" is not, so the codes have a gap
    // and cannot be tested as a range. "2b" shows that the ECF model ignores case.
    ConfereLeituras({
        Le(TextoParaCRT, "", crtRegimeNormal),
        Le(TextoParaCRT, "3", crtRegimeNormal),
        Le(TextoParaCRT, "2", crtSimplesExcessoReceita),
        Le(TextoParaCRT, "5", crtRegimeNormal, false),
        Le(TextoParaECFModRef, "2b", ECFModRef2B),
        Le(TextoParaPresencaComprador, "9", pcOutros),
        Le(TextoParaPresencaComprador, "6", pcNao, false),
        Le(TextoParaModeloDF, "65", moNFCe),
        Le(TextoParaModeloDF, "59", moNFe, false),
        Le(TextoParaIndIntermed, "", iiSemOperacao),
        Le(TextoParaIndicadorPagamento, "", ipNenhum),
    });
    // The strict readers accept an empty code where the type has an identifier for it, so an
    // absent field does not raise an exception.
    EXPECT_EQ(CodigoParaIndicadorPagamentoEstrito(QString()), ipNenhum);
    EXPECT_EQ(CodigoParaTpNFDebitoEstrito(QStringLiteral("07")), tdPerdaEmEstoque);
    EXPECT_EQ(CodigoParaTpNFCreditoEstrito(QString()), tcNenhum);
}

// Layout versions as numbers. Reading goes by ranges and writing by exact value, so a number need
// not survive the trip: 2.99 reads as ve200, which writes 2.0.
TEST(CodigosFiscais, VersoesPorNumero) {
    // The pairs stand on both sides of each threshold. Anything below 3 that is tested reads as
    // ve200, even 1; 3.09 is still ve300, while 3.1 to 3.99 is ve310, and 4.01 stays ve400. None
    // of them is refused.
    const std::pair<double, TpcnVersaoDF> casos[] = {
        {1, ve200},   {2.0, ve200},  {2.99, ve200}, {3, ve300}, {3.09, ve300},
        {3.1, ve310}, {3.10, ve310}, {3.99, ve310}, {4, ve400}, {4.01, ve400},
    };
    for (const auto& [numero, versao] : casos) {
        bool ok = false;
        EXPECT_EQ(NumeroParaVersaoDF(ok, numero), versao) << numero;
        EXPECT_TRUE(ok);
    }
    // A value past the four versions gives 0.0, which is not the number of any of them. The
    // comparison allows for floating-point rounding, as 3.1 has no exact binary form.
    const std::pair<TpcnVersaoDF, double> numeros[] = {
        {ve200, 2.0}, {ve300, 3.0}, {ve310, 3.1}, {ve400, 4.0}, {TpcnVersaoDF(4), 0.0}};
    for (const auto& [versao, numero] : numeros)
        EXPECT_DOUBLE_EQ(VersaoDFParaNumero(versao), numero);
    // Here 0 is ambiguous: it is the number of veqr000 and also the answer for a value outside the
    // enum.
    const std::pair<TpcnVersaoQrCode, double> qr[] = {
        {veqr000, 0.0}, {veqr100, 1.0}, {veqr200, 2.0}, {veqr300, 3.0}, {TpcnVersaoQrCode(4), 0}};
    for (const auto& [versao, numero] : qr)
        EXPECT_DOUBLE_EQ(VersaoQrCodeParaNumero(versao), numero);
}

// Tax codes of an item. The ICMS codes have two writers and three readers that differ on
// purpose-made cases, so the same identifier appears more than once: cst01 writes "01" through the
// table and an empty text through the list. The CSOSN rows also check the element group, where
// several codes share one: 103, 300 and 400 go to "102", and 203 goes to "202".
TEST(CodigosFiscais, ImpostosDoItem) {
    ConfereEscritas({
        {OrigemMercadoriaParaCodigo(oeNacional), "0"},
        {OrigemMercadoriaParaCodigo(oeNacionalConteudoImportacaoSuperior70), "8"},
        {OrigemMercadoriaParaCodigo(oeVazio), ""},
        {CSTIcmsParaCodigo(cstVazio), ""},
        {CSTIcmsParaCodigo(cst45), "45"},
        {CSTIcmsParaCodigo(cstICMSOutraUF), "90"},
        {CSTIcmsParaCodigo(cstICMSSN), "SN"},
        {CSTIcmsParaCodigo(cstPart10), "10"},
        {CSTIcmsParaCodigo(cstRep60), "60"},
        {CSTIcmsParaCodigo(cst61), "61"},
        {CSTIcmsParaCodigo(cst01), "01"},
        {CSTIcmsParaCodigo(cst74), "74"},
        {CSTIcmsParaCodigo(cstPart20), "20"},
        {CSTIcmsParaTexto(cst01), ""},
        {CSTIcmsParaTexto(cst21), ""},
        {CSTIcmsParaTexto(cstPart90), "90"},
        {CSTIcmsParaTexto(cst53), "53"},
        {CSOSNIcmsParaCodigo(csosn400), "400"},
        {CSOSNIcmsParaCodigo(csosnVazio), ""},
        {CSOSNIcmsParaTexto(csosn203), "203"},
        {CSOSNParaGrupoICMSSN(csosn101), "101"},
        {CSOSNParaGrupoICMSSN(csosn103), "102"},
        {CSOSNParaGrupoICMSSN(csosn203), "202"},
        {CSOSNParaGrupoICMSSN(csosn300), "102"},
        {CSOSNParaGrupoICMSSN(csosn400), "102"},
        {CSOSNParaGrupoICMSSN(csosn900), "900"},
        {CSOSNParaGrupoICMSSN(csosnVazio), ""},
        {DeterminacaoBaseIcmsParaTexto(dbiMargemValorAgregado), "0"},
        {DeterminacaoBaseIcmsParaTexto(dbiValorOperacao), "3"},
        {DeterminacaoBaseIcmsParaTexto(dbiNenhum), ""},
        {DeterminacaoBaseIcmsSTParaTexto(dbisPrecoTabelado), "0"},
        {DeterminacaoBaseIcmsSTParaTexto(dbisValordaOperacao), "6"},
        {DeterminacaoBaseIcmsSTParaTexto(TpcnDeterminacaoBaseIcmsST(ValorNaoInformado)), ""},
        {MotivoDesoneracaoICMSParaTexto(mdiTaxi), "1"},
        {MotivoDesoneracaoICMSParaTexto(mdiOutros), "9"},
        {MotivoDesoneracaoICMSParaTexto(mdiDeficienteCondutor), "10"},
        {MotivoDesoneracaoICMSParaTexto(mdiOrgaoFomento), "12"},
        {MotivoDesoneracaoICMSParaTexto(mdiOlimpiadaRio2016), "16"},
        {MotivoDesoneracaoICMSParaTexto(mdiSolicitadoFisco), "90"},
        {MotRedAdRemParaTexto(motTranspColetivo), "1"},
        {MotRedAdRemParaTexto(motOutros), "9"},
        {CstIpiParaTexto(ipi00), "00"},
        {CstIpiParaTexto(ipi99), "99"},
        {CstIpiParaTexto(ipi01), "01"},
        {CstIpiParaTexto(ipi55), "55"},
        {CSTPisParaCodigo(pis01), "01"},
        {CSTPisParaCodigo(pis49), "49"},
        {CSTPisParaTexto(pis67), "67"},
        {CSTPisParaTexto(pis98), "98"},
        {CSTCofinsParaCodigo(cof56), "56"},
        {CSTCofinsParaTexto(cof75), "75"},
        {CSTCofinsParaCodigo(cof99), "99"},
        {IndSomaPISSTParaTexto(ispNenhum), ""},
        {IndSomaPISSTParaTexto(ispPISSTNaoCompoe), "0"},
        {IndSomaCOFINSSTParaTexto(iscCOFINSSTCompoe), "1"},
        {ISSQNcSitTribParaTexto(ISSQNcSitTribVazio), ""},
        {ISSQNcSitTribParaTexto(ISSQNcSitTribRETIDA), "R"},
        {ISSQNcSitTribParaTexto(ISSQNcSitTribISENTA), "I"},
        {IndISSParaTexto(iiExigivel), "1"},
        {IndISSParaTexto(iiExigSuspProcessoAdm), "7"},
        {RegTribISSQNParaCodigo(RTISSMicroempresaMunicipal), "1"},
        {RegTribISSQNParaCodigo(RTISSMEEPP), "6"},
        {RegTribISSQNParaCodigo(RTISSNenhum), "0"},
        {RegTribISSQNParaTexto(RTISSNenhum), "0"},
        {IndIncentivoParaCodigo(iiSim), "1"},
        {IndIncentivoParaCodigo(iiNao), "2"},
        {IndicadorProcessoParaTexto(ipSEFAZ), "0"},
        {IndicadorProcessoParaTexto(ipOutros), "9"},
        {IndicadorProcessoParaDescricao(ipSEFAZ), "SEFAZ"},
        {IndicadorProcessoParaDescricao(ipJusticaFederal), "JUSTIÇA FEDERAL"},
        {IndicadorProcessoParaDescricao(ipJusticaEstadual), "JUSTIÇA ESTADUAL"},
        {IndicadorProcessoParaDescricao(ipSecexRFB), "SECEX / RFB"},
        {IndicadorProcessoParaDescricao(ipCONFAZ), "CONFAZ"},
        {IndicadorProcessoParaDescricao(ipOutros), "OUTROS"},
        {TpAtoParaTexto(taNenhum), ""},
        {TpAtoParaTexto(taTermoAcordo), "08"},
        {TpAtoParaTexto(taAjusteSNIEF), "14"},
        {TpAtoParaTexto(taConvenioICMS), "15"},
    });
    // The marks are part of the code and ignore case: "10part" and "10PART" are cstPart10, plain
    // "10" is not. "91" reads as cstICMSOutraUF, although that identifier writes "90". For
    // RegTribISSQN an empty text is refused, yet it returns the same RTISSNenhum that "0" gives
    // with true. The refused "57", "13" and "5" fall in gaps between valid codes.
    ConfereLeituras({
        Le(TextoParaCSTIcms, "91", cstICMSOutraUF),
        Le(TextoParaCSTIcms, "90", cst90),
        Le(TextoParaCSTIcms, "10part", cstPart10),
        Le(TextoParaCSTIcms, "10PART", cstPart10),
        Le(TextoParaCSTIcms, "20part", cstPart20),
        Le(TextoParaCSTIcms, "41rep", cstRep41),
        Le(TextoParaCSTIcms, "01", cstVazio, false),
        Le(TextoParaCSTIcms, "74", cstVazio, false),
        Le(TextoParaCSOSNIcms, "999", csosnVazio, false),
        Le(TextoParaOrigemMercadoria, "", oeVazio),
        Le(TextoParaOrigemMercadoria, "A", oeNacional, false),
        Le(TextoParaDeterminacaoBaseIcms, "", dbiNenhum),
        LeNaoInformado(TextoParaDeterminacaoBaseIcmsST, ""),
        Le(TextoParaDeterminacaoBaseIcmsST, "7", dbisPrecoTabelado, false),
        LeNaoInformado(TextoParaMotivoDesoneracaoICMS, ""),
        Le(TextoParaMotivoDesoneracaoICMS, "16", mdiOlimpiadaRio2016),
        Le(TextoParaMotivoDesoneracaoICMS, "13", mdiTaxi, false),
        Le(TextoParaCstIpi, "99", ipi99),
        Le(TextoParaCstIpi, "51", ipi51),
        Le(TextoParaCSTPis, "49", pis49),
        Le(TextoParaCSTPis, "57", pis01, false),
        Le(TextoParaCSTCofins, "99", cof99),
        Le(TextoParaISSQNcSitTrib, "n", ISSQNcSitTribNORMAL),
        Le(TextoParaISSQNcSitTrib, "s", ISSQNcSitTribSUBSTITUTA),
        Le(TextoParaRegTribISSQN, "7", RTISSNenhum, false),
        Le(TextoParaRegTribISSQN, "", RTISSNenhum, false),
        Le(TextoParaRegTribISSQN, "0", RTISSNenhum),
        Le(TextoParaRegTribISSQN, "1", RTISSMicroempresaMunicipal),
        Le(TextoParaIndIncentivo, "2", iiNao),
        Le(TextoParaIndicadorProcesso, "9", ipOutros),
        Le(TextoParaIndicadorProcesso, "5", ipSEFAZ, false),
        Le(TextoParaTpAto, "12", taAutorizacaoEspecifica),
        Le(TextoParaTpAto, "", taNenhum),
    });
    // Starts at cstVazio, so the checks below show that the table reader really stored its result.
    // The list reader refuses the same "01" with cstVazio, so swapping one reader for the other
    // changes the outcome for cst01 and its neighbours.
    TCSTIcms cst = cstVazio;
    EXPECT_TRUE(CodigoParaCSTIcms(QStringLiteral("01"), cst));
    EXPECT_EQ(cst, cst01);
    EXPECT_TRUE(CodigoParaCSTIcms(QStringLiteral("90part"), cst));
    EXPECT_EQ(cst, cstPart90);
    // The strict reader follows the table in accepting the marked codes, so "91" and "60rep" do
    // not throw.
    EXPECT_EQ(CodigoParaCSTIcmsEstrito(QStringLiteral("91")), cstICMSOutraUF);
    EXPECT_EQ(CodigoParaCSTIcmsEstrito(QStringLiteral("60rep")), cstRep60);
    EXPECT_EQ(CodigoParaOrigemMercadoriaEstrito(QStringLiteral("9")), oeReservadoParaUsoFuturo);
    EXPECT_EQ(CodigoParaCSOSNIcmsEstrito(QStringLiteral("500")), csosn500);

    // The element suffix is left alone for an empty CSOSN.
    QString grupo = QStringLiteral("anterior");
    // This overload writes into its argument instead of returning the text. After an empty CSOSN
    // the caller keeps what was there before, so a variable reused between items has to be reset
    // by the caller; the call with csosn202 then replaces it.
    CSOSNParaGrupoICMSSN(csosnVazio, grupo);
    EXPECT_EQ(Std(grupo), "anterior");
    CSOSNParaGrupoICMSSN(csosn202, grupo);
    EXPECT_EQ(Std(grupo), "202");
}

// Codes of the IBS and CBS types. Leading zeros count, as in "000" and "011", and the text "0" can
// be a code of its own: tcpSemCredito writes "0" while tcpNenhum writes nothing.
TEST(CodigosFiscais, IBSECBS) {
    ConfereEscritas({
        {CSTIBSCBSParaCodigo(cstNenhum), ""},
        {CSTIBSCBSParaCodigo(cst000), "000"},
        {CSTIBSCBSParaCodigo(cst011), "011"},
        {CSTIBSCBSParaCodigo(cst515), "515"},
        {CSTIBSCBSParaCodigo(cst830), "830"},
        {CCredPresParaCodigo(cpNenhum), ""},
        {CCredPresParaCodigo(cp01), "01"},
        {CCredPresParaCodigo(cp13), "13"},
        {TpEnteGovParaCodigo(tcgUniao), "1"},
        {TpEnteGovParaCodigo(tcgComiteGestorIBS), "6"},
        {TpOperGovParaCodigo(togNenhum), ""},
        {TpOperGovParaCodigo(togRecebimentoPagFornecPosterior), "4"},
        {TpALCZFMCBSParaCodigo(tpALCZFMCBSnOpInd), "1"},
        {TpALCZFMCBSParaCodigo(tpALCZFMCBSOpInd), "2"},
        {TpCredPresIBSZFMParaCodigo(tcpNenhum), ""},
        {TpCredPresIBSZFMParaCodigo(tcpSemCredito), "0"},
        {TpCredPresIBSZFMParaCodigo(tcpBensInformaticaOutros), "4"},
    });
    // All three digits are needed; LeituraEstritaDeCodigoForaDaTabela shows "0" and "00" being
    // refused by the same reader.
    EXPECT_EQ(CodigoParaCSTIBSCBSEstrito(QStringLiteral("000")), cst000);
    EXPECT_EQ(CodigoParaCSTIBSCBSEstrito(QStringLiteral("620")), cst620);
    // The empty code is the first identifier of every type but TtpALCZFMCBS.
    EXPECT_EQ(CodigoParaCSTIBSCBSEstrito(QString()), cstNenhum);
    EXPECT_EQ(CodigoParaCCredPresEstrito(QString()), cpNenhum);
    EXPECT_EQ(CodigoParaTpEnteGovEstrito(QString()), tcgNenhum);
    EXPECT_EQ(CodigoParaTpOperGovEstrito(QString()), togNenhum);
    EXPECT_EQ(CodigoParaTpCredPresIBSZFMEstrito(QString()), tcpNenhum);
    // This type has two identifiers, coded "1" and "2", and none for an absent code, so the empty
    // text is refused. The reader must leave the variable at the value it had.
    TtpALCZFMCBS alc = tpALCZFMCBSOpInd;
    EXPECT_FALSE(CodigoParaTpALCZFMCBS(QString(), alc));
    EXPECT_EQ(alc, tpALCZFMCBSOpInd);

    // Starts at tcgMunicipios instead of tcgNenhum, so a reader that cleared its target on failure
    // would be noticed. "7" is one past "6", the code of tcgComiteGestorIBS.
    TtpEnteGov ente = tcgMunicipios;
    EXPECT_FALSE(CodigoParaTpEnteGov(QStringLiteral("7"), ente));
    EXPECT_EQ(ente, tcgMunicipios);
}

// Codes and descriptions of product, transport and payment. Codes do not follow the ordinals:
// toOutros is the last of its type and writes "0", and fpOutro writes "99" though
// fpTEFBookTransfer, with "24", comes after it. The freight description also depends on the layout
// version: mfContaEmitente is "0 - EMITENTE" in ve310 and "0 - REMETENTE" in ve400. The free text
// given to FormaPagamentoParaDescricao counts only for fpOutro, and an empty one falls back to
// "Outro".
TEST(CodigosFiscais, ProdutoTransporteEPagamento) {
    ConfereEscritas({
        {IndicadorTotalParaTexto(itSomaTotalNFe), "1"},
        {IndicadorTotalParaTexto(itNaoSomaTotalNFe), "0"},
        {IndEscalaParaTexto(ieRelevante), "S"},
        {IndEscalaParaTexto(ieNaoRelevante), "N"},
        {IndEscalaParaTexto(ieNenhum), ""},
        {TipoViaTranspParaTexto(tvMaritima), "1"},
        {TipoViaTranspParaTexto(tvEntradaSaidaFicta), "10"},
        {TipoViaTranspParaTexto(tvPorReboque), "13"},
        {TipoIntermedioParaTexto(tiEncomenda), "3"},
        {IndImportParaTexto(iiNacional), "0"},
        {TipoOperacaoParaTexto(toVendaConcessionaria), "1"},
        {TipoOperacaoParaTexto(toOutros), "0"},
        {CondicaoVeiculoParaTexto(cvSemiAcabado), "3"},
        {TipoArmaParaTexto(taUsoPermitido), "0"},
        {TipoArmaParaTexto(taUsoRestrito), "1"},
        {TpGuiaParaCodigo(tpgNenhum), ""},
        {TpGuiaParaCodigo(tpgGTA), "1"},
        {TpGuiaParaCodigo(tpgGuiaFlorestal), "7"},
        {ModalidadeFreteParaTexto(mfContaEmitente), "0"},
        {ModalidadeFreteParaTexto(mfProprioDestinatario), "4"},
        {ModalidadeFreteParaTexto(mfSemFrete), "9"},
        {ModalidadeFreteParaDescricao(mfContaEmitente, ve310), "0 - EMITENTE"},
        {ModalidadeFreteParaDescricao(mfContaEmitente, ve400), "0 - REMETENTE"},
        {ModalidadeFreteParaDescricao(mfContaDestinatario, ve200), "1 - DEST/REM"},
        {ModalidadeFreteParaDescricao(mfContaDestinatario, ve400), "1 - DESTINATARIO"},
        {ModalidadeFreteParaDescricao(mfContaTerceiros, ve300), "2 - TERCEIROS"},
        {ModalidadeFreteParaDescricao(mfProprioRemetente, ve400), "3 - PROP/REMT"},
        {ModalidadeFreteParaDescricao(mfProprioDestinatario, ve310), "4 - PROP/DEST"},
        {ModalidadeFreteParaDescricao(mfSemFrete, ve400), "9 - SEM FRETE"},
        {FormaPagamentoParaTexto(fpDinheiro), "01"},
        {FormaPagamentoParaTexto(fpCreditoLoja), "05"},
        {FormaPagamentoParaTexto(fpValeAlimentacao), "10"},
        {FormaPagamentoParaTexto(fpSemPagamento), "90"},
        {FormaPagamentoParaTexto(fpRegimeEspecial), "98"},
        {FormaPagamentoParaTexto(fpOutro), "99"},
        {FormaPagamentoParaTexto(fpPagamentoInstantaneoEstatico), "20"},
        {FormaPagamentoParaTexto(fpPagamentoPosterior), "91"},
        {FormaPagamentoParaTexto(fpTEFBookTransfer), "24"},
        {FormaPagamentoParaDescricao(fpDinheiro, QStringLiteral("Qualquer")), "Dinheiro"},
        {FormaPagamentoParaDescricao(fpOutro, QStringLiteral("Cashback")), "Cashback"},
        {FormaPagamentoParaDescricao(fpOutro, QString()), "Outro"},
        {FormaPagamentoParaDescricao(fpCartaoCredito, QString()), "Cartão de Crédito"},
        {FormaPagamentoParaDescricao(fpCartaoDebito, QString()), "Cartão de Débito"},
        {FormaPagamentoParaDescricao(fpCreditoLoja, QString()), "Cartão da Loja (Private Label)"},
        {FormaPagamentoParaDescricao(fpValeCombustivel, QString()), "Vale Combustível"},
        {FormaPagamentoParaDescricao(fpDepositoBancario, QString()), "Deposito Bancário"},
        {FormaPagamentoParaDescricao(fpPagamentoInstantaneo, QString()), "PIX - Dinâmico"},
        {FormaPagamentoParaDescricao(fpPagamentoInstantaneoEstatico, QString()), "PIX - Estático"},
        {FormaPagamentoParaDescricao(fpCreditoEmLojaPorDevolucao, QString()), "Crédito em Loja"},
        {FormaPagamentoParaDescricao(fpFalhaHardware, QString()),
         "Falha de hardware do sistema emissor"},
        {FormaPagamentoParaDescricao(fpPagInstantaneoPIXAutomatico, QString()), "PIX - Automatico"},
        {FormaPagamentoParaDescricao(fpTEFBookTransfer, QString()), "TEF - Book Transfer"},
        {BandeiraCartaoParaTexto(bcVisa), "01"},
        {BandeiraCartaoParaTexto(bcTicket), "27"},
        {BandeiraCartaoParaTexto(bcOutros), "99"},
        {BandeiraCartaoParaTexto(TpcnBandeiraCartao(ValorNaoInformado)), ""},
        {BandeiraCartaoParaDescricao(bcDinersClub), "Diners Club"},
        {BandeiraCartaoParaDescricao(bcJcB), "JcB"},
        {BandeiraCartaoParaDescricao(bcVR), "VR"},
        {BandeiraCartaoParaDescricao(bcOutros), "Outros"},
        {BandeiraCartaoParaDescricao(TpcnBandeiraCartao(ValorNaoInformado)), ""},
        {TpIntegraParaCodigo(tiNaoInformado), ""},
        {TpIntegraParaCodigo(tiPagIntegrado), "1"},
        {TpIntegraParaTexto(tiPagNaoIntegrado), "2"},
    });
    // The fallback of a refused code is not always the first identifier: "2" in
    // TextoParaIndicadorTotal gives itNaoSomaTotalNFe, the last of its type. "06" and "28" are
    // refused although larger codes such as "91" and "99" are valid.
    ConfereLeituras({
        Le(TextoParaIndicadorTotal, "2", itNaoSomaTotalNFe, false),
        Le(TextoParaIndicadorTotal, "1", itSomaTotalNFe),
        Le(TextoParaIndEscala, "s", ieRelevante),
        Le(TextoParaIndEscala, "", ieNenhum),
        Le(TextoParaTipoOperacao, "0", toOutros),
        Le(TextoParaTipoViaTransp, "11", tvCourier),
        Le(TextoParaModalidadeFrete, "9", mfSemFrete),
        Le(TextoParaModalidadeFrete, "5", mfContaEmitente, false),
        Le(TextoParaFormaPagamento, "91", fpPagamentoPosterior),
        Le(TextoParaFormaPagamento, "06", fpDinheiro, false),
        LeNaoInformado(TextoParaBandeiraCartao, ""),
        Le(TextoParaBandeiraCartao, "28", bcVisa, false),
        Le(TextoParaBandeiraCartao, "99", bcOutros),
        Le(TextoParaTpIntegra, "", tiNaoInformado),
    });
    EXPECT_EQ(CodigoParaTpGuiaEstrito(QStringLiteral("6")), tpgGTV);
}

// Event types through four views: code, name, NF-e reader and the small types that go with an
// event. Codes are not unique: teEncerramento and teCancSubst both write "110112". Names are not
// always derived from the identifier either, as teCancSubst gives "CancelamentoPorSubstituicao".
// The value 96 is one past the last type and writes an empty code, while teNaoMapeado does have a
// code, "-99999".
TEST(CodigosFiscais, TiposDeEvento) {
    ConfereEscritas({
        {TipoEventoParaCodigo(teNaoMapeado), "-99999"},
        {TipoEventoParaCodigo(teCCe), "110110"},
        {TipoEventoParaCodigo(teCancelamento), "110111"},
        {TipoEventoParaCodigo(teManifDestOperNaoRealizada), "210240"},
        {TipoEventoParaCodigo(teEncerramento), "110112"},
        {TipoEventoParaCodigo(teCancSubst), "110112"},
        {TipoEventoParaCodigo(teEPEC), "110113"},
        {TipoEventoParaCodigo(teCTeAutorizado), "000000"},
        {TipoEventoParaCodigo(teautorizadoServMultimodal), "440160"},
        {TipoEventoParaCodigo(teLiberacaoPrazoCancelado), "240170"},
        {TipoEventoParaCodigo(teRegistroPassagemMDFe), "510630"},
        {TipoEventoParaCodigo(teCancGenerico), "110001"},
        {TipoEventoParaCodigo(tePerecPerdaRouboFurtoTranspContratAqu), "211124"},
        {TipoEventoParaCodigo(teAtualizacaoDataPrevisaoEntrega), "112150"},
        {TipoEventoParaCodigo(teVinculoPgto), "110300"},
        {TipoEventoParaCodigo(teCancVinculoPgto), "110301"},
        {TipoEventoParaCodigo(TFisTipoEvento(96)), ""},
        {TipoEventoParaNome(teCancelamento), "Cancelamento"},
        {TipoEventoParaNome(teNaoMapeado), "NaoMapeado"},
        {TipoEventoParaNome(teCCe), "CCe"},
        {TipoEventoParaNome(teManifDestCiencia), "ManifDestCiencia"},
        {TipoEventoParaNome(teautorizadoRedespIntermed), "AutorizadoRedespIntermed"},
        {TipoEventoParaNome(teautorizadoServMultimodal), "AutorizadoServMultimodal"},
        {TipoEventoParaNome(teCancSubst), "CancelamentoPorSubstituicao"},
        {TipoEventoParaNome(teVinculoPgto), "VinculoPagamento"},
        {TipoEventoParaNome(teCancVinculoPgto), "CancVinculoPgto"},
        {TipoEventoParaNome(teComprEntregaNFe), "ComprEntregaNFe"},
        {TipoAutorParaTexto(taEmpresaEmitente), "1"},
        {TipoAutorParaTexto(taFisco), "5"},
        {TipoAutorParaTexto(taOutros), "9"},
        {TipoAutorParaTexto(taEmpresaSucessora), "8"},
        {AutorizacaoParaTexto(taNaoPermite), "0"},
        {AutorizacaoParaTexto(taNaoInformar), ""},
        {TpMotivoParaTexto(tmNaoEncontrado), "1"},
        {TpMotivoParaTexto(tmOutro), "4"},
        {IndAceitacaoParaCodigo(iaNaoAceite), "0"},
        {IndAceitacaoParaCodigo(iaAceite), "1"},
        {IndOperacaoParaTexto(ioConsultaCSC), "1"},
        {IndOperacaoParaTexto(ioRevogaCSC), "3"},
    });
    // The eleven types without a folder name.
    for (const TFisTipoEvento t :
         {teComprEntrega, teCancComprEntrega, teInclusaoDFe, teAutorizadoSubstituicao,
          teAutorizadoAjuste, teLiberacaoPrazoCancelado, tePagamentoOperacao, teConfirmaServMDFe,
          teAlteracaoPagtoServMDFe, teInsucessoEntregaNFe, teCancInsucessoEntregaNFe})
        EXPECT_EQ(Std(TipoEventoParaNome(t)), "") << static_cast<int>(t);
    // Every other type is named after its identifier, without "te" ...
    int comNome = 0;
    // Counts the names that are not empty over all 96 types. With the eleven unnamed ones above,
    // 96 - 11 leaves 85, so a new type that lacks a name, or an old one that loses it, changes the
    // sum.
    for (int t = 0; t < 96; ++t)
        comNome += TipoEventoParaNome(TFisTipoEvento(t)).isEmpty() ? 0 : 1;
    EXPECT_EQ(comNome, 85);

    // teNaoMapeado comes back in two ways: with true for its own code "-99999" and with false for
    // a code the NF-e reader does not know. "110113" and "110300" are codes that other types
    // write, yet this reader refuses them.
    ConfereLeituras({
        Le(TextoParaTipoEventoNFe, "110112", teCancSubst),
        Le(TextoParaTipoEventoNFe, "110113", teNaoMapeado, false),
        Le(TextoParaTipoEventoNFe, "-99999", teNaoMapeado),
        Le(TextoParaTipoEventoNFe, "110111", teCancelamento),
        Le(TextoParaTipoEventoNFe, "110180", teComprEntrega),
        Le(TextoParaTipoEventoNFe, "610600", teRegistroCTe),
        Le(TextoParaTipoEventoNFe, "510630", teRegistroPassagemMDFe),
        Le(TextoParaTipoEventoNFe, "112150", teAtualizacaoDataPrevisaoEntrega),
        Le(TextoParaTipoEventoNFe, "110192", teInsucessoEntregaNFe),
        Le(TextoParaTipoEventoNFe, "110115", teNaoMapeado, false),
        Le(TextoParaTipoEventoNFe, "110300", teNaoMapeado, false),
        Le(TextoParaTipoAutor, "8", taEmpresaSucessora),
        Le(TextoParaTipoAutor, "4", taEmpresaEmitente, false),
        Le(TextoParaAutorizacao, "", taNaoInformar),
        Le(TextoParaTpMotivo, "3", tmInexistente),
        Le(TextoParaIndOperacao, "2", ioNovoCSC),
    });
}

// The NF-e parser knows 51 types: each reads back from its own code.
TEST(CodigosFiscais, EventosDaNFeIdaEVolta) {
    // Every type the NF-e reader recognises, by hand. The second loop uses the same array to
    // decide what must be refused, so a type the reader learns has to be added here, or it fails
    // there.
    const TFisTipoEvento nfe[] = {
        teNaoMapeado,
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
        teAtualizacaoDataPrevisaoEntrega,
    };
    // Fatal, unlike the checks in the loops: a changed list stops the test until the number is
    // changed with it.
    ASSERT_EQ(std::size(nfe), 51u);
    for (const TFisTipoEvento t : nfe) {
        bool ok = false;
        EXPECT_EQ(TextoParaTipoEventoNFe(ok, TipoEventoParaCodigo(t)), t) << static_cast<int>(t);
        EXPECT_TRUE(ok);
    }
    // The other kinds' types: their code is not an NF-e event, or is the code of
    // another type in the NF-e.
    for (int t = 0; t < 96; ++t) {
        // The loop goes over all 96 ordinals and skips the 51 already checked, which leaves 45
        // types that belong to other documents.
        if (std::find(std::begin(nfe), std::end(nfe), t) != std::end(nfe))
            continue;
        // Starts true, so the reader has to clear it when it refuses the code.
        bool ok = true;
        const TFisTipoEvento lido =
            TextoParaTipoEventoNFe(ok, TipoEventoParaCodigo(TFisTipoEvento(t)));
        // The one remaining type whose code the NF-e reader accepts: "110112" belongs to
        // teCancSubst there. The other 44 must be refused.
        if (t == teEncerramento) {
            EXPECT_EQ(lido, teCancSubst);
            EXPECT_TRUE(ok);
        } else {
            EXPECT_EQ(lido, teNaoMapeado) << t;
            EXPECT_FALSE(ok) << t;
        }
    }
}

TEST(CodigosFiscais, ServicosESchemas) {
    ConfereEscritas({
        {LayOutParaServico(LayNfeRecepcao), "NfeRecepcao"},
        {LayOutParaServico(LayNfeConsulta), "NfeConsultaProtocolo"},
        {LayOutParaServico(LayNfeCadastro), "NfeConsultaCadastro"},
        {LayOutParaServico(LayNFeCCe), "RecepcaoEvento"},
        {LayOutParaServico(LayNFeEventoAN), "RecepcaoEvento"},
        {LayOutParaServico(LayNFeDownloadNFe), "NfeDownloadNF"},
        {LayOutParaServico(LayDistDFeInt), "NFeDistribuicaoDFe"},
        {LayOutParaServico(LayNFCeEPEC), "EventoEPEC"},
        {LayOutParaServico(LayNFeURLQRCode), ""},
        {LayOutParaServico(LayURLConsultaNFCe), ""},
        {SchemaNFeParaTexto(schNfe), "Nfe"},
        {SchemaNFeParaTexto(schErro), "Erro"},
        {SchemaNFeParaTexto(schconsStatServ), "consStatServ"},
        {SchemaNFeParaTexto(schAtualizacaoDataPrevisaoEntrega), "AtualizacaoDataPrevisaoEntrega"},
        {SchemaNFeParaTexto(TSchemaNFe(50)), ""},
        {TipoEventoParaTextoSchema(schcancNFe), "e110111"},
        {TipoEventoParaTextoSchema(schEnvCCe), "e110110"},
        {TipoEventoParaTextoSchema(schCancGenerico), "e110001"},
        {TipoEventoParaTextoSchema(schPerecPerdaRouboFurtoTranspContratAqu), "e211124"},
        {TipoEventoParaTextoSchema(schAtualizacaoDataPrevisaoEntrega), "e112150"},
        {TipoEventoParaTextoSchema(schNfe), ""},
        {TipoEventoParaTextoSchema(schEnvEventoCancNFe), ""},
        {NomeArquivoSchemaEvento(QStringLiteral("/x/Schemas"), schcancNFe, moNFCe, 1),
         "/x/Schemas/e110111_v1.00.xsd"},
        {NomeArquivoSchemaEvento(QStringLiteral("/x/Schemas/"), schEnvEPEC, moNFCe, 1),
         "/x/Schemas/e110140NFCe_v1.00.xsd"},
        {NomeArquivoSchemaEvento(QStringLiteral("/x/Schemas/"), schEnvEPEC, moNFe, 1.5),
         "/x/Schemas/e110140NFe_v1.50.xsd"},
    });
    // An event schema's text is "e" + the code of its event type.
    const std::pair<TSchemaNFe, TFisTipoEvento> eventos[] = {
        {schEnvCCe, teCCe},
        {schcancNFe, teCancelamento},
        {schCancSubst, teCancSubst},
        {schEnvEPEC, teEPECNFe},
        {schManifDestConfirmacao, teManifDestConfirmacao},
        {schCompEntrega, teComprEntregaNFe},
        {schInsucessoEntregaNFe, teInsucessoEntregaNFe},
        {schConcFinanceira, teConcFinanceira},
        {schManifPedTransfCredCBSSucessao, teManifPedTransfCredCBSSucessao},
    };
    for (const auto& [schema, evento] : eventos)
        EXPECT_EQ(Std(TipoEventoParaTextoSchema(schema)), "e" + Std(TipoEventoParaCodigo(evento)));
    // Over all 50 schemas exactly 34 have an event text; the rest, such as schNfe and
    // schEnvEventoCancNFe, give an empty one. A schema added for an event changes both the loop
    // bound and this count.
    int comTexto = 0;
    for (int s = 0; s < 50; ++s)
        comTexto += TipoEventoParaTextoSchema(TSchemaNFe(s)).isEmpty() ? 0 : 1;
    EXPECT_EQ(comTexto, 34);

    // A layout without a request schema gives schErro instead of failing, and so does 20, the
    // first value past the last layout. Layouts can share a schema: LayNFeCCe and LayNFeEventoAN
    // both send schenvEvento.
    const std::pair<TLayOut, TSchemaNFe> requisicoes[] = {
        {LayNfeRecepcao, schNfe},
        {LayNfeRetRecepcao, schconsReciNFe},
        {LayNfeInutilizacao, schInutNFe},
        {LayNfeStatusServico, schconsStatServ},
        {LayNFeCCe, schenvEvento},
        {LayNFeEventoAN, schenvEvento},
        {LayNfeAutorizacao, schNfe},
        {LayNfeRetAutorizacao, schretEnviNFe},
        {LayAdministrarCSCNFCe, schadmCscNFCe},
        {LayNFCeEPEC, scheventoEPEC},
        {LayNFeURLQRCode, schErro},
        {LayURLConsultaNFCe, schErro},
        {TLayOut(20), schErro},
    };
    for (const auto& [layout, schema] : requisicoes)
        EXPECT_EQ(LayOutParaSchemaNFe(layout), schema) << static_cast<int>(layout);

    // The service name is matched without regard to case. "URL-QRCode" is refused, as the layouts
    // for addresses write no service name.
    ConfereLeituras({
        Le(ServicoParaLayOut, "RecepcaoEvento", LayNFeEventoAN),
        Le(ServicoParaLayOut, "nfeautorizacao", LayNfeAutorizacao),
        Le(ServicoParaLayOut, "URL-QRCode", LayNfeRecepcao, false),
    });
    // The schema name of a service, whichever event layout it stands for.
    bool ok = false;
    const TLayOut layout = ServicoParaLayOut(ok, QStringLiteral("RecepcaoEvento"));
    // Fatal because a refused name returns LayNfeRecepcao, whose schema is schNfe: the next check
    // would then report "Nfe" and hide the real cause.
    ASSERT_TRUE(ok);
    EXPECT_EQ(Std(SchemaNFeParaTexto(LayOutParaSchemaNFe(layout))), "envEvento");
}

// Finds the schema of a distributed document from its text. What follows the underscore is
// dropped, "sch" is put in front unless it is already there, and the result is looked up without
// regard to case, so "RESEVENTO_v1.01" gives schresEvento.
TEST(CodigosFiscais, SchemasDeDocumentosDistribuidos) {
    const std::pair<const char*, TSchemaDFe> casos[] = {
        {"resNFe_v1.01", schresNFe},
        {"procNFe", schprocNFe},
        {"schprocEventoNFe_v1.00", schprocEventoNFe},
        {"RESEVENTO_v1.01", schresEvento},
        {"procCTeSimp_v4.00", schprocCTeSimp},
        {"procGTVe", schprocGTVe},
    };
    for (const auto& [texto, schema] : casos)
        EXPECT_EQ(TextoParaSchemaDFe(QString::fromUtf8(texto)), schema) << texto;

    // The message shows the name after those steps, not the text received. "SCHresNFe" becomes
    // "schSCHresNFe", because the test for the prefix does respect case, and an empty text leaves
    // just "sch".
    const std::pair<const char*, const char*> erros[] = {
        {"resNFCe_v1.00", "\"schresNFCe\" não é um valor TSchemaDFe válido."},
        {"SCHresNFe", "\"schSCHresNFe\" não é um valor TSchemaDFe válido."},
        {"", "\"sch\" não é um valor TSchemaDFe válido."},
    };
    for (const auto& [texto, mensagem] : erros) {
        try {
            TextoParaSchemaDFe(QString::fromUtf8(texto));
            // Not fatal, so the other texts are still tried when one of them is accepted by
            // mistake.
            ADD_FAILURE() << "sem exceção para " << texto;
        } catch (const std::runtime_error& e) {
            // The text must match in full, including the quotes around the name. The catch takes
            // std::runtime_error here, while the strict code readers are checked against
            // EFisException.
            EXPECT_STREQ(e.what(), mensagem);
        }
    }
}

// Types without codes: their order is what the writers and the component use.
TEST(CodigosFiscais, OrdemDosTiposSemCodigo) {
    // Ordinals of the first, last or some middle identifiers; one inserted before any of them
    // shifts its number and fails here. The last rows also anchor bounds used as plain numbers in
    // other tests: 49 for the loop over 50 schemas, 19 for TLayOut(20) and 95 for the loops over
    // 96 event types. schresNFe and schErro are both 0 because they belong to different enums.
    const std::pair<int, int> ordinais[] = {
        {tcStr, 0},
        {tcDe1, 6},
        {tcDe10, 14},
        {tcHor, 15},
        {tcDatBol, 25},
        {taSempre, 0},
        {taSomenteParaNaoAssinada, 3},
        {fgtNunca, 0},
        {fgtSempre, 3},
        {iirSim, 0},
        {iirNao, 1},
        {stIdle, 0},
        {stNFeCCe, 10},
        {stEnvioWebService, 16},
        {schresNFe, 0},
        {schprocCTeSimp, 15},
        {schErro, 0},
        {schAtualizacaoDataPrevisaoEntrega, 49},
        {LayNfeRecepcao, 0},
        {LayURLConsultaNFCe, 19},
        {teCancVinculoPgto, 95},
    };
    int linha = 0;
    for (const auto& [obtido, esperado] : ordinais)
        EXPECT_EQ(obtido, esperado) << "linha " << ++linha;
}
