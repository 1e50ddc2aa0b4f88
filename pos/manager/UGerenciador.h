#pragma once
// The NFC-e manager: the list of the terminal's receipts with their status,
// and everything done to a receipt after the sale from that list (sending the
// pending ones, reprint and XML restore, e-mail, the accountant's package,
// support repairs). Opened modally by the main menu and the sale screen
// through the window registry.
#include "UGerenciadorDados.h"
#include "UImageList.h"
#include "ui_UGerenciador.h"

#include <QDialog>
#include <QMenu>
#include <QString>
#include <optional>

class TFrmGerenciador : public QDialog {
    Q_OBJECT
public:
    explicit TFrmGerenciador(QWidget* parent = nullptr);
    ~TFrmGerenciador() override;

    Ui::TFrmGerenciador ui;
    TImageList Imagens{this};
    TModeloNFce QNFce{&Imagens};
    QMenu PopupMenu1;

    // ---- The list ---------------------------------------------------------------
    void FormShow();
    void FormClose();
    // Esc and the Enter moves of the fields; true when the key was taken.
    bool FormKeyDown(QObject* alvo, int Key);
    void BtnOkClick();
    void ComboChange();
    void Image2Click();  // legend "Todas"
    void Image1Click();  // legend "Enviadas"
    void Image3Click();  // legend "Canceladas"
    void Image11Click(); // legend "Não autorizadas"
    void rb_autClick();
    void rb_emiClick();
    void DBGrid1DblClick();
    void cmd_suporteClick();
    void cmd_sair_suporteClick();
    // The current row; null when the list is empty.
    const TLinhaNFce* Atual() const;

    // ---- Sending --------------------------------------------------------------
    void cmd_consulta_webserverClick();
    void cmd_valida_nfceClick();
    void cmd_enviar_pendentesClick();

    // ---- Consulting the tax authority (UConsultaNFCe.cpp) -----------------------
    void cmd_consultar_pendentesClick();
    void EnvioConsultaNFCe(); // the current row
    void cmd_consultar_nfceClick();
    void cmd_atualiza_protocoloClick();

    // ---- Reprint and stored XML ------------------------------------------------
    void cmd_imprimir_nfceClick();
    // Writes the stored XML of the current row's receipt to its files; true
    // when written.
    bool RecuperaXMLBanco(int Numero, const QString& Cancelada);
    void C1Click();
    void img_open_xmlClick();

    // ---- E-mail and the accountant's package ----------------------------------
    void cmd_enviar_xmlClick();
    void cmd_enviar_xml_contClick();
    void chk_gera_pdfClick();

    // ---- Support tools ----------------------------------------------------------
    void C2Click();
    void Z1Click();
    void R1Click();
    void E1Click();
    void cmd_comparar_xmlClick();
    void cmd_importar_xmlClick();

    // ---- Cancelling and voiding (UCancelaNFCe, UInutilizaNFCe) --------------
    void cmd_cancela_nfceClick();
    void cmd_inutilizar_nfceClick();

    // Name of the accountant's package (without ".zip") for the dates as shown.
    static QString NomePacote(const QString& razao, int caixa, const QString& dataIni,
                              const QString& dataFin);
    // File of a receipt's XML for a date (the receipt folder of that month).
    static QString ArquivoNFe(const QDateTime& data, const QString& chave);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int resultado) override;
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    bool SaiDoRecuperaXMLParaConsultar();
    void Preset(bool autorizacao, TFiltroNFce filtro, bool periodo);
    void HabilitaPeriodo(bool sim);
    void AtualizaLinhaAtual();
    // Empty when the receipt ends authorised or cancelled (or is not one to
    // consult); otherwise its number with the authority's answer.
    QString EnvioConsultaNFCe(const TLinhaNFce& linha);
    // Without a mail server the manager is told so, `complemento` added,
    // before any question; true then.
    bool RecusaSemServidorEmail(const QString& complemento);
    // "Validar e Enviar": names the receipt and its protocol once authorised.
    void AvisaEnvioAutorizado(int codVen);
    bool RecuperaXMLBanco(const TLinhaNFce& linha, const QString& Cancelada);
    bool SuporteOuRecusa();
    void ConfiguraMail(const QString& remetenteNome);
    void ImprimeArquivo(const TLinhaNFce& linha, const QString& arquivo);

    bool FMostrado = false;
};

// The window while it is open; null otherwise.
inline TFrmGerenciador* FrmGerenciador = nullptr;

// Registers the manager with the window registry (program start).
void RegistraJanelasGerenciador();

// One line of text asked in an input box that shows its proposed text whole;
// nothing on Cancel.
std::optional<QString> PerguntaTexto(const QString& titulo, const QString& rotulo,
                                     const QString& inicial);
