#pragma once
// Product search of the sale screen: the cashier finds a product by code,
// name, barcode, reference or stock and hands it to the sale screen's entry
// line as if typed there. Two twins share this code: TFrmConsProd on the
// terminal's database and TFrmConsProdVelk (UConsProdVelk.h) on the back
// office; each describes its source with a TOrigemProdutos.
#include "ui_UConsProd.h"

#include "UCurrency.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <vector>

// One grid column: record field, title, decimals for numbers (-1 for text).
struct TColunaProduto {
    const char* Campo;
    const char* Titulo;
    int Casas = -1;
    bool Oculta = false;
};

// Where a product search looks and how its results are named.
struct TOrigemProdutos {
    QString Titulo;        // caption without the positive-stock setting
    QString TituloEstoque; // caption with it
    QString SqlBase;       // SELECT ... FROM ... (no WHERE)
    QString Ativo;         // condition of an active product
    // The columns of a search by mode, as SQL and as record fields.
    QString SqlCodigo, SqlNome, SqlBarra, SqlReferencia, SqlEstoque;
    const char *Codigo, *Nome, *Barra, *Estoque;
    QString SqlLojas;           // NOME, ESTOQUE of each store for :COD_PRO
    bool ModoEstoqueLigaFiltro; // "Estoque" switches the positive-stock flag on
    bool BarraObrigatoria;      // Enter requires the barcode (else the code)
    QString SemCodigo;          // the refusal when that field is blank
    bool DuploCliqueComoEnter;  // a double click hands over like Enter (no stock check)
    std::vector<TColunaProduto> Colunas;
    QSqlDatabase (*Banco)();
};

class TFrmConsProdBase : public QDialog {
    Q_OBJECT
public:
    enum Modo { mCodigo, mNome, mCodBarra, mReferencia, mEstoque };

    TFrmConsProdBase(TOrigemProdutos origem, QWidget* parent);
    ~TFrmConsProdBase() override;

    Ui::TFrmConsProd ui;
    // 0: hand the chosen product to the sale screen; other: browse only.
    int Tag = 0;

    Modo ModoAtual() const;
    void DefineModo(Modo m);
    void BtnBuscarClick();
    // Enter in the grid with `Tag` 0 (and F3 / other keys).
    void DBGridKeyDown(int Key);
    void DBGridDblClick();
    // The product rows listed.
    const std::vector<QSqlRecord>& Linhas() const { return m_linhas; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void Preenche();
    void CarregaLojas();
    // The current row; null when none.
    const QSqlRecord* Atual() const;
    // Appends `codigo` (and the quantity prefix) to the sale screen's entry
    // line, enters it there and closes.
    void Entrega(const QString& codigo, bool comQuantidade);
    void PulaParaLetra(QChar letra);
    // The product lacks the code the hand-over needs: said, and true.
    bool SemCodigo(const QSqlRecord& p);

    TOrigemProdutos m_origem;
    QStandardItemModel m_modelo;
    QStandardItemModel m_lojas;
    std::vector<QSqlRecord> m_linhas;
    bool m_fechada = false;
};

class TFrmConsProd : public TFrmConsProdBase {
    Q_OBJECT
public:
    explicit TFrmConsProd(QWidget* parent = nullptr);
};

// The quantity as the entry line takes it before "*": decimal comma, no
// trailing zeros ("3", "1,5").
QString TextoQuantidade(velk::Currency q);
