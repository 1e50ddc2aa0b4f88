#pragma once
// The authorisation of an NFC-e as its stored XML file tells it: the file the
// fiscal component keeps for the sale's date, the company and model 65.
#include "URestruturaBanco.h"

#include <QDate>
#include <QString>
#include <optional>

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
