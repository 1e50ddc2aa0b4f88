#pragma once
// The checkout window: the cashier types or scans items into the entry line,
// each item is looked up, checked, written to the open sale and listed; the
// function keys and icons reach the other sale windows. Full screen, every key
// previewed by the window before the focused control.
#include "ui_UVendasCaixa.h"

#include "UCurrency.h"

#include <QDialog>
#include <QSqlRecord>
#include <QStringList>
#include <QTimer>

class TFrmVendasCaixa : public QDialog {
    Q_OBJECT
public:
    explicit TFrmVendasCaixa(QWidget* parent = nullptr); // FormCreate
    ~TFrmVendasCaixa() override;

    // 0 checkout (closing ends the program), 1 bill a table tab, 3 bill the
    // items picked from a tab, 4 back to the main menu.
    int Tag = 0;
    Ui::TFrmVendasCaixa ui;

    // ---- Entry line, sale and item ------------------------------------------
    // Enter (the item) or F3 (product search) in the entry line.
    void EdtCodBarraKeyDown(int Key);
    // Character filter of the entry line: false discards the character.
    bool EdtCodBarraKeyPress(QChar Key) const;
    // Opens a sale; false on success, true when no sale could be opened.
    bool AbreVenda();
    void BuscaProduto();
    void BuscaIndice();
    // 0 = accepted; any other value refuses the item.
    int RegistraProduto();
    void GravaProduto();
    void ImprimeNoMemo();
    void LimpaProduto();
    void LimpaNovaVenda();
    void LimpaDadosCliente();
    void BuscaPadroes();
    void IniciaPagamentos();
    void SetProdutoComIMei(bool valor) { fProdutocomIMEI = valor; }
    void EdtQuant1KeyDown(int Key);
    void EdtDescontoItemKeyDown(int Key);
    // The close request: true when the window may close.
    bool FormCloseQuery();

    // A plain message box shown on the user-interface thread; from another
    // thread the call waits until the box is closed.
    static void ShowMessage(const QString& texto);

    // ---- Start, clock and messages ------------------------------------------
    void BuscaParametros();
    void FormActivate();
    void ExibeAvisoNotasPendentes();
    void mos();
    void RecadoGerenteTimer();
    void TROCA_MENTimer();
    // The start-up job, on a worker thread with connections of its own.
    static void TarefaInicialCaixa();
    static void TarefaVerificaInternet();
    QString AvisoNotasPendentes;

    // ---- Keys, icons, cancelling --------------------------------------------
    // True when the key belongs to the key table (it goes no further).
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void Image3Click();
    void Image6Click();
    void Image7Click();
    void Image8Click();
    void Image9Click();
    void Image10Click();
    void Image11Click();
    void Image12Click();
    void Image13Click();
    void Image14Click();
    void Image15Click();
    void Image16Click();
    void Image17Click();
    void MenGerenteClick();
    void CancelaTudo();
    void CancelaVenda();

    // ---- Documents sold through the screen ---------------------------------
    // Enter: find the typed pre-sale (Tag 0) or quote (Tag 1) and sell it;
    // Esc: hide the panel.
    void EdtAuxVendaKeyDown(int Key);
    int BuscaCodigoPreVenda(const QString& texto);
    int BuscaCodigoOrcamento(qint64 numero);
    void VendeItensOrcamento();
    void VendeItensPreVenda();
    void VendeItensOrdemServico();
    void VendeItensContaCliente(int conta);
    void CancelaItemMesaPreVenda();
    // Sells the quote of that number and closes the sale (by itself with
    // vEnviar); false when the quote or its sale type cannot be read, or
    // another sale is open. The quote of the open sale is closed again.
    bool GeraNFCE_Orcamento(qint64 nOrcamento, bool vEnviar);
    // The closing of the open sale, by itself when `automatico`.
    void FechaOrcamento(bool automatico);
    void AtualizaPreVenda(int status);
    void AtualizaOrcamento(int venda);
    void AtualizaOrdemServico(int status);
    void AtualizaContaCliente(int status, int conta);
    // Tag 1 at show: the whole tab CodContaFaturada is sold.
    void AbreContaFaturada();

    // ---- Billing picked items of a table tab (Tag 3) ------------------------
    void VendeItensSelecaoContaCliente();
    void AtualizaItensSelecionados();

    // Settings of the company read at show (BuscaParametros).
    bool DescontoItemVendaAtivo = false;
    velk::Currency DescontoMaximoVenda;
    velk::Currency QuantMaximaVendas;
    velk::Currency ValorMaximoVendas;
    bool IniciarVendasFormaPagamento = false;
    bool ConsultarProduto = false;

    // The message rotation of the footer line.
    QStringList Mensagens;
    QString MensagemRodape;

    QTimer Timer1;
    QTimer RecadoGerente;
    QTimer TROCA_MEN;
    QTimer AutoEnvioNFCe;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void reject() override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    // Show steps 6 and 7 of the start.
    void MostraEmpresa();
    void VerificaNotasPendentes();
    int ContaNotasPendentes();

    // The back-office check: with a back office required and out of reach the
    // program ends.
    void VerificaRetaguarda();
    // Entry line ready again (optionally with its text selected).
    void Recusa(bool selecionar = false);
    void ProdutoNaoCadastrado();
    bool EstoqueInsuficiente(velk::Currency quantidade);
    // Discount amount of the item being entered: the cashier's, plus for an
    // item sold for a value what brings its line down to that value.
    velk::Currency DescontoDoItemAtual() const;
    void AvisoEstoqueReserva(velk::Currency quantidade);
    void MostraFotoEmpresa();
    void MostraFoto(const QString& arquivo);
    void CancelaItemTecla(bool icone);
    void CancelaVendaTecla(bool icone);
    void FechaVendaTecla(bool icone);
    void AtualizaClienteDaVenda(bool comDocumento);
    void BuscaCliente();
    void AbreBuscaProdutos();
    void SelecionaVendedor(bool lembrar);
    int ItensDaVenda();
    bool SemDocumento() const;
    void VendaAberta();
    bool EhDesteFormulario(QObject* objeto) const;

    bool fProdutocomIMEI = false;
    QString IMEIPRod;
    int NumeroNF = 0;
    QString InfoCliente;
    QString NomeUsuarioLogado;
    QString FotoEmpresa;
    bool FAtivado = false;
    int FContaInternet = 0;
    int FContaVELK = 0;
    int FIndiceMensagem = 0;
    int FIndiceAviso = -1; // the one entry of the rotation held by the pending warning
    int FQuantidadeDecimais = 3;
};

// The sale screen while it exists.
inline TFrmVendasCaixa* FrmVendasCaixa = nullptr;

// Registers the windows of the sale library in the window registry of the
// core library; the program runs it at start.
void RegistraJanelasVenda();
