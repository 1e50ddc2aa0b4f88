#pragma once
// A weighing scale for tests, on one end of a socat pty pair (the program
// opens the other as its serial port). It answers the request its model
// sends with scripted frames, in turn (the last one repeats), records every
// byte it gets, and can stay silent, send frames unasked or stream a frame
// the way continuous-output scales do.
#include "ParPty.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <atomic>
#include <thread>

namespace velk::teste {

class BalancaFalsa {
public:
    BalancaFalsa();
    ~BalancaFalsa();
    BalancaFalsa(const BalancaFalsa&) = delete;
    BalancaFalsa& operator=(const BalancaFalsa&) = delete;

    bool ativa() const { return m_pty.ativo() && m_thread.joinable(); }
    QString erro() const { return m_pty.erro(); }
    // The program's end (/dev/pts/N).
    QString porta() const { return m_pty.porta(); }

    // Each arrival of `pedido` is answered with the next of `respostas`; once
    // they run out the last one is sent again. An empty list keeps silent.
    // A later script for the same request replaces the earlier one.
    void responde(const QByteArray& pedido, const QList<QByteArray>& respostas);
    // Sends a frame now, unasked.
    void envia(const QByteArray& quadro);
    // Sends the frame every `intervaloMs` until told otherwise (empty frame stops).
    void transmite(const QByteArray& quadro, int intervaloMs);

    QByteArray recebido() const;
    // Waits until at least `tamanho` bytes came; returns what came.
    QByteArray aguarda(qsizetype tamanho, int msMaximo = 20000) const;
    // How many times the request arrived.
    int pedidos(const QByteArray& pedido) const;
    // Forgets what came, the scripts and the streaming.
    void limpa();

private:
    void laco();
    void escreve(const QByteArray& bytes);

    struct Roteiro {
        QByteArray pedido;
        QList<QByteArray> respostas;
        int proxima = 0;
        int chegadas = 0;
    };
    ParPty m_pty;
    int m_parada[2] = {-1, -1};
    std::thread m_thread;
    mutable QMutex m_mutex;
    QByteArray m_recebido;
    qsizetype m_analisado = 0;
    QList<Roteiro> m_roteiros;
    QByteArray m_continuo;
    int m_intervalo = 0;
};

} // namespace velk::teste
