#pragma once
// What the receipt report tests share: the shop's NFC-e of ten items (one of
// 1.234,50) paid in cash with change, signed in a component that talks to the
// fake tax authority; the report linked to it; and the outside readers of the
// PDFs (pdftotext, pdftoppm + zbarimg).
#include "NFeDocumentosTeste.h"
#include "SSLTeste.h"
#include "SefazTeste.h"
#include "UFisChaveAcesso.h"
#include "UFisNFe.h"
#include "UFisNFeDANFCEFR.h"
#include "UFisNFeNotasFiscais.h"

#include <QString>
#include <QStringList>

namespace velk::teste {

// The shop's receipt with ten items; the last one costs 1.234,50. Paid in
// cash with 1.400,00, so the change is 120,50.
TNFe NFCeDezItens(int itens = 10);
// The template of the program's Report folder, as shipped.
QString Modelo(const QString& nome);

struct Recibo {
    // Signs (and, when autorizar, sends) the receipt `nfe`.
    explicit Recibo(TNFe nfe = NFCeDezItens(), bool autorizar = true);

    NotaFiscal& Nota() const { return a.nfe.NotasFiscais().Items(0); }
    QString Chave() const { return SomenteChave(Nota().NFe().infNFe.ID); }

    AmbienteSefaz a;
    TFisNFeDANFCEFR danfe;
};

// The text pdftotext reads (layout kept), each run of blanks and line breaks as one blank
// (narrow rolls wrap long texts); and the codes zbarimg decodes from a 300 dpi
// rendering of the first page.
QString TextoDoPdf(const QString& arquivo);
QStringList CodigosDoPdf(const QString& arquivo);
// Copies a PDF into test-output/danfe/ for a person to look at.
void GuardaPdf(const QString& arquivo, const QString& nome);

} // namespace velk::teste
