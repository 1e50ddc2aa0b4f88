#pragma once
// The report data module of the NFC-e receipt: turns one document, one event
// or one number-voiding answer into the eighteen named tables the templates
// read, and holds the report object with the template settings.
#include "UFisRelatorio.h"
#include "UFisTabelaMemoria.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

namespace velk {

class TFisNFeDANFCEClass;
class TNFe;
class TEventoNFe;
class TRetInutNFe;

// Texts of the data sets ("," decimals and "." thousands whatever the locale).
namespace textos_danfe {
QString Moeda(double valor);
QString Data(const QDateTime& momento);
QString DataHora(const QDateTime& momento);
// Digits only; 11 in CPF form, 14 in CNPJ form, any other length as it was.
QString Documento(const QString& cnpjcpf);
// Digits left-padded with zeros to 14, in CNPJ form.
QString CNPJ(const QString& cnpj);
QString CEP(int cep);
QString Fone(const QString& fone);
QString RemoverAcentos(const QString& texto);
} // namespace textos_danfe

class TFisNFeFRClass : public QObject {
public:
    // The owner must be a DANFE report ("AOwner deve ser do tipo
    // TFisDFeDANFeReport").
    // The owner is not a Qt parent: the report component holds the module.
    explicit TFisNFeFRClass(QObject* AOwner);
    ~TFisNFeFRClass() override;

    TFisNFeDANFCEClass& DANFEClassOwner() const { return *FDANFEClassOwner; }

    // The document, event list and voiding answer being printed.
    const TNFe* FNFe = nullptr;
    const TEventoNFe* FEvento = nullptr;
    const TRetInutNFe* FInutilizacao = nullptr;

    TFisRelatorio& frxReport() { return FRelatorio; }

    // The tables, in their order of creation.
    TFisTabelaMemoria& Tabela(const QString& nome) const;
    QList<TFisTabelaMemoria*> Tabelas() const;

    void CarregaDadosNFe();
    void CarregaDadosEventos();
    void CarregaDadosInutilizacao();
    void SetDataSetsToFrxReport();

    // Settings of the component, kept here.
    QString FastFile, FastFileEvento, FastFileInutilizacao;

    void CarregaParametros();
    void CarregaIdentificacao();
    void CarregaEmitente();
    void CarregaDestinatario();
    void CarregaDadosProdutos();
    void CarregaCalculoImposto();
    void CarregaTransportador();
    void CarregaVeiculo();
    void CarregaVolumes();
    void CarregaDuplicatas();
    void CarregaISSQN();
    void CarregaLocalRetirada();
    void CarregaLocalEntrega();
    void CarregaFatura();
    void CarregaPagamento();
    void CarregaInformacoesAdicionais();

private:
    TFisTabelaMemoria& Novo(const QString& nome);
    // The change: pag.vTroco, or the component's when that is zero.
    double Troco() const;

    TFisNFeDANFCEClass* FDANFEClassOwner = nullptr;
    std::vector<std::unique_ptr<TFisTabelaMemoria>> FTabelas;
    TFisRelatorio FRelatorio;
};

} // namespace velk
