#pragma once
// Sample documents for the tests of the NF-e writer's closing groups, and the
// checks the tests share: writing, picking an element, schema validation.
#include "UNFeXmlWriter.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace velk::teste {

double Dias(int ano, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0);
Currency C(const char* texto);

// Placeholder Base64 signature values: the schema wants the block, not a real
// signature.
void AssinaturaFicticia(TNFe& nfe);

// A cash NFC-e of layout 4.00 from a simplified-regime shop in São Paulo, one
// item with CSOSN 102 whose name carries "&" and an apostrophe; totals, no
// freight, one cash payment of 11.00, QR code.
TNFe NFCeBase();
// An NF-e of layout 4.00 from a normal-regime company to a company whose name
// carries "<": one item with ICMS 00, PIS and COFINS 01; totals; payment in cash.
TNFe NFeBase();
// The NFC-e QR code for the model's key as it stands (the offline form for an
// offline-contingency document) and the consultation address.
void PreencheQrCode(TNFe& nfe);
// The document as it goes to the tax authority: a random code of its own in
// the key (the authority refuses a trivial one), the QR code made again.
TNFe ParaEnviar(TNFe nfe);

struct Escrita {
    QString xml;
    QStringList alertas;
};
// Writes the document with the state's time zone; `ajusta` sets the writer up.
Escrita Escreve(TNFe& nfe, const std::function<void(TNFeXmlWriter&)>& ajusta = {});

// The first element of that name, start tag to end tag (or its empty form);
// empty when there is none.
QString Elemento(const QString& xml, const QString& nome);
// Every element of that name, in document order.
QStringList Elementos(const QString& xml, const QString& nome);
// An alert in the default format.
QString Alerta(const QString& id, const QString& tag, const QString& descricao,
               const QString& mensagem);

// Leaves the document in the build tree's test-output/nfe/ as `nome`.xml and
// returns its path.
QString GravaDocumento(const QString& xml, const QString& nome);
// What xmllint says against the schema file, or empty when the file is valid.
QString ValidaContraEsquema(const QString& arquivo, const QString& esquema);
// The newest schema set and the older one without the tax-reform groups.
QString EsquemaNFeAtual(const QString& raiz = QStringLiteral("nfe_v4.00.xsd"));
QString EsquemaNFeAnterior(const QString& raiz = QStringLiteral("nfe_v4.00.xsd"));

} // namespace velk::teste
