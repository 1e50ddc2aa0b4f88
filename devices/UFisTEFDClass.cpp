/*
 * Carries out one kind's exchange with its payment program, by default through files: a request is
 * opened, filled, handed over, acknowledged by a status file and then answered. Payments keep an
 * approved answer both as a backup file and in the owner's pending list, while administrative
 * operations print at once and close the exchange. FReq and FResp serve every request, nested ATV
 * and CNF included, so values needed after another request must be copied first. Backups that
 * survive a run are confirmed or undone by the next Inicializar.
 */
#include "UFisTEFDClass.h"

#include "UCaminhos.h"
#include "UFisTEFD.h"
#include "UFisTEFDCliSiTef.h"
#include "UFisTEFErro.h"
#include "UProcesso.h"
#include "URelogio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <map>

namespace velk {

namespace {
using Op = TFisTEFDOperacaoMensagem;

// A backup file whose confirmation or cancellation keeps failing is tried this
// many times per run, then left for the next initialisation.
constexpr int TentativasPorArquivo = 3;

// An empty name counts as absent. ImprimirRelatorio relies on this: without a backup its final
// loop does not run at all.
bool Existe(const QString& nome) {
    return !nome.isEmpty() && QFile::exists(nome);
}

// Makes control characters visible so that a translated text fills a single log line: a line break
// of CR and LF becomes [CR][LF], and a tab, character 9, becomes [#09].
QString Traduzido(const QString& texto) {
    QString r;
    for (QChar c : texto) {
        if (c == QLatin1Char('\r'))
            r += QStringLiteral("[CR]");
        else if (c == QLatin1Char('\n'))
            r += QStringLiteral("[LF]");
        else if (c.unicode() < 32)
            r += QStringLiteral("[#%1]").arg(c.unicode(), 2, 10, QLatin1Char('0'));
        else
            r += c;
    }
    return r;
}
} // namespace

// Tests for the file after the removal instead of trusting the result of remove, so a file that
// was never there is no error and only one that resists deletion throws. Empty names are skipped,
// which lets callers pass all their paths without checking which are set.
void ApagarArquivoTEF(const QString& NomeArquivo) {
    if (NomeArquivo.isEmpty())
        return;
    QFile::remove(NomeArquivo);
    if (QFile::exists(NomeArquivo))
        throw EFisTEFArquivo(QStringLiteral("Erro ao apagar o arquivo:\r\n") + NomeArquivo);
}

// A null owner throws while the reference is being bound, so no kind exists without one. The plain
// response made here is replaced by kinds that need a more specific class.
TFisTEFDClass::TFisTEFDClass(TFisTEFD* AOwner, const QString& Nome, TFisTEFDTipo Tipo)
    : FOwner(AOwner ? *AOwner
                    : throw EFisTEFDErro(
                          QStringLiteral("TFisTEFDClass deve ser criado por TFisTEFD"))),
      FName(Nome), FTipo(Tipo), FResp(std::make_unique<TFisTEFDResp>()) {
    // Seeds the request numbers with the seconds since midnight, so a restart is unlikely to begin
    // with the number of a recent request. At 10:00:00 the seed is 36000 and the first request
    // gets 36001.
    IDSeq = Agora().time().msecsSinceStartOfDay() / 1000;
    FResp->TipoGP = Tipo;
    FOwner.SetEstadoReq(TFisTEFDReqEstado::reqNenhum);
    FOwner.SetEstadoResp(TFisTEFDRespEstado::respNenhum);
}

TFisTEFDClass::~TFisTEFDClass() = default;

void TFisTEFDClass::SetInicializado(bool valor) {
    if (valor)
        Inicializar();
    else
        DesInicializar();
}

void TFisTEFDClass::Espera() {
    FOwner.Espera();
}

// Offers the line to the owner first and writes to the file only when the owner did not claim it
// and a file name is set. The kind reported to the event is the owner's current one, which may
// differ from the object that is logging.
void TFisTEFDClass::GravaLog(const QString& AString, bool Traduz) {
    const QString texto = Traduz ? Traduzido(AString) : AString;
    bool tratado = false;
    if (FOwner.OnGravarLog)
        FOwner.OnGravarLog(FOwner.GPAtual(), texto, tratado);
    if (tratado || ArqLOG.isEmpty())
        return;
    QFile f(MapeiaCaminho(ArqLOG));
    if (!f.open(QIODevice::Append))
        return; // a log that cannot be written never stops a payment
    const QString linha = QStringLiteral("-- ") +
                          Agora().toString(QStringLiteral("dd/MM HH:mm:ss:zzz")) +
                          QStringLiteral(" - ") + texto + QStringLiteral("\r\n");
    f.write(linha.toUtf8());
}

// The class follows the argument and not this object's own kind, because a response read from a
// backup is copied under the TipoGP it carries. Assign then works between objects of matching
// classes.
std::unique_ptr<TFisTEFDResp> TFisTEFDClass::CriarResposta(TFisTEFDTipo Tipo) const {
    std::unique_ptr<TFisTEFDResp> r;
    if (Tipo == TFisTEFDTipo::gpCliSiTef)
        r = std::make_unique<TFisTEFDRespCliSiTef>();
    else
        r = std::make_unique<TFisTEFDRespTXT>();
    r->TipoGP = Tipo;
    return r;
}

void TFisTEFDClass::VerificaInicializado() {
    if (!FInicializado)
        throw EFisTEFDGPNaoInicializado(QStringLiteral("Gerenciador Padrão: ") + FName +
                                        QStringLiteral(" não foi inicializado"));
}

// The two headers that pay a receipt. IniciarRequisicao uses this to decide when earlier payments
// must be confirmed, and ConfirmarTransacoesAnteriores to pick which ones.
bool TFisTEFDClass::EhRequisicaoPagamento(const QString& Header) const {
    return Header == QStringLiteral("CRT") || Header == QStringLiteral("CHQ");
}

// FReq has a header only between IniciarRequisicao and the clearing at the end of the exchange, so
// this catches steps called out of order.
void TFisTEFDClass::VerificarRequisicaoIniciada() {
    if (FReq.Header().isEmpty())
        throw EFisTEFDErro(QStringLiteral("Nenhuma Requisição Iniciada"));
}

// A text answer must repeat the header and ID of the request and be complete up to its trailer.
// With request 36002 outstanding, a leftover answer numbered 36001 is rejected. Other response
// classes have nothing to compare and are accepted.
bool TFisTEFDClass::RespostaConfere() {
    if (auto* txt = dynamic_cast<TFisTEFDRespTXT*>(FResp.get()))
        return txt->Header == FReq.Header() && txt->ID == FReq.ID() && txt->TrailerOk();
    return true;
}

// Prepares the shared request, response and files for a new exchange. The caller fills FReq
// afterwards and then calls FinalizarRequisicao. Nested requests happen at the top, before
// anything of this one has been stored.
void TFisTEFDClass::IniciarRequisicao(const QString& AHeader, int AID) {
    // Waiting lets the application handle its events, so a click could start a second request
    // while the first still owns FReq and the files.
    if (FAguardandoResposta)
        throw EFisTEFDErro(QStringLiteral("Requisição anterior não concluida"));
    GravaLog(FName + QStringLiteral(" IniciarRequisicao: ") + AHeader);
    VerificaInicializado();
    // With several cards, a new payment first confirms the ones before it. This sends CNF
    // requests, which come back through this method but are not payment headers, so the nesting
    // ends there.
    if (EhRequisicaoPagamento(AHeader) && FOwner.MultiplosCartoes())
        ConfirmarTransacoesAnteriores();
    // Checks the payment program before each request except ATV, which is the check itself and
    // would otherwise call itself without end. It must come before the clearing below, because the
    // nested ATV uses the same FReq, FResp, files and numbering.
    if (AHeader != QStringLiteral("ATV"))
        VerificaAtivo();
    FOwner.SetEstadoReq(TFisTEFDReqEstado::reqIniciando);
    FReq.Clear();
    FResp->Clear();
    // A status or answer file left from an earlier exchange would end the next wait at once with
    // old content.
    for (const QString& arq : {ArqTemp, ArqReq, ArqResp, ArqSTS})
        ApagarArquivoTEF(arq);
    // An AID of zero or below continues the sequence, while a positive one replaces it, and later
    // requests count on from there.
    IDSeq = AID <= 0 ? IDSeq + 1 : AID;
    FReq.SetHeader(AHeader);
    FReq.SetID(IDSeq);
    FReq.Conteudo().GravarArquivo(ArqTemp, false);
}

// Hands the request over and returns once the payment program has acknowledged it through the
// status file. The answer itself is not read here, which is why ATV, CNF and NCN can stop after
// this step.
void TFisTEFDClass::FinalizarRequisicao() {
    VerificarRequisicaoIniciada();
    FOwner.SetEstadoReq(TFisTEFDReqEstado::reqCriandoArquivo);
    if (FOwner.OnAntesFinalizarRequisicao) {
        FOwner.OnAntesFinalizarRequisicao(FReq);
        // The owner's event may have rewritten fields 0-0 and 1-0 directly. The header and ID held
        // by FReq must follow them, since RespostaConfere compares the answer with those.
        const QString header = FReq.Conteudo().LeInformacao(0, 0).AsString();
        if (header != FReq.Header())
            FReq.SetHeader(header);
        const int id = FReq.Conteudo().LeInformacao(1, 0).AsInteger();
        if (id != FReq.ID())
            FReq.SetID(id);
    }
    const QString p = FName + QStringLiteral(" FinalizarRequisicao: ") + FReq.Header();
    GravaLog(p + QStringLiteral(", Fechando arquivo: ") + ArqTemp);
    FReq.Conteudo().GravaInformacao(999, 999, QStringLiteral("0"));
    FReq.Conteudo().GravarArquivo(ArqTemp, true);
    if (LogDebug)
        GravaLog(FReq.Conteudo().Conteudo().join(QStringLiteral("\r\n")));
    GravaLog(p + QStringLiteral(", Renomeando: ") + ArqTemp + QStringLiteral(" para: ") + ArqReq);
    // The request is completed under the temporary name and then renamed, so the payment program
    // does not find a half-written file. QFile::rename refuses to replace an existing file, hence
    // the removal first.
    QFile::remove(ArqReq);
    if (!QFile::rename(ArqTemp, ArqReq))
        throw EFisTEFArquivo(QStringLiteral("Erro ao Renomear:\r\n") + ArqTemp +
                             QStringLiteral("para:") + QStringLiteral("\r\n") + ArqReq);
    FOwner.SetEstadoReq(TFisTEFDReqEstado::reqAguardandoResposta);
    // With EsperaSTS at 7 and a start at 10:00:00, the limit is 10:00:07 and the owner sees the
    // seconds run down from about 7.
    const QDateTime limite = Agora().addSecs(EsperaSTS);
    bool interromper = false;
    AguardaArquivo(
        p, ArqSTS, [&] { return static_cast<int>(Agora().secsTo(limite)); },
        [&] { return Agora() > limite; }, interromper);
    // Looks at the file instead of the result of the wait, so a timeout and an interruption by the
    // owner end the same way. VerificaAtivo catches this exception type to start the payment
    // program.
    if (!QFile::exists(ArqSTS))
        throw EFisTEFDGPNaoResponde(
            QStringLiteral("O gerenciador padrão %1 não está ativo !").arg(FName));
    FOwner.SetEstadoReq(TFisTEFDReqEstado::reqConferindoResposta);
    GravaLog(p + QStringLiteral(", Verificando conteudo de: ") + ArqSTS);
    FResp->LeArquivo(ArqSTS);
    ApagarArquivoTEF(ArqTemp);
    ApagarArquivoTEF(ArqSTS);
    // A status that belongs to another request ends the exchange. Clearing FReq as well makes any
    // further step fail in VerificarRequisicaoIniciada until a new request is started.
    if (!RespostaConfere()) {
        ApagarArquivoTEF(ArqResp);
        FReq.Clear();
        FResp->Clear();
        throw EFisTEFDSTSInvalido(QStringLiteral("Falha na comunicação com o Gereciador Padrão: ") +
                                  FName);
    }
    FOwner.SetEstadoReq(TFisTEFDReqEstado::reqFinalizada);
}

// Shared wait for the status and answer files. The callers supply the number shown to the owner
// and the rule for giving up, and receive through interromper whether the owner asked to stop. The
// result tells whether the file was there at the last look.
bool TFisTEFDClass::AguardaArquivo(const QString& prefixo, const QString& arquivo,
                                   const std::function<int()>& segundos,
                                   const std::function<bool()>& esgotado, bool& interromper) {
    // Stays true for the whole wait and is reset on both ways out. If it remained set,
    // IniciarRequisicao would refuse all later requests.
    FAguardandoResposta = true;
    GravaLog(prefixo + QStringLiteral(", Aguardando: ") + arquivo);
    // -1 tells the owner that the wait is over, also when it failed.
    const auto fim = [&] {
        FAguardandoResposta = false;
        if (FOwner.OnAguardaResp)
            FOwner.OnAguardaResp(arquivo, -1, interromper);
    };
    bool recebido = false;
    try {
        // Sleeps before the first look, so each wait lasts at least one Espera even when the file
        // is already there.
        do {
            Espera();
            if (FOwner.OnAguardaResp)
                FOwner.OnAguardaResp(arquivo, segundos(), interromper);
            recebido = QFile::exists(arquivo);
        } while (!recebido && !esgotado() && !interromper);
        GravaLog(prefixo + QStringLiteral(", Fim da Espera de: ") + arquivo + QLatin1Char(' ') +
                 (recebido ? QStringLiteral("Recebido") : QStringLiteral("Não recebido")));
    } catch (...) {
        fim();
        throw;
    }
    fim();
    return recebido;
}

// Waits without a time limit for the answer to the current request, since a customer may take any
// time at the terminal; only a matching file, an interruption by the owner or an exception ends
// it. The answer file stays on disk for FinalizarResposta or a later confirmation to remove.
void TFisTEFDClass::LerRespostaRequisicao() {
    VerificarRequisicaoIniciada();
    FResp->Clear();
    const QString header = FReq.Header();
    // Gives mouse and keyboard back to the operator for the wait. CNF and ATV leave the blocking
    // as it is, so a confirmation sent in the middle of printing does not lift it.
    if (header != QStringLiteral("CNF") && header != QStringLiteral("ATV") &&
        FOwner.TecladoBloqueado())
        FOwner.BloquearMouseTeclado(false);
    FOwner.SetEstadoResp(TFisTEFDRespEstado::respAguardandoResposta);
    bool interromper = false;
    const QString p = FName + QStringLiteral(" LerRespostaRequisicao: ") + header;
    try {
        bool ok = false;
        while (!ok && !interromper) {
            const QDateTime inicio = Agora();
            AguardaArquivo(
                p, ArqResp, [&] { return static_cast<int>(inicio.secsTo(Agora())); },
                [] { return false; }, interromper);
            GravaLog(p + QStringLiteral(", Verificando conteudo de: ") + ArqResp);
            try {
                FResp->LeArquivo(ArqResp);
            } catch (const EFisTEFArquivoRecusado& e) {
                // Only a refusal of the answer file itself moves that file away, so that it is not
                // met again at the next start. The exception goes on to the caller in either case.
                if (e.Arquivo() == ArqResp)
                    AfastaArquivoRecusado(ArqResp, QStringLiteral("LerRespostaRequisicao: "), e);
                throw;
            }
            ok = RespostaConfere();
            // An answer to another request is logged, deleted and waited for again. Without the
            // deletion the next round would find the same file at once and loop on it.
            if (!ok) {
                GravaLog(p + QStringLiteral(", Arquivo inválido desprezado: \"") + ArqResp +
                         QStringLiteral("\"\r\n") +
                         FResp->Conteudo().Conteudo().join(QStringLiteral("\r\n")));
                FResp->Clear();
                ApagarArquivoTEF(ArqResp);
            } else if (LogDebug)
                GravaLog(FResp->ConteudoParaGuardar().join(QStringLiteral("\r\n")));
        }
    } catch (...) {
        FResp->TipoGP = FTipo;
        FOwner.SetEstadoResp(TFisTEFDRespEstado::respNenhum);
        // Uses the plain removal, whose failure is ignored, because a second exception from
        // ApagarArquivoTEF would replace the one being reported.
        QFile::remove(ArqReq);
        throw;
    }
    FResp->TipoGP = FTipo;
    FOwner.SetEstadoResp(TFisTEFDRespEstado::respNenhum);
    ApagarArquivoTEF(ArqReq);
}

// Closes the exchange by clearing FReq and FResp. Payments pass false so that the answer file
// outlives the call: its path is kept in ArqRespPendente and the file is deleted once the
// transaction is confirmed.
void TFisTEFDClass::FinalizarResposta(bool ApagarArqResp) {
    FOwner.SetEstadoResp(TFisTEFDRespEstado::respConcluida);
    GravaLog(FName + QStringLiteral(" FinalizarResposta: ") + FReq.Header());
    if (ApagarArqResp)
        ApagarArquivoTEF(ArqResp);
    FReq.Clear();
    FResp->Clear();
}

// Finds only this kind's copies, since its name is part of the pattern. Sorting by name follows
// the zero-padded number, so _002 comes before _010.
QStringList TFisTEFDClass::ArquivosBackup() const {
    QDir dir(FOwner.PathBackup());
    QStringList r;
    for (const QString& n : dir.entryList(
             {QStringLiteral("TEF_") + FName + QStringLiteral("_*.tef")}, QDir::Files, QDir::Name))
        r << dir.filePath(n);
    return r;
}

QString TFisTEFDClass::PastaRecusados() const {
    return QDir(FOwner.PathBackup()).filePath(QStringLiteral("Recusados"));
}

// Moves an unreadable file out of the way and logs the reason and the destination. A failed move
// is logged too and does not throw, so the caller can carry on with its own handling.
void TFisTEFDClass::AfastaArquivoRecusado(const QString& nome, const QString& operacao,
                                          const EFisTEFErro& erro) {
    const QString pasta = PastaRecusados();
    // The time first: the backup numbers are used again, the refused copies stay.
    const QString base =
        Agora().toString(QStringLiteral("yyyyMMdd-HHmmss-")) + QFileInfo(nome).fileName();
    QString destino = QDir(pasta).filePath(base);
    // Two files of the same name refused within one second would collide: the second gets .2 at
    // the end, the third .3.
    for (int n = 2; QFile::exists(destino); ++n)
        destino = QDir(pasta).filePath(base + QLatin1Char('.') + QString::number(n));
    // Copying and then deleting is the fallback when the rename fails. If the copy works but the
    // deletion does not, the file counts as not moved.
    const bool movido =
        QDir().mkpath(pasta) &&
        (QFile::rename(nome, destino) || (QFile::copy(nome, destino) && QFile::remove(nome)));
    GravaLog(FName + QLatin1Char(' ') + operacao + erro.Mensagem() +
             (movido ? QStringLiteral(" Movido para: ") + destino
                     : QStringLiteral(" Não foi possível movê-lo para: ") + pasta));
}

// Writes the response of the owner's current kind to a backup file, so an approved transaction can
// be settled after a crash or power cut. The file name carries this object's kind, and
// ArquivosBackup looks for that name later.
QString TFisTEFDClass::CopiarResposta() {
    const QString pasta = FOwner.PathBackup();
    QString nome;
    // Takes the first free number: with 001 and 003 present the new copy becomes 002. Numbers of
    // deleted backups are therefore used again.
    for (int n = 1;; ++n) {
        nome = pasta + QStringLiteral("/TEF_") + FName + QLatin1Char('_') +
               QString::number(n).rightJustified(3, QLatin1Char('0')) + QStringLiteral(".tef");
        if (!QFile::exists(nome))
            break;
    }
    TFisTEFDResp& resp = FOwner.Resp();
    GravaLog(FOwner.TEF().Name() + QStringLiteral(" CopiarResposta: ") + resp.Header +
             QStringLiteral(" - ") + QString::number(resp.ID) + QStringLiteral(" Arq: ") + nome);
    TFisTEFArquivo copia;
    copia.SetConteudo(resp.ConteudoParaGuardar());
    copia.GravarArquivo(nome, true);
    // Remembered in the response so that the steps confirming or undoing the transaction can find
    // the file to update or delete.
    resp.SetArqBackup(nome);
    return nome;
}

// Handles an answer that pays no receipt or was declined. With receipt lines it is printed, and
// the printing shows the operator text itself; without them the text appears in a message that
// must be acknowledged.
void TFisTEFDClass::ProcessarResposta() {
    VerificarRequisicaoIniciada();
    GravaLog(FName + QStringLiteral(" ProcessarResposta: ") + FReq.Header());
    FOwner.SetEstadoResp(TFisTEFDRespEstado::respProcessando);
    if (FResp->QtdLinhasComprovante > 0)
        ImprimirComoPendente();
    else if (!FResp->TextoEspecialOperador.isEmpty())
        FOwner.DoExibeMsg(Op::opmOK, FResp->TextoEspecialOperador);
}

// Puts a copy of the response in the pending list while it prints, so the owner's event receives a
// list here as it does for payments. The list is emptied on failure as well as on success.
void TFisTEFDClass::ImprimirComoPendente() {
    auto& pendentes = FOwner.RespostasPendentes();
    try {
        auto copia = CriarResposta(FTipo);
        copia->Assign(*FResp);
        pendentes.Add(std::move(copia));
        ImprimirRelatorio();
        if (FOwner.OnDepoisConfirmarTransacoes)
            FOwner.OnDepoisConfirmarTransacoes(pendentes);
    } catch (...) {
        pendentes.Clear();
        throw;
    }
    pendentes.Clear();
}

// Reads the answer to a payment and settles both outcomes. Approved, it is backed up, stored as
// pending, optionally registered on the fiscal printer, and may finish the receipt. Declined, it
// is shown and closed, and the operator may give up the whole sale.
bool TFisTEFDClass::ProcessarRespostaPagamento(const QString& IndiceFPG_ECF, Currency Valor) {
    LerRespostaRequisicao();
    GravaLog(FName + QStringLiteral(" ProcessarRespostaPagamento: ") + FReq.Header() +
             QStringLiteral(" - ") + QString::number(FReq.ID()) + QStringLiteral(" Indice: ") +
             IndiceFPG_ECF + QStringLiteral(" Valor:") + FormataValorTEF(Valor));
    const bool aprovada = FResp->TransacaoAprovada();
    auto& pendentes = FOwner.RespostasPendentes();
    // Read before ProcessarResposta, which can empty the pending list. With 40.00 left, a declined
    // payment of 40.00 would have covered the balance, while one of 30.00 would not, and then no
    // question is asked.
    const bool cobriaSaldo = pendentes.SaldoRestante() <= Valor;
    if (!aprovada) {
        ProcessarResposta();
        FinalizarResposta(true);
        if (cobriaSaldo && !pendentes.isEmpty() &&
            FOwner.DoExibeMsg(
                Op::opmYesNo,
                QStringLiteral(
                    "Gostaria de continuar a transação com outra(s) forma(s) de pagamento ?")) !=
                mrYes) {
            FOwner.ComandarECF(TFisTEFDOperacaoECF::opeCancelaCupom);
            FOwner.CancelarTransacoesPendentes();
        }
        return false;
    }
    // Set before CopiarResposta, so the backup is made from a response that already has its
    // payment index.
    FResp->SetIndiceFPG_ECF(IndiceFPG_ECF);
    CopiarResposta();
    TFisTEFDResp& atual = FOwner.Resp();
    atual.ArqRespPendente = FOwner.ArqResp();
    atual.ViaClienteReduzida = FOwner.ImprimirViaClienteReduzida;
    // The pending list needs its own object, since FinalizarResposta below clears FResp. The copy
    // is made after the backup so that it also carries the backup's file name.
    auto copia = CriarResposta(FTipo);
    copia->Assign(atual);
    TFisTEFDResp& pendente = pendentes.Add(std::move(copia));
    // Without automatic registration the right side is not evaluated, and the approved payment
    // counts as done.
    const bool ok =
        !FOwner.AutoEfetuarPagamento() || RegistrarPagamento(pendente, IndiceFPG_ECF, Valor);
    if (ok) {
        FinalizarResposta(false);
        // Runs after FinalizarResposta, when the exchange is closed, because printing and
        // confirming the pending transactions may send requests of their own.
        if (FOwner.AutoFinalizarCupom() && pendentes.SaldoRestante() <= Currency()) {
            FOwner.FinalizarCupom(false);
            FOwner.ImprimirTransacoesPendentes();
        }
    }
    // A payment the printer could not register was undone: not approved for the caller.
    return ok;
}

// Repeats the payment command until the fiscal printer accepts it or the operator gives up. Only
// printer errors lead to the question; any other exception leaves at once, after the keyboard
// state is restored.
bool TFisTEFDClass::RegistrarPagamento(TFisTEFDResp& pendente, const QString& IndiceFPG_ECF,
                                       Currency Valor) {
    auto& pendentes = FOwner.RespostasPendentes();
    for (;;) {
        // Each round restores only what it changed: if the keyboard was already blocked on entry,
        // it stays blocked for whoever blocked it.
        const bool estavaDesbloqueado = !FOwner.TecladoBloqueado();
        try {
            FOwner.BloquearMouseTeclado(true);
            FOwner.ECFPagamento(IndiceFPG_ECF, Valor);
            // The balance falls only after the printer has accepted the payment: 100.00 less 30.00
            // leaves 70.00. An attempt that fails changes nothing, so repeating it does not
            // subtract twice.
            pendentes.SetSaldoAPagar(CentavosMeioPar(pendentes.SaldoAPagar() - Valor));
            pendente.SetOrdemPagamento(pendente.Header == QStringLiteral("CHQ") &&
                                               FOwner.CHQEmGerencial
                                           ? 999
                                           : pendentes.Count() + 1);
            if (estavaDesbloqueado)
                FOwner.BloquearMouseTeclado(false);
            return true;
        } catch (const EFisTEFDECF&) {
            if (estavaDesbloqueado)
                FOwner.BloquearMouseTeclado(false);
        } catch (...) {
            if (estavaDesbloqueado)
                FOwner.BloquearMouseTeclado(false);
            throw;
        }
        // The argument true makes a No also cancel the fiscal receipt. Payments already approved
        // for it then have nothing to pay, so all pending transactions are cancelled.
        if (!FOwner.TentarImprimirNovamente(true)) {
            FOwner.CancelarTransacoesPendentes();
            return false;
        }
    }
}

// Prints the vouchers of the current response as a management report, repeating on printer errors
// for as long as the operator agrees. Then it settles the transaction according to the result:
// confirmed when printed, undone when not. A response without receipt lines returns at once, with
// no backup and no confirmation.
void TFisTEFDClass::ImprimirRelatorio() {
    VerificarRequisicaoIniciada();
    TFisTEFDResp& resp = *FResp;
    if (resp.QtdLinhasComprovante <= 0)
        return;
    GravaLog(FName + QStringLiteral(" ImprimirRelatorio: ") + FReq.Header());
    if (SalvarArquivoBackup)
        CopiarResposta();
    bool impressaoOk = false;
    bool removerMsg = false;
    FOwner.BloquearMouseTeclado(true);
    while (!impressaoOk) {
        QDateTime inicio;
        try {
            // Brings the printer to state L before opening a report. A linked voucher (C) or a
            // report (G or R) is closed, and an open receipt (N, P or V) is cancelled. This also
            // clears up after a failed earlier round, which may have left a report open.
            const QChar e = FOwner.EstadoECF();
            if (e == QLatin1Char('C'))
                FOwner.ComandarECF(TFisTEFDOperacaoECF::opeFechaVinculado);
            else if (e == QLatin1Char('G') || e == QLatin1Char('R'))
                FOwner.ComandarECF(TFisTEFDOperacaoECF::opeFechaGerencial);
            else if (e == QLatin1Char('N') || e == QLatin1Char('P') || e == QLatin1Char('V'))
                FOwner.ComandarECF(TFisTEFDOperacaoECF::opeCancelaCupom);
            if (FOwner.EstadoECF() != QLatin1Char('L'))
                throw EFisTEFDECF(QStringLiteral("ECF não está LIVRE"));
            // Taken anew in each round, so the minimum display time below is measured from the
            // messages of the round that succeeded.
            inicio = Agora();
            if (!resp.TextoEspecialOperador.isEmpty()) {
                FOwner.DoExibeMsg(Op::opmExibirMsgOperador, resp.TextoEspecialOperador);
                removerMsg = true;
            }
            if (!resp.TextoEspecialCliente.isEmpty()) {
                FOwner.DoExibeMsg(Op::opmExibirMsgCliente, resp.TextoEspecialCliente);
                removerMsg = true;
            }
            bool abriu = false;
            // A copy without an image is skipped. The report is opened by the first copy that has
            // one, so when only the second exists it is printed without a pause to tear off paper.
            for (int via = 1; via <= FNumVias; ++via) {
                const QStringList& imagem =
                    via == 1 ? resp.ImagemComprovante1aVia : resp.ImagemComprovante2aVia;
                if (imagem.isEmpty())
                    continue;
                if (!abriu) {
                    FOwner.ComandarECF(TFisTEFDOperacaoECF::opeAbreGerencial);
                    abriu = true;
                } else {
                    FOwner.ComandarECF(TFisTEFDOperacaoECF::opePulaLinhas);
                    FOwner.DoExibeMsg(Op::opmDestaqueVia,
                                      QStringLiteral("Destaque a %1ª Via").arg(via));
                }
                FOwner.ECFImprimeVia(TFisTEFDTipoRelatorio::trGerencial, via, imagem);
            }
            if (abriu)
                FOwner.ComandarECF(TFisTEFDOperacaoECF::opeFechaGerencial);
            impressaoOk = true;
            // Keeps the messages up for at least five seconds counted from their display: if
            // printing took three, about two more are waited.
            if (removerMsg) {
                while (inicio.secsTo(Agora()) < 5)
                    Espera();
            }
        } catch (const EFisTEFDECF&) {
        }
        // Runs after a failed round too, so the messages are gone before the question about
        // printing again appears.
        if (removerMsg) {
            FOwner.DoExibeMsg(Op::opmRemoverMsgOperador, QString());
            FOwner.DoExibeMsg(Op::opmRemoverMsgCliente, QString());
        }
        if (!impressaoOk && !FOwner.TentarImprimirNovamente(false))
            break;
    }
    // Confirm or undo, then delete the backup; a failure is retried a few times
    // and then reported, the file staying for the next initialisation.
    const QString backup = FOwner.Resp().ArqBackup();
    const bool confirmar = FOwner.Resp().Confirmar;
    for (int tentativa = 1; Existe(backup); ++tentativa) {
        try {
            if (confirmar) {
                try {
                    if (impressaoOk)
                        CNF();
                    else
                        NCN();
                } catch (const std::exception&) {
                }
            }
            ApagarArquivoTEF(backup);
        } catch (const EFisTEFErro&) {
            if (tentativa >= TentativasPorArquivo) {
                FOwner.BloquearMouseTeclado(false);
                throw;
            }
        }
    }
    FOwner.BloquearMouseTeclado(false);
    if (!impressaoOk)
        throw EFisTEFDECF(QStringLiteral("Impressão de Relatório Falhou"));
}

// Confirms the payments of the current kind that are still open before another card is used.
// Responses already confirmed, of another kind or with another header are passed over.
void TFisTEFDClass::ConfirmarTransacoesAnteriores() {
    GravaLog(QStringLiteral("ConfirmarTransacoesAnteriores"));
    auto& pendentes = FOwner.RespostasPendentes();
    for (int i = 0; i < pendentes.Count(); ++i) {
        TFisTEFDResp& r = pendentes.Objects(i);
        if (r.CNFEnviado() || r.TipoGP != FOwner.GPAtual() || !EhRequisicaoPagamento(r.Header))
            continue;
        CNF(r.Rede, r.NSU, r.Finalizacao, r.DocumentoVinculado);
        r.SetCNFEnviado(true);
        // Writes the backup again with the confirmation recorded in it. After a restart,
        // CancelarTransacoesPendentesClass reads this flag to undo confirmed transactions last and
        // to choose CNC for a confirmed cheque.
        if (!r.ArqBackup().isEmpty()) {
            TFisTEFArquivo copia;
            copia.SetConteudo(r.ConteudoParaGuardar());
            copia.GravarArquivo(r.ArqBackup(), true);
        }
        ApagarArquivoTEF(r.ArqRespPendente);
    }
}

// Clears old exchange files, settles what an earlier run left behind and checks that the payment
// program answers. A second call does nothing. The answer file is not deleted with the others,
// since it may hold a transaction that must still be undone.
void TFisTEFDClass::Inicializar() {
    if (FInicializado)
        return;
    for (const QString& arq : {ArqTemp, ArqReq, ArqSTS})
        ApagarArquivoTEF(arq);
    // Must be set before the last two steps, because the requests they send go through
    // VerificaInicializado.
    FInicializado = true;
    GravaLog(FName + QStringLiteral(" Inicializado"));
    if (Existe(ArqResp)) {
        try {
            FResp->LeArquivo(ArqResp);
            const QString sts = FResp->LeInformacao(9, 0).AsString().trimmed().toUpper();
            // The bars on both sides demand a whole match: FF or 101 deletes the answer, while 10
            // does not. An empty status becomes two bars in a row, which the list does not
            // contain, so that answer is kept.
            if (QStringLiteral("|FF|101|").contains(QLatin1Char('|') + sts + QLatin1Char('|')))
                ApagarArquivoTEF(ArqResp);
        } catch (const EFisTEFArquivoRecusado& e) {
            if (e.Arquivo() != ArqResp)
                throw;
            AfastaArquivoRecusado(ArqResp, QStringLiteral("Inicializar: "), e);
        }
        FResp->Clear();
    }
    VerificarTransacoesPendentesClass(FOwner.ConfirmarAntesDosComprovantes);
    VerificaAtivo();
}

void TFisTEFDClass::DesInicializar() {
    FInicializado = false;
    GravaLog(FName + QStringLiteral(" DesInicializado"));
}

// Starts the payment program without stopping on a failure, which is only logged; the ATV that
// follows in VerificaAtivo then shows whether it answers.
void TFisTEFDClass::AtivarGP() {
    if (GPExeName.isEmpty())
        throw EFisTEFDErro(QStringLiteral("Nome do executável do Gerenciador Padrão não definido"));
    VerificaInicializado();
    const ResultadoProcesso r = IniciaPrograma(MapeiaCaminho(GPExeName), {}, false);
    if (!r.iniciado)
        GravaLog(FName + QStringLiteral(" AtivarGP: ") + r.erro);
    // Gives the program two seconds to come up while the application goes on handling events, and
    // afterwards takes the focus back from it.
    const QDateTime fim = Agora().addMSecs(2000);
    while (Agora() < fim)
        Espera();
    FOwner.RestaurarFocoAplicacao();
}

// Sends ATV and, if nothing responds and automatic start is allowed, starts the program and tries
// once more. A second silence reaches the caller as an exception, so there is no endless
// restarting.
void TFisTEFDClass::VerificaAtivo() {
    try {
        ATV();
    } catch (const EFisTEFDGPNaoResponde&) {
        if (!AutoAtivarGP)
            throw;
        FOwner.DoExibeMsg(
            Op::opmOK,
            QStringLiteral("O Gerenciador Padrão não está ativo e será ativado automaticamente!"));
        AtivarGP();
        ATV();
    }
}

// Decides the fate of transactions left by an earlier run. When the receipt is to be checked and
// the printer reports no open sale, the receipt was finished and they are confirmed; in the other
// cases they are undone.
void TFisTEFDClass::VerificarTransacoesPendentesClass(bool aVerificarCupom) {
    if (aVerificarCupom) {
        QChar estado;
        try {
            estado = FOwner.EstadoECF();
        } catch (const std::exception&) {
            // A printer that cannot be read counts as state O, which is in the list below, so the
            // transactions are undone instead of confirmed on a guess.
            estado = QLatin1Char('O');
        }
        FOwner.SetGPAtual(FTipo);
        if (!QStringLiteral("NOPV").contains(estado)) {
            ConfirmarPendentesDosBackups();
            return;
        }
    }
    CancelarTransacoesPendentesClass();
}

// Works through the files one by one. A success or a refused file removes the entry, while another
// failure leaves it in front to be tried again at once. The list is taken by value, so the
// caller's own list keeps all its names. The result is the number of refused files.
int TFisTEFDClass::TrataBackups(QStringList arquivos, const QString& operacao, const QString& falha,
                                const std::function<void(const QString&)>& trata) {
    std::map<QString, int> falhas;
    int recusados = 0;
    while (!arquivos.isEmpty()) {
        const QString nome = arquivos.first();
        QString erro;
        try {
            // `trata` deletes the file once its transaction is confirmed or undone.
            if (QFile::exists(nome))
                trata(nome);
            arquivos.removeFirst();
            continue;
        } catch (const EFisTEFArquivoRecusado& e) {
            // Another file refused (the payment program's answer) leaves this
            // copy as good as before: an ordinary failure.
            if (e.Arquivo() == nome) {
                // Reading it again gives the same refusal at every start.
                AfastaArquivoRecusado(nome, operacao, e);
                ++recusados;
                arquivos.removeFirst();
                continue;
            }
            erro = e.Mensagem();
        } catch (const std::exception& e) {
            erro = QString::fromUtf8(e.what());
        }
        // Counts failures for each file: the first two leave it in the list, the third logs the
        // error and drops it from this run. The file stays on disk.
        if (++falhas[nome] >= TentativasPorArquivo) {
            GravaLog(FName + QLatin1Char(' ') + operacao + nome + falha +
                     QStringLiteral(", fica para a próxima inicialização: ") + erro);
            arquivos.removeFirst();
        }
    }
    return recusados;
}

// Confirms each backup and deletes it, collecting the NSU numbers for the closing message. The
// pending list serves only to carry the confirmed responses to the owner's event and is emptied
// before and after.
void TFisTEFDClass::ConfirmarPendentesDosBackups() {
    auto& pendentes = FOwner.RespostasPendentes();
    pendentes.Clear();
    QStringList arquivos = ArquivosBackup();
    QString nsus;
    const int recusados =
        TrataBackups(arquivos, QStringLiteral("ConfirmarPendentesDosBackups: "),
                     QStringLiteral(" não confirmado"), [&](const QString& nome) {
                         FResp->LeArquivo(nome);
                         // The copy first: a file-exchange confirmation clears the response.
                         auto copia = CriarResposta(FResp->TipoGP);
                         copia->Assign(*FResp);
                         // Takes its fields from FResp, so the file must have been loaded just
                         // before. If it throws, the lines below are skipped: the response is not
                         // listed and the file remains for another try.
                         CNF();
                         if (!copia->NSU.trimmed().isEmpty())
                             nsus += QStringLiteral("NSU: ") + copia->NSU + QStringLiteral("\r\n");
                         pendentes.Add(std::move(copia));
                         ApagarArquivoTEF(nome);
                     });
    if (FOwner.OnDepoisConfirmarTransacoes && !pendentes.isEmpty())
        FOwner.OnDepoisConfirmarTransacoes(pendentes);
    pendentes.Clear();
    // Refused copies confirmed nothing: no notice of success for them alone.
    if (arquivos.size() > recusados)
        FOwner.DoExibeMsg(
            Op::opmOK,
            QStringLiteral("Transação T.E.F. realizada com sucesso.\r\nPara reimpressão, favor "
                           "solicitar o último cupom.\r\n%1\r\nNo caso da Cielo, utilize "
                           "apenas os 6 últimos dígitos")
                .arg(nsus));
}

// Undoes each transaction left in the backups and in the answer file, then reports them to the
// owner. Within the handler, returning normally means the file is settled, and an exception asks
// TrataBackups for another try.
void TFisTEFDClass::CancelarTransacoesPendentesClass() {
    GravaLog(FName + QStringLiteral(" CancelarTransacoesPendentesClass "));
    TFisTEFDRespostasPendentes canceladas;
    QStringList arquivos = ArquivosBackup();
    // Unconfirmed transactions and cancellations first, the confirmed ones last.
    int a = arquivos.size() - 1, i = 0;
    // Moves entries to the front until i and a meet. With A confirmed, B open and C confirmed, C
    // stays, B moves to the front and the order becomes B, A, C. A file that cannot be read counts
    // as open, and TrataBackups deals with it.
    while (i < a) {
        bool antes = true;
        try {
            FResp->LeArquivo(arquivos[a]);
            antes = FResp->Header == QStringLiteral("CNC") ||
                    FResp->Header == QStringLiteral("ADM") || !FResp->CNFEnviado();
        } catch (const std::exception&) {
        }
        if (antes) {
            arquivos.move(a, i);
            ++i;
        } else
            --a;
    }
    // The answer file goes last because it often holds the same transaction as a backup; by then
    // that one is in the list of undone ones and the repetition below is recognised.
    if (Existe(ArqResp))
        arquivos << ArqResp;
    TrataBackups(
        arquivos, QStringLiteral("CancelarTransacoesPendentesClass: "),
        QStringLiteral(" não desfeito"), [&](const QString& nome) {
            FResp->LeArquivo(nome);
            bool repetida = false;
            const bool txt = dynamic_cast<TFisTEFDRespTXT*>(FResp.get()) != nullptr;
            for (int k = 0; k < canceladas.Count() && !repetida; ++k) {
                const TFisTEFDResp& c = canceladas.Objects(k);
                // Text responses are the same transaction when network, NSU, finalisation code and
                // total all agree. For the others the linked document is enough, so one
                // cancellation covers all transactions under that document.
                if (dynamic_cast<const TFisTEFDRespTXT*>(&c))
                    repetida = c.Rede == FResp->Rede && c.NSU == FResp->NSU &&
                               c.Finalizacao == FResp->Finalizacao &&
                               c.ValorTotal == FResp->ValorTotal;
                else
                    repetida = c.DocumentoVinculado == FResp->DocumentoVinculado;
            }
            // Repeated responses of this sort are separate transactions under one document, so
            // they are still listed for the owner although no further cancellation is sent.
            if (!txt && repetida) {
                auto copia = CriarResposta(FResp->TipoGP);
                copia->Assign(*FResp);
                canceladas.Add(std::move(copia));
            }
            if (repetida) {
                ApagarArquivoTEF(nome);
                return;
            }
            // Copied before CNC or NCN, which clear FResp. The copy goes to both owner events.
            auto desfeita = CriarResposta(FResp->TipoGP);
            desfeita->Assign(*FResp);
            if (FOwner.OnAntesCancelarTransacao) {
                try {
                    FOwner.OnAntesCancelarTransacao(*desfeita);
                } catch (const std::exception&) {
                }
            }
            bool ok;
            // A cheque already confirmed can no longer be undone with NCN and needs a real
            // cancellation, which may be declined. The rest is undone with NCN, which has no
            // answer to evaluate.
            if (FResp->CNFEnviado() && FResp->Header == QStringLiteral("CHQ")) {
                ok = CNC();
                // Yes throws, so TrataBackups calls the handler again, up to its limit of tries.
                // No accepts the result: the file is deleted and the transaction is left out of
                // the undone ones.
                if (!ok &&
                    FOwner.DoExibeMsg(Op::opmYesNo,
                                      QStringLiteral("Não foi possível Cancelar a Transação "
                                                     "TEF.\r\nDeseja tentar novamente ?")) == mrYes)
                    throw EFisTEFDErro(QStringLiteral("CNC nao efetuado"));
            } else {
                NCN();
                ok = true;
            }
            ApagarArquivoTEF(nome);
            if (ok)
                canceladas.Add(std::move(desfeita));
        });
    if (FOwner.OnDepoisCancelarTransacoes)
        FOwner.OnDepoisCancelarTransacoes(canceladas);
}

// Checks a payment before any request is opened: a positive amount, a printer state that can take
// a payment, the balance with the permitted change, and the number of cards. It also refreshes the
// balance that RegistrarPagamento reduces later.
void TFisTEFDClass::VerificarTransacaoPagamento(Currency Valor) {
    Valor = CentavosMeioPar(Valor);
    if (Valor <= Currency())
        throw EFisTEFDErro(QStringLiteral("Valor inválido"));
    if (!QStringLiteral("NPV").contains(FOwner.EstadoECF()))
        throw EFisTEFDErro(QStringLiteral(
            "ECF deve estar em Estado de \"Venda\", \"Pagamento\" ou \"Não Fiscal\""));
    auto& pendentes = FOwner.RespostasPendentes();
    // The balance is the receipt's subtotal less what the printer has already registered as paid,
    // read anew for each payment so that payments made outside this component count as well.
    pendentes.SetSaldoAPagar(
        FOwner.InfoECFAsDouble(TFisTEFDInfoECF::ineSubTotal,
                               Currency::DeInteiro(TFisTEFD::MarcadorErroConversao)) -
        FOwner.InfoECFAsDouble(TFisTEFDInfoECF::ineTotalAPagar, Currency()));
    const Currency restante = pendentes.SaldoRestante();
    // Without permitted change the amount may not pass the balance at all. With a maximum of 20.00
    // and 50.00 left, 70.00 gives an excess of zero and passes, while 80.00 gives 10.00 and is
    // refused.
    if (FOwner.TrocoMaximo <= Currency()) {
        if (Valor > restante)
            throw EFisTEFDErro(
                QStringLiteral("Operação TEF deve ser limitada ao Saldo restante a Pagar"));
    } else if (Valor - (restante + FOwner.TrocoMaximo) > Currency::DeEscalado(100)) {
        throw EFisTEFDErro(QStringLiteral("Operação TEF permite Troco Máximo de R$ ") +
                           FormataValorTEF(FOwner.TrocoMaximo));
    }
    const int maximo = FOwner.NumeroMaximoCartoes();
    const QString limite = QStringLiteral("Multiplos Cartões Limitado a %1 operações.").arg(maximo);
    if (FOwner.MultiplosCartoes() && maximo > 0 && pendentes.Count() >= maximo)
        throw EFisTEFDErro(limite);
    // The last permitted card must settle the receipt. With a maximum of 3 and 2 payments pending
    // only one is left, so an amount other than the remaining balance is refused. This applies
    // only to kinds that exchange files.
    if (TrocaArquivos() && FOwner.MultiplosCartoes() && maximo > 0 && Valor != restante &&
        maximo - pendentes.Count() <= 1)
        throw EFisTEFDErro(limite +
                           QStringLiteral("\r\nEsta Operação TEF deve ser igual ao Saldo a Pagar"));
}

// The status file is the whole proof that the payment program is alive, so no answer is read and
// FReq keeps its header until the next request clears it.
void TFisTEFDClass::ATV() {
    IniciarRequisicao(QStringLiteral("ATV"));
    FinalizarRequisicao();
}

bool TFisTEFDClass::ADM() {
    IniciarRequisicao(QStringLiteral("ADM"));
    return ConcluirComoADM();
}

// Common ending of the requests that do not pay a receipt. The caller must have started and filled
// the request. The exchange is closed on failure too, so the next operation does not meet an old
// answer file.
bool TFisTEFDClass::ConcluirComoADM() {
    bool ok = false;
    try {
        IncluirDadosAutomacao();
        FinalizarRequisicao();
        LerRespostaRequisicao();
        // Read before ProcessarResposta, because printing a receipt can send a confirmation that
        // clears FResp.
        ok = FResp->TransacaoAprovada();
        ProcessarResposta();
    } catch (...) {
        FinalizarResposta(true);
        throw;
    }
    FinalizarResposta(true);
    return ok;
}

// The amount is checked first, so a refused payment opens no request and touches no file.
bool TFisTEFDClass::CRT(Currency Valor, const QString& IndiceFPG_ECF,
                        const QString& DocumentoVinculado, int Moeda) {
    VerificarTransacaoPagamento(Valor);
    IniciarRequisicao(QStringLiteral("CRT"));
    FReq.SetDocumentoVinculado(DocumentoVinculado);
    FReq.SetValorTotal(Valor);
    FReq.SetMoeda(Moeda);
    IncluirDadosAutomacao();
    FinalizarRequisicao();
    return ProcessarRespostaPagamento(IndiceFPG_ECF, Valor);
}

// Asks for a single piece of data. The text is copied out before FinalizarResposta clears the
// response, nothing is printed, and Resposta is empty if the exchange fails before the answer is
// read.
bool TFisTEFDClass::CDP(const QString& EntidadeCliente, QString& Resposta) {
    Resposta.clear();
    IniciarRequisicao(QStringLiteral("CDP"));
    FReq.GravaInformacao(6, 0, EntidadeCliente);
    bool r = false;
    try {
        IncluirDadosAutomacao();
        FinalizarRequisicao();
        LerRespostaRequisicao();
        Resposta = FResp->DocumentoPessoa;
        r = FResp->TransacaoAprovada();
    } catch (...) {
        FinalizarResposta(true);
        throw;
    }
    FinalizarResposta(true);
    return r;
}

// Like CRT with the data of the cheque added. The last parameter has no name because it is
// accepted but not sent.
bool TFisTEFDClass::CHQ(Currency Valor, const QString& IndiceFPG_ECF,
                        const QString& DocumentoVinculado, const QString& CMC7, QChar TipoPessoa,
                        const QString& DocumentoPessoa, const QDate& DataCheque,
                        const QString& Banco, const QString& Agencia, const QString& AgenciaDC,
                        const QString& Conta, const QString& ContaDC, const QString& Cheque,
                        const QString& ChequeDC, const QString&) {
    VerificarTransacaoPagamento(Valor);
    IniciarRequisicao(QStringLiteral("CHQ"));
    FReq.SetDocumentoVinculado(DocumentoVinculado);
    FReq.SetValorTotal(Valor);
    FReq.SetCMC7(CMC7);
    // A blank is the default and means that the type of person was not given, so the field is left
    // out of the request.
    if (TipoPessoa != QLatin1Char(' '))
        FReq.SetTipoPessoa(TipoPessoa);
    FReq.SetDocumentoPessoa(DocumentoPessoa);
    FReq.SetDataCheque(DataCheque);
    FReq.SetBanco(Banco);
    FReq.SetAgencia(Agencia);
    FReq.SetAgenciaDC(AgenciaDC);
    FReq.SetConta(Conta);
    FReq.SetContaDC(ContaDC);
    FReq.SetCheque(Cheque);
    FReq.SetChequeDC(ChequeDC);
    FReq.SetMoeda(0);
    // Until the response is read a failure leaves nothing to register: waiting
    // for the response of a request the payment program never took would hang.
    IncluirDadosAutomacao();
    FinalizarRequisicao();
    LerRespostaRequisicao();
    try {
        // This first read leaves the answer file in place, so the second read in
        // ProcessarRespostaPagamento finds it again without waiting for the payment program.
        if (FResp->QtdLinhasComprovante <= 0 && FResp->StatusTransacao == QStringLiteral("0"))
            ProcessarResposta();
    } catch (const std::exception& e) {
        // The outcome of the cheque is registered all the same.
        GravaLog(FName + QStringLiteral(" CHQ: ") + QString::fromUtf8(e.what()));
    }
    return ProcessarRespostaPagamento(IndiceFPG_ECF, Valor);
}

// Undoes the transaction held in FResp, so the response or its backup must be loaded there when
// this is called.
void TFisTEFDClass::NCN() {
    NCN(FResp->Rede, FResp->NSU, FResp->Finalizacao, FResp->ValorTotal, FResp->DocumentoVinculado);
}

// Tells the payment program to undo a transaction and then informs the operator. An acknowledged
// request is enough; no answer file is read. Valor is not sent and serves only the message.
void TFisTEFDClass::NCN(const QString& ARede, const QString& ANSU, const QString& AFinalizacao,
                        Currency Valor, const QString& ADocumentoVinculado) {
    // Copies: a caller may pass the fields of the response the request clears.
    const QString Rede = ARede, NSU = ANSU, Finalizacao = AFinalizacao,
                  DocumentoVinculado = ADocumentoVinculado;
    IniciarRequisicao(QStringLiteral("NCN"));
    FReq.SetDocumentoVinculado(DocumentoVinculado);
    FReq.SetRede(Rede);
    FReq.SetNSU(NSU);
    FReq.SetFinalizacao(Finalizacao);
    FinalizarRequisicao();
    // Lists only what is known: with a network and a total but no NSU, the message shows the Rede
    // and Valor lines and nothing in between.
    QString detalhes;
    if (!Rede.isEmpty())
        detalhes += QStringLiteral("Rede: ") + Rede + QStringLiteral("\r\n");
    if (!NSU.isEmpty())
        detalhes += QStringLiteral("NSU: ") + NSU + QStringLiteral("\r\n");
    if (!Valor.EhZero())
        detalhes += QStringLiteral("Valor: ") + FormataValorTEF(Valor);
    QString msg = QStringLiteral("Última Transação TEF foi cancelada");
    if (!detalhes.isEmpty())
        msg += QStringLiteral("\r\n\r\n") + detalhes;
    FOwner.DoExibeMsg(Op::opmOK, msg);
}

void TFisTEFDClass::CNF() {
    CNF(FResp->Rede, FResp->NSU, FResp->Finalizacao, FResp->DocumentoVinculado);
}

// Confirms a transaction in the same way as NCN undoes one, ending with the acknowledgement, but
// without a message to the operator, since it also runs between payments and during printing.
void TFisTEFDClass::CNF(const QString& ARede, const QString& ANSU, const QString& AFinalizacao,
                        const QString& ADocumentoVinculado) {
    // Copies: a caller may pass the fields of the response the request clears.
    const QString Rede = ARede, NSU = ANSU, Finalizacao = AFinalizacao,
                  DocumentoVinculado = ADocumentoVinculado;
    IniciarRequisicao(QStringLiteral("CNF"));
    FReq.SetDocumentoVinculado(DocumentoVinculado);
    FReq.SetRede(Rede);
    FReq.SetNSU(NSU);
    FReq.SetFinalizacao(Finalizacao);
    FinalizarRequisicao();
}

// Cancels the transaction held in FResp and sends all its data back, cheque fields included. The
// copy is needed because IniciarRequisicao clears FResp before the fields are filled in.
bool TFisTEFDClass::CNC() {
    auto copia = CriarResposta(FTipo);
    copia->Assign(*FResp);
    const TFisTEFDResp& r = *copia;
    // A kind that exchanges no files cancels through its own operation.
    if (!TrocaArquivos())
        return CNC(r.Rede, r.NSU, r.DataHoraTransacaoComprovante, r.ValorTotal,
                   r.CodigoAutorizacaoTransacao);
    IniciarRequisicao(QStringLiteral("CNC"));
    FReq.SetDocumentoVinculado(r.DocumentoVinculado);
    FReq.SetValorTotal(r.ValorTotal);
    FReq.SetCMC7(r.CMC7);
    if (r.TipoPessoa != QLatin1Char(' '))
        FReq.SetTipoPessoa(r.TipoPessoa);
    FReq.SetDocumentoPessoa(r.DocumentoPessoa);
    FReq.SetDataCheque(r.DataCheque);
    FReq.SetRede(r.Rede);
    FReq.SetNSU(r.NSU);
    FReq.SetDataHoraTransacaoComprovante(r.DataHoraTransacaoComprovante);
    FReq.SetCodigoAutorizacaoTransacao(r.CodigoAutorizacaoTransacao);
    FReq.SetBanco(r.Banco);
    FReq.SetAgencia(r.Agencia);
    FReq.SetAgenciaDC(r.AgenciaDC);
    FReq.SetConta(r.Conta);
    FReq.SetContaDC(r.ContaDC);
    FReq.SetCheque(r.Cheque);
    FReq.SetChequeDC(r.ChequeDC);
    FReq.SetMoeda(r.Moeda);
    return ConcluirComoADM();
}

// Cancels from data supplied by the caller, for a transaction whose response is no longer at hand.
// The authorisation code is sent only when there is one.
bool TFisTEFDClass::CNC(const QString& Rede, const QString& NSU, const QDateTime& DataHoraTransacao,
                        Currency Valor, const QString& CodigoAutorizacaoTransacao) {
    IniciarRequisicao(QStringLiteral("CNC"));
    FReq.SetValorTotal(Valor);
    FReq.SetRede(Rede);
    FReq.SetNSU(NSU);
    FReq.SetDataHoraTransacaoComprovante(DataHoraTransacao);
    if (!CodigoAutorizacaoTransacao.isEmpty())
        FReq.SetCodigoAutorizacaoTransacao(CodigoAutorizacaoTransacao);
    return ConcluirComoADM();
}

// Goes through the administrative ending, so it does not check the receipt's balance, and an
// approved answer does not enter the pending payments.
bool TFisTEFDClass::PRE(Currency Valor, const QString& DocumentoVinculado, int Moeda) {
    IniciarRequisicao(QStringLiteral("PRE"));
    FReq.SetDocumentoVinculado(DocumentoVinculado);
    FReq.SetValorTotal(Valor);
    FReq.SetMoeda(Moeda);
    return ConcluirComoADM();
}

// The default for a kind without such a display: it throws and names the class instead of ignoring
// the message silently.
void TFisTEFDClass::ExibirMensagemPinPad(const QString&) {
    throw EFisTEFDErro(QStringLiteral("ExibirMensagemPinPad não disponível para: ") + ClassName());
}

// Replaces the plain response of the base constructor with the text one. RespostaConfere
// recognises answers to be checked by that class, so without the exchange it would accept a file
// with any header or ID. The kind is set again because this is a new object.
TFisTEFDClassTXT::TFisTEFDClassTXT(TFisTEFD* AOwner, const QString& Nome, TFisTEFDTipo Tipo)
    : TFisTEFDClass(AOwner, Nome, Tipo) {
    auto resp = std::make_unique<TFisTEFDRespTXT>();
    resp->TipoGP = Tipo;
    SubstituiResp(std::move(resp));
}

} // namespace velk
