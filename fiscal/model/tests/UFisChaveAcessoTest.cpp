/*
 * Pins down how a 44-character access key is built, checked and taken apart, along with the CNPJ,
 * CPF, state and date rules it depends on. MontarChaveAcesso joins the fields and adds the digit
 * from CalcularDigitoChave, ValidarChaveAcesso checks the result, and the Extrair functions read
 * fields back by position. Where a field lies, and how long it is, depends on the document model,
 * so several tests repeat the same key under different models. Random codes are checked against
 * the rules of CodigoNumericoPermitido instead of fixed values.
 */
#include "UFisChaveAcesso.h"
#include "UFisCampo.h"
#include "UFisDFeException.h"

#include <QFile>
#include <gtest/gtest.h>

#include <set>

using namespace velk;

namespace {

std::string s(const QString& t) {
    return t.toStdString();
}

// A fixed date, so that the year and month part of the keys is known: "2605".
const QDateTime kMaio2026(QDate(2026, 5, 14), QTime(10, 30));

// Body with a known remainder of the weighted sum (2..9 from the right, mod 11).
struct CasoDigito {
    const char* corpo;
    int digito;
};

} // namespace

TEST(ChaveAcesso, DigitoPeloRestoDaSoma) {
    // Remainders 0, 1, 2 and 10, and a body of a whole key.
    const CasoDigito casos[] = {
        {"3526051122233300018165001000000123187654301", 0}, // remainder 0
        {"3526051122233300018165001000000123187654307", 0}, // remainder 1
        {"3526051122233300018165001000000123187654302", 9}, // remainder 2
        {"3526051122233300018165001000000123187654306", 1}, // remainder 10
        {"3526051122233300018165001000000123187654321", 5},
    };
    for (const CasoDigito& c : casos) {
        int d = -1;
        EXPECT_TRUE(CalcularDigitoChave(c.corpo, d)) << c.corpo;
        // A remainder of 0 or 1 gives digit 0; otherwise the digit is 11 minus the remainder, so 2
        // gives 9 and 10 gives 1. The "NFe" prefix tried next must not enter the sum.
        EXPECT_EQ(d, c.digito) << c.corpo;
        EXPECT_TRUE(CalcularDigitoChave(QStringLiteral("NFe") + c.corpo, d));
        EXPECT_EQ(d, c.digito) << "com prefixo " << c.corpo;
    }
    int d = -1;
    // The body must have exactly 43 characters: 42 and 44 are both refused, and on refusal the
    // output becomes 0 instead of keeping its -1.
    EXPECT_FALSE(CalcularDigitoChave("352605112223330001816500100000012318765432", d));
    EXPECT_EQ(d, 0);
    EXPECT_FALSE(CalcularDigitoChave("35260511222333000181650010000001231876543210", d));
}

TEST(ChaveAcesso, CaracteresValemCodigoMenos48) {
    // Each character sits in the last body position (weight 2); the table gives
    // its value, so the digit follows from it alone.
    QFile f(QStringLiteral(":/teste/data/valores_caracteres_chave.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Skips the heading line of the table.
    f.readLine();
    int linhas = 0;
    while (!f.atEnd()) {
        const QStringList campos = QString::fromUtf8(f.readLine()).trimmed().split(u',');
        ASSERT_EQ(campos.size(), 2);
        const int valor = campos[1].toInt();
        // The 42 zeros add nothing to the sum, so only the last character counts. "B" is worth 66
        // - 48 = 18: 18 * 2 % 11 is 3, and the digit is 8.
        const int r = valor * 2 % 11;
        const int esperado = r < 2 ? 0 : 11 - r;
        const QString corpo = QString(42, u'0') + campos[0];
        int d = -1;
        ASSERT_TRUE(CalcularDigitoChave(corpo, d));
        EXPECT_EQ(d, esperado) << s(campos[0]);
        // Lower case must give the same digit, so letters are taken as capitals before their value
        // is computed.
        ASSERT_TRUE(CalcularDigitoChave(corpo.toLower(), d));
        EXPECT_EQ(d, esperado) << "minúscula " << s(campos[0]);
        ++linhas;
    }
    // Guards against a short or empty table, with which the loop would pass while checking little
    // or nothing.
    EXPECT_EQ(linhas, 36);
}

TEST(ChaveAcesso, MontaValidaEDecompoe) {
    const QString chave =
        MontarChaveAcesso(35, "11.222.333/0001-81", 1, kMaio2026, 123, 1, 87654321, 65);
    // Read in order: 35 state, 2605 year and month, 11222333000181 CNPJ without punctuation, 65
    // model, 001 series, 000000123 number, 1 emission type, 87654321 code, 5 check digit.
    EXPECT_EQ(s(chave), "35260511222333000181650010000001231876543215");
    EXPECT_TRUE(ValidarChaveAcesso(chave));
    EXPECT_TRUE(ValidarChaveAcesso("NFe" + chave));
    EXPECT_EQ(ExtrairUFChave(chave), 35);
    EXPECT_EQ(s(ExtrairModeloChave(chave)), "65");
    EXPECT_EQ(ExtrairSerieChave(chave), 1);
    EXPECT_EQ(ExtrairTipoEmissaoChave(chave), 1);
    EXPECT_EQ(ExtrairCodigoNumericoChave(chave), 87654321);
    EXPECT_EQ(ExtrairDigitoChave(chave), 5);
    EXPECT_EQ(s(ExtrairCNPJCPFChave(chave)), "11222333000181");
}

TEST(ChaveAcesso, CodigoNumericoSorteadoQuandoZeroOuMenosUm) {
    // Both 0 and -1 ask for a random code. Another negative such as -5, tried after the loop,
    // draws nothing and is written as zeros.
    for (int cNF : {0, -1}) {
        const QString chave =
            MontarChaveAcesso(35, "11.222.333/0001-81", 1, kMaio2026, 123, 1, cNF, 65);
        ASSERT_EQ(chave.size(), 44);
        EXPECT_EQ(s(chave.mid(2, 4)), "2605");
        const int sorteado = ExtrairCodigoNumericoChave(chave);
        // The code is random, so the test checks that it obeys the rules for document number 123
        // rather than comparing it with a value.
        EXPECT_TRUE(CodigoNumericoPermitido(sorteado, 123, 8)) << sorteado;
        EXPECT_TRUE(ValidarChaveAcesso(chave)) << s(chave);
    }
    const QString zeros = MontarChaveAcesso(35, "11222333000181", 1, kMaio2026, 123, 1, -5, 65);
    EXPECT_EQ(s(zeros.mid(35, 8)), "00000000");
}

TEST(ChaveAcesso, DigitoDeSiteECodigoDeSeteDigitos) {
    const QString chave =
        MontarChaveAcesso(35, "11222333000181", 1, kMaio2026, 123, 1, 7654321, 65, 3);
    // The site digit takes the first of the eight code positions, leaving seven for the code: 3
    // and 7654321 make "37654321". The drawn code below is therefore checked with width 7.
    EXPECT_EQ(s(chave.mid(35, 8)), "37654321");
    EXPECT_TRUE(ValidarChaveAcesso(chave));
    const QString sorteada =
        MontarChaveAcesso(35, "11222333000181", 1, kMaio2026, 123, 1, 0, 65, 3);
    EXPECT_EQ(sorteada[35], u'3');
    EXPECT_TRUE(CodigoNumericoPermitido(sorteada.mid(36, 7).toInt(), 123, 7));
}

TEST(ChaveAcesso, CamposCortadosEPreenchidos) {
    // Longer values keep their first characters; a CPF is filled to 14.
    const QString chave =
        MontarChaveAcesso(5, "123.456.789-09", 1234, kMaio2026, 1234567890, 12, 123456789, 123);
    // Field by field: 05, 2605, 00012345678909, model 123 cut to 12, series 1234 cut to 123,
    // number cut to 123456789, emission type 12 cut to 1, and code cut to 12345678. The check
    // digit is left out of the comparison.
    EXPECT_EQ(s(chave.left(43)), "0526050001234567890912123123456789112345678");
}

TEST(ChaveAcesso, CNPJAlfanumericoEmMaiusculas) {
    const QString maiuscula =
        MontarChaveAcesso(35, "12.ABC.345/01DE-35", 1, kMaio2026, 123, 1, 87654321, 65);
    const QString minuscula =
        MontarChaveAcesso(35, "12.abc.345/01de-35", 1, kMaio2026, 123, 1, 87654321, 65);
    EXPECT_EQ(s(maiuscula), "35260512ABC34501DE35650010000001231876543216");
    // Letters of the CNPJ go into the key as capitals, so both spellings give one key; validation
    // accepts the key in lower case too.
    EXPECT_EQ(s(minuscula), s(maiuscula));
    EXPECT_TRUE(ValidarChaveAcesso(maiuscula));
    EXPECT_TRUE(ValidarChaveAcesso(maiuscula.toLower()));
    EXPECT_EQ(s(ExtrairCNPJCPFChave(maiuscula)), "12ABC34501DE35");
}

TEST(ChaveAcesso, ChavesRecusadas) {
    // The unaltered key must pass first; otherwise the refusals below could come from something
    // other than the defect named beside each one.
    ASSERT_TRUE(ValidarChaveAcesso("35260511222333000181650010000001231876543215"));
    // Each with the right check digit unless the digit is what is wrong.
    const char* casos[] = {
        "35260511222333000181650010000001231876543214", // wrong digit
        "3526051122233300018165001000000123187654321X", // digit not a number
        "3526051122233300018165001000000123187654321",  // 43 characters
        "10260511222333000181650010000001231876543216", // state 10
        "35261311222333000181650010000001231876543210", // month 13
        "35260511222333000182650010000001231876543217", // CNPJ digit
        "",
    };
    for (const char* c : casos)
        EXPECT_FALSE(ValidarChaveAcesso(c)) << c;
}

TEST(ChaveAcesso, CodigosNumericosProibidos) {
    // Refused are repeated digits and rising sequences that go from 9 on to 0, such as 89012345.
    // 1234567 belongs here because at width 8 it is 01234567.
    const std::set<int> proibidos8 = {0,        11111111, 22222222, 33333333, 44444444,
                                      55555555, 66666666, 77777777, 88888888, 99999999,
                                      12345678, 23456789, 34567890, 45678901, 56789012,
                                      67890123, 78901234, 89012345, 90123456, 1234567};
    for (int c : proibidos8)
        EXPECT_FALSE(CodigoNumericoPermitido(c, 5, 8)) << c;
    // The same patterns seven digits wide; 123456 stands for 0123456.
    for (int c : {0, 1111111, 9999999, 1234567, 8901234, 9012345, 123456})
        EXPECT_FALSE(CodigoNumericoPermitido(c, 5, 7)) << c;
    EXPECT_TRUE(CodigoNumericoPermitido(12345679, 5, 8));
    // The patterns depend on the width: 12345678 is refused at width 8 but matches none at width
    // 7. A code equal to the document number is refused as well, as the last check shows.
    EXPECT_TRUE(CodigoNumericoPermitido(12345678, 5, 7));
    EXPECT_TRUE(CodigoNumericoPermitido(1234567, 5, 6));
    EXPECT_FALSE(CodigoNumericoPermitido(123, 123, 8));
}

TEST(ChaveAcesso, SorteioNuncaDaONumeroDoDocumento) {
    // Width 1 has nine codes (0-8): every one but nNF must come up.
    std::set<int> vistos;
    // With eight possible results, a thousand even draws leave practically no chance of missing
    // one, so the set comparison below won't fail by bad luck.
    for (int i = 0; i < 1000; ++i) {
        const int c = GerarCodigoNumerico(5, 1);
        ASSERT_GE(c, 0);
        ASSERT_LE(c, 8);
        ASSERT_NE(c, 5);
        vistos.insert(c);
    }
    EXPECT_EQ(vistos, (std::set<int>{0, 1, 2, 3, 4, 6, 7, 8}));
    for (int i = 0; i < 200; ++i) {
        const int c = GerarCodigoNumerico(123, 8);
        // 99999999 lies outside the range, and the draw must also avoid the refused patterns, not
        // just the document number.
        ASSERT_TRUE(c >= 0 && c < 99999999);
        ASSERT_TRUE(CodigoNumericoPermitido(c, 123, 8));
    }
    // A width of zero leaves no code to draw, so it must raise an exception instead of looping or
    // returning 0.
    EXPECT_THROW(GerarCodigoNumerico(1, 0), EFisDFeException);
}

TEST(ChaveAcesso, SomenteChave) {
    const struct {
        const char* entrada;
        const char* saida;
    } casos[] = {
        {"NFe35260511222333000181650010000001231876543215",
         "35260511222333000181650010000001231876543215"},
        {"ID1101113526051122233300018165001000000123187654321501",
         "1101113526051122233300018165001000000123187654321501"},
        {"A1B2C3", ""},
        {"x9", ""},
        {"", ""},
    };
    // Drops the letters in front but doesn't cut to 44 characters: an event Id keeps its 52
    // digits, made of event code, key and sequence. Text too short to hold a key gives empty text.
    for (const auto& c : casos)
        EXPECT_EQ(s(SomenteChave(c.entrada)), c.saida) << c.entrada;
}

TEST(ChaveAcesso, FormatosImpressos) {
    EXPECT_EQ(s(FormatarChaveAcesso("NFe35260511222333000181650010000001231876543215")),
              "3526 0511 2223 3300 0181 6500 1000 0001 2318 7654 3215");
    const struct {
        const char* entrada;
        const char* saida;
    } numeros[] = {
        {"1234", "000.001.234"},
        {" 1234 ", "000.001.234"},
        {"1234567890", "123.456.789"},
        {"", "000.000.000"},
    };
    // The text is trimmed, filled with zeros to nine digits and, when longer, cut after the first
    // nine.
    for (const auto& c : numeros)
        EXPECT_EQ(s(FormatarNumeroDocumento(QString(c.entrada))), c.saida) << c.entrada;
    EXPECT_EQ(s(FormatarNumeroDocumento(1234)), "000.001.234");
}

TEST(ChaveAcesso, CodigoUFAnoMesETexto) {
    for (int uf : {11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27, 28,
                   29, 31, 32, 33, 35, 41, 42, 43, 50, 51, 52, 53, 90, 91})
        EXPECT_TRUE(ValidarCodigoUF(uf)) << uf;
    // The accepted codes have gaps, so a plain range test wouldn't do: 18, 30 and 34 lie between
    // valid ones, while 90 and 91 are accepted although they come after 53.
    for (int uf : {0, 10, 18, 30, 34, 36, 54, 92, 99})
        EXPECT_FALSE(ValidarCodigoUF(uf)) << uf;

    EXPECT_TRUE(ValidarAnoMes("2601"));
    EXPECT_TRUE(ValidarAnoMes("9912"));
    // Exactly four digits are needed, and the last two must be a month from 01 to 12.
    for (const char* t : {"2600", "2613", "260", "26011", "26a1", ""})
        EXPECT_FALSE(ValidarAnoMes(t)) << t;

    EXPECT_TRUE(TextoNumerico("0123"));
    for (const char* t : {"", "12a", " 12", "-1", "1.0"})
        EXPECT_FALSE(TextoNumerico(t)) << t;
}

TEST(ChaveAcesso, CNPJeCPF) {
    const struct {
        const char* numero;
        bool cnpj, cpf, qualquer;
    } casos[] = {
        {"11.222.333/0001-81", true, false, true},
        {"11222333000181", true, false, true},
        {"11222333000182", false, false, false},
        {"12.ABC.345/01DE-35", true, false, true},
        {"12abc34501de35", true, false, true},
        {"12ABC34501DE36", false, false, false},
        {"00000000000000", false, false, false},
        {"123.456.789-09", false, true, true},
        {"12345678909", false, true, true},
        {"12345678900", false, false, false},
        {"11111111111", false, false, false},
        {"1234567890A", false, false, false},
        {"", false, false, false},
    };
    // Punctuation is ignored, and a CNPJ may have letters in either case, but a CPF may not. Zeros
    // throughout and repeated ones are refused even though their check digits come out right.
    for (const auto& c : casos) {
        EXPECT_EQ(ValidarCNPJ(c.numero), c.cnpj) << c.numero;
        EXPECT_EQ(ValidarCPF(c.numero), c.cpf) << c.numero;
        EXPECT_EQ(ValidarCNPJouCPF(c.numero), c.qualquer) << c.numero;
    }
}

TEST(ChaveAcesso, DocumentoDoEmitentePeloModelo) {
    // Positions: 7-20 the document, 21-22 model, 23-25 series, 30 a digit of
    // nNF, 35 tpEmis.
    const QString cpf = "00012345678909";
    // Joins 6 + 14 + 2 + 3 + 9 + 1 + 9 characters into a key of 44. The check digit isn't
    // computed, as the extraction goes by position alone.
    auto chave = [&](const char* modelo, const char* serie, const char* nNF, char tpEmis) {
        return "352605" + cpf + modelo + serie + nNF + tpEmis + "876543215";
    };
    const struct {
        QString chave;
        const char* documento;
    } casos[] = {
        {chave("55", "920", "000000123", '1'), "12345678909"},
        {chave("65", "909", "000000123", '1'), "00012345678909"},
        {chave("55", "001", "000020123", '3'), "12345678909"},
        {chave("55", "920", "000010123", '3'), "00012345678909"},
        {chave("57", "001", "000000123", '3'), "12345678909"},
        {chave("57", "920", "000000123", '1'), "00012345678909"},
        {chave("58", "920", "000000123", '1'), "12345678909"},
        {chave("58", "910", "000000123", '1'), "00012345678909"},
        {chave("59", "920", "000000123", '3'), "00012345678909"},
    };
    // Eleven characters mean the issuer was read as a CPF. For models 55 and 58, series 920 leads
    // there, but with emission type 3 in model 55 the digit at position 30 decides: number
    // 000020123 has 2 there and gives the CPF, while 000010123 has 1 and gives 14 characters even
    // with series 920. Model 57 goes by emission type 3, not by the series.
    for (const auto& c : casos)
        EXPECT_EQ(s(ExtrairCNPJCPFChave(c.chave)), c.documento) << s(c.chave);

    const QString nfeCpf = MontarChaveAcesso(35, "123.456.789-09", 920, kMaio2026, 5, 1, 7, 55);
    EXPECT_TRUE(ValidarChaveAcesso(nfeCpf));
}

TEST(ChaveAcesso, CodigoNumericoPeloModelo) {
    const QString corpo = "35260511222333000181";
    // Series 001, number 000000123, emission type 1 and then 12345678, from whose end the code is
    // read: eight digits for models 55 and 65, seven for 62, 66 and 99, and six for 59.
    const QString resto = "001000000123112345678";
    const struct {
        const char* modelo;
        int codigo;
    } casos[] = {{"65", 12345678}, {"55", 12345678}, {"62", 2345678},
                 {"66", 2345678},  {"99", 2345678},  {"59", 345678}};
    for (const auto& c : casos)
        EXPECT_EQ(ExtrairCodigoNumericoChave(corpo + c.modelo + resto + "9"), c.codigo) << c.modelo;
    // A letter within the code gives 0, whereas a letter within the model raises an exception,
    // because the model decides how many digits to read.
    EXPECT_EQ(ExtrairCodigoNumericoChave(corpo + "65001000000123112X456789"), 0);
    try {
        ExtrairCodigoNumericoChave(corpo + "6X" + resto + "9");
        FAIL() << "sem exceção";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'6X' não é um valor inteiro válido");
    }
    // Series of model 59 spans nine positions; it has no emission type.
    const QString sat = corpo + "59" + "123456789" + "000000" + "123456" + "9";
    EXPECT_EQ(ExtrairSerieChave(sat), 123456789);
    EXPECT_EQ(ExtrairTipoEmissaoChave(sat), 0);
    // Text too short to be a key gives 0, not an exception, so callers must treat 0 as "not read".
    EXPECT_EQ(ExtrairUFChave("sem chave"), 0);
    EXPECT_EQ(ExtrairDigitoChave(corpo + "X"), 0);
}

TEST(ChaveAcesso, HashCSRT) {
    EXPECT_EQ(s(CalcularHashCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO",
                                 "41180678393592000146558900000006041028190697")),
              "aWv6LeEM4X6u4+qBI2OYZ8grigw=");
    EXPECT_EQ(s(CalcularHashCSRT("", "")), "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
}

TEST(ChaveAcesso, Excecoes) {
    try {
        throw EFisDFeExceptionTimeOut("Connection Time Out");
    } catch (const EFisDFeException& e) {
        EXPECT_STREQ(e.what(), "Connection Time Out");
        EXPECT_NE(dynamic_cast<const EFisDFeExceptionTimeOut*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const EFisDFeExceptionNoPrivateKey*>(&e), nullptr);
    }
    const EFisDFeException def(QStringLiteral("Certificado não permite Exportar Chave Privada."),
                               0);
    EXPECT_EQ(def.Mensagem(), QStringLiteral("Certificado não permite Exportar Chave Privada."));
    const EFisException& base = EFisDFeExceptionNoPrivateKey(QStringLiteral("x"));
    EXPECT_STREQ(base.what(), "x");
}
