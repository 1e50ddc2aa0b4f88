#pragma once
// The authorisation of an NFC-e as its stored XML file tells it: the file the
// fiscal component keeps for the sale's date, the company and model 65.
#include "URestruturaBanco.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

class QSqlDatabase;

namespace velk {
class TFisNFe;
}

// Points the component's file settings at the folder of transmitted NFC-e
// (one subfolder per company CNPJ and one per month, as the point of sale
// keeps them).
void ConfiguraArquivosNFCe(velk::TFisNFe& nfce, const QString& pastaTransmitidas);

// Loads "<folder>/<key>-nfe.xml" of that sale date and company into the
// component's notes list (emptied first); false when there is no such file.
// Raises when the file cannot be read.
bool CarregaNFCeAutorizada(velk::TFisNFe& nfce, const QDate& dataVenda, const QString& cnpj,
                           const QString& chave);

// The protocol's date and time and key of "<folder>/<key>-nfe.xml"; nothing
// when the file does not exist. Raises when the file cannot be read.
std::optional<TAutorizacaoNFCe> LeAutorizacaoNFCe(velk::TFisNFe& nfce, const QDate& dataVenda,
                                                  const QString& cnpj, const QString& chave);

// The authorised document in the component's list: the loaded file of `chave`
// joined to its protocol; empty when there is none.
QByteArray XMLAutorizadoCarregado(velk::TFisNFe& nfce, const QString& chave);

// What one consultation of a sale's key settled.
struct TConsultaChaveVenda {
    int cStat = 0;           // the authority's answer
    bool Autorizada = false; // 100 or 150: protocol and status stored
    bool Cancelada = false;  // cancelled (SituacaoDaConsulta): stored as such
    bool ComXML = false;     // the authorised XML stored in the sale and written to its file
};

// Every road that finds a sale with a key and no protocol (the resend job, the
// start-up check of interrupted sales, a resend from the manager) settles it
// here, so that a receipt the authority holds is never issued again under a
// new key: the file kept for the key (signed, or already carrying the
// protocol when the program ended between writing it and storing the answer;
// the first found among the folders of `datas`) is loaded so that an
// authorising answer joins its protocol to it; authorised, the sale gets its
// protocol and the authorised XML (written to its file) in one commit;
// cancelled, it is recorded as such. Any other answer changes nothing: the
// caller decides. The document stays in the component's list. Raises when
// the authority cannot be asked.
TConsultaChaveVenda LiquidaChavePorConsulta(velk::TFisNFe& nfce, const QSqlDatabase& db,
                                            int CodVenda, const QString& chave,
                                            const QList<QDate>& datas);
