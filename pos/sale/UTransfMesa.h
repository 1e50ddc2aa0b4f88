#pragma once
// Moves a whole tab or one item from one table to another; an occupied
// destination joins the two tabs. Opened with F8 of the table service window.
#include "UMesas.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

class TFrmTransfMesa : public QDialog {
    Q_OBJECT
public:
    explicit TFrmTransfMesa(QWidget* parent = nullptr);

    QLineEdit* EdtOrigem = nullptr;
    QLineEdit* EdtDestino = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnSair = nullptr;
    QPushButton* BtnTransfTudo = nullptr;
    QPushButton* BtnTransfItem = nullptr;
    QTableWidget* DBGrid1 = nullptr;
    int iedtOrigem = 0;
    int iedtDestino = 0;
    // Items of the origin tab, loaded by OK.
    QVector<TLinhaItemMesa> QBuscaItensOrigem;

    void BtnOKClick();
    void BtnTransfTudoClick();
    void BtnTransfItemClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    // CODIGO of the table's open tab, 0 when none (or on an error, said).
    int MesaAberta(int mesa);
    // Field checks and the open tabs of both tables; false when it cannot go on.
    bool PreparaTransferencia(int& contaOrigem, int& contaDestino);
    void AjustaDataAbertura(int contaOrigem, int contaDestino);
    void EdtDestinoExit();
    bool m_carregado = false;
};
