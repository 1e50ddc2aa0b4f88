// Rules shared by every code converter: fixed tables, paired lists and the
// per-kind registry of event-code parsers.
#include "UFisConversao.h"
#include "UFisConversaoEvento.h"
#include "UFisConversaoGeral.h"
#include "UFisConversaoImpostos.h"
#include "UFisConversaoServicos.h"
#include "UFisNFeConversao.h"

#include <gtest/gtest.h>

using namespace velk;

namespace {

// Gives UTF-8, so gtest prints accented text readably when a comparison fails.
std::string Std(const QString& s) {
    return s.toStdString();
}

// A value listed twice, a code listed twice, and a first pair that is not ordinal 0.
constexpr std::array<TParCodigo, 4> ParesExemplo{{
    {u"X", 7},
    {u"a", 1},
    {u"b", 2},
    {u"A", 3},
}};

} // namespace

TEST(ListaDePares, EscritaLevaOCodigoDoUltimoPar) {
    // The value 2 is listed under "" and again under "3", so a search that stopped at the first
    // match would return the empty text. The value 5 is in no pair and also gives empty text, so a
    // caller can't tell a missing value from one whose code is empty.
    constexpr std::array<TParCodigo, 3> pares{{{u"", 2}, {u"1", 0}, {u"3", 2}}};
    EXPECT_EQ(Std(EnumeradoParaCodigo(2, pares)), "3");
    EXPECT_EQ(Std(EnumeradoParaCodigo(0, pares)), "1");
    EXPECT_EQ(Std(EnumeradoParaCodigo(5, pares)), "");
}

TEST(ListaDePares, LeituraIgnoraCaixaEOUltimoParVence) {
    struct Caso {
        const char* codigo;
        int valor;
        bool ok;
    } const casos[] = {
        {"a", 3, true},                   // "a" and "A" both match: the last pair wins
        {"B", 2, true},                   // letter case ignored
        {"x", 7, true}, {"c", 7, false},  // unlisted: the first pair's value, not 0
        {"", 7, false}, {" b", 7, false}, // no trimming
    };
    for (const Caso& c : casos) {
        // The flag starts as the opposite of what is expected, so a conversion that forgot to
        // write it would fail the check below.
        bool ok = !c.ok;
        EXPECT_EQ(CodigoParaEnumerado(ok, QString::fromUtf8(c.codigo), ParesExemplo), c.valor)
            << c.codigo;
        EXPECT_EQ(ok, c.ok) << c.codigo;
    }
}

TEST(TabelaFixa, LeituraExataSemTrocarCaixa) {
    // Starting from a value that none of the lookups below asks for makes an unwanted write
    // visible.
    TCSTIcms cst = cst45;
    EXPECT_FALSE(CodigoParaCSTIcms(QStringLiteral("sn"), cst));
    EXPECT_EQ(cst, cst45); // a failed search leaves the caller's variable alone
    EXPECT_FALSE(CodigoParaCSTIcms(QStringLiteral(" 10"), cst));
    EXPECT_FALSE(CodigoParaCSTIcms(QStringLiteral("10 "), cst));
    EXPECT_EQ(cst, cst45);
    EXPECT_TRUE(CodigoParaCSTIcms(QStringLiteral("SN"), cst));
    EXPECT_EQ(cst, cstICMSSN);

    bool ok = false;
    // The two readers of the same table differ: CodigoParaCSTIcms refuses "sn", while
    // TextoParaCSTIcms ignores letter case. Neither trims, and on failure this one returns
    // cstVazio instead of keeping a previous value.
    EXPECT_EQ(TextoParaCSTIcms(ok, QStringLiteral("sn")), cstICMSSN);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TextoParaCSTIcms(ok, QStringLiteral(" 10")), cstVazio);
    EXPECT_FALSE(ok);
}

TEST(TabelaFixa, CodigoVazioEmAmbasAsFamilias) {
    // The empty code is an entry of this table, so reading it succeeds and must replace csosn900;
    // it is not treated as missing input.
    TCSOSNIcms csosn = csosn900;
    EXPECT_TRUE(CodigoParaCSOSNIcms(QString(), csosn));
    EXPECT_EQ(csosn, csosnVazio);
    bool ok = false;
    EXPECT_EQ(TextoParaCSOSNIcms(ok, QString()), csosnVazio);
    EXPECT_TRUE(ok);
    // A list without an empty code gives its first value with the flag false.
    ok = true;
    EXPECT_EQ(TextoParaTipoAmbiente(ok, QString()), taProducao);
    EXPECT_FALSE(ok);
}

TEST(TabelaFixa, LeituraEstritaLevantaComOTextoComoVeio) {
    struct Caso {
        const char* codigo;
        const char* mensagem;
    } const casos[] = {
        {"99", "Valor string inválido para TCSTIcms: 99"},
        {"sn", "Valor string inválido para TCSTIcms: sn"},
        {" 00", "Valor string inválido para TCSTIcms:  00"},
        {"%1", "Valor string inválido para TCSTIcms: %1"},
    };
    // The message carries the input untouched: " 00" keeps its blank, giving two spaces after the
    // colon, and "%1" must come out literally instead of being taken as a QString::arg marker.
    for (const Caso& c : casos) {
        try {
            CodigoParaCSTIcmsEstrito(QString::fromUtf8(c.codigo));
            ADD_FAILURE() << "sem exceção para " << c.codigo;
        } catch (const EFisException& e) {
            EXPECT_STREQ(e.what(), c.mensagem);
            // The text is checked in both forms the exception offers, the UTF-8 bytes of what()
            // and the QString of Mensagem(), because the accent in "inválido" could be lost in
            // just one of them.
            EXPECT_EQ(Std(e.Mensagem()), c.mensagem);
        }
    }
}

namespace {

// Ignores the code and answers teGTV for whatever it is given, so that value in a result shows
// that this converter was the one called.
TFisTipoEvento ConversorQualquer(bool& ok, const QString&) {
    ok = true;
    return teGTV;
}

} // namespace

TEST(RegistroDeEventos, NFeRegistradaAoCarregar) {
    bool ok = false;
    // Nothing in this test registers a converter, so the NFe one must already be there. The kind
    // is found in either letter case ("NFe", "nfe"), and a code its converter doesn't know gives
    // teNaoMapeado with the flag false.
    EXPECT_EQ(TextoParaTipoEvento(ok, QStringLiteral("110112"), QStringLiteral("NFe")),
              teCancSubst);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TextoParaTipoEvento(ok, QStringLiteral("110113"), QStringLiteral("nfe")),
              teNaoMapeado);
    EXPECT_FALSE(ok);
}

TEST(RegistroDeEventos, PrimeiroRegistroDoTipoFica) {
    // The kind is taken, whatever its letter case, so this registration must have no effect. Had
    // it replaced the first one, 110111 would read as teGTV below instead of teCancelamento.
    RegistrarConversorTipoEvento(ConversorQualquer, QStringLiteral("nfe"));
    bool ok = false;
    EXPECT_EQ(TextoParaTipoEvento(ok, QStringLiteral("110111"), QStringLiteral("NFE")),
              teCancelamento);
    EXPECT_TRUE(ok);
}

TEST(RegistroDeEventos, NovoTipoDeDocumento) {
    // The registry outlives the test, so this entry stays for the tests that run later in the same
    // process. The test below depends on no one registering "CTe".
    RegistrarConversorTipoEvento(ConversorQualquer, QStringLiteral("MDFe"));
    bool ok = false;
    EXPECT_EQ(TextoParaTipoEvento(ok, QStringLiteral("110111"), QStringLiteral("mdfe")), teGTV);
    EXPECT_TRUE(ok);
}

TEST(RegistroDeEventos, TipoSemConversorNaoMexeNoIndicador) {
    // Both starting values are tried because one alone could not tell an untouched flag from one
    // that was set to that same value.
    for (const bool inicial : {true, false}) {
        bool ok = inicial;
        EXPECT_EQ(TextoParaTipoEvento(ok, QStringLiteral("110111"), QStringLiteral("CTe")),
                  teNaoMapeado);
        EXPECT_EQ(ok, inicial);
    }
}
