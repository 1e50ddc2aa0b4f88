#pragma once
// The HTTPS back end of the facade on libcurl: one request with the shop's
// certificate as TLS client certificate (the PKCS#12 of the crypto back end,
// handed to libcurl in memory), the TLS version of the settings with TLS 1.2
// as the floor, the time-out, the proxy and the redirections. The server's
// certificate is always checked against the system's trusted roots (plus the
// facade's extra CA file, when one is set).
#include "UFisDFeSSL.h"

#include <QString>
#include <atomic>

namespace velk {

class TDFeHttpCurl : public TDFeSSLHttpClass {
public:
    explicit TDFeHttpCurl(TDFeSSL& ADFeSSL);
    ~TDFeHttpCurl() override;

    QString ClassName() const override { return QStringLiteral("TDFeHttpCurl"); }
    void ConfigurarConexao() override;
    // "Erro: <code> - <text>" of the last failure, with the Windows HTTP
    // number of the failure where there is one; empty after a success.
    QString LastErrorDesc() const override { return FUltimoErro; }
    void Execute() override;
    // May be called from another thread: the running request stops at once.
    void Abortar() override;

    // Redirections followed before the status of a redirect answer is kept.
    static constexpr int MaximoRedirecionamentos = 10;
    // Code kept in InternalErrorCode when the time-out ran out (the web-service
    // layer raises its time-out exception for it).
    static constexpr int CodigoTimeOut = 12002;

private:
    struct Pedido;
    void Trocar(const Pedido& pedido, bool comCertificado, QString& proximaURL);

    std::atomic<bool> FAbortado{false};
    void* FSessao = nullptr; // the libcurl handle kept between requests
    QString FUltimoErro;
};

} // namespace velk
