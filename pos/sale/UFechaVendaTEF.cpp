/*
 * Takes the card and cheque amounts of the closing window's grid through the TEF component and
 * registers what it approves as payments of the sale. PreparaCartoes first copies the grid rows
 * into the amount and index fields; PagamentosCartao then runs the cheque and the cards from those
 * fields. During each operation the component calls back into the handlers set by LigaEventos,
 * which register payments, answer as a fiscal device and show messages. TEFPendente, TEFConcluido
 * and PagamentosRegistrados carry the outcome between steps, while a TPasso object marks the time
 * in which those answers belong to a running card step.
 */
#include "UFechaVendaTEF.h"

#include "UCaminhos.h"
#include "UConfIni.h"
#include "UConfInstalacao.h"
#include "UDM.h"
#include "UDialog.h"
#include "UECF.h"
#include "UEntradaTef.h"
#include "UFechaVenda.h"
#include "UFisTEFDCliSiTef.h"
#include "ULog.h"
#include "UMenTef.h"
#include "UModal.h"
#include "UPagamentosEfetuados.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <functional>

using velk::Currency;
using velk::TFisTEFDInfoECF;
using velk::TFisTEFDOperacaoMensagem;
using velk::TFisTEFDTipo;

namespace {

const Currency Zero;

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Modal results the component reads back from a message.
constexpr int mrOk = 1;
constexpr int mrNo = 7;

// A step of the component whose failure the operator must see; the caller
// goes on.
void MostraFalha(const QString& contexto, const std::function<void()>& passo) {
    // Catches std::exception only; any other type still reaches the caller.
    try {
        passo();
    } catch (const std::exception& e) {
        GravaLog(contexto + QStringLiteral(": ") + Texto(e));
        MostraMensagem(Texto(e), TituloVELK(), QStringLiteral("ERRO"));
    }
}

// The kind of the terminal's card settings (gpCliSiTef is 4).
TFisTEFDTipo TipoDoTerminal() {
    return static_cast<TFisTEFDTipo>(TipoTEF);
}

} // namespace

// While it lives the fiscal-device answers describe this confirmation's card
// step: a sale in payment until the component has registered the step's
// payments, then a free device.
class TFechaVendaTEF::TPasso {
public:
    // Takes the amount of the whole step, not of one card. With 30.00 still pending and a step of
    // 50.00, FSubtotalPasso becomes 80.00 while FValorPasso stays 50.00. Steps must not be nested,
    // since the destructor clears FNoPasso without restoring an earlier value.
    TPasso(TFechaVendaTEF& tef, Currency valor) : FTEF(tef) {
        FTEF.FNoPasso = true;
        FTEF.FValorPasso = valor;
        FTEF.FRegistradoPasso = Zero;
        // Approved answers still pending from an earlier step are part of
        // what the component sees as paid in this sale.
        FTEF.FSubtotalPasso = FTEF.FisTEFD.RespostasPendentes().TotalPago() + valor;
    }
    ~TPasso() {
        FTEF.FNoPasso = false;
        // Nothing is left for the cancel button once the operation returned
        // (the interactive client shows it for its waits and never hides
        // it); left shown it would keep Esc from closing the window.
        FTEF.bCancelarResp->hide();
    }
    TPasso(const TPasso&) = delete;
    TPasso& operator=(const TPasso&) = delete;

private:
    TFechaVendaTEF& FTEF;
};

TFechaVendaTEF::TFechaVendaTEF(TFrmFechaVenda& janela) : FJanela(janela) {
    // The window is the parent and so owns the button; this class only keeps a pointer and does
    // not delete it.
    bCancelarResp = new QPushButton(QStringLiteral("Cancelar"), &janela);
    bCancelarResp->setObjectName(QStringLiteral("bCancelarResp"));
    bCancelarResp->setGeometry(janela.width() - 110, janela.height() - 40, 100, 30);
    bCancelarResp->hide();
    // The click only raises a flag. OnAguardaResp reads it on the component's next call and asks
    // for the interruption there.
    QObject::connect(bCancelarResp, &QPushButton::clicked, &janela,
                     [this] { FJanela.fCancelado = true; });

    const ConfInstalacao::TIdentificacaoTEF id = ConfInstalacao::IdentificacaoTEF();
    FisTEFD.Identificacao.SetNomeAplicacao(id.Aplicacao);
    FisTEFD.Identificacao.SetVersaoAplicacao(QStringLiteral("1.0"));
    FisTEFD.Identificacao.SetSoftwareHouse(id.SoftwareHouse);
    FisTEFD.Identificacao.SetRazaoSocial(id.RazaoSocial);
    FisTEFD.SetAutoAtivarGP(true);
    FisTEFD.SetAutoEfetuarPagamento(false);
    FisTEFD.SetAutoFinalizarCupom(true);
    FisTEFD.SetEsperaSTS(7);
    FisTEFD.SetPathBackup(velk::MapeiaCaminho(QStringLiteral("C:\\VELKFRENTE\\TEFBck")));
    FisTEFD.TEFCliSiTef().ArqLOG = velk::MapeiaCaminho(QStringLiteral("CliSiTef.log"));
    // The handlers capture this, so the object must stay at the same address and alive for as long
    // as the component can call them.
    LigaEventos();
}

TFechaVendaTEF::~TFechaVendaTEF() {
    FechaJanelasEspera();
    delete frmMenTef;
}

// Separates the clients that talk to the operator through prompts and menus from the kinds served
// by the waiting window in OnAguardaResp. It reads the component's current kind, not the
// terminal's setting.
bool TFechaVendaTEF::Interativo() const {
    const TFisTEFDTipo gp = FisTEFD.GPAtual();
    return gp == TFisTEFDTipo::gpCliSiTef || gp == TFisTEFDTipo::gpVeSPague;
}

void TFechaVendaTEF::ModoCartaoUnico() {
    FisTEFD.SetMultiplosCartoes(false);
    FisTEFD.SetNumeroMaximoCartoes(0);
}

// Clears what PreparaCartoes collected and lifts FAbandonada. TEFPendente is left as it is, so a
// first card approved in an earlier confirmation still counts against the limit of two.
void TFechaVendaTEF::NovaConfirmacao() {
    ValorCartao1 = ValorCartao2 = ValorChequeTEF = Zero;
    IndiceCartao1.clear();
    IndiceCartao2.clear();
    IndiceChequeTEF.clear();
    DescricaoCartao1.clear();
    CodFormaCartao1 = 0;
    QtdeCartoesTEF = 0;
    FAbandonada = false;
    CartaoUsado = false;
}

// ---- Which rows are cards --------------------------------------------------------

void TFechaVendaTEF::PreparaCartoes(const QString& sTipo) {
    const QString tipo = sTipo.trimmed();
    const bool cheque = tipo == u"CC";
    if (FAbandonada || (!cheque && tipo != u"CA" && tipo != u"CD"))
        return;
    // Amounts and count start again on each accepted call, so calling twice for the same grid does
    // not count a row twice.
    ValorCartao1 = ValorCartao2 = ValorChequeTEF = Zero;
    QtdeCartoesTEF = 0;
    for (const TFormaFechamento& f : FJanela.CDSFormas.Linhas()) {
        if (f.USA_TEF != u"S" || f.VALOR <= Zero)
            continue;
        if (cheque) {
            ValorChequeTEF = f.VALOR;
            IndiceChequeTEF = f.INDICE;
            continue;
        }
        ++QtdeCartoesTEF;
        if (QtdeCartoesTEF == 1) {
            ValorCartao1 = f.VALOR;
            IndiceCartao1 = f.INDICE;
            CodFormaCartao1 = f.CODIGO;
            DescricaoCartao1 = f.DESCRICAO;
            // With multiple-card mode already on, the setting is kept; otherwise the card limit is
            // put back to 0.
            if (!FisTEFD.MultiplosCartoes())
                ModoCartaoUnico();
        } else if (QtdeCartoesTEF == 2) {
            // An approved card is already waiting, so a new pair would exceed two. FAbandonada
            // then makes later calls return at once until NovaConfirmacao, which keeps the message
            // from repeating; ValorCartao2 stays zero.
            if (TEFPendente) {
                FAbandonada = true;
                ShowMessage(QStringLiteral("Você já tem TEFs autorizados!\rLimite de TEFs 2."));
                FJanela.ui.BtnOk->setEnabled(true);
                FJanela.FormasPagamento();
                FJanela.CalculaTroco();
                return;
            }
            ValorCartao2 = f.VALOR;
            IndiceCartao2 = f.INDICE;
            FisTEFD.SetMultiplosCartoes(true);
            FisTEFD.SetNumeroMaximoCartoes(2);
        }
    }
}

// The first row with this index wins; an index that is not in the grid gives an empty text.
QString TFechaVendaTEF::DescricaoECF(const QString& indice) const {
    for (const TFormaFechamento& f : FJanela.CDSFormas.Linhas())
        if (f.INDICE == indice)
            return f.DESCRICAO_ECF;
    return {};
}

// Falls back to the first card's form, so a payment whose index matches no row still gets a form
// code.
int TFechaVendaTEF::CodigoForma(const QString& indice) const {
    for (const TFormaFechamento& f : FJanela.CDSFormas.Linhas())
        if (f.INDICE == indice)
            return f.CODIGO;
    return CodFormaCartao1;
}

// ---- The card step of the confirmation -------------------------------------------

void TFechaVendaTEF::ConfiguraTerminal() {
    if (TipoDoTerminal() != TFisTEFDTipo::gpCliSiTef)
        return;
    velk::TFisTEFDCliSiTef& cli = FisTEFD.TEFCliSiTef();
    cli.CodigoLoja = IdLojaTEF;
    cli.EnderecoIP = IPServidorTEF;
    cli.NumeroTerminal = IdTerminalTEF;
}

void TFechaVendaTEF::Inicializa() {
    const TFisTEFDTipo tipo = TipoDoTerminal();
    ConfiguraTerminal();
    // Initialises a kind only while it is not yet initialised, so each cheque or card step can
    // call this freely.
    if (!FisTEFD.Inicializado(tipo))
        FisTEFD.Inicializar(tipo);
}

// CalculaTroco runs again after FormasPagamento so that the final figures take in whatever that
// call changed in the grid.
void TFechaVendaTEF::Recalcula() {
    FJanela.CalculaTroco();
    FJanela.FormasPagamento();
    FJanela.CalculaTroco();
}

// Returns false only when a step threw. A refused card or cheque still gives true, so the caller
// has to look at TEFConcluido for the approval.
bool TFechaVendaTEF::PagamentosCartao() {
    CartaoUsado = false;
    try {
        if (FJanela.TotalizaFormasPagamento(QStringLiteral("CC")) > Zero) {
            if (!UsaTEF) {
                MostraMensagem(QStringLiteral("Este caixa não possui TEF!"), TituloVELK(),
                               QStringLiteral("INFO"));
            } else {
                Cheque();
                // No sale is open any more, for example after the operator gave up on a refused
                // cheque and CancelaTudo ran; going on would charge cards for a sale that is gone.
                if (CodVendaAtual == 0)
                    return true;
            }
        }
        if (UsaTEF && (FJanela.TotalizaFormasPagamento(QStringLiteral("CA")) > Zero ||
                       FJanela.TotalizaFormasPagamento(QStringLiteral("CD")) > Zero))
            Cartoes();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Pagamento com cartão: ") + Texto(e));
        MostraMensagem(Texto(e), TituloVELK(), QStringLiteral("ERRO"));
        // An approved answer still pending keeps the window from charging a
        // card twice: only Esc (which undoes it) is left.
        if (FisTEFD.TecladoBloqueado())
            FisTEFD.BloquearMouseTeclado(false);
        const bool pendente = !FisTEFD.RespostasPendentes().isEmpty();
        FJanela.ui.BtnOk->setEnabled(!pendente);
        FJanela.ui.DBGridFormas->setEnabled(!pendente);
        if (!pendente) {
            // Rows the step registered already lower the amount due.
            Recalcula();
            FJanela.ui.DBGridFormas->setFocus();
        }
        return false;
    }
    return true;
}

// Registers the other payments first, then sends the cheque. With no cheque amount prepared it
// returns early and leaves TEFConcluido as it was.
void TFechaVendaTEF::Cheque() {
    CartaoUsado = true;
    FJanela.TotalizaCupom();
    // PagamentosRegistrados keeps a repeated confirmation from registering the same payments
    // twice; the refusal paths clear it so that the next attempt registers anew.
    if (!PagamentosRegistrados)
        FJanela.EfetuaPagamentos();
    if (ValorChequeTEF <= Zero)
        return;
    Inicializa();
    bool aprovado = false;
    {
        // The step ends with this block, before the question below: the device then answers as
        // free, and the cancel button is hidden while the operator decides.
        TPasso passo(*this, ValorChequeTEF);
        aprovado = FisTEFD.CHQ(ValorChequeTEF, IndiceChequeTEF, QString::number(NumeroCOO), {},
                               QLatin1Char('F'));
    }
    TEFConcluido = aprovado;
    if (aprovado)
        return;
    // Yes reopens the grid for another form; no cancels the whole sale.
    if (MostraMensagem(QStringLiteral("Você deseja finalizar com outra forma de pagamento?"),
                       QStringLiteral("Pagamentos"), QStringLiteral("PERGUNTA"))) {
        PagamentosRegistrados = false;
        Recalcula();
    } else if (FrmVendasCaixa) {
        FrmVendasCaixa->CancelaTudo();
    }
}

// Charges one or two cards as a single step. Three outcomes leave the sale open or closed: first
// card refused (nothing approved here), all cards approved (TEFConcluido), or only the second
// refused, where the first amount is kept as a payment.
void TFechaVendaTEF::Cartoes() {
    CartaoUsado = true;
    FJanela.TotalizaCupom();
    if (!PagamentosRegistrados)
        FJanela.EfetuaPagamentos();
    if (ValorCartao1 <= Zero)
        return;
    Inicializa();
    // Both amounts form one step: for 60.00 and 40.00 the device state remains in payment after
    // the first card and turns free only when 100.00 is registered.
    TPasso passo(*this, ValorCartao1 + ValorCartao2);
    const QString documento = QString::number(NumeroCOO);
    if (!FisTEFD.CRT(ValorCartao1, IndiceCartao1, documento, 0)) {
        TEFConcluido = false;
        // The plan for two cards is dropped, so the component goes back to single-card mode before
        // the operator chooses again.
        if (ValorCartao2 > Zero) {
            TEFPendente = false;
            ModoCartaoUnico();
        }
        PagamentosRegistrados = false;
        Recalcula();
        return;
    }
    if (ValorCartao2 <= Zero) {
        TEFConcluido = true;
        return;
    }
    // Has to be set before the second CRT: OnComandaECFSubtotaliza uses it to mark the first
    // card's payment as already issued.
    TEFPendente = true;
    TEFConcluido = false;
    if (FisTEFD.CRT(ValorCartao2, IndiceCartao2, documento, 0)) {
        TEFConcluido = true;
        return;
    }
    // The second card refused: the first one's approved amount is a payment
    // of the sale, and the sale stays open for another form.
    velk::TFisTEFDRespostasPendentes& pendentes = FisTEFD.RespostasPendentes();
    // Prefers the index stored in the pending answer, which belongs to the approved amount; the
    // grid's first card is the fallback when nothing is pending. With 60.00 approved and 40.00
    // refused, 60.00 is registered here.
    const QString indice =
        pendentes.isEmpty() ? IndiceCartao1 : pendentes.Objects(0).IndiceFPG_ECF();
    RegistraPagamento(TipoEmissor, NumeroCOO, NumeroCCF, pendentes.TotalPago(), indice,
                      DescricaoECF(indice), QStringLiteral("N"), CodFormaCartao1);
    if (!pendentes.isEmpty())
        pendentes.Objects(0).SetOrdemPagamento(1);
    // Lets the next confirmation register the form chosen for the rest. TEFPendente stays true, so
    // PreparaCartoes then refuses another pair of cards.
    PagamentosRegistrados = false;
    Recalcula();
}

// Adds cash withdrawn on the card to that card's row and registers the new total. A purchase of
// 50.00 with a withdrawal of 20.00 makes the row 70.00. Only the last pending answer is looked at,
// and without a positive withdrawal nothing changes.
void TFechaVendaTEF::Saque() {
    velk::TFisTEFDRespostasPendentes& pendentes = FisTEFD.RespostasPendentes();
    if (pendentes.isEmpty())
        return;
    const Currency saque = pendentes.Objects(pendentes.Count() - 1).Saque;
    if (saque <= Zero)
        return;
    const auto& linhas = FJanela.CDSFormas.Linhas();
    for (int i = 0; i < int(linhas.size()); ++i) {
        if (linhas[size_t(i)].DESCRICAO != DescricaoCartao1)
            continue;
        FJanela.CDSFormas.DefineValor(i, saque + ValorCartao1);
        // Read again after DefineValor so that the payment takes the raised amount and not the
        // earlier one.
        const TFormaFechamento& f = FJanela.CDSFormas.Linhas()[size_t(i)];
        RegistraPagamento(TipoEmissor, NumeroCOO, NumeroCCF, f.VALOR, f.INDICE, f.DESCRICAO_ECF,
                          QStringLiteral("N"), f.CODIGO);
        // Only the first row with the card's description is raised; a second match would add the
        // withdrawal twice.
        break;
    }
    Recalcula();
    FJanela.MostrarTroco = true;
}

// A failure is shown and logged but does not reach the caller, so the closing continues after a
// receipt that could not be printed.
void TFechaVendaTEF::ImprimePendentes() {
    MostraFalha(QStringLiteral("Comprovantes do cartão"),
                [this] { FisTEFD.ImprimirTransacoesPendentes(); });
}

void TFechaVendaTEF::CancelaPendentes() {
    MostraFalha(QStringLiteral("Cancelamento dos cartões pendentes"),
                [this] { FisTEFD.CancelarTransacoesPendentes(); });
}

// OnAguardaResp creates the window whenever frmTEFDiscado tests null, so the pointer has to read
// null once the window is deleted.
void TFechaVendaTEF::FechaJanelasEspera() {
    if (frmTEFDiscado) {
        frmTEFDiscado->hide();
        delete frmTEFDiscado;
    }
}

// ---- The main menu's administration -------------------------------------------------

void TFechaVendaTEF::Administracao() {
    const TFisTEFDTipo tipo = TipoDoTerminal();
    MostraFalha(QStringLiteral("Administração TEF"), [&] {
        ConfiguraTerminal();
        FisTEFD.Inicializar(tipo);
        FisTEFD.ADM(tipo);
    });
    // Outside the guarded step, so the kind is closed even when the administration failed. A
    // failure here is only logged, since the operator has nothing left to do about it.
    try {
        FisTEFD.DesInicializar(tipo);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Administração TEF: ") + Texto(e));
    }
}

void RegistraAdministracaoTEF() {
    RegistraJanela(QStringLiteral("AdministracaoTEF"), [](int) {
        // The closing window is built here for its TEF object, which needs a window as parent for
        // its dialogs; nothing in this function shows it.
        TFrmFechaVenda janela;
        janela.setProperty("Tag", 1);
        janela.TEF->Administracao();
        return 0;
    });
}

// ---- The component's events -----------------------------------------------------------

void TFechaVendaTEF::CriaMenTef() {
    // The result of new is not stored: the callers use frmMenTef straight afterwards and so rely
    // on the window's constructor to set it.
    if (!frmMenTef)
        new TfrmMenTef;
}

// Brings the message window in line with the two stored texts: both empty closes it, otherwise it
// is shown with both. OnExibeMsg calls this after each message, whatever its kind.
void TFechaVendaTEF::Mensagens() {
    if (FMsgOperador.isEmpty() && FMsgCliente.isEmpty()) {
        if (frmMenTef && frmMenTef->isVisible())
            frmMenTef->close();
        return;
    }
    CriaMenTef();
    frmMenTef->MostraMensagens(FMsgOperador, FMsgCliente);
    frmMenTef->show();
    frmMenTef->raise();
    // The client is asking for the card, the moment at which the operator may give up. The
    // keyboard must be released first, or Esc would not get through; the match is case-sensitive.
    if (Interativo() && (FMsgOperador.contains(QStringLiteral("INSIRA")) ||
                         FMsgCliente.contains(QStringLiteral("INSIRA")))) {
        frmMenTef->subMen->setText(QStringLiteral("Tecle Esc para Cancelar"));
        if (FisTEFD.TecladoBloqueado())
            FisTEFD.BloquearMouseTeclado(false);
    }
    EsperaTEF(1000);
}

void TFechaVendaTEF::MostraRespostas(const QString& titulo,
                                     velk::TFisTEFDRespostasPendentes& respostas) {
    // One message box per answer, so an empty list shows nothing.
    for (int i = 0; i < respostas.Count(); ++i) {
        velk::TFisTEFDResp& r = respostas.Objects(i);
        MostraMensagem(titulo + r.Header + QStringLiteral(" ID: ") + QString::number(r.ID) +
                           QStringLiteral("\rRede: ") + r.Rede + QStringLiteral(" NSU: ") + r.NSU +
                           QStringLiteral(" Valor: ") + r.ValorTotal.ParaTextoBr(2, true) +
                           QStringLiteral("\rCampo 11: ") + r.LeInformacao(11).AsString(),
                       TituloVELK(), QStringLiteral("INFO"));
    }
}

// Sets all the component's callbacks. Handlers with an int& r report 1 for done and 0 for failed;
// those that can throw catch the error themselves and leave r at 0, so no std::exception passes
// through the component.
void TFechaVendaTEF::LigaEventos() {
    velk::TFisTEFD& t = FisTEFD;
    // The fiscal-device commands: this system has no fiscal printer.
    t.OnComandaECF = [](velk::TFisTEFDOperacaoECF, velk::TFisTEFDResp&, int& r) { r = 1; };
    t.OnComandaECFAbreVinculado = [](const QString&, const QString&, Currency, int& r) { r = 1; };
    t.OnComandaECFImprimeVia = [](velk::TFisTEFDTipoRelatorio, int, const QStringList&, int& r) {
        r = 1;
    };
    t.OnComandaECFSubtotaliza = [this](Currency DescAcre, int& r) {
        r = 0;
        try {
            FisTEFD.BloquearMouseTeclado(true);
            // Takes the closing discount out of the component's figure: DescAcre 0.00 with a
            // discount of 5.00 gives -5.00.
            AjusteSubtotal = DescAcre - DescontoFechamento;
            if (TEFPendente) {
                using I = TPagamentosEfetuados::TIndice;
                // Localiza searches by the active index, so the list is switched to the one keyed
                // by the form's index and put back afterwards; other lookups would otherwise
                // search by the wrong key.
                PagamentosEfetuados.DefineIndice(I::PagamentosEfetuadosIndex3);
                if (TPagamentoEfetuado* p = PagamentosEfetuados.Localiza(IndiceCartao1))
                    p->SAIUECF = QStringLiteral("S");
                PagamentosEfetuados.DefineIndice(I::PagamentosEfetuadosIndex44);
            }
            FJanela.FazPagamentosVirtuais();
            r = 1;
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Subtotal do cartão: ") + Texto(e));
        }
    };
    // Called for an approved amount. The order matters: the payment goes to the receipt and the
    // sale first, and only then is it added to FRegistradoPasso, which decides the device state. A
    // throw before that leaves the step in payment and r at 0.
    t.OnComandaECFPagamento = [this](const QString& IndiceECF, Currency Valor, int& r) {
        r = 0;
        try {
            FisTEFD.BloquearMouseTeclado(true);
            // Each card is a payment of its own form, described to the
            // authority as the grid row of its index describes it.
            const QString descricao = DescricaoECF(IndiceECF);
            PagamentoCupom(TipoEmissor, NumeroCOO, NumeroCCF, Valor, IndiceECF, descricao);
            RegistraPagamento(TipoEmissor, NumeroCOO, NumeroCCF, Valor, IndiceECF, descricao,
                              QStringLiteral("S"), CodigoForma(IndiceECF));
            TotalPagoVenda = TotalPagoECF();
            FRegistradoPasso += Valor;
            r = 1;
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Pagamento do cartão: ") + Texto(e));
        }
    };
    t.OnInfoECF = [this](TFisTEFDInfoECF op, QString& r) {
        switch (op) {
        case TFisTEFDInfoECF::ineEstadoECF:
            // Outside a step the answer is O. In a step of 100.00, it is P while 60.00 is
            // registered and L from 100.00 on.
            r = !FNoPasso                         ? QStringLiteral("O")
                : FRegistradoPasso >= FValorPasso ? QStringLiteral("L")
                                                  : QStringLiteral("P");
            break;
        case TFisTEFDInfoECF::ineSubTotal:
            // Fixed when the step began: it does not go down as payments are registered.
            r = FNoPasso ? FSubtotalPasso.ParaTextoXml(2) : QString();
            break;
        case TFisTEFDInfoECF::ineTotalAPagar:
            r = QStringLiteral("0");
            break;
        }
    };

    // Called repeatedly during a wait. It offers the cancel button or the waiting window according
    // to the client, refreshes the hint and passes a pending cancellation on to the component.
    t.OnAguardaResp = [this](const QString& Arquivo, int Segundos, bool& Interromper) {
        QString dica;
        if (Interativo()) {
            // Testing for the hidden button makes this run once per wait: later calls find it
            // shown and leave the hint alone. isHidden() reports the button's own state, even
            // while the window itself is not visible.
            if (Arquivo == u"23" && bCancelarResp->isHidden()) {
                if (FisTEFD.TecladoBloqueado())
                    FisTEFD.BloquearMouseTeclado(false);
                dica = QStringLiteral("Tecle \"ESC\" para cancelar.");
                bCancelarResp->show();
            }
        } else {
            dica = QStringLiteral("Aguardando: ") + Arquivo + u' ' + QString::number(Segundos);
            if (Segundos >= 0) {
                if (!frmTEFDiscado)
                    new TfrmTEFDiscado(&FJanela);
                frmTEFDiscado->Men->setText(QStringLiteral("Aguardando TEF ") +
                                            QString::number(Segundos));
                frmTEFDiscado->show();
            }
            // The wait runs on the window's thread; without this the waiting text would not
            // repaint and a click on Cancelar would not be delivered here.
            QCoreApplication::processEvents();
        }
        if (!dica.isEmpty()) {
            Dica = dica;
            if (frmMenTef)
                frmMenTef->subMen->setText(frmMenTef->isVisible() ? dica : QString());
        }
        // A negative count ends the wait, so the window is closed rather than updated.
        if (Segundos < 0 && frmTEFDiscado)
            frmTEFDiscado->close();
        if (FJanela.fCancelado) {
            Interromper = true;
            // Consumed at once, so one click interrupts one wait and not the next as well.
            FJanela.fCancelado = false;
        }
    };
    // Questions and notices block and return their answer in resultado. Operator and customer
    // texts are only stored, for showing and removing alike, and the call to Mensagens at the end
    // displays or closes them.
    t.OnExibeMsg = [this](TFisTEFDOperacaoMensagem op, const QString& msg, int& resultado) {
        switch (op) {
        case TFisTEFDOperacaoMensagem::opmOK:
            MostraMensagem(msg, TituloVELK(), QStringLiteral("INFO"));
            resultado = mrOk;
            break;
        case TFisTEFDOperacaoMensagem::opmYesNo:
            resultado =
                MostraMensagem(msg, TituloVELK(), QStringLiteral("PERGUNTA")) ? velk::mrYes : mrNo;
            break;
        case TFisTEFDOperacaoMensagem::opmExibirMsgOperador:
        case TFisTEFDOperacaoMensagem::opmRemoverMsgOperador:
            FMsgOperador = msg;
            break;
        case TFisTEFDOperacaoMensagem::opmExibirMsgCliente:
        case TFisTEFDOperacaoMensagem::opmRemoverMsgCliente:
            FMsgCliente = msg;
            break;
        case TFisTEFDOperacaoMensagem::opmDestaqueVia: {
            CriaMenTef();
            // Guards against the window being destroyed during the waits: the loop and the
            // restoring below touch the label, which belongs to that window, only while the
            // pointer is not null.
            QPointer<TfrmMenTef> janela = frmMenTef;
            janela->show();
            QLabel* rotulo = janela->lMensagemOperador;
            const QString antes = rotulo->text();
            const bool visivel = !rotulo->isHidden();
            rotulo->show();
            // Counts down in the label: the text followed by 3, then 2, then 1.
            for (int s = 3; s > 0 && janela; --s) {
                rotulo->setText(msg + u' ' + QString::number(s));
                EsperaTEF(1000);
            }
            if (janela) {
                // Puts back the earlier text and visibility, so the countdown does not replace an
                // operator message that was on display.
                rotulo->setText(antes);
                rotulo->setVisible(visivel);
            }
            break;
        }
        }
        Mensagens();
    };
    // Blocking disables the closing window itself. A path that then needs the operator has to
    // unblock first, as the INSIRA prompt, the cancellable wait and the confirmed and cancelled
    // handlers do.
    t.OnBloqueiaMouseTeclado = [this](bool Bloqueia, bool& Tratado) {
        if (DM)
            DM->TecladoBloqueado = Bloqueia;
        FJanela.setEnabled(!Bloqueia);
        Tratado = false;
    };
    t.OnRestauraFocoAplicacao = [this](bool& Tratado) {
        FJanela.raise();
        FJanela.activateWindow();
        Tratado = false;
    };
    t.OnAntesFinalizarRequisicao = [](velk::TFisTEFDReq& Req) {
        // Only a CRT request is marked, and only when the setting reads exactly S; other requests
        // go out unchanged.
        if (Req.Header() == u"CRT" && ConfIni::Le(ConfIni::REDECARDTESTE) == u"S")
            Req.GravaInformacao(777, 777, QStringLiteral("TESTE REDECARD"));
    };
    t.OnDepoisConfirmarTransacoes = [this](velk::TFisTEFDRespostasPendentes& respostas) {
        // Unblocked before the messages, which need the operator's answer while the closing window
        // would still be disabled.
        FisTEFD.BloquearMouseTeclado(false);
        FJanela.raise();
        FJanela.activateWindow();
        MostraRespostas(QStringLiteral("Confirmado: "), respostas);
    };
    t.OnDepoisCancelarTransacoes = [this](velk::TFisTEFDRespostasPendentes& respostas) {
        FisTEFD.BloquearMouseTeclado(false);
        FJanela.raise();
        FJanela.activateWindow();
        MostraRespostas(QStringLiteral("Cancelado: "), respostas);
        if (frmMenTef)
            frmMenTef->close();
        // No operation is left to interrupt, and a visible button would keep Esc from closing the
        // window.
        bCancelarResp->hide();
    };
    // Only a card step of this confirmation may take the open sale down with
    // the transaction it undoes; older transactions undone when the component
    // starts belong to no sale on the screen.
    t.OnAntesCancelarTransacao = [this](velk::TFisTEFDResp&) {
        if (FNoPasso && CodVendaAtual > 0 && FrmVendasCaixa)
            FrmVendasCaixa->CancelaTudo();
    };
    // Drops a click left from an earlier request, which would otherwise interrupt the first wait
    // of the new one.
    t.OnMudaEstadoReq = [this](velk::TFisTEFDReqEstado) { FJanela.fCancelado = false; };
    // Shows the button exactly while an answer is awaited; each other state hides it.
    t.OnMudaEstadoResp = [this](velk::TFisTEFDRespEstado estado) {
        bCancelarResp->setVisible(estado == velk::TFisTEFDRespEstado::respAguardandoResposta);
    };

    velk::TFisTEFDCliSiTef& cli = t.TEFCliSiTef();
    cli.OnExibeMenu = [this](const QString& Titulo, const QStringList& Opcoes, int& ItemSelecionado,
                             bool&) {
        TForm4 menu(&FJanela);
        menu.Titulo->setText(Titulo.trimmed().isEmpty() ? QStringLiteral("Escolha uma opção")
                                                        : Titulo);
        menu.DefineOpcoes(Opcoes);
        menu.BitBtn3->hide();
        // currentRow() counts from 0 and is -1 with no row selected. When the menu is cancelled,
        // ItemSelecionado keeps the value the component passed in.
        if (velk::ExecModal(menu) == QDialog::Accepted)
            ItemSelecionado = menu.ListBox1->currentRow();
    };
    cli.OnObtemCampo = [this](const QString& Titulo, int TamanhoMinimo, int TamanhoMaximo,
                              int TipoCampo, velk::TFisTEFDCliSiTefOperacaoCampo Operacao,
                              QString& Resposta, bool& Digitado, bool&) {
        TForm5 campo(&FJanela);
        campo.TipoCampo = TipoCampo;
        campo.Operacao = static_cast<int>(Operacao);
        campo.TamanhoMinimo = TamanhoMinimo;
        campo.TamanhoMaximo = TamanhoMaximo;
        campo.Titulo->setText(Titulo);
        campo.BitBtn3->hide();
        campo.Edit1->setText(Resposta);
        // Has to come after the type, the operation, the length limits and the initial text, since
        // it prepares the input from what was set above.
        campo.PreparaCampos();
        Digitado = velk::ExecModal(campo) == QDialog::Accepted;
        // Assigned after a cancel too; Digitado is what tells the component whether the operator
        // accepted the value.
        Resposta = campo.Resposta();
    };
}
