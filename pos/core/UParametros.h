#pragma once
// Settings window of the point of sale: company settings (PARAMETROS), the
// terminal's row of CAIXA, the company logo, the local keys of CONF.INI and
// the terminal's payment forms. Saving writes everything at once and updates
// the terminal's state, so the rest of the program works with the new values
// without a restart. It also fetches the certificate and company data from
// the back office and tests the scale.
#include "ui_UParametros.h"

#include "UFisBAL.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

class TfrmParametros : public QDialog {
    Q_OBJECT
public:
    explicit TfrmParametros(QWidget* parent = nullptr);
    ~TfrmParametros() override;

    // Loads every field from CONF.INI, PARAMETROS, the company state, the
    // terminal's CAIXA row, its payment forms and CONFIG_PIX.
    void CarregaDados();
    // The printer list (CUPS queues, network names left out), the model and
    // paper of the terminal, and the name of the system's default printer.
    void AtualizaImpressoras();

    // "&Gravar": saves and closes; an error keeps the window open.
    void cmd_gravarClick();
    // "&Sair": closes without saving.
    void cmd_sairClick();
    // Either certificate button: the back-office import of company,
    // certificate and terminal settings, then a reload.
    void cmd_atualiza_certificadoClick();

    void cmd_local_xmlClick();
    void cmd_db_velkClick();
    void cmd_logo_principalClick();
    void cmd_logo_restauranteClick();
    void cmd_logo_nfceClick();
    void chk_copia_xmlClick();
    void chk_estoque_negativoClick();
    void cmb_digitos_balancaChange();

    // Payment forms.
    void cmd_ativar_formaClick();
    void cmd_desativar_formaClick();
    void cmd_adicionar_formaClick();
    void cmd_gravar_formaClick();
    void cmd_cancelar_formaClick();

    // Scale test.
    void cmd_ativar_balancaClick();
    void cmd_desativar_balancaClick();
    void cmd_ler_pesoClick();
    // OnLePeso of the window's scale.
    void BalancaLePeso(double Peso, const QByteArray& Resposta);
    TFisBAL& Balanca() { return m_balanca; }

    // The example label of a weighed-item barcode for that many code digits.
    static QString ExemploBalanca(int digitos);
    // A scale's raw answer as the test shows it: printable characters each
    // followed by a blank, every other one as "#" + its code + a blank.
    static QString RespostaLegivel(const QByteArray& Resposta);

protected:
    void showEvent(QShowEvent* event) override;
    // Every way of closing (buttons, close box, Esc) passes here.
    void done(int resultado) override;

private:
    void FormShow();
    void FormClose();
    void CarregaFormas();
    // CarregaDados and CarregaFormas from an event: an error is shown.
    void Recarrega();
    void AtualizaFormas();
    void FechaNovaForma();
    void MudaFormaAtiva(bool ativa);
    void EstadoBalanca(bool ativa);
    void MostraLogo(QLabel* destino, const QString& arquivo);
    QString EscolheLogo(const QString& titulo, QLineEdit* campo, QLabel* preview);

    Ui::TfrmParametros ui;
    TFisBAL m_balanca;
};

// The names of the fiscal component's enumerations that the settings lists
// show, in enumeration order.
QStringList NomesSSLType();
QStringList NomesSSLCryptLib();
QStringList NomesSSLHttpLib();
QStringList NomesSSLLib();
QStringList NomesSSLXmlSignLib();
QStringList NomesVersaoDF();
QStringList NomesVersaoQrCode();
