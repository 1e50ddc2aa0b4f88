/*
 * Gathers text in a sparse map of lines between Abrir and Fechar, which turns it into one CP1252
 * block and sends that through a TFisDevice.
 */
#include "UFisRDprint.h"

#include "UCp1252.h"
#include "UFisDevice.h"

#include <cups/cups.h>

QString TFisRDprint::DestinoPadrao() {
    const char* fila = cupsGetDefault();
    if (!fila || !*fila)
        throw EFisRDprint("Nenhuma impressora padrão configurada");
    return QStringLiteral("RAW:") + QString::fromUtf8(fila);
}

void TFisRDprint::Abrir() {
    m_linhas.clear();
    m_aberto = true;
}

void TFisRDprint::Imp(int linha, int coluna, const QString& texto) {
    if (!m_aberto || linha < 1 || coluna < 1)
        return;
    QString& l = m_linhas[linha];
    const int inicio = coluna - 1;
    // Pads a short line with blanks up to the column: "AB" written to at column 5 first gets two.
    if (l.size() < inicio)
        l += QString(inicio - l.size(), u' ');
    l.replace(inicio, texto.size(), texto);
}

void TFisRDprint::Fechar() {
    if (!m_aberto)
        return;
    // The job ends before the send, so after a failure Aberto() is false and the lines are gone.
    m_aberto = false;
    QByteArray bytes;
    const int ultima = m_linhas.isEmpty() ? 0 : m_linhas.lastKey();
    for (int i = 1; i <= ultima; ++i)
        bytes += velk::ParaCp1252(m_linhas.value(i)) + "\r\n";
    m_linhas.clear();
    TFisDevice device;
    try {
        device.SetPorta(Destino.trimmed().isEmpty() ? DestinoPadrao() : Destino);
        device.Ativar();
        device.EnviaString(bytes);
        device.Desativar();
    } catch (const EFisRDprint&) {
        throw;
    } catch (const std::exception& e) {
        throw EFisRDprint(e.what());
    }
}
