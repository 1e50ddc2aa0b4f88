#pragma once
// Card and cheque payments of the closing window through the card-payment
// component: which grid rows become card operations and in what order, up to
// two cards per sale, approval and refusal, the cash-back, and the answers
// the window gives to the component's events (operator and customer
// messages, menus and typed fields of the interactive client, waiting and
// cancel, keyboard lock, and the fiscal-device commands, which this system
// answers itself because it has no fiscal printer).
#include "UCurrency.h"
#include "UFisTEFD.h"

#include <QString>

class QPushButton;
class TFrmFechaVenda;

// Card working values of one confirmation, prepared by the window's
// TotalizaFormasPagamento and reset at each OK.
inline velk::Currency ValorCartao1, ValorCartao2, ValorChequeTEF;
inline QString IndiceCartao1, IndiceCartao2, IndiceChequeTEF, DescricaoCartao1;
inline int CodFormaCartao1 = 0;
inline int QtdeCartoesTEF = 0;

class TFechaVendaTEF {
public:
    explicit TFechaVendaTEF(TFrmFechaVenda& janela);
    ~TFechaVendaTEF();
    TFechaVendaTEF(const TFechaVendaTEF&) = delete;
    TFechaVendaTEF& operator=(const TFechaVendaTEF&) = delete;

    velk::TFisTEFD FisTEFD;
    // The window's own cancel of a running card operation (hidden).
    QPushButton* bCancelarResp;
    // The hint of the running wait.
    QString Dica;
    // A card or cheque went through the component in this confirmation.
    bool CartaoUsado = false;

    void ModoCartaoUnico();
    // Step 2 of the confirmation: the card values back to 0.
    void NovaConfirmacao();
    // The card rows of the grid for the total asked ("CC", "CA", "CD").
    void PreparaCartoes(const QString& sTipo);
    // A second card refused while one is pending: the confirmation was given up.
    bool Abandonada() const { return FAbandonada; }
    // Step 14: cheque consultation and cards. False: the confirmation stops
    // here (the window was closed or its controls already set).
    bool PagamentosCartao();
    // Step 17 before the receipt closes: the cash-back of the last card.
    void Saque();
    // The receipts of the pending card answers.
    void ImprimePendentes();
    // Closing the window with a first card pending answered Yes: the pending
    // transactions are undone.
    void CancelaPendentes();
    void FechaJanelasEspera();
    // The main menu's card administration.
    void Administracao();

private:
    class TPasso;
    void LigaEventos();
    // The interactive client's store, server and terminal from the terminal.
    void ConfiguraTerminal();
    void Inicializa();
    void Cheque();
    void Cartoes();
    void Recalcula();
    // The grid row of a payment index: its description to the authority and
    // its form code (the first card's when no row carries that index).
    QString DescricaoECF(const QString& indice) const;
    int CodigoForma(const QString& indice) const;
    void Mensagens();
    void MostraRespostas(const QString& titulo, velk::TFisTEFDRespostasPendentes& respostas);
    bool Interativo() const;
    void CriaMenTef();

    TFrmFechaVenda& FJanela;
    bool FAbandonada = false;
    QString FMsgOperador, FMsgCliente;
    // During a card step: what the fiscal-device answers describe.
    bool FNoPasso = false;
    velk::Currency FSubtotalPasso, FValorPasso, FRegistradoPasso;
};

// Registers "AdministracaoTEF", the main menu's card administration. Run at
// program start.
void RegistraAdministracaoTEF();
