#pragma once
// The tab list of the table service (F7): open, closed, cancelled or all tabs
// of a period, with how long each was (or is) open and the sum of their totals.
#include "UCurrency.h"

#include <QDateTime>
#include <QDialog>
#include <QVector>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFrmConsMesasAbertas : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConsMesasAbertas(QWidget* parent = nullptr);

    QPushButton* BtnAbertas = nullptr;
    QPushButton* BtnFechadas = nullptr;
    QPushButton* BtnCanceladas = nullptr;
    QPushButton* BtnTodas = nullptr;
    QDateEdit* EdtDataIni = nullptr;
    QDateEdit* EdtDataFin = nullptr;
    QTableWidget* DBGrid1 = nullptr;
    QLineEdit* EdtTotal = nullptr;

    enum class Filtro { Abertas, Fechadas, Canceladas, Todas };
    void Lista(Filtro f);

    // CALC_STATUS and CALC_TEMPO of a row.
    static QString CalcStatus(int status);
    static QTime CalcTempo(int status, const QDateTime& abertura, const QDateTime& fechamento,
                           const QDateTime& agora);

protected:
    void showEvent(QShowEvent* event) override;
};
