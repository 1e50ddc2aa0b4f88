#pragma once
// A fiscal component set up for an NFC-e shop in São Paulo (homologation),
// with the test certificate, talking to the fake tax authority, saving its
// files into a temp folder and keeping its log lines.
#include "CertificadoTeste.h"
#include "SefazFalsa.h"
#include "UFisNFeComponente.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace velk::teste {

inline const QString kSenhaLoja = QStringLiteral("senha da loja");

// The certificate of the shop of the sample NFC-e (CNPJ 11.222.333/0001-81).
OpcoesCertificado CertificadoDaLoja();

struct AmbienteSefaz {
    explicit AmbienteSefaz(const OpcoesCertificado& opcoes = CertificadoDaLoja());

    // Folder for saved files (ends with "/").
    QString PastaSalvar() const;

    AcTeste ac;
    CertificadoTeste certificado;
    SefazFalsa sefaz;
    QTemporaryDir pasta;
    TFisNFe nfe;
    QStringList log;
    std::vector<TStatusFisNFe> estados;
};

} // namespace velk::teste
