/*
 * Plays the till for the card-payment component, so that a test can run it without a printer, a
 * pinpad or an operator. The constructor hooks a lambda to each event it serves; from then on the
 * component drives everything, and each call appends to a public list, changes the simulated
 * printer, or takes its answer from fields the test filled beforehand. Estado and Pago are shared
 * by the printer events, so what one command does shows in the next status query. The lambdas hold
 * this object's address: it must stay in place for as long as the component may fire events.
 */
#include "DonoTEFFalso.h"

#include "UFisTEFDCliSiTef.h"

namespace velk::teste {

namespace {
using OpECF = TFisTEFDOperacaoECF;
}

TDonoTEFFalso::TDonoTEFFalso(TFisTEFD& tef, bool comAguardaResp) : FTEF(tef) {
    tef.OnInfoECF = [this](TFisTEFDInfoECF op, QString& ret) {
        switch (op) {
        case TFisTEFDInfoECF::ineEstadoECF:
            ret = QString(Estado);
            break;
        // What is still owed: with SubTotal 100 and payments of 30 so far, the answer is 70.
        case TFisTEFDInfoECF::ineSubTotal:
            ret = (SubTotal - Pago).ParaTextoBr(2);
            break;
        case TFisTEFDInfoECF::ineTotalAPagar:
            ret = TotalAPagar;
            break;
        }
    };
    tef.OnComandaECF = [this](OpECF op, TFisTEFDResp&, int& ret) {
        // Recorded before the switch, so operations that leave the state letter alone are listed
        // too.
        Comandos << NomeOperacaoECF(op);
        switch (op) {
        case OpECF::opeSubTotalizaCupom:
            Estado = QLatin1Char('P');
            break;
        case OpECF::opeFechaCupom:
        case OpECF::opeCancelaCupom:
        case OpECF::opeFechaGerencial:
        case OpECF::opeFechaVinculado:
            Estado = QLatin1Char('L');
            break;
        case OpECF::opeAbreGerencial:
            Estado = QLatin1Char('G');
            break;
        default:
            break;
        }
        ret = 1;
    };
    tef.OnComandaECFSubtotaliza = [this](Currency desc, int& ret) {
        Comandos << QStringLiteral("Subtotaliza ") + desc.ParaTextoBr(2);
        Estado = QLatin1Char('P');
        ret = 1;
    };
    tef.OnComandaECFPagamento = [this](const QString& indice, Currency valor, int& ret) {
        Comandos << QStringLiteral("Pagamento ") + indice + QLatin1Char(' ') + valor.ParaTextoBr(2);
        // Adds up over several payments and so lowers the next ineSubTotal answer; closing or
        // cancelling the receipt does not set it back to zero.
        Pago += valor;
        ret = 1;
    };
    tef.OnComandaECFAbreVinculado = [this](const QString& coo, const QString& indice,
                                           Currency valor, int& ret) {
        Comandos << QStringLiteral("AbreVinculado ") + coo + QLatin1Char(' ') + indice +
                        QLatin1Char(' ') + valor.ParaTextoBr(2);
        // With FalhasAbreVinculado at 2, the first two calls answer 0 and leave Estado alone, and
        // the third sets C and answers 1. Comandos gets all three, since the attempt is recorded
        // first.
        if (FalhasAbreVinculado > 0) {
            --FalhasAbreVinculado;
            ret = 0;
            return;
        }
        Estado = QLatin1Char('C');
        ret = 1;
    };
    tef.OnComandaECFImprimeVia = [this](TFisTEFDTipoRelatorio tipo, int via,
                                        const QStringList& imagem, int& ret) {
        // value(0) gives an empty text for a slip without lines, where indexing would be out of
        // range.
        Vias << NomeTipoRelatorio(tipo) + QLatin1Char(' ') + QString::number(via) +
                    QStringLiteral(": ") + imagem.value(0);
        ret = 1;
    };
    tef.OnExibeMsg = [this](TFisTEFDOperacaoMensagem op, const QString& msg, int& resultado) {
        Mensagens << NomeOperacaoMensagem(op) + QStringLiteral(": ") + msg;
        // Just the Yes/No and OK operations set resultado; for the others the component's own
        // initial value stands.
        if (op == TFisTEFDOperacaoMensagem::opmYesNo) {
            resultado = 7; // No
            if (!RespostasSimNao.empty()) {
                resultado = RespostasSimNao.front();
                RespostasSimNao.pop_front();
            }
        } else if (op == TFisTEFDOperacaoMensagem::opmOK)
            resultado = 1;
    };
    // With comAguardaResp false the event is left unset, which lets a test run the component
    // without a listener there.
    if (comAguardaResp)
        tef.OnAguardaResp = [this](const QString&, int segundos, bool&) { Contagem << segundos; };
    tef.OnDepoisConfirmarTransacoes = [this](TFisTEFDRespostasPendentes& p) {
        for (int i = 0; i < p.Count(); ++i)
            Confirmados << p.Objects(i).NSU;
    };
    tef.OnDepoisCancelarTransacoes = [this](TFisTEFDRespostasPendentes& p) {
        // An empty list adds nothing, so this entry in Comandos means that at least one
        // transaction was handed over.
        if (!p.isEmpty())
            Comandos << QStringLiteral("DepoisCancelarTransacoes");
        for (int i = 0; i < p.Count(); ++i)
            Cancelados << p.Objects(i).NSU;
    };
    TFisTEFDCliSiTef& cli = tef.TEFCliSiTef();
    cli.OnExibeMenu = [this](const QString& titulo, const QStringList& opcoes, int& item, bool&) {
        Menus << titulo + QStringLiteral(": ") + opcoes.join(QLatin1Char(';'));
        item = ItemMenu;
    };
    cli.OnObtemCampo = [this](const QString& titulo, int, int, int, TFisTEFDCliSiTefOperacaoCampo,
                              QString& resposta, bool& digitado, bool&) {
        Titulos << titulo;
        // Without a typed answer the preset one is confirmed, if there is one.
        if (!Campos.empty()) {
            resposta = Campos.front();
            Campos.pop_front();
        }
        // resposta still holds the preset when Campos was empty, so a preset counts as typed. An
        // empty text queued in Campos replaces the preset and reports that nothing was typed.
        digitado = !resposta.isEmpty();
    };
}

// Returns the texts without their prefix, in the order shown. The prefix includes the colon and
// space, so an operation whose name merely begins like another's does not match.
QStringList TDonoTEFFalso::MensagensDe(TFisTEFDOperacaoMensagem op) const {
    QStringList r;
    const QString prefixo = NomeOperacaoMensagem(op) + QStringLiteral(": ");
    for (const QString& m : Mensagens)
        if (m.startsWith(prefixo))
            r << m.mid(prefixo.size());
    return r;
}

} // namespace velk::teste
