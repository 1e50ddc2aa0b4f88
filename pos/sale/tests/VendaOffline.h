#pragma once
// A sale closed at the checkout while the internet is down, as a cashier
// closes it (F11, the payments typed, the consumer's CPF through F7, the
// DANFE printed to a queue of a private CUPS), and what the customer took
// home: the contingency document on disk, the PDF the printer got, its text
// and its QR code. Then the checks that the receipt authorised later is that
// very document.
#include "CupsPrivado.h"
#include "MundoCaixa.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace teste {

struct PagamentoDigitado {
    int forma = 1; // FORMAS_PAGAMENTO.CODIGO
    QString valor; // as typed, "50,00"
};

struct ConsumidorDigitado {
    QString nome;
    QString cpf; // as typed; empty: no consumer
};

// What the closing left for the customer.
struct VendaImpressa {
    int venda = 0;
    QString chave;
    QByteArray documento; // the signed file of the key, as the closing left it
    QByteArray pdf;       // the job the printer got
    QString texto;        // pdftotext of it
    QStringList codigos;  // the QR codes zbarimg reads from it
};

// The printer queue of the terminal (ImpressoraNFCe) on a private CUPS.
struct ImpressoraDANFE {
    velk::teste::CupsPrivado cups;
    QString fila;
    QString erro;
    ImpressoraDANFE();
    ~ImpressoraDANFE();
    bool pronta() const { return !fila.isEmpty(); }
    int jobs() const { return static_cast<int>(cups.jobsConcluidos(fila).size()); }
};

// Sells one item of 48.00 and closes it at the checkout, with the internet up
// or down as `comInternet` says; the DANFE question is answered yes. `foto`:
// the name of the closing window's picture.
VendaImpressa FechaNoCaixa(MundoCaixa& m, ImpressoraDANFE& impressora,
                           const std::vector<PagamentoDigitado>& pagamentos,
                           const ConsumidorDigitado& consumidor, const QString& foto,
                           bool comInternet);

// The same without internet, and the receipt checked as an offline one.
VendaImpressa FechaSemConexao(MundoCaixa& m, ImpressoraDANFE& impressora,
                              const std::vector<PagamentoDigitado>& pagamentos,
                              const ConsumidorDigitado& consumidor, const QString& foto);

// The NFe element of an XML text, byte for byte; empty when there is none.
QByteArray ElementoNFe(const QByteArray& xml);
// The text of one element (the first), XML entities decoded.
QString Campo(const QByteArray& xml, const QString& nome);

// The receipt is authorised as the customer holds it: one authorisation
// request carrying the printed document byte for byte; the sale settled under
// the printed key with its protocol; the stored nfeProc is the printed
// document plus the protocol of that key; the QR code of the printed PDF is
// the authorised document's; nothing printed again.
void ConfereAutorizadaComoImpressa(MundoCaixa& m, ImpressoraDANFE& impressora,
                                   const VendaImpressa& v);

} // namespace teste
