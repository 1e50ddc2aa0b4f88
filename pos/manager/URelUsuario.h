#pragma once
// "Movimentação por período": a 40-column text report of one user's movement
// at this terminal over a range of days, previewed and printed on the receipt
// printer.
#include "UCurrency.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

struct TMovimentoForma {
    QString DESCRICAO;
    QString TIPO;
    velk::Currency TOTAL;
    velk::Currency SAIDAS; // outgoing change of the cash ("DN") and voucher ("CV") lines
};

// Everything the report shows.
struct TDadosRelUsuario {
    QString Fantasia;
    QString Cnpj;
    QDateTime Impressao;
    QDate Inicio, Fim;
    int Caixa = 0;
    QString Usuario; // the list item: code + " - " + name
    QList<TMovimentoForma> Movimento;
    velk::Currency Suprimentos, Sangrias, TotalVendas;
    velk::Currency TotalCaixa; // the cash in the drawer (DinheiroEmCaixa)
};

// The movement of `Usuario` in [Inicio 00:00:00, Fim 23:59:59] on the
// terminal and company, read in one transaction (an open one is committed
// first); throws with the driver's text.
void LeMovimentoUsuario(const QSqlDatabase& db, int Usuario, int Caixa, int Empresa,
                        TDadosRelUsuario& dados);
// The report's lines, each at most 40 characters (longer descriptions are not cut).
QStringList LinhasRelUsuario(const TDadosRelUsuario& dados);

class TfrmRelUsuario : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRelUsuario(QWidget* parent = nullptr); // FormCreate

    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    QComboBox* cbUsuario;
    QLineEdit* edtIniData;
    QLineEdit* edtFimData;
    QPushButton* Button1;
};

// Preview of a text report on the receipt printer: pages of `linhasPagina`
// lines and 40 columns in a fixed-pitch font; "Imprimir" sends the lines,
// accents transliterated, to the cash receipt printer.
class TfrmPreviewTexto : public QDialog {
    Q_OBJECT
public:
    TfrmPreviewTexto(const QStringList& linhas, int linhasPagina, QWidget* parent = nullptr);
    void Imprimir();

private:
    QStringList FLinhas;
    int FLinhasPagina;
};
