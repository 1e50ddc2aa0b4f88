/*
 * Maps a Windows port name to a device through a pattern and CONF.INI, and a printer name to a
 * CUPS queue name character by character.
 */
#include "UPortas.h"

#include "UCaminhos.h"
#include "UIniFile.h"

#include <QRegularExpression>

namespace velk {

QString MapeiaPortaSerial(const QString& porta) {
    static const QRegularExpression com(QStringLiteral("^\\s*COM(\\d+)\\s*:?\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(porta);
    if (!m.hasMatch())
        return porta;
    // Digits too many for an int convert to 0, so such a name is treated like COM0; " com3: "
    // gives 3 and the default /dev/ttyS2.
    const int numero = m.captured(1).toInt();
    // COM0 names no port (a terminal whose scale setting was never read).
    const QString padrao = numero > 0 ? QStringLiteral("/dev/ttyS%1").arg(numero - 1) : QString();
    const TIniFile ini(MapeiaCaminho(QStringLiteral("CONF.INI")));
    const QString dispositivo =
        ini.ReadString(QStringLiteral("Portas"), QStringLiteral("COM%1").arg(numero), padrao);
    // An empty value in the file counts as none, so the default still applies.
    return dispositivo.isEmpty() ? padrao : dispositivo;
}

QString NomeFilaCups(const QString& impressora) {
    QString fila;
    int bytes = 0;
    for (const char32_t u : impressora.toUcs4()) {
        const bool recusado = u <= 0x20 || u == 0x7F || u == U'/' || u == U'\\' || u == U'?' ||
                              u == U'\'' || u == U'"' || u == U'#' || u == U'@';
        const QString parte = recusado ? QStringLiteral("_") : QString::fromUcs4(&u, 1);
        const int tamanho = int(parte.toUtf8().size());
        // The size is counted in UTF-8 bytes and a character that does not fit is dropped whole:
        // after 126 bytes a two-byte "ã" ends the loop.
        if (bytes + tamanho > 127)
            break;
        bytes += tamanho;
        fila += parte;
    }
    return fila;
}

} // namespace velk
