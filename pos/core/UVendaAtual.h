#pragma once
// The open sale: process-wide state that the sale screen sets and resets and
// that the fiscal command layer, the closing window, the table service, the
// quote windows and the back-office jobs read and write. It lives in pos/core
// (beside CaixaLivre of UDM.h) because start-up jobs and the manager use it
// too, and pos/core may not see the sale library.
//
// Also here: the small registry through which pos/core reaches the windows
// and routines of the libraries above it (sale screen, manager, closing
// window, the NFC-e issue). Those register themselves at program start; what
// is not registered is simply absent and its call does nothing.
//
// Names kept elsewhere: CaixaLivre, the seller chosen on this terminal
// (CodVendedor, NomeVendedor), TipoEmissor (legacy device kind), MultiLoja,
// ReformaTributaria and TruncarValores are in UDM.h.
#include "UCurrency.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QTimer;
class QWidget;

// ---- The open sale ----------------------------------------------------------

// COD_VEN of the open sale; 0 = no sale open.
inline int CodVendaAtual = 0;
// Running total: line totals minus item discounts of the items written, minus
// cancelled lines.
inline velk::Currency TotalVenda;
// Payments registered for the open sale (only those of SAIUECF "N").
inline velk::Currency TotalPagoVenda;
// Sale-level adjustment of the subtotal: minus the closing discount.
inline velk::Currency AjusteSubtotal;
inline bool PagamentosRegistrados = false;
inline bool AdiantamentosRegistrados = false;
// Sale-level discount given in the closing window; 0 at every show of it.
// Amount still due: TotalVenda - DescontoFechamento - TotalPagoVenda.
inline velk::Currency DescontoFechamento;

// Client of the sale (CLIENTE.COD_CLI) and the default client of the company.
inline int CodClienteVenda = 0;
inline int CodClientePadrao = 0;
inline QString NomeClienteVenda; // at most 60 characters
inline QString CNPJClienteVenda;
// Address line of the sale; for a walk-in customer the address fields below.
inline QString EnderecoClienteVenda;
inline QString NumeroClienteVenda;
inline QString BairroClienteVenda;
inline QString CidadeClienteVenda;
inline QString UFClienteVenda;
inline int IBGEClienteVenda = 0;
inline int CEPClienteVenda = 0;

// Sale type (TIPO_VENDA.COD_TPV), seller (VENDEDOR.COD_VEND) and the payment
// form the closing window fills with the amount due (the cash form after every
// reset).
inline int CodTipoVenda = 0;
inline int CodVendedorVenda = 0;
inline int CodFormaPadrao = 0;
// Price table of the sale; 0 = normal price.
inline int TabelaPrecoVenda = 0;

// Documents being sold through the screen; 0 = none.
inline int CodPreVenda = 0;
inline int CodOrcamento = 0;
inline int CodOrdemServico = 0;
inline int CodContaCliente = 0;
// Table tab billed when the screen bills a whole tab.
inline int CodContaFaturada = 0;
// Discount carried by the pre-sale being sold; the closing window offers it
// as the sale discount. 0 with every new sale.
inline velk::Currency DescontoPreVenda;
// The document discount of the quote being sold (its line discounts are the
// items' own); the closing window applies it as the sale discount. 0 with
// every new sale.
inline velk::Currency DescontoOrcamento;

// Legacy receipt counters passed to the fiscal command layer; NumeroCOO and
// NumeroCCF are 0 for every sale, CERVenda is the conference number of a tab
// or pre-sale being billed.
inline int NumeroCOO = 0;
inline int NumeroCCF = 0;
inline int CERVenda = 0;

// Change shown in the closing window's EdtTroco (in reais, 0 when none). The
// closing window keeps it up to date; a first issue of the NFC-e reads it as
// the receipt's change.
inline velk::Currency TrocoFechamento;

// ---- NFC-e issue flags ------------------------------------------------------
// Set and read around EmiteNFCe by the closing window and the NFC-e manager.
// User-interface thread only.

// The DANFE of the sale just issued is to be printed (set by the issue).
inline bool ImprimirNFCe = false;
// Suppress the messages and questions of the issue (batch send; also left
// true by the issue after a connection failure of a first issue).
inline bool EmissaoSilenciosa = false;
// Batch send: an authorised receipt is not printed.
inline bool SemImpressaoLote = false;
// The closing window confirms the sale by itself.
inline bool FechamentoAutomatico = false;
// Path of a missing receipt XML (named with its access key followed by
// "-nfe.xml") that the issue rebuilds; empty outside XML recovery.
inline QString ArquivoXMLRecuperar;

// ---- The item being entered -------------------------------------------------

// ORDEM of the last item written; 0 at idle.
inline int OrdemItem = 0;
inline int CodProdutoItem = 0;
// Barcode shown for the item, or its COD_PRO when the barcode is "SEM GTIN".
inline QString CodigoItem;
// Receipt description, followed by " - NS: " and the serial number when one was chosen.
inline QString DescricaoItem;
inline QString UnidadeItem; // at most 2 characters
inline int GrupoIcmsItem = 0;
inline QString IndiceAliquotaItem;
inline velk::Currency PrecoItem;
inline velk::Currency QuantidadeItem;
// Units per package when the code was a package barcode, else 1.
inline velk::Currency QuantidadeEmbalagem = velk::Currency::DeInteiro(1);
// Item discount: an amount in reais ("$") or a percentage ("%").
inline velk::Currency DescontoItem;
inline QString TipoDescontoItem = QStringLiteral("$");
// Gross line total of the last item.
inline velk::Currency TotalItem;
// Value typed before "/" in the entry line; 0 when none.
inline velk::Currency ValorTotalInformado;
// Quantity typed before "*" in free-text mode, read by the product search.
inline velk::Currency QuantidadeBusca = velk::Currency::DeInteiro(1);
inline bool InformarPreco = false;
inline bool InformarQuantidade = false;
inline bool ItemPromocao = false;
inline bool LiberacaoSupervisor = false;

// Serial number, store and store stock chosen for the item being entered,
// kept from item to item; the products given to the serial and store dialogs.
inline QString NumeroSerieItem;
inline QString LojaItem;
inline velk::Currency EstoqueLojaItem;
inline int CodProdutoSerie = 0;
inline int CodProdutoLoja = 0;

// ---- Product and client checks ----------------------------------------------

// The product last looked up, imported or refreshed is active / has usable
// fiscal data; the fiscal fields found missing, separated by ", ", ended by ".".
inline bool ProdutoAtivo = false;
inline bool DadosFiscaisCompletos = false;
inline QString CamposFiscaisFaltantes;
// The client last imported, refreshed or checked has complete registration data.
inline bool ClienteCompleto = false;

// ---- Windows of the libraries above pos/core --------------------------------

// Opens a window modally with the given Tag (its mode); the result is the
// window's modal result.
using TAbreJanela = std::function<int(int Tag)>;

// Registered at program start under the window's class name ("TFrmVendasCaixa",
// "TFrmFechaVenda", "TFrmMesas", "TFrmConsOrcamento", ...). An empty opener
// removes the name.
void RegistraJanela(const QString& nome, TAbreJanela abre);
bool JanelaRegistrada(const QString& nome);
// The window's modal result; nothing when no such window is registered.
std::optional<int> AbreJanela(const QString& nome, int Tag = 0);

// Preparation of a window that the main window runs once at its show (the
// closing window is created and freed there so that its forms and devices
// are ready). Registered under the window's class name; nothing when absent.
void RegistraPreparoJanela(const QString& nome, std::function<void()> prepara);
void PreparaJanela(const QString& nome);

// The sale screen's controls that pos/core code updates. The sale screen fills
// this while it exists and clears it when it is destroyed; QPointer makes a
// destroyed control read as absent.
struct TControlesTelaVenda {
    QPointer<QWidget> Tela;           // the window itself (FrmVendasCaixa)
    QPointer<QLabel> lbl_status_sinc; // progress text of the sale export
    QPointer<QWidget> Img_sinc_VELK;  // shown while a back-office job works
    QPointer<QLabel> info2;           // "Cliente : " + name
    QPointer<QLabel> info3;           // "Tipo venda : " + name
    QPointer<QTimer> AutoEnvioNFCe;   // enabled by the pending-NFC-e job
};
// User-interface thread only.
void RegistraTelaVenda(const TControlesTelaVenda& controles);
void RemoveTelaVenda();
// The sale screen exists and is visible. User-interface thread only.
bool TelaVendaVisivel();
// Runs `acao` on the user-interface thread with the controls, only while the
// sale screen exists and is visible; from a worker thread it is handed over
// and runs later (it does not wait).
void NaTelaVenda(std::function<void(const TControlesTelaVenda&)> acao);
// The updates the back-office jobs make, through NaTelaVenda.
void StatusSincTelaVenda(const QString& texto);
void ImagemSincTelaVenda(bool visivel);
void AtivaAutoEnvioNFCe();

// ---- Voiding NFC-e numbers --------------------------------------------------

// InutilizarNFCe of the NFC-e manager: voids the numbers NumeroInicial to
// NumeroFinal of the series at the tax authority for that sale and records
// the result; it reports its own outcome.
using TInutilizaNFCe =
    std::function<void(int CodVenda, int NumeroInicial, const QDate& Data,
                       const QString& Justificativa, int Serie, int NumeroFinal)>;
void RegistraInutilizarNFCe(TInutilizaNFCe rotina);
// Calls the registered routine; false when none is registered.
bool ChamaInutilizarNFCe(int CodVenda, int NumeroInicial, const QDate& Data,
                         const QString& Justificativa, int Serie, int NumeroFinal);
// The start-up's settling of the voidings the manager asked and never
// recorded (the program ended between the request and its record);
// nothing when none is registered.
void RegistraAcertoInutilizacoes(std::function<void()> rotina);
void ChamaAcertoInutilizacoes();

// ---- The NFC-e issue of a stored sale ---------------------------------------

// EmiteNFCe(sale, resend) of the sale layer: issues the NFC-e of a stored sale
// (or keeps it in offline contingency); true when issued or stored.
using TEmiteNFCe = std::function<bool(int CodVenda, bool Reenvio)>;
void RegistraEmiteNFCe(TEmiteNFCe rotina);
bool EmiteNFCeRegistrada();
// Calls the registered routine; false when the sale layer registered none.
bool ChamaEmiteNFCe(int CodVenda, bool Reenvio);
