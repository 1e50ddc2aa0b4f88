#pragma once
// Picking the items of a table tab to bill: one row per item with a check box
// and the quantity to bill. The sale screen sells the rows picked and writes
// back their number in the sale; the closing takes the billed quantities off
// the tab. The window therefore lives until the sale screen returns.
#include "UCurrency.h"
#include "ui_UVendeItens.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class TListaItens;
class TfrmSelecionaItens;

// One item of the tab and its row in the window.
class TItemConta {
public:
    TItemConta(TListaItens& lista, int indice);
    ~TItemConta();
    TItemConta(const TItemConta&) = delete;
    TItemConta& operator=(const TItemConta&) = delete;

    int Ordem() const { return FOrdem; }
    void SetOrdem(int valor);
    int Cod_pro() const { return FCod_pro; }
    void SetCod_pro(int valor);
    const QString& Descricao() const { return FDescricao; }
    void SetDescricao(const QString& valor);
    velk::Currency Quant() const { return FQuant; }
    void SetQuant(velk::Currency valor);
    // The quantity to bill, as the row's edit holds it (the tab's quantity
    // when the edit holds no number).
    velk::Currency QauntEdit() const;
    void SetQauntEdit(velk::Currency valor);
    // The row's check box.
    bool Selecionado() const;
    void SetSelecionado(bool valor);

    int CodIcms = 0;
    velk::Currency Valor;
    QString Unidade;
    QString CodigoBarras;
    bool CanceladoNoCupom = false;
    int OrdemCupom = 0;

    QCheckBox* FCheckBox = nullptr;
    QLabel* FLabel = nullptr;
    QLineEdit* FEdt = nullptr;

private:
    void Mostra();

    TListaItens& FLista;
    QFrame* FPainel = nullptr;
    int FOrdem = 0;
    int FCod_pro = 0;
    QString FDescricao;
    velk::Currency FQuant;
};

class TListaItens {
public:
    TListaItens(TfrmSelecionaItens& form, int casasDecimais);

    TItemConta& Novo();
    TItemConta& GetItensPedido(int indice) { return *FItens.at(size_t(indice)); }
    int Count() const { return int(FItens.size()); }
    int QuantidadeSelecionada() const;
    // The first item sold as item n of the sale; null when none.
    TItemConta* BuscaItemOrdemCupom(int n);

    int CodigoConta = 0;
    // "0." followed by one "0" per decimal of the terminal's quantities.
    const QString& FormatDisplay() const { return FFormatDisplay; }
    int CasasDecimais() const { return FCasas; }
    TfrmSelecionaItens& Form() { return FForm; }

private:
    TfrmSelecionaItens& FForm;
    QString FFormatDisplay;
    int FCasas = 3;
    std::vector<std::unique_ptr<TItemConta>> FItens;
};

class TfrmSelecionaItens : public QDialog {
    Q_OBJECT
public:
    // Reads the terminal's quantity decimals (CasasDecimaisQtd).
    explicit TfrmSelecionaItens(QWidget* parent = nullptr);
    ~TfrmSelecionaItens() override;

    Ui::TfrmSelecionaItens ui;
    std::unique_ptr<TListaItens> ListaItens;

    // Builds the row of a new item (called by TItemConta).
    QFrame* NovaLinha(int indice, QCheckBox*& check, QLabel*& label, QLineEdit*& edit);
    // Puts the quantity of a row back when it exceeds the item's; false then.
    bool ConfereQuantidade(int indice);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void FormShow();
    void MarcaTodos(bool marcado);
    QString FormatoQuantidade(velk::Currency valor) const;
    friend class TItemConta;
};

// The selection window from F3 of the tables until its sale screen returns.
inline TfrmSelecionaItens* frmSelecionaItens = nullptr;
