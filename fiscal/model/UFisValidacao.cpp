/*
 * Checks coded fields of fiscal documents by length, digits, ranges and check digits, resolves
 * municipalities through one shared table, and adjusts XML text and date-times. The digit
 * arithmetic comes after a filter or a length test, because dig() itself tests nothing. The checks
 * of RE and drawback numbers also depend on today's year, so a number that passes now can fail
 * later. The lookups go through ObterTabelaMunicipios and turn a failure of the table into an
 * empty result, or into an exception where the caller asks for one.
 */
#include "UFisValidacao.h"

#include "UCaminhos.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "UFisIBGE.h"
#include "URelogio.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace velk {

namespace {

// Keeps the ASCII digits and drops the rest. dig() subtracts '0', so a digit of another script
// would give a wrong value there.
QString somenteDigitos(const QString& texto) {
    QString r;
    for (QChar c : texto)
        if (c >= u'0' && c <= u'9')
            r += c;
    return r;
}

// Has no check of its own: `i` must lie inside `n`, and the character there must be 0 to 9.
int dig(const QString& n, qsizetype i) {
    return n[i].unicode() - u'0';
}

int doisUltimosDoAno() {
    return velk::Hoje().year() % 100;
}

// Modulus 11 with the weights 2, 3, ... from the right up to `pesoMaximo`,
// starting again at 2 after it; a remainder of 0 or 1 gives 0.
int modulo11(const QString& corpo, int pesoMaximo) {
    // Example with a maximum weight of 9: for 12345678 the products from the right are 16, 21, 24,
    // 25, 24, 21, 16 and 9, together 156; 156 % 11 is 2, so the digit is 9.
    int soma = 0, peso = 2;
    for (qsizetype i = corpo.size() - 1; i >= 0; --i) {
        soma += dig(corpo, i) * peso;
        peso = peso == pesoMaximo ? 2 : peso + 1;
    }
    const int r = soma % 11;
    return r < 2 ? 0 : 11 - r;
}

// Codes whose last digit does not follow the check rule of ValidarCodigoMunicipio. For 2201919 the
// rule gives 1, not 9, so these are accepted by comparison with the list.
constexpr int kMunicipiosExcecao[] = {2201919, 2202251, 2201988, 2611533, 3117836,
                                      3152131, 4305871, 5203939, 5203962};

// Compared as numbers, so a code with a leading zero stands here without it (132 for 0132). The
// search is linear and needs no order.
constexpr int kPaises[] = {
    9946, 132,  7560, 175,  230,  370,  400,  418,  434,  477,  531,  590,  639,  647,  655,  698,
    728,  736,  779,  809,  9950, 817,  833,  850,  876,  884,  2291, 906,  973,  990,  981,  1015,
    1058, 1082, 1112, 310,  1155, 1198, 1279, 1457, 1414, 1490, 1511, 1546, 1376, 1538, 7889, 1589,
    1600, 1635, 5118, 7412, 1651, 1694, 1732, 1775, 8885, 1830, 1872, 1902, 1937, 1961, 1988, 1953,
    1996, 2003, 2321, 7838, 2356, 2402, 6874, 2445, 2399, 2437, 2470, 2461, 2453, 2496, 2518, 7544,
    2534, 2550, 2593, 8702, 2674, 2712, 1619, 2755, 2810, 2852, 2895, 2917, 2933, 2976, 3018, 3050,
    3093, 3131, 3174, 1504, 3379, 3255, 3298, 3344, 3310, 3417, 3450, 3514, 3557, 3573, 3611, 3654,
    3727, 3697, 3751, 3794, 3832, 3867, 3913, 3999, 1508, 3964, 4030, 4111, 4200, 4235, 4260, 4278,
    4316, 4340, 4383, 4405, 4421, 4456, 4472, 4499, 4502, 4525, 4553, 4588, 4618, 4642, 4677, 3595,
    4723, 4740, 4766, 4774, 4855, 4880, 4885, 4936, 930,  4995, 4901, 5053, 4944, 4952, 4979, 4985,
    5010, 5070, 5088, 5177, 5215, 5258, 5282, 5312, 5355, 5380, 5428, 5487, 5568, 9970, 5665, 5738,
    5754, 5780, 5800, 5452, 5762, 5860, 5894, 5932, 5991, 6033, 6114, 6076, 9903, 6238, 6254, 6289,
    6408, 6475, 6602, 6700, 6750, 6769, 6858, 6781, 6777, 6904, 6912, 6971, 7102, 7153, 6955, 6980,
    6998, 699,  7005, 7200, 7056, 7285, 7358, 7370, 7315, 7447, 7480, 7501, 7595, 7600, 7641, 7676,
    7706, 7722, 7765, 7803, 7919, 7820, 7951, 8001, 8109, 8052, 8150, 8206, 8230, 8249, 8273, 8281,
    8311, 8338, 8451, 8478, 5517, 8486, 8508, 8583, 8630, 8664, 8737, 8907, 6653, 8958,
};

// Service-list items as ranges of codes.
struct Faixa {
    // Both ends belong to the range; a single code has the same value twice.
    int de, ate;
};
constexpr Faixa kItensServico[] = {
    {101, 108},   {201, 201},   {302, 305},   {401, 423},   {501, 509},   {601, 605},
    {701, 713},   {716, 722},   {801, 802},   {901, 903},   {1001, 1010}, {1101, 1104},
    {1201, 1217}, {1302, 1305}, {1401, 1413}, {1501, 1518}, {1601, 1601}, {1701, 1706},
    {1708, 1724}, {1801, 1801}, {1901, 1901}, {2001, 2003}, {2101, 2101}, {2201, 2201},
    {2301, 2301}, {2401, 2401}, {2501, 2504}, {2601, 2601}, {2701, 2701}, {2801, 2801},
    {2901, 2901}, {3001, 3001}, {3101, 3101}, {3201, 3201}, {3301, 3301}, {3401, 3401},
    {3501, 3501}, {3601, 3601}, {3701, 3701}, {3801, 3801}, {3901, 3901}, {4001, 4001},
};

// Three-digit GS1 prefixes allotted to member organisations, ISSN and ISBN.
// Restricted-circulation numbers (020-029, 040-049, 200-299), coupons and
// refund receipts (050-059, 980-999) and unallotted ranges are left out.
constexpr Faixa kPrefixosGS1[] = {
    {0, 19},    {30, 39},   {60, 139},  {300, 380}, {383, 383}, {385, 385}, {387, 387}, {389, 390},
    {400, 440}, {450, 471}, {474, 489}, {490, 509}, {520, 521}, {528, 531}, {535, 535}, {539, 549},
    {560, 560}, {569, 579}, {590, 590}, {594, 594}, {599, 601}, {603, 604}, {607, 609}, {611, 611},
    {613, 613}, {615, 632}, {640, 649}, {680, 681}, {690, 709}, {729, 746}, {750, 750}, {754, 755},
    {759, 771}, {773, 773}, {775, 775}, {777, 780}, {784, 784}, {786, 786}, {789, 790}, {800, 850},
    {858, 860}, {865, 865}, {867, 880}, {883, 885}, {888, 888}, {890, 890}, {893, 893}, {896, 896},
    {899, 919}, {930, 951}, {955, 955}, {958, 958}, {960, 969}, {977, 979},
};

template <std::size_t N> bool naFaixa(const Faixa (&faixas)[N], int valor) {
    return std::any_of(std::begin(faixas), std::end(faixas),
                       [valor](const Faixa& f) { return valor >= f.de && valor <= f.ate; });
}

// The GTIN as digits of one of the four lengths, or empty.
QString gtinDigitos(const QString& GTIN) {
    // Blanks around the number are forgiven, blanks or marks between the digits are not. The check
    // digit is not looked at here; ValidarGTIN does that.
    const QString g = GTIN.trimmed();
    for (QChar c : g)
        if (c < u'0' || c > u'9')
            return {};
    switch (g.size()) {
    case 8:
    case 12:
    case 13:
    case 14:
        return g;
    default:
        return {};
    }
}

} // namespace

bool ValidarNumeroRE(const QString& numero) {
    // An empty text and twelve zeros pass before the year and the sequence are looked at; the
    // zeros would otherwise fail on the sequence 000.
    if (numero.isEmpty() || numero == u"000000000000")
        return true;
    if (numero.size() != 12 || !TextoNumerico(numero))
        return false;
    const int yy = doisUltimosDoAno();
    // The first two digits are the year and the last three the sequence; the seven between them
    // are not tested. With 25 as the current year, 24 to 26 pass.
    const int ano = numero.left(2).toInt();
    const int sequencia = numero.mid(9, 3).toInt();
    return ano >= yy - 1 && ano <= yy + 1 && sequencia >= 1 && sequencia <= 999;
}

bool ValidarNumeroDrawback(const QString& numero) {
    QString n = somenteDigitos(numero);
    // Eleven digits are taken as the nine-digit form with two more in front, which are dropped:
    // 20250012345 becomes 250012345.
    if (n.size() == 11)
        n = n.mid(2);
    if (n.size() != 9)
        return false;
    const int yy = doisUltimosDoAno();
    const int ano = n.left(2).toInt();
    // Two years either way are accepted. The ninth digit must be the modulus 11 of the first
    // eight, which use the weights 9 down to 2 once.
    return ano >= yy - 2 && ano <= yy + 2 && dig(n, 8) == modulo11(n.left(8), 9);
}

bool ValidarNumeroRECOPI(const QString& numero) {
    const QString n = somenteDigitos(numero);
    if (n.size() != 20)
        return false;
    // Weights 1, 2, ... from the right over all the digits before the check digit.
    auto digito = [&n](int tamanho) {
        int soma = 0;
        for (int i = 0; i < tamanho; ++i)
            soma += dig(n, i) * (tamanho - i);
        const int r = soma % 11;
        return r < 2 ? 0 : 11 - r;
    };
    // The second check digit also covers the first, hence 18 and then 19 digits. For
    // 00000000000000000299 the first sum is 2, giving 9; the second is 2 * 2 + 9 = 13, remainder
    // 2, giving 9 again.
    return dig(n, 18) == digito(18) && dig(n, 19) == digito(19);
}

bool ValidarCodigoNVE(const QString& codigo) {
    static const QRegularExpression nve(QStringLiteral("^[A-Za-z]{2}[0-9]{4}$"));
    return nve.match(codigo).hasMatch();
}

bool ValidarSUFRAMA(const QString& inscricao) {
    const QString n = somenteDigitos(inscricao);
    if (n.size() < 9)
        return false;
    int soma = 0;
    for (int i = 0; i < 9; ++i)
        soma += dig(n, i) * (9 - i);
    int d = 11 - soma % 11;
    if (d > 9)
        d = 0;
    return d == dig(n, 8);
}

int ValidarCodigoPais(int codigo) {
    if (codigo < 0)
        return -1;
    QString c = QString::number(codigo);
    // The check needs exactly four digits: shorter codes are filled with zeros, and of longer ones
    // the last four count, so 10132 is looked up as 132.
    c = c.size() < 4 ? c.rightJustified(4, u'0') : c.right(4);
    const int normalizado = c.toInt();
    if (std::find(std::begin(kPaises), std::end(kPaises), normalizado) != std::end(kPaises))
        return 1;
    // Weights 4, 3 and 2 on the first three digits. For 0019 the sum is 2 and 11 - 2 = 9 matches
    // the last digit, so this code from outside the table gives 0, while 0018 gives -1. Remainders
    // 0 and 1 would give 11 and 10, which one digit cannot equal; they go with a final 0.
    const int r = (4 * dig(c, 0) + 3 * dig(c, 1) + 2 * dig(c, 2)) % 11;
    if ((r == 0 || r == 1) && c[3] == u'0')
        return 0;
    return QString::number(11 - r) == c.mid(3, 1) ? 0 : -1;
}

bool ValidarCodigoMunicipio(int codigo) {
    if (codigo == 9999999)
        return true;
    const QString c = QString::number(codigo);
    // The first six digits decide whether the exception list applies. When they match, the full
    // code must be in the list: 2201919 passes, and 2201911 is refused although its last digit
    // fits the general rule.
    for (int excecao : kMunicipiosExcecao)
        if (QString::number(excecao).left(6) == c.left(6))
            return std::find(std::begin(kMunicipiosExcecao), std::end(kMunicipiosExcecao),
                             codigo) != std::end(kMunicipiosExcecao);
    if (c.size() != 7 || !TextoNumerico(c) || !ValidarCodigoUF(c.left(2).toInt()) ||
        c.mid(2, 4) == u"0000")
        return false;
    // The last weight is 0, which keeps the check digit out of its own sum. For 3550308 the
    // products are 3, 10, 5, 0, 3, 0 and 0; the 10 counts as 1 + 0, so the sum is 12 and the digit
    // 10 - 2 = 8.
    static constexpr char pesos[] = "1212120";
    int soma = 0;
    for (int i = 0; i < 7; ++i) {
        const int p = dig(c, i) * (pesos[i] - '0');
        soma += p < 10 ? p : p / 10 + p % 10;
    }
    const int r = soma % 10;
    return (r == 0 ? 0 : 10 - r) == dig(c, 6);
}

bool ValidarSiglaUF(const QString& UF) {
    // Compared exactly, so lower case or blanks make it fail; TimeZoneDaUF trims and raises its
    // text first. EX passes as well as the state abbreviations.
    static const QStringList siglas = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA",
                                       "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI", "RJ", "RN",
                                       "RS", "RO", "RR", "SC", "SP", "SE", "TO", "EX"};
    return siglas.contains(UF);
}

bool ValidarItemListaServico(int codigo) {
    return naFaixa(kItensServico, codigo);
}

bool ValidarModeloRefNF(int modelo, double versao) {
    if (versao >= 4.0)
        return modelo == 1 || modelo == 2;
    return modelo == 1;
}

bool ValidarGTIN(const QString& GTIN) {
    const QString g = gtinDigitos(GTIN);
    if (g.isEmpty())
        return false;
    // Weights 3 and 1 alternate from the digit before the check digit leftwards.
    int soma = 0;
    // The weight swaps between 3 and 1 through 4 - peso. For 12345670 the products from the 7
    // leftwards are 21, 6, 15, 4, 9, 2 and 3, together 60. The outer % 10 below turns the 10 of
    // such a round sum into the digit 0.
    for (qsizetype i = g.size() - 2, peso = 3; i >= 0; --i, peso = 4 - peso)
        soma += dig(g, i) * int(peso);
    return (10 - soma % 10) % 10 == dig(g, g.size() - 1);
}

bool ValidarPrefixoGTIN(const QString& GTIN) {
    const QString g = gtinDigitos(GTIN);
    if (g.isEmpty())
        return false;
    // The short form carries its prefix in front. It must not reach the 14-digit path below, where
    // the filling zeros would be read as prefix 000, which is in the table.
    if (g.size() == 8) {
        // Eight-digit numbers starting with 0 or 2 are for use inside a company.
        if (g[0] == u'0' || g[0] == u'2')
            return false;
        return naFaixa(kPrefixosGS1, g.left(3).toInt());
    }
    // As a 14-digit number the prefix follows the indicator digit.
    return naFaixa(kPrefixosGS1, g.rightJustified(14, u'0').mid(1, 3).toInt());
}

TFisIBGE& ObterTabelaMunicipios(const QString& pasta) {
    // One table for the whole program, made at the first call. Later calls return the same object
    // with its cache path set again, so the last `pasta` also counts for those who hold the
    // reference already.
    static TFisIBGE tabela;
    QString p = pasta.isEmpty() ? velk::PastaPrograma() : velk::MapeiaCaminho(pasta);
    if (!p.endsWith(u'/'))
        p += u'/';
    // A file name the table already has is kept and its folder changes; the default name is for a
    // table without one.
    QString nome = QFileInfo(tabela.ArquivoCache()).fileName();
    if (nome.isEmpty())
        nome = QStringLiteral("FisIBGE.txt");
    tabela.SetArquivoCache(p + nome);
    return tabela;
}

void ObterMunicipioPorCodigo(int codigo, QString& UF, QString& municipio, const QString& pasta,
                             bool gerarExcecao) {
    // Cleared before anything can return or fail, so the caller does not keep old values beside a
    // code that was not found.
    UF.clear();
    municipio.clear();
    if (!ValidarCodigoUF(QString::number(codigo).left(2).toInt()))
        return;
    try {
        const QList<TFisIBGECidade> cidades = ObterTabelaMunicipios(pasta).BuscarPorCodigo(codigo);
        if (!cidades.isEmpty()) {
            UF = cidades.first().UF;
            municipio = cidades.first().Municipio;
        }
    } catch (const std::exception& e) {
        // Without `gerarExcecao` a failure of the table looks like an unknown code to the caller.
        if (gerarExcecao)
            throw EFisDFeException(QString::fromUtf8(e.what()));
    }
}

int ObterCodigoMunicipio(const QString& municipio, const QString& UF, const QString& pasta) {
    try {
        const QList<TFisIBGECidade> cidades =
            ObterTabelaMunicipios(pasta).BuscarPorNome(municipio, UF);
        return cidades.isEmpty() ? 0 : cidades.first().CodMunicipio;
    } catch (const std::exception&) {
        return 0;
    }
}

QString FormatarNro(bool ajustar, const QString& nro) {
    const QString n = nro.trimmed();
    if (ajustar && TextoNumerico(n) && n.size() < 3)
        return n.rightJustified(3, u'0');
    return n;
}

QString InserirNamespace(const QString& xml, const QString& elemento, const QString& ns) {
    QString declaracao;
    // The declaration is set aside because the element is cut out of the text below; it goes back
    // in front of a result that was found.
    if (xml.startsWith(u"<?")) {
        const qsizetype fim = xml.indexOf(u"?>");
        if (fim >= 0)
            declaracao = xml.left(fim + 2);
    }

    QString resultado;
    const QString fechamento = QStringLiteral("</") + elemento + u'>';
    const QString comNamespace = u'<' + elemento + QStringLiteral(" xmlns");
    const qsizetype inicio = xml.indexOf(comNamespace);
    // An element whose first attribute is already an xmlns declaration is copied as it stands, and
    // `ns` is not used. This search respects letter case.
    if (inicio >= 0) {
        const qsizetype fim = xml.indexOf(fechamento, inicio);
        if (fim >= 0)
            resultado = xml.mid(inicio, fim - inicio) + fechamento;
    } else {
        // The first element of that name, letter case ignored, with or without
        // a prefix; its own attributes are not kept.
        const QString nome = QRegularExpression::escape(elemento);
        const QRegularExpression abertura(
            QStringLiteral("<([A-Za-z_][\\w.-]*:)?%1(\\s[^>]*)?>").arg(nome),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch a = abertura.match(xml);
        // An element closed within its own start tag has no content to carry over and gives an
        // empty result, as does one with nothing between its tags.
        if (a.hasMatch() && !a.captured(0).endsWith(u"/>")) {
            // The closing tag must carry the same prefix as the start tag. The prefix is then
            // dropped: x:a with the content t becomes a, in the namespace `ns`, with the content
            // t.
            const QRegularExpression fim(
                QStringLiteral("</%1%2\\s*>").arg(QRegularExpression::escape(a.captured(1)), nome),
                QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch f = fim.match(xml, a.capturedEnd(0));
            if (f.hasMatch()) {
                const QString conteudo =
                    xml.mid(a.capturedEnd(0), f.capturedStart(0) - a.capturedEnd(0));
                if (!conteudo.isEmpty())
                    resultado = u'<' + elemento + QStringLiteral(" xmlns=\"") + ns +
                                QStringLiteral("\">") + conteudo + fechamento;
            }
        }
    }
    return resultado.isEmpty() ? resultado : declaracao + resultado;
}

QString TimeZoneDaUF(const QString& UF) {
    static const QStringList menos4 = {"AM", "MT", "MS", "RO", "RR"};
    const QString uf = UF.trimmed().toUpper();
    if (uf == u"AC")
        return QStringLiteral("-05:00");
    if (menos4.contains(uf))
        return QStringLiteral("-04:00");
    // ValidarSiglaUF also accepts EX, so it is excluded here and falls through to the empty
    // result.
    if (uf != u"EX" && ValidarSiglaUF(uf))
        return QStringLiteral("-03:00");
    return {};
}

QDateTime DataHoraNoFusoConfigurado(const TTimeZoneConf& conf, const QString& UF) {
    const QDateTime agora = velk::Agora();
    if (conf.ModoDeteccao == tzSistema)
        return agora;
    // A state without an offset gives an empty text, which matches neither form below and raises
    // the exception.
    const QString zona = conf.ModoDeteccao == tzPCN ? TimeZoneDaUF(UF) : conf.TimeZoneStr.trimmed();
    int segundos = 0;
    static const QRegularExpression formato(QStringLiteral("^([+-])(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch m = formato.match(zona);
    if (zona == u"Z") {
        segundos = 0;
    } else if (m.hasMatch() && m.captured(2).toInt() <= 14 && m.captured(3).toInt() < 60) {
        // "-03:30" gives -(3 * 3600 + 30 * 60) = -12600 seconds; the sign covers the minutes too.
        segundos = (m.captured(2).toInt() * 3600 + m.captured(3).toInt() * 60) *
                   (m.captured(1) == u"-" ? -1 : 1);
    } else {
        throw EFisDFeException(QStringLiteral("Fuso horário inválido: \"%1\"").arg(zona));
    }
    // The moment stays the same; what changes is the offset it is expressed in.
    return agora.toUTC().toOffsetFromUtc(segundos);
}

} // namespace velk
