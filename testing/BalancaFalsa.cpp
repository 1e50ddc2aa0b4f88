/*
 * Plays the device end of a pty pair from a background thread, which waits for bytes, looks for
 * scripted requests among them and writes the replies. The test's own thread sets scripts and
 * reads the record meanwhile, so scripts, record and streaming settings are shared under m_mutex.
 * A pipe serves only to wake the thread when the object ends.
 */
#include "BalancaFalsa.h"

#include <QElapsedTimer>
#include <poll.h>
#include <unistd.h>

namespace velk::teste {

BalancaFalsa::BalancaFalsa() {
    // On failure no thread starts, so ativa() stays false and the destructor has nothing to join.
    if (!m_pty.ativo() || ::pipe(m_parada) != 0)
        return;
    m_thread = std::thread([this] { laco(); });
}

BalancaFalsa::~BalancaFalsa() {
    if (m_thread.joinable()) {
        const char c = 'x';
        // The byte ends the thread's poll(); the join must come before the closing below, since
        // the thread still uses the pipe until then.
        [[maybe_unused]] auto n = ::write(m_parada[1], &c, 1);
        m_thread.join();
    }
    for (int fd : m_parada)
        if (fd >= 0)
            ::close(fd);
}

void BalancaFalsa::escreve(const QByteArray& bytes) {
    qsizetype feito = 0;
    while (feito < bytes.size()) {
        // write() may take only part: with 6 of 10 bytes taken, the next turn sends 4 from offset
        // 6.
        const ssize_t n =
            ::write(m_pty.fd(), bytes.constData() + feito, size_t(bytes.size() - feito));
        if (n <= 0)
            return;
        feito += n;
    }
}

void BalancaFalsa::laco() {
    char buf[4096];
    QElapsedTimer desdeEnvio;
    desdeEnvio.start();
    while (true) {
        int espera = 20; // looks at the streaming settings now and then
        {
            QMutexLocker trava(&m_mutex);
            // With an interval of 100 ms and 70 elapsed, it waits 30. An overdue frame gives 0,
            // because a negative timeout would make poll() wait without end.
            if (!m_continuo.isEmpty())
                espera = std::max<int>(0, m_intervalo - int(desdeEnvio.elapsed()));
        }
        pollfd p[2] = {{m_parada[0], POLLIN, 0}, {m_pty.fd(), POLLIN, 0}};
        const int n = ::poll(p, 2, espera);
        if (n < 0)
            continue;
        if (p[0].revents)
            return;
        QList<QByteArray> envios;
        if (p[1].revents & POLLIN) {
            const ssize_t lidos = ::read(m_pty.fd(), buf, sizeof buf);
            if (lidos > 0) {
                QMutexLocker trava(&m_mutex);
                m_recebido += QByteArray(buf, int(lidos));
                // Answer every request that arrived, in the order it came.
                while (true) {
                    qsizetype melhor = -1;
                    int indice = -1;
                    for (int i = 0; i < m_roteiros.size(); ++i) {
                        // Searching the whole record from m_analisado, not just the new bytes,
                        // finds a request split over two reads.
                        const qsizetype onde =
                            m_recebido.indexOf(m_roteiros[i].pedido, m_analisado);
                        // The earliest match wins; at the same position, the script added first
                        // does.
                        if (onde >= 0 && (melhor < 0 || onde < melhor)) {
                            melhor = onde;
                            indice = i;
                        }
                    }
                    if (indice < 0)
                        break;
                    Roteiro& r = m_roteiros[indice];
                    // Bytes before the match are skipped for good: a 2-byte request found at 3
                    // moves the search to 5.
                    m_analisado = melhor + r.pedido.size();
                    ++r.chegadas;
                    if (!r.respostas.isEmpty()) {
                        // With two replies, proxima 0, 1, 2 picks replies 0, 1, 1.
                        envios << r.respostas[std::min<int>(r.proxima, r.respostas.size() - 1)];
                        ++r.proxima;
                    }
                }
            }
        } else if (p[1].revents & (POLLHUP | POLLERR)) {
            ::usleep(5000); // the program's end is closed for now
        }
        {
            QMutexLocker trava(&m_mutex);
            if (!m_continuo.isEmpty() && desdeEnvio.elapsed() >= m_intervalo) {
                envios << m_continuo;
                desdeEnvio.restart();
            }
        }
        // Written after the lock is released, so a blocked write does not hold up recebido() or
        // responde().
        for (const QByteArray& e : envios)
            escreve(e);
    }
}

void BalancaFalsa::responde(const QByteArray& pedido, const QList<QByteArray>& respostas) {
    QMutexLocker trava(&m_mutex);
    for (Roteiro& r : m_roteiros)
        if (r.pedido == pedido) {
            // chegadas is kept, so pedidos() goes on counting across a change of replies.
            r.respostas = respostas;
            r.proxima = 0;
            return;
        }
    m_roteiros.append({pedido, respostas});
}

void BalancaFalsa::envia(const QByteArray& quadro) {
    escreve(quadro);
}

void BalancaFalsa::transmite(const QByteArray& quadro, int intervaloMs) {
    QMutexLocker trava(&m_mutex);
    m_continuo = quadro;
    m_intervalo = intervaloMs;
}

QByteArray BalancaFalsa::recebido() const {
    QMutexLocker trava(&m_mutex);
    return m_recebido;
}

QByteArray BalancaFalsa::aguarda(qsizetype tamanho, int msMaximo) const {
    QElapsedTimer relogio;
    relogio.start();
    while (true) {
        const QByteArray r = recebido();
        if (r.size() >= tamanho || relogio.elapsed() >= msMaximo)
            return r;
        ::usleep(5000);
    }
}

int BalancaFalsa::pedidos(const QByteArray& pedido) const {
    QMutexLocker trava(&m_mutex);
    for (const Roteiro& r : m_roteiros)
        if (r.pedido == pedido)
            return r.chegadas;
    // Only scripted requests are counted; one without a script gives 0 even if its bytes came.
    return 0;
}

void BalancaFalsa::limpa() {
    QMutexLocker trava(&m_mutex);
    m_recebido.clear();
    // Must go back with the record, or the search would start beyond the new bytes.
    m_analisado = 0;
    m_roteiros.clear();
    m_continuo.clear();
}

} // namespace velk::teste
