/*
 * These tests hold the fiscal validators and small format helpers to tables of literal inputs and
 * expected results. Most tests walk such a table and print the input on a mismatch, so one bad row
 * does not hide the others. Rules that depend on today's date run under a pinned clock, since
 * their accepted years would otherwise move with the calendar. The municipality lookups read the
 * shipped table unless a folder is passed; then a FisIBGE.txt in that folder, written here by the
 * test itself, is read instead. Lookups report a bad table quietly by default and raise only when
 * asked to.
 */
#include "UFisValidacao.h"
#include "UCaminhos.h"
#include "UFisDFeException.h"
#include "UFisIBGE.h"
#include "URelogio.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace velk;

namespace {

std::string s(const QString& t) {
    return t.toStdString();
}

// The QFile closes when it goes out of scope, so the bytes are on disk before the caller reads the
// file back. A failed ASSERT_TRUE leaves only this helper, not the calling test, which then goes
// on without the file.
void escreve(const QString& arquivo, const QByteArray& conteudo) {
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

// Pins the clock at 15:00 UTC on 14 May 2026 for the life of the object. The destructor undoes it
// on every way out of the test, including an early return by a failed assertion, so that later
// tests do not inherit the date.
struct RelogioEm2026 {
    RelogioEm2026() {
        velk::FixaRelogio(QDateTime(QDate(2026, 5, 14), QTime(15, 0), QTimeZone::utc()));
    }
    ~RelogioEm2026() { velk::DefineRelogio({}); }
};

struct CasoTexto {
    const char* entrada;
    bool valido;
};

} // namespace

// Twelve digits: two for the year, seven more, then a three-digit sequence that may not be 000.
// With the clock in 2026 the years 25 and 27 pass while 24 and 28 fail. The empty text and twelve
// zeros are accepted as exceptions, although year 00 and sequence 000 would both fail the ordinary
// rule.
TEST(Validacao, RegistroDeExportacao) {
    RelogioEm2026 relogio; // accepted years 25 to 27
    const CasoTexto casos[] = {
        {"", true},
        {"000000000000", true},
        {"250000000001", true},
        {"270000000999", true},
        {"260000000000", false}, // sequence 000
        {"240000000001", false},
        {"280000000001", false},
        {"2600000000011", false},
        {"26000000000a", false},
    };
    for (const CasoTexto& c : casos)
        EXPECT_EQ(ValidarNumeroRE(c.entrada), c.valido) << c.entrada;
}

// Nine digits, the last a check digit that in these rows fits modulo 11 with weights 9 down to 2:
// 26123456 sums to 143, a multiple of 11, so the digit is 0. 231234562 also has a right digit (sum
// 119, remainder 9, digit 2) and fails for its year alone. Eleven digits are cut to the last nine,
// but ten are refused.
TEST(Validacao, AtoDeDrawback) {
    RelogioEm2026 relogio; // accepted years 24 to 28
    const CasoTexto casos[] = {
        {"261234560", true},   {"20261234560", true}, // eleven digits: the last nine count
        {"26.123456-0", true}, {"261234561", false},
        {"291234569", false}, // right digit, year out of range
        {"231234562", false},  {"2612345600", false},
    };
    for (const CasoTexto& c : casos)
        EXPECT_EQ(ValidarNumeroDrawback(c.entrada), c.valido) << c.entrada;
}

TEST(Validacao, RecopiNveESuframa) {
    // Twenty digits, the last two of them check digits. The refused rows change one of those at a
    // time, 09 to 08 and 09 to 19, so a validator that looked at only one of them would be caught.
    // The dot before the final twelve digits is ignored.
    const CasoTexto recopi[] = {
        {"20120305100012345609", true},  {"20120305.100012345609", true},
        {"20120305100012345608", false}, {"20120305100012345619", false},
        {"2012030510001234560", false},
    };
    for (const CasoTexto& c : recopi)
        EXPECT_EQ(ValidarNumeroRECOPI(c.entrada), c.valido) << c.entrada;

    // Two letters in either case and four digits. The input goes through fromUtf8 so that the
    // accented letter arrives as one character: the text then has the right length and is refused
    // for the letter alone.
    const CasoTexto nve[] = {{"AB1234", true},  {"ab1234", true},   {"123456", false},
                             {"AB123", false},  {"AB12345", false}, {"A11234", false},
                             {"ÁB1234", false}, {"", false}};
    for (const CasoTexto& c : nve)
        EXPECT_EQ(ValidarCodigoNVE(QString::fromUtf8(c.entrada)), c.valido) << c.entrada;

    // Nine digits with the last as check digit, with or without punctuation: 8 is right for
    // 10123401, 7 is not. Unlike the export number above, an empty text is refused.
    const CasoTexto suframa[] = {{"10.1234.01-8", true}, {"101234018", true}, {"200000002", true},
                                 {"101234017", false},   {"12345678", false}, {"", false}};
    for (const CasoTexto& c : suframa)
        EXPECT_EQ(ValidarSUFRAMA(c.entrada), c.valido) << c.entrada;
}

// Three results: 1 for a code in the table, 0 for one outside it whose check digit is right, -1
// for the rest. The rows fit modulo 11 with weights 4, 3, 2 on the code padded to four digits:
// 1058 gives 4 + 0 + 10 = 14, remainder 3, digit 8. For 124 the sum is 7 and the digit 4, hence 0,
// while 123 gets -1. 12345 is judged as 2345, whose digit would have to be 8.
TEST(Validacao, CodigoDePais) {
    const struct {
        int codigo, resultado;
    } casos[] = {
        {1058, 1}, {990, 1},  {11058, 1}, // table; longer codes keep the last four
        {124, 0},  {280, 0},  {0, 0},     // check digit right
        {97, -1},  {123, -1}, {12345, -1}, {-5, -1},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ValidarCodigoPais(c.codigo), c.resultado) << c.codigo;
}

// The seventh digit checks the first six: they are weighted 1, 2, 1, 2, 1, 2 and the digits of the
// products added. 355030 gives 3+1+5+0+3+0 = 12, so the digit is 8 and 3550309 fails. 2201919,
// 2202251 and 5203962 do not fit this sum and pass as whole-number exceptions, as does 9999999.
// 1000009 has a fitting digit but is refused for its state, 10.
TEST(Validacao, CodigoDeMunicipio) {
    const struct {
        int codigo;
        bool valido;
    } casos[] = {
        {9999999, true},  {2201919, true},  {2202251, true},
        {5203962, true},  {2201918, false}, // shares the first six digits of an accepted exception
        {3550308, true},  {3550309, false}, {3500008, false},
        {1000009, false}, {355030, false},  {-3550308, false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ValidarCodigoMunicipio(c.codigo), c.valido) << c.codigo;

    // Every municipality of the shipped table passes the rule.
    const QList<TFisIBGECidade> cidades = ObterTabelaMunicipios().Cidades();
    // The counts pin the shipped table, so replacing it by one with more or fewer municipalities
    // means changing this figure too.
    EXPECT_EQ(cidades.size(), 5571);
    QSet<QString> ufs;
    for (const TFisIBGECidade& c : cidades) {
        EXPECT_TRUE(ValidarCodigoMunicipio(c.CodMunicipio)) << c.CodMunicipio;
        // Integer division drops the last five digits and leaves the state code: 3550308 / 100000
        // is 35.
        EXPECT_EQ(c.CodMunicipio / 100000, c.CodUF) << c.CodMunicipio;
        ufs.insert(c.UF);
    }
    EXPECT_EQ(ufs.size(), 27);
}

// State codes are compared exactly: lower case and a leading blank are refused here, though
// ValidarIE accepts "sp" as its state.
TEST(Validacao, SiglaItemDeServicoEModelo) {
    for (const char* uf : {"AC", "SP", "TO", "EX", "DF"})
        EXPECT_TRUE(ValidarSiglaUF(uf)) << uf;
    for (const char* uf : {"sp", "XX", "", " SP"})
        EXPECT_FALSE(ValidarSiglaUF(uf)) << uf;

    // Adding up the boolean over the whole range gives the number of accepted codes. A code let in
    // or dropped between the samples named below changes the total even though no sample covers
    // it.
    int itens = 0;
    for (int c = 0; c <= 5000; ++c)
        itens += ValidarItemListaServico(c);
    EXPECT_EQ(itens, 193);
    for (int c : {101, 108, 201, 903, 1217, 1724, 2003, 4001})
        EXPECT_TRUE(ValidarItemListaServico(c)) << c;
    for (int c : {100, 109, 301, 714, 715, 1301, 1707, 4002})
        EXPECT_FALSE(ValidarItemListaServico(c)) << c;

    // Model 2 is accepted from the layout version passed as second argument: it passes with 4.00
    // and fails with 3.10, while model 1 passes with both.
    EXPECT_TRUE(ValidarModeloRefNF(2, 4.00));
    EXPECT_TRUE(ValidarModeloRefNF(1, 4.00));
    EXPECT_FALSE(ValidarModeloRefNF(3, 4.00));
    EXPECT_FALSE(ValidarModeloRefNF(2, 3.10));
    EXPECT_TRUE(ValidarModeloRefNF(1, 3.10));
}

// Punctuation is ignored, and most accepted numbers have a twin with a wrong check digit. For ES,
// 99999999 weighted 9 down to 2 sums to 396, a multiple of 11, so the digit is 0 and 1 fails. SP
// has two check digits, the ninth and the twelfth, and each is altered in its own row; the form
// with a leading P is accepted for SP but not for RJ. MT takes the same number with or without
// leading zeros. ISENTO passes, an empty text does not, and an unknown state refuses a number that
// is right for SP.
TEST(Validacao, InscricaoEstadualPorEstado) {
    const struct {
        const char* uf;
        const char* ie;
        bool valida;
    } casos[] = {
        {"AC", "01.004.823/001-12", true},
        {"AC", "0100482300113", false},
        {"AC", "0200482300112", false},
        {"AL", "240000048", true},
        {"AL", "240000049", false},
        {"AP", "030123459", true},
        {"AP", "030180009", true},
        {"AP", "030170071", true},
        {"AP", "030500001", true},
        {"AP", "030123458", false},
        {"AM", "999999990", true},
        {"AM", "999999991", false},
        {"BA", "123456-63", true},
        {"BA", "612345-57", true},
        {"BA", "1000003-06", true},
        {"BA", "12345664", false},
        {"BA", "612345-58", false},
        {"CE", "06000001-5", true},
        {"CE", "060000016", false},
        {"DF", "07.300001.001-09", true},
        {"DF", "0730000100108", false},
        {"ES", "999999990", true},
        {"ES", "999999991", false},
        {"GO", "10.987.654-7", true},
        {"GO", "101031051", true},
        {"GO", "101200030", true},
        {"GO", "110944020", true},
        {"GO", "110944021", true},
        {"GO", "109876548", false},
        {"GO", "129876547", false},
        {"MA", "120000385", true},
        {"MA", "120000386", false},
        {"MT", "0013000001-9", true},
        {"MT", "130000019", true},
        {"MT", "00130000018", false},
        {"MS", "280000014", true},
        {"MS", "501234560", true},
        {"MS", "280000015", false},
        {"MG", "062.307.904/0081", true},
        {"MG", "0623079040082", false},
        {"MG", "0623079040071", false},
        {"PA", "15-999999-5", true},
        {"PA", "159999994", false},
        {"PB", "06000001-5", true},
        {"PB", "060000014", false},
        {"PR", "123.45678-50", true},
        {"PR", "1234567851", false},
        {"PE", "0321418-40", true},
        {"PE", "18.1.001.0000004-9", true},
        {"PE", "032141841", false},
        {"PE", "18100100000048", false},
        {"PI", "19.301.656-7", true},
        {"PI", "193016568", false},
        {"RJ", "99.999.99-3", true},
        {"RJ", "99999994", false},
        {"RN", "20.040.040-1", true},
        {"RN", "20.0.040.040-0", true},
        {"RN", "200400402", false},
        {"RS", "224/3658792", true},
        {"RS", "2243658793", false},
        {"RO", "0000000062521-3", true},
        {"RO", "101.62521-3", true},
        {"RO", "00000000625214", false},
        {"RR", "24006628-1", true},
        {"RR", "240066282", false},
        {"SC", "251.040.852", true},
        {"SC", "251040853", false},
        {"SP", "110.042.490.114", true},
        {"SP", "110042490115", false},
        {"SP", "110042491114", false},
        {"SP", "P-01100424.3/002", true},
        {"SP", "P011004244002", false},
        {"SE", "27123456-3", true},
        {"SE", "271234564", false},
        {"TO", "29010227836", true},
        {"TO", "29.022.783-6", true},
        {"TO", "29050227836", false},
        {"TO", "290227837", false},
        {"SP", "ISENTO", true},
        {"SP", "", false},
        {"XX", "110042490114", false},
        {"RJ", "P9999993", false},
        {"sp", "110042490114", true},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ValidarIE(c.ie, c.uf), c.valida) << c.uf << " " << c.ie;
}

// The two validators are independent, so each row carries both answers. 789100031550 weighted 1
// and 3 in turn sums to 73, so the digit is 7: ending in 8 the number fails, yet its prefix still
// passes. 2001234567893 is the reverse case, with a right digit and a refused prefix. Nine digits
// or a letter fail both.
TEST(Validacao, GTIN) {
    const struct {
        const char* gtin;
        bool valido, prefixo;
    } casos[] = {
        {"7891000315507", true, true},
        {"4006381333931", true, true},
        {"036000291452", true, true},
        {"17891000315504", true, true},
        {"96385074", true, true},
        {"78912342", true, true},
        {"9771234567003", true, true},
        {"7891000315508", false, true},
        {"789100031557", true, true},
        {"2001234567893", true, false},
        {"01234565", true, false},
        {"21234569", true, false},
        {"9801234567892", true, false},
        {"0212345678909", true, false},
        {"", false, false},
        {"SEM GTIN", false, false},
        {"123456789", false, false},
        {"789100031550a", false, false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ValidarGTIN(c.gtin), c.valido) << c.gtin;
        EXPECT_EQ(ValidarPrefixoGTIN(c.gtin), c.prefixo) << c.gtin;
    }
}

TEST(Validacao, MunicipioPorCodigo) {
    const struct {
        int codigo;
        const char* uf;
        const char* nome;
    } casos[] = {
        {2201919, "PI", "Bom Princípio do Piauí"},
        {3550308, "SP", "São Paulo"},
        {5300108, "DF", "Brasília"},
        {3599999, "", ""},
        {1000000, "", ""},
    };
    for (const auto& c : casos) {
        // Starting from "x" shows that an unknown code clears both outputs; left-over text from an
        // earlier lookup must not survive a miss.
        QString uf = "x", nome = "x";
        ObterMunicipioPorCodigo(c.codigo, uf, nome);
        EXPECT_EQ(s(uf), c.uf) << c.codigo;
        EXPECT_EQ(s(nome), c.nome) << c.codigo;
    }
}

// Case, accents and outer blanks are ignored, but the whole name must match. In RS "São Paulo"
// gives 0 although "São Paulo das Missões" is there; a prefix match would return 4319307, a
// different town. No match gives 0 and no error.
TEST(Validacao, CodigoDoMunicipioSomentePeloNomeExato) {
    const struct {
        const char* nome;
        const char* uf;
        int codigo;
    } casos[] = {
        {"São Paulo", "SP", 3550308},
        {"sao paulo", "SP", 3550308},
        {" SÃO PAULO ", "sp", 3550308},
        {"São Paulo das Missões", "RS", 4319307},
        {"Sao Paulo das Missoes", "RS", 4319307},
        {"São Paulo", "RS", 0}, // only longer names start with it there
        {"Paulo", "SP", 0},
        {"Olho-d'Água do Borges", "RN", 2408409},
        {"", "SP", 0},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ObterCodigoMunicipio(QString::fromUtf8(c.nome), c.uf), c.codigo) << c.nome;
}

TEST(Validacao, ArquivoCacheDaTabela) {
    EXPECT_EQ(s(ObterTabelaMunicipios().ArquivoCache()), s(velk::PastaPrograma() + "FisIBGE.txt"));

    QTemporaryDir pasta;
    const QString arquivo = pasta.path() + "/FisIBGE.txt";
    EXPECT_EQ(s(ObterTabelaMunicipios(pasta.path()).ArquivoCache()), s(arquivo));

    // A cache file takes the place of the shipped table.
    escreve(arquivo, "codigo_ibge,nome,codigo_uf\n3550308,Cidade do Cache,35\n");
    // The made-up name can only come from the file just written, which proves the shipped table
    // was not consulted. The row holds the state as 35, and the lookup turns it into "SP".
    QString uf, nome;
    ObterMunicipioPorCodigo(3550308, uf, nome, pasta.path());
    EXPECT_EQ(s(nome), "Cidade do Cache");
    EXPECT_EQ(s(uf), "SP");
    EXPECT_EQ(ObterCodigoMunicipio("cidade do cache", "SP", pasta.path()), 3550308);
}

TEST(Validacao, FalhaDaTabelaSoComPedidoDeExcecao) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.path() + "/FisIBGE.txt";
    escreve(arquivo, "codigo_ibge,nome,codigo_uf\n3550308;São Paulo;35\n");
    QString uf = "x", nome = "x";
    ObterMunicipioPorCodigo(3550308, uf, nome, pasta.path());
    EXPECT_TRUE(uf.isEmpty());
    EXPECT_TRUE(nome.isEmpty());
    EXPECT_EQ(ObterCodigoMunicipio("São Paulo", "SP", pasta.path()), 0);
    // The same folder has already failed twice without a word; asking for the exception must still
    // raise it, with the path and the line. FAIL() covers the case where the call returns
    // normally.
    try {
        ObterMunicipioPorCodigo(3550308, uf, nome, pasta.path(), true);
        FAIL() << "sem exceção";
    } catch (const EFisDFeException& e) {
        EXPECT_EQ(s(e.Mensagem()), s("Tabela de municípios inválida: " + arquivo + ", linha 2"));
    }
}

// Outer blanks go in either mode. Padding to three places needs the flag and a text made of digits
// only: "5" becomes "005", "1A" is only trimmed, and an empty text stays empty instead of becoming
// "000".
TEST(Validacao, FormatarNro) {
    const struct {
        bool ajustar;
        const char* nro;
        const char* saida;
    } casos[] = {
        {true, "5", "005"},   {true, " 12 ", "012"}, {true, "123", "123"}, {true, "S/N", "S/N"},
        {true, " 1A ", "1A"}, {false, " 5 ", "5"},   {true, "", ""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(s(FormatarNro(c.ajustar, c.nro)), c.saida) << c.nro;
}

// Cuts one element out of a larger text and gives it the namespace, matching the name without
// regard to case or prefix and writing it as the caller spelled it. An element that already has an
// xmlns is returned as it is, even with another address. Otherwise the opening tag is rebuilt and
// its other attributes are lost, as x="1" is here. A leading XML declaration is kept. A longer
// name such as NFeX is no match, and an absent or empty element gives an empty text.
TEST(Validacao, InserirNamespace) {
    const QString nfe = "http://www.portalfiscal.inf.br/nfe";
    const QString decl = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    const struct {
        QString xml, elemento, saida;
    } casos[] = {
        // Already declared: the element as it stands, behind the declaration.
        {decl + R"(<nfeProc><NFe xmlns="a" x="1"><infNFe>v</infNFe></NFe></nfeProc>)", "NFe",
         decl + R"(<NFe xmlns="a" x="1"><infNFe>v</infNFe></NFe>)"},
        {R"(<nfeProc><NFe x="1"><infNFe>v</infNFe></NFe></nfeProc>)", "NFe",
         R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe>v</infNFe></NFe>)"},
        {decl + R"(<a><nfe>v</NFE></a>)", "NFe",
         decl + R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe">v</NFe>)"},
        {R"(<a><ds:NFe id="1"><b/></ds:NFe></a>)", "NFe",
         R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><b/></NFe>)"},
        {R"(<a><NFeX>v</NFeX></a>)", "NFe", ""},
        {decl + R"(<a><NFe></NFe></a>)", "NFe", ""},
        {R"(<a><NFe/></a>)", "NFe", ""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(s(InserirNamespace(c.xml, c.elemento, nfe)), s(c.saida)) << s(c.xml);
}

// At 15:00 UTC the state decides the offset in tzPCN mode: SP is three hours behind and gives
// 12:00, AC five and gives 10:00. In tzManual mode the text decides and the state is ignored, so
// -02:00 gives 13:00 for SP.
TEST(Validacao, DataHoraNoFusoConfigurado) {
    RelogioEm2026 relogio; // 15:00 UTC
    const struct {
        TTimeZoneModoDeteccao modo;
        const char* zona;
        const char* uf;
        const char* saida;
    } casos[] = {
        {tzPCN, "", "SP", "2026-05-14T12:00:00-03:00"},
        {tzPCN, "", "AM", "2026-05-14T11:00:00-04:00"},
        {tzPCN, "", "AC", "2026-05-14T10:00:00-05:00"},
        {tzManual, "-02:00", "SP", "2026-05-14T13:00:00-02:00"},
        {tzManual, "Z", "SP", "2026-05-14T15:00:00Z"},
    };
    for (const auto& c : casos) {
        TTimeZoneConf conf;
        conf.ModoDeteccao = c.modo;
        conf.TimeZoneStr = c.zona;
        EXPECT_EQ(s(DataHoraNoFusoConfigurado(conf, c.uf).toString(Qt::ISODate)), c.saida)
            << c.uf << c.zona;
    }
    // QDateTime compares instants, not zones, so this holds whatever offset a default
    // configuration yields. It needs the pinned clock, as two readings of a running one would
    // differ.
    EXPECT_EQ(DataHoraNoFusoConfigurado(TTimeZoneConf{}, "AM"), velk::Agora());
    try {
        // Manual text that is no offset raises an error that quotes it, instead of falling back to
        // the state's zone.
        DataHoraNoFusoConfigurado(TTimeZoneConf{tzManual, "3h"}, "SP");
        FAIL() << "sem exceção";
    } catch (const EFisDFeException& e) {
        EXPECT_STREQ(e.what(), "Fuso horário inválido: \"3h\"");
    }
}
