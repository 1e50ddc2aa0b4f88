#pragma once
// Texts of the NFC-e QR code in its three versions: 1 (parameters with the
// CSC hash), 2 (pipe-separated with the CSC hash) and 3 (online: key and
// environment only; offline: signed with the certificate's private key, which
// the caller does).
#include "UCurrency.h"
#include "UFisConversaoGeral.h"
#include "UFisValidacao.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace velk {

// What the QR code carries of one receipt.
struct TDadosQRCode {
    QString Chave; // the 44 digits of the access key
    int cUF = 0;
    TFisTipoAmbiente Ambiente = taHomologacao;
    QDateTime DataHoraEmissao; // wall clock of the document
    QString FusoHorario;       // UTC offset of that moment ("-03:00"), version 1 only
    QString Destinatario;      // foreign id, or CNPJ/CPF reduced to letters and digits
    QString TipoDestinatario;  // version 3: "1" CNPJ, "2" CPF, "3" foreign, or empty
    Currency vNF;
    Currency vICMS;
    QString DigestValue; // Base64, as in the signature
};

// The emission-type digit of the key (its 35th) marks an offline receipt.
bool QRCodeOffline(const QString& chave);

// Every byte of the text's 8-bit form as two hexadecimal digits.
QString TextoHexa(const QString& texto, bool minusculas);

// SHA-1 of the text's 8-bit form, 40 upper-case hexadecimal digits.
QString HashQRCode(const QString& texto);

// The UTC offset of a wall-clock moment by the time-zone settings for a state.
QString FusoHorarioDoMomento(const TTimeZoneConf& conf, const QString& UF,
                             const QDateTime& momento);

// Version 1: base + "?" (or "&") + parameters + "&cHashQRCode=" + hash.
// IdCSC is written with six digits.
QString MontarQRCodeV1(const QString& urlBase, const TDadosQRCode& dados, const QString& IdCSC,
                       const QString& CSC);

// Version 2 (or the given digit in its place): base + "?p=" + key, version,
// environment (offline: day, total and digest) + token id + "|" + hash.
QString MontarQRCodeV2(const QString& urlBase, const TDadosQRCode& dados, const QString& IdCSC,
                       const QString& CSC, QChar digitoVersao = u'2');

// The recipient as the version-3 offline text carries it. The schema the
// authority validates against takes exactly 14 characters there, so a CPF
// (type "2") goes left-padded with zeros to 14 digits; any other stays as it
// is. The one place to change when a schema takes the CPF as it is.
QString DestinatarioQRCodeV3(const QString& tipo, const QString& destinatario);

// Version 3: key, "|3|" and environment; an offline receipt adds day, total,
// recipient type and recipient: the text its signature is made of.
QString TextoQRCodeV3(const TDadosQRCode& dados);
// Version 3: base + "?p=" + the text, then "|" + the signature when there is one.
QString MontarQRCodeV3(const QString& urlBase, const QString& texto, const QString& assinatura);

} // namespace velk
