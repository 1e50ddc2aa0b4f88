#include "URegrasNFCe.h"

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

bool DocumentoRecusado(int cStat, const QString& mensagem, bool tempoEsgotado) {
    if (FalhaConexaoContingencia(mensagem, tempoEsgotado) || ErroCertificado(mensagem))
        return false;
    if (JaAutorizada(cStat) || DuplicidadeOutraChave(cStat) || NumeroInutilizado(cStat, mensagem) ||
        NotaCancelada(cStat, mensagem))
        return false;
    // Below 200 the authority speaks of its service, not of the document.
    return cStat >= 200;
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

QString ChaveDoMotivo(const QString& motivo) {
    return Trecho(motivo, 7, 44);
}

QString ProtocoloDoMotivo(const QString& motivo) {
    return Trecho(motivo, 58, 15);
}

} // namespace regras_nfce
