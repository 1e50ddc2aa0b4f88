#pragma once
// Back-office quote import: the closed sales documents of the back office
// are listed, the operator marks one or more, and each marked document is
// copied into the terminal's quote tables and sold through the sale screen
// (by itself when two or more are marked).
#include "UBanco.h"
#include "ui_UConsOrcamentoVelk.h"

#include <QDialog>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

// CODIGO of the quote written by the last import.
inline int CodOrcamentoImportado = 0;

// The SELECAO column: a check box drawn in the cell, inset by 2 pixels,
// ticked when the value is 1.
class TDelegadoSelecao : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* pintor, const QStyleOptionViewItem& opcao,
               const QModelIndex& indice) const override;
};

class TFrmConsOrcamentoVelk : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConsOrcamentoVelk(QWidget* parent = nullptr);
    ~TFrmConsOrcamentoVelk() override;

    enum Coluna {
        SELECAO,
        NUMERO,
        DATAFECHAMENTO,
        CODFUNC,
        NOMECLI,
        FORMAPGTO, // hidden
        VALORVENDA,
        STATUS,
        NFCE_NUM,
        CODC, // hidden from here on
        DATAMOV,
        DESCONTO,
        ACRECDESCONT,
        Colunas
    };

    int Tag = 0;
    Ui::TFrmConsOrcamentoVelk ui;
    QStandardItemModel Lista;
    QStandardItemModel Pagamentos;
    QStandardItemModel Itens;
    bool ListaAberta = false;

    void ComboConsChange();
    void BtnOkClick();
    void Button1Click();
    void chk_selecionar_todosClick();
    // Toggles SELECAO of the current row.
    void AlternaSelecao();
    void AtualizaDetalhes();
    // Copies the document of the current row (number NDAV) into the quote tables.
    void ImportaDAV(const QString& NDAV);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void done(int r) override;

private:
    void FormShow();
    void FormClose();
    QVariant ValorAtual(int coluna) const;
    // The import's own connection to the terminal database: its transaction
    // stays apart from the user connection, where the product and client
    // refreshes commit while the import runs.
    QSqlDatabase Local();
    TConexaoFirebird m_local{QStringLiteral("ImportaDAV")};
    TDelegadoSelecao m_selecao;
};
