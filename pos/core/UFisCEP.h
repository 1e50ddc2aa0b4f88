#pragma once
// Postal-code lookup of the fiscal pack: asks a public CEP web service for the
// addresses of a CEP and hands them to the caller. The service address is an
// installation setting ([Servicos] CEP) so that an installation, and a test,
// can point it elsewhere.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

struct TFisEndereco {
    QString Tipo_Logradouro;
    QString Logradouro;
    QString Bairro;
    QString CodigoIBGE;
    QString Municipio;
    QString UF;
};

class TFisCEP {
public:
    enum TFisWebServiceCEP { wsViaCep };
    TFisWebServiceCEP WebService = wsViaCep;

    // Called with the addresses found (possibly none) after each lookup.
    std::function<void(const QList<TFisEndereco>&)> OnBuscaEfetuada;

    // Looks the CEP up (only its digits are sent); the addresses found, none
    // when the service marks the CEP as unknown. A transport failure (no
    // internet, TLS, HTTP status) or an unreadable answer throws
    // std::runtime_error.
    QList<TFisEndereco> BuscarPorCEP(const QString& CEP);
};

// The addresses of a service answer: one object or an array of objects; an
// object marked "erro" gives none. Throws std::runtime_error when the text is
// no JSON object or array.
QList<TFisEndereco> LeRespostaCEP(const QByteArray& json);
