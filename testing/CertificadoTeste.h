#pragma once
// Certificates made at test time: a test CA, A1 certificates in the ICP-Brasil
// layout (CNPJ or CPF in the subjectAltName otherName) and a server certificate
// for 127.0.0.1, all signed by that CA. Nothing secret is shipped with the tests.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <openssl/types.h>

namespace velk::teste {

namespace detalhe {
struct LiberaX509 {
    void operator()(X509* p) const noexcept;
};
struct LiberaChave {
    void operator()(EVP_PKEY* p) const noexcept;
};
using X509Ptr = std::unique_ptr<X509, LiberaX509>;
using ChavePtr = std::unique_ptr<EVP_PKEY, LiberaChave>;
} // namespace detalhe

// Whom the certificate names.
enum class TitularCertificado {
    Empresa,      // CN "RAZAO:CNPJ", otherName 2.16.76.1.3.3 = CNPJ
    Pessoa,       // CN "NOME:CPF", otherName 2.16.76.1.3.1 = birth date + CPF + zeros
    SemDocumento, // CN = razão social, no CNPJ/CPF anywhere
};

struct OpcoesCertificado {
    TitularCertificado titular = TitularCertificado::Empresa;
    QString cnpj = QStringLiteral("12345678000195");
    QString razaoSocial = QStringLiteral("EMPRESA TESTE LTDA");
    QString cpf = QStringLiteral("12345678909");
    QString nome = QStringLiteral("FULANO DE TAL");
    QString dataNascimento = QStringLiteral("01011980"); // ddmmaaaa
    QString email = QStringLiteral("teste@empresateste.com.br");
    QString serial;      // hexadecimal; empty: random 127-bit number
    QDateTime validoDe;  // invalid: one day before the real clock
    QDateTime validoAte; // invalid: one year after the real clock
};

// Files written by CertificadoTeste::gravaEm.
struct ArquivosCertificado {
    QString pkcs12;      // <nome>.pfx
    QString certificado; // <nome>.pem
    QString chave;       // <nome>-chave.pem (PKCS#8, not encrypted)
    QString ac;          // ac.pem
};

// A certificate with its private key and the certificate of the CA that signed it.
class CertificadoTeste {
public:
    CertificadoTeste(CertificadoTeste&&) noexcept;
    CertificadoTeste& operator=(CertificadoTeste&&) noexcept;
    ~CertificadoTeste();

    X509* x509() const { return m_certificado.get(); }
    EVP_PKEY* chave() const { return m_chave.get(); }
    X509* ac() const { return m_ac.get(); }

    QByteArray certificadoPem() const;
    QByteArray chavePem() const;
    QByteArray acPem() const;
    // DER PKCS#12 with key, certificate and CA: AES-256-CBC (PBKDF2/SHA-256), MAC SHA-256.
    QByteArray pkcs12(const QString& senha) const;

    // Serial number in upper-case hex, as `openssl x509 -serial` shows it.
    QString serialHex() const;
    // Subject as the fake server reports it: "CN=...,O=ICP-Brasil,C=BR".
    QString assunto() const;

    // Writes the four files into `pasta` (created if missing).
    ArquivosCertificado gravaEm(const QString& pasta, const QString& senha,
                                const QString& nome = QStringLiteral("certificado")) const;

private:
    friend class AcTeste;
    CertificadoTeste(detalhe::X509Ptr certificado, detalhe::ChavePtr chave, detalhe::X509Ptr ac);

    detalhe::X509Ptr m_certificado;
    detalhe::ChavePtr m_chave;
    detalhe::X509Ptr m_ac;
};

// A self-signed root CA (RSA 2048, SHA-256) made when the object is built.
class AcTeste {
public:
    explicit AcTeste(const QString& nome = QStringLiteral("VELK Teste AC Raiz"));
    // A CA kept in files (its certificate and its unencrypted private key, PEM),
    // so that certificates issued on different days chain to the same root.
    static AcTeste Carrega(const QByteArray& certificadoPem, const QByteArray& chavePem);
    AcTeste(AcTeste&&) noexcept;
    AcTeste& operator=(AcTeste&&) noexcept;
    ~AcTeste();

    X509* x509() const { return m_certificado.get(); }
    QByteArray certificadoPem() const;
    QString assunto() const;
    // Writes the CA certificate (PEM) to `caminho` and gives the path back.
    QString gravaPem(const QString& caminho) const;
    // The private key (PKCS#8 PEM, not encrypted), for Carrega.
    QByteArray chavePem() const;

    // An A1 certificate (RSA 2048): keyUsage digitalSignature, nonRepudiation,
    // keyEncipherment; extendedKeyUsage clientAuth, emailProtection.
    CertificadoTeste emiteA1(const OpcoesCertificado& opcoes = {}) const;
    // A TLS server certificate for IP 127.0.0.1 and DNS localhost.
    CertificadoTeste emiteServidor() const;
    // A code-signing certificate of a software publisher named `nome` (CN).
    CertificadoTeste emiteEditor(const QString& nome) const;

private:
    AcTeste(detalhe::X509Ptr certificado, detalhe::ChavePtr chave);
    CertificadoTeste emiteFolha(const QString& organizacao, const QString& nomeComum,
                                const char* usoChave, const char* usoEstendido,
                                const std::function<void(X509*)>& acabamento) const;

    detalhe::X509Ptr m_certificado;
    detalhe::ChavePtr m_chave;
};

// One-line subject of a certificate (RFC 2253 order, UTF-8 kept as is).
QString TextoAssunto(const X509* certificado);

} // namespace velk::teste
