#pragma once
// The card-payment (TEF) exception family. Every TEF error carries the
// Portuguese text the operator reads; subclasses exist where a caller acts
// differently on them.
#include <QString>
#include <stdexcept>

namespace velk {

class EFisTEFErro : public std::runtime_error {
public:
    explicit EFisTEFErro(const QString& mensagem) : std::runtime_error(mensagem.toStdString()) {}
    QString Mensagem() const { return QString::fromUtf8(what()); }
};

// A TEF file that cannot be read, renamed or deleted.
class EFisTEFArquivo : public EFisTEFErro {
    using EFisTEFErro::EFisTEFErro;
};
// A TEF file that was read but whose content cannot be right (too large, a
// count or an amount beyond what its field can mean): it is refused whole,
// and a copy found at start-up is put aside instead of being tried again.
class EFisTEFArquivoRecusado : public EFisTEFArquivo {
public:
    explicit EFisTEFArquivoRecusado(const QString& mensagem, const QString& arquivo = {})
        : EFisTEFArquivo(mensagem), FArquivo(arquivo) {}
    // The refused file; empty while only a field is known.
    QString Arquivo() const { return FArquivo; }

private:
    QString FArquivo;
};

// Errors of the component and its kinds.
class EFisTEFDErro : public EFisTEFErro {
    using EFisTEFErro::EFisTEFErro;
};
class EFisTEFDGPNaoResponde : public EFisTEFDErro {
    using EFisTEFDErro::EFisTEFDErro;
};
class EFisTEFDGPNaoInicializado : public EFisTEFDErro {
    using EFisTEFDErro::EFisTEFDErro;
};
class EFisTEFDSTSInvalido : public EFisTEFDErro {
    using EFisTEFDErro::EFisTEFDErro;
};
// The fiscal printer did not do what was asked.
class EFisTEFDECF : public EFisTEFDErro {
    using EFisTEFDErro::EFisTEFDErro;
};

// The card-payment client library could not be loaded or bound.
class EFisTEFCliSiTef : public EFisTEFErro {
    using EFisTEFErro::EFisTEFErro;
};

} // namespace velk
