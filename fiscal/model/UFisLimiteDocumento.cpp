/*
 * Each check throws past its limit and returns silently otherwise; the file check passes the size
 * on disk to the byte check.
 */
#include "UFisLimiteDocumento.h"

#include <QFileInfo>

namespace velk {

void ConfereTamanhoDocumento(qint64 bytes) {
    // Exactly 20971520 bytes still pass; one more throws.
    if (bytes > kMaxBytesDocumentoNFe)
        throw EFisDocumentoAcimaDoLimite(
            QStringLiteral("Documento recusado: o arquivo tem mais de 20 MB, acima do limite de "
                           "um documento da NF-e."));
}

void ConfereTamanhoArquivoDocumento(const QString& caminho) {
    const QFileInfo arquivo(caminho);
    // isFile is also false for a directory, which therefore passes unchecked.
    if (arquivo.isFile())
        ConfereTamanhoDocumento(arquivo.size());
}

void ConfereQuantidadeItens(qint64 itens) {
    if (itens > kMaxItensNFe)
        throw EFisDocumentoAcimaDoLimite(
            QStringLiteral("Documento recusado: %1 itens, acima do limite de 990 itens da NF-e.")
                .arg(itens));
}

} // namespace velk
