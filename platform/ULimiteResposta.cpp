/*
 * Keeps the process-wide size limit for answers in an atomic, so it can be changed while other
 * threads accumulate data; zero or a negative setting restores the default.
 */
#include "ULimiteResposta.h"

#include <atomic>

namespace velk {

namespace {
// 8 MiB: a tax-authority answer with hundreds of protocols is well under 1 MB.
constexpr qint64 PadraoTamanhoMaximo = 8 * 1024 * 1024;
std::atomic<qint64> gTamanhoMaximo{PadraoTamanhoMaximo};
} // namespace

qint64 TamanhoMaximoResposta() {
    return gTamanhoMaximo.load();
}

void DefineTamanhoMaximoResposta(qint64 bytes) {
    gTamanhoMaximo.store(bytes > 0 ? bytes : PadraoTamanhoMaximo);
}

QString MensagemRespostaGrande(qint64 limite) {
    return QStringLiteral("Resposta do servidor maior que o limite de %1 bytes").arg(limite);
}

bool AcumulaResposta(QByteArray& destino, const char* dados, qsizetype tamanho) {
    // Counts what earlier calls already stored; a total exactly at the limit is accepted.
    if (destino.size() + tamanho > TamanhoMaximoResposta())
        return false;
    destino.append(dados, tamanho);
    return true;
}

} // namespace velk
