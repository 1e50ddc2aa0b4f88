#pragma once
// Voiding of receipt numbers at the tax authority: the manager's button for
// one number or a range, and the one-number voiding of a stored sale that the
// sale screen's start and the pending consultation call for old offline
// receipts (through the pos/core registry, before any manager window exists).
#include "UFisConversaoGeral.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

class TFrmGerenciador;

// COD_VEN of this company's sale with that receipt number in that series (the
// highest code when several match); nothing when there is none. Throws
// EBancoErro.
std::optional<int> BuscaVendaNumero(const QSqlDatabase& db, int numero, int serie, int codEmpresa);

// The voiding proofs (…-procInutNFe.xml) of the emitter `cnpj` kept under
// `pasta` (any subfolder: a voiding is filed by the month it was made) made in
// environment `tpAmb` for year `ano` whose range holds that number of the
// series and whose answer is one of `aceitos`, in name order. A shop that
// tried the program in homologation, or voided the same number in another
// year, keeps proofs with the same name and range that are not this one's.
QStringList ProvasInutilizacao(const QString& pasta, const QString& cnpj,
                               velk::TFisTipoAmbiente tpAmb, int ano, int serie, int numero,
                               std::initializer_list<int> aceitos);

// The year a voiding of a sale of that date is asked for: the date's when it
// is later than the start of 2018, else this year's.
int AnoInutilizacao(const QDateTime& data);

// Voids the number of stored sale Cod_ven (callers pass its NFCE_NUM for both
// vSeqIni and vSeqFim) without asking anything and without any window state.
// The caller has configured the fiscal component. A number the button would
// refuse (voided here already, or held by a receipt) is not sent: logged,
// nothing changes. The request is marked as the button marks it. On 102, 563,
// 206 and (one number) 256 the sale is marked voided and its posted stock
// goes back to the back office once; a database error then is shown. A
// refused or failed request changes nothing and its exception reaches the
// caller; without an answer the mark stays for the next start.
void InutilizarNFCe(int Cod_ven, int vSeqIni, int vSeqFim, int QSERIE, const QString& sJustifNFe,
                    const QDateTime& DATA_VEN);

// Start-up: every voiding the button asked and never recorded whole (the
// program ended between the request and the last record) is asked again
// with the same range; an answer that leaves the numbers voided is recorded
// as the button records it, a refusal drops the request, no answer keeps it
// for the next start. Errors are logged, never raised.
void AcertaInutilizacoesPedidas();

// Registers InutilizarNFCe and the start-up's settling with the pos/core
// registry (program start).
void RegistraInutilizacaoNFCe();

// The button "Inutilizar Seq." of the manager on its current row.
void InutilizaSequencia(TFrmGerenciador& janela);
