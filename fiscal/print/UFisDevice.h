#pragma once
// The device layer of the receipt printer and the scale: one byte stream to
// whatever the port text names.
//   "COMn" or a tty path      serial port (QSerialPort; COMn through CONF.INI)
//   "tcp:host:port"           raw TCP socket (printers listen on 9100)
//   "RAW:" + printer name     a CUPS queue printed raw, each write one job
//   "USB" or "USB:brand"      a vendor-library hook (none exists here)
//   anything else             a device or file path; /dev/usb/lp*, /dev/lp*
//                             and /dev/rfcomm* are USB, parallel and Bluetooth
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class QSerialPort;
class QFile;

enum TFisDeviceType {
    dtNenhum,
    dtFile,
    dtSerial,
    dtParallel,
    dtTCP,
    dtRawPrinter,
    dtHook,
    dtUSB,
    dtBlueTooth
};

// Hardware kinds a USB detection may report.
enum TFisUSBHardwareType { htdUnknown, htdPosPrinter, htdLabelPrinter, htdFiscalPrinter };

// Log hook of the fiscal pack's device components (printer, scale): a
// handler that sets `tratado` keeps the line out of the component's log file.
using TFisGravarLog = std::function<void(const QString& linha, bool& tratado)>;

class EFisDeviceException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TFisDevice : public QObject {
    Q_OBJECT
public:
    explicit TFisDevice(QObject* owner = nullptr);
    ~TFisDevice() override;

    QString Porta() const { return m_porta; }
    // Changing the port of an active device closes it first.
    void SetPorta(const QString& porta);
    TFisDeviceType DeviceType() const;
    bool IsSerialPort() const { return DeviceType() == dtSerial; }
    bool IsTCPPort() const { return DeviceType() == dtTCP; }
    bool IsRawPrinter() const { return DeviceType() == dtRawPrinter; }
    // "dtSerial" and so on.
    static QString NomeTipo(TFisDeviceType tipo);

    int TimeOut = 300;       // milliseconds
    int PausaEntreBytes = 0; // milliseconds between two sent bytes (serial)
    int Baud = 9600;
    // Serial parameters as text, for logs.
    QString ParamsString() const;
    // The port and its parameters as text, for the scale's activation log.
    QString DeviceToString() const;
    // Line settings back to their defaults (speed, pause between bytes); the
    // port and the time-out stay.
    void SetDefaultValues();
    // The kind of hardware on a USB port and its printer protocol. No vendor
    // detection exists here: always unknown, protocol 0.
    void DetectarTipoEProtocoloDispositivoUSB(TFisUSBHardwareType& tipo, int& protocolo) const;

    bool Ativo() const { return m_ativo; }
    void Ativar();
    void Desativar();

    void EnviaString(const QByteArray& bytes);
    // Bytes read within the time-out: `quantidade` bytes (fewer when it runs
    // out), or with 0 whatever arrives.
    QByteArray LeString(int timeOutMs, int quantidade = 0);
    // Bytes up to and including `terminador`, or what came before the time-out.
    QByteArray LeAteTerminador(char terminador, int timeOutMs);
    void Limpar();
    // Bytes that arrived and were not read yet (0 when inactive).
    int BytesParaLer();

    // Entry points of a USB vendor library; set by the printer's hook.
    std::function<void(const QString&)> HookAtivar;
    std::function<void()> HookDesativar;
    std::function<void(const QByteArray&)> HookEnviaString;
    std::function<QByteArray(int quantidade, int timeOutMs)> HookLeString;

    // Control bytes replaced by their names in brackets ("[ESC]"), for logs.
    static QString TraduzirString(const QByteArray& bytes);

private:
    QByteArray le(int timeOutMs, int quantidade, int terminador);
    bool esperaDados(int msRestantes);
    QByteArray lePendente();
    void escreveCups(const QByteArray& bytes);

    QString m_porta;
    bool m_ativo = false;
    std::unique_ptr<QSerialPort> m_serial;
    std::unique_ptr<QFile> m_arquivo;
    int m_socket = -1;
    QByteArray m_sobra; // read past a terminator or count: the next read starts with it
};
