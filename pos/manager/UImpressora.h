#pragma once
// "Configurar impressora NFC-e": the receipt printer of this terminal (a CUPS
// queue), its POS printer model and the paper width, stored in the CAIXA row
// and in the running program's state.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

// The installed printers as offered: names holding two backslashes in a row
// (printers shared from another computer) are left out.
QStringList ImpressorasOferecidas(const QStringList& instaladas);
// The program's current printer: the system's default queue.
QString ImpressoraPadrao();

class TfrmImpressora : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImpressora(QWidget* parent = nullptr);

    void cmd_atualizarClick();
    void cmd_okClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    QLineEdit* txt_print_win;
    QComboBox* cmb_print;
    QComboBox* cmb_Modelo;
    QComboBox* cmb_Tamanho;
    QPushButton* cmd_atualizar;
    QPushButton* cmd_ok;
    QPushButton* cmd_cancel;
};
