#pragma once
// The size a fiscal document may have before anyone reads it. The NF-e layout
// numbers items from 1 to 990, and no real document comes near 20 MB: a file
// past either is refused at once, before the minutes and gigabytes that
// reading it would cost. The XML reader, the TXT reader and the notes list
// share these checks.
#include "UFisDFeException.h"

#include <QString>
#include <QtGlobal>

namespace velk {

inline constexpr int kMaxItensNFe = 990;
inline constexpr qint64 kMaxBytesDocumentoNFe = qint64(20) * 1024 * 1024;

// A document past the layout's limits. Callers that show "file invalid" for
// any other reading fault let this one through, so the operator sees why.
class EFisDocumentoAcimaDoLimite : public EFisDFeException {
public:
    using EFisDFeException::EFisDFeException;
};

// Raise EFisDocumentoAcimaDoLimite when the document's bytes pass 20 MB.
void ConfereTamanhoDocumento(qint64 bytes);
// The same for a file, from its size on disk (nothing is read); a missing
// file passes, for the caller to report as it does.
void ConfereTamanhoArquivoDocumento(const QString& caminho);
// Raise EFisDocumentoAcimaDoLimite when the document holds more than 990 items.
void ConfereQuantidadeItens(qint64 itens);

} // namespace velk
