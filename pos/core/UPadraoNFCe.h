#pragma once
// Main menu window: the application's main form. Created first; its creation
// synchronises the clock and checks the computer date; showing it loads the
// terminal and company settings.
#include "ui_UPadraoNFCe.h"

#include <QMainWindow>
#include <QString>
#include <exception>
#include <memory>

class TfrmTroco;

class QLabel;

class TFrmPadraoNFCe : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmPadraoNFCe(QWidget* parent = nullptr); // FormCreate
    ~TFrmPadraoNFCe() override;

    // Panels of the status bar SB: 0 "Usuário", 1 user, 2 "Empresa", 3 company,
    // 4 date, 5.
    void SetPainel(int indice, const QString& texto);
    QString Painel(int indice) const;

    void BuscaDados();
    void ConfiguraMenu();
    static bool Is4DigitYear();
    void BloqueiaUso();
    void MostraConec();
    void MostraDesco();
    // Any exception that reaches the application's handler: logged, no message.
    void ApplicationEvents1Exception(const std::exception& E);

    // Menu and button handlers.
    void VenZeroClick();
    void AvisoImpClick();
    void A2Click();
    // "Configurações do sistema": the settings window, modally.
    void C1Click();
    void SelCliClick();
    void Sel_RecXMLClick();
    void Reestruturar_NFCeClick();
    void Sinc_VELKClick();
    void Sinc_userClick();
    void AtualizaEstoque2Click();
    void AtualizaClientesClick();
    void Image1Click();
    // "Vendas": the sale screen (through the window registry) once the cash
    // session of the day is open, otherwise the cash-opening window.
    void M001_Click();
    // Cash session and reports of the manager library, through the registry.
    void L001Click(); // "&Abertura do Caixa"
    void L007Click(); // "&Fechamento do Caixa"
    void L013Click(); // "&Sangria"
    void L014Click(); // "Su&primento"
    void otaldeVendas1Click();
    void RelatrioporUsurio1Click();
    void C000Click(); // release notes
    // Menu item "VenZero" marked as the sale screen's F1 leaves it.
    void MarcaVenZero(bool marcado);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void SincronizaRelogio();
    void MantemPendentesDesabilitados();
    // Entries whose windows other libraries register: enabled once they exist.
    void HabilitaJanelasRegistradas();

    Ui::TFrmPadraoNFCe ui;
    QLabel* FPaineis[6] = {};
    // The change display, created at the first show and kept (frmTroco).
    std::unique_ptr<TfrmTroco> m_troco;
};

// A terminal without CAIXA row: tells the operator ("Caixa não encontrado!",
// `TextoReinicio`, the terminal code), registers the terminal with its code as
// series, starts the program again and ends this process.
[[noreturn]] void CadastraCaixaEReinicia(const QString& TextoReinicio);

// Starts the backup program on the terminal database of this run (the
// multi-company choice, or CaminhoBancoServer of CONF.INI).
void IniciaBackupVELK();

// The main window; null until the program main creates it.
inline TFrmPadraoNFCe* FrmPadraoNFCe = nullptr;
