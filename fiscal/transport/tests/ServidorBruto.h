/*
 * Accepts connections one at a time on a thread of its own: each is read whole, stored under a
 * lock, answered and closed. The constructor has the port ready before it returns, so a test can
 * ask for porta() at once and collect pedidos() after its exchange. The destructor ends the
 * thread, which both polling loops allow by checking the stop flag.
 */
#pragma once
// A plain-TCP HTTP peer on 127.0.0.1 that keeps each request exactly as it
// arrived (header order included, which an HTTP library would not keep) and
// answers every one with the same canned bytes. Also serves as a proxy that
// records the CONNECT it is asked for.
#include <QByteArray>
#include <QList>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velk::teste {

class ServidorBruto {
public:
    // Port 0 lets the system pick a free one, and getsockname then tells which. The thread starts
    // last, when socket and port are already set.
    explicit ServidorBruto(QByteArray resposta) : m_resposta(std::move(resposta)) {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_socket < 0)
            throw std::runtime_error("socket");
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&endereco), tamanho) != 0 ||
            ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
            throw std::runtime_error("bind/listen");
        m_porta = ntohs(endereco.sin_port);
        m_linha = std::thread([this] { Atende(); });
    }
    // The order matters: the thread must have ended before the socket it polls is closed.
    ~ServidorBruto() {
        m_parar = true;
        m_linha.join();
        ::close(m_socket);
    }
    // The thread holds this object's address, so it can't be copied.
    ServidorBruto(const ServidorBruto&) = delete;
    ServidorBruto& operator=(const ServidorBruto&) = delete;

    int porta() const { return m_porta; }
    QList<QByteArray> pedidos() const {
        std::lock_guard trava(m_trava);
        return m_pedidos;
    }

private:
    void Atende() {
        while (!m_parar) {
            pollfd p{m_socket, POLLIN, 0};
            // The 50 ms limit lets an idle loop notice the stop flag.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int cliente = ::accept(m_socket, nullptr, nullptr);
            if (cliente < 0)
                continue;
            const QByteArray pedido = Le(cliente);
            {
                std::lock_guard trava(m_trava);
                // Stored before the answer is sent, so a client that has its answer finds its
                // request in the list.
                m_pedidos.append(pedido);
            }
            ::send(cliente, m_resposta.constData(), static_cast<size_t>(m_resposta.size()),
                   MSG_NOSIGNAL);
            ::shutdown(cliente, SHUT_RDWR);
            ::close(cliente);
        }
    }

    // Head and, after it, as many bytes as Content-Length says.
    QByteArray Le(int cliente) const {
        QByteArray dados;
        // -1 until the head is complete, then the total size of head and body.
        qsizetype esperado = -1;
        char bloco[4096];
        while (!m_parar) {
            pollfd p{cliente, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            const ssize_t n = ::recv(cliente, bloco, sizeof bloco, 0);
            if (n <= 0)
                break;
            dados.append(bloco, n);
            const qsizetype fimCabecalho = dados.indexOf("\r\n\r\n");
            if (fimCabecalho < 0)
                continue;
            if (esperado < 0) {
                esperado = fimCabecalho + 4;
                // Lowered in a copy for the search only; the kept request stays as it arrived.
                const QByteArray cabeca = dados.left(fimCabecalho).toLower();
                const qsizetype p = cabeca.indexOf("\r\ncontent-length:");
                if (p >= 0) {
                    const qsizetype fim = cabeca.indexOf("\r\n", p + 2);
                    // 17 is the length of "\r\ncontent-length:". With a head of 100 bytes and a
                    // value of 12, the total is 100 + 4 + 12 = 116. When it is the last header no
                    // line end follows, and the rest is taken.
                    esperado +=
                        cabeca.mid(p + 17, fim < 0 ? -1 : fim - p - 17).trimmed().toLongLong();
                }
            }
            if (dados.size() >= esperado)
                break;
        }
        return dados;
    }

    QByteArray m_resposta;
    int m_socket = -1;
    int m_porta = 0;
    std::atomic<bool> m_parar{false};
    std::thread m_linha;
    mutable std::mutex m_trava;
    QList<QByteArray> m_pedidos;
};

} // namespace velk::teste
