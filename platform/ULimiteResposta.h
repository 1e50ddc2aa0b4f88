#pragma once
// The largest answer body an HTTP exchange of the system takes in: a peer (or
// whatever sits on the way) that sends more fills the memory of the point of
// sale otherwise. One value for the process, set from the installation's
// settings at start.
#include <QByteArray>
#include <QString>

namespace velk {

qint64 TamanhoMaximoResposta();
void DefineTamanhoMaximoResposta(qint64 bytes);

// The error of an answer past the limit.
QString MensagemRespostaGrande(qint64 limite);

// Appends to `destino` what fits under the limit: false (and nothing
// appended) when the answer would grow past it.
[[nodiscard]] bool AcumulaResposta(QByteArray& destino, const char* dados, qsizetype tamanho);

} // namespace velk
