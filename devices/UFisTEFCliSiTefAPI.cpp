/*
 * Loads the CliSiTef library at run time and wraps its C functions in methods that take Qt types.
 * Each wrapper calls LoadDLLFunctions first, so the library is loaded on first use and its
 * function pointers are then shared by later calls. Text goes out through A in code page 1252, and
 * most replies come back from fixed buffers through SemBrancosFinais. A missing mandatory function
 * raises EFisTEFCliSiTef, while a missing optional one makes its wrapper return -1 or an empty
 * text. The two Traduzir methods need no library and map result codes to messages for the
 * operator.
 */
#include "UFisTEFCliSiTefAPI.h"

#include "UCaminhos.h"
#include "UCp1252.h"
#include "UFisTEFErro.h"
#include "URelogio.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <map>

namespace velk {

namespace {
// Returns a temporary, so a pointer from A(x).constData() lives only until the end of the full
// expression. That covers a library call written in one statement; keeping the pointer in a
// variable would leave it dangling.
QByteArray A(const QString& s) {
    return ParaCp1252(s);
}

// qstrnlen stops at the first NUL or at tamanho, so a buffer filled without a terminator is not
// read past its end. Leading blanks stay, because ObtemDadoPinPadDiretoEx cuts its reply by
// position.
QString SemBrancosFinais(const char* buffer, int tamanho) {
    QByteArray b(buffer, static_cast<int>(qstrnlen(buffer, tamanho)));
    while (!b.isEmpty() && (b.back() == ' ' || b.back() == '\0'))
        b.chop(1);
    return DeCp1252(b);
}
} // namespace

QString TFisTEFCliSiTefAPI::NomeBiblioteca() const {
    QString pasta = PathDLL.trimmed();
    // An empty PathDLL means the program's own folder.
    pasta = pasta.isEmpty() ? PastaPrograma() : MapeiaCaminho(pasta);
    // Trailing separators go, so that exactly one slash precedes the file name. A path of just "/"
    // becomes empty here and is the root again once the slash is added.
    while (pasta.endsWith(QLatin1Char('/')) || pasta.endsWith(QLatin1Char('\\')))
        pasta.chop(1);
    return pasta + QLatin1Char('/') + QLatin1String(NomeArquivo);
}

// Fills the function pointers from one table and sets FInicializada only when no mandatory entry
// is missing. Until then each wrapper call tries again.
void TFisTEFCliSiTefAPI::LoadDLLFunctions() {
    if (FInicializada)
        return;
    const QString arquivo = NomeBiblioteca();
    struct Entrada {
        const char* nome;
        void** slot;
        bool obrigatoria;
    };
    // Each row ties an exported name to the address of the member that receives it; the last
    // column tells whether loading fails without it. A new function needs its row, the array size
    // raised and a reset in UnLoadDLLFunctions.
    const std::array<Entrada, 16> entradas{{
        {"ConfiguraIntSiTefInterativoEx", reinterpret_cast<void**>(&FConfigura), true},
        {"IniciaFuncaoSiTefInterativo", reinterpret_cast<void**>(&FInicia), true},
        {"ContinuaFuncaoSiTefInterativo", reinterpret_cast<void**>(&FContinua), true},
        {"FinalizaFuncaoSiTefInterativo", reinterpret_cast<void**>(&FFinaliza), true},
        {"EscreveMensagemPermanentePinPad", reinterpret_cast<void**>(&FMensagemPermanente), true},
        {"EscreveMensagemPinPad", reinterpret_cast<void**>(&FMensagem), true},
        {"ObtemQuantidadeTransacoesPendentes", reinterpret_cast<void**>(&FPendentes), true},
        {"ValidaCampoCodigoEmBarras", reinterpret_cast<void**>(&FValidaCodigo), true},
        {"EnviaRecebeSiTefDireto", reinterpret_cast<void**>(&FEnviaRecebe), true},
        {"VerificaPresencaPinPad", reinterpret_cast<void**>(&FVerificaPresenca), true},
        {"ObtemVersao", reinterpret_cast<void**>(&FObtemVersao), true},
        {"KeepAlivePinPad", reinterpret_cast<void**>(&FKeepAlive), false},
        {"ObtemDadoPinPadDiretoEx", reinterpret_cast<void**>(&FObtemDado), false},
        {"LeDigitoPinPad", reinterpret_cast<void**>(&FLeDigito), false},
        {"LeSimNaoPinPad", reinterpret_cast<void**>(&FLeSimNao), false},
        {"ObtemInformacoesPinPad", reinterpret_cast<void**>(&FInformacoes), false},
    }};
    QString erro;
    // When the library is already loaded, Carrega is skipped and erro stays empty, so nothing is
    // logged for a function that is merely absent.
    const bool carregou = FBiblioteca.Carregada() || FBiblioteca.Carrega(arquivo, &erro);
    for (const Entrada& e : entradas) {
        // A pointer that is already set is kept and not looked up again.
        if (*e.slot)
            continue;
        *e.slot = carregou ? FBiblioteca.Simbolo(e.nome) : nullptr;
        // If the library itself did not load, the empty slots stay null and the first mandatory
        // one stops the loop. A missing library is therefore reported under the name of a method,
        // and the load error goes to the log.
        if (!*e.slot && e.obrigatoria) {
            // Undoes the partial load before raising, so no pointer remains set and the next call
            // starts from the beginning.
            UnLoadDLLFunctions();
            if (OnGravarLog && !erro.isEmpty()) {
                bool tratado = false;
                OnGravarLog(erro, tratado);
            }
            throw EFisTEFCliSiTef(QStringLiteral("Erro ao carregar método: %1 da biblioteca: %2")
                                      .arg(QLatin1String(e.nome), arquivo));
        }
    }
    FInicializada = true;
}

// Every pointer is cleared together with the library, since its addresses are no longer valid.
// With FInicializada false, the next wrapper call loads again.
void TFisTEFCliSiTefAPI::UnLoadDLLFunctions() {
    FBiblioteca.Descarrega();
    FConfigura = nullptr;
    FInicia = nullptr;
    FContinua = nullptr;
    FFinaliza = nullptr;
    FMensagemPermanente = nullptr;
    FMensagem = nullptr;
    FPendentes = nullptr;
    FValidaCodigo = nullptr;
    FEnviaRecebe = nullptr;
    FVerificaPresenca = nullptr;
    FObtemVersao = nullptr;
    FKeepAlive = nullptr;
    FObtemDado = nullptr;
    FLeDigito = nullptr;
    FLeSimNao = nullptr;
    FInformacoes = nullptr;
    FInicializada = false;
}

// Calls the "Ex" export, which is the one that takes the additional parameters.
// TraduzirErroInicializacao gives the text for the result.
int TFisTEFCliSiTefAPI::ConfiguraIntSiTefInterativo(const QString& pEnderecoIP,
                                                    const QString& pCodigoLoja,
                                                    const QString& pNumeroTerminal,
                                                    int16_t ConfiguraResultado,
                                                    const QString& pParametrosAdicionais) {
    LoadDLLFunctions();
    return FConfigura(A(pEnderecoIP).constData(), A(pCodigoLoja).constData(),
                      A(pNumeroTerminal).constData(), ConfiguraResultado,
                      A(pParametrosAdicionais).constData());
}

// Only opens the operation; the dialogue that follows is driven by repeated calls of
// ContinuaFuncaoSiTefInterativo.
int TFisTEFCliSiTefAPI::IniciaFuncaoSiTefInterativo(int Modalidade, const QString& pValor,
                                                    const QString& pNumeroCuponFiscal,
                                                    const QString& pDataFiscal,
                                                    const QString& pHorario,
                                                    const QString& pOperador,
                                                    const QString& pParamAdic) {
    LoadDLLFunctions();
    return FInicia(Modalidade, A(pValor).constData(), A(pNumeroCuponFiscal).constData(),
                   A(pDataFiscal).constData(), A(pHorario).constData(), A(pOperador).constData(),
                   A(pParamAdic).constData());
}

// One step of the dialogue. The four references are passed by address and pBuffer is the caller's
// memory of TamMaxBuffer bytes, so the library changes them in place. Unlike the other wrappers,
// this one converts no text: pBuffer holds raw bytes in both directions.
int TFisTEFCliSiTefAPI::ContinuaFuncaoSiTefInterativo(int32_t& ProximoComando, int32_t& TipoCampo,
                                                      int16_t& TamanhoMinimo,
                                                      int16_t& TamanhoMaximo, char* pBuffer,
                                                      int TamMaxBuffer, int ContinuaNavegacao) {
    LoadDLLFunctions();
    return FContinua(&ProximoComando, &TipoCampo, &TamanhoMinimo, &TamanhoMaximo, pBuffer,
                     TamMaxBuffer, ContinuaNavegacao);
}

// Has no result: the caller learns of a failure only when loading the library raises an exception.
void TFisTEFCliSiTefAPI::FinalizaFuncaoSiTefInterativo(int16_t pConfirma,
                                                       const QString& pCupomFiscal,
                                                       const QString& pDataFiscal,
                                                       const QString& pHoraFiscal,
                                                       const QString& pParamAdic) {
    LoadDLLFunctions();
    FFinaliza(pConfirma, A(pCupomFiscal).constData(), A(pDataFiscal).constData(),
              A(pHoraFiscal).constData(), A(pParamAdic).constData());
}

int TFisTEFCliSiTefAPI::DefineMensagemPermanentePinPad(const QString& Mensagem) {
    LoadDLLFunctions();
    // In TraduzirErroTransacao -1 is the code for a module that is not initialised, so callers can
    // treat this result like one from the library.
    return FMensagemPermanente ? FMensagemPermanente(A(Mensagem).constData()) : -1;
}

int TFisTEFCliSiTefAPI::EscreveMensagemPinPad(const QString& Mensagem) {
    LoadDLLFunctions();
    return FMensagem ? FMensagem(A(Mensagem).constData()) : -1;
}

int TFisTEFCliSiTefAPI::ObtemQuantidadeTransacoesPendentes(const QDate& Data,
                                                           const QString& CupomFiscal) {
    LoadDLLFunctions();
    // The date goes as year, month and day without separators: 5 March 2024 is "20240305". An
    // invalid QDate becomes an empty text.
    return FPendentes ? FPendentes(A(Data.toString(QStringLiteral("yyyyMMdd"))).constData(),
                                   A(CupomFiscal).constData())
                      : -1;
}

int TFisTEFCliSiTefAPI::EnviaRecebeSiTefDireto(int16_t RedeDestino, int16_t FuncaoSiTef,
                                               int16_t OffsetCartao, const QString& DadosTx,
                                               QString& DadosRx, int16_t& CodigoResposta,
                                               int16_t TempoEsperaRx, const QString& CupomFiscal,
                                               bool Confirmar, const QString& Operador) {
    LoadDLLFunctions();
    if (!FEnviaRecebe)
        return -1;
    // Taken once, so that the date and time sent belong to the same instant even around midnight.
    const QDateTime agora = Agora();
    // Kept in a variable because the call needs both its pointer and its length.
    const QByteArray tx = A(DadosTx);
    QByteArray rx(20001, '\0');
    // The length sent includes the terminating NUL that QByteArray keeps after its data. It
    // travels in 16 bits, so DadosTx must stay below 32767 bytes. The 20001 passed as capacity
    // must match the size of rx.
    const int r = FEnviaRecebe(RedeDestino, FuncaoSiTef, OffsetCartao, tx.constData(),
                               static_cast<int16_t>(tx.size() + 1), rx.data(), 20001,
                               &CodigoResposta, TempoEsperaRx, A(CupomFiscal).constData(),
                               A(agora.toString(QStringLiteral("yyyyMMdd"))).constData(),
                               A(agora.toString(QStringLiteral("HHmmss"))).constData(),
                               A(Operador).constData(), Confirmar ? 1 : 0);
    // A count beyond the buffer is never read past its end.
    DadosRx = SemBrancosFinais(rx.constData(), std::clamp(r, 0, static_cast<int>(rx.size())));
    // The library's own number is returned, not the limited one. A negative result leaves DadosRx
    // empty.
    return r;
}

// Tipo is passed by address, so the value the caller puts in it reaches the library as well.
int TFisTEFCliSiTefAPI::ValidaCampoCodigoEmBarras(const QString& Dados, int16_t& Tipo) {
    LoadDLLFunctions();
    return FValidaCodigo ? FValidaCodigo(A(Dados).constData(), &Tipo) : -1;
}

bool TFisTEFCliSiTefAPI::VerificaPresencaPinPad() {
    LoadDLLFunctions();
    // The keep-alive function is optional; a library without it is asked through
    // VerificaPresencaPinPad. Only a result of 1 means present, so error codes read as absent.
    if (FKeepAlive)
        return FKeepAlive() == 1;
    if (FVerificaPresenca)
        return FVerificaPresenca() == 1;
    return false;
}

// Picks a prompt by TipoDocumento, has the pinpad collect the number and cuts it out of the reply
// by position. An unknown type, a missing function and a refusal by the library all give an empty
// text.
QString TFisTEFCliSiTefAPI::ObtemDadoPinPadDiretoEx(int TipoDocumento, const QString& ChaveAcesso,
                                                    const QString& Identificador) {
    LoadDLLFunctions();
    if (!FObtemDado)
        return {};
    // The texts reach the library exactly as written, so their spaces and digits are part of the
    // data and must not be reformatted. They are plain ASCII and need no code page conversion.
    static const std::map<int, const char*> prompts{
        {1, "011111DIGITE O CPF                    CONFIRME O CPF  |xxx.xxx.xxx-xx  "},
        {2, "020808CNPJ Entre os 8 digitos iniciais Confirma os 8 ?|xx.xxx.xxx/     0606CNPJ Entre "
            "os 6 "
            "digitos finais  Confirma os 6 ? |xxxx-xx         "},
        {3, "011111NUMERO CELULAR                  CONFIRME NUMERO |(xx) xxxxx-xxxx  "},
    };
    const auto it = prompts.find(TipoDocumento);
    if (it == prompts.end())
        return {};
    char saida[256] = {};
    if (FObtemDado(A(ChaveAcesso).constData(), A(Identificador).constData(), it->second, saida) !=
        0)
        return {};
    // The first four characters are skipped and up to 14 are taken, or 19 for type 2, which
    // reaches the end of the 23 bytes read.
    QString r = SemBrancosFinais(saida, 23).mid(4, TipoDocumento == 2 ? 19 : 14);
    // Type 2 is collected in two parts with two extra characters between them: "ABCDEFGHxxIJKLMN"
    // becomes "ABCDEFGHIJKLMN".
    if (TipoDocumento == 2)
        r.remove(8, 2);
    return r;
}

int TFisTEFCliSiTefAPI::ObtemVersao(QString& VersaoCliSiTef, QString& VersaoCliSiTefI) {
    // Cleared before loading, so both are empty even when the load raises an exception.
    VersaoCliSiTef.clear();
    VersaoCliSiTefI.clear();
    LoadDLLFunctions();
    if (!FObtemVersao)
        return -1;
    char v1[64] = {}, v2[64] = {};
    const int r = FObtemVersao(v1, v2);
    // The buffers are used only on result 0; on any other the caller gets the code and empty
    // texts.
    if (r == 0) {
        VersaoCliSiTef = SemBrancosFinais(v1, sizeof v1);
        VersaoCliSiTefI = SemBrancosFinais(v2, sizeof v2);
    }
    return r;
}

// An empty result covers both a library without this function and a read that failed; the caller
// cannot tell them apart.
QString TFisTEFCliSiTefAPI::LeDigitoPinPad(const QString& MensagemDisplay) {
    LoadDLLFunctions();
    if (!FLeDigito)
        return {};
    char saida[6] = {};
    if (FLeDigito(A(MensagemDisplay).constData(), saida) != 0)
        return {};
    return SemBrancosFinais(saida, sizeof saida);
}

int TFisTEFCliSiTefAPI::LeSimNaoPinPad(const QString& MensagemDisplay) {
    LoadDLLFunctions();
    // The library's answer is passed on as it is, so -1 for a missing function must not be taken
    // as a yes or a no.
    return FLeSimNao ? FLeSimNao(A(MensagemDisplay).constData()) : -1;
}

int TFisTEFCliSiTefAPI::ObtemInformacoesPinPad(QString& InfoPinPad) {
    InfoPinPad.clear();
    LoadDLLFunctions();
    if (!FInformacoes)
        return -1;
    char saida[1025] = {};
    const int r = FInformacoes(saida);
    if (r == 0)
        InfoPinPad = SemBrancosFinais(saida, sizeof saida);
    return r;
}

// Codes outside the table, 0 included, give an empty text, so the caller has to supply its own
// wording for them.
QString TFisTEFCliSiTefAPI::TraduzirErroInicializacao(int Sts) {
    static const std::map<int, const char*> textos{
        {1, "Endereço IP inválido ou não resolvido"},
        {2, "Código da loja inválido"},
        {3, "Código de terminal inválido"},
        {6, "Erro na inicialização do TCP/IP"},
        {7, "Falta de memória"},
        {8, "Não encontrou a CliSiTef ou ela está com problemas na inicialização"},
        {10, "Erro de acesso na pasta CliSiTef"},
        {11, "Dados inválidos passados pela automação."},
        {12, "Modo seguro não ativo"},
        {13, "Caminho da Biblioteca é inválido"},
    };
    const auto it = textos.find(Sts);
    // These literals are UTF-8 in the source, unlike the library's replies, which go through
    // DeCp1252.
    return it == textos.end() ? QString() : QString::fromUtf8(it->second);
}

// Handles every code: 0 gives an empty text, listed codes their own message, and the rest a
// general one chosen by sign.
QString TFisTEFCliSiTefAPI::TraduzirErroTransacao(int Sts) {
    static const std::map<int, const char*> textos{
        {-1, "Módulo não inicializado"},
        {-2, "Operação cancelada pelo operador"},
        {-3, "Fornecido um código de função inválido"},
        {-4, "Falta de memória para rodar a função"},
        {-5, "Sem comunicação com o SiTef"},
        {-6, "Operação cancelada pelo usuário no PinPad"},
        {-8, "A CliSiTef não possui a implementação da função necessária, provavelmente está "
             "desatualizada"},
        {-9, "A automação chamou a rotina ContinuaFuncaoSiTefInterativo sem antes iniciar uma "
             "função iterativa"},
        {-10, "Algum parâmetro obrigatório não foi passado pela automação comercial"},
        {-12, "Erro na execução da rotina iterativa. Provavelmente o processo iterativo anterior "
              "não foi "
              "executado até o final"},
        {-13, "Documento fiscal não encontrado nos registros da CliSiTef."},
        {-15, "Operação cancelada pela automação comercial"},
        {-20, "Parâmetro inválido passado para a função"},
        {-21, "Utilizada uma palavra proibida, por exemplo SENHA, para coletar dados em aberto no "
              "pinpad."},
        {-25, "Erro no Correspondente Bancário: Deve realizar sangria."},
        {-30, "Erro de acesso a arquivo"},
        {-40, "Transação negada pelo SiTef"},
        {-41, "Dados inválidos"},
        {-43, "Problema na execução de alguma das rotinas no pinpad"},
        {-50, "Transação não segura"},
        {-100, "Result interno do módulo"},
    };
    if (Sts == 0)
        return {};
    const auto it = textos.find(Sts);
    if (it != textos.end())
        return QString::fromUtf8(it->second);
    // The code is kept in the text: an unlisted -77 is reported as an internal error with (-77),
    // and 51 as a refusal by the authoriser with (51).
    return Sts < 0 ? QStringLiteral("Erros detectados internamente pela rotina (%1)").arg(Sts)
                   : QStringLiteral("Negada pelo autorizador (%1)").arg(Sts);
}

} // namespace velk
