/*
 * Coordinates card payments with a fiscal printer (ECF) that is reached only through the owner's
 * callbacks. Requests go to the handler FTEF points at, and many calls that take a type move that
 * pointer through SetGPAtual, which also affects later calls. Inicializar must come first, since
 * it verifies callbacks that later code invokes without testing. FRespostasPendentes is the shared
 * state: FinalizarCupom pays and closes the coupon from it, ImprimirTransacoesPendentes prints its
 * receipts, and confirming, deleting or cancelling empties it. Printer trouble travels as
 * EFisTEFDECF, which the two printing loops turn into a retry question.
 */
#include "UFisTEFD.h"

#include "UCaminhos.h"
#include "UFisTEFDCliSiTef.h"
#include "UFisTEFErro.h"
#include "URelogio.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QThread>
#include <QWidget>

namespace velk {

namespace {
using Op = TFisTEFDOperacaoMensagem;
using OpECF = TFisTEFDOperacaoECF;

// How often a step that keeps failing (an empty ECF answer, a confirmation or
// a deletion of one pending response) is tried before the error is raised.
constexpr int TentativasMaximas = 3;

// There is no system-wide input block here: while blocked, this filter eats the
// application's keyboard and mouse input.
class TFiltroEntrada : public QObject {
public:
    // Written by BloquearMouseTeclado; false lets everything through.
    bool Bloqueado = false;

protected:
    // Installed on the application object, so it sees events before the target widgets do.
    // Returning true stops delivery; paint and timer events still pass, so messages keep being
    // drawn while input is blocked.
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (Bloqueado) {
            switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            // Qt sends this ahead of the key press to offer a shortcut, so it has to be stopped
            // along with the key itself.
            case QEvent::ShortcutOverride:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
                return true;
            default:
                break;
            }
        }
        return QObject::eventFilter(obj, e);
    }
};

// Accepts the types this class deals with itself. With any other value Inicializar falls back to
// gpNenhum, and Inicializado, ATV and ADM leave the current handler as it is.
bool KindProprio(TFisTEFDTipo t) {
    return t == TFisTEFDTipo::gpNenhum || t == TFisTEFDTipo::gpPayGo ||
           t == TFisTEFDTipo::gpCliSiTef;
}
} // namespace

// Two-decimal money text, used here for the amounts in the log lines of the ECF commands.
QString FormataValorTEF(Currency v) {
    return v.ParaTextoBr(2, true, Arredondamento::MeioPar);
}

// Returns the first handler of the type, still owned by the list, or null when there is none;
// SetGPAtual depends on that null.
TFisTEFDClass* TFisTEFDClassList::DoTipo(TFisTEFDTipo tipo) {
    for (auto& t : FItens)
        if (t->Tipo() == tipo)
            return t.get();
    return nullptr;
}

// Builds both handlers and gives their ownership to FTEFList; FTEFPayGo, FTEFCliSiTef and FTEF are
// only views into that list.
TFisTEFD::TFisTEFD() {
    auto payGo =
        std::make_unique<TFisTEFDClassTXT>(this, QStringLiteral("PagGo"), TFisTEFDTipo::gpPayGo);
    auto cliSiTef = std::make_unique<TFisTEFDCliSiTef>(this);
    // The raw pointers must be taken before the moves below, which leave the unique_ptrs empty.
    FTEFPayGo = payGo.get();
    FTEFCliSiTef = cliSiTef.get();
    FTEFList.Add(std::move(payGo));
    FTEFList.Add(std::move(cliSiTef));
    // From here on FTEF is never null, because SetGPAtual replaces it only with a handler it has
    // found. That is why the forwarding methods do not test it.
    FTEF = FTEFPayGo;
    // Without an application object there is nothing to filter; FFiltroEntrada then stays null and
    // the places that use it check for that.
    if (QCoreApplication::instance()) {
        FFiltroEntrada = std::make_unique<TFiltroEntrada>();
        QCoreApplication::instance()->installEventFilter(FFiltroEntrada.get());
    }
}

TFisTEFD::~TFisTEFD() {
    // The application may already be gone when this object dies, so the instance is tested again
    // before the filter is detached.
    if (FFiltroEntrada && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(FFiltroEntrada.get());
}

// Refuses a settings change while responses are pending, since these settings decide how those
// responses get processed.
void TFisTEFD::ChecaSemPendentes(const QString& nome) {
    if (!FRespostasPendentes.isEmpty())
        throw EFisTEFDErro(
            QStringLiteral("Existem Respostas Pendentes. Não é possível alterar \"%1\"").arg(nome));
}

// Shared setter body. An equal value returns before the check, so assigning the current value
// again is accepted even with responses pending.
void TFisTEFD::AlteraSemPendentes(bool& campo, bool v, const QString& nome) {
    if (v == campo)
        return;
    ChecaSemPendentes(nome);
    campo = v;
}

void TFisTEFD::SetMultiplosCartoes(bool v) {
    AlteraSemPendentes(FMultiplosCartoes, v, QStringLiteral("MultiplosCartoes"));
}

void TFisTEFD::SetAutoEfetuarPagamento(bool v) {
    AlteraSemPendentes(FAutoEfetuarPagamento, v, QStringLiteral("AutoEfetuarPagamento"));
}

void TFisTEFD::SetAutoFinalizarCupom(bool v) {
    AlteraSemPendentes(FAutoFinalizarCupom, v, QStringLiteral("AutoFinalizarCupom"));
}

// Overwrites the value in every handler, unlike SetNumVias, SetEsperaSTS and SetArqLOG, which
// respect individual settings.
void TFisTEFD::SetAutoAtivarGP(bool v) {
    FAutoAtivarGP = v;
    for (int i = 0; i < FTEFList.Count(); ++i)
        FTEFList.Objects(i).AutoAtivarGP = v;
}

// Changes only the handlers that still hold the old common value. With a common value of 2 and one
// handler set to 1, setting 3 moves the others to 3 and leaves that one at 1.
void TFisTEFD::SetNumVias(int v) {
    for (int i = 0; i < FTEFList.Count(); ++i)
        if (FTEFList.Objects(i).NumVias() == FNumVias)
            FTEFList.Objects(i).SetNumVias(v);
    // Has to follow the loop, which compares against the old value.
    FNumVias = v;
}

// Same rule as SetNumVias, but limited to handlers that exchange files, the ones for which
// TrocaArquivos is true.
void TFisTEFD::SetEsperaSTS(int v) {
    for (int i = 0; i < FTEFList.Count(); ++i) {
        TFisTEFDClass& t = FTEFList.Objects(i);
        if (t.TrocaArquivos() && t.EsperaSTS == FEsperaSTS)
            t.EsperaSTS = v;
    }
    FEsperaSTS = v;
}

// Both limits are themselves valid, so 10 and 500 pass while 9 and 501 throw. The value is the
// number of milliseconds slept by Espera.
void TFisTEFD::SetEsperaSleep(int v) {
    if (v < 10)
        throw EFisTEFDErro(QStringLiteral("Valor mínimo de EsperaSleep deve ser: 10"));
    if (v > 500)
        throw EFisTEFDErro(QStringLiteral("Valor máximo de EsperaSleep deve ser: 500"));
    FEsperaSleep = v;
}

// An empty setting is replaced by the default on first use and remembered. The stored text stays
// as configured; only the returned path is mapped.
QString TFisTEFD::PathBackup() {
    if (FPathBackup.isEmpty())
        FPathBackup = PastaPrograma() + QStringLiteral("TEF");
    return MapeiaCaminho(FPathBackup);
}

void TFisTEFD::SetPathBackup(const QString& v) {
    if (FTEF->Inicializado())
        throw EFisTEFDErro(
            QStringLiteral("PathBackup não pode ser modificado com o FisTEFD Inicializado"));
    QString p = v.trimmed();
    // Drops one trailing separator but keeps a lone slash, which is the root: "/tef/" becomes
    // "/tef" and "/" stays "/". An empty text is stored too and makes PathBackup return to its
    // default.
    if (p.endsWith(QLatin1Char('\\')) || (p.size() > 1 && p.endsWith(QLatin1Char('/'))))
        p.chop(1);
    FPathBackup = p;
}

// Follows the SetNumVias rule: a handler given its own log file keeps it.
void TFisTEFD::SetArqLOG(const QString& v) {
    for (int i = 0; i < FTEFList.Count(); ++i)
        if (FTEFList.Objects(i).ArqLOG == FArqLOG)
            FTEFList.Objects(i).ArqLOG = v;
    FArqLOG = v;
}

// When no handler has the requested type, FGPAtual records the type but FTEF stays on the previous
// handler, so forwarding still has a target.
void TFisTEFD::SetGPAtual(TFisTEFDTipo v) {
    if (v == FGPAtual)
        return;
    if (TFisTEFDClass* t = FTEFList.DoTipo(v))
        FTEF = t;
    FGPAtual = v;
}

namespace {
// A new state is announced to the owner; the same state again is not.
template <typename T> void MudaEstado(T& estado, T v, const std::function<void(T)>& aviso) {
    if (v == estado)
        return;
    // Stored before the callback runs, so a handler that reads the state back already sees the new
    // one.
    estado = v;
    if (aviso)
        aviso(v);
}
} // namespace

void TFisTEFD::SetEstadoReq(TFisTEFDReqEstado v) {
    MudaEstado(FEstadoReq, v, OnMudaEstadoReq);
}

void TFisTEFD::SetEstadoResp(TFisTEFDRespEstado v) {
    MudaEstado(FEstadoResp, v, OnMudaEstadoResp);
}

// Starts one handler when a type is given, or each enabled handler with gpNenhum. All callback and
// folder checks come first, so a missing callback throws before a handler has been touched.
void TFisTEFD::Inicializar(TFisTEFDTipo GP) {
    if (!KindProprio(GP))
        GP = TFisTEFDTipo::gpNenhum;
    // Names the missing callback in the error. The callbacks tested unconditionally here are the
    // ones later code calls directly, such as OnInfoECF in InfoECFAsString.
    const auto exige = [](bool presente, const char* nome) {
        if (!presente)
            throw EFisTEFDErro(
                QStringLiteral("Evento \"%1\" não programado").arg(QLatin1String(nome)));
    };
    exige(bool(OnExibeMsg), "OnExibeMsg");
    exige(bool(OnComandaECF), "OnComandaECF");
    // Only this type demands the callback; AguardarTempoMinimoDeExibicao tests it before use, so
    // it can be absent otherwise.
    if (GP == TFisTEFDTipo::gpCliSiTef)
        exige(bool(OnAguardaResp), "OnAguardaResp");
    exige(bool(OnComandaECFAbreVinculado), "OnComandaECFAbreVinculado");
    exige(bool(OnComandaECFImprimeVia), "OnComandaECFImprimeVia");
    exige(bool(OnInfoECF), "OnInfoECF");
    const QString pasta = PathBackup();
    // mkpath also creates missing parent folders, so the error appears only when creation itself
    // fails.
    if (!QDir(pasta).exists() && !QDir().mkpath(pasta))
        throw EFisTEFDErro(QStringLiteral("Diretório de Backup não existente:\r\n") + pasta);
    // Switches the handler off again when starting it throws, so it is not left half started, then
    // passes the original error on.
    const auto inicializa = [](TFisTEFDClass& t) {
        try {
            t.SetInicializado(true);
        } catch (...) {
            t.SetInicializado(false);
            throw;
        }
    };
    if (GP != TFisTEFDTipo::gpNenhum) {
        SetGPAtual(GP);
        inicializa(*FTEF);
        // Reached only after a successful start, so a handler that failed is not newly enabled.
        FTEF->Habilitado = true;
        return;
    }
    QString erros;
    for (int i = 0; i < FTEFList.Count(); ++i) {
        TFisTEFDClass& t = FTEFList.Objects(i);
        if (!t.Habilitado)
            continue;
        // One failing handler does not keep the rest from starting. The messages are collected and
        // thrown together after the loop, while the handlers that did start remain initialised.
        try {
            inicializa(t);
        } catch (const std::exception& e) {
            erros += QString::fromUtf8(e.what()) + QStringLiteral("\r\n");
        }
    }
    if (!erros.isEmpty())
        throw EFisTEFDErro(erros);
}

// With a specific type it also makes that handler current. Habilitado is left alone, so a later
// Inicializar with gpNenhum starts the same handlers again.
void TFisTEFD::DesInicializar(TFisTEFDTipo GP) {
    if (KindProprio(GP) && GP != TFisTEFDTipo::gpNenhum) {
        SetGPAtual(GP);
        FTEF->SetInicializado(false);
        return;
    }
    for (int i = 0; i < FTEFList.Count(); ++i)
        if (FTEFList.Objects(i).Habilitado)
            FTEFList.Objects(i).SetInicializado(false);
}

// Not a pure query: passing a type selects that handler, and a following CRT or CNF then goes to
// it.
bool TFisTEFD::Inicializado(TFisTEFDTipo GP) {
    if (KindProprio(GP))
        SetGPAtual(GP);
    return FTEF->Inicializado();
}

// Without a specific type it activates each enabled handler and leaves the current selection
// unchanged.
void TFisTEFD::AtivarGP(TFisTEFDTipo GP) {
    if (KindProprio(GP) && GP != TFisTEFDTipo::gpNenhum) {
        SetGPAtual(GP);
        FTEF->AtivarGP();
        return;
    }
    for (int i = 0; i < FTEFList.Count(); ++i)
        if (FTEFList.Objects(i).Habilitado)
            FTEFList.Objects(i).AtivarGP();
}

// Always reaches exactly one handler, the current one, even for gpNenhum; this differs from
// AtivarGP.
void TFisTEFD::ATV(TFisTEFDTipo GP) {
    if (KindProprio(GP))
        SetGPAtual(GP);
    FTEF->ATV();
}

bool TFisTEFD::ADM(TFisTEFDTipo GP) {
    if (KindProprio(GP))
        SetGPAtual(GP);
    return FTEF->ADM();
}

// Takes no type, so the handler must have been selected beforehand, for example by Inicializar or
// SetGPAtual.
bool TFisTEFD::CRT(Currency Valor, const QString& IndiceFPG_ECF, const QString& DocumentoVinculado,
                   int Moeda) {
    return FTEF->CRT(Valor, IndiceFPG_ECF, DocumentoVinculado, Moeda);
}

bool TFisTEFD::CHQ(Currency Valor, const QString& IndiceFPG_ECF, const QString& DocumentoVinculado,
                   const QString& CMC7, QChar TipoPessoa, const QString& DocumentoPessoa,
                   const QDate& DataCheque, const QString& Banco, const QString& Agencia,
                   const QString& AgenciaDC, const QString& Conta, const QString& ContaDC,
                   const QString& Cheque, const QString& ChequeDC, const QString& Compensacao) {
    return FTEF->CHQ(Valor, IndiceFPG_ECF, DocumentoVinculado, CMC7, TipoPessoa, DocumentoPessoa,
                     DataCheque, Banco, Agencia, AgenciaDC, Conta, ContaDC, Cheque, ChequeDC,
                     Compensacao);
}

bool TFisTEFD::CNC(const QString& Rede, const QString& NSU, const QDateTime& DataHoraTransacao,
                   Currency Valor, const QString& CodigoAutorizacaoTransacao) {
    return FTEF->CNC(Rede, NSU, DataHoraTransacao, Valor, CodigoAutorizacaoTransacao);
}

void TFisTEFD::CNF(const QString& Rede, const QString& NSU, const QString& Finalizacao,
                   const QString& DocumentoVinculado) {
    FTEF->CNF(Rede, NSU, Finalizacao, DocumentoVinculado);
}

void TFisTEFD::NCN(const QString& Rede, const QString& NSU, const QString& Finalizacao,
                   Currency Valor, const QString& DocumentoVinculado) {
    FTEF->NCN(Rede, NSU, Finalizacao, Valor, DocumentoVinculado);
}

bool TFisTEFD::PRE(Currency Valor, const QString& DocumentoVinculado, int Moeda) {
    return FTEF->PRE(Valor, DocumentoVinculado, Moeda);
}

bool TFisTEFD::CDP(const QString& EntidadeCliente, QString& Resposta) {
    // Emptied first so that text from an earlier call cannot be mistaken for this answer.
    Resposta.clear();
    return FTEF->CDP(EntidadeCliente, Resposta);
}

void TFisTEFD::ExibirMensagemPinPad(const QString& MsgPinPad) {
    FTEF->ExibirMensagemPinPad(MsgPinPad);
}

// Reduces the owner's answer to its first letter in upper case, so "livre" gives L. Anything
// outside the eight known letters throws, which lets callers compare single letters without
// handling unknown ones.
QChar TFisTEFD::EstadoECF() {
    const QString r = InfoECFAsString(TFisTEFDInfoECF::ineEstadoECF);
    const QChar e = r.isEmpty() ? QLatin1Char(' ') : r[0].toUpper();
    if (!QStringLiteral("CGLNOPRV").contains(e))
        throw EFisTEFDECF(QStringLiteral(
            "Retorno de \"OnInfoEcf( ineEstadoECF, Retorno )\" deve ser:\r\n\"L\" = Livre\r\n"
            "\"V\" = Venda de Itens\r\n\"P\" - Pagamento (ou SubTotal efetuado)\r\n"
            "\"C\" ou \"R\" - CDC ou Cupom Vinculado\r\n\"G\" ou \"R\" - Relatório "
            "Gerencial\r\n\"N\" - Recebimento Não Fiscal\r\n\"O\" - Outro"));
    return e;
}

// Asks the owner until a non-empty text arrives. Three empty answers in a row or an exception from
// the callback lead to the operator's question; yes starts over and any other reply throws
// EFisTEFDECF.
QString TFisTEFD::InfoECFAsString(TFisTEFDInfoECF Operacao) {
    GravaLogAtual(QStringLiteral("InfoECF: ") + NomeInfoECF(Operacao));
    QString ret;
    int vazias = 0;
    while (ret.isEmpty()) {
        // The throw for repeated empty answers sits inside this try on purpose, so it ends in the
        // same question as an error raised by the callback.
        try {
            OnInfoECF(Operacao, ret);
            // An owner that keeps answering nothing is treated as a failing handler.
            if (ret.isEmpty() && ++vazias >= TentativasMaximas)
                throw EFisTEFDECF(QStringLiteral("Sem resposta de \"OnInfoECF( %1 )\"")
                                      .arg(NomeInfoECF(Operacao)));
        } catch (const std::exception& e) {
            const QString msg = QString::fromUtf8(e.what());
            GravaLogAtual(FTEF->Name() + QStringLiteral("   Erro: ") + msg);
            if (DoExibeMsg(Op::opmYesNo,
                           QStringLiteral("Impressora não responde.\r\nDeseja continuar ?")) !=
                mrYes)
                throw EFisTEFDECF(msg);
            // The callback may have filled the text before failing; left in place it would end the
            // loop as a valid answer. The counter restarts as well, granting three new tries.
            ret.clear();
            vazias = 0;
        }
    }
    GravaLogAtual(QStringLiteral("    Ret: ") + ret);
    return ret;
}

// Takes the last dot or comma as the decimal separator and drops the earlier ones, so both
// "1.234,56" and "1,234.56" become 1234.56. Text that cannot be parsed yields DefaultValue, and
// the result is rounded to cents.
Currency TFisTEFD::InfoECFAsDouble(TFisTEFDInfoECF Operacao, Currency DefaultValue) {
    QString t = InfoECFAsString(Operacao).trimmed();
    const int ultimo = std::max(t.lastIndexOf(QLatin1Char('.')), t.lastIndexOf(QLatin1Char(',')));
    if (ultimo >= 0) {
        QString antes = t.left(ultimo);
        antes.remove(QLatin1Char('.')).remove(QLatin1Char(','));
        // Rebuilt with a dot as decimal mark, the form handed to DeTextoXml.
        t = antes + QLatin1Char('.') + t.mid(ultimo + 1);
    }
    const auto v = Currency::DeTextoXml(t, Arredondamento::MeioPar);
    const Currency r = CentavosMeioPar(v ? *v : DefaultValue);
    // This marker value stands for a failed conversion, so a caller that passes a different
    // default receives that default instead of an exception.
    if (r == Currency::DeInteiro(MarcadorErroConversao))
        throw EFisTEFDErro(QStringLiteral("Erro na conversão do Valor Retornado de: OnInfoECF( ") +
                           NomeInfoECF(Operacao) + QStringLiteral(")"));
    return r;
}

// Sleeps, then runs the event loop once so the interface stays alive. Callbacks and timers can
// therefore run in the middle of any loop that waits here.
void TFisTEFD::Espera() {
    QThread::msleep(static_cast<unsigned long>(FEsperaSleep));
    QCoreApplication::processEvents();
}

// Returns true when the operator wants another attempt. Otherwise the coupon is cancelled if
// requested, and false tells the caller to give up.
bool TFisTEFD::TentarImprimirNovamente(bool cancelaCupom) {
    if (DoExibeMsg(Op::opmYesNo,
                   QStringLiteral("Erro na impressão.\r\nDeseja tentar novamente ?")) == mrYes)
        return true;
    if (cancelaCupom) {
        // A failure to cancel is ignored so that the caller still gets its false and can go on to
        // cancel the transactions.
        try {
            ComandarECF(OpECF::opeCancelaCupom);
        } catch (const std::exception&) {
        }
    }
    return false;
}

// Waits until the time since Inicio reaches the minimum in whole seconds. The division truncates,
// so 2999 ms still counts as 2.
void TFisTEFD::AguardarTempoMinimoDeExibicao(const QDateTime& Inicio) {
    qint64 ms;
    while ((ms = Inicio.msecsTo(Agora())) / 1000 < EsperaMinimaMensagemFinal) {
        GravaLogAtual(FTEF->Name() + QStringLiteral(" AguardarTempoMinimoDeExibicao: ") +
                      QString::number(ms / 1000.0, 'f', 2) + QStringLiteral(" segundos"));
        bool interromper = false;
        if (OnAguardaResp)
            OnAguardaResp(QStringLiteral("TempoMinimoMensagemFinal"), static_cast<int>(ms / 1000),
                          interromper);
        Espera();
    }
}

// Shows a message through the owner and returns its answer. It first waits out the minimum time of
// the previous message on the same side, and lifts an input block for as long as a question is
// open.
int TFisTEFD::DoExibeMsg(TFisTEFDOperacaoMensagem Operacao, const QString& Mensagem,
                         bool ManterTempoMinimo) {
    GravaLogAtual(FTEF->Name() + QStringLiteral(" DoExibeMsg: Oper: ") +
                  NomeOperacaoMensagem(Operacao) + QStringLiteral(" Mensagem: ") + Mensagem);
    // A reference, so the assignment at the end updates the member. Customer messages have their
    // own clock and all other operations share the operator's; a message on one side does not wait
    // for the other.
    QDateTime& tempo = Operacao == Op::opmExibirMsgCliente ? FTempoMsgCliente : FTempoMsgOperador;
    if (tempo.isValid())
        AguardarTempoMinimoDeExibicao(tempo);
    if (Operacao == Op::opmOK || Operacao == Op::opmYesNo || Operacao == Op::opmDestaqueVia)
        RestaurarFocoAplicacao();
    // Only these two operations need an answer typed or clicked, so only they suspend the block.
    const bool pergunta = Operacao == Op::opmOK || Operacao == Op::opmYesNo;
    // Must be computed before unblocking, because BloquearMouseTeclado overwrites
    // FTecladoBloqueado.
    const bool rebloqueia = FTecladoBloqueado && pergunta;
    if (rebloqueia)
        BloquearMouseTeclado(false);
    // Stays 0 when there is no callback or the callback does not set it.
    int resultado = 0;
    try {
        if (OnExibeMsg)
            OnExibeMsg(Operacao, Mensagem, resultado);
    } catch (...) {
        // The block is restored on the error path too, otherwise input would stay open in the
        // middle of a printing sequence.
        if (rebloqueia)
            BloquearMouseTeclado(true);
        throw;
    }
    if (rebloqueia)
        BloquearMouseTeclado(true);
    // Taken after the callback returns. An invalid time means the next message on this side can
    // appear at once.
    tempo = ManterTempoMinimo ? Agora() : QDateTime();
    return resultado;
}

// Without a dedicated callback the data goes out as a customer message, and the prefix lets the
// message handler recognise it.
void TFisTEFD::DoExibeQRCode(const QString& Dados) {
    if (OnExibeQRCode)
        OnExibeQRCode(Dados);
    else
        DoExibeMsg(Op::opmExibirMsgCliente, QStringLiteral("QRCODE=") + Dados);
}

// Common contract for the printer callbacks: a positive result is success, zero is a failed
// command and a negative one means nobody handled it. The last two are logged and thrown as
// EFisTEFDECF, which makes the printing loops ask for a retry.
int TFisTEFD::ChamaECF(const QString& log, const std::function<void(int&)>& evento,
                       const QString& msgNegativo, const QString& msgZero) {
    GravaLogAtual(FTEF->Name() + log);
    // Starts negative so that an unset callback, or one that ignores the result, is reported as
    // not handled.
    int ret = -1;
    if (evento)
        evento(ret);
    if (ret <= 0) {
        const QString msg = ret < 0 ? msgNegativo : msgZero;
        GravaLogAtual(msg);
        throw EFisTEFDECF(msg);
    }
    return ret;
}

// Passes an empty function when OnComandaECF is unset, so ChamaECF raises its normal error instead
// of an empty std::function being called. The callback also receives the current response from
// Resp().
int TFisTEFD::ComandarECF(TFisTEFDOperacaoECF Operacao) {
    const QString nome = NomeOperacaoECF(Operacao);
    return ChamaECF(
        QStringLiteral(" ComandarECF: Oper: ") + nome,
        OnComandaECF ? std::function<void(int&)>([&](int& r) { OnComandaECF(Operacao, Resp(), r); })
                     : nullptr,
        QStringLiteral("Operação [") + nome + QStringLiteral("] não tratada em \"OnComandaECF\""),
        QStringLiteral("Erro ao executar Operação: [") + nome + QLatin1Char(']'));
}

// Prefers the dedicated callback, which receives the amount, and falls back to the general
// command, which takes no amount argument. Printing the payments follows in both cases, but the
// returned value is that of the subtotal.
int TFisTEFD::ECFSubtotaliza(Currency DescAcres) {
    const QString log = QStringLiteral(" ECFSubtotaliza: DescAcres: ") + FormataValorTEF(DescAcres);
    int r;
    if (OnComandaECFSubtotaliza)
        r = ChamaECF(
            log, [&](int& ret) { OnComandaECFSubtotaliza(DescAcres, ret); },
            QStringLiteral("\"OnComandaECFSubtotaliza\" não tratada"),
            QStringLiteral("Erro ao executar \"OnComandaECFSubtotaliza\""));
    else {
        // ComandarECF logs only the operation name, so the amount is written to the log here.
        GravaLogAtual(FTEF->Name() + log);
        r = ComandarECF(OpECF::opeSubTotalizaCupom);
    }
    ComandarECF(OpECF::opeImprimePagamentos);
    return r;
}

// The callback is optional, yet calling this without it ends in the "não tratada" error.
int TFisTEFD::ECFPagamento(const QString& Indice, Currency Valor) {
    return ChamaECF(QStringLiteral(" ECFPagamento: Indice: ") + Indice +
                        QStringLiteral(" Valor: ") + FormataValorTEF(Valor),
                    OnComandaECFPagamento ? std::function<void(int&)>([&](int& r) {
                        OnComandaECFPagamento(Indice, Valor, r);
                    })
                                          : nullptr,
                    QStringLiteral("\"OnComandaECFPagamento\" não tratada"),
                    QStringLiteral("Erro ao executar \"OnComandaECFPagamento\""));
}

int TFisTEFD::ECFAbreVinculado(const QString& COO, const QString& Indice, Currency Valor) {
    return ChamaECF(
        QStringLiteral(" ECFAbreVinculado: COO: ") + COO + QStringLiteral(" Indice: ") + Indice +
            QStringLiteral(" Valor: ") + FormataValorTEF(Valor),
        [&](int& r) { OnComandaECFAbreVinculado(COO, Indice, Valor, r); },
        QStringLiteral("\"OnComandaECFAbreVinculado\" não tratado"),
        QStringLiteral("Erro ao executar \"OnComandaECFAbreVinculado\""));
}

// Prints one copy of a receipt; Via is the number of the copy, starting at 1 in
// ImprimirTransacoesPendentes.
int TFisTEFD::ECFImprimeVia(TFisTEFDTipoRelatorio TipoRelatorio, int Via,
                            const QStringList& ImagemComprovante) {
    return ChamaECF(
        QStringLiteral(" ECFImprimeVia: ") + NomeTipoRelatorio(TipoRelatorio) +
            QStringLiteral(" Via: ") + QString::number(Via),
        [&](int& r) { OnComandaECFImprimeVia(TipoRelatorio, Via, ImagemComprovante, r); },
        QStringLiteral("\"OnComandaECFImprimeVia\" não tratado"),
        QStringLiteral("Erro ao executar \"OnComandaECFImprimeVia\""));
}

// Records the wanted state and offers the job to the owner first. The application filter changes
// only when the owner did not report it as handled.
void TFisTEFD::BloquearMouseTeclado(bool Bloqueia) {
    FTecladoBloqueado = Bloqueia;
    GravaLogAtual(QStringLiteral("BloquearMouseTeclado: ") +
                  (Bloqueia ? QStringLiteral("SIM") : QStringLiteral("NAO")));
    bool tratado = false;
    if (OnBloqueiaMouseTeclado)
        OnBloqueiaMouseTeclado(Bloqueia, tratado);
    // Key events still waiting in the queue are discarded before the filter opens, so they cannot
    // answer the next question by accident.
    if (!Bloqueia)
        LimparTeclado();
    // The cast holds because the constructor puts nothing but a TFiltroEntrada in this pointer.
    if (!tratado && FFiltroEntrada)
        static_cast<TFiltroEntrada*>(FFiltroEntrada.get())->Bloqueado = Bloqueia;
}

void TFisTEFD::LimparTeclado() {
    bool tratado = false;
    if (OnLimpaTeclado)
        OnLimpaTeclado(tratado);
    if (!tratado && QCoreApplication::instance()) {
        // A null receiver removes the queued key events of every object, not of a single widget.
        QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
        QCoreApplication::removePostedEvents(nullptr, QEvent::KeyRelease);
    }
}

void TFisTEFD::RestaurarFocoAplicacao() {
    bool tratado = false;
    if (OnRestauraFocoAplicacao)
        OnRestauraFocoAplicacao(tratado);
    // The window calls below need a widget application, so the cast also ends the method when
    // there is no application or only a core one.
    if (tratado || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (QWidget* w = QApplication::activeWindow()) {
        w->raise();
        w->activateWindow();
    }
}

// Totals the pending responses per pair of payment index and payment order. Two responses of 30
// and 20 with index "02" and order 0 become one group of 50.
void TFisTEFD::AgruparRespostasPendentes(TFisTEFDArrayGrupoRespostasPendentes& Grupo) {
    Grupo.clear();
    for (int i = 0; i < FRespostasPendentes.Count(); ++i) {
        const TFisTEFDResp& r = FRespostasPendentes.Objects(i);
        auto it = std::find_if(Grupo.begin(), Grupo.end(), [&](const auto& g) {
            return g.IndiceFPG_ECF == r.IndiceFPG_ECF() && g.OrdemPagamento == r.OrdemPagamento();
        });
        // A new group starts with a zero total; the response found is added below in either case.
        if (it == Grupo.end())
            it = Grupo.insert(Grupo.end(), {r.IndiceFPG_ECF(), r.OrdemPagamento(), Currency()});
        it->Total += r.ValorTotal;
    }
    // Being stable, the sort keeps groups with equal order in the sequence of their first
    // response.
    std::stable_sort(Grupo.begin(), Grupo.end(), [](const auto& a, const auto& b) {
        return a.OrdemPagamento < b.OrdemPagamento;
    });
}

// Drives the printer from its present state to L (free), paying the pending groups on the way. A
// printer error asks the operator: yes restarts from a newly read state, no cancels the coupon and
// the pending transactions. Other exceptions pass to the caller. With a false argument the input
// stays blocked on return.
void TFisTEFD::FinalizarCupom(bool DesbloquearMouseTecladoNoTermino) {
    GravaLogAtual(QStringLiteral("FinalizarCupom") +
                  (DesbloquearMouseTecladoNoTermino
                       ? QStringLiteral(", DesbloquearMouseTecladoNoTermino")
                       : QString()));
    bool desistiu = false;
    for (;;) {
        bool ok = false;
        try {
            // Repeated on each attempt, since the error path may have released the input before
            // the question.
            BloquearMouseTeclado(true);
            QChar estado = EstadoECF();
            // Starting in N replaces the reported state by the fixed sequence V, P, N: passo 0, 1,
            // 2 select those letters and 3 begins again. The real state is still read after each
            // step and ends the loop at L.
            const bool simulado = estado == QLatin1Char('N');
            const QString ciclo = QStringLiteral("VPN");
            int passo = 0;
            bool finalizado = false;
            // Closes the coupon when the subtotal is zero or less. With a positive subtotal and
            // nothing left to pay, it ends the loop without a closing command.
            const auto fechamento = [&] {
                if (InfoECFAsDouble(TFisTEFDInfoECF::ineSubTotal) > Currency()) {
                    if (InfoECFAsDouble(TFisTEFDInfoECF::ineTotalAPagar) <= Currency())
                        finalizado = true;
                    else {
                        ComandarECF(OpECF::opeImprimePagamentos);
                        // Read again because printing the payments may have changed it. Still
                        // positive ends the loop; otherwise the next round continues from the new
                        // state.
                        if (InfoECFAsDouble(TFisTEFDInfoECF::ineSubTotal) > Currency())
                            finalizado = true;
                    }
                } else
                    ComandarECF(OpECF::opeFechaCupom);
            };
            while (estado != QLatin1Char('L') && !finalizado) {
                const QChar e = simulado ? ciclo[passo++ % 3] : estado;
                // In the simulated sequence a subtotal or payment step may not suit the printer's
                // real state, so its errors are ignored. Otherwise they reach the outer catch. The
                // closing step runs outside this wrapper and reports errors in both modes.
                const auto tenta = [&](const std::function<void()>& f) {
                    if (!simulado)
                        return f();
                    try {
                        f();
                    } catch (const std::exception&) {
                    }
                };
                if (e == QLatin1Char('O'))
                    throw EFisTEFDECF(QStringLiteral("Erro ao obter Estado do ECF"));
                if (e == QLatin1Char('V'))
                    tenta([&] { ECFSubtotaliza(FRespostasPendentes.TotalDesconto()); });
                else if (e == QLatin1Char('P')) {
                    tenta([&] {
                        // Leaves only this lambda: the payments are skipped but the closing step
                        // below still runs.
                        if (FAutoEfetuarPagamento)
                            return;
                        TFisTEFDArrayGrupoRespostasPendentes grupos;
                        AgruparRespostasPendentes(grupos);
                        int ordem = 0;
                        for (const auto& g : grupos) {
                            // A positive order means the group was registered in an earlier pass,
                            // so a retry does not pay it again.
                            if (g.OrdemPagamento > 0) {
                                ordem = g.OrdemPagamento;
                                continue;
                            }
                            ++ordem;
                            // A payment is sent only while the subtotal is positive and the group
                            // has an amount. The responses are numbered even when none is sent.
                            if (InfoECFAsDouble(TFisTEFDInfoECF::ineSubTotal) > Currency() &&
                                g.Total > Currency())
                                ECFPagamento(g.IndiceFPG_ECF, g.Total);
                            for (int i = 0; i < FRespostasPendentes.Count(); ++i) {
                                TFisTEFDResp& r = FRespostasPendentes.Objects(i);
                                if (r.IndiceFPG_ECF() != g.IndiceFPG_ECF)
                                    continue;
                                if (r.Header == QStringLiteral("CHQ") && CHQEmGerencial) {
                                    // The value 999 sorts the response behind the normal orders
                                    // and makes ImprimirTransacoesPendentes print it in a
                                    // management report instead of a linked document.
                                    r.SetOrdemPagamento(999);
                                    --ordem;
                                } else
                                    r.SetOrdemPagamento(ordem);
                            }
                        }
                    });
                    fechamento();
                } else if (e == QLatin1Char('N'))
                    fechamento();
                else
                    throw EFisTEFDErro(QStringLiteral("ECF deve estar em Venda ou Pagamento"));
                // Once finished, the state is not asked for again, since the coupon may not have
                // reached L.
                if (!finalizado)
                    estado = EstadoECF();
            }
            ok = true;
        } catch (const EFisTEFDECF&) {
            if (DesbloquearMouseTecladoNoTermino)
                BloquearMouseTeclado(false);
            if (!TentarImprimirNovamente(true)) {
                desistiu = true;
                break;
            }
            // Orders already assigned to the responses survive the restart, so the new attempt
            // continues where the last one stopped.
            continue;
        } catch (...) {
            if (DesbloquearMouseTecladoNoTermino)
                BloquearMouseTeclado(false);
            throw;
        }
        if (ok) {
            if (DesbloquearMouseTecladoNoTermino)
                BloquearMouseTeclado(false);
            break;
        }
    }
    // Done outside the try, so an error while cancelling goes to the caller and not into another
    // printing question.
    if (desistiu)
        CancelarTransacoesPendentes();
}

// Closes whatever is open on the printer. R can stand for either kind of report and is treated as
// the management one; an unfinished coupon is completed only when finalizarCupom is true.
void TFisTEFD::LevaECFALivre(bool finalizarCupom) {
    const QChar e = EstadoECF();
    if (e == QLatin1Char('C'))
        ComandarECF(OpECF::opeFechaVinculado);
    else if (e == QLatin1Char('G') || e == QLatin1Char('R'))
        ComandarECF(OpECF::opeFechaGerencial);
    else if (finalizarCupom && QStringLiteral("NPV").contains(e))
        FinalizarCupom(false);
    // Asked again because a closing command or FinalizarCupom can return without the printer being
    // free, for instance when the operator gave up.
    if (EstadoECF() != QLatin1Char('L'))
        throw EFisTEFDECF(QStringLiteral("ECF não está LIVRE"));
}

// Prints the receipts of all pending responses, then settles the transactions. The first attempt
// uses linked documents per payment group; after a printer error the operator may have everything
// repeated in one management report.
void TFisTEFD::ImprimirTransacoesPendentes() {
    if (FRespostasPendentes.isEmpty())
        return;
    GravaLogAtual(QStringLiteral("ImprimirTransacoesPendentes"));
    LevaECFALivre(true);
    // False keeps the files and the list, which the printing below still needs; they are deleted
    // after the loop.
    if (ConfirmarAntesDosComprovantes)
        ConfirmarTransacoesPendentes(false);
    QString msgAutenticacao;
    TFisTEFDArrayGrupoRespostasPendentes grupos;
    // Must come after LevaECFALivre, because FinalizarCupom may assign the payment orders used as
    // group keys.
    AgruparRespostasPendentes(grupos);
    BloquearMouseTeclado(true);
    bool impressaoOk = false;
    bool gerencial = false;
    bool msgPendentes = false;
    const auto removeMsgs = [&] {
        if (!msgPendentes)
            return;
        // Cleared before the messages go out, so an error while removing them does not trigger a
        // second removal.
        msgPendentes = false;
        DoExibeMsg(Op::opmRemoverMsgOperador, QString());
        DoExibeMsg(Op::opmRemoverMsgCliente, QString());
    };
    // Prints one response. outraDepois tells whether another follows, and abre opens the report on
    // demand, so a response without a receipt opens nothing.
    const auto imprime = [&](TFisTEFDResp& r, TFisTEFDTipoRelatorio tipo, bool outraDepois,
                             const std::function<void()>& abre) {
        // Selects the handler that produced the response, whose NumVias applies below.
        SetGPAtual(r.TipoGP);
        const QDateTime inicio = Agora();
        int vias = FTEF->NumVias();
        // With two copies configured, a missing second image gives 1. A missing first image then
        // gives 0, even when a second one exists.
        if (r.ImagemComprovante2aVia.isEmpty())
            vias = 1;
        if (r.ImagemComprovante1aVia.isEmpty())
            vias = 0;
        if (vias == 0) {
            // With nothing to print, the texts are shown as a dialog to be acknowledged, not as
            // messages that vanish after printing.
            if (!r.TextoEspecialOperador.isEmpty() || !r.TextoEspecialCliente.isEmpty())
                DoExibeMsg(Op::opmOK, r.TextoEspecialOperador.isEmpty()
                                          ? r.TextoEspecialCliente
                                          : r.TextoEspecialOperador + QStringLiteral("\r\n\r\n") +
                                                r.TextoEspecialCliente);
        } else {
            abre();
            if (!r.TextoEspecialOperador.isEmpty()) {
                DoExibeMsg(Op::opmExibirMsgOperador, r.TextoEspecialOperador);
                msgPendentes = true;
            }
            if (!r.TextoEspecialCliente.isEmpty()) {
                DoExibeMsg(Op::opmExibirMsgCliente, r.TextoEspecialCliente);
                msgPendentes = true;
            }
        }
        for (int via = 1; via <= vias; ++via) {
            ECFImprimeVia(tipo, via,
                          via == 1 ? r.ImagemComprovante1aVia : r.ImagemComprovante2aVia);
            // Pauses for tearing off between copies and between responses, but not after the very
            // last copy. One response with two copies pauses once, after copy 1.
            if (via < vias || outraDepois) {
                ComandarECF(OpECF::opePulaLinhas);
                DoExibeMsg(Op::opmDestaqueVia, QStringLiteral("Destaque a %1ª Via").arg(via));
            }
        }
        if (msgPendentes) {
            // Measured from before printing, so time spent printing counts towards the minimum
            // display time.
            AguardarTempoMinimoDeExibicao(inicio);
            removeMsgs();
        }
        if (ExibirMsgAutenticacao && !r.Autenticacao.isEmpty()) {
            msgAutenticacao =
                QStringLiteral("Favor anotar no verso do Cheque:\r\n") + r.Autenticacao;
            // When more receipts follow, the note is shown now, as the next response could replace
            // it. The last one waits until the input has been released.
            if (outraDepois) {
                DoExibeMsg(Op::opmOK, msgAutenticacao);
                msgAutenticacao.clear();
            }
        }
    };
    while (!impressaoOk) {
        try {
            const int n = FRespostasPendentes.Count();
            if (gerencial) {
                // Closes a report left open by the failed attempt; false because a sales coupon
                // must not be finalised at this point.
                LevaECFALivre(false);
                bool aberto = false;
                for (int i = 0; i < n; ++i)
                    imprime(FRespostasPendentes.Objects(i), TFisTEFDTipoRelatorio::trGerencial,
                            i + 1 < n, [&] {
                                // All responses share one report, opened by the first one that has
                                // something to print.
                                if (!aberto)
                                    ComandarECF(OpECF::opeAbreGerencial);
                                aberto = true;
                            });
                if (aberto)
                    ComandarECF(OpECF::opeFechaGerencial);
            } else {
                // Stays true once set. The groups are sorted by order, so those after the first
                // 999 belong to the management report as well.
                bool modoGerencial = false;
                // Counts across groups, so the comparison with n recognises the last response
                // overall: with n = 3 it gives true, true, false.
                int impressos = 0;
                for (const auto& g : grupos) {
                    if (g.OrdemPagamento >= 999)
                        modoGerencial = true;
                    bool aberto = false;
                    for (int i = 0; i < n; ++i) {
                        TFisTEFDResp& r = FRespostasPendentes.Objects(i);
                        // The same two fields that formed the groups, so each response is printed
                        // in just one of them.
                        if (r.OrdemPagamento() != g.OrdemPagamento ||
                            r.IndiceFPG_ECF() != g.IndiceFPG_ECF)
                            continue;
                        ++impressos;
                        imprime(r,
                                modoGerencial ? TFisTEFDTipoRelatorio::trGerencial
                                              : TFisTEFDTipoRelatorio::trVinculado,
                                impressos < n, [&] {
                                    if (aberto)
                                        return;
                                    aberto = true;
                                    if (modoGerencial)
                                        ComandarECF(OpECF::opeAbreGerencial);
                                    else
                                        ECFAbreVinculado(r.DocumentoVinculado, g.IndiceFPG_ECF,
                                                         g.Total);
                                });
                    }
                    // Nothing is closed for a group whose responses had no receipt.
                    if (aberto)
                        ComandarECF(modoGerencial ? OpECF::opeFechaGerencial
                                                  : OpECF::opeFechaVinculado);
                }
            }
            impressaoOk = true;
        } catch (const EFisTEFDECF&) {
            // Takes the customer and operator messages down before the retry question appears.
            removeMsgs();
        } catch (...) {
            removeMsgs();
            // Input must be released before leaving. The pending list is kept on this path, so the
            // transactions are still there for the caller.
            BloquearMouseTeclado(false);
            throw;
        }
        if (!impressaoOk) {
            if (!TentarImprimirNovamente(false))
                break;
            // Later attempts print all receipts again from the first one, this time in the
            // management report.
            gerencial = true;
        }
    }
    // Transactions confirmed before printing only need their files removed, whatever the printing
    // result. Otherwise a full print confirms them and an abandoned one cancels them.
    if (ConfirmarAntesDosComprovantes)
        ApagarRespostasPendentes();
    else if (impressaoOk)
        ConfirmarTransacoesPendentes(true);
    else {
        // An error here is ignored, because the transactions must be cancelled even when the
        // printer does not respond.
        try {
            ComandarECF(OpECF::opeCancelaCupom);
        } catch (const std::exception&) {
        }
        CancelarTransacoesPendentes();
    }
    BloquearMouseTeclado(false);
    if (!msgAutenticacao.isEmpty())
        DoExibeMsg(Op::opmOK, msgAutenticacao);
    FRespostasPendentes.Clear();
}

// Confirms each pending response with the handler that produced it, with up to three tries each.
// The third failure is thrown and leaves the list in place. The parameter hides the method of the
// same name, so the tests below read the flag.
void TFisTEFD::ConfirmarTransacoesPendentes(bool ApagarRespostasPendentes) {
    GravaLogAtual(QStringLiteral("ConfirmarTransacoesPendentes"));
    for (int i = 0; i < FRespostasPendentes.Count(); ++i) {
        TFisTEFDResp& r = FRespostasPendentes.Objects(i);
        for (int tentativa = 1;; ++tentativa) {
            try {
                SetGPAtual(r.TipoGP);
                // Lets a retry after a failed deletion skip the confirmation, which was already
                // sent.
                if (!r.CNFEnviado()) {
                    FTEF->CNF(r.Rede, r.NSU, r.Finalizacao, r.DocumentoVinculado);
                    // Set only after CNF returns, so a confirmation that threw is sent again on
                    // the next try.
                    r.SetCNFEnviado(true);
                }
                if (ApagarRespostasPendentes) {
                    ApagarArquivoTEF(r.ArqRespPendente);
                    ApagarArquivoTEF(r.ArqBackup());
                }
                break;
            } catch (const std::exception&) {
                if (tentativa >= TentativasMaximas)
                    throw;
            }
        }
    }
    // Called while the list is still filled, because the owner receives the confirmed responses;
    // an empty list raises no call.
    if (!FRespostasPendentes.isEmpty() && OnDepoisConfirmarTransacoes)
        OnDepoisConfirmarTransacoes(FRespostasPendentes);
    if (ApagarRespostasPendentes)
        FRespostasPendentes.Clear();
}

// Removes the pending and backup files without confirming anything, trying up to three times per
// response, then empties the list. If the third try fails, the error leaves the list untouched.
void TFisTEFD::ApagarRespostasPendentes() {
    GravaLogAtual(QStringLiteral("ApagarRespostasPendentes"));
    for (int i = 0; i < FRespostasPendentes.Count(); ++i) {
        TFisTEFDResp& r = FRespostasPendentes.Objects(i);
        for (int tentativa = 1;; ++tentativa) {
            try {
                SetGPAtual(r.TipoGP);
                ApagarArquivoTEF(r.ArqRespPendente);
                ApagarArquivoTEF(r.ArqBackup());
                break;
            } catch (const std::exception&) {
                if (tentativa >= TentativasMaximas)
                    throw;
            }
        }
    }
    FRespostasPendentes.Clear();
}

// Each enabled handler cancels its own transactions, whichever one is current.
void TFisTEFD::CancelarTransacoesPendentes() {
    try {
        for (int i = 0; i < FTEFList.Count(); ++i)
            if (FTEFList.Objects(i).Habilitado)
                FTEFList.Objects(i).CancelarTransacoesPendentesClass();
    } catch (...) {
        // The list is emptied even on failure, so responses from an aborted cancellation cannot
        // enter the next sale; the error still reaches the caller.
        FRespostasPendentes.Clear();
        throw;
    }
    FRespostasPendentes.Clear();
}

} // namespace velk
