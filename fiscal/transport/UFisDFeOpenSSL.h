#pragma once
// Crypto back end on OpenSSL: the certificate comes from PKCS#12 data (given,
// read from a file, downloaded, or found by serial number among the PKCS#12
// files of the certificate folder); digests and RSA signatures are OpenSSL's.
#include "UFisDFeSSL.h"

#include <openssl/types.h>

namespace velk {

namespace detalhe {
struct LiberaX509 {
    void operator()(X509* p) const noexcept;
};
struct LiberaChavePrivada {
    void operator()(EVP_PKEY* p) const noexcept;
};
} // namespace detalhe
using X509Ptr = std::unique_ptr<X509, detalhe::LiberaX509>;
using ChavePrivadaPtr = std::unique_ptr<EVP_PKEY, detalhe::LiberaChavePrivada>;

// Fills the certificate data from an X.509 certificate (type A1).
void PreencherDadosX509(TDadosCertificado& dados, X509* certificado);

class TDFeOpenSSL : public TDFeSSLCryptClass {
public:
    explicit TDFeOpenSSL(TDFeSSL& ADFeSSL);
    ~TDFeOpenSSL() override;

    QString ClassName() const override { return QStringLiteral("TDFeOpenSSL"); }
    // The PKCS#12 bytes the loaded certificate came from.
    QByteArray CertPFXData() override;
    void CarregarCertificadoDeDadosPFX() override;
    void CarregarCertificadoDeNumeroSerie() override;
    QString Versao() override;
    QByteArray CalcHash(QIODevice& AStream, TSSLDgst Digest, bool Assina) override;
    bool ValidarHash(QIODevice& AStream, TSSLDgst Digest, const QByteArray& Hash,
                     bool Assinado) override;
    void DescarregarCertificado() override;
    void LerCertificadosStore() override;
    bool CarregarCertificadoPublico(const QByteArray& DadosX509Base64) override;

    QString OpenSSLVersion() const;
    bool OpenSSLOldVersion() const;

    // The loaded certificate and private key (none when nothing is loaded).
    X509* Certificado() const { return FCertificado.get(); }
    EVP_PKEY* ChavePrivada() const { return FChave.get(); }

private:
    X509Ptr FCertificado;
    ChavePrivadaPtr FChave;
    QByteArray FPFXCarregado;
};

} // namespace velk
