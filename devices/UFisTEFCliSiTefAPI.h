/*
 * Pairs each typed function pointer with a member that starts null and with Qt-typed methods that
 * hide the raw C signatures from callers. SetInicializada is the switch: true goes to
 * LoadDLLFunctions, false to UnLoadDLLFunctions, and the destructor takes the unload path too.
 * PathDLL has to be set before loading, because NomeBiblioteca derives the file to open from it.
 * The two static translators need neither an instance nor a loaded library.
 */
#pragma once
// Run-time binding of the card-payment client library: finds the library file,
// resolves its sixteen entry points by name, forwards each call with the fixed
// argument order and widths (texts in the ANSI code page) and turns the
// library's numeric results into Portuguese texts.
#include "UBibliotecaDinamica.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>

namespace velk {

extern "C" {
using TConfiguraIntSiTefInterativoEx = int32_t (*)(const char*, const char*, const char*, int16_t,
                                                   const char*);
using TIniciaFuncaoSiTefInterativo = int32_t (*)(int32_t, const char*, const char*, const char*,
                                                 const char*, const char*, const char*);
using TContinuaFuncaoSiTefInterativo = int32_t (*)(int32_t*, int32_t*, int16_t*, int16_t*, char*,
                                                   int32_t, int32_t);
using TFinalizaFuncaoSiTefInterativo = void (*)(int16_t, const char*, const char*, const char*,
                                                const char*);
using TMensagemPinPad = int32_t (*)(const char*);
using TObtemQuantidadeTransacoesPendentes = int32_t (*)(const char*, const char*);
using TValidaCampoCodigoEmBarras = int32_t (*)(const char*, int16_t*);
using TEnviaRecebeSiTefDireto = int32_t (*)(int16_t, int16_t, int16_t, const char*, int16_t, char*,
                                            int16_t, int16_t*, int16_t, const char*, const char*,
                                            const char*, const char*, int32_t);
using TSemArgumentos = int32_t (*)();
using TObtemVersao = int32_t (*)(char*, char*);
using TObtemDadoPinPadDiretoEx = int32_t (*)(const char*, const char*, const char*, char*);
using TLeDigitoPinPad = int32_t (*)(const char*, char*);
using TObtemInformacoesPinPad = int32_t (*)(char*);
}

// One object stands for one loaded library; the pointers below are only usable while that library
// stays loaded.
class TFisTEFCliSiTefAPI {
public:
    // "CliSiTef32I.dll" of the original platform is this shared object here.
    static constexpr const char* NomeArquivo = "libCliSiTef32I.so";

    TFisTEFCliSiTefAPI() = default;
    // The body runs before the members are destroyed, so FBiblioteca still exists while the unload
    // works on it.
    ~TFisTEFCliSiTefAPI() { UnLoadDLLFunctions(); }
    // A copy would hold the same resolved pointers, and the first of the two destructors would
    // unload the library under the other.
    TFisTEFCliSiTefAPI(const TFisTEFCliSiTefAPI&) = delete;
    TFisTEFCliSiTefAPI& operator=(const TFisTEFCliSiTefAPI&) = delete;

    // Only reports the flag; it neither loads nor probes the library.
    bool Inicializada() const { return FInicializada; }
    // Does not compare with FInicializada first, so setting the same value twice calls the load or
    // unload method twice.
    void SetInicializada(bool v) {
        if (v)
            LoadDLLFunctions();
        else
            UnLoadDLLFunctions();
    }
    QString PathDLL;
    // The bool travels by reference, so the handler can hand an answer back to the code that logs.
    std::function<void(const QString&, bool&)> OnGravarLog;

    // Always an absolute path: an empty PathDLL means the program folder, where
    // the original platform looks first for a bare library name.
    QString NomeBiblioteca() const;
    void LoadDLLFunctions();
    void UnLoadDLLFunctions();

    int ConfiguraIntSiTefInterativo(const QString& pEnderecoIP, const QString& pCodigoLoja,
                                    const QString& pNumeroTerminal, int16_t ConfiguraResultado,
                                    const QString& pParametrosAdicionais);
    int IniciaFuncaoSiTefInterativo(int Modalidade, const QString& pValor,
                                    const QString& pNumeroCuponFiscal, const QString& pDataFiscal,
                                    const QString& pHorario, const QString& pOperador,
                                    const QString& pParamAdic);
    // The four references mirror the four pointers of TContinuaFuncaoSiTefInterativo, so a
    // caller's variables must have exactly these widths; an int cannot bind to int16_t&. pBuffer
    // is raw memory owned by the caller, with TamMaxBuffer giving its size.
    int ContinuaFuncaoSiTefInterativo(int32_t& ProximoComando, int32_t& TipoCampo,
                                      int16_t& TamanhoMinimo, int16_t& TamanhoMaximo, char* pBuffer,
                                      int TamMaxBuffer, int ContinuaNavegacao);
    // Returns nothing because the library entry is void, so a caller gets no result code to test.
    void FinalizaFuncaoSiTefInterativo(int16_t pConfirma, const QString& pCupomFiscal,
                                       const QString& pDataFiscal, const QString& pHoraFiscal,
                                       const QString& pParamAdic);
    int DefineMensagemPermanentePinPad(const QString& Mensagem);
    int EscreveMensagemPinPad(const QString& Mensagem);
    // The library entry takes two texts, so the date has to be turned into text before the call.
    int ObtemQuantidadeTransacoesPendentes(const QDate& Data, const QString& CupomFiscal);
    // DadosRx and CodigoResposta are outputs; the int return is separate from CodigoResposta, so a
    // caller has two results to look at.
    int EnviaRecebeSiTefDireto(int16_t RedeDestino, int16_t FuncaoSiTef, int16_t OffsetCartao,
                               const QString& DadosTx, QString& DadosRx, int16_t& CodigoResposta,
                               int16_t TempoEsperaRx, const QString& CupomFiscal, bool Confirmar,
                               const QString& Operador);
    int ValidaCampoCodigoEmBarras(const QString& Dados, int16_t& Tipo);
    bool VerificaPresencaPinPad();
    QString ObtemDadoPinPadDiretoEx(int TipoDocumento, const QString& ChaveAcesso,
                                    const QString& Identificador);
    int ObtemVersao(QString& VersaoCliSiTef, QString& VersaoCliSiTefI);
    QString LeDigitoPinPad(const QString& MensagemDisplay);
    int LeSimNaoPinPad(const QString& MensagemDisplay);
    int ObtemInformacoesPinPad(QString& InfoPinPad);

    // Static, so a code can be translated even when loading failed and there is no usable
    // instance.
    static QString TraduzirErroInicializacao(int Sts);
    static QString TraduzirErroTransacao(int Sts);

private:
    // Declared ahead of the pointers and therefore destroyed after them.
    TBibliotecaDinamica FBiblioteca;
    bool FInicializada = false;
    // Null marks an entry point that is not resolved; calling through it in that state would
    // crash.
    TConfiguraIntSiTefInterativoEx FConfigura = nullptr;
    TIniciaFuncaoSiTefInterativo FInicia = nullptr;
    TContinuaFuncaoSiTefInterativo FContinua = nullptr;
    TFinalizaFuncaoSiTefInterativo FFinaliza = nullptr;
    TMensagemPinPad FMensagemPermanente = nullptr;
    TMensagemPinPad FMensagem = nullptr;
    TObtemQuantidadeTransacoesPendentes FPendentes = nullptr;
    TValidaCampoCodigoEmBarras FValidaCodigo = nullptr;
    TEnviaRecebeSiTefDireto FEnviaRecebe = nullptr;
    // Shares its pointer type with FKeepAlive, so the compiler will not notice if the two are
    // swapped.
    TSemArgumentos FVerificaPresenca = nullptr;
    TObtemVersao FObtemVersao = nullptr;
    TSemArgumentos FKeepAlive = nullptr;
    TObtemDadoPinPadDiretoEx FObtemDado = nullptr;
    TLeDigitoPinPad FLeDigito = nullptr;
    // Has the same one-text signature as the two message pointers, but here the returned number
    // carries the answer.
    TMensagemPinPad FLeSimNao = nullptr;
    TObtemInformacoesPinPad FInformacoes = nullptr;
};

} // namespace velk
