/*
 * Translates between service layouts, request schemas, event codes and distributed-document
 * schemas by means of constant tables. Two kinds of table are used: lists of pairs, searched by
 * text or by value, and arrays whose index is the enumerator's number. The second kind ties this
 * code to the order of the enums in the header, so a member inserted there needs its row at the
 * same place here. Building the file name of an event schema goes through the event code table,
 * while reading a distributed schema name scans its table and throws when nothing fits.
 */
#include "UFisConversaoServicos.h"

#include <stdexcept>

namespace velk {

namespace {

// The address-only layouts (QR code and consultation pages) have no service.
constexpr std::array<TParCodigo, 17> ParServico{{
    {u"NfeRecepcao", LayNfeRecepcao},
    {u"NfeRetRecepcao", LayNfeRetRecepcao},
    {u"NfeCancelamento", LayNfeCancelamento},
    {u"NfeInutilizacao", LayNfeInutilizacao},
    {u"NfeConsultaProtocolo", LayNfeConsulta},
    {u"NfeStatusServico", LayNfeStatusServico},
    {u"NfeConsultaCadastro", LayNfeCadastro},
    {u"RecepcaoEvento", LayNFeCCe},
    {u"RecepcaoEvento", LayNFeEvento},
    {u"RecepcaoEvento", LayNFeEventoAN},
    {u"NfeConsultaDest", LayNFeConsNFeDest},
    {u"NfeDownloadNF", LayNFeDownloadNFe},
    {u"NfeAutorizacao", LayNfeAutorizacao},
    {u"NfeRetAutorizacao", LayNfeRetAutorizacao},
    {u"AdministrarCSCNFCe", LayAdministrarCSCNFCe},
    {u"NFeDistribuicaoDFe", LayDistDFeInt},
    {u"EventoEPEC", LayNFCeEPEC},
}};

// Indexed by the TLayOut number, so row order must follow the enum. Too many rows for the stated
// size fail to compile, but too few are silently filled with zero, which is schErro. The
// address-only layouts get schErro explicitly.
constexpr std::array<TSchemaNFe, 20> TabLayOutSchema{
    schNfe,          // LayNfeRecepcao
    schconsReciNFe,  // LayNfeRetRecepcao
    schcancNFe,      // LayNfeCancelamento
    schInutNFe,      // LayNfeInutilizacao
    schconsSitNFe,   // LayNfeConsulta
    schconsStatServ, // LayNfeStatusServico
    schconsCad,      // LayNfeCadastro
    schenvEvento,    // LayNFeCCe
    schenvEvento,    // LayNFeEvento
    schenvEvento,    // LayNFeEventoAN
    schconsNFeDest,  // LayNFeConsNFeDest
    schdownloadNFe,  // LayNFeDownloadNFe
    schNfe,          // LayNfeAutorizacao
    schretEnviNFe,   // LayNfeRetAutorizacao
    schadmCscNFCe,   // LayAdministrarCSCNFCe
    schdistDFeInt,   // LayDistDFeInt
    scheventoEPEC,   // LayNFCeEPEC
    schErro,         // LayNFeURLQRCode
    schErro,         // LayURLConsultaNFe
    schErro,         // LayURLConsultaNFCe
};

// The identifiers' own names: the schema texts are taken from them.
constexpr std::array<QStringView, 50> NomesSchemaNFe{
    u"schErro",
    u"schNfe",
    u"schcancNFe",
    u"schInutNFe",
    u"schEnvCCe",
    u"schEnvEventoCancNFe",
    u"schEnvConfRecebto",
    u"schEnvEPEC",
    u"schconsReciNFe",
    u"schconsSitNFe",
    u"schconsStatServ",
    u"schconsCad",
    u"schenvEvento",
    u"schconsNFeDest",
    u"schdownloadNFe",
    u"schretEnviNFe",
    u"schadmCscNFCe",
    u"schdistDFeInt",
    u"scheventoEPEC",
    u"schCancSubst",
    u"schPedProrrog1",
    u"schPedProrrog2",
    u"schCanPedProrrog1",
    u"schCanPedProrrog2",
    u"schManifDestConfirmacao",
    u"schManifDestCiencia",
    u"schManifDestDesconhecimento",
    u"schManifDestOperNaoRealizada",
    u"schCompEntrega",
    u"schCancCompEntrega",
    u"schAtorInteressadoNFe",
    u"schInsucessoEntregaNFe",
    u"schCancInsucessoEntregaNFe",
    u"schConcFinanceira",
    u"schCancConcFinanceira",
    u"schCancGenerico",
    u"schPagIntegLibCredPresAdq",
    u"schImporALCZFM",
    u"schPerecPerdaRouboFurtoTranspContratFornec",
    u"schFornecNaoRealizPagAntec",
    u"schSolicApropCredPres",
    u"schDestItemConsPessoal",
    u"schPerecPerdaRouboFurtoTranspContratAqu",
    u"schAceiteDebitoApuracaoNotaCredito",
    u"schImobilizacaoItem",
    u"schSolicApropCredCombustivel",
    u"schSolicApropCredBensServicos",
    u"schManifPedTransfCredIBSSucessao",
    u"schManifPedTransfCredCBSSucessao",
    u"schAtualizacaoDataPrevisaoEntrega",
};

// Covers event schemas only. Cancellation is keyed by schcancNFe, not schEnvEventoCancNFe, and the
// EPEC event by schEnvEPEC, not scheventoEPEC; the unlisted members of those pairs have no event
// code.
constexpr std::array<TParCodigo, 34> ParTextoSchemaEvento{{
    {u"e110111", schcancNFe},
    {u"e110110", schEnvCCe},
    {u"e110140", schEnvEPEC},
    {u"e110112", schCancSubst},
    {u"e111500", schPedProrrog1},
    {u"e111501", schPedProrrog2},
    {u"e111502", schCanPedProrrog1},
    {u"e111503", schCanPedProrrog2},
    {u"e210200", schManifDestConfirmacao},
    {u"e210210", schManifDestCiencia},
    {u"e210220", schManifDestDesconhecimento},
    {u"e210240", schManifDestOperNaoRealizada},
    {u"e110130", schCompEntrega},
    {u"e110131", schCancCompEntrega},
    {u"e110150", schAtorInteressadoNFe},
    {u"e110192", schInsucessoEntregaNFe},
    {u"e110193", schCancInsucessoEntregaNFe},
    {u"e110750", schConcFinanceira},
    {u"e110751", schCancConcFinanceira},
    {u"e110001", schCancGenerico},
    {u"e112110", schPagIntegLibCredPresAdq},
    {u"e112120", schImporALCZFM},
    {u"e112130", schPerecPerdaRouboFurtoTranspContratFornec},
    {u"e112140", schFornecNaoRealizPagAntec},
    {u"e211110", schSolicApropCredPres},
    {u"e211120", schDestItemConsPessoal},
    {u"e211124", schPerecPerdaRouboFurtoTranspContratAqu},
    {u"e211128", schAceiteDebitoApuracaoNotaCredito},
    {u"e211130", schImobilizacaoItem},
    {u"e211140", schSolicApropCredCombustivel},
    {u"e211150", schSolicApropCredBensServicos},
    {u"e212110", schManifPedTransfCredIBSSucessao},
    {u"e212120", schManifPedTransfCredCBSSucessao},
    {u"e112150", schAtualizacaoDataPrevisaoEntrega},
}};

// Position equals the TSchemaDFe number: TextoParaSchemaDFe casts the index it finds straight to
// the enum, so a swapped pair of names would return the wrong schema without an error.
constexpr std::array<QStringView, 16> NomesSchemaDFe{
    u"schresNFe",  u"schresEvento",     u"schprocNFe",        u"schprocEventoNFe",
    u"schresCTe",  u"schprocCTe",       u"schprocCTeOS",      u"schprocEventoCTe",
    u"schresMDFe", u"schprocMDFe",      u"schprocEventoMDFe", u"schresBPe",
    u"schprocBPe", u"schprocEventoBPe", u"schprocGTVe",       u"schprocCTeSimp",
};

} // namespace

// Searches by layout, and each layout has at most one row, so row order does not matter in this
// direction.
QString LayOutParaServico(TLayOut valor) {
    return EnumeradoParaCodigoLista(valor, ParServico);
}

// A repeated service name is settled by row order in ParServico, so moving the "RecepcaoEvento"
// rows can change the layout that comes back.
TLayOut ServicoParaLayOut(bool& ok, const QString& servico) {
    return CodigoListaParaEnumerado<TLayOut>(ok, servico, ParServico);
}

// The bounds test covers numbers cast to TLayOut from elsewhere: 20 or more gives schErro instead
// of reading past the table.
TSchemaNFe LayOutParaSchemaNFe(TLayOut valor) {
    const auto i = static_cast<std::size_t>(valor);
    return i < TabLayOutSchema.size() ? TabLayOutSchema[i] : schErro;
}

// mid(3) drops the three letters "sch", so every name in the table must start with them; schErro
// becomes "Erro".
QString SchemaNFeParaTexto(TSchemaNFe valor) {
    return CodigoDaTabela(NomesSchemaNFe, valor).mid(3);
}

QString TipoEventoParaTextoSchema(TSchemaNFe valor) {
    return EnumeradoParaCodigoLista(valor, ParTextoSchemaEvento);
}

// Only joins text and does not look for the file on disk. For "Schemas", schcancNFe and version
// 1.0 the result is "Schemas/e110111_v1.00.xsd". The schema should be one listed in
// ParTextoSchemaEvento, since the others contribute no event code to the name.
QString NomeArquivoSchemaEvento(const QString& pastaSchemas, TSchemaNFe schema, TpcnModeloDF modelo,
                                double versaoServico) {
    QString nome = pastaSchemas;
    // An empty folder gets no slash, which would otherwise turn a relative name into one at the
    // root.
    if (!nome.isEmpty() && !nome.endsWith(u'/') && !nome.endsWith(u'\\'))
        nome += u'/';
    nome += TipoEventoParaTextoSchema(schema);
    if (schema == schEnvEPEC)
        nome += ModeloDFParaPrefixo(modelo);
    // QString::number ignores the system locale, so the decimal separator is a point even where a
    // comma is usual.
    return nome + QStringLiteral("_v") + QString::number(versaoServico, 'f', 2) +
           QStringLiteral(".xsd");
}

TSchemaDFe TextoParaSchemaDFe(const QString& texto) {
    // Without an underscore, section returns the whole text, so a bare "resNFe" works as well.
    QString nome = texto.section(u'_', 0, 0);
    if (!nome.startsWith(QStringLiteral("sch")))
        nome.prepend(QStringLiteral("sch"));
    for (std::size_t i = 0; i < NomesSchemaDFe.size(); ++i) {
        // The whole name must match, so "procCTe" is not taken for "procCTeOS" or "procCTeSimp".
        if (QString::compare(NomesSchemaDFe[i], nome, Qt::CaseInsensitive) == 0)
            return static_cast<TSchemaDFe>(i);
    }
    // The message quotes the name after the prefix was added, so empty input is reported as "sch".
    // This is a plain runtime_error, which a handler for EFisException does not catch.
    throw std::runtime_error(
        (u'"' + nome + QStringLiteral("\" não é um valor TSchemaDFe válido.")).toStdString());
}

} // namespace velk
