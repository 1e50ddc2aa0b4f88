/*
 * Declares the payment component that the rest of the application drives. Operations such as CRT
 * or CNC are asked of this object, while Req, Resp and the file paths are read through FTEF, the
 * kind currently in use. The kinds live in FTEFList and call back into their owner for messages,
 * fiscal printer commands, keyboard blocking and waiting, which the owner turns into events.
 * Settings and the list of pending responses sit here because payments made through different
 * kinds count against the same receipt. FTEF starts null and is dereferenced without a test, so a
 * kind must be in place before those accessors are used.
 */
#pragma once
// The card-payment (TEF) component: one object per payment kind, a current
// kind, the settings the kinds share and the pending responses. Everything it
// does to the outside world goes through events its owner answers.
#include "UFisTEFDClass.h"

#include <QDateTime>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace velk {

class TFisTEFDCliSiTef;

// Texts that identify the application. Each setter trims its value, so a name made only of blanks
// is stored as empty.
class TFisTEFDIdentificacao {
public:
    QString NomeAplicacao() const { return FNome; }
    QString VersaoAplicacao() const { return FVersao; }
    QString SoftwareHouse() const { return FSoftwareHouse; }
    QString RazaoSocial() const { return FRazaoSocial; }
    QString RegistroCertificacao() const { return FRegistro; }
    void SetNomeAplicacao(const QString& v) { FNome = v.trimmed(); }
    void SetVersaoAplicacao(const QString& v) { FVersao = v.trimmed(); }
    void SetSoftwareHouse(const QString& v) { FSoftwareHouse = v.trimmed(); }
    void SetRazaoSocial(const QString& v) { FRazaoSocial = v.trimmed(); }
    void SetRegistroCertificacao(const QString& v) { FRegistro = v.trimmed(); }

private:
    QString FNome, FVersao, FSoftwareHouse, FRazaoSocial, FRegistro;
};

// The kind objects in the order operations on all enabled kinds walk them.
class TFisTEFDClassList {
public:
    // Takes ownership of the kind. The pointer must not be null, because Objects dereferences
    // whatever is stored.
    void Add(std::unique_ptr<TFisTEFDClass> tipo) { FItens.push_back(std::move(tipo)); }
    int Count() const { return static_cast<int>(FItens.size()); }
    // An index outside 0 to Count() - 1 throws std::out_of_range through at(), a negative one
    // included, since it converts to a huge unsigned value.
    TFisTEFDClass& Objects(int i) { return *FItens.at(i); }
    TFisTEFDClass* DoTipo(TFisTEFDTipo tipo);

private:
    std::vector<std::unique_ptr<TFisTEFDClass>> FItens;
};

// One line of the grouping that AgruparRespostasPendentes hands back: a payment index of the
// fiscal printer, its order and the sum that goes with it.
struct TFisTEFDGrupoRespostasPendentes {
    QString IndiceFPG_ECF;
    int OrdemPagamento = 0;
    Currency Total;
};
using TFisTEFDArrayGrupoRespostasPendentes = std::vector<TFisTEFDGrupoRespostasPendentes>;

class TFisTEFD {
public:
    TFisTEFD();
    // Defined out of line because FFiltroEntrada holds a QObject that is only forward declared
    // here; deleting it needs the complete type.
    ~TFisTEFD();
    // Each kind keeps a reference to the component that created it, so a copy would hold kinds
    // that still report to the first object.
    TFisTEFD(const TFisTEFD&) = delete;
    TFisTEFD& operator=(const TFisTEFD&) = delete;

    // Marker of InfoECFAsDouble: a failed conversion is an error.
    static constexpr qint64 MarcadorErroConversao = -98787158;

    // Events.
    std::function<void(const QString& Arquivo, int SegundosTimeOut, bool& Interromper)>
        OnAguardaResp;
    std::function<void(TFisTEFDOperacaoMensagem, const QString& Mensagem, int& AModalResult)>
        OnExibeMsg;
    std::function<void(const QString& Dados)> OnExibeQRCode;
    std::function<void(bool Bloqueia, bool& Tratado)> OnBloqueiaMouseTeclado;
    std::function<void(bool& Tratado)> OnRestauraFocoAplicacao;
    std::function<void(bool& Tratado)> OnLimpaTeclado;
    std::function<void(TFisTEFDOperacaoECF, TFisTEFDResp& Resp, int& RetornoECF)> OnComandaECF;
    std::function<void(Currency DescAcre, int& RetornoECF)> OnComandaECFSubtotaliza;
    std::function<void(const QString& IndiceECF, Currency Valor, int& RetornoECF)>
        OnComandaECFPagamento;
    std::function<void(const QString& COO, const QString& IndiceECF, Currency Valor,
                       int& RetornoECF)>
        OnComandaECFAbreVinculado;
    std::function<void(TFisTEFDTipoRelatorio, int Via, const QStringList& ImagemComprovante,
                       int& RetornoECF)>
        OnComandaECFImprimeVia;
    std::function<void(TFisTEFDInfoECF, QString& RetornoECF)> OnInfoECF;
    // Runs just before the request is written for good, so the handler may still change fields.
    // The kind reads the header and ID back from the content afterwards.
    std::function<void(TFisTEFDReq& Req)> OnAntesFinalizarRequisicao;
    // Gets the confirmed responses while they are still in the list; the kinds empty it right
    // after the call, so a handler that needs them later must copy them.
    std::function<void(TFisTEFDRespostasPendentes&)> OnDepoisConfirmarTransacoes;
    // During initialisation this also runs when nothing was undone, so the handler must accept an
    // empty list.
    std::function<void(TFisTEFDRespostasPendentes&)> OnDepoisCancelarTransacoes;
    // Called with a copy of the response before it is undone at initialisation. An exception
    // derived from std::exception is swallowed there, so this handler cannot stop the
    // cancellation.
    std::function<void(TFisTEFDResp& RespostaPendente)> OnAntesCancelarTransacao;
    std::function<void(TFisTEFDReqEstado)> OnMudaEstadoReq;
    std::function<void(TFisTEFDRespEstado)> OnMudaEstadoResp;
    // Setting Tratado to true claims the line, and nothing is then written to the log file.
    std::function<void(TFisTEFDTipo GP, const QString& ALogLine, bool& Tratado)> OnGravarLog;

    // Settings.
    TFisTEFDIdentificacao Identificacao;
    bool ExibirMsgAutenticacao = true;
    // Copied into each approved response when it arrives, so a change made later does not reach
    // responses already pending.
    bool ImprimirViaClienteReduzida = false;
    int EsperaMinimaMensagemFinal = 5;
    // Gives cheque responses the fixed payment order 999 instead of one derived from the number of
    // pending responses.
    bool CHQEmGerencial = false;
    // With zero, a card payment may not exceed the remaining balance. With 20.00 and a balance of
    // 50.00, up to 70.00 is accepted.
    Currency TrocoMaximo;
    bool SuportaSaque = true;
    bool SuportaDesconto = true;
    // When true, initialisation looks at the fiscal printer first and may confirm the transactions
    // left over from an earlier run; when false they are undone.
    bool ConfirmarAntesDosComprovantes = false;

    bool MultiplosCartoes() const { return FMultiplosCartoes; }
    void SetMultiplosCartoes(bool v);
    int NumeroMaximoCartoes() const { return FNumeroMaximoCartoes; }
    // Negative values become 0, which means no limit: the payment check compares the count only
    // when the maximum is above zero.
    void SetNumeroMaximoCartoes(int v) { FNumeroMaximoCartoes = v < 0 ? 0 : v; }
    bool AutoAtivarGP() const { return FAutoAtivarGP; }
    void SetAutoAtivarGP(bool v);
    // When false, an approved payment is only stored as pending, and registering it on the fiscal
    // printer is left to the caller.
    bool AutoEfetuarPagamento() const { return FAutoEfetuarPagamento; }
    void SetAutoEfetuarPagamento(bool v);
    // When true, the receipt is closed and the vouchers are printed as soon as the approved
    // payments bring the remaining balance to zero or below.
    bool AutoFinalizarCupom() const { return FAutoFinalizarCupom; }
    void SetAutoFinalizarCupom(bool v);
    int NumVias() const { return FNumVias; }
    void SetNumVias(int v);
    int EsperaSTS() const { return FEsperaSTS; }
    void SetEsperaSTS(int v);
    int EsperaSleep() const { return FEsperaSleep; }
    void SetEsperaSleep(int v);
    QString PathBackup();
    void SetPathBackup(const QString& v);
    QString ArqLOG() const { return FArqLOG; }
    void SetArqLOG(const QString& v);

    // Run-time.
    TFisTEFDTipo GPAtual() const { return FGPAtual; }
    void SetGPAtual(TFisTEFDTipo v);
    TFisTEFDClass& TEF() { return *FTEF; }
    TFisTEFDClass& TEFPayGo() { return *FTEFPayGo; }
    // The class is only forward declared here, so a caller that uses the returned object must
    // include its own header.
    TFisTEFDCliSiTef& TEFCliSiTef() { return *FTEFCliSiTef; }
    TFisTEFDClassList& TEFList() { return FTEFList; }
    bool TecladoBloqueado() const { return FTecladoBloqueado; }
    bool AguardandoResposta() const { return FTEF->AguardandoResposta(); }
    // Req and Resp belong to the kind FTEF points at when the call is made, so a reference should
    // not be kept across a change of kind.
    TFisTEFDReq& Req() { return FTEF->Req(); }
    TFisTEFDResp& Resp() { return FTEF->Resp(); }
    TFisTEFDRespostasPendentes& RespostasPendentes() { return FRespostasPendentes; }
    // The five file names are empty for a kind that exchanges no files. Code that receives them
    // must accept an empty name, as ApagarArquivoTEF does.
    QString ArqTemp() const { return FTEF->TrocaArquivos() ? FTEF->ArqTemp : QString(); }
    QString ArqReq() const { return FTEF->TrocaArquivos() ? FTEF->ArqReq : QString(); }
    QString ArqSTS() const { return FTEF->TrocaArquivos() ? FTEF->ArqSTS : QString(); }
    QString ArqResp() const { return FTEF->TrocaArquivos() ? FTEF->ArqResp : QString(); }
    QString GPExeName() const { return FTEF->TrocaArquivos() ? FTEF->GPExeName : QString(); }
    TFisTEFDReqEstado EstadoReq() const { return FEstadoReq; }
    void SetEstadoReq(TFisTEFDReqEstado v);
    TFisTEFDRespEstado EstadoResp() const { return FEstadoResp; }
    void SetEstadoResp(TFisTEFDRespEstado v);

    // Operations on kinds.
    void Inicializar(TFisTEFDTipo GP = TFisTEFDTipo::gpNenhum);
    void DesInicializar(TFisTEFDTipo GP = TFisTEFDTipo::gpNenhum);
    bool Inicializado(TFisTEFDTipo GP = TFisTEFDTipo::gpNenhum);
    void AtivarGP(TFisTEFDTipo GP = TFisTEFDTipo::gpNenhum);
    void ATV(TFisTEFDTipo GP = TFisTEFDTipo::gpNenhum);
    bool ADM(TFisTEFDTipo GP = TFisTEFDTipo::gpNenhum);
    bool CRT(Currency Valor, const QString& IndiceFPG_ECF, const QString& DocumentoVinculado = {},
             int Moeda = 0);
    bool CHQ(Currency Valor, const QString& IndiceFPG_ECF, const QString& DocumentoVinculado = {},
             const QString& CMC7 = {}, QChar TipoPessoa = QLatin1Char(' '),
             const QString& DocumentoPessoa = {}, const QDate& DataCheque = {},
             const QString& Banco = {}, const QString& Agencia = {}, const QString& AgenciaDC = {},
             const QString& Conta = {}, const QString& ContaDC = {}, const QString& Cheque = {},
             const QString& ChequeDC = {}, const QString& Compensacao = {});
    bool CNC(const QString& Rede, const QString& NSU, const QDateTime& DataHoraTransacao,
             Currency Valor, const QString& CodigoAutorizacaoTransacao = {});
    void CNF(const QString& Rede, const QString& NSU, const QString& Finalizacao,
             const QString& DocumentoVinculado = {});
    void NCN(const QString& Rede, const QString& NSU, const QString& Finalizacao, Currency Valor,
             const QString& DocumentoVinculado = {});
    bool PRE(Currency Valor, const QString& DocumentoVinculado = {}, int Moeda = 0);
    bool CDP(const QString& EntidadeCliente, QString& Resposta);
    void ExibirMensagemPinPad(const QString& MsgPinPad);

    // Operations on pending responses.
    void FinalizarCupom(bool DesbloquearMouseTecladoNoTermino = true);
    void ImprimirTransacoesPendentes();
    void ConfirmarTransacoesPendentes(bool ApagarRespostasPendentes = true);
    void CancelarTransacoesPendentes();
    void ApagarRespostasPendentes();
    void AgruparRespostasPendentes(TFisTEFDArrayGrupoRespostasPendentes& Grupo);

    // Services lent to the kinds.
    QChar EstadoECF();
    QString InfoECFAsString(TFisTEFDInfoECF Operacao);
    // DefaultValue stands in for an answer that is not a number. The payment check passes the
    // marker for the subtotal and zero for the amount already paid, so only an unreadable subtotal
    // stops the payment.
    Currency InfoECFAsDouble(TFisTEFDInfoECF Operacao, Currency DefaultValue = Currency());
    int DoExibeMsg(TFisTEFDOperacaoMensagem Operacao, const QString& Mensagem,
                   bool ManterTempoMinimo = false);
    void DoExibeQRCode(const QString& Dados);
    int ComandarECF(TFisTEFDOperacaoECF Operacao);
    int ECFSubtotaliza(Currency DescAcres);
    int ECFPagamento(const QString& Indice, Currency Valor);
    int ECFAbreVinculado(const QString& COO, const QString& Indice, Currency Valor);
    int ECFImprimeVia(TFisTEFDTipoRelatorio TipoRelatorio, int Via,
                      const QStringList& ImagemComprovante);
    void BloquearMouseTeclado(bool Bloqueia);
    void LimparTeclado();
    void RestaurarFocoAplicacao();
    void AguardarTempoMinimoDeExibicao(const QDateTime& Inicio);
    // Sleeps EsperaSleep while the application handles its events.
    void Espera();
    // Asks whether to try printing again; a No with `cancelaCupom` cancels the
    // fiscal receipt (its failure ignored). True for Yes.
    bool TentarImprimirNovamente(bool cancelaCupom);

private:
    // Writes through the current kind, so the log file used is the one set on that kind.
    void GravaLogAtual(const QString& texto) { FTEF->GravaLog(texto); }
    void ChecaSemPendentes(const QString& nome);
    void AlteraSemPendentes(bool& campo, bool v, const QString& nome);
    void LevaECFALivre(bool finalizarCupom);
    int ChamaECF(const QString& log, const std::function<void(int&)>& evento,
                 const QString& msgNegativo, const QString& msgZero);

    bool FMultiplosCartoes = false;
    int FNumeroMaximoCartoes = 0;
    bool FAutoAtivarGP = true;
    bool FAutoEfetuarPagamento = false;
    bool FAutoFinalizarCupom = true;
    int FNumVias = 2;
    int FEsperaSTS = 7;
    int FEsperaSleep = 250;
    QString FPathBackup, FArqLOG;
    TFisTEFDTipo FGPAtual = TFisTEFDTipo::gpPayGo;
    TFisTEFDClassList FTEFList;
    // Raw pointers that start null, unlike the entries of FTEFList, which own their kinds. TEF(),
    // TEFPayGo() and TEFCliSiTef() dereference them unchecked.
    TFisTEFDClass* FTEF = nullptr;
    TFisTEFDClass* FTEFPayGo = nullptr;
    TFisTEFDCliSiTef* FTEFCliSiTef = nullptr;
    TFisTEFDRespostasPendentes FRespostasPendentes;
    bool FTecladoBloqueado = false;
    TFisTEFDReqEstado FEstadoReq = TFisTEFDReqEstado::reqNenhum;
    TFisTEFDRespEstado FEstadoResp = TFisTEFDRespEstado::respNenhum;
    QDateTime FTempoMsgOperador, FTempoMsgCliente;
    std::unique_ptr<QObject> FFiltroEntrada;
};

// Two decimals in the system number format ("1.234,50").
QString FormataValorTEF(Currency v);

} // namespace velk
