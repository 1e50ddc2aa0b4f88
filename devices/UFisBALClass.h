#pragma once
// The scale driver base: reading state, the default request (ENQ), one read of
// the answer, the generic parser and the serial log. It is also the driver of
// the generic model; every model driver derives from it.
#include "UCurrency.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <stdexcept>

#include "UFisDevice.h"

class EFisBALException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reading values besides a weight above 0.
namespace PesoBAL {
inline constexpr double Nada = 0;
inline constexpr double Instavel = -1;
inline constexpr double Negativo = -2;
inline constexpr double SemLeitura = -9;
inline constexpr double Sobrepeso = -10;
inline constexpr double StatusC = -11;
inline constexpr double StatusE = -12;
} // namespace PesoBAL

class TFisBALClass {
public:
    // AOwner must be the scale component (TFisBAL).
    explicit TFisBALClass(QObject* AOwner);
    virtual ~TFisBALClass();
    TFisBALClass(const TFisBALClass&) = delete;
    TFisBALClass& operator=(const TFisBALClass&) = delete;

    // ---- Virtual operations, in slot order ----------------------------------
    virtual double AguardarRespostaPeso(int MillisecTimeOut, bool resend);
    virtual void Ativar();
    virtual void Desativar();
    virtual void SolicitarPeso();
    virtual void LeSerial(int MillisecTimeOut);
    virtual double LePeso(int MillisecTimeOut);
    virtual double InterpretarRepostaPeso(const QByteArray& aResposta);
    virtual bool EnviarPrecoKg(velk::Currency aValor, int aMillisecTimeOut);

    // ---- Properties ------------------------------------------------------------
    QString ModeloStr() const { return fpModeloStr; }
    bool Ativo() const { return fAtivo; }
    void SetAtivo(bool ativo);
    QString ArqLOG() const { return fArqLOG; }
    void SetArqLOG(const QString& arq) { fArqLOG = arq; }
    TFisGravarLog OnGravarLog() const { return fOnGravarLog; }
    void SetOnGravarLog(TFisGravarLog h) { fOnGravarLog = std::move(h); }
    int PosIni() const { return fPosIni; }
    void SetPosIni(int p) { fPosIni = p; }
    int PosFim() const { return fPosFim; }
    void SetPosFim(int p) { fPosFim = p; }
    QByteArray UltimaResposta() const { return fpUltimaResposta; }
    double UltimoPesoLido() const { return fpUltimoPesoLido; }

protected:
    // Appends a line to the log (with time: "-- dd/mm hh:nn:ss:zzz - " first);
    // with Traduz the control bytes are written by name.
    void GravarLinhaLog(const QByteArray& linha, bool Traduz = false, bool ComHora = true);
    // " - hh:nn:ss:zzz" + texto, the prefix of every traffic line.
    static QByteArray Hora();
    // Receives what the scale sends: no count and no terminator = what arrives
    // within the time-out. Raises when nothing arrived in time.
    QByteArray Recebe(int MillisecTimeOut, int quantidade = 0, int terminador = -1);
    // Logs " TX -> " + request, empties the buffers and sends it.
    void EnviaPedido(const QByteArray& pedido, bool Loga = true);
    // The base read. The closing log line puts `rotulo` before the answer and,
    // with a protocol field, ends with " - Protocolo: " + the protocol the
    // answer showed.
    void LeSerialComFecho(int MillisecTimeOut, const QByteArray* protocolo,
                          const QByteArray& rotulo = " - Resposta: ");
    // The closing line of a read: "UltimoPesoLido: " + value + rotulo + text.
    void LogaFecho(const QByteArray& texto,
                   const QByteArray& rotulo = " - Resposta: ", const QByteArray& fecho = {});
    static void Pausa(int ms);

    bool fAtivo = false;
    TFisGravarLog fOnGravarLog;
    QString fArqLOG;
    int fPosIni = 0;
    int fPosFim = 0;
    TFisDevice* fpDevice = nullptr;
    QString fpModeloStr;
    double fpUltimoPesoLido = 0;
    QByteArray fpUltimaResposta;
};

// ---- Text helpers of the parsers (positions 1-based, as the protocols count)

namespace FisBAL {

// Characters from position `inicio`, at most `n` (start below 1 reads from 1).
QByteArray Copia(const QByteArray& s, int inicio, int n = 1 << 30);
// 1-based position of `sub` at or after `desde`; 0 when absent.
int Pos(const QByteArray& sub, const QByteArray& s, int desde = 1);
int PosUltimo(const QByteArray& sub, const QByteArray& s);
// Without leading and trailing blanks and control characters.
QByteArray Apara(const QByteArray& s);
// Character at a 1-based position, 0 outside the text.
char Car(const QByteArray& s, int pos);
// The common weight conversion: "." and "," become the decimal mark; with a
// mark the number is taken as it is, without it the integer is divided by
// `divisor`. False when the text is not a number.
bool ConvertePeso(const QByteArray& texto, int divisor, double& valor);
// Decimal conversion: separators replaced, a decimal number (no integer rule).
bool ConverteDecimal(const QByteArray& texto, double& valor);
// A decimal number in the text as it is ("." the mark), without replacing.
bool Decimal(const QByteArray& texto, double& valor);
bool Inteiro(const QByteArray& texto, qint64& valor);
// Only the digits of the text.
QByteArray Digitos(const QByteArray& texto);
// Every "." and "," as the decimal mark.
QByteArray TrocaSeparadores(const QByteArray& texto);
// The status letter that starts a text that is not a number: I -1, N -2,
// S -10, C -11, E -12, each only when it is in `letras`; else `padrao`.
double Letras(const QByteArray& texto, double padrao, const char* letras = "INS");
// "," + 3 decimals, as the log writes a reading.
QByteArray TextoPeso(double valor);

} // namespace FisBAL
