#include "URegrasNFCe.h"

#include <QRegularExpression>
#include <initializer_list>

namespace regras_nfce {

namespace {

bool ContemAlgum(const QString& texto, std::initializer_list<const char16_t*> partes) {
    for (const char16_t* p : partes)
        if (texto.contains(QStringView(p)))
            return true;
    return false;
}

QString Trecho(const QString& motivo, int deslocamento, int tamanho) {
    const qsizetype colchete = motivo.indexOf(u'[');
    if (colchete < 0)
        return {};
    return motivo.mid(colchete + deslocamento, tamanho).trimmed();
}

} // namespace

bool ErroCertificado(const QString& mensagem) {
    return ContemAlgum(mensagem, {u"Certificado Série", u"Certificado já expirou"});
}

bool NumeroInutilizado(int cStat, const QString& mensagem) {
    return cStat == 206 || mensagem.contains(u"Rejeição: NF-e já está inutilizada");
}

bool NCMInexistente(int cStat, const QString& mensagem) {
    return cStat == 778 || mensagem.contains(u"Rejeição: Informado NCM inexistente");
}

bool CFOPRecusado(int cStat, const QString& mensagem) {
    return cStat == 386 || ContemAlgum(mensagem, {u"Rejeição: CFOP não permitido para CSOSN",
                                                  u"Rejeição: NFC-e com CFOP inválido"});
}

bool NotaCancelada(int cStat, const QString& mensagem) {
    return cStat == 218 || mensagem.contains(u"já está cancelada");
}

bool DuplicidadeOutraChave(int cStat) {
    return cStat == 539;
}

bool JaAutorizada(int cStat) {
    return cStat == 204;
}

namespace {

struct TFaixaStatus {
    int de;
    int ate;
};

// Rejections (200 and above) that do not judge what the document says: the
// same signed document, whose key the consumer holds, must go again once the
// cause is gone. Every other rejection is of the document's own content (its
// schema, or a business rule on its fields) and is not cured by sending it
// again.
constexpr TFaixaStatus NaoJulgamODocumento[] = {
    // The service: refused for misuse or excess of requests, an error the
    // authority does not catalogue.
    {656, 656},
    {678, 678},
    {999, 999},
    // The message and its transmitter, not the document: size of the
    // message, versions and schema of the SOAP header, an XML the transport
    // broke, encoding, namespace prefixes, the web service of another state,
    // the root or version of the message, editing characters between tags.
    {214, 214},
    {238, 239},
    {242, 243},
    {402, 402},
    {404, 404},
    {409, 411},
    {516, 517},
    {545, 545},
    {587, 588},
    // Certificates: of the transmission and of the signature, and the tax
    // number they carry; and the issuer not enabled at the authority.
    {203, 203},
    {213, 213},
    {244, 244},
    {280, 299},
    // What the authority already holds under the key or the number: a
    // duplicate (204, 539), use denied (205, 301-303: the number is spent as
    // the document stands), a voided number (206), a cancelled receipt (218).
    {204, 206},
    {218, 218},
    {301, 303},
    {539, 539},
};

} // namespace

bool DocumentoRecusado(int cStat, const QString& mensagem, bool tempoEsgotado) {
    if (FalhaConexaoContingencia(mensagem, tempoEsgotado) || ErroCertificado(mensagem))
        return false;
    if (JaAutorizada(cStat) || DuplicidadeOutraChave(cStat) || NumeroInutilizado(cStat, mensagem) ||
        NotaCancelada(cStat, mensagem))
        return false;
    // Below 200 the authority speaks of its service or the batch (paused,
    // in processing, use denied), not of the document's content.
    if (cStat < 200)
        return false;
    for (const TFaixaStatus& f : NaoJulgamODocumento)
        if (cStat >= f.de && cStat <= f.ate)
            return false;
    return true;
}

QString JustificativaContingencia(const QString& motivo) {
    const QString padrao = QStringLiteral("Sem comunicacao com a SEFAZ");
    QString texto;
    for (const QChar c : motivo.simplified())
        if (c.unicode() >= 0x20 && c.unicode() <= 0xFF && c.unicode() != 0x7F &&
            (c.unicode() < 0x80 || c.unicode() > 0x9F))
            texto += c;
    texto = texto.simplified();
    if (texto.isEmpty())
        return padrao;
    if (texto.size() < 15)
        texto = padrao + QStringLiteral(": ") + texto;
    return texto.left(256).trimmed();
}

bool PagamentoRecusado(int cStat) {
    return cStat == 865 || cStat == 866 || cStat == 869;
}

bool IERecusada(int cStat, const QString& mensagem) {
    return cStat == 230 || mensagem.contains(u"Rejeição: IE do emitente não cadastrada");
}

bool FalhaConexaoRetentavel(const QString& mensagem, bool tempoEsgotado) {
    return tempoEsgotado || ContemAlgum(mensagem, {u"12002", u"Erro: 12030", u"12031", u"12007"});
}

bool FalhaConexaoContingencia(const QString& mensagem, bool tempoEsgotado) {
    return tempoEsgotado ||
           ContemAlgum(mensagem, {u"12002", u"12030", u"12031", u"12007", u"12175"});
}

bool EnvioSemResposta(int cStat, const QString& mensagem, bool tempoEsgotado) {
    // A server error (5xx) comes from past the connection, often a gateway
    // in front of the authority that gave up waiting for it.
    static const QRegularExpression erroServidor(QStringLiteral("Erro HTTP: 5\\d\\d"));
    return cStat == 0 && (tempoEsgotado || ContemAlgum(mensagem, {u"12002", u"12030", u"12031"}) ||
                          mensagem.contains(erroServidor));
}

QString ChaveDoMotivo(const QString& motivo) {
    return Trecho(motivo, 7, 44);
}

QString ProtocoloDoMotivo(const QString& motivo) {
    return Trecho(motivo, 58, 15);
}

} // namespace regras_nfce
