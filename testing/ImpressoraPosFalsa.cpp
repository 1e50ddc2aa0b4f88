/*
 * Plays the printer's side of a conversation on a thread of its own. The constructor prepares one
 * descriptor to watch, a pty end or a listening socket, and starts laco(), which polls it, the
 * accepted connection and a stop pipe. What is read goes to trata(), which appends it to one
 * buffer and writes back the scripted replies it finds due. The test's calls share that buffer,
 * the scan position and the script with the thread, under one mutex.
 */
#include "ImpressoraPosFalsa.h"

#include "VelkTeste.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace velk::teste {

ImpressoraPosFalsa::ImpressoraPosFalsa(Meio meio) : m_meio(meio) {
    // Made before anything else: a byte in this pipe is what ends the thread's endless poll.
    if (::pipe(m_parada) != 0) {
        m_erro = QStringLiteral("pipe");
        return;
    }
    if (meio == Meio::Pty) {
        m_pty = std::make_unique<ParPty>();
        if (!m_pty->ativo()) {
            m_erro = m_pty->erro();
            return;
        }
        m_porta = m_pty->porta();
        m_fd = m_pty->fd();
    } else {
        // The port in the address stays 0, so the kernel picks a free one at bind; getsockname
        // then puts the chosen number in `a`.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tam = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &tam) != 0) {
            m_erro = QStringLiteral("não escutou em 127.0.0.1");
            return;
        }
        m_porta = QStringLiteral("tcp:127.0.0.1:%1").arg(ntohs(a.sin_port));
    }
    m_ativa = true;
    // Started last, when the descriptors it reads are set; after a failure above there is no
    // thread to join.
    m_thread = std::thread([this] { laco(); });
}

ImpressoraPosFalsa::~ImpressoraPosFalsa() {
    if (m_thread.joinable()) {
        const char c = 'x';
        // laco() polls without a timeout, so join() would hang without this byte.
        [[maybe_unused]] auto n = ::write(m_parada[1], &c, 1);
        m_thread.join();
    }
    // In Pty mode m_fd belongs to m_pty, which closes it itself; closing it here too would be a
    // second close.
    for (int fd : {m_conexao, m_meio == Meio::Tcp ? m_fd : -1, m_parada[0], m_parada[1]})
        if (fd >= 0)
            ::close(fd);
    m_pty.reset();
}

void ImpressoraPosFalsa::laco() {
    char buf[65536];
    while (true) {
        // Rebuilt every round because m_conexao changes; the third entry is passed to poll only
        // while a connection is open.
        pollfd p[3] = {{m_parada[0], POLLIN, 0}, {m_fd, POLLIN, 0}, {m_conexao, POLLIN, 0}};
        const int n = ::poll(p, m_conexao >= 0 ? 3 : 2, -1);
        if (n < 0)
            continue;
        if (p[0].revents)
            return;
        if (p[1].revents & POLLIN) {
            if (m_meio == Meio::Tcp) {
                const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    if (m_conexao >= 0)
                        ::close(m_conexao);
                    m_conexao = c;
                }
            } else {
                const ssize_t lidos = ::read(m_fd, buf, sizeof buf);
                if (lidos > 0)
                    trata(m_fd, QByteArray(buf, int(lidos)));
            }
        } else if (p[1].revents & (POLLHUP | POLLERR)) {
            // Poll returns at once while the hangup lasts, so the pause keeps the loop from
            // spinning.
            QThread::msleep(5); // the other end is closed for now
        }
        if (m_conexao >= 0 && (p[2].revents & (POLLIN | POLLHUP))) {
            const ssize_t lidos = ::read(m_conexao, buf, sizeof buf);
            if (lidos > 0) {
                trata(m_conexao, QByteArray(buf, int(lidos)));
            } else {
                ::close(m_conexao);
                m_conexao = -1;
            }
        }
    }
}

void ImpressoraPosFalsa::trata(int fd, const QByteArray& chegou) {
    // Replies are gathered under the lock and written after it is released, so a slow reader at
    // the other end does not block recebido() or aguarda().
    QList<QByteArray> envios;
    {
        QMutexLocker trava(&m_mutex);
        m_recebido += chegou;
        // Answer every scripted command that arrived, in the order it came.
        while (true) {
            // Takes the earliest match past m_analisado, then moves past it. With "AB" and "CD"
            // scripted and "xCDAB" received, CD is found at 1 and the position becomes 3, then AB
            // at 3 and it becomes 5. Searching the whole buffer also finds a command split between
            // two reads.
            qsizetype melhor = -1;
            int indice = -1;
            for (int i = 0; i < m_respostas.size(); ++i) {
                const qsizetype onde = m_recebido.indexOf(m_respostas[i].first, m_analisado);
                if (onde >= 0 && (melhor < 0 || onde < melhor)) {
                    melhor = onde;
                    indice = i;
                }
            }
            if (indice < 0)
                break;
            m_analisado = melhor + m_respostas[indice].first.size();
            envios << m_respostas[indice].second;
        }
    }
    for (const QByteArray& r : envios) {
        qsizetype feito = 0;
        while (feito < r.size()) {
            // A write may take only part of the reply, so the rest is sent in further turns.
            const ssize_t n = ::write(fd, r.constData() + feito, size_t(r.size() - feito));
            if (n <= 0)
                break;
            feito += n;
        }
    }
}

void ImpressoraPosFalsa::responde(const QByteArray& comando, const QByteArray& resposta) {
    QMutexLocker trava(&m_mutex);
    for (auto& r : m_respostas)
        if (r.first == comando) {
            r.second = resposta;
            return;
        }
    m_respostas.append({comando, resposta});
}

void ImpressoraPosFalsa::limpaRespostas() {
    QMutexLocker trava(&m_mutex);
    m_respostas.clear();
}

QByteArray ImpressoraPosFalsa::recebido() const {
    QMutexLocker trava(&m_mutex);
    return m_recebido;
}

void ImpressoraPosFalsa::limpa() {
    QMutexLocker trava(&m_mutex);
    m_recebido.clear();
    // An index into m_recebido, so it has to go back to 0 with it.
    m_analisado = 0;
}

QByteArray ImpressoraPosFalsa::aguarda(qsizetype tamanho, int msMaximo) const {
    const QDeadlineTimer prazo(msMaximo);
    while (true) {
        // Each turn copies the buffer under a short lock, leaving the thread free to add to it
        // between turns.
        const QByteArray r = recebido();
        if (r.size() >= tamanho || prazo.hasExpired())
            return r;
        QThread::msleep(5);
    }
}

void ImpressoraPosFalsa::salva(const QString& nome) const {
    QFile f(PastaSaidaTeste(QStringLiteral("posprinter")) + "/" + nome + ".bin");
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(recebido());
}

} // namespace velk::teste
