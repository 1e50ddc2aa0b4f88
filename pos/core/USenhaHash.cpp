/*
 * Creates, reads and checks the stored text form of a password hash. Le is the single parser: it
 * turns a text into salt, digest and iteration count, or nothing if any part is malformed. Resumo
 * then computes a digest from that salt and count, both for a new hash and for checking a typed
 * password, so the two cannot drift apart. No state is kept between calls.
 */
#include "USenhaHash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <openssl/evp.h>
#include <optional>
#include <stdexcept>

namespace {

constexpr int TamanhoSal = 16;
constexpr int TamanhoResumo = 32;
// A planted hash with a huge count must not hold the login for minutes.
constexpr int MinimoIteracoes = 1000;
constexpr int MaximoIteracoes = 10000000;
const QString PrefixoSha256 = QStringLiteral("$velk$");
const QString PrefixoPbkdf2 = QStringLiteral("$velk-pbkdf2$");

bool SoHexMinusculo(QStringView texto) {
    for (QChar c : texto)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// One stored hash taken apart; iterations 0 for the SHA-256 form.
struct HashLido {
    // Zero also tells Resumo to use SHA-256; a parsed PBKDF2 text cannot yield it, because counts
    // below MinimoIteracoes are refused.
    int iteracoes = 0;
    QByteArray sal;
    QByteArray resumo;
};

std::optional<HashLido> Le(const QString& hash) {
    HashLido lido;
    QStringView resto;
    if (hash.startsWith(PrefixoPbkdf2)) {
        resto = QStringView(hash).mid(PrefixoPbkdf2.size());
        const qsizetype fim = resto.indexOf(u'$');
        // One to eight digits fit the maximum of 10000000 and keep toInt below from overflowing.
        if (fim <= 0 || fim > 8)
            return std::nullopt;
        const QStringView numero = resto.left(fim);
        for (QChar c : numero)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        lido.iteracoes = numero.toInt();
        // A leading zero is refused, so each count has one spelling: "310000" passes, "0310000"
        // does not.
        if (numero.startsWith(u'0') || lido.iteracoes < MinimoIteracoes ||
            lido.iteracoes > MaximoIteracoes)
            return std::nullopt;
        resto = resto.mid(fim + 1);
    } else if (hash.startsWith(PrefixoSha256)) {
        resto = QStringView(hash).mid(PrefixoSha256.size());
    } else {
        return std::nullopt;
    }
    // What remains must be 32 hex digits of salt, a "$" at index 32 and 64 hex digits of digest,
    // 97 characters in all.
    if (resto.size() != TamanhoSal * 2 + 1 + TamanhoResumo * 2 || resto[TamanhoSal * 2] != u'$')
        return std::nullopt;
    const QStringView salHex = resto.left(TamanhoSal * 2);
    const QStringView resumoHex = resto.mid(TamanhoSal * 2 + 1);
    // Checked first because fromHex skips invalid characters instead of failing, which would give
    // shorter bytes.
    if (!SoHexMinusculo(salHex) || !SoHexMinusculo(resumoHex))
        return std::nullopt;
    lido.sal = QByteArray::fromHex(salHex.toLatin1());
    lido.resumo = QByteArray::fromHex(resumoHex.toLatin1());
    return lido;
}

QByteArray Resumo(const HashLido& forma, const QString& senha) {
    const QByteArray texto = senha.toUtf8();
    if (forma.iteracoes == 0) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(forma.sal);
        h.addData(texto);
        return h.result();
    }
    QByteArray resumo(TamanhoResumo, Qt::Uninitialized);
    // OpenSSL returns 1 on success; any other result becomes an empty array, which callers must
    // detect by its size.
    if (PKCS5_PBKDF2_HMAC(texto.constData(), int(texto.size()),
                          reinterpret_cast<const unsigned char*>(forma.sal.constData()),
                          int(forma.sal.size()), forma.iteracoes, EVP_sha256(), TamanhoResumo,
                          reinterpret_cast<unsigned char*>(resumo.data())) != 1)
        return {};
    return resumo;
}

} // namespace

QString GeraHashSenha(const QString& senha) {
    HashLido novo;
    novo.iteracoes = IteracoesSenha;
    novo.sal = QByteArray(TamanhoSal, Qt::Uninitialized);
    // Fills the 16 bytes as four 32-bit numbers from the operating system's generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(novo.sal.data()),
                                          TamanhoSal / sizeof(quint32));
    const QByteArray resumo = Resumo(novo, senha);
    // Throwing keeps a hash without a digest from ever being stored.
    if (resumo.size() != TamanhoResumo)
        throw std::runtime_error("PBKDF2 falhou");
    // With 310000 iterations the text has 13 + 6 + 1 + 32 + 1 + 64 = 117 characters, which the
    // column storing it must hold.
    return PrefixoPbkdf2 + QString::number(novo.iteracoes) + u'$' +
           QString::fromLatin1(novo.sal.toHex()) + u'$' + QString::fromLatin1(resumo.toHex());
}

bool ConfereSenha(const QString& senha, const QString& hash) {
    const std::optional<HashLido> lido = Le(hash.trimmed());
    if (!lido)
        return false;
    const QByteArray calculado = Resumo(*lido, senha);
    // Needed before the loop: an empty digest from a failed computation would compare no bytes and
    // count as a match.
    if (calculado.size() != lido->resumo.size())
        return false;
    // Every byte is compared, so the time taken says nothing about the match.
    unsigned char diferenca = 0;
    for (int i = 0; i < calculado.size(); ++i)
        diferenca |= static_cast<unsigned char>(calculado[i] ^ lido->resumo[i]);
    return diferenca == 0;
}

bool EhHashSenha(const QString& hash) {
    // The text is not trimmed here, unlike in ConfereSenha, so blanks around a hash make the
    // answer false.
    return Le(hash).has_value();
}

bool HashSenhaPrecisaRenovar(const QString& hash) {
    const std::optional<HashLido> lido = Le(hash.trimmed());
    // The SHA-256 form has 0 iterations and so always qualifies; a text that does not parse gives
    // false.
    return lido && lido->iteracoes < IteracoesSenha;
}
