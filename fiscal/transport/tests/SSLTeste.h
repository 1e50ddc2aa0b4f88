#pragma once
// What the signing tests share: a test CA with one A1 certificate loaded into a
// facade, the outside checkers (xmlsec1, xmllint, openssl) and the folder where
// the signed documents are left for them.
#include "CertificadoTeste.h"
#include "UFisDFeSSL.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& texto, std::ostream* os) {
    *os << '"' << texto.toStdString() << '"';
}

namespace velk::teste {

inline const QByteArray kSenhaPfx = QByteArrayLiteral("senha do pfx");

// A facade with the OpenSSL and libxml2 back ends and the certificate given as
// PKCS#12 data.
struct AmbienteAssinatura {
    // The CA goes to test-output/certs/<nomeAc>: each test process makes its
    // own CA, so the documents a test leaves name the CA file that checks them.
    explicit AmbienteAssinatura(const OpcoesCertificado& opcoes = {},
                                const QString& nomeAc = QStringLiteral("ac.pem"));
    AcTeste ac;
    CertificadoTeste certificado;
    TDFeSSL ssl;
    QString acPem;
};

struct ResultadoProcesso {
    int codigo = -1;
    QString saida; // stdout and stderr together
};

ResultadoProcesso Executa(const QString& programa, const QStringList& argumentos);
// `xmlsec1 --verify` trusting only the given CA, with an Id attribute per element name.
ResultadoProcesso Xmlsec1Verifica(const QString& arquivo, const QString& acPem,
                                  const QStringList& elementosComId);
// Writes into test-output/<subpasta>/<nome> and gives the path back.
QString GravaSaida(const QString& subpasta, const QString& nome, const QByteArray& dados);
QByteArray LeArquivo(const QString& caminho);

// The message of the EFisException that `acao` raises; empty when none.
QString MensagemDe(const std::function<void()>& acao);

} // namespace velk::teste
