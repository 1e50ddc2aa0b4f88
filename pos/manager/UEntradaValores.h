#pragma once
// Cash withdrawal ("sangria", Tag 0) and addition ("suprimento", Tag 1) of the
// logged-in user, with that user's cash summary of the day.
#include "UCurrency.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QString>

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
    velk::Currency Total; // cash total: payment lines + additions - withdrawals
};

// The summary of the day `Data` for the user, terminal and company, read in
// one transaction of `db` (an open one is committed first). Throws with the
// driver's text.
TResumoCaixa ResumoCaixa(const QSqlDatabase& db, const QDate& Data, int Usuario, int Caixa,
                         int Empresa);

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
