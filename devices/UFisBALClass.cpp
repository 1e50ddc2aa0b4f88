/*
 * Holds the text helpers the parsers share and the base scale driver, which also serves as the
 * generic model. A reading runs from LePeso through SolicitarPeso and LeSerial to
 * InterpretarRepostaPeso, all virtual, so a model driver can replace one step and keep the others.
 * The raw answer and its value stay in fpUltimaResposta and fpUltimoPesoLido, and a failed receive
 * or parse becomes PesoBAL::SemLeitura there instead of an exception. The device belongs to the
 * component, which must have created it before it builds a driver.
 */
#include "UFisBALClass.h"

#include "UCaminhos.h"
#include "UFisBAL.h"
#include "UFisDevice.h"
#include "URelogio.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace FisBAL {

// mid() cuts a count that runs past the end, so parsers may pass positions computed from an
// incomplete answer: Copia("ABCDE", 4, 6) gives "DE". A zero or negative count, or a start past
// the end, gives an empty text.
QByteArray Copia(const QByteArray& s, int inicio, int n) {
    if (inicio < 1)
        inicio = 1;
    if (n <= 0 || inicio > s.size())
        return {};
    return s.mid(inicio - 1, n);
}

// Adding 1 to the 0-based index leaves 0 free for "absent". A parser that finds no start mark and
// cuts from s + 1 therefore begins at the first character.
int Pos(const QByteArray& sub, const QByteArray& s, int desde) {
    if (desde < 1)
        desde = 1;
    const qsizetype i = s.indexOf(sub, desde - 1);
    return i < 0 ? 0 : int(i) + 1;
}

int PosUltimo(const QByteArray& sub, const QByteArray& s) {
    const qsizetype i = s.lastIndexOf(sub);
    return i < 0 ? 0 : int(i) + 1;
}

QByteArray Apara(const QByteArray& s) {
    qsizetype a = 0, b = s.size();
    // Without the unsigned cast, bytes from 0x80 up would compare as negative where char is signed
    // and be trimmed as blanks.
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ')
        ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ')
        --b;
    return s.mid(a, b - a);
}

char Car(const QByteArray& s, int pos) {
    return pos >= 1 && pos <= s.size() ? s[pos - 1] : '\0';
}

QByteArray Digitos(const QByteArray& texto) {
    QByteArray digitos;
    for (char c : texto)
        if (std::isdigit(static_cast<unsigned char>(c)))
            digitos += c;
    return digitos;
}

QByteArray TrocaSeparadores(const QByteArray& texto) {
    QByteArray t = texto;
    t.replace(',', '.');
    return t;
}

// The parsers never follow the process locale: "." is the one decimal mark.
bool Decimal(const QByteArray& texto, double& valor) {
    const QByteArray t = Apara(texto);
    if (t.isEmpty())
        return false;
    qsizetype i = 0;
    if (t[i] == '+' || t[i] == '-')
        ++i;
    bool digito = false;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        ++i;
        digito = true;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            ++i;
            digito = true;
        }
    }
    if (!digito)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        qsizetype j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            ++j;
        const qsizetype inicioExpoente = j;
        while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])))
            ++j;
        if (j == inicioExpoente)
            return false;
        i = j;
    }
    if (i != t.size())
        return false;
    bool ok = false;
    valor = t.toDouble(&ok);
    // A well-formed exponent can still overflow, as in 1e999, and is refused here.
    return ok && std::isfinite(valor);
}

bool Inteiro(const QByteArray& texto, qint64& valor) {
    const QByteArray t = Apara(texto);
    qsizetype i = 0;
    if (!t.isEmpty() && (t[0] == '+' || t[0] == '-'))
        i = 1;
    if (i >= t.size())
        return false;
    for (qsizetype j = i; j < t.size(); ++j)
        if (!std::isdigit(static_cast<unsigned char>(t[j])))
            return false;
    bool ok = false;
    // A run of digits too long for qint64 passes the loop above and fails here.
    valor = t.toLongLong(&ok);
    return ok;
}

bool ConverteDecimal(const QByteArray& texto, double& valor) {
    return Decimal(TrocaSeparadores(texto), valor);
}

// With divisor 1000, "002350" gives 2.35 and "2,350" gives 2.35 too, because a mark switches the
// division off. Two marks, as in "1.234,5", fail in Decimal. Divisor 0 counts as 1.
bool ConvertePeso(const QByteArray& texto, int divisor, double& valor) {
    const QByteArray t = TrocaSeparadores(texto);
    if (t.contains('.'))
        return Decimal(t, valor);
    qint64 inteiro = 0;
    if (!Inteiro(t, inteiro))
        return false;
    valor = double(inteiro) / (divisor == 0 ? 1 : divisor);
    return true;
}

// Only the first visible character is looked at, and only in upper case: "INST" gives -1, "inst"
// gives padrao.
double Letras(const QByteArray& texto, double padrao, const char* letras) {
    const QByteArray t = Apara(texto);
    if (t.isEmpty() || !std::strchr(letras, t[0]))
        return padrao;
    switch (t[0]) {
    case 'I':
        return PesoBAL::Instavel;
    case 'N':
        return PesoBAL::Negativo;
    case 'S':
        return PesoBAL::Sobrepeso;
    case 'C':
        return PesoBAL::StatusC;
    case 'E':
        return PesoBAL::StatusE;
    default:
        return padrao;
    }
}

QByteArray TextoPeso(double valor) {
    return QByteArray::number(valor, 'g', 15).replace('.', ',');
}

} // namespace FisBAL

using namespace FisBAL;

// qobject_cast yields null for a null or foreign owner, and both are refused. fpModeloStr is more
// than a label: LePeso compares it with "Generica" to choose the repeating read, so a derived
// driver sets its own name after this constructor.
TFisBALClass::TFisBALClass(QObject* AOwner) {
    auto* bal = qobject_cast<TFisBAL*>(AOwner);
    if (!bal)
        throw EFisBALException("Essa Classe deve ser instanciada por TFisBAL");
    fpDevice = bal->Device();
    fpDevice->SetDefaultValues();
    fpModeloStr = QStringLiteral("Generica");
}

TFisBALClass::~TFisBALClass() {
    fpDevice = nullptr; // the component owns the device
}

void TFisBALClass::SetAtivo(bool ativo) {
    if (ativo)
        Ativar();
    else
        Desativar();
}

QByteArray TFisBALClass::Hora() {
    return " - " + velk::Agora().toString(QStringLiteral("hh:mm:ss:zzz")).toLatin1();
}

void TFisBALClass::Pausa(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

// The handler gets the line before the time is put in front. A line it marks as treated stays out
// of the file, as does every line while no log file is set.
void TFisBALClass::GravarLinhaLog(const QByteArray& linha, bool Traduz, bool ComHora) {
    QByteArray texto = Traduz ? TFisDevice::TraduzirString(linha).toLatin1() : linha;
    bool tratado = false;
    // Latin-1 carries every byte of the line unchanged, control bytes included.
    if (fOnGravarLog)
        fOnGravarLog(QString::fromLatin1(texto), tratado);
    if (tratado || fArqLOG.isEmpty())
        return;
    if (ComHora)
        texto = "-- " + velk::Agora().toString(QStringLiteral("dd/MM hh:mm:ss:zzz")).toLatin1() +
                " - " + texto;
    QFile arquivo(velk::MapeiaCaminho(fArqLOG));
    if (arquivo.open(QIODevice::WriteOnly | QIODevice::Append))
        arquivo.write(texto + "\r\n"); // a log that cannot be written is not the sale's problem
}

// terminador is an int so that -1 can mean none while 0 remains a usable byte; when one is given,
// quantidade is ignored.
QByteArray TFisBALClass::Recebe(int MillisecTimeOut, int quantidade, int terminador) {
    const QByteArray r = terminador >= 0
                             ? fpDevice->LeAteTerminador(char(terminador), MillisecTimeOut)
                             : fpDevice->LeString(MillisecTimeOut, quantidade);
    if (r.isEmpty())
        throw EFisBALException("Tempo de espera esgotado, nenhuma resposta da balança");
    return r;
}

void TFisBALClass::EnviaPedido(const QByteArray& pedido, bool Loga) {
    if (Loga)
        GravarLinhaLog(Hora() + " TX -> " + pedido);
    // Bytes left from an earlier answer must go before the request is sent, or the next read would
    // take them for the new weight.
    fpDevice->Limpar();
    fpDevice->EnviaString(pedido);
}

void TFisBALClass::LogaFecho(const QByteArray& texto, const QByteArray& rotulo,
                             const QByteArray& fecho) {
    GravarLinhaLog("              UltimoPesoLido: " + TextoPeso(fpUltimoPesoLido) + rotulo + texto +
                   fecho);
}

// Repeats only while the value is Instavel, so a weight, a zero or SemLeitura ends the wait. Each
// read is given at least 1000 ms, so the total may pass the limit: with 50 ms left, a last read
// may still take a second. A time-out of 0 returns Instavel without reading.
double TFisBALClass::AguardarRespostaPeso(int MillisecTimeOut, bool resend) {
    const QDeadlineTimer limite(MillisecTimeOut);
    double resultado = PesoBAL::Instavel;
    while (resultado == PesoBAL::Instavel && !limite.hasExpired()) {
        if (resend) {
            SolicitarPeso();
            Pausa(200);
        }
        LeSerial(std::max<int>(1000, int(limite.remainingTime())));
        resultado = fpUltimoPesoLido;
    }
    return resultado;
}

void TFisBALClass::Ativar() {
    if (fAtivo)
        return;
    const QByteArray tracos(80, '-');
    GravarLinhaLog(
        "\r\n" + tracos + "\r\n" + "ATIVAR - " +
        velk::Agora().toString(QStringLiteral("dd/MM/yy hh:mm:ss:zzz")).toLatin1() +
        " - Modelo: " + fpModeloStr.toLatin1() + " - Porta: " + fpDevice->Porta().toLatin1() +
        "         Device: " + fpDevice->DeviceToString().toLatin1() + "\r\n" + tracos + "\r\n");
    // Without a port name the driver becomes active and no device is opened. fAtivo is set after
    // the device call, so an exception while opening leaves the driver inactive.
    if (!fpDevice->Porta().isEmpty())
        fpDevice->Ativar();
    fAtivo = true;
    fpUltimaResposta.clear();
    fpUltimoPesoLido = 0;
}

void TFisBALClass::Desativar() {
    if (!fAtivo)
        return;
    if (!fpDevice->Porta().isEmpty())
        fpDevice->Desativar();
    fAtivo = false;
}

void TFisBALClass::SolicitarPeso() {
    EnviaPedido(QByteArray(1, '\x05'));
}

// The answer is stored before it is parsed, so the closing line still shows it when the parser
// throws. protocolo is a pointer because the parser may change the field during this call, and the
// log must show the value it has afterwards.
void TFisBALClass::LeSerialComFecho(int MillisecTimeOut, const QByteArray* protocolo,
                                    const QByteArray& rotulo) {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    try {
        fpUltimaResposta = Recebe(MillisecTimeOut);
        GravarLinhaLog(Hora() + " RX <- " + fpUltimaResposta);
        fpUltimoPesoLido = InterpretarRepostaPeso(fpUltimaResposta);
    } catch (const std::exception&) {
        fpUltimoPesoLido = PesoBAL::SemLeitura;
    }
    LogaFecho(fpUltimaResposta, rotulo, protocolo ? " - Protocolo: " + *protocolo : QByteArray());
}

void TFisBALClass::LeSerial(int MillisecTimeOut) {
    LeSerialComFecho(MillisecTimeOut, nullptr);
}

double TFisBALClass::LePeso(int MillisecTimeOut) {
    if (fpModeloStr == QLatin1String("Generica"))
        return AguardarRespostaPeso(MillisecTimeOut, true);
    SolicitarPeso();
    // Gives the scale time to answer before the read starts.
    Pausa(200);
    LeSerial(MillisecTimeOut);
    return fpUltimoPesoLido;
}

// fPosFim is used as a number of characters, not as an end position: with fPosIni 3 and fPosFim 6,
// "AB002350CD" yields "002350", which is 2.35. While both are 0 no field is chosen and the result
// is 0.
double TFisBALClass::InterpretarRepostaPeso(const QByteArray& aResposta) {
    if (aResposta.isEmpty())
        return 0;
    if (fPosIni == 0 && fPosFim == 0)
        return 0;
    const QByteArray texto = Apara(Copia(aResposta, fPosIni, fPosFim));
    double valor = 0;
    if (ConvertePeso(texto, 1000, valor))
        return valor;
    return Letras(texto, 0);
}

// Drivers that can send a price override this; for the others the call ends in an exception naming
// the model.
bool TFisBALClass::EnviarPrecoKg(velk::Currency, int) {
    throw EFisBALException(
        ("Modelo " + fpModeloStr + " não possui essa funcionalidade").toStdString());
}
