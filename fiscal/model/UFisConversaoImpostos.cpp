/*
 * Converts the item tax enumerators to document codes and back by two routes. The functions named
 * ParaCodigo and CodigoPara use a table directly, with the ordinal as index; those named ParaTexto
 * and TextoPara use a list of code and value pairs, built at compile time from a table or written
 * out by hand. Order matters in both: in a table it ties a code to its ordinal, and in a list the
 * first pair is what an unknown code reads as. The ICMS CST has separate tables for writing and
 * reading, because several of its values write the same code.
 */
#include "UFisConversaoImpostos.h"

namespace velk {

namespace {

// The empty code sits last, since oeVazio is ordinal 10. The list built from this table therefore
// starts with "0", and an unknown code read by list gives oeNacional.
constexpr std::array<QStringView, 11> TabOrigemMercadoria{u"0", u"1", u"2", u"3", u"4", u"5",
                                                          u"6", u"7", u"8", u"9", u""};
constexpr auto ParOrigemMercadoria = ParesEmOrdem(TabOrigemMercadoria);

// Codes by ordinal, for writing only. Several repeat and cannot be told apart again: "90" stands
// at 14, 15 and 18 for cst90, cstICMSOutraUF and cstPart90.
constexpr std::array<QStringView, 34> TabCSTIcmsEscrita{
    u"",   u"00", u"10", u"20", u"30", u"40", u"41", u"45", u"50", u"51", u"60", u"70",
    u"80", u"81", u"90", u"90", u"SN", u"10", u"90", u"41", u"60", u"02", u"15", u"53",
    u"61", u"01", u"12", u"13", u"14", u"21", u"72", u"73", u"74", u"20"};

// Same ordinals as the writing table, but here each code is unique, which lets a lookup end in one
// value: "90" is cst90, "91" is cstICMSOutraUF and "90part" is cstPart90. A new CST needs an entry
// at the same index in both tables.
constexpr std::array<QStringView, 34> TabCSTIcmsLeitura{
    u"",       u"00",    u"10",    u"20", u"30", u"40", u"41",    u"45", u"50",
    u"51",     u"60",    u"70",    u"80", u"81", u"90", u"91",    u"SN", u"10part",
    u"90part", u"41rep", u"60rep", u"02", u"15", u"53", u"61",    u"01", u"12",
    u"13",     u"14",    u"21",    u"72", u"73", u"74", u"20part"};

// The lists know ordinals 0 to 24 and cstPart20, in this order.
constexpr std::array<TCSTIcms, 26> CSTIcmsListados{
    cstVazio,  cst00,    cst10,    cst20, cst30, cst40, cst41,          cst45,     cst50,
    cst51,     cst60,    cst70,    cst80, cst81, cst90, cstICMSOutraUF, cstICMSSN, cstPart10,
    cstPart90, cstRep41, cstRep60, cst02, cst15, cst53, cst61,          cstPart20};

// Pairs the listed values with their codes from either table. The index into the table is the
// value, not the loop counter: at i = 25 the value is cstPart20, ordinal 33, so the code comes
// from tabela[33]. Because of that jump from 24 to 33 the list cannot be built in plain table
// order.
constexpr std::array<TParCodigo, 26> ParesCSTIcms(const std::array<QStringView, 34>& tabela) {
    std::array<TParCodigo, 26> pares{};
    for (std::size_t i = 0; i < pares.size(); ++i)
        pares[i] = {tabela[CSTIcmsListados[i]], CSTIcmsListados[i]};
    return pares;
}
// Both lists hold the same values in the same order, with cstVazio first, and differ only in the
// text of the marked ones.
constexpr auto ParCSTIcmsEscrita = ParesCSTIcms(TabCSTIcmsEscrita);
constexpr auto ParCSTIcmsLeitura = ParesCSTIcms(TabCSTIcmsLeitura);

constexpr std::array<QStringView, 11> TabCSOSNIcms{u"",    u"101", u"102", u"103", u"201", u"202",
                                                   u"203", u"300", u"400", u"500", u"900"};
constexpr auto ParCSOSNIcms = ParesEmOrdem(TabCSOSNIcms);
// Runs in step with TabCSOSNIcms: csosn400 is ordinal 8 and finds "102" here.
constexpr std::array<QStringView, 11> TabGrupoICMSSN{u"",    u"101", u"102", u"102", u"201", u"202",
                                                     u"202", u"102", u"102", u"500", u"900"};

constexpr std::array<QStringView, 5> TabDeterminacaoBaseIcms{u"0", u"1", u"2", u"3", u""};
constexpr auto ParDeterminacaoBaseIcms = ParesEmOrdem(TabDeterminacaoBaseIcms);

// Position and digit agree, so dbisPauta is 5 and writes "5". A value left out has no position in
// the table; its pair is added when the list is built.
constexpr std::array<QStringView, 7> TabDeterminacaoBaseIcmsST{u"0", u"1", u"2", u"3",
                                                               u"4", u"5", u"6"};
constexpr auto ParDeterminacaoBaseIcmsST = ParesEmOrdemComNaoInformado(TabDeterminacaoBaseIcmsST);

// The codes run from 1 to 12 and then jump, so position is the only link to the enum:
// mdiOlimpiadaRio2016 is ordinal 12 and writes "16", mdiSolicitadoFisco is 13 and writes "90".
constexpr std::array<QStringView, 14> TabMotivoDesoneracaoICMS{
    u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11", u"12", u"16", u"90"};
constexpr auto ParMotivoDesoneracaoICMS = ParesEmOrdemComNaoInformado(TabMotivoDesoneracaoICMS);

constexpr std::array<QStringView, 2> TabMotRedAdRem{u"1", u"9"};
constexpr auto ParMotRedAdRem = ParesEmOrdem(TabMotRedAdRem);

// Follows the order of TpcnCstIpi, which is not numeric. Sorting this table alone would make
// ipi99, ordinal 3, write "03".
constexpr std::array<QStringView, 14> TabCstIpi{u"00", u"49", u"50", u"99", u"01", u"02", u"03",
                                                u"04", u"05", u"51", u"52", u"53", u"54", u"55"};
constexpr auto ParCstIpi = ParesEmOrdem(TabCstIpi);

// PIS and COFINS share their codes.
constexpr std::array<QStringView, 33> TabCSTPisCofins{
    u"01", u"02", u"03", u"04", u"05", u"06", u"07", u"08", u"09", u"49", u"50",
    u"51", u"52", u"53", u"54", u"55", u"56", u"60", u"61", u"62", u"63", u"64",
    u"65", u"66", u"67", u"70", u"71", u"72", u"73", u"74", u"75", u"98", u"99"};
// One list serves both taxes because it is built from positions and not from a certain enum: "56"
// is at 16, which is pis56 and cof56 alike. The two enums therefore have to keep the same order.
constexpr auto ParCSTPisCofins = ParesEmOrdem(TabCSTPisCofins);

constexpr std::array<QStringView, 3> TabIndSomaST{u"", u"0", u"1"};
constexpr auto ParIndSomaST = ParesEmOrdem(TabIndSomaST);

constexpr std::array<QStringView, 5> TabISSQNcSitTrib{u"", u"N", u"R", u"S", u"I"};
constexpr auto ParISSQNcSitTrib = ParesEmOrdem(TabISSQNcSitTrib);

// Each code is one more than its ordinal: iiImunidade is 4 and writes "5".
constexpr std::array<QStringView, 7> TabIndISS{u"1", u"2", u"3", u"4", u"5", u"6", u"7"};
constexpr auto ParIndISS = ParesEmOrdem(TabIndISS);

// "0" has to stay last here, because RTISSNenhum is ordinal 6. The list below puts it first for
// reading, so the two orders differ on purpose and neither can stand in for the other.
constexpr std::array<QStringView, 7> TabRegTribISSQN{u"1", u"2", u"3", u"4", u"5", u"6", u"0"};
// "0" first, so an unknown code reads as RTISSNenhum.
constexpr std::array<TParCodigo, 7> ParRegTribISSQN{{
    {u"0", RTISSNenhum},
    {u"1", RTISSMicroempresaMunicipal},
    {u"2", RTISSEstimativa},
    {u"3", RTISSSociedadeProfissionais},
    {u"4", RTISSCooperativa},
    {u"5", RTISSMEI},
    {u"6", RTISSMEEPP},
}};

constexpr std::array<QStringView, 2> TabIndIncentivo{u"1", u"2"};
constexpr auto ParIndIncentivo = ParesEmOrdem(TabIndIncentivo);

// The digits match the ordinals up to 4; ipOutros is 5 and writes "9".
constexpr std::array<QStringView, 6> TabIndicadorProcesso{u"0", u"1", u"2", u"3", u"4", u"9"};
constexpr auto ParIndicadorProcesso = ParesEmOrdem(TabIndicadorProcesso);
// Printed names by the same positions as the codes above, so a new process origin needs an entry
// in both.
constexpr std::array<QStringView, 6> DescIndicadorProcesso{
    u"SEFAZ", u"JUSTIÇA FEDERAL", u"JUSTIÇA ESTADUAL", u"SECEX / RFB", u"CONFAZ", u"OUTROS"};
constexpr auto ParDescIndicadorProcesso = ParesEmOrdem(DescIndicadorProcesso);

// Codes skip numbers, so only position counts: taAjusteSNIEF is 4 and writes "14".
constexpr std::array<QStringView, 6> TabTpAto{u"", u"08", u"10", u"12", u"14", u"15"};
constexpr auto ParTpAto = ParesEmOrdem(TabTpAto);

} // namespace

QString OrigemMercadoriaParaCodigo(TOrigemMercadoria valor) {
    return EnumeradoParaCodigoTabela(valor, TabOrigemMercadoria);
}
bool CodigoParaOrigemMercadoria(const QString& codigo, TOrigemMercadoria& valor) {
    return CodigoTabelaParaEnumerado(codigo, valor, TabOrigemMercadoria);
}
TOrigemMercadoria CodigoParaOrigemMercadoriaEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TOrigemMercadoria>(codigo, TabOrigemMercadoria,
                                                               u"TOrigemMercadoria");
}
QString OrigemMercadoriaParaTexto(TOrigemMercadoria valor) {
    return EnumeradoParaCodigoLista(valor, ParOrigemMercadoria);
}
TOrigemMercadoria TextoParaOrigemMercadoria(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TOrigemMercadoria>(ok, codigo, ParOrigemMercadoria);
}

QString CSTIcmsParaCodigo(TCSTIcms valor) {
    return EnumeradoParaCodigoTabela(valor, TabCSTIcmsEscrita);
}
// Looks in the marked codes, so what CSTIcmsParaCodigo wrote does not always come back as the same
// value: cstRep41 writes "41", and "41" reads as cst41.
bool CodigoParaCSTIcms(const QString& codigo, TCSTIcms& valor) {
    return CodigoTabelaParaEnumerado(codigo, valor, TabCSTIcmsLeitura);
}
TCSTIcms CodigoParaCSTIcmsEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TCSTIcms>(codigo, TabCSTIcmsLeitura, u"TCSTIcms");
}
QString CSTIcmsParaTexto(TCSTIcms valor) {
    return EnumeradoParaCodigoLista(valor, ParCSTIcmsEscrita);
}
// Knows just the 26 listed values: "02" gives cst02, but "01" has no pair, although the table
// readers above know it.
TCSTIcms TextoParaCSTIcms(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TCSTIcms>(ok, codigo, ParCSTIcmsLeitura);
}

QString CSOSNIcmsParaCodigo(TCSOSNIcms valor) {
    return EnumeradoParaCodigoTabela(valor, TabCSOSNIcms);
}
bool CodigoParaCSOSNIcms(const QString& codigo, TCSOSNIcms& valor) {
    return CodigoTabelaParaEnumerado(codigo, valor, TabCSOSNIcms);
}
TCSOSNIcms CodigoParaCSOSNIcmsEstrito(const QString& codigo) {
    return CodigoTabelaParaEnumeradoEstrito<TCSOSNIcms>(codigo, TabCSOSNIcms, u"TCSOSNIcms");
}
QString CSOSNIcmsParaTexto(TCSOSNIcms valor) {
    return EnumeradoParaCodigoLista(valor, ParCSOSNIcms);
}
TCSOSNIcms TextoParaCSOSNIcms(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TCSOSNIcms>(ok, codigo, ParCSOSNIcms);
}
void CSOSNParaGrupoICMSSN(TCSOSNIcms valor, QString& grupo) {
    // Both tests keep the earlier content of grupo: csosnVazio and a number past the end of the
    // table skip the assignment. Indexing a std::array is not range-checked, so the size test has
    // to come before the lookup.
    if (valor != csosnVazio && static_cast<std::size_t>(valor) < TabGrupoICMSSN.size())
        grupo = TabGrupoICMSSN[valor].toString();
}
QString CSOSNParaGrupoICMSSN(TCSOSNIcms valor) {
    QString grupo;
    // Starts from a fresh string, so where the two-argument form assigns nothing the result is
    // empty and not an older suffix.
    CSOSNParaGrupoICMSSN(valor, grupo);
    return grupo;
}

QString DeterminacaoBaseIcmsParaTexto(TpcnDeterminacaoBaseIcms valor) {
    return EnumeradoParaCodigoLista(valor, ParDeterminacaoBaseIcms);
}
TpcnDeterminacaoBaseIcms TextoParaDeterminacaoBaseIcms(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnDeterminacaoBaseIcms>(ok, codigo, ParDeterminacaoBaseIcms);
}

QString DeterminacaoBaseIcmsSTParaTexto(TpcnDeterminacaoBaseIcmsST valor) {
    return EnumeradoParaCodigoLista(valor, ParDeterminacaoBaseIcmsST);
}
TpcnDeterminacaoBaseIcmsST TextoParaDeterminacaoBaseIcmsST(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnDeterminacaoBaseIcmsST>(ok, codigo,
                                                                ParDeterminacaoBaseIcmsST);
}

QString MotivoDesoneracaoICMSParaTexto(TpcnMotivoDesoneracaoICMS valor) {
    return EnumeradoParaCodigoLista(valor, ParMotivoDesoneracaoICMS);
}
TpcnMotivoDesoneracaoICMS TextoParaMotivoDesoneracaoICMS(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnMotivoDesoneracaoICMS>(ok, codigo,
                                                               ParMotivoDesoneracaoICMS);
}

QString MotRedAdRemParaTexto(TmotRedAdRem valor) {
    return EnumeradoParaCodigoLista(valor, ParMotRedAdRem);
}
TmotRedAdRem TextoParaMotRedAdRem(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TmotRedAdRem>(ok, codigo, ParMotRedAdRem);
}

QString CstIpiParaTexto(TpcnCstIpi valor) {
    return EnumeradoParaCodigoLista(valor, ParCstIpi);
}
TpcnCstIpi TextoParaCstIpi(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnCstIpi>(ok, codigo, ParCstIpi);
}

QString CSTPisParaCodigo(TCSTPis valor) {
    return EnumeradoParaCodigoTabela(valor, TabCSTPisCofins);
}
QString CSTPisParaTexto(TCSTPis valor) {
    return EnumeradoParaCodigoLista(valor, ParCSTPisCofins);
}
TCSTPis TextoParaCSTPis(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TCSTPis>(ok, codigo, ParCSTPisCofins);
}

QString CSTCofinsParaCodigo(TCSTCofins valor) {
    return EnumeradoParaCodigoTabela(valor, TabCSTPisCofins);
}
QString CSTCofinsParaTexto(TCSTCofins valor) {
    return EnumeradoParaCodigoLista(valor, ParCSTPisCofins);
}
// Reads through the list that PIS uses; an unknown code gives its first value, cof01, which is a
// real code and not an empty one.
TCSTCofins TextoParaCSTCofins(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TCSTCofins>(ok, codigo, ParCSTPisCofins);
}

QString IndSomaPISSTParaTexto(TIndSomaPISST valor) {
    return EnumeradoParaCodigoLista(valor, ParIndSomaST);
}
TIndSomaPISST TextoParaIndSomaPISST(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TIndSomaPISST>(ok, codigo, ParIndSomaST);
}

QString IndSomaCOFINSSTParaTexto(TIndSomaCOFINSST valor) {
    return EnumeradoParaCodigoLista(valor, ParIndSomaST);
}
TIndSomaCOFINSST TextoParaIndSomaCOFINSST(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TIndSomaCOFINSST>(ok, codigo, ParIndSomaST);
}

QString ISSQNcSitTribParaTexto(TpcnISSQNcSitTrib valor) {
    return EnumeradoParaCodigoLista(valor, ParISSQNcSitTrib);
}
TpcnISSQNcSitTrib TextoParaISSQNcSitTrib(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnISSQNcSitTrib>(ok, codigo, ParISSQNcSitTrib);
}

QString IndISSParaTexto(TpcnindISS valor) {
    return EnumeradoParaCodigoLista(valor, ParIndISS);
}
TpcnindISS TextoParaIndISS(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnindISS>(ok, codigo, ParIndISS);
}

QString RegTribISSQNParaCodigo(TRegTribISSQN valor) {
    return EnumeradoParaCodigoTabela(valor, TabRegTribISSQN);
}
QString RegTribISSQNParaTexto(TRegTribISSQN valor) {
    return EnumeradoParaCodigoLista(valor, ParRegTribISSQN);
}
// Searches the hand-written pairs. A list in table order would turn an unknown code into
// RTISSMicroempresaMunicipal.
TRegTribISSQN TextoParaRegTribISSQN(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TRegTribISSQN>(ok, codigo, ParRegTribISSQN);
}

QString IndIncentivoParaCodigo(TindIncentivo valor) {
    return EnumeradoParaCodigoTabela(valor, TabIndIncentivo);
}
QString IndIncentivoParaTexto(TindIncentivo valor) {
    return EnumeradoParaCodigoLista(valor, ParIndIncentivo);
}
TindIncentivo TextoParaIndIncentivo(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TindIncentivo>(ok, codigo, ParIndIncentivo);
}

QString IndicadorProcessoParaTexto(TpcnIndicadorProcesso valor) {
    return EnumeradoParaCodigoLista(valor, ParIndicadorProcesso);
}
TpcnIndicadorProcesso TextoParaIndicadorProcesso(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TpcnIndicadorProcesso>(ok, codigo, ParIndicadorProcesso);
}
// Uses the same lookup as for codes, but over the printed names, which are written and not read
// back.
QString IndicadorProcessoParaDescricao(TpcnIndicadorProcesso valor) {
    return EnumeradoParaCodigoLista(valor, ParDescIndicadorProcesso);
}

QString TpAtoParaTexto(TtpAto valor) {
    return EnumeradoParaCodigoLista(valor, ParTpAto);
}
TtpAto TextoParaTpAto(bool& ok, const QString& codigo) {
    return CodigoListaParaEnumerado<TtpAto>(ok, codigo, ParTpAto);
}

} // namespace velk
