#pragma once
// The fiscal command layer: the call interface of a fiscal printer (open a
// receipt, sell an item, register a payment, subtotal, readings, counters)
// backed by the local sales tables instead of a device. Plain routines on the
// user-interface thread, on the main data module's connection IBDatabase.
//
// Every routine that writes follows one frame: a transaction left open on the
// connection is committed, the step runs in a transaction of its own and is
// committed; on an error it is rolled back and the plain message box
// (ShowMessage) shows the step's fixed text.
#include "UCurrency.h"
#include "UECFBanco.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TFisPosPrinter;

// The sale windows open their steps' transactions as the command layer does.
using ecf::NovaTransacao;

// Text of TDM.QAbreVenda: opens a sale and returns its code in CODVEN.
inline const QString SqlAbreVenda =
    QStringLiteral("SELECT *\r\nFROM SP_INICIA_VENDA(:DATAVEN, :CODEMP, :CODCAI, :DATAHORA, "
                   ":CODUSU, :CUPOM, :CODCLI, :CODVEND, :CODTPV, :CODFISCAL, :SERIE, :NUMERO, "
                   ":CANCELADA, :CCF, :CER, 'N')");
// Text of TDM.QAtualizaVenda: totals and client of a sale.
inline const QString SqlAtualizaVenda =
    QStringLiteral("UPDATE VENDAS SET DESCONTO_VEN = :2, TOTAL_VEN = :3, R04_NOME_CLIENTE = :4, "
                   "R04_CNPJ_CLIENTE = :5 WHERE COD_VEN = :1");

// ---- The sale ---------------------------------------------------------------

// Opens a sale dated by the stamp of DataHoraECF (the clock when there is no
// stamp) and records the program version and the terminal on it. The new sale
// code (1 or more); 0 when the sale could not be written (the message was shown).
int AbreCupom(int COO, int CCF, int CER, int CodCliente, int CodVendedor, int CodTipoVenda,
              int Cancelada);

// Writes one item and copies the product's fiscal data (the snapshot) into
// every row of that product in the sale, in one transaction. TipoDesconto "$":
// Desconto is an amount; anything else: a percentage of quantity x price, cut
// down to whole cents. True when the item was written; false when it was not
// (logged, message shown). A product without a PRODUTO row is written without
// snapshot.
bool VendeItem(int CodVenda, int CodProduto, int Ordem, int CodVendedor, int ItemCancelado,
               int VendaCancelada, velk::Currency Quantidade, velk::Currency Preco,
               velk::Currency Desconto, const QString& TipoDesconto, bool Promocao);

// Item discount as VendeItem stores it.
velk::Currency DescontoDoItem(velk::Currency Quantidade, velk::Currency Preco,
                              velk::Currency Desconto, const QString& TipoDesconto);

// Totals and client of a sale: the name trimmed and cut to 60, the document
// trimmed and cut to 18.
void AtualizaTotalVenda(int CodVenda, const QString& NomeCliente, const QString& DocCliente,
                        velk::Currency Desconto, velk::Currency Total);
// Client of the open sale CodVendaAtual (CodVenda, Desconto and Total are not
// used); "Cliente : " is removed from the name.
void AtualizaClienteVenda(int CodVenda, const QString& NomeCliente, const QString& DocCliente,
                          velk::Currency Desconto, velk::Currency Total);

// ---- Closing the receipt: the NFC-e ----------------------------------------

// Issues the NFC-e of the stored sale CodVenda: numbers it, builds the
// document from the stored rows, signs, validates and sends it, or keeps it in
// offline contingency, and stores the answer in VENDAS. Reenvio false: the
// closing of the open sale; true: the NFC-e manager. True when the receipt was
// authorised, stored in contingency or settled so that the caller must not
// retry; false otherwise. Not re-entrant: a nested call returns false at once.
// User-interface thread only.
bool EmiteNFCe(int CodVenda, bool Reenvio);

// Registers EmiteNFCe in pos/core's registry (ChamaEmiteNFCe). Run at
// program start.
void RegistraEmissaoNFCe();

// Reload of the closing window's payment grid (TFrmFechaVenda.FormasPagamento),
// run by FechaCupomNFCe when the receipt could not be closed. The closing
// window sets it while it exists and clears it when it goes away.
inline std::function<void()> RecarregaFormasPagamentoFechamento;

// Stores the client in the open sale CodVendaAtual and issues its NFC-e as a
// first issue. 0 when the receipt was issued or stored; 1 when not (the
// sale stays open and the closing window's grid has been reloaded). An
// exception out of the issue is logged and counts as not issued. The legacy
// arguments are accepted and ignored.
int FechaCupomNFCe(int Modelo, const QString& NomeCliente, const QString& DocCliente,
                   const QString& EnderecoCliente = {}, int MesaImpressao = 0,
                   int COOConferencia = 0, int CaixaConferencia = 0, int CER = 0, int Legado6 = 0,
                   int Legado7 = 0, int Legado8 = 0);

// Stores one item's share of the sale discount under its stored item number
// and renumbers it to its position in the document. Within the connection's
// open transaction it leaves the commit to the caller (a sale's items are
// stored as one unit, see TGravaRateio); otherwise it runs and commits a
// transaction of its own. Returns 0.
int RateiaDesconto(int CodVenda, int OrdemOriginal, int OrdemNova, int CodProduto,
                   velk::Currency PercentualDesconto, velk::Currency ValorDesconto,
                   velk::Currency ValorLiquido);

// RateiaDesconto for the items of one sale in the transaction open on `db`:
// its statements are prepared once for all the items.
class TGravaRateio {
public:
    explicit TGravaRateio(const QSqlDatabase& db);
    TGravaRateio(const TGravaRateio&) = delete;
    TGravaRateio& operator=(const TGravaRateio&) = delete;

    void Grava(int CodVenda, int OrdemOriginal, int OrdemNova, int CodProduto,
               velk::Currency PercentualDesconto, velk::Currency ValorDesconto,
               velk::Currency ValorLiquido);

private:
    QSqlQuery m_tudo;      // the share, the net value and the new number
    QSqlQuery m_rateio;    // the share and the net value
    QSqlQuery m_semValor;  // the share only, zeroed, when the first fails
    QSqlQuery m_numeracao; // the item's place in the document
};

// ---- Payments ---------------------------------------------------------------

// Adds the value to the payment book's row of that index, or appends a row;
// then TotalPagoVenda := TotalPagoECF. Returns 0.
int RegistraPagamento(int Modelo, int COO, int CCF, velk::Currency Valor, const QString& Indice,
                      const QString& Descricao, const QString& SaiuECF, int CodForma);
// Sum of the payment book's rows whose SAIUECF is "N".
velk::Currency TotalPagoECF();
// Records a sale payment ("CUPOM FISCAL") dated by the stamp. Returns 0.
int PagamentoCupom(int Modelo, int COO, int CCF, velk::Currency Valor, const QString& Indice,
                   const QString& Descricao);
// One row of MEIOS_PAGAMENTOS_ECF; the description cut to 15 characters.
void GravaMeioPagamento(const QString& Descricao, const QString& TipoDocumento, int COO,
                        velk::Currency Valor, int CCF, int GNF, const QDate& Data);
// AjusteSubtotal := -DescontoFechamento. Returns 0.
int SubtotalizaCupom(int Legado1 = 0, int Legado2 = 0);

// ---- Other documents, stamps ------------------------------------------------

// One row of OUTROS_DOCUMENTOS_ECF of that kind ("CC", "RG", "NC").
void GravaOutrosDocumentos(const QString& Tipo);
// "ddmmyyhhmmss" of the clock; empty when there is no device (TipoEmissor 99).
QString DataHoraECF(int Modelo);
// Date of the stamp; today when it is not one; a null date without a device.
QDate DataMovimentoECF();

// ---- Legacy commands: no device, no table -----------------------------------

void LeituraX();
void ReducaoZ();
int CancelaCupom();
int FormataItemECF();
int CancelaItemECF();
bool IdentificaConsumidor();
int AbreRelatorioGerencial();
int LinhaRelatorioGerencial();
int FechaRelatorio();
int EstornaPagamentosECF();
void ComandoSemEfeito();
QString LeCOO();
QString LeCCF();
QString LeGNF();
QString LeGRG();
QString LeCDC();

// ---- Cash drawer and cash addition ------------------------------------------

// Opens the cash drawer of the receipt printer ImpressoraNFCe through
// TDM.PosPrinterGaveta with dialect ModeloImpressora (ESC/POS Epson when
// negative); nothing with ModeloECF 99. Both arguments are ignored. Never
// raises and shows nothing.
void AbreGaveta(int Modelo, int Gaveta);
// Points a receipt printer component at the terminal's printer ("RAW:" +
// ImpressoraNFCe, dialect ModeloImpressora, ESC/POS Epson when negative) and
// activates it; raises when it cannot.
void AtivaImpressoraCaixa(TFisPosPrinter& impressora);

// Records a cash addition of `Valor` (SUPRIMENTOS_ECF and its payment row),
// tells the operator and, on request, prints the 40-column receipt through
// TDM.RDprint1.
void Suprimento(velk::Currency Valor);

// The layer's stamp (DataHoraECF) as a moment; now when there is none.
QDateTime MomentoECF();
// The 14 lines of a 40-column cash receipt (addition, withdrawal): `Titulo`
// centred between dashes on line 9, `RotuloData` before the current date and
// time on line 5.
QStringList LinhasReciboCaixa(const QString& Titulo, const QString& RotuloData,
                              velk::Currency Valor);
// Prints those lines through TDM.RDprint1 to the cash receipt printer;
// throws EFisRDprint when the destination refuses them.
void ImprimeReciboCaixa(const QString& Titulo, const QString& RotuloData, velk::Currency Valor);
