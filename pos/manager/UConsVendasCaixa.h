#pragma once
// "Total de Vendas do Caixa": the amounts received with each payment form by
// the sales of this terminal authorised in a period, and their net total.
#include "UCurrency.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

struct TTotalForma {
    velk::Currency TOTAL;
    int COD_FORMA = 0;
    QString DESCRICAO;
    QString TIPO;
};

struct TTotaisVendas {
    QList<TTotalForma> Formas; // ordered by description
    velk::Currency Total;      // change forms ("TR", "TV") subtracted
};

// Totals of the authorised, not cancelled sales of the terminal and company
// whose NFCE_DATA_AUT lies in [Inicio, Fim] (both inclusive); with
// `SoData` the date part of NFCE_DATA_AUT is compared with the two dates.
TTotaisVendas TotaisVendasCaixa(const QSqlDatabase& db, const QDateTime& Inicio,
                                const QDateTime& Fim, bool SoData, int Caixa, int Empresa);

class TFrmConsVendasCaixa : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConsVendasCaixa(QWidget* parent = nullptr); // FormCreate

    void CheckHoraClick();
    void BtnOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    QLineEdit* EdtDataIni;
    QLineEdit* EdtDataFin;
    QLineEdit* EdtHoraIni;
    QLineEdit* EdtHoraFin;
    QCheckBox* CheckHora;
    QPushButton* BtnOK;
    QPushButton* BitBtn1;
    QTableWidget* Grade;
    QLineEdit* EdtTotalVendas;
};
