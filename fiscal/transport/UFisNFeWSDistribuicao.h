#pragma once
// Download of the documents and events addressed to a taxpayer from the
// national distribution service. Each document delivered gets a file name by
// its kind and a folder of the download settings; names made from the
// answer keep only letters and digits, so no answer can lead a file out of
// the download folder.
#include "UFisDistDFeInt.h"
#include "UFisNFeWebServices.h"

#include <QStringList>
#include <memory>

namespace velk {

class TDistribuicaoDFe : public TNFeWebService {
public:
    explicit TDistribuicaoDFe(TFisNFe* AOwner);
    ~TDistribuicaoDFe() override;

    QString ClassName() const override { return QStringLiteral("TDistribuicaoDFe"); }
    void Clear() override;

    int cUFAutor = 0;
    QString CNPJCPF;
    QString ultNSU;
    QString NSU;
    QString chNFe;

    // Full name of the last file made for a delivered document.
    const QString& NomeArq() const { return FNomeArq; }
    // Full names of the files made for the delivered documents, in order.
    const QStringList& ListaArqs() const { return *FListaArqs; }
    TRetDistDFeInt& retDistDFeInt() const { return *FretDistDFeInt; }

protected:
    void PrepararServico() override;
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString MontarMsgErro(const std::exception& E) override;

private:
    // Names, lists and (as the settings ask) writes the file of one document.
    void GravarDocumento(TdocZipCollectionItem& item);

    QString FNomeArq;
    std::unique_ptr<QStringList> FListaArqs;
    std::unique_ptr<TRetDistDFeInt> FretDistDFeInt;
};

} // namespace velk
