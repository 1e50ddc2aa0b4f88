/*
 * Gives one byte channel over several kinds of port, with the kind worked out from the port's text
 * each time it is needed. Activation fills at most one of the serial, socket or file handles; hook
 * ports go through callbacks, and RAW ports open nothing because each write becomes a print job.
 * Sending and reading activate the device on demand. Reads share a leftover buffer, m_sobra, which
 * keeps bytes that arrived beyond what a call asked for until the next one. Failures are raised as
 * EFisDeviceException.
 */
#include "UFisDevice.h"

#include "UCaminhos.h"
#include "UPortas.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <cups/cups.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString textoPorta(const QString& porta) {
    return porta.trimmed();
}

bool comeca(const QString& porta, const char* prefixo) {
    return porta.startsWith(QLatin1String(prefixo), Qt::CaseInsensitive);
}

// Matches "COM3" and "com12:", but not "COM" alone or "COM1:9600".
bool portaCom(const QString& porta) {
    static const QRegularExpression com(QStringLiteral("^COM\\d+:?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    return com.match(porta).hasMatch();
}

// The file or device a path port names (Windows paths mapped as everywhere).
QString caminhoArquivo(const QString& porta) {
    return porta.startsWith(u'/') ? porta : velk::MapeiaCaminho(porta);
}

// Returns a connected, blocking socket that the caller must close, or throws. The wait applies to
// each resolved address in turn, so a host with several addresses can take several times
// timeOutMs.
int conectaTcp(const QString& endereco, int timeOutMs) {
    // "tcp:host:port"
    const QString resto = endereco.mid(4);
    // "tcp:caixa:9101" gives host "caixa" and port "9101"; "tcp:caixa" falls back to port 9100.
    const int doisPontos = resto.lastIndexOf(u':');
    const QString host = doisPontos < 0 ? resto : resto.left(doisPontos);
    const QString porta = doisPontos < 0 ? QStringLiteral("9100") : resto.mid(doisPontos + 1);
    addrinfo dica{};
    dica.ai_family = AF_UNSPEC;
    dica.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), porta.toUtf8().constData(), &dica, &lista) != 0 ||
        !lista)
        throw EFisDeviceException(("Endereço inválido: " + endereco).toStdString());
    // Frees the address list on both the return and the throw below.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guarda(lista, &freeaddrinfo);
    QString erro = QStringLiteral("sem resposta");
    for (addrinfo* a = lista; a; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0)
            continue;
        const int flags = fcntl(s, F_GETFL, 0);
        // Non-blocking only while connecting, so that poll, not the system's much longer connect
        // timeout, limits the wait.
        fcntl(s, F_SETFL, flags | O_NONBLOCK);
        int r = ::connect(s, a->ai_addr, a->ai_addrlen);
        if (r < 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            if (::poll(&p, 1, timeOutMs) == 1) {
                int so = 0;
                socklen_t tam = sizeof so;
                // Writable does not mean connected: a refused connection also wakes poll, and
                // SO_ERROR holds the real outcome. It is copied to errno for the message below.
                getsockopt(s, SOL_SOCKET, SO_ERROR, &so, &tam);
                r = so == 0 ? 0 : -1;
                errno = so;
            } else {
                errno = ETIMEDOUT;
            }
        }
        if (r == 0) {
            // Back to blocking mode, since EnviaString relies on send waiting when the socket's
            // buffer is full.
            fcntl(s, F_SETFL, flags);
            return s;
        }
        // Read errno before close, which may overwrite it. Only the last address's error reaches
        // the exception.
        erro = QString::fromLocal8Bit(strerror(errno));
        ::close(s);
    }
    throw EFisDeviceException(("Erro ao conectar em " + endereco + ": " + erro).toStdString());
}

} // namespace

TFisDevice::TFisDevice(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("FisDevice"));
}

TFisDevice::~TFisDevice() {
    // Desativar may run a hook that throws, and an exception leaving a destructor would end the
    // program.
    try {
        Desativar();
    } catch (...) {
    }
}

void TFisDevice::SetPorta(const QString& porta) {
    if (porta == m_porta)
        return;
    // Close before changing m_porta: Desativar derives the device type from it, and with the new
    // text it could miss the old port's hook.
    if (m_ativo)
        Desativar();
    m_porta = porta;
}

// Classifies by text alone, without touching the device, and the first match wins. "/dev/ttyUSB0"
// is therefore dtSerial, "/dev/usb/lp0" is dtUSB, and whatever matches nothing, such as
// "/dev/null", is dtFile.
TFisDeviceType TFisDevice::DeviceType() const {
    const QString p = textoPorta(m_porta);
    if (p.isEmpty())
        return dtNenhum;
    if (comeca(p, "RAW:"))
        return dtRawPrinter;
    if (comeca(p, "TCP:"))
        return dtTCP;
    if (p.compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0 || comeca(p, "USB:") ||
        comeca(p, "DLL"))
        return dtHook;
    if (portaCom(p) || p.startsWith(QLatin1String("/dev/tty")) ||
        p.startsWith(QLatin1String("/dev/pts/")))
        return dtSerial;
    if (p.startsWith(QLatin1String("/dev/usb/")))
        return dtUSB;
    if (p.startsWith(QLatin1String("/dev/lp")) || p.startsWith(QLatin1String("/dev/parport")))
        return dtParallel;
    if (p.startsWith(QLatin1String("/dev/rfcomm")))
        return dtBlueTooth;
    return dtFile;
}

QString TFisDevice::NomeTipo(TFisDeviceType tipo) {
    // Indexed by the enum's value, so the names must stay in the order of TFisDeviceType.
    static const char* const nomes[] = {"dtNenhum",     "dtFile", "dtSerial", "dtParallel", "dtTCP",
                                        "dtRawPrinter", "dtHook", "dtUSB",    "dtBlueTooth"};
    return QString::fromLatin1(nomes[tipo]);
}

// Only the baud rate varies; the rest repeats the fixed settings that Ativar applies to a serial
// port.
QString TFisDevice::ParamsString() const {
    return QStringLiteral("BAUD=%1 DATA=8 PARITY=N STOP=1 HANDSHAKE=Nenhum").arg(Baud);
}

QString TFisDevice::DeviceToString() const {
    return QStringLiteral("Porta=%1 %2 TIMEOUT=%3").arg(m_porta, ParamsString()).arg(TimeOut);
}

void TFisDevice::SetDefaultValues() {
    Baud = 9600;
    PausaEntreBytes = 0;
}

void TFisDevice::DetectarTipoEProtocoloDispositivoUSB(TFisUSBHardwareType& tipo,
                                                      int& protocolo) const {
    tipo = htdUnknown;
    protocolo = 0;
}

// Opens the port for its type and does nothing if already active. A failure throws with m_ativo
// still false, so a later call can try again.
void TFisDevice::Ativar() {
    if (m_ativo)
        return;
    const QString p = textoPorta(m_porta);
    switch (DeviceType()) {
    case dtNenhum:
        throw EFisDeviceException("Porta não definida");
    case dtRawPrinter:
        break; // each write is a job of its own
    case dtHook:
        if (!HookAtivar)
            throw EFisDeviceException(("Porta não suportada: " + p).toStdString());
        HookAtivar(p);
        break;
    case dtTCP:
        // Connecting gets at least 1500 ms, even when TimeOut is shorter.
        m_socket = conectaTcp(p, std::max(TimeOut, 1500));
        break;
    case dtSerial: {
        const QString dispositivo = velk::MapeiaPortaSerial(p);
        if (dispositivo.isEmpty())
            throw EFisDeviceException(
                ("Erro ao abrir a porta " + p + ": porta inexistente").toStdString());
        auto serial = std::make_unique<QSerialPort>();
        serial->setPortName(dispositivo);
        if (!serial->open(QIODevice::ReadWrite))
            throw EFisDeviceException(
                ("Erro ao abrir a porta " + p + ": " + serial->errorString()).toStdString());
        serial->setBaudRate(Baud);
        serial->setDataBits(QSerialPort::Data8);
        serial->setParity(QSerialPort::NoParity);
        serial->setStopBits(QSerialPort::OneStop);
        serial->setFlowControl(QSerialPort::NoFlowControl);
        // The member takes the port only once it is open and configured; on an earlier throw the
        // local pointer closes it.
        m_serial = std::move(serial);
        break;
    }
    default: {
        auto arquivo = std::make_unique<QFile>(caminhoArquivo(p));
        // Printers on device paths may answer; a plain file only takes bytes.
        const bool dispositivo = DeviceType() != dtFile;
        // Append only to plain files: a device (/dev/null included) cannot seek.
        const QFileInfo info(arquivo->fileName());
        const QIODevice::OpenMode fim =
            info.exists() && !info.isFile() ? QIODevice::OpenMode() : QIODevice::Append;
        // Device paths are tried read-write first, then write-only for devices that refuse
        // reading. Unbuffered, so bytes do not linger in QFile.
        const bool aberto = dispositivo
                                ? arquivo->open(QIODevice::ReadWrite | QIODevice::Unbuffered) ||
                                      arquivo->open(QIODevice::WriteOnly | QIODevice::Unbuffered)
                                : arquivo->open(QIODevice::WriteOnly | fim | QIODevice::Unbuffered);
        if (!aberto)
            throw EFisDeviceException(
                ("Erro ao abrir " + p + ": " + arquivo->errorString()).toStdString());
        m_arquivo = std::move(arquivo);
    }
    }
    m_ativo = true;
}

void TFisDevice::Desativar() {
    if (!m_ativo)
        return;
    // Cleared first, so a hook that throws still leaves the device inactive and a second call does
    // nothing.
    m_ativo = false;
    m_serial.reset();
    m_arquivo.reset();
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    if (DeviceType() == dtHook && HookDesativar)
        HookDesativar();
}

// Sends the bytes as one raw CUPS job, so each EnviaString call on a RAW port prints separately.
// The first four characters, "RAW:", are cut to get the printer's name.
void TFisDevice::escreveCups(const QByteArray& bytes) {
    const QString impressora = textoPorta(m_porta).mid(4);
    const QByteArray fila = velk::NomeFilaCups(impressora).toUtf8();
    auto erro = [&]() {
        return EFisDeviceException(
            ("Erro ao imprimir em " + impressora + ": " + QString::fromUtf8(cupsLastErrorString()))
                .toStdString());
    };
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, fila.constData(), "VELK NFCe", 0, nullptr);
    if (job <= 0)
        throw erro();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, fila.constData(), job, "VELK NFCe", CUPS_FORMAT_RAW,
                          1) != HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), size_t(bytes.size())) !=
            HTTP_STATUS_CONTINUE) {
        // Built before the cleanup calls, because they replace the last CUPS error that the
        // message quotes.
        const EFisDeviceException e = erro();
        cupsFinishDocument(CUPS_HTTP_DEFAULT, fila.constData());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, fila.constData(), job, 0);
        throw e;
    }
    // Statuses up to IPP_STATUS_OK_CONFLICTING are the successful ones; anything above means the
    // job was not accepted.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, fila.constData()) > IPP_STATUS_OK_CONFLICTING)
        throw erro();
}

// Sends all the bytes or throws, opening the port on first use. Empty input returns before that,
// so it neither opens a port nor creates an empty print job.
void TFisDevice::EnviaString(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    if (!m_ativo)
        Ativar();
    switch (DeviceType()) {
    case dtRawPrinter:
        escreveCups(bytes);
        return;
    case dtHook:
        HookEnviaString(bytes);
        return;
    case dtTCP: {
        qsizetype enviado = 0;
        while (enviado < bytes.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // connection into an error here instead of a SIGPIPE that would kill the process.
            const ssize_t n = ::send(m_socket, bytes.constData() + enviado,
                                     size_t(bytes.size() - enviado), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw EFisDeviceException(("Erro ao enviar para " + m_porta + ": " +
                                           QString::fromLocal8Bit(strerror(errno)))
                                              .toStdString());
            enviado += n;
        }
        return;
    }
    case dtSerial: {
        auto escreve = [&](const QByteArray& parte) {
            // The limit grows by 1 ms per byte: 500 bytes with a TimeOut of 3000 may take 3500 ms.
            if (m_serial->write(parte) != parte.size() ||
                !m_serial->waitForBytesWritten(std::max(TimeOut, 1000) + int(parte.size())))
                throw EFisDeviceException(
                    ("Erro ao enviar para " + m_porta + ": " + m_serial->errorString())
                        .toStdString());
        };
        if (PausaEntreBytes <= 0) {
            escreve(bytes);
        } else {
            // One byte per write, each waited for, so the pause really falls between bytes on the
            // line.
            for (char c : bytes) {
                escreve(QByteArray(1, c));
                QThread::msleep(PausaEntreBytes);
            }
        }
        return;
    }
    default:
        if (m_arquivo->write(bytes) != bytes.size() || !m_arquivo->flush())
            throw EFisDeviceException(
                ("Erro ao gravar em " + m_porta + ": " + m_arquivo->errorString()).toStdString());
    }
}

bool TFisDevice::esperaDados(int msRestantes) {
    // QSerialPort keeps its own buffer, so it is asked directly; polling the descriptor would miss
    // bytes already taken in.
    if (m_serial)
        return m_serial->bytesAvailable() > 0 ||
               m_serial->waitForReadyRead(std::max(msRestantes, 0));
    const int fd = m_socket >= 0 ? m_socket : (m_arquivo ? m_arquivo->handle() : -1);
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    // Negative waits are raised to zero, because poll would treat them as endless.
    return ::poll(&p, 1, std::max(msRestantes, 0)) == 1 && (p.revents & POLLIN);
}

// Returns what is there, up to 4096 bytes for sockets and files. Empty can mean no data, an error
// or a closed peer, so callers check esperaDados first.
QByteArray TFisDevice::lePendente() {
    if (m_serial)
        return m_serial->readAll();
    char buf[4096];
    ssize_t n = -1;
    if (m_socket >= 0)
        n = ::recv(m_socket, buf, sizeof buf, MSG_DONTWAIT);
    else if (m_arquivo)
        n = ::read(m_arquivo->handle(), buf, sizeof buf);
    return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
}

// Shared loop behind both public reads. A terminador of 0 or more decides the end; otherwise a
// positive quantidade does, and with neither, the first bytes to arrive do. On timeout it returns
// what it has, possibly incomplete or empty, without throwing.
QByteArray TFisDevice::le(int timeOutMs, int quantidade, int terminador) {
    if (!m_ativo)
        Ativar();
    const TFisDeviceType tipo = DeviceType();
    if (tipo == dtRawPrinter || tipo == dtFile)
        throw EFisDeviceException(
            ("Leitura não disponível na porta: " + NomeTipo(tipo)).toStdString());
    if (tipo == dtHook)
        return HookLeString ? HookLeString(quantidade, timeOutMs) : QByteArray();
    QByteArray lido;
    const QDeadlineTimer prazo(timeOutMs);
    while (true) {
        if (terminador >= 0) {
            const qsizetype fim = lido.indexOf(char(terminador));
            if (fim >= 0) {
                // The terminator is included in the result. Overwriting m_sobra loses nothing, as
                // it was emptied into lido before this point.
                m_sobra = lido.mid(fim + 1);
                return lido.left(fim + 1);
            }
        } else if (quantidade > 0 && lido.size() >= quantidade) {
            // With quantidade 4 and "ABCDEF" received, "ABCD" is returned and "EF" waits for the
            // next read.
            m_sobra = lido.mid(quantidade);
            return lido.left(quantidade);
        } else if (quantidade <= 0 && !lido.isEmpty()) {
            // Whatever arrives: what came in one go, plus what follows at once.
            while (esperaDados(20))
                lido += lePendente();
            return lido;
        }
        // Leftovers go in before new data to keep the byte order, and the conditions are tested
        // again so that a request they satisfy never waits on the port.
        if (!m_sobra.isEmpty()) {
            lido += m_sobra;
            m_sobra.clear();
            continue;
        }
        if (prazo.hasExpired() || !esperaDados(int(prazo.remainingTime())))
            return lido;
        const QByteArray parte = lePendente();
        // A readable socket that yields nothing would stay readable, so going on would spin until
        // the deadline.
        if (parte.isEmpty() && m_socket >= 0)
            return lido; // peer closed
        lido += parte;
    }
}

QByteArray TFisDevice::LeString(int timeOutMs, int quantidade) {
    return le(timeOutMs, quantidade, -1);
}

QByteArray TFisDevice::LeAteTerminador(char terminador, int timeOutMs) {
    // Through unsigned char, since a signed 0xFF would become -1, which le takes as no terminator.
    return le(timeOutMs, 0, static_cast<unsigned char>(terminador));
}

// Discards pending input so that the next read sees only newer bytes. Leftovers go even when the
// port is closed; it is not opened for this.
void TFisDevice::Limpar() {
    m_sobra.clear();
    if (!m_ativo)
        return;
    const TFisDeviceType tipo = DeviceType();
    if (tipo == dtRawPrinter || tipo == dtFile || tipo == dtHook)
        return;
    if (m_serial)
        m_serial->clear(QSerialPort::Input);
    while (esperaDados(0)) {
        // A closed socket keeps reporting readable, so an empty read must end the loop.
        if (lePendente().isEmpty())
            break;
    }
}

// Counts leftovers plus what has arrived, without waiting or opening the port. Bytes from sockets
// and files are moved into m_sobra to be counted, and the next read takes them from there; serial
// bytes stay in the port's buffer.
int TFisDevice::BytesParaLer() {
    if (!m_ativo)
        return 0;
    qsizetype n = m_sobra.size();
    if (m_serial) {
        // Pull in what the driver holds without waiting.
        if (m_serial->bytesAvailable() == 0)
            m_serial->waitForReadyRead(0);
        n += m_serial->bytesAvailable();
    } else if (esperaDados(0)) {
        m_sobra += lePendente();
        n = m_sobra.size();
    }
    return int(n);
}

// Makes bytes readable for display: ESC, "@", LF and 0xE9 become "[ESC]@[LF][#E9]".
QString TFisDevice::TraduzirString(const QByteArray& bytes) {
    static const char* const nomes[] = {"NUL", "SOH", "STX", "ETX",  "EOT", "ENQ", "ACK", "BELL",
                                        "BS",  "TAB", "LF",  "VT",   "FF",  "CR",  "SO",  "SI",
                                        "DLE", "XON", "DC2", "XOFF", "DC4", "NAK", "SYN", "ETB",
                                        "CAN", "EM",  "SUB", "ESC",  "FS",  "GS",  "RS",  "US"};
    QString texto;
    texto.reserve(bytes.size());
    for (const char c : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative, pass
        // the b < 32 test and index outside the table.
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 32)
            texto += u'[' + QString::fromLatin1(nomes[b]) + u']';
        else if (b == 0x7F)
            texto += QStringLiteral("[DEL]");
        else if (b >= 0x80)
            texto += QStringLiteral("[#%1]").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        else
            texto += QChar(b);
    }
    return texto;
}
