#pragma once
// Cash withdrawal ("sangria", Tag 0) and addition ("suprimento", Tag 1) of the
// logged-in user, with that user's cash summary of the day.
#include "UCurrency.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// One line of the summary.
struct TLinhaResumoCaixa {
    int COD = 0;
    QString DESCRICAO;
    velk::Currency VALOR;
    QString TIPO; // "Entradas", "Saidas" or "Neutro"
};

struct TResumoCaixa {
    QList<TLinhaResumoCaixa> Linhas;
    velk::Currency Total; // the cash in the drawer (TDinheiroCaixa::Total)
};

// The cash a user's drawer at a terminal and company received and gave out
// in a period. Cards, cheques, credit and vouchers never enter the drawer.
struct TDinheiroCaixa {
    velk::Currency Dinheiro;    // cash payments of the sales not cancelled
    velk::Currency Recebidos;   // paid instalments of the user's sales
    velk::Currency Troco;       // change paid back in cash of those sales
    velk::Currency Suprimentos; // additions
    velk::Currency Sangrias;    // withdrawals
    // What the sales left in cash: payments + instalments - change.
    velk::Currency Vendas() const { return Dinheiro + Recebidos - Troco; }
    // What the drawer holds: that + additions - withdrawals.
    velk::Currency Total() const { return Vendas() + Suprimentos - Sangrias; }
};

// The cash of `Usuario` at the terminal and company in [Inicio, Fim], read in
// the caller's transaction of `db`. The one reckoning of the drawer: the
// withdrawal window and the per-user report both show it. Throws with the
// driver's text.
TDinheiroCaixa DinheiroEmCaixa(const QSqlDatabase& db, const QDateTime& Inicio,
                               const QDateTime& Fim, int Usuario, int Caixa, int Empresa);

// The unpaid instalments of the user's sales in [Inicio, Fim], of every
// terminal: what a credit sale has not yet brought in.
velk::Currency ParcelasAbertas(const QSqlDatabase& db, const QDateTime& Inicio,
                               const QDateTime& Fim, int Usuario);

// The opening moment (DATA_ABRE, HORA_ABRE) of the cash session of the
// terminal and company still open (DATA_FECHA empty) that was opened on or
// before `Data`; nothing when none is. Read in the caller's transaction;
// throws with the driver's text.
std::optional<QDateTime> AberturaCaixaAberto(const QSqlDatabase& db, const QDate& Data, int Caixa,
                                             int Empresa);

// The drawer's period on day `Data`: from the opening of the open cash
// session to the day's end, so that a session that passes midnight keeps its
// evening; the day itself (00:00:00 to 23:59:59) where no session is open.
struct TPeriodoCaixa {
    QDateTime Inicio, Fim;
};
TPeriodoCaixa PeriodoCaixa(const QSqlDatabase& db, const QDate& Data, int Caixa, int Empresa);

// The summary of the drawer on day `Data` (PeriodoCaixa) for the user,
// terminal and company, read in one transaction of `db` (an open one is
// committed first). Throws with the driver's text.
TResumoCaixa ResumoCaixa(const QSqlDatabase& db, const QDate& Data, int Usuario, int Caixa,
                         int Empresa);

// The amount of a money field as a cashier types it: "1.050,00", "1050,00",
// "10,5". A "." only between groups of three digits, at most two decimals
// after the comma, blanks around ignored. Nothing for anything else ("10.50",
// "1.5", "10,505", letters), which a plain Brazilian reading would take as
// thousands or round.
std::optional<velk::Currency> ValorMonetarioDigitado(const QString& texto);

class TFrmEntradaValores : public QDialog {
    Q_OBJECT
public:
    explicit TFrmEntradaValores(int Tag, QWidget* parent = nullptr); // FormCreate

    int Tag() const { return FTag; }
    void ConsultaCaixa(const QDate& Data);
    void BtnOkClick();
    void GravaSangria();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    // The amount typed, when it is Brazilian money with at most two decimals.
    std::optional<velk::Currency> ValorDigitado() const;
    // That amount, 0 when the text is none.
    velk::Currency Valor() const;

    int FTag;
    TResumoCaixa FResumo;
    QLabel* Label1;
    QLineEdit* EdtValor;
    QLineEdit* EdtTotal;
    QTableWidget* Grade;
    QPushButton* BtnOk;
    QPushButton* BtnCancelar;
};
