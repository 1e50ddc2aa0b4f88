#pragma once
// Taxpayer registry query: by state and one of state registration, CNPJ or
// CPF. Mato Grosso's layout-4.00 service takes the request in a body element
// of its own, wrapped once more in nfeDadosMsg.
#include "UFisNFeWebServices.h"
#include "UFisRetConsCad.h"

#include <QDateTime>
#include <memory>

namespace velk {

class TNFeConsultaCadastro : public TNFeWebService {
public:
    explicit TNFeConsultaCadastro(TFisNFe* AOwner);
    ~TNFeConsultaCadastro() override;

    QString ClassName() const override { return QStringLiteral("TNFeConsultaCadastro"); }
    void Clear() override;

    const QString& UF() const { return FUF; }
    void SetUF(const QString& valor) { FUF = valor; }
    // Setting one non-empty identifier empties the other two.
    const QString& IE() const { return FIE; }
    void SetIE(const QString& valor);
    const QString& CNPJ() const { return FCNPJ; }
    void SetCNPJ(const QString& valor);
    const QString& CPF() const { return FCPF; }
    void SetCPF(const QString& valor);

    const QString& versao() const { return Fversao; }
    const QString& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    const QString& xMotivo() const { return FxMotivo; }
    int cUF() const { return FcUF; }
    const QDateTime& DhCons() const { return FDhCons; }
    TRetConsCad& RetConsCad() const { return *FRetConsCad; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    void MontarEnvelopeSoap() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString MontarUFSoap() override;

private:
    QString UFConsulta() const;
    // Mato Grosso from layout 4.00 on.
    bool CorpoProprio() const;

    QString FUF;
    QString FIE;
    QString FCNPJ;
    QString FCPF;
    QString Fversao;
    QString FverAplic;
    int FcStat = 0;
    QString FxMotivo;
    int FcUF = 0;
    QDateTime FDhCons;
    std::unique_ptr<TRetConsCad> FRetConsCad;
};

} // namespace velk
