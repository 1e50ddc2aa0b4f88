#pragma once
// Cancellation of an authorised receipt with the tax authority's event, and
// the return of a cancelled or voided sale's stock to the back office.
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

class TFrmGerenciador;

// Caption of the manager's error and result boxes: the program's title and build.
QString TituloAplicacaoVELK();

// Returns the back-office stock of the posted items of sale CodVenda (with
// kits: a kit's components instead of the kit), all in one back-office
// transaction, then sets the sale's EXPORTA_CANCELADA. Nothing happens when
// the mark is already set or no item was posted. Throws with the database's
// text; the back office then keeps nothing of the call.
void EstornaEstoqueVenda(const QSqlDatabase& terminal, int CodVenda, bool ComKit);
// EstornaEstoqueVenda on the data modules' connections; a failure is logged
// and shown (the start-up catch-up returns the stock once). True when done.
bool DevolveEstoqueVenda(int CodVenda, bool ComKit);

// The state a cancellation or voiding gives a sale, written by VendaCancelada
// or VendaInutilizada in one terminal transaction of its own.
struct TBaixaNFCe {
    QString Status; // "Cancelada" or "Inutilizada"
    int CStat = 0;
    QString Retorno; // trimmed and cut to 500 characters here
    QDateTime DataAut;
    QString Protocolo; // set only when `GravaProtocolo`
    bool GravaProtocolo = false;
};
void MarcaVendaBaixada(const QSqlDatabase& terminal, int CodVenda, const TBaixaNFCe& baixa);

// What the error box adds when the cancellation's answer never came: the
// authority may or may not hold it, and the next start asks.
inline constexpr const char16_t* TextoCancelamentoSemResposta =
    u"\r\rA SEFAZ não confirmou o cancelamento. Na próxima inicialização do sistema a NFC-e "
    u"será consultada na SEFAZ: se estiver cancelada, o cancelamento será gravado; se continuar "
    u"autorizada, o pedido será descartado e o aviso dirá para cancelá-la novamente.";

// The button "Cancelar NFC-e" of the manager on its current row.
void CancelaNFCe(TFrmGerenciador& janela);
