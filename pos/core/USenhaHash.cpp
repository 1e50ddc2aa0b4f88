#include "USenhaHash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

constexpr int TamanhoSal = 16;
const QString Prefixo = QStringLiteral("$velk$");

QByteArray Resumo(const QByteArray& sal, const QString& senha) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(sal);
    h.addData(senha.toUtf8());
    return h.result();
}

bool SoHexMinusculo(QStringView texto) {
    for (QChar c : texto)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

} // namespace

QString GeraHashSenha(const QString& senha) {
    QByteArray sal(TamanhoSal, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(sal.data()),
                                          TamanhoSal / sizeof(quint32));
    return Prefixo + QString::fromLatin1(sal.toHex()) + u'$' +
           QString::fromLatin1(Resumo(sal, senha).toHex());
}

bool ConfereSenha(const QString& senha, const QString& hash) {
    const QString h = hash.trimmed();
    if (!h.startsWith(Prefixo))
        return false;
    const QStringView resto = QStringView(h).mid(Prefixo.size());
    const qsizetype separador = resto.indexOf(u'$');
    if (separador != TamanhoSal * 2 || resto.size() != separador + 1 + 64)
        return false;
    const QStringView salHex = resto.left(separador);
    const QStringView resumoHex = resto.mid(separador + 1);
    if (!SoHexMinusculo(salHex) || !SoHexMinusculo(resumoHex))
        return false;
    const QByteArray esperado = QByteArray::fromHex(resumoHex.toLatin1());
    const QByteArray calculado = Resumo(QByteArray::fromHex(salHex.toLatin1()), senha);
    // Every byte is compared, so the time taken says nothing about the match.
    unsigned char diferenca = 0;
    for (int i = 0; i < calculado.size(); ++i)
        diferenca |= static_cast<unsigned char>(calculado[i] ^ esperado[i]);
    return diferenca == 0;
}

bool EhHashSenha(const QString& hash) {
    if (!hash.startsWith(Prefixo))
        return false;
    const QStringView resto = QStringView(hash).mid(Prefixo.size());
    return resto.size() == TamanhoSal * 2 + 1 + 64 && resto[TamanhoSal * 2] == u'$' &&
           SoHexMinusculo(resto.left(TamanhoSal * 2)) &&
           SoHexMinusculo(resto.mid(TamanhoSal * 2 + 1));
}
