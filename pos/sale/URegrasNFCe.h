#pragma once
// How the NFC-e issue reads an error of the fiscal component: which kind of
// failure a status code and a message text stand for. Pure tests on texts,
// kept apart so that every rule can be checked against a table.
#include <QString>

namespace regras_nfce {

// Certificate missing, not found or expired.
bool ErroCertificado(const QString& mensagem);
// The number was voided at the tax authority.
bool NumeroInutilizado(int cStat, const QString& mensagem);
// NCM unknown to the tax authority.
bool NCMInexistente(int cStat, const QString& mensagem);
// CFOP refused for the item.
bool CFOPRecusado(int cStat, const QString& mensagem);
// The receipt is cancelled at the tax authority.
bool NotaCancelada(int cStat, const QString& mensagem);
// Duplicate receipt with another key.
bool DuplicidadeOutraChave(int cStat);
// The very document sent is already authorised (duplicate of the same key).
bool JaAutorizada(int cStat);
// The authority refused a kept signed document for what it says (its schema
// or a rule on its fields): it must be made again from the sale. Not for an
// answer of the service (paused, throttled, uncatalogued), of the message or
// its transmitter, of a certificate, of what the authority holds under the
// key or number, nor for a connection failure: the same document, whose key
// the consumer holds, goes again.
bool DocumentoRecusado(int cStat, const QString& mensagem, bool tempoEsgotado);
// The justification of a contingency document: the reason cut to the 15-256
// characters of Latin-1 text without control characters or outer blanks the
// layout takes; "Sem comunicacao com a SEFAZ" (before a reason too short)
// when there is none.
QString JustificativaContingencia(const QString& motivo);
// Payments refused.
bool PagamentoRecusado(int cStat);
// State registration of the shop refused.
bool IERecusada(int cStat, const QString& mensagem);
// A connection failure that may be retried within the call. A time-out of the
// transport (raised as its own exception, whose text carries no number)
// counts as 12002.
bool FalhaConexaoRetentavel(const QString& mensagem, bool tempoEsgotado);
// A connection failure that sends a first issue to contingency without the
// question.
bool FalhaConexaoContingencia(const QString& mensagem, bool tempoEsgotado);
// The send ended without any answer (no status code) after the request may
// have reached the authority: a time-out, the connection cut or reset under
// it, or an HTTP server error (5xx) without the authority's answer. Not a
// name that did not resolve, a refused connection nor a failed handshake,
// which end before anything is sent.
bool EnvioSemResposta(int cStat, const QString& mensagem, bool tempoEsgotado);

// The access key and the protocol that the reason of a duplicate names: 44
// characters from 7 after its first "[", and 15 characters from 58 after it,
// both trimmed; empty when the reason has no "[".
QString ChaveDoMotivo(const QString& motivo);
QString ProtocoloDoMotivo(const QString& motivo);

} // namespace regras_nfce
