#pragma once
// The quick-key dialog of the table service: the group of up to ten products
// of one letter key; the digit keys pick products (and their quantities),
// the letter again confirms.
#include "UCurrency.h"

#include <QDialog>
#include <QVector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;

// One product chosen.
struct TProdutos {
    int CodigoProduto = 0;
    velk::Currency Quantidade;
    velk::Currency Valor;
    int CodICMS = 0;
    QString Unidade;
    QString DescCupom;
    QString codigoBarras;
};

class TfrmGrupoTeclas : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGrupoTeclas(QWidget* parent = nullptr);

    // The group's key, set before showing.
    QChar Tecla;
    // A quantity edit is being typed in.
    bool Foco = false;
    // The result of an OK.
    QVector<TProdutos> Produtos;

    QFrame* P[10] = {};
    QCheckBox* C[10] = {};
    QLineEdit* E[10] = {};
    QLineEdit* Q[10] = {};
    QLabel* lblStatus = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void FormShow();
    // A key while no quantity is typed; true when used.
    bool Teclado(QKeyEvent* event);
    void Marcado(int n, bool marcado);
    void Confirma();
};
