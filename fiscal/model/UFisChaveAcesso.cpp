/*
 * Builds, checks and takes apart the 44-character access key, and validates the CNPJ and CPF
 * numbers it can carry. Building joins fixed-width fields into a 43-character body and appends a
 * modulus-11 digit; validation recomputes that digit before it looks at state, month and document
 * number. Readers first cut off any prefix and then take fields by fixed index, so the widths used
 * in joining and the indexes used in reading must change together. No state is kept between calls;
 * random codes and the SHA-1 digest come from OpenSSL, whose failures raise EFisDFeException.
 */
#include "UFisChaveAcesso.h"

#include "UFisCampo.h"
#include "UFisDFeException.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>

namespace velk {

namespace {

// Weights of the key check digit, left to right (2 to 9 from the right).
constexpr char kPesosChave[] = "4329876543298765432987654329876543298765432";

// Tests the ASCII range because QChar::isDigit also accepts digits of other scripts, which would
// upset the sums that subtract the code of "0".
bool ehDigito(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool ehLetraAscii(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// A non-empty run of ASCII digits read as a number; anything else fails.
qint64 paraInteiro(const QString& texto, bool* ok) {
    *ok = TextoNumerico(texto) && texto.size() <= 18;
    // Eighteen digits always fit in qint64, so the size test rules out overflow here.
    return *ok ? texto.toLongLong() : 0;
}

// Unreadable or absent positions become 0, so callers cannot tell a missing field from a zero one.
// The callers here pass at most nine digits, which keeps the cast to int in range.
int inteiroOuZero(const QString& texto) {
    bool ok = false;
    const qint64 v = paraInteiro(texto, &ok);
    return ok ? static_cast<int>(v) : 0;
}

// Decimal, filled with "0" on the left to the width, cut to its first
// characters when longer.
QString campo(qint64 valor, int largura) {
    QString s = QString::number(valor);
    if (s.size() < largura)
        return s.rightJustified(largura, u'0');
    return s.left(largura);
}

QString letrasEDigitos(const QString& texto) {
    QString r;
    for (QChar c : texto)
        if (ehDigito(c) || ehLetraAscii(c))
            r += c;
    return r;
}

// Modulus-11 digit with weights 2..9 repeating from the right; each
// character counts its code minus that of "0".
int digitoModulo11(const QString& corpo) {
    // For "12" the sum is 2*2 + 1*3 = 7, so the digit is 11 - 7 = 4. Remainders 0 and 1 would give
    // 11 and 10, which are not single digits, and become 0.
    int soma = 0, peso = 2;
    for (qsizetype i = corpo.size() - 1; i >= 0; --i) {
        soma += (corpo[i].unicode() - u'0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int r = soma % 11;
    return r < 2 ? 0 : 11 - r;
}

// The validators need this because repeated digits can satisfy the check digits: 11111111111
// yields 1 and 1 as a CPF, and fourteen zeros yield 0 and 0 as a CNPJ.
bool todosIguais(const QString& s) {
    for (QChar c : s)
        if (c != s[0])
            return false;
    return true;
}

// Codes that the tax authority refuses as cNF: one digit repeated over the
// width, and the ten ascending runs that wrap from 9 to 0.
bool codigoProibido(int cNF, int tamanho) {
    if (tamanho != 7 && tamanho != 8)
        return false;
    for (int inicio = 0; inicio <= 9; ++inicio) {
        QString repetido(tamanho, QChar(u'0' + inicio));
        QString sequencia;
        for (int i = 0; i < tamanho; ++i)
            sequencia += QChar(u'0' + (inicio + i) % 10);
        // Compared as numbers, so leading zeros do not matter: with width 8 the run "01234567"
        // forbids 1234567.
        if (repetido.toInt() == cNF || sequencia.toInt() == cNF)
            return true;
    }
    return false;
}

// Expects a text already passed through SomenteChave; with a prefix still in place index 20 would
// fall on another field. A short key gives a short or empty text.
QString modeloDaChave(const QString& chave) {
    return chave.mid(20, 2);
}

} // namespace

// Applying it again changes nothing, because the result already starts with two digits; methods
// can therefore hand their cut key to one another. Text after the key is kept, so exact length
// tests still reject it.
QString SomenteChave(const QString& texto) {
    for (qsizetype i = 0; i + 1 < texto.size(); ++i)
        if (ehDigito(texto[i]) && ehDigito(texto[i + 1]))
            return texto.mid(i);
    return {};
}

bool CalcularDigitoChave(const QString& chave, int& digito) {
    digito = 0;
    const QString corpo = SomenteChave(chave).toUpper();
    if (corpo.size() != 43)
        return false;
    int soma = 0;
    for (int i = 0; i < 43; ++i)
        soma += (corpo[i].unicode() - u'0') * (kPesosChave[i] - '0');
    const int r = soma % 11;
    digito = r < 2 ? 0 : 11 - r;
    return true;
}

bool CodigoNumericoPermitido(int cNF, int nNF, int tamanho) {
    return cNF != nNF && !codigoProibido(cNF, tamanho);
}

int GerarCodigoNumerico(int nNF, int tamanho) {
    // Nine is the widest that works: 10^9 fits in 32 bits, while 10^10 would overflow m.
    if (tamanho < 1 || tamanho > 9)
        throw EFisDFeException(
            QStringLiteral("Tamanho inválido para o código numérico: %1").arg(tamanho));
    std::uint32_t m = 1;
    for (int i = 0; i < tamanho; ++i)
        m *= 10;
    m -= 1; // codes in [0, m - 1], m being the width in nines
    // Draws above the last whole multiple of m are thrown back so that every
    // code is equally likely.
    const std::uint64_t limite = (std::uint64_t(1) << 32) / m * m;
    for (;;) {
        std::array<unsigned char, 4> bytes{};
        if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
            throw EFisDFeException(
                QStringLiteral("Não foi possível gerar o código numérico aleatório"));
        const std::uint32_t sorteio = std::uint32_t(bytes[0]) << 24 |
                                      std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
                                      bytes[3];
        // For width 8, m is 99999999 and limite is 42 * 99999999 = 4199999958; draws from there up
        // to 2^32 - 1 would favour the low codes.
        if (sorteio >= limite)
            continue;
        const int codigo = int(sorteio % m);
        if (CodigoNumericoPermitido(codigo, nNF, tamanho))
            return codigo;
    }
}

QString MontarChaveAcesso(int cUF, const QString& CNPJCPF, int serie, const QDateTime& dEmi,
                          int nNF, int tpEmis, int cNF, int modelo, int site) {
    // A site digit leaves seven digits to the code, so the code is drawn for
    // that width and never cut into a forbidden one.
    const int tamanhoCodigo = site == -1 ? 8 : 7;
    if (cNF == -1 || cNF == 0)
        cNF = GerarCodigoNumerico(nNF, tamanhoCodigo);
    else if (cNF < -1)
        cNF = 0;

    // An absent date is the empty date of the document model.
    const QDate data = dEmi.isValid() ? dEmi.date() : QDate(1899, 12, 30);
    // Punctuation goes before padding so that it takes up no position. An 11-digit CPF gets three
    // zeros in front, which ExtrairCNPJCPFChave skips again.
    QString documento = letrasEDigitos(CNPJCPF).toUpper();
    documento = documento.size() < 14 ? documento.rightJustified(14, u'0') : documento.left(14);

    // The widths are 2 + 4 + 14 + 2 + 3 + 9 + 1, which is 35, and the code part adds 8 with or
    // without a site digit. The body must reach exactly 43, or CalcularDigitoChave leaves the
    // digit at 0.
    QString chave = campo(cUF, 2) + data.toString(QStringLiteral("yyMM")) + documento +
                    campo(modelo, 2) + campo(serie, 3) + campo(nNF, 9) + campo(tpEmis, 1);
    if (site == -1)
        chave += campo(cNF, 8);
    else
        chave += campo(site, 1) + campo(cNF, 7);

    int digito = 0;
    CalcularDigitoChave(chave, digito);
    return chave + QString::number(digito);
}

bool ValidarCodigoUF(int cUF) {
    static constexpr int codigos[] = {12, 27, 16, 13, 29, 23, 53, 32, 52, 21, 51, 50, 31, 15, 25,
                                      41, 26, 22, 33, 24, 43, 11, 14, 42, 35, 28, 17, 90, 91};
    for (int c : codigos)
        if (c == cUF)
            return true;
    return false;
}

bool ValidarAnoMes(const QString& AAMM) {
    if (AAMM.size() != 4 || !TextoNumerico(AAMM))
        return false;
    // Only the month has a range: "2412" passes, "2413" does not, and any two-digit year is
    // accepted.
    const int mes = AAMM.mid(2, 2).toInt();
    return mes >= 1 && mes <= 12;
}

bool TextoNumerico(const QString& texto) {
    if (texto.isEmpty())
        return false;
    for (QChar c : texto)
        if (!ehDigito(c))
            return false;
    return true;
}

bool ValidarCNPJ(const QString& CNPJ) {
    // Letters are allowed in the first twelve positions (alphanumeric CNPJ);
    // each character counts its code minus that of "0".
    const QString n = letrasEDigitos(CNPJ).toUpper();
    if (n.size() != 14 || todosIguais(n) || !TextoNumerico(n.right(2)))
        return false;
    const int dv1 = digitoModulo11(n.left(12));
    // The second digit is computed over the calculated first one, not the one given; a wrong first
    // digit fails the comparison below anyway.
    const int dv2 = digitoModulo11(n.left(12) + QString::number(dv1));
    return n.right(2) == QString::number(dv1) + QString::number(dv2);
}

bool ValidarCPF(const QString& CPF) {
    const QString n = letrasEDigitos(CPF);
    if (n.size() != 11 || !TextoNumerico(n) || todosIguais(n))
        return false;
    // Weights fall from the length plus one down to 2. For 123456789 the sum is 210, remainder 1,
    // digit 0; with that 0 appended the sum is 255, remainder 2, digit 9, so the number ends in
    // "09".
    auto digito = [](const QString& corpo) {
        int soma = 0;
        const int pesoInicial = int(corpo.size()) + 1;
        for (qsizetype i = 0; i < corpo.size(); ++i)
            soma += (corpo[i].unicode() - u'0') * (pesoInicial - int(i));
        const int r = soma % 11;
        return r < 2 ? 0 : 11 - r;
    };
    const int dv1 = digito(n.left(9));
    const int dv2 = digito(n.left(9) + QString::number(dv1));
    return n.right(2) == QString::number(dv1) + QString::number(dv2);
}

bool ValidarCNPJouCPF(const QString& documento) {
    // Lengths 12 and 13 go to ValidarCNPJ and fail there on size; anything shorter than 11 fails
    // in ValidarCPF.
    if (letrasEDigitos(documento).size() > 11)
        return ValidarCNPJ(documento);
    return ValidarCPF(documento);
}

QString ExtrairModeloChave(const QString& chave) {
    return modeloDaChave(SomenteChave(chave));
}

int ExtrairUFChave(const QString& chave) {
    return inteiroOuZero(SomenteChave(chave).left(2));
}

int ExtrairSerieChave(const QString& chave) {
    const QString k = SomenteChave(chave);
    // Model 59 has a nine-digit field at index 22, where the other models have three digits of
    // series.
    if (modeloDaChave(k) == u"59")
        return inteiroOuZero(k.mid(22, 9));
    return inteiroOuZero(k.mid(22, 3));
}

int ExtrairTipoEmissaoChave(const QString& chave) {
    const QString k = SomenteChave(chave);
    // Under model 59 index 34 falls outside any emission type field, so 0 is returned instead of a
    // stray digit.
    if (modeloDaChave(k) == u"59")
        return 0;
    return inteiroOuZero(k.mid(34, 1));
}

int ExtrairCodigoNumericoChave(const QString& chave) {
    const QString k = SomenteChave(chave);
    const QString textoModelo = modeloDaChave(k);
    bool ok = false;
    const qint64 modelo = paraInteiro(textoModelo, &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(textoModelo));
    // The usual code fills indexes 35 to 42. Models 62, 66 and 99 start one later, matching the
    // site digit that MontarChaveAcesso can write at index 35.
    switch (modelo) {
    case 59:
        return inteiroOuZero(k.mid(37, 6));
    case 62:
    case 66:
    case 99:
        return inteiroOuZero(k.mid(36, 7));
    default:
        return inteiroOuZero(k.mid(35, 8));
    }
}

int ExtrairDigitoChave(const QString& chave) {
    return inteiroOuZero(SomenteChave(chave).right(1));
}

QString ExtrairCNPJCPFChave(const QString& chave) {
    const QString k = SomenteChave(chave);
    const int modelo = inteiroOuZero(modeloDaChave(k));
    const int serie = ExtrairSerieChave(k);
    const int tpEmis = ExtrairTipoEmissaoChave(k);
    bool cpf = false;
    switch (modelo) {
    case 55:
    case 65:
        // With emission type 3 the series is not consulted: the character at index 29, inside the
        // nNF positions, decides. Otherwise series 910 to 969 means a CPF.
        if (tpEmis == 3)
            cpf = k.mid(29, 1) == u"2";
        else
            cpf = serie >= 910 && serie <= 969;
        break;
    case 57:
        cpf = tpEmis == 3;
        break;
    case 58:
        cpf = serie >= 920 && serie <= 969;
        break;
    default:
        break;
    }
    // The document fills indexes 6 to 19; a CPF sits in the last eleven of them, hence the start
    // at 9.
    return cpf ? k.mid(9, 11) : k.mid(6, 14);
}

bool ValidarChaveAcesso(const QString& chave) {
    const QString k = SomenteChave(chave);
    if (k.size() != 44)
        return false;
    int digito = 0;
    bool ok = false;
    const qint64 informado = paraInteiro(k.right(1), &ok);
    if (!ok || !CalcularDigitoChave(k.left(43), digito) || digito != informado)
        return false;
    const qint64 cUF = paraInteiro(k.left(2), &ok);
    if (!ok || !ValidarCodigoUF(int(cUF)) || !ValidarAnoMes(k.mid(2, 4)))
        return false;
    const QString documento = ExtrairCNPJCPFChave(k);
    // The length tells which kind ExtrairCNPJCPFChave chose, 11 for a CPF and 14 for a CNPJ.
    return documento.size() == 11 ? ValidarCPF(documento) : ValidarCNPJ(documento);
}

QString FormatarChaveAcesso(const QString& chave) {
    const QString k = SomenteChave(chave);
    QString r;
    // The size is signed, so an empty key gives the bound -1 and no pass. A 44-character key gives
    // eleven groups, the last starting at index 40.
    for (qsizetype inicio = 0; inicio < k.size() - 1; inicio += 4)
        r += k.mid(inicio, 4) + u' ';
    return r.trimmed();
}

QString FormatarNumeroDocumento(const QString& numero) {
    QString n = numero.trimmed();
    // Longer numbers keep their first nine characters: "12345678901" becomes "123.456.789".
    n = n.size() < 9 ? n.rightJustified(9, u'0') : n.left(9);
    return n.left(3) + u'.' + n.mid(3, 3) + u'.' + n.mid(6, 3);
}

QString FormatarNumeroDocumento(qint64 numero) {
    return FormatarNumeroDocumento(QString::number(numero));
}

QString CalcularHashCSRT(const QString& CSRT, const QString& chave) {
    // The key is used exactly as passed, without SomenteChave, so a prefix such as "NFe" would
    // change the digest.
    const QByteArray dados = CSRT.toLatin1() + chave.toLatin1();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    if (EVP_Digest(dados.constData(), size_t(dados.size()), digest, &tamanho, EVP_sha1(),
                   nullptr) != 1)
        throw EFisDFeException(QStringLiteral("Não foi possível calcular o hash do CSRT"));
    // Base64 of n bytes takes 4 * ceil(n / 3) characters plus the final zero.
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
    // The returned length leaves out the final zero; the 20 bytes of SHA-1 give 28 characters.
    const int n = EVP_EncodeBlock(base64.data(), digest, int(tamanho));
    return QString::fromLatin1(reinterpret_cast<const char*>(base64.data()), n);
}

} // namespace velk
