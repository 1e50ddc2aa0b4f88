#pragma once
// Amounts the guests pay in advance on a tab, optionally typed in a foreign
// currency (converted to reais by its quote). Opened with Ctrl+A of the table
// service window for the tab shown.
#include "UCurrency.h"

#include <QDialog>
#include <QVector>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

class TfrmAdiantamentosMesa : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAdiantamentosMesa(QWidget* parent = nullptr);

    int CodigoDaMesa = 0;

    QComboBox* cbbMoedas = nullptr;
    QLineEdit* edtValor = nullptr;
    QLineEdit* edtDescricao = nullptr;
    QLabel* lblMoeda = nullptr; // the currency symbol of the amount
    QTableWidget* DBGrid1 = nullptr;

    struct TAdiantamento {
        int ORDEM = 0;
        QString DESCRICAO;
        velk::Currency VALOR;
    };
    QVector<TAdiantamento> IBAd;

    void Reinicia(); // F2
    void Adiciona(); // F3

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void Releitura();
    void MoedaEscolhida(int indice);
    void ApagaAtual();
};
