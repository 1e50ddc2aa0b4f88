/*
 * Builds the NFC-e QR code text in its three layouts, with the helpers they share. Versions 1 and
 * 2 hash their parameters, the token id and the CSC, then append the hash; the CSC enters only the
 * hash input and is not written to the result. Version 3 takes two steps: TextoQRCodeV3 makes the
 * text, and MontarQRCodeV3 joins it to the address and to a signature the caller supplies. Nothing
 * is kept between calls.
 */
#include "UFisNFeQRCode.h"

#include "UCp1252.h"
#include "UFisDFeException.h"

#include <openssl/evp.h>

namespace velk {

namespace {

// States whose pages read the hex texts of the date and the digest in lower case.
bool HexaMinusculo(int cUF) {
    return cUF == 35 || cUF == 41 || cUF == 50;
}

QString Valor(const Currency& valor) {
    return valor.ParaTextoXml(2);
}

QString Dia(const TDadosQRCode& dados) {
    return dados.DataHoraEmissao.toString(QStringLiteral("dd"));
}

// The id goes through a number, so "000001" becomes "1"; text that is not a number becomes "0".
QString SemZerosAEsquerda(const QString& IdCSC) {
    bool ok = false;
    const qint64 numero = IdCSC.trimmed().toLongLong(&ok);
    return QString::number(ok ? numero : 0);
}

// Pads to at least six digits: "1" gives "000001". A longer number is not cut, and text that is
// not a number gives "000000".
QString SeisDigitos(const QString& IdCSC) {
    bool ok = false;
    const qint64 numero = IdCSC.trimmed().toLongLong(&ok);
    return QStringLiteral("%1").arg(ok ? numero : 0, 6, 10, QChar(u'0'));
}

// A base that already holds "?p=" is kept as it is, so the parameter is not doubled. Callers
// append the text straight to the end.
QString ComParametroP(const QString& urlBase) {
    return urlBase.contains(QStringLiteral("?p=")) ? urlBase : urlBase + QStringLiteral("?p=");
}

} // namespace

bool QRCodeOffline(const QString& chave) {
    // The size test comes first because at(34) needs 35 characters; a shorter key counts as
    // online.
    return chave.size() >= 35 && chave.at(34) == u'9';
}

QString TextoHexa(const QString& texto, bool minusculas) {
    const QString hexa = QString::fromLatin1(ParaCp1252(texto).toHex());
    return minusculas ? hexa : hexa.toUpper();
}

QString HashQRCode(const QString& texto) {
    const QByteArray dados = ParaCp1252(texto);
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    // SHA-1 fills 20 bytes of the larger buffer, so tamanho, not the buffer size, must bound the
    // hex text.
    if (EVP_Digest(dados.constData(), static_cast<size_t>(dados.size()), resumo, &tamanho,
                   EVP_sha1(), nullptr) != 1)
        throw EFisDFeException(QStringLiteral("Falha ao calcular o hash do QR Code"));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(resumo), static_cast<qsizetype>(tamanho))
            .toHex()
            .toUpper());
}

QString FusoHorarioDoMomento(const TTimeZoneConf& conf, const QString& UF,
                             const QDateTime& momento) {
    if (conf.ModoDeteccao == tzPCN)
        return TimeZoneDaUF(UF);
    if (conf.ModoDeteccao == tzManual)
        return conf.TimeZoneStr.trimmed();
    // Rebuilding from date and time alone drops the zone carried by momento, so the offset is the
    // one the system's zone has at that wall clock, daylight saving included.
    const QDateTime local(momento.date(), momento.time());
    const int segundos = local.offsetFromUtc();
    // The sign is set aside so that division and remainder work on a positive number: -12600
    // seconds give 210 minutes and "-03:30".
    const int minutos = (segundos < 0 ? -segundos : segundos) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(segundos < 0 ? u'-' : u'+')
        .arg(minutos / 60, 2, 10, QChar(u'0'))
        .arg(minutos % 60, 2, 10, QChar(u'0'));
}

QString MontarQRCodeV1(const QString& urlBase, const TDadosQRCode& dados, const QString& IdCSC,
                       const QString& CSC) {
    const bool minusculas = HexaMinusculo(dados.cUF);
    const QString dataHora =
        dados.DataHoraEmissao.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + dados.FusoHorario;
    QString parametros = QStringLiteral("chNFe=") + dados.Chave +
                         QStringLiteral("&nVersao=100&tpAmb=") +
                         TipoAmbienteParaCodigo(dados.Ambiente);
    if (!dados.Destinatario.isEmpty())
        parametros += QStringLiteral("&cDest=") + dados.Destinatario;
    parametros += QStringLiteral("&dhEmi=") + TextoHexa(dataHora, minusculas) +
                  QStringLiteral("&vNF=") + Valor(dados.vNF) + QStringLiteral("&vICMS=") +
                  Valor(dados.vICMS) + QStringLiteral("&digVal=") +
                  TextoHexa(dados.DigestValue, minusculas) + QStringLiteral("&cIdToken=");
    const QString idToken = SeisDigitos(IdCSC);
    // The hash covers everything from "chNFe=" through the token id, then the CSC, but not the
    // base address or its separator. The hashed parameters and the written ones must stay
    // identical.
    const QString hash = HashQRCode(parametros + idToken + CSC);
    return urlBase + (urlBase.contains(u'?') ? u'&' : u'?') + parametros + idToken +
           QStringLiteral("&cHashQRCode=") + hash;
}

QString MontarQRCodeV2(const QString& urlBase, const TDadosQRCode& dados, const QString& IdCSC,
                       const QString& CSC, QChar digitoVersao) {
    QString texto =
        dados.Chave + u'|' + digitoVersao + u'|' + TipoAmbienteParaCodigo(dados.Ambiente) + u'|';
    if (QRCodeOffline(dados.Chave))
        texto += Dia(dados) + u'|' + Valor(dados.vNF) + u'|' +
                 TextoHexa(dados.DigestValue, HexaMinusculo(dados.cUF)) + u'|';
    // texto already ends in a bar, so the id follows directly. For an online key K, environment
    // code 1 and id "000001", the hash input is "K|2|1|1" with the CSC joined on without a bar.
    const QString idToken = SemZerosAEsquerda(IdCSC);
    const QString hash = HashQRCode(texto + idToken + CSC);
    return ComParametroP(urlBase) + texto + idToken + u'|' + hash;
}

QString DestinatarioQRCodeV3(const QString& tipo, const QString& destinatario) {
    // An 11-digit CPF gains three leading zeros; rightJustified does not cut a text that is
    // already longer.
    return tipo == u"2" ? destinatario.rightJustified(14, u'0') : destinatario;
}

QString TextoQRCodeV3(const TDadosQRCode& dados) {
    QString texto = dados.Chave + QStringLiteral("|3|") + TipoAmbienteParaCodigo(dados.Ambiente);
    // Each offline field brings its own leading bar, so an empty recipient type or recipient still
    // keeps its position.
    if (QRCodeOffline(dados.Chave))
        texto += u'|' + Dia(dados) + u'|' + Valor(dados.vNF) + u'|' + dados.TipoDestinatario +
                 u'|' + DestinatarioQRCodeV3(dados.TipoDestinatario, dados.Destinatario);
    return texto;
}

QString MontarQRCodeV3(const QString& urlBase, const QString& texto, const QString& assinatura) {
    QString resultado = ComParametroP(urlBase) + texto;
    if (!assinatura.isEmpty())
        resultado += u'|' + assinatura;
    return resultado;
}

} // namespace velk
