#pragma once
// An HTTPS server on 127.0.0.1 that stands for a remote service in tests: TLS
// with a certificate of the test CA, optionally demanding a client certificate
// of that CA, answers set per path, and a record of every request it got.
#include "CertificadoTeste.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace velk::teste {

struct RequisicaoRecebida {
    QString metodo;   // "POST"
    QString caminho;  // path without the query string
    QString consulta; // the query string, without the "?"; empty if none
    QList<QPair<QByteArray, QByteArray>> cabecalhos;
    QByteArray corpo;
    QString assuntoCertificado; // client certificate subject (TextoAssunto); empty if none

    // Value of the first header of that name (case-insensitive); empty if absent.
    QByteArray cabecalho(const QByteArray& nome) const;
};

struct RespostaFalsa {
    int status = 200;
    QByteArray tipo = QByteArrayLiteral("text/plain; charset=utf-8");
    QByteArray corpo;
    // Wait before answering, so a client's time-out can be seen. Capped at
    // ServidorHttpsFalso::AtrasoMaximo and cut short when the server stops.
    std::chrono::milliseconds atraso{0};
    // Further response headers (name, value), such as "Location".
    QList<QPair<QByteArray, QByteArray>> cabecalhos{};
};

using TratadorFalso = std::function<RespostaFalsa(const RequisicaoRecebida&)>;

// A port of 127.0.0.1 on which nobody listens now (0 when none was had), for
// a server started in another process.
int PortaLivre();

class ServidorHttpsFalso {
public:
    static constexpr std::chrono::seconds AtrasoMaximo{180};

    // Starts listening at once on 127.0.0.1 (on `porta`, or on a free port when
    // it is 0) with a server certificate issued by `ac`. With
    // `exigeCertificadoCliente` the TLS handshake fails unless the client shows
    // a certificate signed by `ac`.
    explicit ServidorHttpsFalso(const AcTeste& ac, bool exigeCertificadoCliente = true,
                                int porta = 0);
    ~ServidorHttpsFalso(); // stops and waits for the server thread
    ServidorHttpsFalso(const ServidorHttpsFalso&) = delete;
    ServidorHttpsFalso& operator=(const ServidorHttpsFalso&) = delete;

    // Answers to any method on exactly `caminho` (replaces an earlier one).
    // Paths with no answer get 404.
    void responde(const QString& caminho, const RespostaFalsa& resposta);
    void trata(const QString& caminho, TratadorFalso tratador);

    QString url() const; // "https://127.0.0.1:<porta>"
    int porta() const;
    QString caminhoAc() const; // PEM of the test CA, for the client to verify the server

    // Every request that passed the handshake, in order of arrival.
    std::vector<RequisicaoRecebida> requisicoes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace velk::teste
