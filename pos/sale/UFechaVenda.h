#pragma once
// The closing window: the payment forms of the open sale, the sale-level
// discount, the running change, and the confirmation that registers the
// payments, issues the NFC-e and finishes the sale (drawer, stored payments,
// cash movement, back-office posting, linked documents, DANFE).
#include "UCurrency.h"
#include "USenhaLiberaVenda.h"
#include "ui_UFechaVenda.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QMap>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// ---- Closing state of the open sale (user-interface thread) -----------------

// Sum of the shadow values of the payment grid.
inline velk::Currency TotalPagoFormas;
// The sale's items with and without promotional price.
inline velk::Currency TotalPromocao;
inline velk::Currency TotalForaPromocao;
// Change given on a card payment in the current confirmation.
inline velk::Currency TrocoCartao;
// No card or cheque operation of this confirmation failed.
inline bool TEFConcluido = true;
// A first card was approved and a second is still to be run.
inline bool TEFPendente = false;
// The company's highest discount (PARAMETROS.DESCONTO_MAXIMO_VENDA); F3
// keeps the discount it computes here.
inline velk::Currency DescontoMaximoVenda;
// PARAMETROS.VALOR_MAXIMO_VENDAS: the highest value a form takes; 0 = no limit.
inline velk::Currency ValorMaximoVendas;

// Steps of the closing that other windows of the sale road provide; an empty
// one is skipped (the window or routine is not part of the program yet).
struct TPassosFechamento {
    // Records the advances of the tab being billed (CodContaFaturada).
    std::function<void()> FazPagamentosAdiantamentos;
    // Stores TrocoCartao, the change given on a card.
    std::function<void()> GravaTrocoCartaoH2;
    // The linked documents of the sale screen: pre-sale, quote, service
    // order, tabs (AtualizaOrcamento with the sale comes first for a quote).
    std::function<void(int CodVenda)> AtualizaDocumentosVinculados;
};
inline TPassosFechamento PassosFechamento;

// ---- The payment grid ---------------------------------------------------------

struct TFormaFechamento {
    int CODIGO = 0;
    QString DESCRICAO;
    QString USA_TEF;
    QString ABRE_GAVETA;
    QString INDICE;
    QString TIPO;
    QString DESCRICAO_ECF;
    QString CONCEDER_DESCONTO;
    velk::Currency VALOR;
};

// CDSFormas: the forms in CODIGO order, two columns shown (description,
// value); only the value is editable.
class TModeloFormas : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { DESCRICAO = 0, VALOR = 1, Colunas = 2 };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& i, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation o, int papel = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& i) const override;
    // A typed value: the locale's decimal comma (or a dot); refused (with
    // the window's message) when it is no number or outside 0..maximum.
    bool setData(const QModelIndex& i, const QVariant& valor, int papel = Qt::EditRole) override;

    void Limpa();
    void Adiciona(const TFormaFechamento& forma);
    void Remove(int linha);
    // Sets a row's value and posts it (the shadow set and the change follow).
    void DefineValor(int linha, velk::Currency valor);
    const std::vector<TFormaFechamento>& Linhas() const { return m_linhas; }

    // Called after each post of a row, with the row.
    std::function<void(const TFormaFechamento&)> AposGravar;
    // Shows a refused value's message.
    std::function<void(const QString&)> ValorRecusado;
    velk::Currency Maximo; // 0: no range

private:
    std::vector<TFormaFechamento> m_linhas;
};

// ---- The window ---------------------------------------------------------------

class TFechaVendaTEF;

class TFrmFechaVenda : public QDialog {
    Q_OBJECT
public:
    explicit TFrmFechaVenda(QWidget* parent = nullptr);
    ~TFrmFechaVenda() override;

    // The last change computed.
    velk::Currency TrocoJanela;
    // Show the change display when the window closes.
    bool MostrarTroco = false;
    // Set by the card-message window when Esc is pressed.
    bool fCancelado = false;
    bool Ativa = false;
    bool fopvale = false;

    // The card-payment component FisTEFD with the window's answers to it.
    std::unique_ptr<TFechaVendaTEF> TEF;

    TModeloFormas CDSFormas;
    // dsF: the value posted for each form code.
    QMap<int, velk::Currency> dsF;
    QTimer Timer1;

    void FormasPagamento();
    void CalculaTroco() { CalcTrocoTemp(); }
    void CalcTrocoTemp();
    // Also prepares the card rows for the card-payment step.
    velk::Currency TotalizaFormasPagamento(const QString& sTipo);
    void FormasComDesconto();
    void PanelDescontos(bool Valor);
    // The discount given: the panel closes and the grid takes the amount.
    void FechaPanelDescontos();
    int EfetuaPagamentos();
    int TotalizaCupom();
    void FazPagamentosVirtuais();
    int FechaCupom();
    void AbreGavetaFormas();
    void AtualizaVenda();
    // AtualizaEstoque and AtualizaDavVELK of the window, on the dedicated
    // connections of the data modules.
    void AtualizaEstoque();
    void AtualizaDavVELK(int iAux);

    void BtnOkClick();
    void EdtValorDescontoExit();
    void EdtPercentualDescontoExit();

    Ui::TFrmFechaVenda ui;

    // Payments, change row and cash movement of the sale in one transaction,
    // before the receipt is issued; false (after the message) when not stored.
    bool GravaFechamento();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void done(int r) override;

private:
    void FormCreate();
    void FormShow();
    bool FormClose(); // false: the close is refused
    void Timer1Timer();
    void TeclaF3();
    void TeclaF4();
    bool GradeKeyDown(QKeyEvent* tecla);
    void VoltaGrade();
    velk::Currency ValorDoCampo(const QLineEdit* campo) const;
    velk::Currency Falta() const; // amount due
    void Mensagem(const QString& texto, const QString& tipo) const;
    velk::Currency TrocoDosPagamentos() const;
    // The closed sale's receipt, printed or declined, then marked handled.
    void ImprimeDANFE(int venda);

    bool m_fechando = false;
};

// The one closing window while it exists.
inline TFrmFechaVenda* FrmFechaVenda = nullptr;

// Registers "TFrmFechaVenda" (created for each closing, shown modally,
// released after) and its preparation at the main window's show. Run at
// program start.
void RegistraJanelaFechaVenda();
