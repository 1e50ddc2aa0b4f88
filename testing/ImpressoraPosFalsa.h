#pragma once
// A receipt printer for tests: records every byte it receives and answers
// scripted replies. It sits on one end of a socat pty pair (the program opens
// the other end as a serial port) or listens on 127.0.0.1 like a network
// printer (port 9100 style, one connection at a time, all recorded in order).
#include "ParPty.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

namespace velk::teste {

class ImpressoraPosFalsa {
public:
    enum class Meio { Pty, Tcp };
    explicit ImpressoraPosFalsa(Meio meio = Meio::Pty);
    ~ImpressoraPosFalsa();
    ImpressoraPosFalsa(const ImpressoraPosFalsa&) = delete;
    ImpressoraPosFalsa& operator=(const ImpressoraPosFalsa&) = delete;

    bool ativa() const { return m_ativa; }
    QString erro() const { return m_erro; }
    // Pty: the program's end (/dev/pts/N). Tcp: "tcp:127.0.0.1:<port>".
    QString porta() const { return m_porta; }

    // When `comando` arrives, `resposta` is sent back (once per arrival).
    // A later script for the same command replaces the earlier one.
    void responde(const QByteArray& comando, const QByteArray& resposta);
    void limpaRespostas();

    QByteArray recebido() const;
    void limpa();
    // Waits until at least `tamanho` bytes came (the device may still be
    // delivering what the program wrote); returns what came.
    QByteArray aguarda(qsizetype tamanho, int msMaximo = 20000) const;
    // Keeps what came in test-output/posprinter/<nome>.bin.
    void salva(const QString& nome) const;

private:
    void laco();
    void trata(int fd, const QByteArray& chegou);

    Meio m_meio;
    std::unique_ptr<ParPty> m_pty;
    QString m_porta, m_erro;
    bool m_ativa = false;
    int m_fd = -1;      // our pty end (kept by m_pty), or the listening socket
    int m_conexao = -1; // accepted connection (Tcp)
    int m_parada[2] = {-1, -1};
    std::thread m_thread;
    mutable QMutex m_mutex;
    QByteArray m_recebido;
    qsizetype m_analisado = 0;
    QList<QPair<QByteArray, QByteArray>> m_respostas;
};

} // namespace velk::teste
