#pragma once
// Query, creation or revocation of a taxpayer's NFC-e security code (CSC).
// The codes are secrets: neither the request, nor the answer, nor the
// envelope is saved, and no log line or message carries them.
#include "UFisAdmCSCNFCe.h"
#include "UFisNFeWebServices.h"

#include <memory>

namespace velk {

class TAdministrarCSCNFCe : public TNFeWebService {
public:
    explicit TAdministrarCSCNFCe(TFisNFe* AOwner);
    ~TAdministrarCSCNFCe() override;

    QString ClassName() const override { return QStringLiteral("TAdministrarCSCNFCe"); }
    void Clear() override;

    QString RaizCNPJ;
    TpcnIndOperacao indOP = ioConsultaCSC;
    int idCsc = 0;
    QString codigoCsc;

    TRetAdmCSCNFCe& retAdmCSCNFCe() const { return *FretAdmCSCNFCe; }

protected:
    void PrepararServico() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    void VerificarRetornoVazio() override;
    QString MontarMsgLog() override;
    QString MontarMsgErro(const std::exception& E) override;

private:
    std::unique_ptr<TRetAdmCSCNFCe> FretAdmCSCNFCe;
};

} // namespace velk
